// Compute dispatches through libgbm and EGL, with the GLSL front end and the
// shader back end: a compute shader writing a storage buffer, glDispatchCompute
// and glDispatchComputeIndirect. The GPU's submissions hold the compute code
// and its program words, the storage buffer, the dispatch registers that
// changed and the dispatch command; the indirect form loads the group counts
// from the buffer it names.
#include <GL/glcorearb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>

#include "core/chip/compute_context.h"
#include "core/chip/hwm_counter.h"
#include "core/chip/hwm_fence.h"
#include "core/chip/rm_resource.h"
#include "core/chip/stm_records.h"
#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/server/server_v7q.h"
#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_compute_dispatch.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader.h"
#include "gl/objects/buffer_object.h"
#include "gl/shader/shader_object.h"
#include "platform/kinterface/sim_compute.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;
using dritest::Words;

// Register writes of block 3 from the dispatch registers on: the mode, the
// group counts (three) and the local size (three).
constexpr uint32_t kModeWrite = 0x41840001;
constexpr uint32_t kGroupCountWrite = 0x41840403;
constexpr uint32_t kLocalSizeWrite = 0x41841003;
// The group counts loaded from memory into the same registers.
constexpr uint32_t kGroupCountLoad = 0x41840502;
constexpr uint32_t kDirectDispatch = 0xB700000D;
constexpr uint32_t kIndirectDispatch = 0xB710000C;

const char* const kCompute =
    "#version 430 core\n"
    "layout(local_size_x = 8, local_size_y = 4) in;\n"
    "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
    "void main() {\n"
    "    v[gl_GlobalInvocationID.y * 32u + gl_GlobalInvocationID.x] = gl_LocalInvocationIndex;\n"
    "}\n";

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLGETSHADERIVPROC, glGetShaderiv);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLDISPATCHCOMPUTEPROC, glDispatchCompute);
    GL_PROC(PFNGLDISPATCHCOMPUTEINDIRECTPROC, glDispatchComputeIndirect);
    GL_PROC(PFNGLFLUSHPROC, glFlush);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange);
    GL_PROC(PFNGLUNMAPBUFFERPROC, glUnmapBuffer);
    GL_PROC(PFNGLUNIFORM1UIPROC, glUniform1ui);
    GL_PROC(PFNGLUNIFORM1IPROC, glUniform1i);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLGENTEXTURESPROC, glGenTextures);
    GL_PROC(PFNGLBINDTEXTUREPROC, glBindTexture);
    GL_PROC(PFNGLDELETETEXTURESPROC, glDeleteTextures);
    GL_PROC(PFNGLTEXIMAGE2DPROC, glTexImage2D);
    GL_PROC(PFNGLTEXIMAGE3DPROC, glTexImage3D);
    GL_PROC(PFNGLTEXIMAGE3DMULTISAMPLEPROC, glTexImage3DMultisample);
    GL_PROC(PFNGLTEXPARAMETERIPROC, glTexParameteri);
    GL_PROC(PFNGLACTIVETEXTUREPROC, glActiveTexture);
    GL_PROC(PFNGLBINDIMAGETEXTUREPROC, glBindImageTexture);
    GL_PROC(PFNGLUNIFORM4FPROC, glUniform4f);
    GL_PROC(PFNGLUNIFORM1FPROC, glUniform1f);
    GL_PROC(PFNGLGETTEXIMAGEPROC, glGetTexImage);
    GL_PROC(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers);
    GL_PROC(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer);
    GL_PROC(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D);
    GL_PROC(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers);
    GL_PROC(PFNGLCLEARCOLORPROC, glClearColor);
    GL_PROC(PFNGLCLEARPROC, glClear);
    GL_PROC(PFNGLREADPIXELSPROC, glReadPixels);

    GLuint program(const char* text) const {
        const GLuint s = glCreateShader(GL_COMPUTE_SHADER);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) return 0;
        const GLuint p = glCreateProgram();
        glAttachShader(p, s);
        glLinkProgram(p);
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok ? p : 0;
    }
    GLuint buffer(GLenum target, GLsizeiptr size, const void* data) const {
        GLuint b = 0;
        glGenBuffers(1, &b);
        glBindBuffer(target, b);
        glBufferData(target, size, data, GL_DYNAMIC_DRAW);
        return b;
    }
};

uint32_t handleOf(const RM_RESOURCE_V7Q* resource) {
    return resource && resource->pAllocation ? mmGetKMHandle(resource->pAllocation->hAllocation) : 0;
}
uint32_t bufferHandle(GLContext* gl, GLuint name) {
    const BufferObject* b = bufferLookup(gl, name);
    const auto* hb = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    return hb && hb->resource ? handleOf(hb->resource->resource) : 0;
}
uint64_t bufferAddress(GLContext* gl, GLuint name) {
    const BufferObject* b = bufferLookup(gl, name);
    const auto* hb = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    const RM_RESOURCE_V7Q* r = hb && hb->resource ? hb->resource->resource : nullptr;
    return r && r->pAllocation ? r->pAllocation->desc.gpuAddress : 0;
}
const STM_SHADER_INSTANCE_V7Q* computeInstance(GLContext* gl, GLuint name) {
    const ProgramObject* program = programLookup(gl, name);
    HwProgram* record = program ? hwProgramOf(program) : nullptr;
    return record && record->compute ? record->compute->instance : nullptr;
}
bool lists(const SimGpuSubmission& s, uint32_t handle) {
    for (uint32_t i = 0; i < s.allocationCount; ++i)
        if (s.allocations[i].hAllocation == handle) return true;
    return false;
}
// Whether the words before `end` hold the run.
bool before(const SimGpuSubmission& s, const Words& run, int64_t end) {
    const int64_t at = dritest::findWords(s, run);
    return at >= 0 && at < end;
}

class ComputeDispatchEgl : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
        gl = EglSession::current();
        ASSERT_NE(gl, nullptr);
        program = g.program(kCompute);
        ASSERT_NE(program, 0u);
        g.glUseProgram(program);
        output = g.buffer(GL_SHADER_STORAGE_BUFFER, 4 * 32 * 8, nullptr);
        g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, output);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    }
    // The submission holding the dispatch that starts with `header`, after
    // the words since `start` were flushed.
    const SimGpuSubmission* dispatched(const dritest::Sent& sent, uint32_t header, int64_t* at) {
        for (const SimGpuSubmission& s : sent.subs) {
            const int64_t k = dritest::findWords(s, {header});
            if (k >= 0) {
                *at = k;
                return &s;
            }
        }
        return nullptr;
    }
    uint32_t codeWord() {
        const STM_SHADER_INSTANCE_V7Q* s = computeInstance(gl, program);
        const MM_ALLOCATION_V7Q* a = s && s->pCodeResource ? s->pCodeResource->pAllocation : nullptr;
        return a ? uint32_t(a->desc.gpuAddress >> 4) : 0;
    }
    const Gl g;
    GLContext* gl = nullptr;
    GLuint program = 0, output = 0;
};

TEST_F(ComputeDispatchEgl, CodeBufferRegistersAndDispatchReachTheGpu) {
    const uint32_t start = simGpuSubmissionCount();
    g.glDispatchCompute(4, 2, 1);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glFlush();
    const dritest::Sent sent = dritest::sentSince(start);
    int64_t at = -1;
    const SimGpuSubmission* s = dispatched(sent, kDirectDispatch, &at);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(codeWord(), 0u);
    // Group counts, the work-group size, four zeros, the code address in
    // 16-byte units and two zeros.
    EXPECT_EQ(Words(s->words + at, s->words + at + 14),
              Words({kDirectDispatch, 4, 2, 1, 8, 4, 1, 0, 0, 0, 0, codeWord(), 0, 0}));
    EXPECT_TRUE(before(*s, {kModeWrite, 3}, at));
    EXPECT_TRUE(before(*s, {kLocalSizeWrite, 8, 4, 1}, at));
    EXPECT_TRUE(before(*s, {kGroupCountWrite, 4, 2, 1}, at));
    // The code and the storage buffer the shader writes go with it.
    const STM_SHADER_INSTANCE_V7Q* instance = computeInstance(gl, program);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(lists(*s, handleOf(instance->pCodeResource)));
    const uint32_t buffer = bufferHandle(gl, output);
    ASSERT_NE(buffer, 0u);
    EXPECT_TRUE(lists(*s, buffer));
    const HwContext* hw = hwctxOf(gl);
    ASSERT_NE(hw->computeState, nullptr);
    EXPECT_EQ(hw->computeState->mode, kHwComputeMode);

    // The same dispatch again writes no dispatch register; other counts
    // write the counts alone.
    for (const auto& c : {std::array<uint32_t, 3>{4, 2, 1}, std::array<uint32_t, 3>{1, 5, 1}}) {
        const bool same = c[1] == 2;
        SCOPED_TRACE(same ? "same counts" : "new counts");
        const uint32_t mark = simGpuSubmissionCount();
        g.glDispatchCompute(c[0], c[1], c[2]);
        g.glFlush();
        const dritest::Sent again = dritest::sentSince(mark);
        const SimGpuSubmission* t = dispatched(again, kDirectDispatch, &at);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(Words(t->words + at + 1, t->words + at + 4), Words({c[0], c[1], c[2]}));
        EXPECT_FALSE(before(*t, {kModeWrite, 3}, at));
        EXPECT_FALSE(before(*t, {kLocalSizeWrite, 8, 4, 1}, at));
        EXPECT_EQ(before(*t, {kGroupCountWrite, c[0], c[1], c[2]}, at), !same);
        EXPECT_TRUE(lists(*t, buffer));
    }
}

TEST_F(ComputeDispatchEgl, IndirectDispatchLoadsItsCountsFromTheBuffer) {
    const uint32_t counts[6] = {0, 0, 0, 3, 2, 1};
    const GLuint args = g.buffer(GL_DISPATCH_INDIRECT_BUFFER, sizeof counts, counts);
    const uint32_t start = simGpuSubmissionCount();
    g.glDispatchComputeIndirect(12);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glFlush();
    const dritest::Sent sent = dritest::sentSince(start);
    int64_t at = -1;
    const SimGpuSubmission* s = dispatched(sent, kIndirectDispatch, &at);
    ASSERT_NE(s, nullptr);
    const uint64_t address = bufferAddress(gl, args) + 12;
    ASSERT_NE(address, 12u);
    // The load of the three group-count registers right before it, from the
    // arguments at offset 12; the dispatch carries the same address.
    EXPECT_EQ(Words(s->words + at - 3, s->words + at),
              Words({kGroupCountLoad, uint32_t(address) & ~3u, uint32_t(address >> 32 & 0xFF) | 3u << 19}));
    EXPECT_EQ(Words(s->words + at, s->words + at + 13),
              Words({kIndirectDispatch, uint32_t(address), 0, 8, 4, 1, 0, 0, 0, 0, codeWord(), 0, 0}));
    EXPECT_TRUE(lists(*s, bufferHandle(gl, args)));
    EXPECT_TRUE(lists(*s, bufferHandle(gl, output)));
}

// The counter-mode write that opens every time-stamp capture.
uint32_t captures(const SimGpuSubmission& s, int64_t from, int64_t to) {
    uint32_t n = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < to && i < int64_t(s.wordCount); ++i)
        n += s.words[i] == HWM_COUNTER_MODE_WRITE;
    return n;
}
uint32_t occurrences(const SimGpuSubmission& s, int64_t from, int64_t to, uint32_t word) {
    uint32_t n = 0;
    for (int64_t i = std::max<int64_t>(from, 0); i < to && i < int64_t(s.wordCount); ++i) n += s.words[i] == word;
    return n;
}

// Server options and the stream a dispatch goes to: time stamps around it
// or a frame marker before it, the signature request, the option bit.
TEST_F(ComputeDispatchEgl, OptionsStampSignAndMarkTheDispatch) {
    HwContext* hw = hwctxOf(gl);
    CIL2Server_v7q& server = hw->part.server;
    struct Case {
        const char* name;
        uint32_t stamps, marker, signatureMode, option, priority;
        uint32_t capturesBefore, capturesAfter;
        bool optionBit;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 0, 0, 0, false},
        {"per-dispatch stamps", 1, 0, 0, 0, 0, 1, 1, false},
        {"frame marker", 0, 1, 0, 0, 0, 2, 0, false},
        {"signature on request", 0, 0, 2, 0, 0, 0, 0, false},
        {"option word", 0, 0, 0, 1, 0, 0, 0, true},
        {"option word, high-priority stream", 0, 0, 0, 1, 0x3101, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.options.BridgeTimeStamp = c.stamps;
        server.options.BridgeTimeStampFlag = c.marker;
        server.frameMarkerWritten = 0;
        server.counters.signatureMode = c.signatureMode;
        server.counters.signatureTrigger = 0;
        hw->computeState->dispatchOption = c.option;
        const uint32_t priority = hw->services.contextPriority;
        hw->services.contextPriority = c.priority;
        const uint32_t mark = simGpuSubmissionCount();
        g.glDispatchCompute(2, 2, 1);
        const uint32_t trigger = server.counters.signatureTrigger;
        // The flush has stamps and signatures of its own.
        hw->services.contextPriority = priority;
        server.options.BridgeTimeStamp = server.options.BridgeTimeStampFlag = 0;
        server.counters.signatureMode = 0;
        hw->computeState->dispatchOption = 0;
        g.glFlush();
        const uint32_t header = kDirectDispatch | (c.optionBit ? kHwDispatchOptionBit : 0);
        const dritest::Sent sent = dritest::sentSince(mark);
        int64_t at = -1;
        const SimGpuSubmission* s = dispatched(sent, header, &at);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(captures(*s, 0, at), c.capturesBefore);
        EXPECT_EQ(captures(*s, at, s->wordCount), c.capturesAfter);
        EXPECT_EQ(trigger, c.signatureMode == 2 ? 1u : 0u);
        EXPECT_EQ(hw->computeState->workEmitted, 1);
    }
}

// A fresh command buffer, or one whose allocation state asks for it, gets
// the storage binding again with full addresses; a later dispatch in the
// same buffer does not.
TEST_F(ComputeDispatchEgl, FreshBuffersGetFullAddresses) {
    HwContext* hw = hwctxOf(gl);
    g.glDispatchCompute(1, 1, 1);
    g.glFlush();
    // The write of storage slot 0's eight descriptor words.
    const uint32_t storage = 0x44000008u | (((hw->storageBaseShared * 8) + 24) & 0x1FFF) << 10;
    const uint32_t mark = simGpuSubmissionCount();
    g.glDispatchCompute(1, 1, 1);
    g.glDispatchCompute(2, 1, 1);
    EXPECT_EQ(cmGetAllocationState(hw->part.service)->needFullAddressCs, 0u);
    cmGetAllocationState(hw->part.service)->needFullAddressCs = 1;
    g.glDispatchCompute(3, 1, 1);
    EXPECT_EQ(cmGetAllocationState(hw->part.service)->needFullAddressCs, 0u);
    g.glFlush();
    const dritest::Sent sent = dritest::sentSince(mark);
    const SimGpuSubmission* s = dritest::holding(sent, {kDirectDispatch, 3, 1, 1});
    ASSERT_NE(s, nullptr);
    const int64_t d1 = dritest::findWords(*s, {kDirectDispatch, 1, 1, 1});
    const int64_t d2 = dritest::findWords(*s, {kDirectDispatch, 2, 1, 1});
    const int64_t d3 = dritest::findWords(*s, {kDirectDispatch, 3, 1, 1});
    ASSERT_GE(d1, 0);
    ASSERT_GT(d2, d1);
    ASSERT_GT(d3, d2);
    const uint32_t same = occurrences(*s, d1, d2, storage);
    EXPECT_EQ(occurrences(*s, 0, d1, storage), same + 1) << "fresh buffer";
    EXPECT_EQ(occurrences(*s, d2, d3, storage), same + 1) << "asked for";
}

// The program reads its work-group count from the count registers. After
// an indirect dispatch loaded them from a buffer, a direct dispatch of
// 1 x 1 x 1 (the counts the indirect one recorded) writes them again, and
// each dispatch sees its own counts.
TEST_F(ComputeDispatchEgl, EachDispatchSeesItsOwnGroupCount) {
    const GLuint counts = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
        "void main() {\n"
        "    v[0] = gl_NumWorkGroups.x; v[1] = gl_NumWorkGroups.y; v[2] = gl_NumWorkGroups.z;\n"
        "}\n");
    ASSERT_NE(counts, 0u);
    g.glUseProgram(counts);
    const uint32_t indirectCounts[3] = {3, 2, 4};
    g.buffer(GL_DISPATCH_INDIRECT_BUFFER, sizeof indirectCounts, indirectCounts);
    for (const bool indirect : {true, false}) {
        SCOPED_TRACE(indirect ? "indirect" : "direct");
        const uint32_t mark = simGpuSubmissionCount();
        if (indirect)
            g.glDispatchComputeIndirect(0);
        else
            g.glDispatchCompute(1, 1, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        const auto* p =
            static_cast<const uint32_t*>(g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 12, GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Words(p, p + 3), indirect ? Words({3, 2, 4}) : Words({1, 1, 1}));
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        if (!indirect) {
            const dritest::Sent sent = dritest::sentSince(mark);
            int64_t at = -1;
            const SimGpuSubmission* s = dispatched(sent, kDirectDispatch, &at);
            ASSERT_NE(s, nullptr);
            EXPECT_TRUE(before(*s, {kGroupCountWrite, 1, 1, 1}, at));
        }
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// A loop bounded by a uniform and left through its condition's break, with
// an if inside: each invocation runs its own number of steps (its bound
// is n plus its index), and the loop ends with the sum of its steps modulo
// m. The instruction limit turns a
// loop that never lets go into a message instead of a hang.
TEST_F(ComputeDispatchEgl, LoopsBoundedAtRunTimeEndAtTheirBreak) {
    const GLuint loops = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 4) in;\n"
        "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
        "uniform uint n;\n"
        "uniform int m;\n"
        "void main() {\n"
        "    int sum = 0, steps = 0;\n"
        "    int bound = int(n + gl_LocalInvocationID.x);\n"
        "    for (int i = 0; i < bound; ++i) {\n"
        "        sum += i;\n"
        "        if (sum >= m) sum -= m;\n"
        "        ++steps;\n"
        "    }\n"
        "    v[2u * gl_LocalInvocationID.x] = uint(sum);\n"
        "    v[2u * gl_LocalInvocationID.x + 1u] = uint(steps);\n"
        "}\n");
    ASSERT_NE(loops, 0u);
    g.glUseProgram(loops);
    simGpuSetInstructionLimit(1u << 20);
    for (const uint32_t n : {0u, 1u, 6u}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const Words fill(8, 0xDEADu);
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
        g.glUniform1ui(g.glGetUniformLocation(loops, "n"), n);
        g.glUniform1i(g.glGetUniformLocation(loops, "m"), 7);
        g.glDispatchCompute(1, 1, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        Words expected;
        for (uint32_t lane = 0; lane < 4; ++lane) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < n + lane; ++i) sum = (sum + i) % 7;
            expected.push_back(sum);
            expected.push_back(n + lane);
        }
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        const auto* p = static_cast<const uint32_t*>(
            g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * fill.size(), GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Words(p, p + fill.size()), expected);
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    simGpuSetInstructionLimit(0);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Subtracting a literal under a condition: the back end is handed an add
// of two constants, of which the instruction takes only one in place.
TEST_F(ComputeDispatchEgl, ALiteralSubtractedUnderAConditionKeepsBothConstants) {
    const GLuint wraps = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Out { int v[]; };\n"
        "uniform int x;\n"
        "void main() {\n"
        "    int s = x;\n"
        "    if (s >= 7) s -= 7;\n"
        "    v[0] = s;\n"
        "}\n");
    ASSERT_NE(wraps, 0u);
    g.glUseProgram(wraps);
    for (const int32_t x : {3, 9, 7}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        const uint32_t fill = 0xDEAD;
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof fill, &fill, GL_DYNAMIC_DRAW);
        g.glUniform1i(g.glGetUniformLocation(wraps, "x"), x);
        g.glDispatchCompute(1, 1, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const auto* p =
            static_cast<const int32_t*>(g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, sizeof fill, GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(*p, x >= 7 ? x - 7 : x);
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Resources whose cache usage changed wait on the server's lists; a
// dispatch flushes them before it runs, as a draw does, and empties the
// lists.
TEST_F(ComputeDispatchEgl, PendingCacheSwitchesAreHandledBeforeTheDispatch) {
    const BufferObject* b = bufferLookup(gl, output);
    const auto* hb = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    ASSERT_TRUE(hb && hb->resource && hb->resource->resource);
    CIL2Server_v7q& server = hwctxOf(gl)->part.server;
    for (const uint32_t family : {RM_USAGE_SWITCH_SWITCHED, RM_USAGE_SWITCH_KEPT}) {
        SCOPED_TRACE(family);
        RM_USAGE_SWITCH_LISTS_V7Q& lists = server.usageSwitch[family];
        ASSERT_TRUE(rmResourceListAppend(lists.l2FlushInvalidate, hb->resource->resource));
        ASSERT_TRUE(rmResourceListAppend(lists.ffc[0], hb->resource->resource));
        g.glDispatchCompute(1, 1, 1);
        EXPECT_EQ(lists.l2FlushInvalidate.count, 0u);
        EXPECT_EQ(lists.ffc[0].count, 0u);
    }
}

// A shader whose information says it reaches the server's compute memory
// has that memory waited for and fenced with each dispatch (as a read of
// unit 0); any other shader leaves it alone. A buffer's resource stands in
// for the memory.
TEST_F(ComputeDispatchEgl, TheComputeMemoryIsSynchronisedForShadersThatReachIt) {
    g.glDispatchCompute(1, 1, 1);
    const ProgramObject* object = programLookup(gl, program);
    HwProgram* record = object ? hwProgramOf(object) : nullptr;
    STM_SHADER_INSTANCE_V7Q* instance = record && record->compute ? record->compute->instance : nullptr;
    ASSERT_NE(instance, nullptr);
    const GLuint memory = g.buffer(GL_COPY_WRITE_BUFFER, 256, nullptr);
    const BufferObject* b = bufferLookup(gl, memory);
    const auto* hb = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    RM_RESOURCE_V7Q* resource = hb && hb->resource ? hb->resource->resource : nullptr;
    ASSERT_TRUE(resource && resource->pSyncInfo);
    HWM_SYNC_RESOURCE_V7Q& sync = *resource->pSyncInfo;
    CIL2Server_v7q& server = hwctxOf(gl)->part.server;
    server.cs.memory = resource;
    for (const uint32_t flags : {0u, uint32_t(STM_SHADER_INFO_COMPUTE_MEMORY)}) {
        SCOPED_TRACE(flags);
        instance->infoFlags = flags;
        sync = HWM_SYNC_RESOURCE_V7Q{};
        g.glDispatchCompute(1, 1, 1);
        const bool synchronised = flags != 0;
        EXPECT_EQ(sync.hasFences, synchronised ? 1u : 0u);
        EXPECT_EQ(sync.readerMask, synchronised ? 1u : 0u);
        EXPECT_EQ(sync.readerValue[0] != 0, synchronised);
    }
    // Without compute memory the flag asks for nothing.
    server.cs.memory = nullptr;
    sync = HWM_SYNC_RESOURCE_V7Q{};
    g.glDispatchCompute(1, 1, 1);
    EXPECT_EQ(sync.hasFences, 0u);
    instance->infoFlags = 0;
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

// Every dispatch may write the storage buffers of its program: vertex
// streams reading them are emitted again even when nothing was rebound.
TEST_F(ComputeDispatchEgl, WrittenStorageBuffersCountAsChanged) {
    g.glDispatchCompute(1, 1, 1);
    const BufferObject* b = bufferLookup(gl, output);
    auto* hb = b ? static_cast<HwBuffer*>(b->hardware) : nullptr;
    ASSERT_NE(hb, nullptr);
    hb->changed = 0;
    g.glDispatchCompute(1, 1, 1);
    EXPECT_EQ(hb->changed, 1);
}

// Compute shaders of GLSL 3.30 with GL_ARB_compute_shader compile; a
// work group of more invocations than one may hold does not; a program
// whose shaders declare no work-group size does not link and has no size
// to tell.
TEST_F(ComputeDispatchEgl, WorkGroupSizesAreCheckedAtCompileAndLink) {
    struct Case {
        const char* name;
        const char* layout;
        bool compiles, links;
        GLint size[3];
    };
    const Case cases[] = {
        {"3.30 with the extension", "layout(local_size_x = 4, local_size_z = 2) in;\n", true, true, {4, 1, 2}},
        {"1024 invocations",
         "layout(local_size_x = 16, local_size_y = 16, local_size_z = 4) in;\n",
         true,
         true,
         {16, 16, 4}},
        {"1352 invocations", "layout(local_size_x = 26, local_size_y = 26, local_size_z = 2) in;\n", false, false, {}},
        {"no size", "", true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text =
            std::string("#version 330\n#extension GL_ARB_compute_shader: enable\n") + c.layout + "void main() {}\n";
        const char* source = text.c_str();
        const GLuint s = g.glCreateShader(GL_COMPUTE_SHADER);
        g.glShaderSource(s, 1, &source, nullptr);
        g.glCompileShader(s);
        GLint ok = 0;
        g.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        EXPECT_EQ(ok != 0, c.compiles);
        const GLuint p = g.glCreateProgram();
        g.glAttachShader(p, s);
        g.glLinkProgram(p);
        g.glGetProgramiv(p, GL_LINK_STATUS, &ok);
        EXPECT_EQ(ok != 0, c.links);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        GLint size[3] = {-1, -1, -1};
        g.glGetProgramiv(p, GL_COMPUTE_WORK_GROUP_SIZE, size);
        if (c.links) {
            EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(Words({uint32_t(size[0]), uint32_t(size[1]), uint32_t(size[2])}),
                      Words({uint32_t(c.size[0]), uint32_t(c.size[1]), uint32_t(c.size[2])}));
        } else {
            EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION));
            EXPECT_EQ(size[0], -1);
        }
        g.glDeleteProgram(p);
    }
}

// The simulated GPU runs the dispatch: every invocation adds a uniform's
// value to the first word of the storage buffer and a local-size multiple
// of it to the second, so the words count the invocations of 4 x 2 x 3
// groups of 2 x 1 x 1, or of the 3 x 2 x 1 groups a buffer names.
TEST_F(ComputeDispatchEgl, TheGpuRunsTheDispatch) {
    const GLuint adds = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 2) in;\n"
        "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
        "uniform uint step;\n"
        "void main() {\n"
        "    atomicAdd(v[0], step);\n"
        "    atomicAdd(v[1], step * gl_WorkGroupSize.x);\n"
        "}\n");
    ASSERT_NE(adds, 0u);
    g.glUseProgram(adds);
    g.glUniform1ui(g.glGetUniformLocation(adds, "step"), 3);
    for (const bool indirect : {false, true}) {
        SCOPED_TRACE(indirect ? "indirect" : "direct");
        const uint32_t start[3] = {1000, 0, 0xDEAD};
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof start, start, GL_DYNAMIC_DRAW);
        if (indirect) {
            const uint32_t counts[3] = {3, 2, 1};
            g.buffer(GL_DISPATCH_INDIRECT_BUFFER, sizeof counts, counts);
            g.glDispatchComputeIndirect(0);
        } else {
            g.glDispatchCompute(4, 2, 3);
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const uint32_t invocations = indirect ? 3 * 2 * 2 : 4 * 2 * 3 * 2;
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        const auto* p = static_cast<const uint32_t*>(
            g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, sizeof start, GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Words(p, p + 3), Words({1000 + 3 * invocations, 6 * invocations, 0xDEAD}));
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// A compute program reads textures through its own texture windows: an
// 8 x 8 r32ui texture at unit 1 read with texelFetch and bound read-only at
// image unit 2 read with imageLoad, and its values as floats at unit 3 read
// with textureLod. Each invocation stores what it read at its place.
// Before, the dispatch did not bring the texture units up to date (the
// compute stage read an empty descriptor) and the GPU had no texture unit
// for the compute stage.
TEST_F(ComputeDispatchEgl, ProgramsReadTexturesAndReadOnlyImages) {
    Words texels(64);
    for (uint32_t i = 0; i < 64; ++i) texels[i] = 5 * i + 3;
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glActiveTexture(GL_TEXTURE1);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 8, 8, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, texels.data());
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The same values as floats at unit 3, for the filtered read.
    std::vector<float> values(texels.begin(), texels.end());
    GLuint floats = 0;
    g.glGenTextures(1, &floats);
    g.glActiveTexture(GL_TEXTURE3);
    g.glBindTexture(GL_TEXTURE_2D, floats);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, 8, 8, 0, GL_RED, GL_FLOAT, values.data());
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindImageTexture(2, texture, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);
    const struct {
        const char* what;
        const char* read;  // of the texel at p
    } cases[] = {
        {"texelFetch", "texelFetch(source, p, 0).x"},
        {"textureLod", "uint(textureLod(values, (vec2(p) + 0.5) / 8.0, 0.0).x)"},
        {"imageLoad", "imageLoad(image, p).x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string(
                                     "#version 430 core\n"
                                     "layout(local_size_x = 8, local_size_y = 4) in;\n"
                                     "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
                                     "layout(binding = 1) uniform usampler2D source;\n"
                                     "layout(binding = 3) uniform sampler2D values;\n"
                                     "layout(r32ui, binding = 2) readonly uniform uimage2D image;\n"
                                     "void main() {\n"
                                     "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                                     "    v[p.y * 8 + p.x] = ") +
                                 c.read + ";\n}\n";
        const GLuint reads = g.program(text.c_str());
        ASSERT_NE(reads, 0u);
        g.glUseProgram(reads);
        const Words fill(64, 0xDEADu);
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
        g.glDispatchCompute(1, 2, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const auto* p = static_cast<const uint32_t*>(
            g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * fill.size(), GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Words(p, p + fill.size()), texels);
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        g.glDeleteProgram(reads);
        EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
    }
    g.glDeleteTextures(1, &texture);
    g.glDeleteTextures(1, &floats);
}

// A compute program's size queries answer what is bound: imageSize of a
// 2D image and of a layer range of a 2D array (width, height, layers), and
// the length of the output block's unsized array, from the buffer's size.
TEST_F(ComputeDispatchEgl, SizeQueriesAnswerTheBoundImagesAndBuffers) {
    GLuint flat = 0, layered = 0;
    g.glGenTextures(1, &flat);
    g.glBindTexture(GL_TEXTURE_2D, flat);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 8, 4, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    g.glGenTextures(1, &layered);
    g.glBindTexture(GL_TEXTURE_2D_ARRAY, layered);
    g.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 6, 10, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.glBindImageTexture(1, flat, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);
    g.glBindImageTexture(2, layered, 0, GL_TRUE, 0, GL_READ_ONLY, GL_RGBA8);
    const GLuint sizes = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 1) in;\n"
        "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
        "layout(r32ui, binding = 1) readonly uniform uimage2D plain;\n"
        "layout(rgba8, binding = 2) readonly uniform image2DArray layered;\n"
        "void main() {\n"
        "    ivec2 f = imageSize(plain);\n"
        "    ivec3 l = imageSize(layered);\n"
        "    v[0] = uint(f.x); v[1] = uint(f.y);\n"
        "    v[2] = uint(l.x); v[3] = uint(l.y); v[4] = uint(l.z);\n"
        "    v[5] = uint(v.length());\n"
        "}\n");
    ASSERT_NE(sizes, 0u);
    g.glUseProgram(sizes);
    const Words fill(24, 0xDEADu);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
    g.glDispatchCompute(1, 1, 1);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const auto* p =
        static_cast<const uint32_t*>(g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * 6, GL_MAP_READ_BIT));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Words(p, p + 6), (Words{8, 4, 6, 10, 3, 24}));
    g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    g.glDeleteProgram(sizes);
    g.glDeleteTextures(1, &flat);
    g.glDeleteTextures(1, &layered);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Atomic-counter buffers reach the compute stage as storage, beside a
// storage block: each of the 4 x 3 groups of 8 x 4 invocations counts
// itself in the counter at offset 4 of the buffer at binding 1.
TEST_F(ComputeDispatchEgl, AtomicCountersCountTheInvocations) {
    const GLuint counts = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 8, local_size_y = 4) in;\n"
        "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
        "layout(binding = 1, offset = 4) uniform atomic_uint n;\n"
        "void main() {\n"
        "    atomicCounterIncrement(n);\n"
        "    atomicAdd(v[0], 1u);\n"
        "}\n");
    ASSERT_NE(counts, 0u);
    g.glUseProgram(counts);
    const uint32_t zero[2] = {0, 0}, start[3] = {7, 100, 9};
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, sizeof zero, zero, GL_DYNAMIC_DRAW);
    const GLuint atomics = g.buffer(GL_ATOMIC_COUNTER_BUFFER, sizeof start, start);
    g.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 1, atomics);
    g.glDispatchCompute(4, 3, 1);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const auto contents = [&](GLenum target, GLuint buffer, uint32_t words) {
        g.glBindBuffer(target, buffer);
        const auto* p = static_cast<const uint32_t*>(g.glMapBufferRange(target, 0, 4 * words, GL_MAP_READ_BIT));
        Words w = p ? Words(p, p + words) : Words();
        g.glUnmapBuffer(target);
        return w;
    };
    EXPECT_EQ(contents(GL_ATOMIC_COUNTER_BUFFER, atomics, 3), Words({7, 100 + 4 * 3 * 8 * 4, 9}));
    EXPECT_EQ(contents(GL_SHADER_STORAGE_BUFFER, output, 1), Words({4 * 3 * 8 * 4}));
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Each invocation of the 32 x 8 grid of the fixture's program writes its
// index within its group of 8 x 4 at its global place.
TEST_F(ComputeDispatchEgl, InvocationsSeeTheirIds) {
    const Words fill(32 * 8, 0xDEADu);
    g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
    g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
    g.glDispatchCompute(4, 2, 1);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    Words expected(32 * 8);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 32; ++x) expected[y * 32 + x] = (y % 4) * 8 + x % 8;
    const auto* p =
        static_cast<const uint32_t*>(g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * fill.size(), GL_MAP_READ_BIT));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Words(p, p + fill.size()), expected);
    g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Eight atomic counters of one buffer count the invocations whose ids meet
// eight conditions: bit operations, comparisons of the ids with each other
// and with half the extent of the grid, joined with && and ||. The counts
// match the ones worked out here, for local and global ids.
TEST_F(ComputeDispatchEgl, ConditionsOnIdsCountLikeTheCpu) {
    struct Case {
        const char* name;
        bool global;
        uint32_t local[3], groups[3];
    };
    const Case cases[] = {
        {"local ids 8x8x8", false, {8, 8, 8}, {1, 1, 1}},
        {"local ids 4x2x3, 2x3x1 groups", false, {4, 2, 3}, {2, 3, 1}},
        {"global ids 2x2x2, 4x4x4 groups", true, {2, 2, 2}, {4, 4, 4}},
        {"global ids 7x1x1, 1x7x7 groups", true, {7, 1, 1}, {1, 7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text =
            "#version 330\n#extension GL_ARB_compute_shader : enable\n"
            "#extension GL_ARB_shader_atomic_counters: require\n";
        if (c.global) text += "#define GLOBAL_ID_TEST\n";
        text += "layout(local_size_x = " + std::to_string(c.local[0]) +
                ", local_size_y = " + std::to_string(c.local[1]) + ", local_size_z = " + std::to_string(c.local[2]) +
                ") in;\n";
        for (int i = 0; i < 8; ++i) text += "layout(binding = 0) uniform atomic_uint a" + std::to_string(i) + ";\n";
        text +=
            "#ifdef GLOBAL_ID_TEST\n"
            "#define ID_VAR gl_GlobalInvocationID\n"
            "#define ID_DIM(a) (gl_NumWorkGroups.a * gl_WorkGroupSize.a)\n"
            "#else\n"
            "#define ID_VAR gl_LocalInvocationID\n"
            "#define ID_DIM(a) (gl_WorkGroupSize.a)\n"
            "#endif\n"
            "void main() {\n"
            "    uint x = ID_VAR.x; uint y = ID_VAR.y; uint z = ID_VAR.z;\n"
            "    uint hx = ID_DIM(x) / 2u; uint hy = ID_DIM(y) / 2u; uint hz = ID_DIM(z) / 2u;\n"
            "    if (((x & y) & z) == 0u) atomicCounterIncrement(a0);\n"
            "    if (((x | y) | z) == 7u) atomicCounterIncrement(a1);\n"
            "    if (x == y && y == z) atomicCounterIncrement(a2);\n"
            "    if (x != y && y != z && x != z) atomicCounterIncrement(a3);\n"
            "    if (((x & y) & z) == 2u) atomicCounterIncrement(a4);\n"
            "    if (((x | y) | z) == 5u) atomicCounterIncrement(a5);\n"
            "    if (x < hx && y < hy && z < hz) atomicCounterIncrement(a6);\n"
            "    if (x >= hx || y >= hy || z >= hz) atomicCounterIncrement(a7);\n"
            "}\n";
        const GLuint ids = g.program(text.c_str());
        ASSERT_NE(ids, 0u);
        g.glUseProgram(ids);
        const uint32_t zero[8] = {};
        const GLuint atomics = g.buffer(GL_ATOMIC_COUNTER_BUFFER, sizeof zero, zero);
        g.glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, atomics);
        g.glDispatchCompute(c.groups[0], c.groups[1], c.groups[2]);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        uint32_t extent[3], half[3];
        for (int i = 0; i < 3; ++i) {
            extent[i] = c.local[i] * c.groups[i];
            half[i] = (c.global ? extent[i] : c.local[i]) / 2;
        }
        Words expected(8, 0);
        for (uint32_t gz = 0; gz < extent[2]; ++gz)
            for (uint32_t gy = 0; gy < extent[1]; ++gy)
                for (uint32_t gx = 0; gx < extent[0]; ++gx) {
                    const uint32_t x = c.global ? gx : gx % c.local[0], y = c.global ? gy : gy % c.local[1],
                                   z = c.global ? gz : gz % c.local[2];
                    expected[0] += (x & y & z) == 0;
                    expected[1] += (x | y | z) == 7;
                    expected[2] += x == y && y == z;
                    expected[3] += x != y && y != z && x != z;
                    expected[4] += (x & y & z) == 2;
                    expected[5] += (x | y | z) == 5;
                    expected[6] += x < half[0] && y < half[1] && z < half[2];
                    expected[7] += x >= half[0] || y >= half[1] || z >= half[2];
                }
        g.glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, atomics);
        const auto* p =
            static_cast<const uint32_t*>(g.glMapBufferRange(GL_ATOMIC_COUNTER_BUFFER, 0, sizeof zero, GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Words(p, p + 8), expected);
        g.glUnmapBuffer(GL_ATOMIC_COUNTER_BUFFER);
        g.glDeleteProgram(ids);
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// A compute shader whose array does not fit the registers keeps part of it
// in private memory: the back end reports the bytes each invocation uses,
// and the dispatch sizes the context's scratch allocation from them and
// sends it with the code, the storage buffer and the dispatch, direct or
// indirect. A shader that keeps everything in registers gets none.
TEST_F(ComputeDispatchEgl, AShaderThatSpillsGetsItsScratchMemory) {
    const STM_SHADER_INSTANCE_V7Q* plain = computeInstance(gl, program);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(plain->pShaderInfo, nullptr);
    EXPECT_EQ(static_cast<const ScmShaderInfo*>(plain->pShaderInfo)->scratchBytes, 0u);
    g.glDispatchCompute(1, 1, 1);
    g.glFlush();
    const HwContext* hw = hwctxOf(gl);
    EXPECT_EQ(hw->scratch.allocation[0].hAllocation, nullptr);

    const GLuint spills = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 8) in;\n"
        "layout(std430, binding = 0) buffer Out { float v[]; };\n"
        "uniform int k;\n"
        "void main() {\n"
        "    float a[256];\n"
        "    for (int i = 0; i < 256; ++i) a[i] = float(i) * v[i];\n"
        "    v[gl_GlobalInvocationID.x] = a[k] + a[255 - k];\n"
        "}\n");
    ASSERT_NE(spills, 0u);
    g.glUseProgram(spills);
    const STM_SHADER_INSTANCE_V7Q* instance = computeInstance(gl, spills);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->pShaderInfo, nullptr);
    const uint32_t bytes = static_cast<const ScmShaderInfo*>(instance->pShaderInfo)->scratchBytes;
    EXPECT_GT(bytes, 0u);
    const uint32_t counts[3] = {4, 2, 1};
    const GLuint indirect = g.buffer(GL_DISPATCH_INDIRECT_BUFFER, sizeof counts, counts);
    for (const bool viaBuffer : {false, true}) {
        SCOPED_TRACE(viaBuffer ? "indirect" : "direct");
        const uint32_t start = simGpuSubmissionCount();
        if (viaBuffer) {
            g.glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, indirect);
            g.glDispatchComputeIndirect(0);
        } else {
            g.glDispatchCompute(4, 2, 1);
        }
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        g.glFlush();
        const dritest::Sent sent = dritest::sentSince(start);
        int64_t at = -1;
        const SimGpuSubmission* s = dispatched(sent, viaBuffer ? kIndirectDispatch : kDirectDispatch, &at);
        ASSERT_NE(s, nullptr);
        // Slot 0 of the requests: the 32-bit slots of an invocation.
        EXPECT_EQ(hw->scratch.requests[0], (bytes + 3) / 4);
        const MM_ALLOCATION_V7Q& scratch = hw->scratch.allocation[0];
        ASSERT_NE(scratch.hAllocation, nullptr);
        EXPECT_TRUE(lists(*s, mmGetKMHandle(scratch.hAllocation)));
        EXPECT_TRUE(lists(*s, handleOf(instance->pCodeResource)));
        EXPECT_TRUE(lists(*s, bufferHandle(gl, output)));
    }
    g.glDeleteProgram(spills);
}

// An array too large for the registers lives in each invocation's private
// memory: vec4 elements written and read back at indices known only at run
// time, one component and runs of components, come back as the CPU computes
// them, each invocation with its own copy.
TEST_F(ComputeDispatchEgl, PrivateArraysHoldWhatEachInvocationWrote) {
    const GLuint arrays = g.program(
        "#version 430 core\n"
        "layout(local_size_x = 4) in;\n"
        "layout(std430, binding = 0) buffer Out { float v[]; };\n"
        "uniform int k;\n"
        "void main() {\n"
        "    vec4 a[64];\n"
        "    float id = float(gl_GlobalInvocationID.x);\n"
        "    for (int i = 0; i < 64; ++i) a[i] = vec4(i, 2 * i, 3 * i, 4 * i) + id * 1000.0;\n"
        "    a[k + 1].y = -1.0;\n"
        "    a[k + 2].zw = vec2(-2.0, -3.0);\n"
        "    uint at = 8u * gl_GlobalInvocationID.x;\n"
        "    v[at] = a[k].x;\n"
        "    v[at + 1u] = a[k].y;\n"
        "    v[at + 2u] = a[k + 1].y;\n"
        "    vec2 yz = a[k + 1].yz;\n"
        "    v[at + 3u] = yz.x;\n"
        "    v[at + 4u] = yz.y;\n"
        "    vec4 w = a[k + 2];\n"
        "    v[at + 5u] = w.y;\n"
        "    v[at + 6u] = w.z;\n"
        "    v[at + 7u] = w.w;\n"
        "}\n");
    ASSERT_NE(arrays, 0u);
    g.glUseProgram(arrays);
    simGpuSetInstructionLimit(1u << 22);
    constexpr uint32_t kInvocations = 8;
    for (const int k : {5, 61}) {
        SCOPED_TRACE("k = " + std::to_string(k));
        const std::vector<float> fill(8 * kInvocations, 7.0f);
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
        g.glUniform1i(g.glGetUniformLocation(arrays, "k"), k);
        g.glDispatchCompute(2, 1, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        std::vector<float> expected;
        for (uint32_t id = 0; id < kInvocations; ++id) {
            const float base = 1000.0f * float(id);
            const float f = float(k);
            expected.insert(expected.end(), {f + base, 2 * f + base, -1.0f, -1.0f, 3 * (f + 1) + base,
                                             2 * (f + 2) + base, -2.0f, -3.0f});
        }
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        const auto* p = static_cast<const float*>(
            g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * fill.size(), GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::vector<float>(p, p + fill.size()), expected);
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    simGpuSetInstructionLimit(0);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
    g.glDeleteProgram(arrays);
}

// Control flow that leaves loops early, each invocation its own way: a
// return from nested loops of a called function and of main, a break under
// a nested condition, and a condition of two comparisons read as a number
// (a compare gives a mask of all ones where it holds).
// Eight invocations each write v[id] (and main's return case v[8 + id]);
// x is a uniform, expected gives the words for each x.
TEST_F(ComputeDispatchEgl, EarlyExitsFromLoopsLeaveEachInvocationWhereTheCpuWould) {
    struct Case {
        const char* name;
        const char* body;
        std::function<Words(uint32_t x)> expected;
    };
    const Case cases[] = {
        {"return from nested loops",
         "uint find(uint t) {\n"
         "    for (uint i = 0u; i < 4u; ++i)\n"
         "        for (uint j = 0u; j < 4u; ++j)\n"
         "            if (i * 4u + j == t) return i * 10u + j;\n"
         "    return 99u;\n"
         "}\n"
         "void main() {\n"
         "    uint id = gl_LocalInvocationID.x;\n"
         "    v[id] = find(id * x);\n"
         "    for (uint k = 0u; k < 8u; ++k) {\n"
         "        while (true) {\n"
         "            if (k == id && k < x) return;\n"
         "            break;\n"
         "        }\n"
         "    }\n"
         "    v[8u + id] = 77u;\n"
         "}\n",
         [](uint32_t x) {
             Words w(16, 0xDEADu);
             for (uint32_t id = 0; id < 8; ++id) {
                 const uint32_t t = id * x;
                 w[id] = t < 16 ? t / 4 * 10 + t % 4 : 99;
                 if (id >= x) w[8 + id] = 77;
             }
             return w;
         }},
        {"break under a nested condition",
         "void main() {\n"
         "    uint id = gl_LocalInvocationID.x;\n"
         "    uint colour = 0u;\n"
         "    uint j = 0u;\n"
         "    for (uint i = 0u; i < 4u; ++i) {\n"
         "        colour = 1u;\n"
         "        if (i >= 2u) {\n"
         "            j++;\n"
         "            if (x == 1u || j == id) {\n"
         "                colour = 2u;\n"
         "                break;\n"
         "            }\n"
         "        }\n"
         "    }\n"
         "    v[id] = colour * 100u + j;\n"
         "}\n",
         [](uint32_t x) {
             Words w(16, 0xDEADu);
             for (uint32_t id = 0; id < 8; ++id) {
                 uint32_t colour = 0, j = 0;
                 for (uint32_t i = 0; i < 4; ++i) {
                     colour = 1;
                     if (i >= 2) {
                         ++j;
                         if (x == 1 || j == id) {
                             colour = 2;
                             break;
                         }
                     }
                 }
                 w[id] = colour * 100 + j;
             }
             return w;
         }},
        {"two comparisons as a number",
         "void main() {\n"
         "    uint id = gl_LocalInvocationID.x;\n"
         "    float one = float(x == id || x + 1u == id);\n"
         "    v[id] = uint(one * 10.0);\n"
         "}\n",
         [](uint32_t x) {
             Words w(16, 0xDEADu);
             for (uint32_t id = 0; id < 8; ++id) w[id] = (x == id || x + 1 == id) ? 10 : 0;
             return w;
         }},
    };
    simGpuSetInstructionLimit(1u << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(
                                     "#version 430 core\n"
                                     "layout(local_size_x = 8) in;\n"
                                     "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
                                     "uniform uint x;\n") +
                                 c.body;
        const GLuint exits = g.program(text.c_str());
        ASSERT_NE(exits, 0u);
        g.glUseProgram(exits);
        for (const uint32_t x : {0u, 1u, 2u, 3u}) {
            SCOPED_TRACE("x = " + std::to_string(x));
            const Words fill(16, 0xDEADu);
            g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
            g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
            g.glUniform1ui(g.glGetUniformLocation(exits, "x"), x);
            g.glDispatchCompute(1, 1, 1);
            ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
            const auto* p = static_cast<const uint32_t*>(
                g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * fill.size(), GL_MAP_READ_BIT));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(Words(p, p + fill.size()), c.expected(x));
            g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        }
        g.glDeleteProgram(exits);
    }
    simGpuSetInstructionLimit(0);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Programs that read uniforms or a storage block store into images: the
// driver binds a stage's images after its uniform storage slot and its
// storage views, and the elements of an image array at consecutive slots.
// Each invocation writes its texel of a 4 x 2 rgba8 texture at each image
// unit. Before, the image of a program with uniforms was bound one slot past
// the view its code names (the store went nowhere), and the second element
// of an array two slots past the first's.
TEST_F(ComputeDispatchEgl, ImagesAreBoundAtTheViewsTheCodeNames) {
    const struct {
        const char* what;
        const char* declarations;
        const char* store;
        int units;
    } cases[] = {
        {"a uniform", "writeonly uniform image2D image;\nuniform vec4 colour;\n", "imageStore(image, p, colour);\n", 1},
        {"a uniform and a storage block",
         "layout(std430, binding = 0) buffer Out { uint v[]; };\nwriteonly uniform image2D image;\nuniform vec4 "
         "colour;\n",
         "imageStore(image, p, colour);\nv[0] = 1u;\n", 1},
        {"an image array", "writeonly uniform image2D images[2];\nuniform vec4 colour;\n",
         "imageStore(images[0], p, colour);\nimageStore(images[1], p, colour);\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = std::string("#version 430 core\nlayout(local_size_x = 1) in;\n") + c.declarations +
                                 "void main() {\nivec2 p = ivec2(gl_GlobalInvocationID.xy);\n" + c.store + "}\n";
        const GLuint stores = g.program(text.c_str());
        ASSERT_NE(stores, 0u);
        g.glUseProgram(stores);
        GLuint textures[2] = {};
        g.glGenTextures(c.units, textures);
        const Words white(8, 0xFFFFFFFFu);
        for (int k = 0; k < c.units; ++k) {
            g.glBindTexture(GL_TEXTURE_2D, textures[k]);
            g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, white.data());
            g.glBindImageTexture(k, textures[k], 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
            const std::string name = c.units > 1 ? "images[" + std::to_string(k) + "]" : "image";
            g.glUniform1i(g.glGetUniformLocation(stores, name.c_str()), k);
        }
        g.glUniform4f(g.glGetUniformLocation(stores, "colour"), 1.0f, 0.0f, 1.0f, 0.0f);
        g.glDispatchCompute(4, 2, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        for (int k = 0; k < c.units; ++k) {
            SCOPED_TRACE("unit " + std::to_string(k));
            Words texels(8, 0);
            g.glBindTexture(GL_TEXTURE_2D, textures[k]);
            g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            EXPECT_EQ(texels, Words(8, 0x00FF00FFu));
        }
        g.glDeleteTextures(c.units, textures);
        g.glDeleteProgram(stores);
    }
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Images of a program each take their own slot in the program's order: one
// read through a texture slot (read-only, its format declared) before the
// one stored into, each at an image unit of its own, the stored one a
// framebuffer's colour attachment cleared before. Before, the read image
// took its slot without counting it, and the stored one was bound at the
// same slot: the store went to the image read.
TEST_F(ComputeDispatchEgl, EachImageTakesASlotOfItsOwn) {
    const GLuint stores = g.program(
        "#version 430 core\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
        "layout(rgba8) readonly uniform image2D source;\n"
        "writeonly uniform image2D target;\n"
        "void main() {\n"
        "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
        "    imageStore(target, p, imageLoad(source, p) + vec4(0.0, 0.0, 1.0, 0.0));\n"
        "}\n");
    ASSERT_NE(stores, 0u);
    GLuint textures[2] = {}, framebuffer = 0;
    g.glGenTextures(2, textures);
    const Words red(8, 0xFF0000FFu);
    for (const GLuint t : textures) {
        g.glBindTexture(GL_TEXTURE_2D, t);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    }
    g.glGenFramebuffers(1, &framebuffer);
    g.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0);
    g.glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    g.glClear(GL_COLOR_BUFFER_BIT);
    g.glUseProgram(stores);
    g.glBindImageTexture(0, textures[0], 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA8);
    g.glBindImageTexture(1, textures[1], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    g.glUniform1i(g.glGetUniformLocation(stores, "target"), 0);
    g.glUniform1i(g.glGetUniformLocation(stores, "source"), 1);
    g.glDispatchCompute(1, 1, 1);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // Red from the source, blue added.
    Words read(8, 0);
    g.glReadPixels(0, 0, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, Words(8, 0xFFFF00FFu)) << "the target through the framebuffer";
    Words texels(8, 0);
    g.glBindTexture(GL_TEXTURE_2D, textures[1]);
    g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, red) << "the source";
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &framebuffer);
    g.glDeleteTextures(2, textures);
    g.glDeleteProgram(stores);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Images with formats handed to functions of the shader: the parameters
// name the arguments' views, the function called for two images reaching
// each. Before, the front end refused every such call ("image formats
// must match"), and the writer had no view for an image parameter.
TEST_F(ComputeDispatchEgl, ImagesHandedToFunctionsReachTheirViews) {
    const GLuint copies = g.program(
        "#version 430 core\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
        "layout(rgba8) readonly uniform image2D source;\n"
        "layout(rgba8) writeonly uniform image2D first;\n"
        "layout(rgba8) writeonly uniform image2D second;\n"
        "vec4 get(readonly image2D i, ivec2 p) { return imageLoad(i, p); }\n"
        "void put(writeonly image2D i, ivec2 p, vec4 v) { imageStore(i, p, v); }\n"
        "void main() {\n"
        "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
        "    vec4 v = get(source, p);\n"
        "    put(first, p, v.bgra);\n"
        "    put(second, p, v + vec4(0.0, 1.0, 0.0, 0.0));\n"
        "}\n");
    ASSERT_NE(copies, 0u);
    GLuint textures[3] = {};
    g.glGenTextures(3, textures);
    const Words red(8, 0xFF0000FFu), zeros(8, 0);
    for (int k = 0; k < 3; ++k) {
        g.glBindTexture(GL_TEXTURE_2D, textures[k]);
        g.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, k ? zeros.data() : red.data());
    }
    g.glUseProgram(copies);
    const char* const names[] = {"source", "first", "second"};
    for (int k = 0; k < 3; ++k) {
        g.glBindImageTexture(GLuint(k), textures[k], 0, GL_FALSE, 0, k ? GL_WRITE_ONLY : GL_READ_ONLY, GL_RGBA8);
        g.glUniform1i(g.glGetUniformLocation(copies, names[k]), k);
    }
    g.glDispatchCompute(1, 1, 1);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    // Red (bytes R, G, B, A = FF, 00, 00, FF) with its red and blue
    // swapped, and with green added.
    const uint32_t expected[3] = {0xFF0000FFu, 0xFFFF0000u, 0xFF00FFFFu};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        Words texels(8, 0);
        g.glBindTexture(GL_TEXTURE_2D, textures[k]);
        g.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(texels, Words(8, expected[k]));
    }
    g.glDeleteTextures(3, textures);
    g.glDeleteProgram(copies);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// One layer of a multisample array texture bound to an image unit by
// itself (not layered) is read through an image2DMSArray at layer 0: each
// sample of the layer bound, as a layered binding reads it at the layer.
TEST_F(ComputeDispatchEgl, OneLayerOfAMultisampleArrayReadsEachSample) {
    const GLuint fill = g.program(
        "#version 430 core\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
        "layout(rgba32f) writeonly uniform image2DMSArray target;\n"
        "uniform int layers;\nuniform float named;\n"
        "void main() {\n"
        "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
        "    for (int layer = 0; layer < layers; ++layer)\n"
        "        for (int s = 0; s < 2; ++s) imageStore(target, ivec3(p, layer), s, vec4(p, named + float(layer), "
        "s));\n"
        "}\n");
    // Each reads the samples of its invocation's pixel; the second through
    // a multisample image of no layers, and stores 33 after it.
    const GLuint reads[2] = {
        g.program("#version 430 core\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
                  "layout(rgba32f) readonly uniform image2DMSArray source;\nuniform int layer;\n"
                  "layout(std430, binding = 0) buffer Out { vec4 v[]; };\n"
                  "void main() {\n"
                  "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                  "    uint at = gl_LocalInvocationIndex * 2u;\n"
                  "    for (int s = 0; s < 2; ++s) v[at + uint(s)] = imageLoad(source, ivec3(p, layer), s);\n"
                  "}\n"),
        g.program("#version 430 core\nlayout(local_size_x = 4, local_size_y = 2) in;\n"
                  "layout(rgba32f) uniform image2DMS source;\nuniform int layer;\n"
                  "layout(std430, binding = 0) buffer Out { vec4 v[]; };\n"
                  "void main() {\n"
                  "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                  "    uint at = gl_LocalInvocationIndex * 2u;\n"
                  "    for (int s = 0; s < 2; ++s) {\n"
                  "        v[at + uint(s)] = imageLoad(source, p, s);\n"
                  "        imageStore(source, p, s, vec4(33.0));\n"
                  "    }\n"
                  "}\n")};
    ASSERT_NE(fill, 0u);
    ASSERT_NE(reads[0], 0u);
    ASSERT_NE(reads[1], 0u);
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, texture);
    g.glTexImage3DMultisample(GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 2, GL_RGBA32F, 8, 16, 6, GL_TRUE);
    g.glUseProgram(fill);
    g.glBindImageTexture(0, texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RGBA32F);
    g.glUniform1i(g.glGetUniformLocation(fill, "target"), 0);
    g.glUniform1i(g.glGetUniformLocation(fill, "layers"), 6);
    g.glUniform1f(g.glGetUniformLocation(fill, "named"), 0.0f);
    g.glDispatchCompute(1, 1, 1);
    // Layer 2 again through a binding of it alone, the layers named 10 on.
    g.glBindImageTexture(0, texture, 0, GL_FALSE, 5, GL_WRITE_ONLY, GL_RGBA32F);
    g.glUniform1i(g.glGetUniformLocation(fill, "layers"), 1);
    g.glUniform1f(g.glGetUniformLocation(fill, "named"), 12.0f);
    g.glDispatchCompute(1, 1, 1);
    ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    const GLuint out = g.buffer(GL_SHADER_STORAGE_BUFFER, 16 * 16, nullptr);
    g.glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, out);
    const struct {
        const char* what;
        int program;
        GLboolean layered;
        int bound, read;  // the layer bound (not layered) and the one the code names
        float named;      // the third component the fill stored there
    } rows[] = {{"layered", 0, GL_TRUE, 0, 1, 1.0f},
                {"layer 1 alone", 0, GL_FALSE, 1, 0, 1.0f},
                {"layer 5 alone", 0, GL_FALSE, 5, 0, 12.0f},
                {"layer 5 of a layered binding", 0, GL_TRUE, 0, 5, 12.0f},
                {"layer 4 alone without layers", 1, GL_FALSE, 4, 0, 4.0f},
                {"layer 4 again, stored by the one before", 0, GL_TRUE, 0, 4, 33.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const GLuint read = reads[r.program];
        g.glUseProgram(read);
        g.glUniform1i(g.glGetUniformLocation(read, "source"), 1);
        g.glBindImageTexture(1, texture, 0, r.layered, r.bound, r.program ? GL_READ_WRITE : GL_READ_ONLY, GL_RGBA32F);
        g.glUniform1i(g.glGetUniformLocation(read, "layer"), r.read);
        g.glDispatchCompute(1, 1, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        const float* v =
            static_cast<const float*>(g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 16 * 16, GL_MAP_READ_BIT));
        ASSERT_NE(v, nullptr);
        for (int k = 0; k < 16; ++k) {
            const int invocation = k / 2;
            const bool stored = r.named == 33.0f;
            const float expected[4] = {stored ? 33.0f : float(invocation % 4), stored ? 33.0f : float(invocation / 4),
                                       r.named, stored ? 33.0f : float(k % 2)};
            EXPECT_EQ(std::vector<float>(v + 4 * k, v + 4 * k + 4), std::vector<float>(expected, expected + 4))
                << "invocation " << invocation << ", sample " << k % 2;
        }
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
    }
    g.glDeleteTextures(1, &texture);
    g.glDeleteProgram(fill);
    g.glDeleteProgram(reads[0]);
    g.glDeleteProgram(reads[1]);
    EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
}

// Two image variables bound to one unit name the same memory: a value
// stored through one and read back through the other in the same
// invocation is the value stored, and a store after that read keeps its
// place. Before, the scheduler took accesses through different views as
// unrelated (the load moved above the store) and a variable only read went
// through the sampler, whose reads do not see the shader's stores.
TEST_F(ComputeDispatchEgl, ImageVariablesSharingAUnitSeeEachOthersStores) {
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    const Words zeros(32, 0);
    g.glTexImage2D(GL_TEXTURE_2D, 0, GL_R32UI, 8, 4, 0, GL_RED_INTEGER, GL_UNSIGNED_INT, zeros.data());
    g.glBindImageTexture(0, texture, 0, GL_FALSE, 0, GL_READ_WRITE, GL_R32UI);
    const char* const qualifiers[] = {"", "readonly", "coherent"};
    for (const char* q : qualifiers) {
        SCOPED_TRACE(std::string("the variable read: '") + q + "'");
        const std::string text = std::string(
                                     "#version 430 core\n"
                                     "layout(local_size_x = 8, local_size_y = 4) in;\n"
                                     "layout(std430, binding = 0) buffer Out { uint v[]; };\n"
                                     "layout(r32ui) uniform uimage2D written;\n"
                                     "layout(r32ui) ") +
                                 q +
                                 " uniform uimage2D read;\n"
                                 "void main() {\n"
                                 "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                                 "    uint i = uint(p.y * 8 + p.x);\n"
                                 "    imageStore(written, p, uvec4(3u * i + 1u));\n"
                                 "    uint first = imageLoad(read, p).x;\n"
                                 "    imageStore(written, p, uvec4(first + 100u));\n"
                                 "    v[i] = first * 1000u + imageLoad(read, p).x;\n"
                                 "}\n";
        const GLuint program = g.program(text.c_str());
        ASSERT_NE(program, 0u);
        g.glUseProgram(program);
        g.glUniform1i(g.glGetUniformLocation(program, "written"), 0);
        g.glUniform1i(g.glGetUniformLocation(program, "read"), 0);
        const Words fill(32, 0xDEADu);
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
        g.glDispatchCompute(1, 1, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        Words expected(32);
        for (uint32_t i = 0; i < 32; ++i) expected[i] = (3 * i + 1) * 1000 + 3 * i + 101;
        const auto* p = static_cast<const uint32_t*>(
            g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * fill.size(), GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Words(p, p + fill.size()), expected);
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        g.glDeleteProgram(program);
        EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
    }
    g.glDeleteTextures(1, &texture);
}

// Loads of a read-only image: the texels of a 4 x 2 image at the first
// four invocations of each row, and past its right edge at the four after:
// there a texel of zeros in the image's format, whose missing alpha is one.
// The image unit's format stands for the texture's by its size: a texture
// whose format is not of the unit's size, or is no image format, is read as
// no image (zeros). Before, a load past the edge gave an alpha of zero for
// every format, and a texture of another size was read through the unit's
// format as if it fitted.
TEST_F(ComputeDispatchEgl, ImageLoadsOutsideOrOfIncompatibleTexturesReadZeros) {
    const struct {
        const char* what;
        GLenum internal, format, type;  // the texture's
        GLenum unit;                    // the image unit's format
        const char* image;              // the declaration
        const char* bits;               // the texel as four words
        Words inside, outside;
    } cases[] = {
        {"r32f",
         GL_R32F,
         GL_RED,
         GL_FLOAT,
         GL_R32F,
         "layout(r32f) readonly uniform image2D",
         "floatBitsToUint",
         {0x40400000u, 0, 0, 0x3F800000u},
         {0, 0, 0, 0x3F800000u}},
        {"rgba32f",
         GL_RGBA32F,
         GL_RGBA,
         GL_FLOAT,
         GL_RGBA32F,
         "layout(rgba32f) readonly uniform image2D",
         "floatBitsToUint",
         {0x40400000u, 0x40400000u, 0x40400000u, 0x40400000u},
         {0, 0, 0, 0}},
        {"rg32ui",
         GL_RG32UI,
         GL_RG_INTEGER,
         GL_UNSIGNED_INT,
         GL_RG32UI,
         "layout(rg32ui) readonly uniform uimage2D",
         "uvec4",
         {3, 3, 0, 1},
         {0, 0, 0, 1}},
        {"rgba8 through r32ui",
         GL_RGBA8,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         GL_R32UI,
         "layout(r32ui) readonly uniform uimage2D",
         "uvec4",
         {0x03030303u, 0, 0, 1},
         {0, 0, 0, 1}},
        {"rgba8 through rg32ui",
         GL_RGBA8,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         GL_RG32UI,
         "layout(rg32ui) readonly uniform uimage2D",
         "uvec4",
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
        {"rgb8 through rgba8ui",
         GL_RGB8,
         GL_RGB,
         GL_UNSIGNED_BYTE,
         GL_RGBA8UI,
         "layout(rgba8ui) readonly uniform uimage2D",
         "uvec4",
         {0, 0, 0, 0},
         {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GLuint texture = 0;
        g.glGenTextures(1, &texture);
        g.glBindTexture(GL_TEXTURE_2D, texture);
        std::vector<uint8_t> texels(4 * 2 * 16);
        const float three = 3.0f;
        for (size_t k = 0; k < texels.size(); ++k)
            texels[k] = c.type == GL_FLOAT          ? reinterpret_cast<const uint8_t*>(&three)[k % 4]
                        : c.type == GL_UNSIGNED_INT ? (k % 4 ? 0 : 3)
                                                    : 3;
        g.glTexImage2D(GL_TEXTURE_2D, 0, c.internal, 4, 2, 0, c.format, c.type, texels.data());
        g.glBindImageTexture(1, texture, 0, GL_FALSE, 0, GL_READ_ONLY, c.unit);
        const std::string text = std::string(
                                     "#version 430 core\n"
                                     "layout(local_size_x = 8, local_size_y = 2) in;\n"
                                     "layout(std430, binding = 0) buffer Out { uvec4 v[]; };\n"
                                     "layout(binding = 1) ") +
                                 c.image +
                                 " image;\n"
                                 "void main() {\n"
                                 "    ivec2 p = ivec2(gl_GlobalInvocationID.xy);\n"
                                 "    v[p.y * 8 + p.x] = " +
                                 c.bits + "(imageLoad(image, p));\n}\n";
        const GLuint reads = g.program(text.c_str());
        ASSERT_NE(reads, 0u);
        g.glUseProgram(reads);
        const Words fill(4 * 16, 0xDEADu);
        g.glBindBuffer(GL_SHADER_STORAGE_BUFFER, output);
        g.glBufferData(GL_SHADER_STORAGE_BUFFER, 4 * fill.size(), fill.data(), GL_DYNAMIC_DRAW);
        g.glDispatchCompute(1, 1, 1);
        ASSERT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
        Words expected;
        for (uint32_t i = 0; i < 16; ++i) {
            const Words& w = i % 8 < 4 ? c.inside : c.outside;
            expected.insert(expected.end(), w.begin(), w.end());
        }
        const auto* p = static_cast<const uint32_t*>(
            g.glMapBufferRange(GL_SHADER_STORAGE_BUFFER, 0, 4 * fill.size(), GL_MAP_READ_BIT));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Words(p, p + fill.size()), expected);
        g.glUnmapBuffer(GL_SHADER_STORAGE_BUFFER);
        g.glDeleteProgram(reads);
        g.glDeleteTextures(1, &texture);
        EXPECT_EQ(simGpuExecutionMessageCount(), 0u);
    }
}

}  // namespace
