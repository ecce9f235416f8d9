// The binding of a kernel instance: what the kernel's binding section says
// of its constant words, samplers, constant blocks, program-scope variables,
// queues, printf formats and arguments, read into the instance's records.
// Every count, offset, slot and constant word is checked against the record
// it indexes here, once, so that a dispatch never writes outside the
// state's arrays or the register file whatever the binary holds.
#include <cstdlib>
#include <cstring>

#include "oclasm/cl_binary_layout.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

using oclasm::IcbInfo_vnt7Q;
using oclasm::KernelArgBindingInfoSection_vnt;
using oclasm::KernelBindingInfoSection;
using oclasm::KernelBodybindingInfoSection_vnt;
using oclasm::SamplerInfo_VNT7Q;

constexpr uint32_t kQueueInfoWords = 16;
constexpr uint32_t kQueueInfoRecordWords = 11;
constexpr uint32_t kEnqueueBufferBytes = 0x4000000;
constexpr uint32_t kSmallQueueBufferBytes = 0x100000;
constexpr uint32_t kImageResWords = 9;
constexpr uint32_t kImageTransWords = 5;
constexpr uint32_t kUavInfoWords = 7;
constexpr uint32_t kLoadImageResource = 4;

// Reads inside the binding copy only.
struct Reader {
    const uint8_t* base;
    uint64_t size;
    bool fits(uint64_t at, uint64_t length) const { return at <= size && length <= size - at; }
    bool word(uint64_t at, uint32_t* value) const {
        if (!fits(at, 4)) return false;
        std::memcpy(value, base + at, 4);
        return true;
    }
    uint32_t at(uint64_t offset) const {
        uint32_t v = 0;
        word(offset, &v);
        return v;
    }
};

// The address qualifier to the OpenCL addressing and filter values.
constexpr uint32_t kAddressModes[] = {CL_ADDRESS_NONE, CL_ADDRESS_CLAMP, CL_ADDRESS_CLAMP_TO_EDGE, CL_ADDRESS_REPEAT,
                                      CL_ADDRESS_MIRRORED_REPEAT};
constexpr uint32_t kFilterModes[] = {CL_FILTER_NEAREST, CL_FILTER_LINEAR};

template <typename T>
T* allocArray(uint64_t count) {
    return static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
}

bool isImageArg(const ClKernelArg& a) {
    return !a.isPointer && a.basicType >= CLRT_TYPE_FIRST_IMAGE && a.basicType <= CLRT_TYPE_LAST_IMAGE;
}

struct Parse {
    ClKernel* kernel;
    ClKernelDeviceState* state;
    ClKernelInstance* instance;
    ClKernelBodyBinding* body;
    Reader r;
    uint64_t bodyAt;
    uint32_t m = 0;      // memory indices
    uint32_t t = 0;      // texture slots
    uint32_t u = 0;      // UAV slots
    uint64_t words = 0;  // constant words the binding names

    // A constant word range [first, first + count) inside the register file.
    bool wordsFit(uint32_t first, uint64_t count) {
        if (first == CLRT_NONE) return true;
        if (uint64_t(first) + count > CLRT_MAX_CONST_WORDS) return false;
        if (first + count > words) words = first + count;
        return true;
    }

    // A slot of the UAV rule; false for a slot past the slots there are.
    bool markUav(uint32_t s, bool always) {
        if (s == CLRT_NONE) return true;
        if (s >= CLRT_MAX_UAV_SLOTS) return false;
        if (always || s >= u) {
            body->uavSlotMap[s / 32] |= 1u << (s % 32);
            if (s + 1 > u) u = s + 1;
        }
        return true;
    }
    bool countTexture(uint32_t s) {
        if (s == CLRT_NONE) return true;
        if (s >= CLRT_MAX_TEXTURE_SLOTS) return false;
        if (s + 1 > t) t = s + 1;
        return true;
    }

    cl_int header();
    cl_int samplers();
    cl_int constantBlocks();
    cl_int globals();
    cl_int code();
    cl_int queueInfo();
    cl_int printf();
    cl_int arguments();
    cl_int globalsSecondLayout();
    cl_int queueInfoSecondLayout();
    cl_int argumentsSecondLayout(uint32_t count);
};

cl_int Parse::header() {
    if (!r.fits(bodyAt, sizeof(KernelBodybindingInfoSection_vnt))) return CL_OUT_OF_RESOURCES;
    auto field = [&](size_t offset) { return r.at(bodyAt + offset); };
    body->totalCBCnt = field(offsetof(KernelBodybindingInfoSection_vnt, totalCBCnt));
    body->uSharpNum = field(offsetof(KernelBodybindingInfoSection_vnt, uSharpNum));
    body->totalCRFSize = field(offsetof(KernelBodybindingInfoSection_vnt, totalCRFSize));
    body->threadSize = field(offsetof(KernelBodybindingInfoSection_vnt, threadSize));
    body->bDependencyCheckSeperate = field(offsetof(KernelBodybindingInfoSection_vnt, bDependencyCheckSeperate));
    body->threadMode = field(offsetof(KernelBodybindingInfoSection_vnt, threadMode));
    body->bUseBarrier = field(offsetof(KernelBodybindingInfoSection_vnt, bUseBarrier));
    body->bDenorm = field(offsetof(KernelBodybindingInfoSection_vnt, bDenorm));
    body->b1DGIDUsed = field(offsetof(KernelBodybindingInfoSection_vnt, b1DGIDUsed));
    body->euAsm = field(offsetof(KernelBodybindingInfoSection_vnt, euAsm));
    body->SVMOffsetCBNo = field(offsetof(KernelBodybindingInfoSection_vnt, SVMOffsetCBNo));
    body->bUseFullSrf = field(offsetof(KernelBodybindingInfoSection_vnt, bUseFullSrf));
    body->pipeInfoUslotIndex = field(offsetof(KernelBodybindingInfoSection_vnt, pipeInfoUslotIndex));
    if (body->totalCBCnt > CLRT_MAX_CONST_WORDS) return CL_OUT_OF_RESOURCES;
    if (!wordsFit(body->SVMOffsetCBNo, 2)) return CL_OUT_OF_RESOURCES;
    const ClKernelArgs* args = kernel->args;
    body->bufferArgCount = args->bufferArgCount;
    body->writableImageCount = args->writeImageCount;
    body->imageCount = args->readImageCount + args->writeImageCount;
    body->pipeCount = args->pipeCount;
    // Each argument fills at most one entry of these lists, so a binary
    // that counts more than it has arguments is malformed; its counts are
    // never trusted with an allocation.
    const uint64_t argCount = args->count;
    if (body->bufferArgCount > argCount || body->imageCount > argCount || body->writableImageCount > argCount ||
        body->pipeCount > argCount)
        return CL_OUT_OF_RESOURCES;
    return CL_SUCCESS;
}

cl_int Parse::samplers() {
    const uint32_t num = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, samplerInfoNum));
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, samplerInfoOffsetInSection));
    if (num == 0 || offset == 0 || offset == CLRT_NONE) return CL_SUCCESS;
    if (num > CLRT_MAX_SAMPLER_SLOTS) return CL_OUT_OF_RESOURCES;
    body->samplerInfos = allocArray<ClSamplerInfo>(num);
    if (!body->samplerInfos) return CL_OUT_OF_HOST_MEMORY;
    body->samplerInfoNum = num;
    uint32_t slots = 0;
    uint64_t at = bodyAt + offset;
    for (uint32_t i = 0; i < num; ++i) {
        if (!r.fits(at, sizeof(SamplerInfo_VNT7Q))) return CL_OUT_OF_RESOURCES;
        auto f = [&](size_t o) { return r.at(at + o); };
        ClSamplerInfo& s = body->samplerInfos[i];
        s.argIndex = f(offsetof(SamplerInfo_VNT7Q, argIndex));
        s.sSharpIndex = f(offsetof(SamplerInfo_VNT7Q, sSharpIndex));
        s.bDeclaredByKernel = f(offsetof(SamplerInfo_VNT7Q, bDeclaredByKernel));
        s.samplingImageNum = f(offsetof(SamplerInfo_VNT7Q, samplingImageNum));
        const uint32_t list = f(offsetof(SamplerInfo_VNT7Q, samplingImageInfoOffsetInSection));
        const uint32_t size = f(offsetof(SamplerInfo_VNT7Q, sectionSize));
        if (s.sSharpIndex >= CLRT_MAX_SAMPLER_SLOTS || size < sizeof(SamplerInfo_VNT7Q)) return CL_OUT_OF_RESOURCES;
        if (s.samplingImageNum > kernel->args->count) return CL_OUT_OF_RESOURCES;
        if (s.samplingImageNum) {
            if (!r.fits(at + list, 4ull * s.samplingImageNum)) return CL_OUT_OF_RESOURCES;
            s.sampledImages = allocArray<uint32_t>(s.samplingImageNum);
            if (!s.sampledImages) return CL_OUT_OF_HOST_MEMORY;
            for (uint32_t k = 0; k < s.samplingImageNum; ++k) {
                s.sampledImages[k] = r.at(at + list + 4ull * k);
                if (s.sampledImages[k] >= kernel->args->count) return CL_OUT_OF_RESOURCES;
            }
        }
        if (s.bDeclaredByKernel) {
            const uint32_t mode = f(offsetof(SamplerInfo_VNT7Q, addrMode));
            const uint32_t filter = f(offsetof(SamplerInfo_VNT7Q, filterMode));
            if (mode >= 5 || filter >= 2) return CL_OUT_OF_RESOURCES;
            s.normalizedCoords = f(offsetof(SamplerInfo_VNT7Q, normCoords));
            s.addressingMode = kAddressModes[mode];
            s.filterMode = kFilterModes[filter];
            if (i < 32) state->kernelSamplerMask |= 1u << i;
        } else {
            if (s.argIndex >= kernel->args->count) return CL_OUT_OF_RESOURCES;
            ClKernelArgBinding& b = instance->argBindings[s.argIndex];
            b.samplerInfo = &s;
            b.samplerInfoIndex = i;
        }
        if (s.sSharpIndex + 1 > slots) slots = s.sSharpIndex + 1;
        at += size;
    }
    state->samplerSlotCount = slots;
    return CL_SUCCESS;
}

cl_int Parse::constantBlocks() {
    const uint32_t num = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, icbNum));
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, icbInfoOffsetInSection));
    const uint32_t total = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, totalIcbSize));
    const uint32_t dataAt = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, icbOffsetInSection));
    if (total) {
        if (!r.fits(bodyAt + dataAt, total)) return CL_OUT_OF_RESOURCES;
        body->icbData = allocArray<uint8_t>(total);
        if (!body->icbData) return CL_OUT_OF_HOST_MEMORY;
        std::memcpy(body->icbData, r.base + bodyAt + dataAt, total);
        body->totalIcbSize = total;
    }
    if (offset == 0 || num == 0) return CL_SUCCESS;
    if (!r.fits(bodyAt + offset, uint64_t(num) * sizeof(IcbInfo_vnt7Q))) return CL_OUT_OF_RESOURCES;
    body->icbInfos = allocArray<ClIcbInfo>(num);
    if (!body->icbInfos) return CL_OUT_OF_HOST_MEMORY;
    body->icbNum = num;
    uint64_t running = 0;
    for (uint32_t i = 0; i < num; ++i) {
        const uint64_t at = bodyAt + offset + uint64_t(i) * sizeof(IcbInfo_vnt7Q);
        ClIcbInfo& c = body->icbInfos[i];
        c.icbSize = r.at(at + offsetof(IcbInfo_vnt7Q, icbSize));
        c.bPutIntoMemory = r.at(at + offsetof(IcbInfo_vnt7Q, bPutIntoMemory));
        c.icbRegNo = r.at(at + offsetof(IcbInfo_vnt7Q, icbRegNo));
        c.offset = r.at(at + offsetof(IcbInfo_vnt7Q, offset));
        c.dataOffset = running;
        c.memIndex = -1;
        running += c.icbSize;
        if (c.offset != CLRT_NONE && (uint64_t(c.offset) + c.icbSize > body->totalIcbSize)) return CL_OUT_OF_RESOURCES;
        // A block in memory takes two address words; one kept in registers
        // its own words.
        const uint64_t count = c.bPutIntoMemory ? 2 : (c.icbSize + 3) / 4;
        if (c.icbRegNo == CLRT_NONE || !wordsFit(c.icbRegNo, count)) return CL_OUT_OF_RESOURCES;
        if (c.bPutIntoMemory) {
            c.memIndex = int32_t(m++);
            ++body->icbInMemoryCount;
        }
    }
    return CL_SUCCESS;
}

cl_int Parse::globals() {
    const uint32_t num = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, gvNum));
    if (num == 0) return CL_SUCCESS;
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, gvInfoOffsetInSection));
    if (!r.fits(bodyAt + uint64_t(offset), uint64_t(num) * sizeof(oclasm::GvInfo_VNT7Q))) return CL_OUT_OF_RESOURCES;
    state->flagsB |= CLRT_FLAGS_B_GLOBALS;
    body->globalVars = allocArray<ClGlobalVarInfo>(num);
    if (!body->globalVars) return CL_OUT_OF_HOST_MEMORY;
    body->gvNum = num;
    body->gvDataSize = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, gvDataSize));
    const ClProgram* program = kernel->program;
    for (uint32_t i = 0; i < num; ++i) {
        const uint64_t at = bodyAt + offset + uint64_t(i) * sizeof(oclasm::GvInfo_VNT7Q);
        uint32_t w[11];
        for (uint32_t k = 0; k < 11; ++k) w[k] = r.at(at + 4ull * k);
        ClGlobalVarInfo& g = body->globalVars[i];
        g.gv_index = w[0];
        g.gvBaseCBNo = w[1];
        g.gvMemSize = w[2];
        g.tSlotIndex = w[3];
        g.uSlotIndex = w[4];
        g.bFFCEn = w[5];
        g.bL2CacheEn = w[6];
        g.resourceType = w[7];
        g.Format = w[8];
        g.uPixelStride = w[9];
        g.offset = w[10];
        g.memIndex = CLRT_NONE;
        if (g.gv_index >= program->globalCount || !wordsFit(g.gvBaseCBNo, 3)) return CL_OUT_OF_RESOURCES;
        if (g.gvBaseCBNo != CLRT_NONE) g.memIndex = m++;
        if (g.uSlotIndex == CLRT_NONE) {
            if (!countTexture(g.tSlotIndex)) return CL_OUT_OF_RESOURCES;
        } else if (!markUav(g.uSlotIndex, false)) {
            return CL_OUT_OF_RESOURCES;
        }
    }
    return CL_SUCCESS;
}

cl_int Parse::code() {
    const uint32_t size = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, binarySize));
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, binaryOffsetInSection));
    if (!r.fits(bodyAt + uint64_t(offset), size)) return CL_OUT_OF_RESOURCES;
    body->code = allocArray<uint8_t>(size);
    if (!body->code) return CL_OUT_OF_HOST_MEMORY;
    std::memcpy(body->code, r.base + bodyAt + offset, size);
    body->binarySize = size;
    return CL_SUCCESS;
}

cl_int Parse::queueInfo() {
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, queueInfoOffsetInSection));
    if (offset == CLRT_NONE) return CL_SUCCESS;
    if (!r.fits(bodyAt + uint64_t(offset), 4ull * kQueueInfoRecordWords)) return CL_OUT_OF_RESOURCES;
    body->queueInfo = allocArray<uint32_t>(kQueueInfoWords);
    if (!body->queueInfo) return CL_OUT_OF_HOST_MEMORY;
    uint32_t* q = body->queueInfo;
    for (uint32_t k = 0; k < 6; ++k) q[k] = r.at(bodyAt + offset + 4ull * k);
    const uint32_t enqueueUav = q[3], offsetUav = q[4], profilingUav = q[5];
    if (enqueueUav != CLRT_NONE) {
        q[7] = kEnqueueBufferBytes;
        if (!markUav(enqueueUav, true)) return CL_OUT_OF_RESOURCES;
    }
    if (profilingUav != CLRT_NONE) {
        q[8] = kSmallQueueBufferBytes;
        if (!markUav(profilingUav, true)) return CL_OUT_OF_RESOURCES;
    }
    if (offsetUav != CLRT_NONE) {
        q[9] = kSmallQueueBufferBytes;
        if (!markUav(offsetUav, true)) return CL_OUT_OF_RESOURCES;
    }
    return CL_SUCCESS;
}

cl_int Parse::printf() {
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, prfInfoOffsetInSection));
    if (offset == CLRT_NONE) return CL_SUCCESS;
    state->flagsB |= CLRT_FLAGS_B_PRINTF;
    uint64_t at = bodyAt + offset;
    if (!r.fits(at, 8)) return CL_OUT_OF_RESOURCES;
    auto* info = allocArray<ClPrintfInfo>(1);
    if (!info) return CL_OUT_OF_HOST_MEMORY;
    body->printfInfo = info;
    info->prfDataUav = int32_t(r.at(at));
    const uint32_t count = r.at(at + 4);
    at += 8;
    if (!markUav(uint32_t(info->prfDataUav), false) || !r.fits(at, 4ull * count)) return CL_OUT_OF_RESOURCES;
    info->sizes = allocArray<uint32_t>(count);
    info->formats = allocArray<char*>(count);
    if (!info->sizes || !info->formats) return CL_OUT_OF_HOST_MEMORY;
    info->prfFmtNum = count;
    for (uint32_t i = 0; i < count; ++i) info->sizes[i] = r.at(at + 4ull * i);
    at += 4ull * count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = info->sizes[i];
        if (!r.fits(at, size)) return CL_OUT_OF_RESOURCES;
        info->formats[i] = allocArray<char>(uint64_t(size) + 1);
        if (!info->formats[i]) return CL_OUT_OF_HOST_MEMORY;
        std::memcpy(info->formats[i], r.base + at, size);
        at += size;
    }
    return CL_SUCCESS;
}

cl_int Parse::arguments() {
    const ClKernelArgs* args = kernel->args;
    const uint32_t argAt = r.at(offsetof(KernelBindingInfoSection, argBindingInfoOffsetInSection));
    uint64_t at = argAt;
    uint32_t images = 0, writable = 0, buffers = 0, pipes = 0;
    for (uint32_t i = 0; i < args->count; ++i) {
        if (!r.fits(at, sizeof(KernelArgBindingInfoSection_vnt))) return CL_OUT_OF_RESOURCES;
        uint32_t w[20];
        for (uint32_t k = 0; k < 20; ++k) w[k] = r.at(at + 4ull * k);
        const uint32_t size = w[0];
        if (size < sizeof(KernelArgBindingInfoSection_vnt)) return CL_OUT_OF_RESOURCES;
        ClKernelArgBinding& b = instance->argBindings[i];
        const ClKernelArg& a = args->args[i];
        b.CBNo = w[2];
        b.bPutIntoMemory = w[3];
        b.offsetInMemory = w[4];
        const uint32_t hwFormat = w[5];
        b.uResourceType = w[6];
        b.bFFCEn = w[7];
        b.bL2CacheEn = w[8];
        b.tSlotIndex = w[9];
        b.uSlotIndex = w[10];
        b.bufferTransImage = w[11];
        b.stride = w[12];
        b.bTiled = w[13];
        b.is_data_matrix = w[14];
        b.is_compress = w[15];
        b.memIndex = CLRT_NONE;
        b.writableImageIndex = CLRT_NONE;
        if (!b.samplerInfo) b.samplerInfoIndex = CLRT_NONE;
        const uint32_t resAt = w[16], transAt = w[17], uavAt = w[18], pipeAt = w[19];
        // The words the argument's value takes.
        const bool pointer = a.isPointer && a.basicType != CLRT_TYPE_PIPE;
        // A value takes its own words; a buffer's address two.
        const uint64_t count = pointer ? ((a.qualifier & CLRT_QUAL_LOCAL) ? 1 : 2)
                                       : (a.basicTypeSize * (a.isArray ? a.arraySize : 1) + 3) / 4;
        if (!wordsFit(b.CBNo, count ? count : 1)) return CL_OUT_OF_RESOURCES;
        if (b.uResourceType != CLRT_NONE) {
            if (!markUav(b.uSlotIndex, false) || !countTexture(b.tSlotIndex)) return CL_OUT_OF_RESOURCES;
            if (b.uResourceType == kLoadImageResource) {
                if (!r.fits(at + transAt, 4ull * kImageTransWords)) return CL_OUT_OF_RESOURCES;
                b.uavType = r.at(at + transAt);
                b.uavFormat = r.at(at + transAt + 4);
                b.uDataMode = r.at(at + transAt + 8);
                b.uavStride = r.at(at + transAt + 12);
                b.imageFormatOrFirstElement = r.at(at + transAt + 16);
                if (!wordsFit(b.uavFormat, 1) || !wordsFit(b.uavStride, 1)) return CL_OUT_OF_RESOURCES;
            } else if (b.uSlotIndex != CLRT_NONE && uavAt != 0) {
                if (!r.fits(at + uavAt, 4ull * kUavInfoWords)) return CL_OUT_OF_RESOURCES;
                b.uavType = r.at(at + uavAt);
                b.uavFormat = r.at(at + uavAt + 4);
                b.uDataMode = r.at(at + uavAt + 8);
                b.uavStride = r.at(at + uavAt + 12);
                b.imageFormatOrFirstElement = r.at(at + uavAt + 16);
                b.uavHeightConst = r.at(at + uavAt + 20);
                b.uavHeightCBNo = r.at(at + uavAt + 24);
            }
        }
        if (isImageArg(a)) {
            if (images >= body->imageCount) return CL_OUT_OF_RESOURCES;
            ClImageInfo& info = body->imageInfos[images++];
            b.imageInfo = &info;
            info.argIndex = i;
            uint32_t* fields = &info.imageWidthCBNo;
            for (uint32_t k = 0; k < kImageResWords; ++k) fields[k] = CLRT_NONE;
            info.is_data_matrix = info.is_compress = 0;
            if (resAt != 0) {
                if (!r.fits(at + resAt, 4ull * kImageResWords)) return CL_OUT_OF_RESOURCES;
                for (uint32_t k = 0; k < kImageResWords; ++k) fields[k] = r.at(at + resAt + 4ull * k);
                for (uint32_t k = 0; k < 7; ++k)
                    if (!wordsFit(fields[k], 1)) return CL_OUT_OF_RESOURCES;
            }
            if (a.qualifier & (CLRT_QUAL_WRITE_ONLY | CLRT_QUAL_READ_WRITE)) {
                if (writable >= body->writableImageCount) return CL_OUT_OF_RESOURCES;
                b.memIndex = m++;
                b.writableImageIndex = writable;
                body->writableImages[writable++].argIndex = i;
            }
        } else if (a.basicType == CLRT_TYPE_PIPE) {
            if (pipes >= body->pipeCount) return CL_OUT_OF_RESOURCES;
            ClPipeInfo& p = body->pipeInfos[pipes++];
            b.pipeInfo = &p;
            p.tSharpHWFormat = hwFormat;
            p.pipeInfoIndexCBNo = CLRT_NONE;
            if (pipeAt != 0) {
                if (!r.fits(at + pipeAt, 4)) return CL_OUT_OF_RESOURCES;
                p.pipeInfoIndexCBNo = r.at(at + pipeAt);
                if (!wordsFit(p.pipeInfoIndexCBNo, 1)) return CL_OUT_OF_RESOURCES;
            }
            if (!markUav(body->pipeInfoUslotIndex, false)) return CL_OUT_OF_RESOURCES;
        } else if (pointer) {
            if (buffers >= body->bufferArgCount) return CL_OUT_OF_RESOURCES;
            b.memIndex = m++;
            b.bufferArg = &body->bufferArgs[buffers++];
            b.bufferArg->tSharpHWFormat = hwFormat;
        }
        at += size;
    }
    return CL_SUCCESS;
}

// The second binding layout (kernels the device starts itself): program
// variables take the memory indices in their order and mark their UAV slots
// whatever their number; the first three UAV slots are the device queue's.
cl_int Parse::globalsSecondLayout() {
    const uint32_t num = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, gvNum));
    if (num == 0) return CL_SUCCESS;
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, gvInfoOffsetInSection));
    if (!r.fits(bodyAt + uint64_t(offset), uint64_t(num) * sizeof(oclasm::GvInfo_VNT7Q))) return CL_OUT_OF_RESOURCES;
    body->globalVars = allocArray<ClGlobalVarInfo>(num);
    if (!body->globalVars) return CL_OUT_OF_HOST_MEMORY;
    body->gvNum = num;
    for (uint32_t i = 0; i < num; ++i) {
        const uint64_t at = bodyAt + offset + uint64_t(i) * sizeof(oclasm::GvInfo_VNT7Q);
        ClGlobalVarInfo& g = body->globalVars[i];
        g.gv_index = r.at(at);
        g.gvBaseCBNo = r.at(at + 4);
        g.gvMemSize = r.at(at + 8);
        g.tSlotIndex = r.at(at + 12);
        g.uSlotIndex = r.at(at + 16);
        g.memIndex = i;
        if (g.gv_index >= kernel->program->globalCount || !wordsFit(g.gvBaseCBNo, 3) || !markUav(g.uSlotIndex, true))
            return CL_OUT_OF_RESOURCES;
    }
    m = num;
    return CL_SUCCESS;
}

cl_int Parse::queueInfoSecondLayout() {
    const uint32_t offset = r.at(bodyAt + offsetof(KernelBodybindingInfoSection_vnt, queueInfoOffsetInSection));
    if (offset == CLRT_NONE) return CL_SUCCESS;
    if (!r.fits(bodyAt + uint64_t(offset), 4ull * kQueueInfoRecordWords)) return CL_OUT_OF_RESOURCES;
    body->queueInfo = allocArray<uint32_t>(kQueueInfoWords);
    if (!body->queueInfo) return CL_OUT_OF_HOST_MEMORY;
    for (uint32_t k = 0; k < 6; ++k) body->queueInfo[k] = r.at(bodyAt + offset + 4ull * k);
    for (uint32_t k = 3; k < 6; ++k)
        if (!markUav(body->queueInfo[k], true)) return CL_OUT_OF_RESOURCES;
    return CL_SUCCESS;
}

cl_int Parse::argumentsSecondLayout(uint32_t count) {
    uint64_t at = r.at(offsetof(KernelBindingInfoSection, argBindingInfoOffsetInSection));
    uint32_t images = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!r.fits(at, sizeof(KernelArgBindingInfoSection_vnt))) return CL_OUT_OF_RESOURCES;
        uint32_t w[20];
        for (uint32_t k = 0; k < 20; ++k) w[k] = r.at(at + 4ull * k);
        if (w[0] < sizeof(KernelArgBindingInfoSection_vnt)) return CL_OUT_OF_RESOURCES;
        ClKernelArgBinding& b = instance->argBindings[i];
        b.CBNo = w[2];
        b.uResourceType = w[6];
        b.tSlotIndex = w[9];
        b.uSlotIndex = w[10];
        b.memIndex = CLRT_NONE;
        b.samplerInfoIndex = CLRT_NONE;
        b.writableImageIndex = CLRT_NONE;
        if (!wordsFit(b.CBNo, 1)) return CL_OUT_OF_RESOURCES;
        const uint32_t resAt = w[16], uavAt = w[18];
        if (resAt != 0) {
            if (images >= body->imageCount || !r.fits(at + resAt, 4ull * kImageResWords)) return CL_OUT_OF_RESOURCES;
            ClImageInfo& info = body->imageInfos[images++];
            b.imageInfo = &info;
            info.argIndex = i;
            uint32_t* fields = &info.imageWidthCBNo;
            for (uint32_t k = 0; k < kImageResWords; ++k) fields[k] = r.at(at + resAt + 4ull * k);
            for (uint32_t k = 0; k < 7; ++k)
                if (!wordsFit(fields[k], 1)) return CL_OUT_OF_RESOURCES;
            if (i < 32) kernel->changedArgs |= 1u << i;
            if (uavAt != 0 && (b.uResourceType != CLRT_NONE || b.uSlotIndex != CLRT_NONE)) {
                if (!r.fits(at + uavAt, 4ull * kUavInfoWords)) return CL_OUT_OF_RESOURCES;
                b.uavType = r.at(at + uavAt);
                b.uavFormat = r.at(at + uavAt + 4);
                b.uDataMode = r.at(at + uavAt + 8);
                b.uavStride = r.at(at + uavAt + 12);
            }
            if (!countTexture(b.tSlotIndex) || !markUav(b.uSlotIndex, false)) return CL_OUT_OF_RESOURCES;
        }
        at += w[0];
    }
    // The list was sized for the description's images and the binding's
    // both; the images are those the binding describes, and a child's launch
    // record names exactly as many.
    body->imageCount = images;
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int clrtParseBindingInfo(ClKernel* kernel, uint32_t, ClKernelDeviceState* state, ClKernelInstance* instance,
                            int creating) {
    const auto* binding = static_cast<const uint8_t*>(instance->info->bindingInfo);
    if (!binding) return CL_OUT_OF_RESOURCES;
    uint32_t sectionSize = 0;
    std::memcpy(&sectionSize, binding, 4);
    const Reader r{binding, sectionSize};
    if (!r.fits(0, sizeof(KernelBindingInfoSection))) return CL_OUT_OF_RESOURCES;
    const uint32_t argNum = r.at(offsetof(KernelBindingInfoSection, argNum));
    if (argNum != kernel->args->count) return CL_OUT_OF_RESOURCES;
    instance->argCount = argNum;
    instance->argBindings = allocArray<ClKernelArgBinding>(argNum);
    instance->bodyBinding = allocArray<ClKernelBodyBinding>(1);
    if (!instance->argBindings || !instance->bodyBinding) return CL_OUT_OF_HOST_MEMORY;
    state->argBindings = instance->argBindings;
    state->bodyBinding = instance->bodyBinding;
    Parse p{kernel,   state,
            instance, instance->bodyBinding,
            r,        r.at(offsetof(KernelBindingInfoSection, bodyBindingInfoOffsetInSection))};
    ClKernelBodyBinding* body = p.body;
    if (const cl_int status = p.header()) return status;
    const uint32_t pattern = r.at(p.bodyAt + offsetof(KernelBodybindingInfoSection_vnt, patternMode));
    if (creating) state->basePatternMode = pattern;
    body->patternMode = state->basePatternMode;
    if (const cl_int status = p.samplers()) return status;
    if (const cl_int status = p.constantBlocks()) return status;
    if (const cl_int status = p.globals()) return status;
    if (const cl_int status = p.code()) return status;
    body->bufferArgs = allocArray<ClBufferArgInfo>(body->bufferArgCount);
    body->writableImages = allocArray<ClWritableImage>(body->writableImageCount);
    body->imageInfos = allocArray<ClImageInfo>(body->imageCount);
    body->pipeInfos = allocArray<ClPipeInfo>(body->pipeCount);
    if (!body->bufferArgs || !body->writableImages || !body->imageInfos || !body->pipeInfos)
        return CL_OUT_OF_HOST_MEMORY;
    if (const cl_int status = p.queueInfo()) return status;
    if (const cl_int status = p.printf()) return status;
    if (const cl_int status = p.arguments()) return status;
    state->memIndexCount = p.m;
    // A binding whose words reach past the constant words it declares gets
    // them: the kernel reads its arguments there.
    if (p.words > body->totalCBCnt) body->totalCBCnt = p.words;
    if (p.t > state->textureSlotCount) {
        state->textureSlotCount = p.t;
        state->textureSlotsGrew = 1;
    }
    if (p.u > state->uavSlotCount) {
        state->uavSlotCount = p.u;
        state->uavSlotsGrew = 1;
    }
    return CL_SUCCESS;
}

cl_int clrtParseBindingInfoType2(ClKernel* kernel, uint32_t, ClKernelDeviceState* state, ClKernelInstance* instance,
                                 int creating) {
    const auto* binding = static_cast<const uint8_t*>(instance->info->bindingInfo);
    if (!binding) return CL_OUT_OF_RESOURCES;
    uint32_t sectionSize = 0;
    std::memcpy(&sectionSize, binding, 4);
    const Reader r{binding, sectionSize};
    if (!r.fits(0, sizeof(KernelBindingInfoSection))) return CL_OUT_OF_RESOURCES;
    const uint32_t argNum = r.at(offsetof(KernelBindingInfoSection, argNum));
    // A kernel the application made has its description; one the device
    // starts itself has none to compare.
    if (kernel->args->args && argNum != kernel->args->count) return CL_OUT_OF_RESOURCES;
    if (argNum > CLRT_MAX_CONST_WORDS) return CL_OUT_OF_RESOURCES;
    instance->argCount = argNum;
    instance->argBindings = allocArray<ClKernelArgBinding>(argNum);
    instance->bodyBinding = allocArray<ClKernelBodyBinding>(1);
    if (!instance->argBindings || !instance->bodyBinding) return CL_OUT_OF_HOST_MEMORY;
    state->argBindings = instance->argBindings;
    state->bodyBinding = instance->bodyBinding;
    Parse p{kernel,   state,
            instance, instance->bodyBinding,
            r,        r.at(offsetof(KernelBindingInfoSection, bodyBindingInfoOffsetInSection))};
    p.u = 3;
    ClKernelBodyBinding* body = p.body;
    if (const cl_int status = p.header()) return status;
    body->SVMOffsetCBNo = CLRT_NONE;
    body->bUseFullSrf = 0;
    body->pipeInfoUslotIndex = CLRT_NONE;
    const uint32_t pattern = r.at(p.bodyAt + offsetof(KernelBodybindingInfoSection_vnt, patternMode));
    if (creating) state->basePatternMode = pattern;
    body->patternMode = state->basePatternMode;
    // The samplers a child declares itself get their states at its replay.
    if (const cl_int status = p.samplers()) return status;
    if (const cl_int status = p.globalsSecondLayout()) return status;
    if (const cl_int status = p.code()) return status;
    // Every argument with image information is an image here.
    uint32_t images = 0;
    for (uint32_t i = 0, at = r.at(offsetof(KernelBindingInfoSection, argBindingInfoOffsetInSection)); i < argNum;
         ++i) {
        uint32_t size = 0, resAt = 0;
        if (!r.word(at, &size) || size < sizeof(KernelArgBindingInfoSection_vnt) || !r.word(at + 64, &resAt))
            return CL_OUT_OF_RESOURCES;
        images += resAt != 0;
        at += size;
    }
    body->imageCount += images;
    body->imageInfos = allocArray<ClImageInfo>(body->imageCount);
    if (!body->imageInfos) return CL_OUT_OF_HOST_MEMORY;
    if (const cl_int status = p.queueInfoSecondLayout()) return status;
    // A child that prints is given a printf buffer of its own by the replay,
    // which prints it once the child has run.
    if (const cl_int status = p.printf()) return status;
    if (const cl_int status = p.argumentsSecondLayout(argNum)) return status;
    state->memIndexCount = p.m;
    if (p.words > body->totalCBCnt) body->totalCBCnt = p.words;
    if (p.t > state->textureSlotCount) state->textureSlotCount = p.t;
    if (p.u > state->uavSlotCount) state->uavSlotCount = p.u;
    return CL_SUCCESS;
}

void clrtFreeBinding(ClKernelInstance* instance) {
    if (ClKernelBodyBinding* body = instance->bodyBinding) {
        for (uint32_t i = 0; body->samplerInfos && i < body->samplerInfoNum; ++i)
            std::free(body->samplerInfos[i].sampledImages);
        std::free(body->samplerInfos);
        std::free(body->bufferArgs);
        std::free(body->writableImages);
        std::free(body->imageInfos);
        std::free(body->pipeInfos);
        if (ClPrintfInfo* info = body->printfInfo) {
            for (uint32_t i = 0; info->formats && i < info->prfFmtNum; ++i) std::free(info->formats[i]);
            std::free(info->formats);
            std::free(info->sizes);
            std::free(info->view);
            std::free(info);
        }
        std::free(body->icbData);
        std::free(body->icbInfos);
        std::free(body->globalVars);
        std::free(body->queueInfo);
        std::free(body->code);
        std::free(body);
    }
    std::free(instance->argBindings);
    instance->bodyBinding = nullptr;
    instance->argBindings = nullptr;
}

}  // extern "C"
