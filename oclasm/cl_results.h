// What the program binary will hold, collected while the program is read: one
// record per build, one per kernel, one per sampler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oclasm/cl_binary_layout.h"
#include "oclasm/info_sink.h"

namespace oclasm {

struct KernelArgument {
    KernelArgSection rec{};
    KernelArgBindingInfoSection_vnt binding{};
    ImageResInfo_vnt res{};
    ImageTransInfo_vnt trans{};
    UAVInfo_vnt uav{};
    uint32_t pipeInfoIndexCBNo = kAbsent;
    std::vector<uint8_t> name;      // zero-padded to a multiple of 4
    std::vector<uint8_t> typeName;  // zero-padded to a multiple of 4

    void set_argument_res_image_offset() { binding.imageResInfoOffsetInSection = 80; }
    void set_argument_trans_image_offset() { binding.imageTransInfoOffsetInSection = 80; }
    void set_argument_uav_offset() { binding.uavInfoOffsetInSection = 80; }
    void set_argument_pipe_offset() { binding.pipeInfoOffsetInSection = binding.uavInfoOffsetInSection ? 108 : 80; }
};

class CCLSamplerinfo_VNT {
public:
    virtual ~CCLSamplerinfo_VNT() = default;
    void set_samplingimageinfo_size(uint32_t n) { imageArgs.assign(n, 0); }
    void set_samplingImageInfo_argindex(uint32_t i, uint32_t v) {
        if (i < imageArgs.size()) imageArgs[i] = v;
    }

    SamplerInfo_VNT7Q info{};
    std::vector<uint32_t> imageArgs;
};

class CCLkernelresult_VNT {
public:
    CCLkernelresult_VNT();
    virtual ~CCLkernelresult_VNT() = default;

    void set_total_argument_size(uint32_t n);
    void set_sampler_size(uint32_t n);
    void set_sampler_normCoords(uint32_t s, uint32_t v);
    void set_sampler_addrMode(uint32_t s, uint32_t v);
    void set_sampler_filterMode(uint32_t s, uint32_t v);
    void AllocQueueInfo();
    void AllocQueueUav(uint32_t n);
    uint32_t get_queueNum() const { return queueUavsMade ? uint32_t(queueUavs.size()) : 0; }
    void ProcessIcbInfo(uint32_t reg, uint32_t size);
    void ProcessIcbData(const uint8_t* data, size_t length);
    void SetBinaryCodeSize(size_t words);
    bool compute_section_size();
    int clear_kernel_result();

    KernelSection section{};
    KernelAttribSection attrib{};
    KernelBodySection body{};
    KernelBindingInfoSection bindingHeader{};
    KernelBodybindingInfoSection_vnt bodyBinding{};
    std::vector<KernelArgument> args;
    std::vector<CCLSamplerinfo_VNT> samplers;
    bool hasPrintf = false;
    uint32_t prfDataUav = 0;
    uint32_t prfFmtNum = 0;
    uint32_t printfSize = 0;
    bool hasQueue = false;
    QueueInfo_VNT7Q queue{};
    bool queueUavsMade = false;
    std::vector<uint32_t> queueUavs;
    size_t queueFill = 0;          // queue lines read so far
    std::vector<uint32_t> movimm;  // code-word indices to patch for device enqueue
    std::vector<GvInfo_VNT7Q> gvs;
    std::vector<uint8_t> gvData;
    std::vector<IcbInfo_vnt7Q> icbs;
    std::vector<uint8_t> icbData;
    std::vector<uint8_t> attrText;
    std::string name;
    std::vector<uint64_t> code;  // two entries per code word: bits 0-63, then 64-127
    bool redu = false;
    uint64_t blockSize = 0;  // the kernel block's size before it is known to fit 32 bits
};

class CCLbuiltresult_VNT {
public:
    static constexpr size_t kMaxStrings = 80;

    CCLbuiltresult_VNT();
    virtual ~CCLbuiltresult_VNT() = default;

    void set_kernel_number(uint32_t n);
    void set_prog_gv_data(const std::vector<uint8_t>& data);

    // Fixes every size and offset; false when the binary cannot be laid out (a
    // size past 32 bits, or a device-enqueue patch naming no kernel or code word).
    bool compute_misc_field(const __CLC_BinaryFlagRec& flags, CInfoSink& log);
    int generate_ABI(CInfoSink& log, void** out, const __CLC_BinaryFlagRec& flags);

    ProgramSection header{};
    StringTableSection strTbl{};
    std::vector<CCLkernelresult_VNT> kernels;
    std::vector<std::vector<uint8_t>> strings;  // program strings, at most 80
    std::vector<uint8_t> gvData;
    std::vector<ProgGvInfo_VNT7Q> gvTable;
    uint32_t gvMaxNum = 0;
    std::vector<uint32_t> gvPointerFlags;

    // Length of a program string without its terminator.
    static size_t stringLength(const std::vector<uint8_t>& s);

private:
    uint64_t stringTextSize_ = 0;
};

}  // namespace oclasm
