#include "platform/oclfrontend/oclc_job.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/oclfrontend/oclc_asm_writer.h"
#include "platform/oclfrontend/oclc_assembler.h"
#include "platform/oclfrontend/oclc_ir_reader.h"
#include "platform/oclfrontend/oclc_workdir.h"

namespace oclfe {

namespace {

// The tools run from their fixed Debian paths.
constexpr char kClang[] = "/usr/bin/clang-14";
constexpr char kLlvmLink[] = "/usr/bin/llvm-link-14";
constexpr char kLlvmDis[] = "/usr/bin/llvm-dis-14";
constexpr char kOpt[] = "/usr/bin/opt-14";
// The built-in library beside this one (libclc in LLVM IR, made by the build).
constexpr char kBuiltins[] = "tovioclc_builtins.bc";

// The passes that bring every kernel to the small form the translation
// reads: every function it calls inlined (the built-ins included), its
// private values in registers, vectors as scalars (loads and stores too),
// switches as branches, the control flow simplified.
constexpr char kPasses[] =
    "-passes=cgscc(inline),function(sroa,mem2reg,instcombine,scalarizer,instcombine,lowerswitch,"
    "lower-constant-intrinsics,simplifycfg,dce),globaldce";

// CL_PROGRAM_BINARY_TYPE_* of what a call produces.
constexpr uint32_t kBinaryLibrary = 2;
constexpr uint32_t kBinaryExecutable = 4;

constexpr uint32_t kTargets[] = {0x9000, 0xA000, 0xA100, 0x5000};

const char* standardFor(uint32_t version) {
    switch (version) {
    case 0x1000: return "-cl-std=CL1.0";
    case 0x1100: return "-cl-std=CL1.1";
    case 0x1200: return "-cl-std=CL1.2";
    case 0:
    case 0x2000: return "-cl-std=CL2.0";
    default: return nullptr;
    }
}

// 0x1200 -> 120; 0 counts as 2.0.
uint32_t openclVersionNumber(uint32_t version) {
    if (version == 0) version = 0x2000;
    return (version >> 12) * 100 + ((version >> 8) & 0xF) * 10;
}

std::string hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    bool started = false;
    for (int shift = 28; shift >= 0; shift -= 4) {
        uint32_t d = (v >> shift) & 0xF;
        if (d || started || shift == 0) {
            s.push_back(digits[d]);
            started = true;
        }
    }
    return s;
}

std::string wrapObject(const std::string& bitcode) {
    std::string out(kObjectHeadBytes, '\0');
    for (int b = 0; b < 4; ++b) {
        out[size_t(b)] = char(kObjectMagic >> (8 * b));
        out[size_t(4 + b)] = char(kObjectTag >> (8 * b));
    }
    return out + bitcode;
}

bool unwrapObject(const std::string& object, std::string& bitcode) {
    if (object.size() <= kObjectHeadBytes) return false;
    uint32_t magic = 0, tag = 0;
    for (int b = 0; b < 4; ++b) {
        magic |= uint32_t(uint8_t(object[size_t(b)])) << (8 * b);
        tag |= uint32_t(uint8_t(object[size_t(4 + b)])) << (8 * b);
    }
    if (magic != kObjectMagic || tag != kObjectTag) return false;
    bitcode = object.substr(kObjectHeadBytes);
    return true;
}

// The notes of a call that succeeded, each line behind the stand-in's name.
void writeNotes(const std::string& notes) {
    size_t start = 0;
    while (start < notes.size()) {
        size_t end = notes.find('\n', start);
        if (end == std::string::npos) end = notes.size();
        std::fprintf(stderr, "tovioclcompiler: %.*s\n", int(end - start), notes.data() + start);
        start = end + 1;
    }
}

// The IR text without the noinline and optnone marks of its attribute
// groups.
std::string inlinable(const std::string& ir) {
    std::string out;
    out.reserve(ir.size());
    size_t at = 0;
    while (at < ir.size()) {
        size_t end = ir.find('\n', at);
        if (end == std::string::npos) end = ir.size();
        std::string line = ir.substr(at, end - at);
        if (line.compare(0, 12, "attributes #") == 0) {
            for (const char* mark : {" noinline", " optnone"}) {
                const size_t n = std::strlen(mark);
                for (size_t m = line.find(mark); m != std::string::npos; m = line.find(mark, m)) {
                    if (m + n < line.size() && line[m + n] != ' ') {
                        m += n;
                        continue;
                    }
                    line.erase(m, n);
                }
            }
        }
        out += line;
        out += '\n';
        at = end + 1;
    }
    return out;
}

bool fail(Outcome& out, uint32_t status, const std::string& line) {
    out.status = status;
    out.log += line;
    return false;
}

// clang for a build or compile: the program's sources as one file, the
// compile's headers under their include names.
bool compileSource(const Job& job, const FilteredOptions& opts, WorkDir& dir, Outcome& out) {
    const uint32_t failed = failureStatus(job.mode);
    std::string source;
    for (const std::string& s : job.sources) source += s;
    if (!dir.write("source.cl", source)) return fail(out, failed, "cannot write the program source\n");
    for (size_t i = 0; i < job.headers.size(); ++i) {
        if (!dir.write("include/" + job.includeNames[i], job.headers[i]))
            return fail(out, failed, "cannot write the header " + job.includeNames[i] + "\n");
    }
    std::vector<std::string> args = {"-x", "cl", opts.clStd.empty() ? standardFor(job.record.version) : opts.clStd,
                                     "-target", "spir64", "-cl-kernel-arg-info",
                                     // The device lists half arithmetic
                                     // (cl_khr_fp16), not double: clang
                                     // refuses double by name, and programs
                                     // testing the extensions' macros see
                                     // only cl_khr_fp16.
                                     "-Xclang", "-cl-ext=-cl_khr_fp64,+cl_khr_fp16", "-gline-tables-only", "-emit-llvm",
                                     "-c"};
    // clang defines the OpenCL C version's macro, not the device's: the
    // device's OpenCL version is that of the OpenCL C it compiles.
    args.push_back("-D__OPENCL_VERSION__=" + std::to_string(openclVersionNumber(job.record.version)));
    if (!job.headers.empty()) args.push_back("-Iinclude");
    for (const std::string& a : opts.clangArgs) {
        // An include folder the application names relative to its own
        // working folder, not to the private one clang runs in.
        if (a.compare(0, 2, "-I") == 0 && a.size() > 2 && a[2] != '/') {
            char cwd[4096];
            if (getcwd(cwd, sizeof cwd)) {
                args.push_back("-I" + std::string(cwd) + "/" + a.substr(2));
                continue;
            }
        }
        args.push_back(a);
    }
    args.insert(args.end(), {"-o", "program.bc", "source.cl"});
    int rc = runTool(dir, kClang, args, out.log);
    if (rc != 0) return fail(out, failed, rc < 0 ? "the compiler did not run to its end\n" : "");
    return true;
}

// llvm-link for a link: the objects unwrapped, linked into one.
bool linkObjects(const Job& job, WorkDir& dir, Outcome& out) {
    std::vector<std::string> args = {"-o", "program.bc"};
    for (size_t i = 0; i < job.objects.size(); ++i) {
        std::string bitcode;
        if (!unwrapObject(job.objects[i], bitcode))
            return fail(out, kStatusLinkFailed, "object " + std::to_string(i) + " is not a compiled object\n");
        std::string name = "object" + std::to_string(i) + ".bc";
        if (!dir.write(name, bitcode)) return fail(out, kStatusLinkFailed, "cannot write " + name + "\n");
        args.push_back(name);
    }
    int rc = runTool(dir, kLlvmLink, args, out.log);
    if (rc != 0) return fail(out, kStatusLinkFailed, rc < 0 ? "the linker did not run to its end\n" : "");
    return true;
}

bool assembleProgram(const Job& job, const FilteredOptions& opts, WorkDir& dir, Outcome& out) {
    const uint32_t failed = failureStatus(job.mode);
    // The program's own code, the built-ins it uses from the library, then
    // the passes.
    const std::string folder = ownFolder();
    const std::string builtins = folder + "/" + kBuiltins;
    if (folder.empty() || access(builtins.c_str(), R_OK) != 0)
        return fail(out, failed, "error: the built-in library " + builtins + " cannot be read\n");
    int rc = runTool(dir, kLlvmLink, {"--only-needed", "-o", "linked.bc", "program.bc", builtins}, out.log);
    if (rc != 0) return fail(out, failed, "error: the built-in library did not link\n");
    // Every function is inlined into the kernels that call it, those the
    // program marks noinline too: their marks are dropped from the text.
    std::string linked;
    rc = runTool(dir, kLlvmDis, {"-o", "linked.ll", "linked.bc"}, out.log);
    if (rc != 0 || !dir.read("linked.ll", linked)) return fail(out, failed, "error: cannot read the linked program\n");
    if (!dir.write("inlinable.ll", inlinable(linked)))
        return fail(out, failed, "error: cannot write the linked program\n");
    rc = runTool(dir, kOpt,
                 {kPasses, "-inline-threshold=100000", "-scalarize-load-store", "-o", "normal.bc", "inlinable.ll"},
                 out.log);
    if (rc != 0) return fail(out, failed, "error: the optimiser failed\n");
    rc = runTool(dir, kLlvmDis, {"-o", "program.ll", "normal.bc"}, out.log);
    std::string ir;
    if (rc != 0 || !dir.read("program.ll", ir)) return fail(out, failed, "cannot read the compiled program\n");
    std::vector<KernelDesc> kernels;
    std::vector<GlobalVar> globals;
    std::string error, text;
    bool read = readKernels(ir, kernels, error) && readGlobals(ir, globals, error);
    for (KernelDesc& k : kernels) k.denormsAreZero = opts.denormsAreZero;
    if (!read || !writeAssembly(kernels, globals, text, error, ir)) return fail(out, failed, "error: " + error + "\n");
    for (const KernelDesc& k : kernels) {
        if (k.hasWorkGroupSizeHint) {
            out.notes += "kernel " + k.name + ": work-group size hint " + std::to_string(k.workGroupSizeHint[0]) + " " +
                         std::to_string(k.workGroupSizeHint[1]) + " " + std::to_string(k.workGroupSizeHint[2]) +
                         " (not recorded in the binary)\n";
        }
    }
    BinaryFlags flags{};
    flags.binaryType = opts.createLibrary ? kBinaryLibrary : kBinaryExecutable;
    // Before OpenCL C 2.0 every work-group is uniform.
    const std::string& std = opts.clStd.empty() ? std::string(standardFor(job.record.version)) : opts.clStd;
    flags.uniformWorkGroupSize = opts.uniformWorkGroupSize || std < "-cl-std=CL2.0";
    flags.denorm = !opts.denormsAreZero;
    if (assemble(text, flags, out.binary, out.log)) return true;
    return fail(out, failed, "error: the kernel assembler refused the translated code\n");
}

}  // namespace

uint32_t failureStatus(Mode mode) {
    switch (mode) {
    case Mode::Compile: return kStatusCompileFailed;
    case Mode::Link: return kStatusLinkFailed;
    default: return kStatusBuildFailed;
    }
}

bool checkJob(const Job& job, Outcome& out) {
    const uint32_t failed = failureStatus(job.mode);
    bool known = false;
    for (uint32_t t : kTargets) known = known || t == job.record.target;
    if (!known) return fail(out, failed, "error: unknown target " + hex(job.record.target) + "\n");
    out.notes += "target " + hex(job.record.target) + ", assembled for " + hex(kAssemblerTarget) + "\n";
    if (!standardFor(job.record.version))
        return fail(out, failed, "error: unknown OpenCL C version " + hex(job.record.version) + "\n");
    FilteredOptions opts;
    bool optionsOk = filterOptions(job.options.c_str(), job.mode, opts);
    if (!opts.dropped.empty()) {
        out.notes += "driver options not passed on:";
        for (const std::string& d : opts.dropped) out.notes += " " + d;
        out.notes += "\n";
    }
    if (!optionsOk) {
        const uint32_t bad = job.mode == Mode::Build     ? kStatusBadBuildOptions
                             : job.mode == Mode::Compile ? kStatusBadCompileOptions
                                                         : kStatusBadLinkOptions;
        return fail(out, bad, "error: unsupported option " + opts.refused + "\n");
    }
    for (const std::string& name : job.includeNames) {
        if (!isSafeRelativeName(name))
            return fail(out, kStatusCompileFailed, "error: include name " + name.substr(0, 256) + " is refused\n");
    }
    return true;
}

void runJob(const Job& job, Outcome& out) {
    FilteredOptions opts;
    filterOptions(job.options.c_str(), job.mode, opts);
    WorkDir dir;
    if (!dir.ok()) {
        fail(out, failureStatus(job.mode), "cannot make a temporary folder\n");
        return;
    }
    bool ok = job.mode == Mode::Link ? linkObjects(job, dir, out) : compileSource(job, opts, dir, out);
    if (!ok) return;
    std::string bitcode;
    if (!dir.read("program.bc", bitcode)) {
        fail(out, failureStatus(job.mode), "cannot read the compiled object\n");
        return;
    }
    out.object = wrapObject(bitcode);
    if (job.mode == Mode::Compile) return;
    assembleProgram(job, opts, dir, out);
}

void deliver(const Job& job, Outcome& out) {
    const size_t n = job.devices.size();
    bool failed = out.status != kStatusOk;
    if (failed)
        out.log.insert(0, out.notes);
    else if (debugWanted())
        writeNotes(out.notes);
    std::vector<char> logText(out.log.begin(), out.log.end());
    logText.push_back('\0');
    std::vector<void*> results(n, failed ? nullptr : out.binary);
    std::vector<void*> objects(n, failed || out.object.empty() ? nullptr : const_cast<char*>(out.object.data()));
    std::vector<uint32_t> sizes(n, failed ? 0 : uint32_t(out.object.size()));
    std::vector<char*> logs(n, logText.data());
    job.completion(job.program, job.userData, uint32_t(n), job.devices.data(), results.data(), objects.data(),
                   sizes.data(), logs.data(), job.mode == Mode::Compile ? 1u : 0u);
    releaseBinary(out.binary);
    out.binary = nullptr;
}

}  // namespace oclfe
