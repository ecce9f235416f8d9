// One build of a whole program text: the scan that finds kernels, code and
// driver-data regions and global data, the driver-data and global-data
// readers, the per-kernel parse, and the binary and log handed to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "oclasm/asm_parser.h"
#include "oclasm/cl_results.h"

namespace oclasm {

class CASMCL : public CASMParser {
public:
    CASMCL() = default;
    ~CASMCL() override = default;

    int TranslateFile(const char* text);
    bool bHasError() const { return errorLog.count != 0; }
    int WriteBin(void** binary, const __CLC_BinaryFlagRec& flags);
    int WriteLog(char** log);
    void PrintLogInfo(const char* path);

    CCLbuiltresult_VNT result;

    // ---- Global data (program scope) ----
    int ParserGlobalData(size_t start, size_t length);
    uint32_t gvIndex = 0;
    bool gvPending = false;
    std::vector<uint32_t> gvPointer;
    std::vector<uint32_t> gvSize;
    uint32_t firstCommonGv = 0xFFFFFFFFu;
    std::vector<uint8_t> gvData;
    std::vector<uint8_t> constData;
    uint32_t alignment = 0;
    std::vector<std::string> globlNames;
    uint32_t pendingConstLength = 0;

    // ---- Driver data of one kernel ----
    int ParseOclDriver(size_t start, size_t length, uint32_t kernel);

private:
    struct KernelRegion {
        size_t codeStart = 0, codeLength = 0, ddStart = 0, ddLength = 0;
    };
    // A reader over the lines of one region; block keys read their own lines.
    struct RegionLines {
        CASMCL* self;
        const char* cur;
        const char* end;
        bool next(std::string& line);
        size_t remainingLines() const;
    };

    int ParserASM_CL(const char* text, size_t length);
    int parser_cl_driver_data(std::string line, uint32_t k, RegionLines& lines);
    int parse_cl_arg(std::string rest, uint32_t k, RegionLines& lines);
    int parse_sampler(std::string rest, uint32_t k, RegionLines& lines);
    int parse_cl_irs(std::string rest, uint32_t k, RegionLines& lines);
    int parse_opt_cb(std::string rest, uint32_t k, RegionLines& lines);
    bool parse_uavimage_argindex(std::string& rest, CCLkernelresult_VNT& kr);
    bool parse_queue_uav(std::string& rest, CCLkernelresult_VNT& kr, size_t remaining);
    bool parse_uavimage_gvindex(std::string& rest, CCLkernelresult_VNT& kr);
    bool parse_cl_resType(std::string& rest, KernelArgument& a, const std::string& word);
    bool parse_uav_info(std::string& rest, KernelArgument& a, const std::string& word);
    bool parse_normal_image(std::string& rest, KernelArgument& a);
    bool parse_load_image(std::string& rest, KernelArgument& a, uint32_t dims);
    bool parse_matrix_flags(std::string& rest, uint32_t& matrix, uint32_t& compress);
    bool parse_cl_pipe(std::string& rest, KernelArgument& a, bool uavSlot);

    // Driver-data value syntax.
    static uint32_t get_driver_imm_data(const std::string& text);
    static std::string token(std::string& rest);
    static bool key(std::string& rest, const char* name);
    static void dropOne(std::string& rest);
    bool num(std::string& rest, const char* name, uint32_t& out);
    bool fail106(const std::string& trace);
    bool reportedAt(const std::string& trace);

    std::vector<std::string> kernelNames_;
    std::vector<KernelRegion> regions_;
    std::vector<std::vector<int32_t>> kernelLabels_;
    std::vector<int64_t> simdList_;
    bool readingIcbStrings_ = false;
};

// Format names to hardware surface formats, and argument type names.
int get_image_format(const std::string& name);
int get_uav_format(const std::string& name);
uint32_t cl_format_trans_HSF(int code);
void set_arg_type(KernelArgument& arg, const std::string& type);

}  // namespace oclasm
