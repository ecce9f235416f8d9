// The result records and the OpenCL program binary laid out from them: every
// size and offset is fixed first (in 64 bits, so that a binary past 4 GB is
// refused rather than wrapped), then the records are written field by field,
// each field also dumped into the trace log.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "oclasm/cl_results.h"

namespace oclasm {

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

uint64_t roundUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Appends little-endian words and logs each with its label.
class BinaryWriter {
public:
    BinaryWriter(std::vector<uint8_t>& out, CInfoSink& log) : out_(out), log_(log) {}

    void put(uint32_t v) {
        for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
    }
    void field(int tabs, const char* record, const char* name, uint32_t v) {
        log_ << "\n";
        log_.append(size_t(tabs), '\t');
        log_ << record << "." << name << " = " << v;
        put(v);
    }
    void bytes(const std::vector<uint8_t>& b) { out_.insert(out_.end(), b.begin(), b.end()); }
    void words(const std::vector<uint8_t>& b, const char* label) {
        for (size_t i = 0; i + 4 <= b.size(); i += 4) {
            uint32_t v = uint32_t(b[i]) | uint32_t(b[i + 1]) << 8 | uint32_t(b[i + 2]) << 16 | uint32_t(b[i + 3]) << 24;
            log_ << label << v;
        }
        bytes(b);
    }
    void zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    size_t size() const { return out_.size(); }
    CInfoSink& log() { return log_; }

private:
    std::vector<uint8_t>& out_;
    CInfoSink& log_;
};

}  // namespace

CCLkernelresult_VNT::CCLkernelresult_VNT() {
    for (int i = 0; i < 3; ++i) {
        attrib.reqdWorkGroupSize[i] = kAbsent;
        attrib.workGroupSizeHint[i] = kAbsent;
        attrib.suggestedWorkGroupSize[i] = kAbsent;
    }
    attrib.attrOffsetInSection = 48;
    bodyBinding.threadSize = 4;
    bodyBinding.patternMode = 1;
    bodyBinding.SVMOffsetCBNo = kAbsent;
    bodyBinding.pipeInfoUslotIndex = kAbsent;
    bodyBinding.privateUavIndex = kAbsent;
    bodyBinding.bDependencyCheckSeperate = kAbsent;
    bodyBinding.samplerInfoOffsetInSection = kAbsent;
}

void CCLkernelresult_VNT::set_total_argument_size(uint32_t n) {
    section.argNum = n;
    bindingHeader.argNum = n;
    args.assign(n, KernelArgument{});
    for (uint32_t i = 0; i < n; ++i) {
        KernelArgument& a = args[i];
        a.rec.alignSize = kAbsent;
        a.rec.type.basicType = kAbsent;
        a.rec.arraySize = 1;
        a.binding.CBNo = kAbsent;
        a.binding.uResourceType = kAbsent;
        a.binding.tSlotIndex = kAbsent;
        a.binding.uSlotIndex = kAbsent;
        a.binding.bTiled = 1;
        std::memset(&a.res, 0xFF, sizeof a.res);
        std::memset(&a.trans, 0xFF, sizeof a.trans);
        std::memset(&a.uav, 0xFF, sizeof a.uav);
        a.uav.uDataMode = 1;
    }
}

void CCLkernelresult_VNT::set_sampler_size(uint32_t n) {
    bodyBinding.samplerInfoNum = n;
    samplers.assign(n, CCLSamplerinfo_VNT{});
    bodyBinding.samplerInfoOffsetInSection = n > 0 ? 128 : kAbsent;
}

void CCLkernelresult_VNT::set_sampler_normCoords(uint32_t s, uint32_t v) {
    if (s >= samplers.size()) return;
    if (v == 1)
        samplers[s].info.normCoords = 1;
    else if (v == 2)
        samplers[s].info.normCoords = 0;
}

void CCLkernelresult_VNT::set_sampler_addrMode(uint32_t s, uint32_t v) {
    if (s >= samplers.size()) return;
    switch (v) {
    case 4: samplers[s].info.addrMode = 3; break;
    case 8: samplers[s].info.addrMode = 2; break;
    case 16: samplers[s].info.addrMode = 1; break;
    case 32: samplers[s].info.addrMode = 0; break;
    default: break;
    }
}

void CCLkernelresult_VNT::set_sampler_filterMode(uint32_t s, uint32_t v) {
    if (s >= samplers.size()) return;
    if (v == 64)
        samplers[s].info.filterMode = 0;
    else if (v == 128)
        samplers[s].info.filterMode = 1;
}

void CCLkernelresult_VNT::AllocQueueInfo() {
    hasQueue = true;
    std::memset(&queue, 0xFF, sizeof queue);
    queue.isDeviceEnqueue = 0;
    queue.maxEnqueueSM = 0;
    queue.queueNum = 0;
}

void CCLkernelresult_VNT::AllocQueueUav(uint32_t n) {
    if (queueUavsMade) return;
    queueUavsMade = true;
    queueUavs.assign(n, 0);
    queue.queueNum = n;
}

void CCLkernelresult_VNT::ProcessIcbInfo(uint32_t reg, uint32_t size) {
    IcbInfo_vnt7Q r{size, 0, reg, 0};
    if (icbs.empty()) {
        r.offset = size == 0 ? kAbsent : 0;
        icbs.push_back(r);
        return;
    }
    r.offset = icbs[0].offset == kAbsent ? 0 : icbs[0].icbSize;
    if (icbs.size() == 1)
        icbs.push_back(r);
    else
        icbs[1] = r;
}

void CCLkernelresult_VNT::ProcessIcbData(const uint8_t* data, size_t length) {
    icbData.insert(icbData.end(), data, data + length);
}

void CCLkernelresult_VNT::SetBinaryCodeSize(size_t words) {
    code.assign(2 * words, 0);
    bodyBinding.binarySize = uint32_t(words * 16);
}

int CCLkernelresult_VNT::clear_kernel_result() {
    *this = CCLkernelresult_VNT();
    return 1;
}

bool CCLkernelresult_VNT::compute_section_size() {
    uint64_t argBytes = 0;
    uint64_t bindingBytes = 0;
    for (KernelArgument& a : args) {
        a.rec.argNameLen = uint32_t(a.name.size());
        a.rec.type.typenameLen = uint32_t(a.typeName.size());
        a.rec.sectionSize = 48 + a.rec.argNameLen + a.rec.type.typenameLen;
        argBytes += a.rec.sectionSize;
        // The optional records follow in a fixed order; each offset names
        // where its record really is.
        KernelArgBindingInfoSection_vnt& b = a.binding;
        uint32_t at = 80;
        if (b.imageResInfoOffsetInSection) b.imageResInfoOffsetInSection = at, at += 36;
        if (b.imageTransInfoOffsetInSection) b.imageTransInfoOffsetInSection = at, at += 20;
        if (b.uavInfoOffsetInSection) b.uavInfoOffsetInSection = at, at += 28;
        if (b.pipeInfoOffsetInSection) b.pipeInfoOffsetInSection = at, at += 4;
        b.sectionSize = at;
        bindingBytes += at;
    }
    attrib.attrLen = uint32_t(attrText.size());
    attrib.sectionSize = 48 + attrib.attrLen;
    body.sectionSize = 20;

    KernelBodybindingInfoSection_vnt& bb = bodyBinding;
    uint64_t run = 128;
    bb.samplerInfoNum = uint32_t(samplers.size());
    bb.samplerInfoOffsetInSection = samplers.empty() ? kAbsent : 128;
    for (CCLSamplerinfo_VNT& s : samplers) {
        s.info.samplingImageNum = uint32_t(s.imageArgs.size());
        s.info.sectionSize = 36 + 4 * s.info.samplingImageNum;
        run += s.info.sectionSize;
    }
    if (hasQueue) {
        queue.queueNum = get_queueNum();
        bb.queueInfoOffsetInSection = uint32_t(run);
        bb.queueInfoSize = 44 + 4 * queue.queueNum;
        run += bb.queueInfoSize;
    } else {
        bb.queueInfoOffsetInSection = kAbsent;
        bb.queueInfoSize = 0;
    }
    bb.gvNum = uint32_t(gvs.size());
    bb.gvInfoOffsetInSection = gvs.empty() ? kAbsent : uint32_t(run);
    run += 44 * uint64_t(gvs.size());
    // Data without a GV record is never written out, so it takes no room.
    bb.gvDataSize = gvs.empty() ? 0 : uint32_t(gvData.size());
    bb.gvDataOffsetInSection = (gvs.empty() || gvData.empty()) ? kAbsent : uint32_t(run);
    run += bb.gvDataSize;
    bb.prfInfoOffsetInSection = hasPrintf ? uint32_t(run) : kAbsent;
    if (hasPrintf) run += printfSize;
    bb.icbNum = uint32_t(icbs.size());
    bb.icbInfoOffsetInSection = icbs.empty() ? 0 : uint32_t(run);
    run += 16 * uint64_t(icbs.size());
    bb.totalIcbSize = icbs.empty() ? 0 : uint32_t(icbData.size());
    bb.icbOffsetInSection = (icbs.empty() || icbData.empty()) ? 0 : uint32_t(run);
    run += bb.totalIcbSize;
    bb.binaryOffsetInSection = uint32_t(run);
    uint64_t binarySize = uint64_t(code.size()) * 8;
    bb.binarySize = uint32_t(binarySize);
    uint64_t bodyBindingSize = run + binarySize;
    bb.sectionSize = uint32_t(bodyBindingSize);

    bindingHeader.argNum = uint32_t(args.size());
    bindingHeader.argBindingInfoOffsetInSection = args.empty() ? 0 : 16;
    bindingHeader.bodyBindingInfoOffsetInSection = uint32_t(16 + bindingBytes);
    uint64_t bindingSize = 16 + bindingBytes + bodyBindingSize;
    bindingHeader.sectionSize = uint32_t(bindingSize);

    section.argNum = uint32_t(args.size());
    section.argOffsetInSection = 32;
    uint64_t attribAt = 32 + argBytes;
    section.attribOffsetInSection = uint32_t(attribAt);
    section.bodyOffsetInSection = uint32_t(attribAt + attrib.sectionSize);
    uint64_t bindingAt = attribAt + attrib.sectionSize + 20;
    section.kernelBindingInfoSecOffsetInSection = uint32_t(bindingAt);
    blockSize = bindingAt + bindingSize;
    section.sectionSize = uint32_t(blockSize);
    return binarySize > 0;
}

CCLbuiltresult_VNT::CCLbuiltresult_VNT() {
    std::memcpy(&header.magicNumber, "VYCL", 4);
    header.oclVersion = 0x2000;
    header.deviceType = 0xA000;
    header.version = 3;
    header.gvOffsetInSection = kAbsent;
    header.kernelOffsetInSection = kAbsent;
    header.strTblSecOffsetFromStart = kAbsent;
}

void CCLbuiltresult_VNT::set_kernel_number(uint32_t n) {
    header.kernelNum = n;
    kernels.assign(n, CCLkernelresult_VNT{});
}

void CCLbuiltresult_VNT::set_prog_gv_data(const std::vector<uint8_t>& data) {
    gvData = data;
    gvData.resize(roundUp(gvData.size(), 4), 0);
}

size_t CCLbuiltresult_VNT::stringLength(const std::vector<uint8_t>& s) {
    size_t n = 0;
    while (n < s.size() && s[n] != 0) ++n;
    return n;
}

bool CCLbuiltresult_VNT::compute_misc_field(const __CLC_BinaryFlagRec& flags, CInfoSink& log) {
    gvTable.assign(gvMaxNum, ProgGvInfo_VNT7Q{0, kAbsent, 0});
    for (uint32_t g = 0; g < gvMaxNum; ++g) gvTable[g].gvIsPointer = g < gvPointerFlags.size() ? gvPointerFlags[g] : 0;
    uint64_t stringOffset = 1;
    uint64_t kernelTotal = 0;
    header.buildStatus = 0;
    for (size_t k = 0; k < kernels.size(); ++k) {
        CCLkernelresult_VNT& kr = kernels[k];
        for (GvInfo_VNT7Q& gv : kr.gvs) {
            if (gv.gv_index < gvTable.size() && gvTable[gv.gv_index].gvDataOffset == kAbsent) {
                gvTable[gv.gv_index].gvSize = gv.gvMemSize;
                gvTable[gv.gv_index].gvDataOffset = gv.offset;
            }
            if (gv.uSlotIndex != kAbsent && kr.redu) gv.bFFCEn = 0;
        }
        for (KernelArgument& a : kr.args)
            if (a.binding.uSlotIndex != kAbsent && kr.redu) a.binding.bFFCEn = 0;
        if (kr.get_queueNum() != 0) {
            log << "\n\nMOVIMM_O/MOVIMM_R Info: ";
            for (size_t j = 0; j < kr.movimm.size(); ++j) {
                size_t at = kr.movimm[j];
                if (2 * at + 1 >= kr.code.size()) return false;
                uint64_t low = kr.code[2 * at];
                uint64_t high = kr.code[2 * at + 1];
                uint64_t target = ((low >> 32) & 0xFF) == 0x60 ? (low & 0xFFFFFFFF) : (high & 0xFFFFFFFF);
                if (target >= kernels.size()) return false;
                uint32_t v;
                switch (j % 3) {
                case 0:
                    v = uint32_t((uint64_t(kernels[target].bodyBinding.totalCRFSize) + 3) / 4);
                    log << "\nMOVIMM_C  CRFSize: ";
                    break;
                case 1: {
                    uint64_t sum = 0;
                    for (size_t p = 0; p < target; ++p) sum += roundUp(uint64_t(kernels[p].code.size()) * 8, 256);
                    v = uint32_t(sum);
                    log << "\nMOVIMM_O  ByteSize: ";
                    break;
                }
                default:
                    v = uint32_t(uint64_t(kernels[target].code.size()) * 8 / 16);
                    log << "\nMOVIMM_R  InstrNum: ";
                    break;
                }
                low = (low & ~uint64_t(0xFFFFFFFF)) | v;
                kr.code[2 * at] = low;
                log << v << " LowCode: " << low;
            }
        }
        if (!kr.compute_section_size()) header.buildStatus = 3;
        if (kr.blockSize > kMax32) return false;
        kr.section.name = uint32_t(stringOffset);
        stringOffset += kr.name.size() + 1;
        kernelTotal += kr.blockSize;
    }
    uint64_t t = roundUp(stringOffset, 4);
    stringTextSize_ = t;
    strTbl.sectionSize = uint32_t(t + 8);
    strTbl.stringOffsetInSection = 8;
    uint64_t g = (gvMaxNum || !gvData.empty()) ? 4 + 12 * uint64_t(gvMaxNum) + gvData.size() : 0;
    header.binaryType = flags.binaryType;
    header.bUniformGroupSize = flags.bUniformGroupSize;
    header.kernelNum = uint32_t(kernels.size());
    uint64_t total = 60 + g + kernelTotal + 8 + t;
    if (total > kMax32) return false;
    header.sectionSize = uint32_t(total);
    header.strTblSecOffsetFromStart = uint32_t(60 + g + kernelTotal);
    header.gvOffsetInSection = g > 0 ? 60 : kAbsent;
    header.kernelOffsetInSection = uint32_t(60 + g);
    return true;
}

int CCLbuiltresult_VNT::generate_ABI(CInfoSink& log, void** out, const __CLC_BinaryFlagRec& flags) {
    if (!compute_misc_field(flags, log)) return -2;
    std::vector<uint8_t> buf;
    buf.reserve(header.sectionSize);
    BinaryWriter w(buf, log);
    const ProgramSection& h = header;
    log << "\n\nProgramSection:";
    w.field(0, "ProgramSection", "sectionSize", h.sectionSize);
    w.field(0, "ProgramSection", "magicNumber", h.magicNumber);
    w.field(0, "ProgramSection", "oclVersion", h.oclVersion);
    w.field(0, "ProgramSection", "deviceType", h.deviceType);
    w.field(0, "ProgramSection", "kernelNum", h.kernelNum);
    w.field(0, "ProgramSection", "progGlobalValSize", h.progGlobalValSize);
    w.field(0, "ProgramSection", "buildOptions", h.buildOptions);
    w.field(0, "ProgramSection", "buildStatus", h.buildStatus);
    w.field(0, "ProgramSection", "buildLog", h.buildLog);
    w.field(0, "ProgramSection", "binaryType", h.binaryType);
    w.field(0, "ProgramSection", "bUniformGroupSize", h.bUniformGroupSize);
    w.field(0, "ProgramSection", "gvOffsetInSection", h.gvOffsetInSection);
    w.field(0, "ProgramSection", "kernelOffsetInSection", h.kernelOffsetInSection);
    w.field(0, "ProgramSection", "strTblSecOffsetFromStart", h.strTblSecOffsetFromStart);
    w.field(0, "ProgramSection", "version", h.version);
    if (h.gvOffsetInSection != kAbsent) {
        w.field(1, "ProgGvInfo_VNT", "m_gv_max_num", gvMaxNum);
        for (const ProgGvInfo_VNT7Q& e : gvTable) {
            w.field(1, "ProgGvInfo_VNT7Q", "gvSize", e.gvSize);
            w.field(1, "ProgGvInfo_VNT7Q", "gvDataOffset", e.gvDataOffset);
            w.field(1, "ProgGvInfo_VNT7Q", "gvIsPointer", e.gvIsPointer);
        }
        w.words(gvData, "\n\tGvData\t");
    }
    for (size_t k = 0; k < kernels.size(); ++k) {
        CCLkernelresult_VNT& kr = kernels[k];
        log << "\n\n\tfor the " << uint32_t(k) << " KernelSection:";
        const KernelSection& s = kr.section;
        w.field(2, "KernelSection", "sectionSize", s.sectionSize);
        w.field(2, "KernelSection", "name", s.name);
        w.field(2, "KernelSection", "kernelType", s.kernelType);
        w.field(2, "KernelSection", "argNum", s.argNum);
        w.field(2, "KernelSection", "argOffsetInSection", s.argOffsetInSection);
        w.field(2, "KernelSection", "attribOffsetInSection", s.attribOffsetInSection);
        w.field(2, "KernelSection", "bodyOffsetInSection", s.bodyOffsetInSection);
        w.field(2, "KernelSection", "kernelBindingInfoSecOffsetInSection", s.kernelBindingInfoSecOffsetInSection);
        for (size_t i = 0; i < kr.args.size(); ++i) {
            const KernelArgSection& a = kr.args[i].rec;
            const char* r = "KernelArgSection";
            log << "\n\n\t\t\tfor the " << uint32_t(i) << " KernelArgSection:";
            w.field(4, r, "sectionSize", a.sectionSize);
            w.field(4, r, "index", a.index);
            w.field(4, r, "qualifier", a.qualifier);
            w.field(4, r, "alignSize", a.alignSize);
            w.field(4, r, "argTypeQual", a.argTypeQual);
            w.field(4, r, "type.bPointer", a.type.bPointer);
            w.field(4, r, "type.basicType", a.type.basicType);
            w.field(4, r, "type.typenameLen", a.type.typenameLen);
            w.field(4, r, "type.basicTypeSize", a.type.basicTypeSize);
            w.field(4, r, "bArray", a.bArray);
            w.field(4, r, "arraySize", a.arraySize);
            w.field(4, r, "argNameLen", a.argNameLen);
            w.bytes(kr.args[i].name);
            w.bytes(kr.args[i].typeName);
        }
        {
            const KernelAttribSection& a = kr.attrib;
            const char* r = "KernelAttribSection";
            log << "\n\n\t\t\tfor the KernelAttribSection:";
            w.field(4, r, "sectionSize", a.sectionSize);
            for (uint32_t v : a.reqdWorkGroupSize) w.field(4, r, "reqdWorkGroupSize", v);
            for (uint32_t v : a.workGroupSizeHint) w.field(4, r, "workGroupSizeHint", v);
            for (uint32_t v : a.suggestedWorkGroupSize) w.field(4, r, "suggestedWorkGroupSize", v);
            w.field(4, r, "attrLen", a.attrLen);
            w.field(4, r, "attrOffsetInSection", a.attrOffsetInSection);
            w.bytes(kr.attrText);
        }
        {
            const KernelBodySection& b = kr.body;
            const char* r = "KernelBodySection";
            log << "\n\n\t\t\tfor the KernelBodySection:";
            w.field(4, r, "sectionSize", b.sectionSize);
            w.field(4, r, "localMemSize", b.localMemSize);
            w.field(4, r, "smEnable", b.smEnable);
            w.field(4, r, "privateMemSize", b.privateMemSize);
            w.field(4, r, "pmEnable", b.pmEnable);
        }
        {
            const KernelBindingInfoSection& b = kr.bindingHeader;
            const char* r = "KernelBindingInfoSection";
            log << "\n\n\t\t\tfor the KernelBindingInfoSection:";
            w.field(4, r, "sectionSize", b.sectionSize);
            w.field(4, r, "argNum", b.argNum);
            w.field(4, r, "argBindingInfoOffsetInSection", b.argBindingInfoOffsetInSection);
            w.field(4, r, "bodyBindingInfoOffsetInSection", b.bodyBindingInfoOffsetInSection);
        }
        for (size_t i = 0; i < kr.args.size(); ++i) {
            const KernelArgument& arg = kr.args[i];
            const KernelArgBindingInfoSection_vnt& b = arg.binding;
            const char* r = "KernelArgBindingInfoSection_vnt";
            log << "\n\n\t\t\tfor the " << uint32_t(i) << " KernelArgBindingInfoSection_vnt:";
            w.field(4, r, "sectionSize", b.sectionSize);
            w.field(4, r, "argIndex", b.argIndex);
            w.field(4, r, "CBNo", b.CBNo);
            w.field(4, r, "bPutIntoMemory", b.bPutIntoMemory);
            w.field(4, r, "offsetInMemory", b.offsetInMemory);
            w.field(4, r, "tSharpHWFormat", b.tSharpHWFormat);
            w.field(4, r, "uResourceType", b.uResourceType);
            w.field(4, r, "bFFCEn", b.bFFCEn);
            w.field(4, r, "bL2CacheEn", b.bL2CacheEn);
            w.field(4, r, "tSlotIndex", b.tSlotIndex);
            w.field(4, r, "uSlotIndex", b.uSlotIndex);
            w.field(4, r, "bufferTransImage", b.bufferTransImage);
            w.field(4, r, "stride", b.stride);
            w.field(4, r, "bTiled", b.bTiled);
            w.field(4, r, "is_data_matrix", b.is_data_matrix);
            w.field(4, r, "is_compress", b.is_compress);
            w.field(4, r, "imageResInfoOffsetInSection", b.imageResInfoOffsetInSection);
            w.field(4, r, "imageTransInfoOffsetInSection", b.imageTransInfoOffsetInSection);
            w.field(4, r, "uavInfoOffsetInSection", b.uavInfoOffsetInSection);
            w.field(4, r, "pipeInfoOffsetInSection", b.pipeInfoOffsetInSection);
            if (b.imageResInfoOffsetInSection) {
                const char* q = "ImageResInfo_vnt";
                w.field(4, q, "imageWidthCBNo", arg.res.imageWidthCBNo);
                w.field(4, q, "imageHeightCBNo", arg.res.imageHeightCBNo);
                w.field(4, q, "imageDepthCBNo/imageArrayCBNo", arg.res.imageDepthCBNo);
                w.field(4, q, "imageChDataTypeCBNo", arg.res.imageChDataTypeCBNo);
                w.field(4, q, "imageChOrderCBNo", arg.res.imageChOrderCBNo);
                w.field(4, q, "imageRowPitchCBNo", arg.res.imageRowPitchCBNo);
                w.field(4, q, "imageSlicePitchCBNo", arg.res.imageSlicePitchCBNo);
                w.field(4, q, "is_data_matrix", arg.res.is_data_matrix);
                w.field(4, q, "is_compress", arg.res.is_compress);
            }
            if (b.imageTransInfoOffsetInSection) {
                const char* q = "ImageTransInfo_vnt";
                w.field(4, q, "imageWidthConst", arg.trans.imageWidthConst);
                w.field(4, q, "imageWidthCBNo", arg.trans.imageWidthCBNo);
                w.field(4, q, "imageHeightConst", arg.trans.imageHeightConst);
                w.field(4, q, "imageHeightCBNo", arg.trans.imageHeightCBNo);
                w.field(4, q, "imageFormat", arg.trans.imageFormat);
            }
            if (b.uavInfoOffsetInSection) {
                const char* q = "UAVInfo_vnt";
                w.field(4, q, "uavType", arg.uav.uavType);
                w.field(4, q, "uavFormat", arg.uav.uavFormat);
                w.field(4, q, "uDataMode", arg.uav.uDataMode);
                w.field(4, q, "uavWidthConst/uPixelStride", arg.uav.uavWidthConst);
                w.field(4, q, "uavWidthCBNo/uFirstElement", arg.uav.uavWidthCBNo);
                w.field(4, q, "uavHeightConst", arg.uav.uavHeightConst);
                w.field(4, q, "uavHeightCBNo", arg.uav.uavHeightCBNo);
            }
            if (b.pipeInfoOffsetInSection) w.field(4, "PIPEInfo_vnt", "pipeInfoIndexCBNo", arg.pipeInfoIndexCBNo);
        }
        KernelBodybindingInfoSection_vnt& bb = kr.bodyBinding;
        if (bb.bDenorm != 1) bb.bDenorm = flags.bDenorm;
        {
            const char* r = "KernelBodybindingInfoSection_vnt";
            log << "\n\n\t\t\tfor the KernelBodybindingInfoSection_vnt:";
            const uint32_t* v = &bb.sectionSize;
            static const char* const kNames[32] = {
                "sectionSize",
                "samplerInfoNum",
                "samplerInfoOffsetInSection",
                "tSharpNum",
                "uSharpNum",
                "queueInfoOffsetInSection",
                "queueInfoSize",
                "gvNum",
                "gvInfoOffsetInSection",
                "gvDataSize",
                "gvDataOffsetInSection",
                "icbNum",
                "icbInfoOffsetInSection",
                "totalIcbSize",
                "icbOffsetInSection",
                "pipeInfoUslotIndex",
                "prfInfoOffsetInSection",
                "totalCBCnt",
                "totalCRFSize",
                "privateUavIndex",
                "threadSize",
                "bDependencyCheckSeperate",
                "threadMode",
                "euAsm",
                "patternMode",
                "bUseBarrier",
                "bDenorm",
                "bUseFullSrf",
                "SVMOffsetCBNo",
                "b1DGIDUsed",
                "binarySize",
                "binaryOffsetInSection",
            };
            for (int i = 0; i < 32; ++i) w.field(4, r, kNames[i], v[i]);
        }
        for (size_t i = 0; i < kr.samplers.size(); ++i) {
            const CCLSamplerinfo_VNT& s = kr.samplers[i];
            const char* r = "SamplerInfo_VNT7Q";
            log << "\n\n\t\t\tfor the " << uint32_t(i) << " __CLC_SamplerInfo_VNT:\n";
            w.field(4, r, "sectionSize", s.info.sectionSize);
            w.field(4, r, "argIndex", s.info.argIndex);
            w.field(4, r, "bDeclaredByKernel", s.info.bDeclaredByKernel);
            w.field(4, r, "sSharpIndex", s.info.sSharpIndex);
            w.field(4, r, "desc.normCoords", s.info.normCoords);
            w.field(4, r, "desc.addrMode", s.info.addrMode);
            w.field(4, r, "desc.filterMode", s.info.filterMode);
            w.field(4, r, "samplingImageNum", s.info.samplingImageNum);
            w.field(4, r, "samplingImageInfoOffsetInSection", s.info.samplingImageInfoOffsetInSection);
            for (uint32_t a : s.imageArgs) {
                log << "\n\t\t\t\t\t\tSamplingImageInfo_VNT7Q.argIndex= " << a;
                w.put(a);
            }
        }
        if (kr.hasQueue) {
            const QueueInfo_VNT7Q& q = kr.queue;
            const char* r = "QueueInfo_VNT7Q";
            log << "\n\n\t\t\tfor the queue information:";
            w.field(4, r, "isDeviceEnqueue", q.isDeviceEnqueue);
            w.field(4, r, "frequencyCBNO", q.frequencyCBNO);
            w.field(4, r, "enqueueOrder", q.enqueueOrder);
            w.field(4, r, "enqueueUav", q.enqueueUav);
            w.field(4, r, "offsetUav", q.offsetUav);
            w.field(4, r, "profilingUav", q.profilingUav);
            w.field(4, r, "argumentCBNo", q.argumentCBNo);
            w.field(4, r, "profilingCBNo", q.profilingCBNo);
            w.field(4, r, "shaderCBNo", q.shaderCBNo);
            w.field(4, r, "maxEnqueueSM", q.maxEnqueueSM);
            w.field(4, r, "queueNum", q.queueNum);
            for (uint32_t u : kr.queueUavs) {
                log << "\n\t\t\t\tQueueUav: " << u;
                w.put(u);
            }
        }
        for (const GvInfo_VNT7Q& g : kr.gvs) {
            const char* r = "GvInfo_VNT7Q";
            log << "\n\n\t\t\t GVInfo __CLC_GvInfo_VNT:";
            w.field(4, r, "gv_index", g.gv_index);
            w.field(4, r, "gvBaseCBNo", g.gvBaseCBNo);
            w.field(4, r, "gvMemSize", g.gvMemSize);
            w.field(4, r, "tSlotIndex", g.tSlotIndex);
            w.field(4, r, "uSlotIndex", g.uSlotIndex);
            w.field(4, r, "bFFCEn", g.bFFCEn);
            w.field(4, r, "bL2CacheEn", g.bL2CacheEn);
            w.field(4, r, "resourceType", g.resourceType);
            w.field(4, r, "Format", g.Format);
            w.field(4, r, "uPixelStride", g.uPixelStride);
            w.field(4, r, "offset", g.offset);
        }
        if (!kr.gvs.empty() && !kr.gvData.empty()) {
            log << "\n\n\t\t\tfor the imm out GV data:";
            w.words(kr.gvData, "\n\t\t\t\tGvData\t");
        }
        if (kr.hasPrintf) {
            // Zero-filled to its recorded size first, then the strings the key counted.
            size_t start = w.size();
            log << "\n\n\t\t\tprintf information:";
            w.field(4, "PrintfInfo_VNT7Q", "prfDataUav", kr.prfDataUav);
            w.field(4, "PrintfInfo_VNT7Q", "prfFmtNum", kr.prfFmtNum);
            size_t f = std::min<size_t>(kr.prfFmtNum, strings.size());
            for (size_t i = 0; i < f; ++i) {
                uint32_t len = uint32_t(stringLength(strings[i]));
                log << "\n\t\t\t\tPrintfInfo_VNT7Q.prf_fmt_size= " << len;
                w.put(len);
            }
            for (size_t i = 0; i < f; ++i) {
                size_t len = stringLength(strings[i]);
                std::string text(strings[i].begin(), strings[i].begin() + long(len));
                log << "\n\t\t\t\tPrintfInfo_VNT7Q.prf_format= " << text;
                if (w.size() - start + len <= kr.printfSize)
                    w.bytes(std::vector<uint8_t>(strings[i].begin(), strings[i].begin() + long(len)));
            }
            if (w.size() - start < kr.printfSize) w.zeros(kr.printfSize - (w.size() - start));
        }
        for (size_t i = 0; i < kr.icbs.size(); ++i) {
            const IcbInfo_vnt7Q& c = kr.icbs[i];
            const char* r = "IcbInfo_vnt7Q";
            log << "\n\n\t\t\tfor the " << uint32_t(i) << " __CLC_IcbInfo_VNT7Q:";
            w.field(4, r, "icbSize", c.icbSize);
            w.field(4, r, "bPutIntoMemory", c.bPutIntoMemory);
            w.field(4, r, "icbRegNo", c.icbRegNo);
            w.field(4, r, "offset", c.offset);
        }
        if (!kr.icbs.empty() && !kr.icbData.empty()) {
            log << "\n\n\t\t\tfor the imm constants data:";
            w.words(kr.icbData, "\n\t\t\t\ticb\t");
        }
        for (uint64_t half : kr.code) {
            w.put(uint32_t(half));
            w.put(uint32_t(half >> 32));
        }
    }
    log << "\n\n\t\tfor the StringTableSection:";
    w.field(3, "StringTableSection", "sectionSize", strTbl.sectionSize);
    w.field(3, "StringTableSection", "stringOffsetInSection", strTbl.stringOffsetInSection);
    size_t textStart = w.size();
    w.zeros(1);
    for (const CCLkernelresult_VNT& kr : kernels) {
        w.bytes(std::vector<uint8_t>(kr.name.begin(), kr.name.end()));
        w.zeros(1);
    }
    w.zeros(size_t(stringTextSize_) - (w.size() - textStart));

    void* block = std::malloc(buf.size());
    if (!block) {
        *out = nullptr;
        log << "\n pObject alloc memory error " << strTbl.stringOffsetInSection;
        return -1;
    }
    std::memcpy(block, buf.data(), buf.size());
    *out = block;
    return 1;
}

}  // namespace oclasm
