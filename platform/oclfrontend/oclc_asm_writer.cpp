#include "platform/oclfrontend/oclc_asm_writer.h"

#include "platform/oclfrontend/oclc_kernel_code.h"

namespace oclfe {

namespace {

constexpr char kAbsent[] = "0xFFFFFFFF";
// Width, height, depth (or array size), channel data type, channel order,
// row pitch and slice pitch: the words the driver fills for an image.
constexpr uint32_t kImageWords = 7;

// The assembler's names of the scalar types it knows; other types keep no
// basic type in the binary and are values or buffers by their other fields.
struct TypeToken {
    const char* source;
    const char* token;
};
constexpr TypeToken kTypeTokens[] = {
    {"char", "char_type"},   {"uchar", "uchar_type"},   {"unsigned char", "uchar_type"},
    {"short", "short_type"}, {"ushort", "ushort_type"}, {"unsigned short", "ushort_type"},
    {"int", "int_type"},     {"uint", "uint_type"},     {"unsigned int", "uint_type"},
    {"float", "float_type"}, {"half", "half_type"},
};
constexpr const char* kImageTypes[] = {
    "image1d_t",       "image2d_t",       "image3d_t",       "image1d_buffer_t",
    "image1d_array_t", "image2d_array_t", "image2d_depth_t", "image2d_array_depth_t",
};

bool isIdentifier(const std::string& s) {
    if (s.empty() || s.size() > kMaxNameLength) return false;
    if (!((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z') || s[0] == '_')) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A type name is read up to the first character outside letters, digits,
// "_", ".", "-", "*" and blanks.
bool isTypeName(const std::string& s) {
    if (s.empty() || s.size() > kMaxNameLength || s[0] == ' ' || s.back() == ' ') return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
              c == '-' || c == '*' || c == ' '))
            return false;
    return true;
}

std::string typeToken(const KernelArg& a) {
    if (a.kind == ArgKind::Image || a.kind == ArgKind::Sampler) return a.baseType;
    std::string base = a.baseType;
    size_t cut = base.find(" __attribute__");
    if (cut != std::string::npos) base.erase(cut);
    while (!base.empty() && (base.back() == '*' || base.back() == ' ')) base.pop_back();
    for (const TypeToken& t : kTypeTokens)
        if (base == t.source) return t.token;
    return "other_type";
}

const char* qualifierWords(const KernelArg& a) {
    switch (a.kind) {
    case ArgKind::GlobalPointer: return "global";
    case ArgKind::ConstantPointer: return "constant";
    case ArgKind::LocalPointer: return "local";
    case ArgKind::Image:
    case ArgKind::Pipe:
        if (a.access == "write_only") return "global write_only";
        if (a.access == "read_write") return "global read_write";
        return "global read_only";
    default: return "private";
    }
}

uint32_t wordsOf(const KernelArg& a, uint32_t& align) {
    align = 1;
    switch (a.kind) {
    case ArgKind::GlobalPointer:
    case ArgKind::ConstantPointer: align = 2; return 2;  // GPU address, low and high
    case ArgKind::LocalPointer: return 1;                // the local size
    case ArgKind::Image:
        // A written image is bound as a UAV, whose GPU address comes first.
        if (a.access == "write_only" || a.access == "read_write") {
            align = 2;
            return 2 + kImageWords;
        }
        return kImageWords;
    case ArgKind::Sampler: return 1;  // filtering and coordinate bits
    case ArgKind::Pipe: return 1;     // the pipe's index
    case ArgKind::Value: break;
    }
    uint64_t words = (a.size + 3) / 4;
    align = a.size >= 16 ? 4 : a.size >= 8 ? 2 : 1;
    return words > kMaxConstantWords ? kMaxConstantWords + 1 : uint32_t(words);
}

// The assembler's sampler value from a CLK_* initialiser: coordinates
// 1 normalised / 2 not, addressing 4 repeat / 8 clamp to edge / 16 clamp /
// 32 none, filtering 64 nearest / 128 linear. It has no mirrored repeat.
bool samplerValue(uint32_t clk, uint32_t& value) {
    value = (clk & 1) ? 1 : 2;  // CLK_NORMALIZED_COORDS_TRUE
    switch (clk & 0xE) {
    case 0: value |= 32; break;  // CLK_ADDRESS_NONE
    case 2: value |= 8; break;   // CLK_ADDRESS_CLAMP_TO_EDGE
    case 4: value |= 16; break;  // CLK_ADDRESS_CLAMP
    case 6: value |= 4; break;   // CLK_ADDRESS_REPEAT
    default: return false;       // CLK_ADDRESS_MIRRORED_REPEAT
    }
    value |= (clk & 0x30) == 0x20 ? 128 : 64;  // CLK_FILTER_LINEAR, else nearest
    return true;
}

std::string globalName(size_t index) { return "_gv" + std::to_string(index); }

// The data part: per variable its .globl name, index, size and bytes, a
// pointer as the symbol of its target plus the offset.
std::string dataPart(const std::vector<GlobalVar>& globals, const std::vector<std::string>& strings,
                     const std::map<std::string, std::string>& made) {
    std::string out = ".section .data\n";
    // The printf strings, in string-table order, each with its closing NUL.
    for (size_t i = 0; i < strings.size(); ++i) {
        std::vector<uint8_t> bytes;
        if (auto m = made.find(strings[i]); m != made.end()) {
            bytes.assign(m->second.begin(), m->second.end());
            bytes.push_back(0);
        } else {
            for (const GlobalVar& v : globals)
                if (v.name == strings[i]) bytes = v.data;
        }
        out += "L_.str" + std::to_string(i) + ":\n.size " + std::to_string(bytes.size()) + "\n";
        for (uint8_t b : bytes) out += "data1 " + std::to_string(b) + "\n";
    }
    for (size_t i = 0; i < globals.size(); ++i) {
        const GlobalVar& g = globals[i];
        out += ".globl " + globalName(i) + "\n.gv_index: " + std::to_string(i) + "\n.size " +
               std::to_string(g.data.size()) + "\n";
        size_t at = 0;
        if (g.isPointer) {
            size_t target = 0;
            while (globals[target].name != g.target) ++target;
            out += "data8 " + globalName(target) + "+" + std::to_string(g.targetOffset) + "\n";
            at = 8;
        }
        for (; at + 4 <= g.data.size(); at += 4) {
            const uint32_t word = uint32_t(g.data[at]) | uint32_t(g.data[at + 1]) << 8 |
                                  uint32_t(g.data[at + 2]) << 16 | uint32_t(g.data[at + 3]) << 24;
            out += "data4 " + std::to_string(word) + "\n";
        }
        for (; at < g.data.size(); ++at) out += "data1 " + std::to_string(g.data[at]) + "\n";
    }
    return out;
}

// The kernel's code from its IR, or false with the construct the translation
// does not carry: a kernel never runs with a body other than its own.
bool kernelCode(const KernelDesc& k, const std::vector<ArgPlace>& places, const std::string& ir, size_t index,
                const std::vector<GlobalVar>& globals, uint32_t firstGlobalSlot, PrintfPlaces& printfPlaces,
                const EnqueuePlaces& enqueue, std::string& code, uint32_t& privateBytes, std::string& error) {
    std::string why;
    if (translateKernelCode(ir, k, places, "K" + std::to_string(index) + "_", code, why, globals, firstGlobalSlot,
                            &printfPlaces, &privateBytes, &enqueue))
        return true;
    for (char& c : why)
        if (c == '\n' || c == '\r') c = ' ';
    error = "kernel " + k.name + ": cannot translate " + why.substr(0, 300);
    return false;
}

bool describe(const KernelDesc& k, const std::vector<GlobalVar>& globals, const std::string& ir, size_t index,
              PrintfPlaces& printfPlaces, EnqueuePlaces& enqueue, std::string& out, std::string& error) {
    if (!isIdentifier(k.name)) {
        error = "kernel name " + k.name.substr(0, 64) + " cannot be described";
        return false;
    }
    if (k.args.size() > kMaxArguments) {
        error = "kernel " + k.name + " has " + std::to_string(k.args.size()) + " arguments, more than " +
                std::to_string(kMaxArguments);
        return false;
    }
    std::string args, resources, samplers;
    uint32_t word = kFirstArgumentWord, textureSlots = 0, uavSlots = 0, resourceLines = 0, samplerLines = 0;
    bool hasPipe = false;
    std::vector<ArgPlace> places(k.args.size());
    for (size_t i = 0; i < k.args.size(); ++i) {
        const KernelArg& a = k.args[i];
        if (!isIdentifier(a.name) || !isTypeName(a.typeName)) {
            error = "kernel " + k.name + ": argument " + std::to_string(i) + " has a name or type name (" +
                    a.name.substr(0, 64) + ", " + a.typeName.substr(0, 64) + ") that cannot be described";
            return false;
        }
        if (a.kind == ArgKind::Image) {
            bool known = false;
            for (const char* t : kImageTypes) known = known || a.baseType == t;
            if (!known) {
                error = "kernel " + k.name + ": argument " + a.name + " of type " + a.baseType + " is not supported";
                return false;
            }
        }
        uint32_t align = 1;
        uint32_t words = wordsOf(a, align);
        word = (word + align - 1) / align * align;
        places[i] = ArgPlace{a.kind, word, uavSlots};
        if (words > kMaxConstantWords || word + words > kFirstArgumentWord + kMaxConstantWords) {
            error = "kernel " + k.name + ": the arguments need more than " + std::to_string(kMaxConstantWords) +
                    " constant words";
            return false;
        }
        const std::string index = std::to_string(i);
        bool pointer =
            a.kind == ArgKind::GlobalPointer || a.kind == ArgKind::ConstantPointer || a.kind == ArgKind::LocalPointer;
        args += "arg_index: " + index + ", address_qualifier: " + qualifierWords(a) + ", arg_name: " + a.name +
                ", arg_type_qualifier: " + std::to_string(a.typeQualifier) + ", is_pointer: " + (pointer ? "y" : "n") +
                ", type: " + typeToken(a) + ", typename: " + a.typeName + ", size: " + std::to_string(a.size) +
                " bytes, in_memory: n, offset: " + std::to_string(word) + "\n";
        const std::string slotHead = "arg_index: " + index + ", tSlotIndex: ";
        const std::string uavFlags = ", bFFC_En: y, bL2Cache_En: y, resourceType: ";
        switch (a.kind) {
        case ArgKind::GlobalPointer:
        case ArgKind::ConstantPointer:
            resources += slotHead + kAbsent + ", uSlotIndex: " + std::to_string(uavSlots++) + uavFlags +
                         "1DUntypedUAV, uPixelStride: 4, uFirstElement: 0, uDataMode: Horizontal\n";
            ++resourceLines;
            break;
        case ArgKind::Image: {
            bool writable = a.access == "write_only" || a.access == "read_write";
            places[i].textureSlot = textureSlots;
            std::string slots = writable
                                    ? std::string(kAbsent) + ", uSlotIndex: " + std::to_string(uavSlots++) + uavFlags
                                    : std::to_string(textureSlots++) + ", uSlotIndex: " + kAbsent + ", resourceType: ";
            const uint32_t at = writable ? word + 2 : word;
            resources +=
                slotHead + slots + "normalImage, tiled_format: y, imageWidthCBNo: " + std::to_string(at) +
                ", imageHeightCBNo: " + std::to_string(at + 1) + ", imageDepthCBNo: " + std::to_string(at + 2) +
                ", imageArrayCBNo: " + kAbsent + ", imageChDataTypeCBNo: " + std::to_string(at + 3) +
                ", imageChOrderCBNo: " + std::to_string(at + 4) + ", imageRowPitchCBNo: " + std::to_string(at + 5) +
                ", imageSlicePitchCBNo: " + std::to_string(at + 6) + "\n";
            ++resourceLines;
            break;
        }
        case ArgKind::Pipe:
            resources += slotHead + kAbsent + ", uSlotIndex: " + std::to_string(uavSlots++) + uavFlags +
                         "pipe, pipeInfoIndexCBNo: " + std::to_string(word) + ", Format: CL_R32_UINT\n";
            ++resourceLines;
            hasPipe = true;
            break;
        case ArgKind::Sampler:
            places[i].samplerSlot = samplerLines;
            samplers += "arg_index: " + index + ", sSlotIndex: " + std::to_string(samplerLines++) +
                        ", value: " + kAbsent + "\n";
            break;
        default: break;
        }
        word += words;
    }
    for (uint32_t clk : k.declaredSamplers) {
        uint32_t value;
        if (!samplerValue(clk, value)) {
            error = "kernel " + k.name +
                    ": a sampler it declares uses mirrored repeat addressing, which cannot be "
                    "described";
            return false;
        }
        if (samplerLines >= kMaxArguments) {
            error = "kernel " + k.name + " declares too many samplers";
            return false;
        }
        samplers += "arg_index: " + std::string(kAbsent) + ", sSlotIndex: " + std::to_string(samplerLines++) +
                    ", value: " + std::to_string(value) + "\n";
    }
    // Program-scope variables: two aligned address words and the size.
    const uint32_t firstGlobalSlot = uavSlots;
    for (size_t i = 0; i < globals.size(); ++i) {
        word = (word + 1) / 2 * 2;
        if (word + 3 > kFirstArgumentWord + kMaxConstantWords) {
            error = "kernel " + k.name + ": the arguments and program-scope variables need more than " +
                    std::to_string(kMaxConstantWords) + " constant words";
            return false;
        }
        resources += "gv_index: " + std::to_string(i) + ", gvBaseCBNo: " + std::to_string(word) +
                     ", gvMemSize: " + std::to_string(globals[i].data.size()) + ", tSlotIndex: " + kAbsent +
                     ", uSlotIndex: " + std::to_string(uavSlots++) +
                     ", bFFC_En: y, bL2Cache_En: y, resourceType: 1DUntypedUAV, uPixelStride: 4\n";
        ++resourceLines;
        word += 3;
    }
    // The pipe-information buffer (every pipe's capacity and its read and
    // write indices) takes the slot after the variables'; a kernel that
    // enqueues blocks writes their launch records into the enqueue buffer,
    // counting their bytes in the offset buffer, on the next two; the printf
    // buffer takes the next one when the code calls printf.
    const uint32_t pipeInfoSlot = uavSlots;
    if (hasPipe) {
        ++uavSlots;
        for (ArgPlace& p : places) p.infoSlot = pipeInfoSlot;
    }
    if (k.enqueues) {
        enqueue.enqueueSlot = uavSlots++;
        enqueue.offsetSlot = uavSlots++;
    }
    // The profiling buffer: a launching kernel has the driver make it, a
    // capture's kernel reads the times from it.
    enqueue.profilingSlot = 0xFFFFFFFF;
    if (enqueue.profiling && (k.enqueues || k.readsProfiling)) enqueue.profilingSlot = uavSlots++;
    std::string code;
    printfPlaces.slot = uavSlots;
    printfPlaces.used = false;
    uint32_t privateBytes = 0;
    if (!kernelCode(k, places, ir, index, globals, firstGlobalSlot, printfPlaces, enqueue, code, privateBytes, error))
        return false;
    out += ".globl _" + k.name + "\n_" + k.name + ":\n" + code + ".section .opencl_driver_data\n";
    out += "thread_mode: SIMD32\n";
    if (code.find("SYNC\n") != std::string::npos) out += "barrier: y\n";
    if (k.hasReqdWorkGroupSize) {
        out += "reqd_work_group_size: " + std::to_string(k.reqdWorkGroupSize[0]) + " " +
               std::to_string(k.reqdWorkGroupSize[1]) + " " + std::to_string(k.reqdWorkGroupSize[2]) + "\n";
    }
    out += "local_memory_size: " + std::to_string(k.localMemoryBytes) + " bytes\n";
    out += "private_memory_size: " + std::to_string(privateBytes) + " bytes\n";
    out += "constant_buffer_size: " + std::to_string(word) + "\n";
    if (printfPlaces.used) out += "PrintfBuffer_uSlotIndex: " + std::to_string(uavSlots++) + "\n";
    if (hasPipe) out += "PipeInfo_uSlotIndex: " + std::to_string(pipeInfoSlot) + "\n";
    out += "image_size: " + std::to_string(textureSlots) + "\n";
    out += "uav_size: " + std::to_string(uavSlots) + "\n";
    // A block's kernel is started by the device alone: its arguments are
    // the record's constant words, described by no argument line.
    // Its images are the arguments the replay binds: the binding counts its
    // arguments, and their resource lines describe the images.
    if (k.enqueuedBlock)
        out += "IsKKK: y\nIsDeviceEnqueue: y\nEnqueueOrder: 0\nargument_binding_info: total_argument_size: " +
               std::to_string(k.blockImages.empty() ? 0 : k.args.size()) + "\n";
    else
        out += "argument_binding_info: total_argument_size: " + std::to_string(k.args.size()) + "\n" + args;
    if (resourceLines) out += "uav_image_totalsize: " + std::to_string(resourceLines) + "\n" + resources;
    if (samplerLines) out += "sampler_size: " + std::to_string(samplerLines) + "\n" + samplers;
    // The driver replays an enqueuing kernel's records once it has run; a
    // block's kernel that enqueues has its records replayed after those of
    // the level before (every block's kernel has enqueue order 0, so that
    // the replay goes on in block 1 whichever launch came last).
    if (k.enqueues)
        out += std::string(k.enqueuedBlock ? "" : "IsKKK: y\n") +
               "enqueue_uSlotIndex: " + std::to_string(enqueue.enqueueSlot) +
               "\noffset_uSlotIndex: " + std::to_string(enqueue.offsetSlot) + "\n";
    if (enqueue.profilingSlot != 0xFFFFFFFF)
        out += "profiling_uSlotIndex: " + std::to_string(enqueue.profilingSlot) + "\n";
    return true;
}

}  // namespace

bool writeAssembly(const std::vector<KernelDesc>& kernels, const std::vector<GlobalVar>& globals, std::string& text,
                   std::string& error, const std::string& ir) {
    if (kernels.size() > kMaxKernels) {
        error =
            "the program has " + std::to_string(kernels.size()) + " kernels, more than " + std::to_string(kMaxKernels);
        return false;
    }
    std::string out;
    PrintfPlaces printfPlaces;
    EnqueuePlaces enqueue;
    for (const KernelDesc& k : kernels) {
        enqueue.kernels.push_back(k.name);
        enqueue.blockImages.emplace_back();
        for (const KernelDesc::BlockImage& image : k.blockImages)
            enqueue.blockImages.back().push_back(image.captureOffset);
    }
    for (size_t i = 0; i < kernels.size(); ++i)
        if (kernels[i].enqueuedBlock) {
            enqueue.blockCountWord = uint32_t(i + 1);
            break;
        }
    for (const KernelDesc& k : kernels) {
        if (k.capturesProfiling || k.readsProfiling) enqueue.profiling = true;
        if (k.enqueuedBlock && k.enqueuesLaunches) enqueue.blocksEnqueue = true;
    }
    for (size_t i = 0; i < kernels.size(); ++i)
        if (!describe(kernels[i], globals, ir, i, printfPlaces, enqueue, out, error)) return false;
    if (!globals.empty() || !printfPlaces.strings.empty())
        out += dataPart(globals, printfPlaces.strings, printfPlaces.made);
    text = out;
    return true;
}

}  // namespace oclfe
