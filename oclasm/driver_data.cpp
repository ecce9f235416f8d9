// Driver-data keys: every line of a kernel's driver-data region starts with a
// key that sets fields of the kernel's result record; five keys read a block
// of following lines. Counts from the text never size anything beyond the
// lines the region really holds.
#include <algorithm>
#include <cstring>

#include "oclasm/asm_cl.h"

namespace oclasm {

namespace {

uint64_t roundUp4(uint64_t v) { return (v + 3) / 4 * 4; }

std::vector<uint8_t> padded(const std::string& s) {
    std::vector<uint8_t> out(s.begin(), s.end());
    out.resize(roundUp4(out.size()), 0);
    return out;
}

bool isBlankChar(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

void skipBlanks(std::string& s) {
    size_t i = 0;
    while (i < s.size() && isBlankChar(s[i])) ++i;
    s.erase(0, i);
}

}  // namespace

bool CASMCL::RegionLines::next(std::string& line) {
    while (cur < end) {
        line.clear();
        self->read_line(cur, line);
        if (!line.empty()) return true;
    }
    return false;
}

size_t CASMCL::RegionLines::remainingLines() const { return cur < end ? size_t(std::count(cur, end, '\n')) + 1 : 0; }

uint32_t CASMCL::get_driver_imm_data(const std::string& text) {
    size_t i = 0;
    unsigned base = 10;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        base = 16, i = 2;
    else if (!text.empty() && text[0] == '0')
        base = 8;
    uint64_t v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned d = (c >= '0' && c <= '9')   ? unsigned(c - '0')
                     : (c >= 'a' && c <= 'f') ? unsigned(c - 'a' + 10)
                     : (c >= 'A' && c <= 'F') ? unsigned(c - 'A' + 10)
                                              : 99;
        if (d >= base) break;
        v = v * base + d;
        if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;  // saturate: a huge count or index is refused later
    }
    return uint32_t(v);
}

std::string CASMCL::token(std::string& rest) {
    std::string t;
    get_line_token(rest, t);
    return t;
}

bool CASMCL::key(std::string& rest, const char* name) {
    std::string copy = rest;
    std::string t;
    get_line_token(copy, t);
    if (t != name) return false;
    rest = copy;
    return true;
}

void CASMCL::dropOne(std::string& rest) {
    if (!rest.empty()) rest.erase(0, 1);
}

bool CASMCL::num(std::string& rest, const char* name, uint32_t& out) {
    if (!key(rest, name)) return false;
    std::string t = token(rest);
    out = get_driver_imm_data(t);
    return true;
}

bool CASMCL::fail106(const std::string& trace) {
    traceLog << trace;
    print_err(106);
    return false;
}

int CASMCL::ParseOclDriver(size_t start, size_t length, uint32_t kernel) {
    size_t size = size_t(sourceEnd() - sourceBegin());
    start = std::min(start, size);
    RegionLines lines{this, sourceBegin() + start, sourceBegin() + std::min(start + length, size)};
    std::string line;
    while (lines.next(line)) {
        if (parser_cl_driver_data(line, kernel, lines) < 0) return -1;
    }
    return 1;
}

int CASMCL::parser_cl_driver_data(std::string line, uint32_t k, RegionLines& lines) {
    CCLkernelresult_VNT& kr = result.kernels[k];
    KernelBodybindingInfoSection_vnt& bb = kr.bodyBinding;
    std::string rest = line;
    std::string name = token(rest);
    if (name.empty()) return 1;
    auto numberKey = [&](const char* label, uint32_t& field) {
        std::string t = token(rest);
        if (t.empty()) return false;
        field = get_driver_imm_data(t);
        traceLog << "\n\t" << label << ": " << field;
        return true;
    };
    auto yesNo = [&](uint32_t& field, const char* yes, const char* no) {
        std::string w = token(rest);
        if (w == "y")
            field = 1, traceLog << yes;
        else if (w == "n")
            field = 0, traceLog << no;
        else
            return false;
        return true;
    };
    auto needQueue = [&]() { return kr.hasQueue; };
    // size, optional unit, optional ", <enable key>: WORD"
    auto memorySize = [&](const char* label, const char* enableKey, uint32_t& size, uint32_t& enable,
                          const char* example) {
        std::string t = token(rest);
        if (t.empty()) return false;
        size = get_driver_imm_data(t);
        traceLog << "\n\t" << label << ": " << size;
        skipBlanks(rest);
        if (!rest.empty() && rest[0] != ',') token(rest);
        skipBlanks(rest);
        if (rest.empty()) {
            enable = size != 0;
        } else {
            dropOne(rest);
            if (!key(rest, enableKey)) {
                traceLog << example;
                print_err(106);
                return false;
            }
            enable = token(rest) == "ON";
        }
        traceLog << "\n\t" << (std::strcmp(enableKey, "PM_enable:") == 0 ? "PM_enable: " : "SM_enable: ") << enable;
        return true;
    };
    bool ok = true;
    if (name == "reqd_work_group_size:") {
        uint32_t v[3];
        for (int i = 0; i < 3 && ok; ++i) {
            std::string t = token(rest);
            ok = !t.empty();
            v[i] = get_driver_imm_data(t);
        }
        if (ok) std::copy(v, v + 3, kr.attrib.reqdWorkGroupSize);
    } else if (name == "total_crf_size:") {
        ok = numberKey("total_crf_size", bb.totalCRFSize);
    } else if (name == "segment_number:") {
        ok = numberKey("segment_number", bb.threadSize);
    } else if (name == "DRCheck_mode:") {
        std::string w = token(rest);
        traceLog << "\n\tDRCheck_mode: " << w;
        if (w == "separate")
            separateMode = true, bb.bDependencyCheckSeperate = 1;
        else if (w == "all")
            separateMode = false, bb.bDependencyCheckSeperate = 0;
        else
            ok = false;
    } else if (name == "thread_mode:") {
        std::string w = token(rest);
        traceLog << "\n\tthread_mode: " << w;
        if (w == "SIMD32")
            bb.threadMode = 0;
        else if (w == "SIMD64")
            bb.threadMode = 1;
    } else if (name == "eu_asm:") {
        std::string w = token(rest);
        traceLog << "\n\teu_asm: " << w;
        if (w == "ON") bb.euAsm = 1;
    } else if (name == "pattern_mode:") {
        std::string w = token(rest);
        traceLog << "\n\tpattern_mode: " << w;
        if (w == "FLAT")
            bb.patternMode = 0;
        else if (w == "LINEAR")
            bb.patternMode = 1;
        else if (w == "TILE")
            bb.patternMode = 2;
    } else if (name == "private_memory_size:") {
        ok = memorySize("private_memory_size", "PM_enable:", kr.body.privateMemSize, kr.body.pmEnable,
                        "Error PM_enable, example:private_memory_size: 0 bytes, PM_enable: ON\n");
    } else if (name == "private_uav_index:") {
        ok = numberKey("private_uav_index", bb.privateUavIndex);
    } else if (name == "local_memory_size:") {
        ok = memorySize("local_memory_size", "SM_enable:", kr.body.localMemSize, kr.body.smEnable,
                        "Error SM_enable, example:local_memory_size: 0 bytes, SM_enable: OFF\n");
    } else if (name == "barrier:") {
        ok = yesNo(bb.bUseBarrier, "\n\tbarrier on is set.", "\n\tbarrier off is set.");
    } else if (name == "bDenorm:") {
        ok = yesNo(bb.bDenorm, "\n\tbDenorm is true", "\n\tbDenorm is false");
    } else if (name == "use_full_srf:") {
        ok = yesNo(bb.bUseFullSrf, "\n\tuse_full_srf is true", "\n\tuse_full_srf is false");
    } else if (name == "SVMOffsetCBNo:") {
        ok = numberKey("SVMOffsetCBNo", bb.SVMOffsetCBNo);
    } else if (name == "b1DGIDUsed:") {
        ok = yesNo(bb.b1DGIDUsed, "\n\t1DGID is used.", "\n\t1DGID isnot used.");
    } else if (name == "argument_binding_info:") {
        return parse_cl_arg(rest, k, lines);
    } else if (name == "constant_buffer_size:") {
        ok = numberKey("constant_buffer_size", bb.totalCBCnt);
    } else if (name == "PrintfBuffer_uSlotIndex:") {
        ok = numberKey("PrintfBuffer_uSlotIndex", kr.prfDataUav);
        if (ok) {
            uint64_t lengths = 0;
            for (const auto& s : result.strings) lengths += CCLbuiltresult_VNT::stringLength(s);
            kr.hasPrintf = true;
            kr.prfFmtNum = uint32_t(result.strings.size());
            kr.printfSize = uint32_t(8 + 4 * uint64_t(kr.prfFmtNum) + roundUp4(lengths));
        }
    } else if (name == "IsKKK:") {
        token(rest);
        kr.AllocQueueInfo();
        kr.section.kernelType = 1;
    } else if (name == "IsDeviceEnqueue:") {
        std::string w = token(rest);
        traceLog << "\n\tIsDeviceEnqueue: " << w;
        if (!needQueue())
            ok = false;
        else if (w == "y")
            kr.queue.isDeviceEnqueue = 1, kr.section.kernelType = 2;
    } else if (name == "FrequencyCBNO:" || name == "EnqueueOrder:" || name == "enqueue_uSlotIndex:" ||
               name == "offset_uSlotIndex:" || name == "profiling_uSlotIndex:" || name == "ArgumentCBNo:" ||
               name == "ProfilingCBNo:" || name == "ShaderCBNo:" || name == "MaxEnqueueSM:") {
        QueueInfo_VNT7Q& q = kr.queue;
        uint32_t* field = name == "FrequencyCBNO:"          ? &q.frequencyCBNO
                          : name == "EnqueueOrder:"         ? &q.enqueueOrder
                          : name == "enqueue_uSlotIndex:"   ? &q.enqueueUav
                          : name == "offset_uSlotIndex:"    ? &q.offsetUav
                          : name == "profiling_uSlotIndex:" ? &q.profilingUav
                          : name == "ArgumentCBNo:"         ? &q.argumentCBNo
                          : name == "ProfilingCBNo:"        ? &q.profilingCBNo
                          : name == "ShaderCBNo:"           ? &q.shaderCBNo
                                                            : &q.maxEnqueueSM;
        uint32_t value = 0;
        ok = numberKey(name.substr(0, name.size() - 1).c_str(), value) && needQueue();
        if (ok) *field = value;
    } else if (name == "PipeInfo_uSlotIndex:") {
        ok = numberKey("PipeInfo_uSlotIndex", bb.pipeInfoUslotIndex);
    } else if (name == "icbinmemory:") {
        std::string w = token(rest);
        traceLog << "\n\ticbinmemory: " << w;
        if (kr.icbs.empty()) {
            ok = false;
        } else {
            kr.icbs[0].bPutIntoMemory = w == "y";
            if (constData.empty() && pendingConstLength != 0) {
                ok = false;
                for (const auto& s : result.strings) {
                    if (CCLbuiltresult_VNT::stringLength(s) + 1 != pendingConstLength) continue;
                    std::vector<uint8_t> data(s.begin(),
                                              s.begin() + long(std::min<size_t>(s.size(), pendingConstLength)));
                    data.resize(roundUp4(pendingConstLength), 0);
                    kr.ProcessIcbData(data.data(), data.size());
                    kr.icbs[0].offset = 0;
                    ok = true;
                    break;
                }
            }
        }
    } else if (name == "sampler_size:") {
        return parse_sampler(rest, k, lines);
    } else if (name == "image_size:") {
        ok = numberKey("image_size", bb.tSharpNum);
    } else if (name == "uav_size:") {
        ok = numberKey("uav_size", bb.uSharpNum);
    } else if (name == "uav_image_totalsize:") {
        return parse_cl_irs(rest, k, lines);
    } else if (name == "immediate_constant_buffer_base:") {
        uint32_t reg = 0;
        ok = numberKey("immediate_constant_buffer_base", reg);
        if (ok && reg != kAbsent) {
            if (kr.icbs.size() >= 2) {
                ok = false;  // a kernel has at most two constant-buffer records
            } else {
                constData.resize(roundUp4(constData.size()), 0);
                kr.ProcessIcbInfo(reg, uint32_t(constData.size()));
                if (!constData.empty()) kr.ProcessIcbData(constData.data(), constData.size());
            }
        }
    } else if (name == "immediate_constant_mem_size:") {
        uint32_t s = 0;
        ok = numberKey("immediate_constant_mem_size", s);
        if (ok) {
            if (constData.empty()) pendingConstLength = s;
            if (kr.icbs.empty())
                ok = false;
            else
                kr.icbs[0].icbSize = uint32_t(std::min<uint64_t>(roundUp4(s), 0xFFFFFFFC));
        }
    } else if (name == "opt_cbno:") {
        return parse_opt_cb(rest, k, lines);
    } else {
        ok = false;
    }
    if (!ok) print_err(106);
    return 1;
}

int CASMCL::parse_opt_cb(std::string rest, uint32_t k, RegionLines& lines) {
    CCLkernelresult_VNT& kr = result.kernels[k];
    uint32_t reg = get_driver_imm_data(token(rest));
    traceLog << "\n\topt_cbno: " << reg;
    std::string line;
    if (!lines.next(line)) return fail106("Error opt_cbcount\n"), -1;
    std::string r = line;
    uint32_t n = 0;
    if (!num(r, "opt_cbcount:", n) || n > lines.remainingLines()) return fail106("Error opt_cbcount\n"), -1;
    traceLog << "\n\topt_cbcount: " << n;
    if (kr.icbs.size() >= 2) {
        print_err(106);
        return -1;
    }
    std::vector<uint8_t> data;
    for (uint32_t i = 0; i < n && lines.next(line); ++i) {
        traceLog << "\n\t" << line;
        std::string v = line;
        token(v);
        uint32_t value = get_driver_imm_data(token(v));
        for (int b = 0; b < 4; ++b) data.push_back(uint8_t(value >> (8 * b)));
    }
    kr.ProcessIcbInfo(reg, uint32_t(data.size()));
    kr.ProcessIcbData(data.data(), data.size());
    return 1;
}

int CASMCL::parse_cl_arg(std::string rest, uint32_t k, RegionLines& lines) {
    CCLkernelresult_VNT& kr = result.kernels[k];
    uint32_t n = 0;
    if (!num(rest, "total_argument_size:", n) || n > lines.remainingLines()) {
        traceLog << "Error when get total argument size\n";
        print_err(106);
        return -1;
    }
    kr.set_total_argument_size(n);
    if (kr.section.kernelType == 2) {
        traceLog << "\n\targument_binding_info: total_argument_size: " << uint32_t(0);
        return 1;
    }
    traceLog << "\n\targument_binding_info: total_argument_size: " << n;
    auto invalid = [&]() {
        traceLog << "Invalid argument info\n";
        print_err(106);
        return -1;
    };
    std::string line;
    for (uint32_t i = 0; i < n; ++i) {
        if (!lines.next(line)) return invalid();
        traceLog << "\n\t" << line;
        std::string r = line;
        uint32_t index = 0;
        if (!num(r, "arg_index:", index) || index >= kr.args.size()) return invalid();
        dropOne(r);
        KernelArgument& a = kr.args[index];
        KernelArgument staged = a;  // written back only when the whole line reads
        staged.rec.index = index;
        staged.binding.argIndex = index;
        token(r);  // the qualifier key
        for (;;) {
            skipBlanks(r);
            if (r.empty()) break;
            if (r[0] == ',') {
                dropOne(r);
                break;
            }
            std::string w = token(r);
            if (w.empty()) {
                dropOne(r);
                continue;
            }
            static const char* const kQualifiers[] = {"global",    "constant",   "local",     "private",
                                                      "read_only", "write_only", "read_write"};
            for (int q = 0; q < 7; ++q)
                if (w == kQualifiers[q]) staged.rec.qualifier |= 1u << q;
        }
        if (key(r, "access_mode:")) {
            token(r);
            dropOne(r);
        }
        if (key(r, "arg_name:")) {
            std::string argName = token(r);
            dropOne(r);
            uint32_t qual = 0;
            if (!num(r, "arg_type_qualifier:", qual)) return invalid();
            skipBlanks(r);
            if (!r.empty() && r[0] != ',') token(r);
            dropOne(r);
            staged.name = padded(argName);
            staged.rec.argTypeQual = qual;
        }
        if (!key(r, "is_pointer:")) return invalid();
        std::string p = token(r);
        if (p == "y")
            staged.rec.type.bPointer = 1;
        else if (p == "n")
            staged.rec.type.bPointer = 0;
        dropOne(r);
        if (!key(r, "type:")) return invalid();
        std::string type = token(r);
        dropOne(r);
        set_arg_type(staged, type);
        if (key(r, "typename:")) {
            skipBlanks(r);
            size_t e = find_nameend(r);
            staged.typeName = padded(r.substr(0, e));
            r.erase(0, e);
            dropOne(r);
        }
        uint32_t size = 0;
        if (!num(r, "size:", size)) return invalid();
        skipBlanks(r);
        if (!r.empty() && r[0] != ',') token(r);
        dropOne(r);
        staged.rec.type.basicTypeSize = size;
        if (!key(r, "in_memory:")) return invalid();
        std::string m = token(r);
        dropOne(r);
        if (m == "y")
            staged.binding.bPutIntoMemory = 1;
        else if (m == "n")
            staged.binding.bPutIntoMemory = 0;
        else
            print_err(106);
        uint32_t cb = 0;
        if (!num(r, "offset:", cb)) return invalid();
        staged.binding.CBNo = cb;
        skipBlanks(r);
        if (!r.empty()) {
            dropOne(r);
            uint32_t align = 0;
            if (!num(r, "align_size:", align)) return invalid();
            staged.rec.alignSize = align;
        } else {
            staged.rec.alignSize = kAbsent;
        }
        staged.rec.bArray = 0;
        staged.rec.arraySize = 1;
        a = staged;
    }
    return 1;
}

int CASMCL::parse_sampler(std::string rest, uint32_t k, RegionLines& lines) {
    CCLkernelresult_VNT& kr = result.kernels[k];
    uint32_t n = get_driver_imm_data(token(rest));
    traceLog << "\n\tsampler_size: " << n;
    if (n > lines.remainingLines()) {
        print_err(106);
        return -1;
    }
    kr.set_sampler_size(n);
    auto invalid = [&](bool report) {
        traceLog << "Invalid argument info\n";
        if (report) print_err(106);
        return -1;
    };
    std::string line;
    for (uint32_t s = 0; s < n; ++s) {
        if (!lines.next(line)) return invalid(true);
        traceLog << "\n\t" << line;
        std::string r = line;
        SamplerInfo_VNT7Q& info = kr.samplers[s].info;
        uint32_t arg = 0, slot = 0, value = 0;
        if (!num(r, "arg_index:", arg)) return invalid(false);
        dropOne(r);
        info.argIndex = arg;
        info.bDeclaredByKernel = arg == kAbsent;
        if (!num(r, "sSlotIndex:", slot)) return invalid(true);
        dropOne(r);
        info.sSharpIndex = slot;
        if (!num(r, "value:", value)) return invalid(true);
        if (value != kAbsent) {
            kr.set_sampler_normCoords(s, value & 3);
            kr.set_sampler_addrMode(s, value & 0x3C);
            kr.set_sampler_filterMode(s, value & 0xC0);
        }
        skipBlanks(r);
        if (r.empty()) {
            info.sectionSize = 36;
            continue;
        }
        dropOne(r);
        uint32_t images = 0;
        if (!num(r, "samplingImageNum:", images) || images > r.size()) return invalid(true);
        dropOne(r);
        if (!key(r, "argIndexForSamplingImage:")) return invalid(true);
        kr.samplers[s].set_samplingimageinfo_size(images);
        for (uint32_t i = 0; i < images; ++i) {
            kr.samplers[s].set_samplingImageInfo_argindex(i, get_driver_imm_data(token(r)));
            dropOne(r);
        }
        info.samplingImageNum = images;
        info.samplingImageInfoOffsetInSection = 36;
        info.sectionSize = 36 + 4 * images;
    }
    return 1;
}

}  // namespace oclasm
