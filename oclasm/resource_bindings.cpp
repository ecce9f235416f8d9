// The resource block of a kernel's driver data: argument bindings to texture
// and UAV slots with what each bound resource is, the queue UAVs of a
// device-enqueue kernel, and the program-scope variables a kernel uses; with
// the format and type name tables they read.
#include <cstring>

#include "oclasm/asm_cl.h"

namespace oclasm {

namespace {

constexpr uint32_t kMaxGvIndex = 65535;

struct FormatRow {
    const char* name;  // null: no name for this code
    uint16_t hw;       // hardware surface format
    bool uavOnly;
};

// Format code (the index) to name and hardware surface format.
constexpr FormatRow kFormats[72] = {
    {"CL_R8_UINT", 179, false},
    {"CL_R8_SINT", 181, false},
    {"CL_R16_UINT", 147, false},
    {"CL_R16_SINT", 149, false},
    {"CL_R32_UINT", 122, false},
    {"CL_R32_SINT", 123, false},
    {"CL_R8G8_UINT", 138, false},
    {"CL_R8G8_SINT", 140, false},
    {"CL_R16G16_UINT", 112, false},
    {"CL_R16G16_SINT", 114, false},
    {"CL_R32G32_UINT", 41, false},
    {"CL_R32G32_SINT", 42, false},
    {"CL_R8G8B8A8_UINT", 97, false},
    {"CL_R8G8B8A8_SINT", 99, false},
    {"CL_R16G16B16A16_UINT", 25, false},
    {"CL_R16G16B16A16_SINT", 27, false},
    {"CL_R32G32B32A32_UINT", 5, false},
    {"CL_R32G32B32A32_SINT", 6, false},
    {"CL_R16_FLOAT", 144, false},
    {"CL_R32_FLOAT", 121, false},
    {"CL_R16G16_FLOAT", 110, false},
    {"CL_R32G32_FLOAT", 40, false},
    {"CL_R16G16B16A16_FLOAT", 23, false},
    {"CL_R32G32B32A32_FLOAT", 4, false},
    {"CL_R8_UNORM", 178, false},
    {"CL_R8G8_UNORM", 137, false},
    {"CL_R8G8B8A8_UNORM", 86, false},
    {"CL_R8_SNORM", 180, false},
    {"CL_R8G8_SNORM", 139, false},
    {"CL_R8G8B8A8_SNORM", 98, false},
    {"CL_R16_UNORM", 146, false},
    {"CL_R16G16_UNORM", 111, false},
    {"CL_R16G16B16A16_UNORM", 24, false},
    {"CL_R16_SNORM", 148, false},
    {"CL_R16G16_SNORM", 113, false},
    {"CL_R16G16B16A16_SNORM", 26, false},
    {"CL_R24_UNORM", 404, false},
    {"CL_R24G24_UNORM", 405, false},
    {"CL_R24G24B24A24_UNORM", 406, false},
    {"CL_R10_UNORM", 174, false},
    {"CL_R10G10_UNORM", 79, false},
    {"CL_R10G10B10A2_UNORM", 55, false},
    {"CL_R10G10B10A2_UINT", 56, true},
    {"CL_R11G11B10_FLOAT", 82, true},
    {"CL_R8G8B8_UINT", 106, false},
    {"CL_R8G8B8_SINT", 103, false},
    {"CL_R8G8B8_UNORM", 107, false},
    {"CL_R8G8B8_SNORM", 104, false},
    {"CL_R16G16B16_FLOAT", 32, false},
    {"CL_R16G16B16_UINT", 36, false},
    {"CL_R16G16B16_SINT", 33, false},
    {"CL_R16G16B16_UNORM", 37, false},
    {"CL_R16G16B16_SNORM", 34, false},
    {"CL_R32G32B32_FLOAT", 14, false},
    {"CL_R32G32B32_UINT", 15, false},
    {"CL_R32G32B32_SINT", 16, false},
    {nullptr, 0, false},
    {nullptr, 0, false},
    {"CL_R10G10B10_UNORM", 73, false},
    {"CL_D24_UNORM", 134, false},
    {"CL_R64G64B64A64_FLOAT", 1, false},
    {"CL_R64G64B64_FLOAT", 1, false},
    {"CL_R64G64_FLOAT", 12, false},
    {"CL_R64_FLOAT", 52, false},
    {"CL_R64G64B64A64_UINT", 382, false},
    {"CL_R64G64B64_UINT", 381, false},
    {"CL_R64G64_UINT", 380, false},
    {"CL_R64_UINT", 379, false},
    {"CL_R64G64B64A64_SINT", 386, false},
    {"CL_R64G64B64_SINT", 385, false},
    {"CL_R64G64_SINT", 384, false},
    {"CL_R64_SINT", 383, false},
};

constexpr int kUnknownFormat = 72;

int formatCode(const std::string& name, bool uav) {
    for (int i = 0; i < 72; ++i)
        if (kFormats[i].name && name == kFormats[i].name && (uav || !kFormats[i].uavOnly)) return i;
    return kUnknownFormat;
}

struct TypeRow {
    const char* name;
    uint32_t basicType;  // kAbsent: unchanged
    uint32_t hwFormat;   // kAbsent: unchanged
};

constexpr TypeRow kTypes[] = {
    {"integer_type", 5, 123},
    {"int_type", 5, 123},
    {"uint_type", 6, 122},
    {"real_type", 8, 121},
    {"float_type", 8, 121},
    {"half_type", 9, 144},
    {"short_type", 3, 149},
    {"ushort_type", 4, 147},
    {"char_type", 1, 181},
    {"uchar_type", 2, 179},
    {"image1d_t", 55, kAbsent},
    {"image2d_t", 56, kAbsent},
    {"image3d_t", 57, kAbsent},
    {"image1d_buffer_t", 58, kAbsent},
    {"image1d_array_t", 59, kAbsent},
    {"image2d_array_t", 60, kAbsent},
    {"image2d_depth_t", 61, kAbsent},
    {"image2d_array_depth_t", 62, kAbsent},
    {"sampler_t", 64, kAbsent},
    {"unorm8_type", kAbsent, 178},
    {"snorm8_type", kAbsent, 180},
    {"unorm16_type", kAbsent, 146},
    {"snorm16_type", kAbsent, 148},
    {"unorm10_type", kAbsent, 236},
    {"unorm12_type", kAbsent, 235},
    {"unorm24_type", kAbsent, 134},
    {"float_24_type", kAbsent, 135},
    {"uchar_scaled_type", kAbsent, 182},
    {"char_scaled_type", kAbsent, 183},
    {"ushort_scaled_type", kAbsent, 150},
    {"short_scaled_type", kAbsent, 151},
    {"fixed_type", kAbsent, 128},
};

}  // namespace

int get_image_format(const std::string& name) { return formatCode(name, false); }
int get_uav_format(const std::string& name) { return formatCode(name, true); }
uint32_t cl_format_trans_HSF(int code) { return code >= 0 && code < 72 ? kFormats[code].hw : 0; }

void set_arg_type(KernelArgument& arg, const std::string& type) {
    for (const TypeRow& t : kTypes) {
        if (type != t.name) continue;
        if (t.basicType != kAbsent) arg.rec.type.basicType = t.basicType;
        if (t.hwFormat != kAbsent) arg.binding.tSharpHWFormat = t.hwFormat;
        return;
    }
}

bool CASMCL::reportedAt(const std::string& trace) { return fail106(trace); }

namespace {

// The hardware format of a format name, logging an unknown one.
uint32_t formatOf(CASMCL& self, const std::string& name, bool uav) {
    int code = uav ? get_uav_format(name) : get_image_format(name);
    if (code == kUnknownFormat) {
        self.traceLog << "\nUnsupported format of :\"" << name
                      << "\", contact owner of Kernsmiths to extend it if needed.\n";
        self.print_err(106);
    }
    return cl_format_trans_HSF(code);
}

bool yesWord(const std::string& w) { return w == "y" || w == "1"; }

}  // namespace

int CASMCL::parse_cl_irs(std::string rest, uint32_t k, RegionLines& lines) {
    CCLkernelresult_VNT& kr = result.kernels[k];
    uint32_t n = get_driver_imm_data(token(rest));
    traceLog << "\n\tuav_image_totalsize: " << n;
    if (n > lines.remainingLines()) {
        print_err(106);
        return -1;
    }
    bool hadGv = false;
    std::string line;
    for (uint32_t i = 0; i < n && lines.next(line); ++i) {
        traceLog << "\n\t" << line;
        std::string r = line;
        std::string copy = r;
        std::string first = token(copy);
        if (first == "arg_index:") {
            parse_uavimage_argindex(r, kr);
        } else if (first == "queue_index:") {
            parse_queue_uav(r, kr, n - i);
        } else if (first == "gv_index:") {
            hadGv = true;
            parse_uavimage_gvindex(r, kr);
        } else {
            traceLog << "Invalid argument info\n";
            return -1;
        }
    }
    if (hadGv) kr.gvData = result.gvData;
    return 1;
}

bool CASMCL::parse_uavimage_argindex(std::string& r, CCLkernelresult_VNT& kr) {
    uint32_t a = 0, t = 0, u = 0;
    num(r, "arg_index:", a);
    dropOne(r);
    if (!num(r, "tSlotIndex:", t)) return (traceLog << "Invalid argument info\n"), false;
    dropOne(r);
    if (!num(r, "uSlotIndex:", u)) return (traceLog << "Invalid argument info\n"), false;
    dropOne(r);
    if (a >= kr.args.size()) return fail106("Invalid argument info\n");
    KernelArgument staged = kr.args[a];
    if (t == kAbsent && u == kAbsent) staged.set_argument_res_image_offset();
    if (t != kAbsent) staged.binding.tSlotIndex = t;
    if (u != kAbsent) {
        staged.binding.bFFCEn = 1;
        staged.binding.bL2CacheEn = 1;
        staged.binding.uSlotIndex = u;
        if (!key(r, "bFFC_En:")) return fail106("\nError bFFC_En format.");
        std::string w = token(r);
        dropOne(r);
        if (yesWord(w))
            staged.binding.bFFCEn = 1;
        else if (w == "n" || w == "0")
            staged.binding.bFFCEn = 0;
        else
            return fail106("\nError bFFC_En format.");
        if (key(r, "bL2Cache_En:")) {
            w = token(r);
            dropOne(r);
            if (yesWord(w))
                staged.binding.bL2CacheEn = 1;
            else if (w == "n" || w == "0")
                staged.binding.bL2CacheEn = 0;
            else
                return fail106("\nError bL2Cache_En format.");
        }
    }
    if (key(r, "resourceType:")) {
        std::string word = token(r);
        dropOne(r);
        bool ok = u == kAbsent ? parse_cl_resType(r, staged, word) : parse_uav_info(r, staged, word);
        if (!ok) return false;
    }
    kr.args[a] = staged;
    return true;
}

bool CASMCL::parse_queue_uav(std::string& r, CCLkernelresult_VNT& kr, size_t remaining) {
    uint32_t q = 0, u = 0;
    num(r, "queue_index:", q);
    dropOne(r);
    if (!num(r, "uSlotIndex:", u)) return (traceLog << "Invalid queue info\n"), false;
    if (!kr.queueUavsMade) {
        if (!kr.hasQueue) kr.AllocQueueInfo();
        kr.AllocQueueUav(uint32_t(remaining));
        kr.queueFill = 0;
    }
    if (kr.queueFill < kr.queueUavs.size()) kr.queueUavs[kr.queueFill] = u;
    ++kr.queueFill;
    return true;
}

bool CASMCL::parse_uavimage_gvindex(std::string& r, CCLkernelresult_VNT& kr) {
    GvInfo_VNT7Q gv;
    std::memset(&gv, 0xFF, sizeof gv);
    uint32_t g = 0;
    num(r, "gv_index:", g);
    dropOne(r);
    if (g > kMaxGvIndex) return fail106("Invalid gv_index\n");
    gv.gv_index = g;
    result.gvMaxNum = std::max(result.gvMaxNum, g + 1);
    if (!num(r, "gvBaseCBNo:", gv.gvBaseCBNo)) return (traceLog << "Invalid gvBaseCBNo\n"), false;
    dropOne(r);
    if (!num(r, "gvMemSize:", gv.gvMemSize)) return (traceLog << "Invalid gvMemSize\n"), false;
    dropOne(r);
    if (gv.gvMemSize == 0) gv.gvMemSize = g < gvSize.size() ? gvSize[g] : 0;
    std::string probe = r;
    if (!token(probe).empty()) {
        if (!num(r, "tSlotIndex:", gv.tSlotIndex)) return (traceLog << "Invalid tSlotIndex\n"), false;
        dropOne(r);
        if (!num(r, "uSlotIndex:", gv.uSlotIndex)) return (traceLog << "Invalid uSlotIndex\n"), false;
        dropOne(r);
        gv.bFFCEn = 1;
        gv.bL2CacheEn = 1;
        if (gv.uSlotIndex != kAbsent) {
            if (!key(r, "bFFC_En:")) return fail106("\nError bFFC_En format.");
            gv.bFFCEn = yesWord(token(r)) ? 1 : 0;
            dropOne(r);
            if (gv.bFFCEn == 0) kr.redu = true;
            if (key(r, "bL2Cache_En:")) {
                gv.bL2CacheEn = yesWord(token(r)) ? 1 : 0;
                dropOne(r);
            }
        }
        if (!key(r, "resourceType:")) return (traceLog << "Invalid resourceType\n"), false;
        std::string type = token(r);
        dropOne(r);
        auto format = [&]() {
            if (!key(r, "Format:")) return (traceLog << "Invalid Format\n"), false;
            gv.Format = formatOf(*this, token(r), false);
            return true;
        };
        if (type == "1DTypedUAV") {
            gv.resourceType = 5;
            if (!format()) return false;
        } else if (type == "1DUntypedUAV") {
            gv.resourceType = 5;
            if (!num(r, "uPixelStride:", gv.uPixelStride)) return fail106("Error uPixelStride\n");
        } else if (type == "typeBuffer") {
            gv.resourceType = 2;
            if (!format()) return false;
        } else if (type == "rawBuffer") {
            gv.resourceType = 0;
            if (!format()) return false;
        }
    }
    if (g < gvSize.size() && g < firstCommonGv) {
        uint64_t offset = 0;
        for (uint32_t i = 0; i < g; ++i) offset += gvSize[i];
        gv.offset = uint32_t(std::min<uint64_t>(offset, kAbsent));
    } else {
        gv.offset = kAbsent;
    }
    kr.gvs.push_back(gv);
    return true;
}

bool CASMCL::parse_matrix_flags(std::string& r, uint32_t& matrix, uint32_t& compress) {
    matrix = 0;
    compress = 0;
    std::string probe = r;
    if (token(probe).empty()) return true;
    if (!key(r, "is_data_matrix:")) return fail106("Error is_data_matrix, example:is_data_matrix: y\n");
    matrix = token(r) == "y";
    dropOne(r);
    if (!key(r, "is_compress:")) return fail106("Error is_compress, example:is_compress: y\n");
    compress = token(r) == "y";
    return true;
}

bool CASMCL::parse_normal_image(std::string& r, KernelArgument& a) {
    a.binding.bufferTransImage = 0;
    a.set_argument_res_image_offset();
    if (!key(r, "tiled_format:")) return fail106("Error tiled_format\n");
    std::string t = token(r);
    dropOne(r);
    if (t == "y")
        a.binding.bTiled = 1;
    else if (t == "n")
        a.binding.bTiled = 0;
    else
        return fail106("Error tiled_format\n");
    struct Key {
        const char* name;
        uint32_t* field;
    };
    uint32_t array = kAbsent;
    const Key keys[] = {
        {"imageWidthCBNo", &a.res.imageWidthCBNo},           {"imageHeightCBNo", &a.res.imageHeightCBNo},
        {"imageDepthCBNo", &a.res.imageDepthCBNo},           {"imageArrayCBNo", &array},
        {"imageChDataTypeCBNo", &a.res.imageChDataTypeCBNo}, {"imageChOrderCBNo", &a.res.imageChOrderCBNo},
        {"imageRowPitchCBNo", &a.res.imageRowPitchCBNo},     {"imageSlicePitchCBNo", &a.res.imageSlicePitchCBNo},
    };
    for (const Key& k : keys) {
        std::string withColon = std::string(k.name) + ":";
        if (!num(r, withColon.c_str(), *k.field)) return fail106(std::string("Error ") + k.name + "\n");
        dropOne(r);
    }
    if (array != kAbsent) a.res.imageDepthCBNo = array;
    return parse_matrix_flags(r, a.res.is_data_matrix, a.res.is_compress);
}

bool CASMCL::parse_load_image(std::string& r, KernelArgument& a, uint32_t dims) {
    a.set_argument_trans_image_offset();
    a.binding.bufferTransImage = dims;
    if (!key(r, "tiled_format:")) return fail106("Error tiled_format\n");
    std::string t = token(r);
    dropOne(r);
    if (t == "y")
        a.binding.bTiled = 1;
    else if (t == "n")
        a.binding.bTiled = 0;
    else
        return fail106("Error tiled_format\n");
    if (!num(r, "imageWidthConst:", a.trans.imageWidthConst)) return fail106("Error imageWidthConst\n");
    dropOne(r);
    if (!num(r, "imageWidthCBNo:", a.trans.imageWidthCBNo)) return fail106("Error imageWidthCBNo\n");
    dropOne(r);
    if (dims != 1) {
        if (!num(r, "imageHeightConst:", a.trans.imageHeightConst)) return fail106("Error imageHeightConst\n");
        dropOne(r);
        if (!num(r, "imageHeightCBNo:", a.trans.imageHeightCBNo)) return fail106("Error imageHeightCBNo\n");
        dropOne(r);
    }
    if (!key(r, "Format:")) return fail106("Error imageFormat\n");
    a.trans.imageFormat = formatOf(*this, token(r), false);
    return true;
}

bool CASMCL::parse_cl_pipe(std::string& r, KernelArgument& a, bool uavSlot) {
    a.set_argument_pipe_offset();
    if (!num(r, "pipeInfoIndexCBNo:", a.pipeInfoIndexCBNo)) return fail106("Error pipeInfoIndexCBNo\n");
    dropOne(r);
    if (!uavSlot) {
        if (!key(r, "Format:")) return fail106("Error pipeFormat\n");
        a.binding.tSharpHWFormat = formatOf(*this, token(r), true);
    }
    return true;
}

bool CASMCL::parse_cl_resType(std::string& r, KernelArgument& a, const std::string& word) {
    if (word == "rawBuffer") {
        a.binding.uResourceType = 0;
        if (key(r, "Format:")) {
            std::string name = token(r);
            a.binding.tSharpHWFormat = formatOf(*this, name, false);
        }
        return true;
    }
    if (word == "structureBuffer") {
        a.binding.uResourceType = 1;
        a.binding.tSharpHWFormat = 122;
        if (!num(r, "stride:", a.binding.stride)) return fail106("Error stride\n");
        return true;
    }
    if (word == "typeBuffer") {
        a.binding.uResourceType = 2;
        if (!key(r, "Format:")) return fail106("Error uavFormat\n");
        a.binding.tSharpHWFormat = formatOf(*this, token(r), false);
        dropOne(r);
        return parse_matrix_flags(r, a.binding.is_data_matrix, a.binding.is_compress);
    }
    if (word == "normalImage") {
        a.binding.uResourceType = 3;
        return parse_normal_image(r, a);
    }
    if (word == "loadImage2d" || word == "loadImage3d" || word == "loadImage2da") {
        a.binding.uResourceType = 4;
        return parse_load_image(r, a, word == "loadImage2d" ? 1 : word == "loadImage3d" ? 2 : 3);
    }
    if (word == "pipe") {
        a.binding.uResourceType = 6;
        a.rec.type.basicType = 63;
        return parse_cl_pipe(r, a, false);
    }
    return fail106("Error resourceType\n");
}

bool CASMCL::parse_uav_info(std::string& r, KernelArgument& a, const std::string& word) {
    a.binding.uResourceType = 5;
    // The size keys of untyped and typed UAVs; the 3D forms name their errors
    // after the image keys.
    struct SizeKey {
        const char* key;
        uint32_t* field;
        const char* error2d;
        const char* error3d;
    };
    const SizeKey sizeKeys[] = {
        {"UAVWidthConst:", &a.uav.uavWidthConst, "Error UAVWidthConst\n", "Error imageWidthConst\n"},
        {"UAVWidthCBNo:", &a.uav.uavWidthCBNo, "Error UAVWidthCBNo\n", "Error imageWidthCBNo\n"},
        {"UAVHeightConst:", &a.uav.uavHeightConst, nullptr, "Error imageHeightConst\n"},
        {"UAVHeightCBNo:", &a.uav.uavHeightCBNo, nullptr, "Error imageHeightCBNo\n"},
    };
    auto sizes = [&](bool threeD) {
        for (const SizeKey& k : sizeKeys) {
            if (!threeD && !k.error2d) break;
            if (!num(r, k.key, *k.field)) return fail106(threeD ? k.error3d : k.error2d);
            dropOne(r);
        }
        return true;
    };
    auto untyped2d = [&]() { return sizes(false); };
    auto untyped3d = [&]() { return sizes(true); };
    auto format = [&]() {
        if (!key(r, "Format:")) return fail106("Error uavFormat\n");
        a.uav.uavFormat = formatOf(*this, token(r), true);
        dropOne(r);
        return true;
    };
    if (word == "1DUntypedUAV") {
        a.set_argument_uav_offset();
        a.uav.uavType = 1;
        if (!num(r, "uPixelStride:", a.uav.uavWidthConst)) return fail106("Error uPixelStride\n");
        dropOne(r);
        if (!num(r, "uFirstElement:", a.uav.uavWidthCBNo)) return fail106("Error uFirstElement\n");
        dropOne(r);
        if (key(r, "uDataMode:")) {
            std::string m = token(r);
            if (m == "Horizontal")
                a.uav.uDataMode = 1;
            else if (m == "Vertical")
                a.uav.uDataMode = 0;
            else
                return fail106("Error uDataMode\n");
        }
        return true;
    }
    if (word == "2DUntypedUAV") return a.set_argument_uav_offset(), a.uav.uavType = 2, untyped2d();
    if (word == "3DUntypedUAV") return a.set_argument_uav_offset(), a.uav.uavType = 3, untyped3d();
    if (word == "1DTypedUAV") return a.set_argument_uav_offset(), a.uav.uavType = 1, format();
    if (word == "2DTypedUAV") {
        a.set_argument_uav_offset();
        a.uav.uavType = 2;
        a.binding.bufferTransImage = 1;
        a.binding.CBNo = kAbsent;
        return format() && untyped2d();
    }
    if (word == "3DTypedUAV") return a.set_argument_uav_offset(), a.uav.uavType = 3, format() && untyped3d();
    if (word == "2DATypedUAV") return a.set_argument_uav_offset(), a.uav.uavType = 4, format() && untyped3d();
    if (word == "normalImage") return parse_normal_image(r, a);
    if (word == "pipe") {
        a.set_argument_uav_offset();
        a.binding.uResourceType = 6;
        a.rec.type.basicType = 63;
        if (!parse_cl_pipe(r, a, true)) return false;
        if (!key(r, "Format:")) return fail106("Error uavFormat\n");
        a.uav.uavFormat = formatOf(*this, token(r), true);
        return true;
    }
    return true;
}

}  // namespace oclasm
