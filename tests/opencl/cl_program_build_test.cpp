// Building, compiling and linking through the OpenCL C front end: what the
// driver hands the front end (version and target, options, sources, objects),
// what it keeps of the results, the notification, a front end that is not
// there, and the device's rebuild with its own option flags.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "cl_program_fixture.h"
#include "oclasm/program_binary_reader.h"
#include "opencl/cl_frontend.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

using cltest::assemble;
using cltest::buildInfoText;
using cltest::buildStatus;
using cltest::Bytes;
using cltest::ClProgramTest;
using cltest::FrontEnd;
using cltest::handedOut;
using cltest::RecordingFrontEnd;

const char* const kSource = "kernel void vadd(global const float* a) {}";
// The driver's options of a device with default settings, in their order.
const char* const kDriverOptions =
    " -funsafe-enable-buffer-sample-opt -funsafe-enable-constant-memory-opt -max-crf-number=16";

class ClProgramBuild : public ClProgramTest {
protected:
    void SetUp() override {
        ClProgramTest::SetUp();
        binary = assemble(cltest::twoKernelText());
        ASSERT_FALSE(binary.empty());
        fe = cltest::recordingFrontEnd();
        ASSERT_NE(fe, nullptr);
        *fe = RecordingFrontEnd{};
        fe->result = binary.data();
        fe->log = "compiled\n";
        cltest::useFrontEnd(FrontEnd::Recording);
    }

    cl_program fromSource(const char* source = kSource) {
        cl_program p = clCreateProgramWithSource(ctx, 1, &source, nullptr, nullptr);
        EXPECT_NE(p, nullptr);
        return p;
    }

    Bytes binary;
    RecordingFrontEnd* fe = nullptr;
};

TEST_F(ClProgramBuild, ABuildHandsTheFrontEndTheSourcesAndOptionsAndKeepsItsResult) {
    cl_program p = fromSource();
    ASSERT_EQ(clBuildProgram(p, 1, &dev, "-DN=4", nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(fe->callCount, 1u);
    const cltest::RecordedCall& call = fe->calls[0];
    EXPECT_EQ(call.entry, 0u);
    EXPECT_EQ(call.version, 0x2000u);  // the device's OpenCL C 2.0
    ClDevice* d = cliDeviceFromId(dev);
    EXPECT_EQ(call.target, d->ops.GetCompilerTarget(d));
    EXPECT_EQ(call.deviceCount, 1u);
    EXPECT_EQ(call.inputCount, 1u);
    EXPECT_STREQ(call.firstInput, kSource);
    EXPECT_EQ(call.synchronous, 1u);
    // The application's options, one blank, the driver's own.
    EXPECT_EQ(std::string(call.options), std::string("-DN=4 ") + kDriverOptions);

    EXPECT_EQ(buildStatus(p, dev), CL_BUILD_SUCCESS);
    EXPECT_EQ(buildInfoText(p, dev, CL_PROGRAM_BUILD_OPTIONS), "-DN=4");
    EXPECT_EQ(buildInfoText(p, dev, CL_PROGRAM_BUILD_LOG), "compiled\n");
    size_t kernels = 0;
    EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_NUM_KERNELS, sizeof kernels, &kernels, nullptr), CL_SUCCESS);
    EXPECT_EQ(kernels, 2u);
    // The binary handed out carries the options and the log in its string
    // table and still reads cleanly.
    const Bytes out = handedOut(p);
    ASSERT_GT(out.size(), 28u);
    const Bytes inner(out.begin() + 20, out.end() - 8);
    EXPECT_EQ(oclasm_test::walkProgramBinary(inner), "");
    // Taken back, the binary tells the same options, log and status.
    cl_program again = fromBinary(out);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(clBuildProgram(again, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(fe->callCount, 1u);  // a binary needs no front end
    EXPECT_EQ(buildInfoText(again, dev, CL_PROGRAM_BUILD_OPTIONS), "-DN=4");
    EXPECT_EQ(buildInfoText(again, dev, CL_PROGRAM_BUILD_LOG), "compiled\n");
    EXPECT_EQ(buildStatus(again, dev), CL_BUILD_SUCCESS);
    EXPECT_EQ(handedOut(again), out);
    EXPECT_EQ(clReleaseProgram(again), CL_SUCCESS);
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
}

TEST_F(ClProgramBuild, FailedBuildsKeepTheLogAndMapTheFrontEndsStatus) {
    struct Case {
        const char* what;
        uint32_t status;
        const void* result;
        cl_int error;
        cl_build_status build;
    };
    const Bytes tooShort(40, 0);
    Bytes broken = binary;
    cltest::setWord(broken, 52, uint32_t(broken.size()));  // no string table
    const Case cases[] = {
        {"a syntax error", 3, nullptr, CL_BUILD_PROGRAM_FAILURE, CL_BUILD_ERROR},
        {"bad options", 7, nullptr, CL_INVALID_BUILD_OPTIONS, CL_BUILD_ERROR},
        {"no memory", 6, nullptr, CL_OUT_OF_HOST_MEMORY, CL_BUILD_ERROR},
        {"a status beyond the table", 12, nullptr, 3, CL_BUILD_ERROR},
        {"success with a result that does not hold together", 0, broken.data(), CL_SUCCESS, CL_BUILD_ERROR},
        {"success with a result shorter than a header", 0, tooShort.data(), CL_SUCCESS, CL_BUILD_ERROR},
        {"success with a result", 1, binary.data(), CL_SUCCESS, CL_BUILD_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fe->status = c.status;
        fe->result = c.result;
        fe->log = "line 1: error";
        cl_program p = fromSource();
        EXPECT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), c.error);
        EXPECT_EQ(buildStatus(p, dev), c.build);
        EXPECT_EQ(buildInfoText(p, dev, CL_PROGRAM_BUILD_LOG), "line 1: error");
        // A finished build, failed or not, may be done again.
        fe->status = 0;
        fe->result = binary.data();
        EXPECT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
        EXPECT_EQ(buildStatus(p, dev), CL_BUILD_SUCCESS);
        EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
    }
    const uint32_t statuses[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFFFFFFFF};
    const cl_int errors[] = {CL_SUCCESS,
                             CL_SUCCESS,
                             CL_SUCCESS,
                             CL_BUILD_PROGRAM_FAILURE,
                             CL_COMPILE_PROGRAM_FAILURE,
                             CL_LINK_PROGRAM_FAILURE,
                             CL_OUT_OF_HOST_MEMORY,
                             CL_INVALID_BUILD_OPTIONS,
                             CL_INVALID_COMPILER_OPTIONS,
                             CL_INVALID_LINKER_OPTIONS,
                             3,
                             3};
    for (size_t i = 0; i < std::size(statuses); ++i) EXPECT_EQ(cliCompilerStatusToError(statuses[i]), errors[i]) << i;
}

struct Notified {
    std::atomic<int> calls{0};
    cl_device_id device = nullptr;
    cl_build_status seen = 99;
};

void CL_CALLBACK queryOnNotify(cl_program p, void* data) {
    auto* n = static_cast<Notified*>(data);
    // The notification may use the API: the driver holds no lock now.
    clGetProgramBuildInfo(p, n->device, CL_PROGRAM_BUILD_STATUS, sizeof n->seen, &n->seen, nullptr);
    ++n->calls;
}

bool waitFor(const std::atomic<int>& value, int wanted) {
    for (int i = 0; i < 2000 && value.load() < wanted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return value.load() >= wanted;
}

TEST_F(ClProgramBuild, TheNotificationComesOnceWithEveryResultInAndMayQueryTheProgram) {
    for (const uint32_t later : {0u, 1u}) {
        SCOPED_TRACE(later ? "completed after the call" : "completed inside the call");
        fe->completeLater = later;
        Notified n;
        n.device = dev;
        cl_program p = fromSource();
        ASSERT_EQ(clBuildProgram(p, 1, &dev, nullptr, queryOnNotify, &n), CL_SUCCESS);
        ASSERT_TRUE(waitFor(n.calls, 1));
        EXPECT_EQ(n.seen, CL_BUILD_SUCCESS);
        EXPECT_EQ(fe->calls[fe->callCount - 1].synchronous, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(n.calls.load(), 1);
        EXPECT_EQ(buildStatus(p, dev), CL_BUILD_SUCCESS);
        size_t kernels = 0;
        EXPECT_EQ(clGetProgramInfo(p, CL_PROGRAM_NUM_KERNELS, sizeof kernels, &kernels, nullptr), CL_SUCCESS);
        EXPECT_EQ(kernels, 2u);
        EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
    }
    // A program from binaries notifies at once, once the call has let the
    // API go.
    fe->completeLater = 0;
    Notified n;
    n.device = dev;
    cl_program p = fromBinary(binary);
    ASSERT_EQ(clBuildProgram(p, 0, nullptr, "-DX", queryOnNotify, &n), CL_SUCCESS);
    EXPECT_EQ(n.calls.load(), 1);
    EXPECT_EQ(n.seen, CL_BUILD_SUCCESS);
    // Its binary keeps the options it was built with.
    EXPECT_EQ(buildInfoText(p, dev, CL_PROGRAM_BUILD_OPTIONS), "");
    EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
}

TEST_F(ClProgramBuild, AProgramReleasedBeforeItsLateResultsLivesUntilThem) {
    fe->completeLater = 1;
    for (const bool compile : {false, true}) {
        SCOPED_TRACE(compile ? "compile" : "build");
        Notified n;
        n.device = dev;
        cl_program p = fromSource();
        // The results wait until the application has let the program go.
        __atomic_store_n(&fe->holdCompletion, 1u, __ATOMIC_RELEASE);
        if (compile) {
            fe->object = binary.data();
            fe->objectSize = 16;
            fe->mode = 1;
            ASSERT_EQ(clCompileProgram(p, 0, nullptr, nullptr, 0, nullptr, nullptr, queryOnNotify, &n), CL_SUCCESS);
        } else {
            ASSERT_EQ(clBuildProgram(p, 0, nullptr, nullptr, queryOnNotify, &n), CL_SUCCESS);
        }
        EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
        __atomic_store_n(&fe->holdCompletion, 0u, __ATOMIC_RELEASE);
        ASSERT_TRUE(waitFor(n.calls, 1));
        // The handle the notification got is the application's no more.
        EXPECT_EQ(n.seen, 99);
        for (int i = 0; i < 2000 && cltest::liveHandles() != baseline; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(cltest::liveHandles(), baseline);
    }
    // A link completing later notifies with the program it returned.
    fe->object = nullptr;
    fe->mode = 0;
    const Bytes object = cltest::bitcodeObject("object");
    cl_program input = fromBinary(cltest::container(object, object));
    Notified n;
    n.device = dev;
    cl_int status = 1;
    cl_program linked = clLinkProgram(ctx, 0, nullptr, nullptr, 1, &input, queryOnNotify, &n, &status);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    ASSERT_TRUE(waitFor(n.calls, 1));
    EXPECT_EQ(n.seen, CL_BUILD_SUCCESS);
    for (cl_program x : {input, linked}) EXPECT_EQ(clReleaseProgram(x), CL_SUCCESS);
}

TEST_F(ClProgramBuild, ALibraryCarryingItsSourcesIsBuiltAgainWithOtherOptions) {
    const std::string sources = std::string(kSource) + '\0';
    const Bytes library = cltest::container(binary, Bytes(sources.begin(), sources.end()));
    cl_program p = fromBinary(library);
    ASSERT_NE(p, nullptr);
    // The options it was built with: nothing to do.
    ASSERT_EQ(clBuildProgram(p, 0, nullptr, "", nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(fe->callCount, 0u);
    EXPECT_EQ(cltest::liveHandles(), baseline + 1);
    ASSERT_EQ(clBuildProgram(p, 0, nullptr, "-DY", nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(fe->callCount, 1u);
    EXPECT_STREQ(fe->calls[0].firstInput, kSource);
    EXPECT_EQ(std::string(fe->calls[0].options), std::string("-DY ") + kDriverOptions);
    EXPECT_EQ(buildStatus(p, dev), CL_BUILD_SUCCESS);
    EXPECT_EQ(buildInfoText(p, dev, CL_PROGRAM_BUILD_OPTIONS), "-DY");
    // The binary handed out now is the new one, still carrying the sources.
    const Bytes out = handedOut(p);
    EXPECT_NE(out, library);
    EXPECT_EQ(Bytes(out.end() - sources.size(), out.end()), Bytes(sources.begin(), sources.end()));
    // Any other binary keeps its own options.
    cl_program plain = fromBinary(binary);
    ASSERT_EQ(clBuildProgram(plain, 0, nullptr, "-DY", nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(fe->callCount, 1u);
    EXPECT_EQ(buildInfoText(plain, dev, CL_PROGRAM_BUILD_OPTIONS), "");
    for (cl_program x : {p, plain}) EXPECT_EQ(clReleaseProgram(x), CL_SUCCESS);
}

TEST_F(ClProgramBuild, CompiledObjectsAreHandedOutAndLinked) {
    const Bytes object = cltest::bitcodeObject("first object");
    fe->result = nullptr;
    fe->object = object.data();
    fe->objectSize = uint32_t(object.size());
    fe->mode = 1;
    cl_program header = fromSource("#define TWO 2\n");
    cl_program a = fromSource();
    cl_program b = fromSource("kernel void other() {}");
    const char* names[] = {"two.h"};
    ASSERT_EQ(clCompileProgram(a, 0, nullptr, "-DA", 1, &header, names, nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(clCompileProgram(b, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    ASSERT_EQ(fe->callCount, 2u);
    EXPECT_EQ(fe->calls[0].entry, 1u);
    EXPECT_EQ(fe->calls[0].headerCount, 1u);
    EXPECT_STREQ(fe->calls[0].firstHeaderName, "two.h");
    EXPECT_EQ(std::string(fe->calls[0].options), std::string("-DA ") + kDriverOptions);
    EXPECT_EQ(buildStatus(a, dev), CL_BUILD_SUCCESS);
    cl_program_binary_type type = 0;
    EXPECT_EQ(clGetProgramBuildInfo(a, dev, CL_PROGRAM_BINARY_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, cl_program_binary_type(CL_PROGRAM_BINARY_TYPE_COMPILED_OBJECT));
    // An object alone is handed out as a container with an empty inner
    // binary and the object as its trailer.
    EXPECT_EQ(handedOut(a), cltest::container({}, object));
    // Nothing to run in a compiled program.
    cl_int status = 0;
    EXPECT_EQ(clCreateKernel(a, "vadd", &status), nullptr);
    EXPECT_EQ(status, CL_INVALID_PROGRAM_EXECUTABLE);

    fe->result = binary.data();
    fe->object = nullptr;
    fe->mode = 0;
    const cl_program inputs[] = {a, b};
    cl_program linked = clLinkProgram(ctx, 0, nullptr, "-cl-fast-relaxed-math", 2, inputs, nullptr, nullptr, &status);
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    ASSERT_EQ(fe->callCount, 3u);
    EXPECT_EQ(fe->calls[2].entry, 2u);
    EXPECT_EQ(fe->calls[2].inputCount, 2u);
    EXPECT_EQ(std::memcmp(fe->calls[2].firstInput, object.data(), object.size()), 0);
    EXPECT_EQ(buildStatus(linked, dev), CL_BUILD_SUCCESS);
    EXPECT_EQ(clGetProgramBuildInfo(linked, dev, CL_PROGRAM_BINARY_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
    EXPECT_EQ(type, cl_program_binary_type(CL_PROGRAM_BINARY_TYPE_EXECUTABLE));
    cl_kernel k = clCreateKernel(linked, "vadd", &status);
    EXPECT_NE(k, nullptr);
    EXPECT_EQ(clReleaseKernel(k), CL_SUCCESS);

    // An executable is no input of a link; the link still makes its
    // program, with the error as its code.
    cl_program plain = fromBinary(binary);
    cl_program bad = clLinkProgram(ctx, 0, nullptr, nullptr, 1, &plain, nullptr, nullptr, &status);
    EXPECT_NE(bad, nullptr);
    EXPECT_EQ(status, CL_INVALID_OPERATION);
    for (cl_program p : {header, a, b, linked, plain, bad}) EXPECT_EQ(clReleaseProgram(p), CL_SUCCESS);
    EXPECT_EQ(cltest::liveHandles(), baseline);
}

TEST_F(ClProgramBuild, WithoutAFrontEndBuildsStayInProgressUntilOneIsThere) {
    cltest::useFrontEnd(FrontEnd::Missing);
    cl_program p = fromSource();
    EXPECT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_COMPILER_NOT_AVAILABLE);
    EXPECT_EQ(buildStatus(p, dev), CL_BUILD_IN_PROGRESS);
    EXPECT_EQ(clBuildProgram(p, 0, nullptr, nullptr, nullptr, nullptr), CL_INVALID_OPERATION);
    EXPECT_EQ(clCompileProgram(p, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr), CL_INVALID_OPERATION);
    cl_program q = fromSource();
    EXPECT_EQ(clCompileProgram(q, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr),
              CL_COMPILER_NOT_AVAILABLE);
    cl_int status = 0;
    cl_program linked = clLinkProgram(ctx, 0, nullptr, nullptr, 1, &p, nullptr, nullptr, &status);
    EXPECT_NE(linked, nullptr);
    EXPECT_EQ(status, CL_COMPILER_NOT_AVAILABLE);
    EXPECT_EQ(fe->callCount, 0u);

    // Once the front end is there, another program builds without reloading
    // the driver; unloading it makes the next build open it again.
    cltest::useFrontEnd(FrontEnd::Recording);
    const int opens = cltest::frontEndOpens();
    cl_program r = fromSource();
    EXPECT_EQ(clBuildProgram(r, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(clBuildProgram(r, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(cltest::frontEndOpens(), opens + 1);
    EXPECT_EQ(clUnloadCompiler(), CL_SUCCESS);
    EXPECT_EQ(clBuildProgram(r, 0, nullptr, nullptr, nullptr, nullptr), CL_SUCCESS);
    EXPECT_EQ(cltest::frontEndOpens(), opens + 2);
    EXPECT_EQ(fe->callCount, 3u);
    for (cl_program x : {p, q, linked, r}) EXPECT_EQ(clReleaseProgram(x), CL_SUCCESS);
}

TEST_F(ClProgramBuild, TheVersionWordComesFromTheWholeVersionText) {
    ClDevice* d = cliDeviceFromId(dev);
    char saved[sizeof d->openclCVersionShort];
    std::memcpy(saved, d->openclCVersionShort, sizeof saved);
    struct Case {
        const char* text;
        uint32_t version;
    };
    const Case cases[] = {{"1.0", 0x1000}, {"1.1", 0x1100}, {"1.2", 0x1200}, {"2.0", 0x2000},
                          {"1.2 ", 0},     {"2.1", 0},      {"", 0}};
    for (const Case& c : cases) {
        std::memset(d->openclCVersionShort, 0, sizeof d->openclCVersionShort);
        std::memcpy(d->openclCVersionShort, c.text, std::strlen(c.text));
        ClCompilerVersionTarget record{};
        cliGetCompilerVersionAndTarget(d, &record);
        EXPECT_EQ(record.version, c.version) << '"' << c.text << '"';
        EXPECT_EQ(record.target, d->ops.GetCompilerTarget(d));
    }
    std::memcpy(d->openclCVersionShort, saved, sizeof saved);
}

TEST_F(ClProgramBuild, TheDriverOptionsFollowTheFlags) {
    struct Case {
        uint32_t flags;
        const char* options;
    };
    const uint32_t crf16 = 16u << CLRT_OPT_CRF_SHIFT;
    const Case cases[] = {
        {CLRT_OPT_BUFFER_SAMPLE | CLRT_OPT_CONSTANT_MEMORY | crf16, kDriverOptions},
        // pcmark8: crf 32 and the flat pattern.
        {(32u << CLRT_OPT_CRF_SHIFT) | CLRT_OPT_FLAT_PATTERN, " -max-crf-number=32 -force-flat-pattern-kickoff-mode"},
        // luxmark: native sin and cos behind the crf option.
        {crf16 | CLRT_OPT_NATIVE_SIN_COS, " -max-crf-number=16 -D sin=native_sin -D cos=native_cos"},
        // Three digits are written as a number.
        {100u << CLRT_OPT_CRF_SHIFT, " -max-crf-number=100"},
        {255u << CLRT_OPT_CRF_SHIFT, " -max-crf-number=255"},
        // Options only a rebuild asks for are never written here.
        {CLRT_OPT_CONTINUE_MODE | CLRT_OPT_SVM_POINTER | CLRT_OPT_GENERIC_ADDRESS, ""},
        {0x1FFFFF,
         " -funsafe-enable-ppmode-kickoff -funsafe-enable-buffer-sample-opt "
         "-force-initialization-for-HW-match -funsafe-enable-constant-memory-opt -DGLOBAL_16BITS "
         "-max-crf-number=255 -force-flat-pattern-kickoff-mode -funsafe-disable-1dgid-address-pattern-opt "
         "-tiled-pattern-kickoff-mode -D sin=native_sin -D cos=native_cos -force-disable-l2"},
    };
    for (const Case& c : cases) {
        char text[512] = "";
        clrtAppendDriverBuildOptions(c.flags, text);
        EXPECT_STREQ(text, c.options) << std::hex << c.flags;
    }
    // A device with default settings.
    EXPECT_EQ(clrtInitBuildOptionFlags(cliDeviceFromId(dev)),
              CLRT_OPT_BUFFER_SAMPLE | CLRT_OPT_CONSTANT_MEMORY | crf16);
}

TEST_F(ClProgramBuild, ARebuildAsksForEveryFlagsOptionAndKeepsOnlyWholeBinaries) {
    cl_program p = fromSource();
    ASSERT_EQ(clBuildProgram(p, 0, nullptr, "-DX", nullptr, nullptr), CL_SUCCESS);
    auto* program = static_cast<ClProgram*>(reinterpret_cast<ClObjectHandle*>(p)->impl);
    auto* state = static_cast<ClDeviceProgram*>(program->entries[0].deviceProgram);
    ASSERT_NE(state, nullptr);
    const uint32_t before = fe->callCount;
    struct Case {
        uint32_t flags;
        const char* options;
    };
    const Case cases[] = {
        {0, "-DX"},
        {CLRT_OPT_CONTINUE_MODE | (16u << CLRT_OPT_CRF_SHIFT), "-DX -funsafe-enable-continue-mode -max-crf-number=16"},
        {0x1FFFFF,
         "-DX -funsafe-enable-continue-mode -funsafe-enable-ppmode-kickoff "
         "-funsafe-enable-buffer-sample-opt -force-initialization-for-HW-match "
         "-funsafe-enable-constant-memory-opt -DGLOBAL_16BITS -max-crf-number=255 "
         "-force-flat-pattern-kickoff-mode -funsafe-disable-1dgid-address-pattern-opt "
         "-tiled-pattern-kickoff-mode -force-svm-pointer -force-generic-address "
         "-D sin=native_sin -D cos=native_cos -force-disable-l2"},
    };
    const Bytes tooShort(40, 0);
    for (const Case& c : cases) {
        // A result under a header's size is ignored.
        fe->result = tooShort.data();
        EXPECT_EQ(clrtBuildProgram(program, 0, c.flags), 1);
        EXPECT_EQ(state->binary, nullptr);
        EXPECT_STREQ(fe->calls[fe->callCount - 1].options, c.options);
        EXPECT_EQ(fe->calls[fe->callCount - 1].entry, 0u);
        EXPECT_EQ(fe->calls[fe->callCount - 1].synchronous, 1u);
    }
    EXPECT_EQ(fe->callCount, before + std::size(cases));
    fe->result = binary.data();
    EXPECT_EQ(clrtBuildProgram(program, 0, 0), 1);
    ASSERT_NE(state->binary, nullptr);
    EXPECT_EQ(state->binarySize, binary.size());
    EXPECT_EQ(std::memcmp(state->binary, binary.data(), binary.size()), 0);
    // A failing front end reports 0 and leaves the binary as it was.
    fe->status = 3;
    fe->result = nullptr;
    EXPECT_EQ(clrtBuildProgram(program, 0, 0), 0);
    EXPECT_NE(state->binary, nullptr);
    fe->status = 0;

    // A program binary needs no rebuild; a compiled object is linked again,
    // with the options up to the tiled pattern.
    cl_program plain = fromBinary(binary);
    const uint32_t calls = fe->callCount;
    EXPECT_EQ(clrtBuildProgram(static_cast<ClProgram*>(reinterpret_cast<ClObjectHandle*>(plain)->impl), 0, 0x1FFFFF),
              1);
    EXPECT_EQ(fe->callCount, calls);
    const Bytes object = cltest::bitcodeObject("object");
    cl_program compiled = fromBinary(cltest::container(object, object));
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(clrtBuildProgram(static_cast<ClProgram*>(reinterpret_cast<ClObjectHandle*>(compiled)->impl), 0, 0x1FFFFF),
              1);
    ASSERT_EQ(fe->callCount, calls + 1);
    EXPECT_EQ(fe->calls[calls].entry, 2u);
    EXPECT_STREQ(fe->calls[calls].options,
                 " -funsafe-enable-continue-mode -funsafe-enable-ppmode-kickoff -funsafe-enable-buffer-sample-opt "
                 "-force-initialization-for-HW-match -funsafe-enable-constant-memory-opt -DGLOBAL_16BITS "
                 "-max-crf-number=255 -force-flat-pattern-kickoff-mode -funsafe-disable-1dgid-address-pattern-opt "
                 "-tiled-pattern-kickoff-mode");
    for (cl_program x : {p, plain, compiled}) EXPECT_EQ(clReleaseProgram(x), CL_SUCCESS);
}

}  // namespace
