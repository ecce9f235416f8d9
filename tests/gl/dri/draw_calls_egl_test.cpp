// GL draws of an application through libgbm and EGL on the simulated
// machine, into a gbm window: glDrawArrays and glDrawElements reach the
// hardware draw dispatcher with the draw recorded, and glFlush hands the
// commands to the GPU. A recorder placed in front of the dispatcher (in the
// Draw hook) copies what the draw was submitted with and passes it on.
#include <GL/glcorearb.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "core/chip/cmd_words.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_resource.h"
#include "core/chip/stm_records.h"
#include "core/services/mm.h"
#include "core/services/scm_interface.h"
#include "core/services/svc_service.h"
#include "gl/hw/hw_context.h"
#include "gl/context/draw_description.h"
#include "gl/draw/draw_packets.h"
#include "gl/objects/vertex_array.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_shader.h"
#include "gl/hw/stm_shader.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "gl/context/state_dirty.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_upload_buffers.h"
#include "gl/objects/buffer_object.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/assembly_program_draws.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::glProcOf;

struct SeenDraw {
    uint32_t mode;
    int32_t instances, drawCount;
    int32_t first, count;  // firsts[0] / vertexCounts[0] or counts[0]
    uint32_t indexType;
    const void* indices;
};

std::vector<SeenDraw> g_seen;
DriverHook g_dispatch = nullptr;

intptr_t recordThenDispatch(GLContext* context) {
    const DrawCallRecord& r = context->drawCall;
    SeenDraw d{context->drawPrimitive, context->drawInstanceCount, r.drawCount, 0, 0, 0, nullptr};
    if (r.counts) {
        d.count = r.counts[0];
        d.indexType = r.indexType;
        d.indices = r.indices ? r.indices[0] : nullptr;
    } else {
        d.first = r.firsts ? r.firsts[0] : -1;
        d.count = r.vertexCounts ? r.vertexCounts[0] : -1;
    }
    g_seen.push_back(d);
    return g_dispatch ? g_dispatch(context) : 0;
}

using DrawCallsEgl = dritest::EglSessionTest;

// A program of the GLSL pair, compiled, linked and validated: the
// validation builds its hardware code, as glUseProgram would. Its name.
GLuint validatedGlslProgram(const char* vertex, const char* fragment) {
    auto createShader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader");
    auto shaderSource = glProcOf<PFNGLSHADERSOURCEPROC>("glShaderSource");
    auto compileShader = glProcOf<PFNGLCOMPILESHADERPROC>("glCompileShader");
    auto createProgram = glProcOf<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    auto attachShader = glProcOf<PFNGLATTACHSHADERPROC>("glAttachShader");
    auto linkProgram = glProcOf<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    auto validateProgram = glProcOf<PFNGLVALIDATEPROGRAMPROC>("glValidateProgram");
    const GLuint program = createProgram();
    const char* texts[2] = {vertex, fragment};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    for (int i = 0; i < 2; ++i) {
        const GLuint shader = createShader(types[i]);
        shaderSource(shader, 1, &texts[i], nullptr);
        compileShader(shader);
        attachShader(program, shader);
    }
    linkProgram(program);
    validateProgram(program);
    return program;
}

TEST_F(DrawCallsEgl, ArrayAndElementDrawsReachTheDispatcherAndTheGpu) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    // A core draw needs something to run: an enabled assembly vertex program.
    dritest::useAssemblyVertexProgram(gl);
    g_dispatch = gl->hooks.Draw;
    ASSERT_NE(g_dispatch, nullptr);
    gl->hooks.Draw = recordThenDispatch;
    g_seen.clear();

    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(drawArrays && drawElements && getError && flush);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};

    EXPECT_EQ(gl->firstDrawDispatched, 0);
    drawArrays(GL_TRIANGLES, 2, 3);
    drawElements(GL_LINES, 6, GL_UNSIGNED_SHORT, indices);
    drawArrays(GL_TRIANGLES, 0, 0);  // nothing to draw
    drawArrays(99, 0, 3);            // refused
    EXPECT_EQ(getError(), GLenum(GL_INVALID_ENUM));
    const uint32_t before = simGpuSubmissionCount();
    flush();
    EXPECT_GT(simGpuSubmissionCount(), before);

    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].mode, uint32_t(GL_TRIANGLES));
    EXPECT_EQ(g_seen[0].instances, 1);
    EXPECT_EQ(g_seen[0].drawCount, 1);
    EXPECT_EQ(g_seen[0].first, 2);
    EXPECT_EQ(g_seen[0].count, 3);
    EXPECT_EQ(g_seen[1].mode, uint32_t(GL_LINES));
    EXPECT_EQ(g_seen[1].count, 6);
    EXPECT_EQ(g_seen[1].indexType, uint32_t(GL_UNSIGNED_SHORT));
    EXPECT_EQ(g_seen[1].indices, static_cast<const void*>(indices));
    // The dispatcher ran the draws.
    EXPECT_EQ(gl->firstDrawDispatched, 1);
    gl->hooks.Draw = g_dispatch;
}

// A context made current without surfaces is bound to the screen's dummy
// drawable, a window that does not exist: the loader, which made no surface
// for it, is never asked for its buffers, and nothing reaches the hardware
// draw. A core or compatibility draw that gets as far as the drawables records
// GL_INVALID_FRAMEBUFFER_OPERATION; a GL ES draw without a program ends
// before; a clear of the window of no pixels does nothing.
TEST_F(DrawCallsEgl, ASurfacelessContextDrawsNothingIntoTheMissingWindow) {
    const struct {
        const dritest::EglApi* api;
        GLenum drawError;
    } rows[] = {
        {&dritest::kEglCore45, GL_INVALID_FRAMEBUFFER_OPERATION},
        {&dritest::kEglEs32, GL_NO_ERROR},
        {&dritest::kEglCompat, GL_INVALID_FRAMEBUFFER_OPERATION},
    };
    for (const auto& row : rows) {
        const char* what = row.api->what;
        ASSERT_TRUE(session->makeCurrent(*row.api)) << what;
        GLContext* gl = EglSession::current();
        ASSERT_NE(gl, nullptr);
        // Core and ES draws need a program to run. A compatibility context
        // draws with its fixed-function stages, and its draw entries must stay
        // the driver's own: this program's in-process copy of the GL code,
        // arming the lazy draw validation there, would put its own functions
        // into the driver's dispatch table.
        if (row.api != &dritest::kEglCompat) dritest::useAssemblyVertexProgram(gl);
        g_dispatch = gl->hooks.Draw;
        gl->hooks.Draw = recordThenDispatch;
        g_seen.clear();
        auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
        auto clear = glProcOf<void (*)(GLbitfield)>("glClear");
        auto getError = glProcOf<GLenum (*)()>("glGetError");
        auto flush = glProcOf<void (*)()>("glFlush");
        ASSERT_TRUE(drawArrays && clear && getError && flush);

        drawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(getError(), row.drawError) << what;
        clear(GL_COLOR_BUFFER_BIT);
        flush();
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR)) << what;
        EXPECT_TRUE(g_seen.empty()) << what;
        gl->hooks.Draw = g_dispatch;
        session->release();
    }
}

// Where a run of words sits in a submission; -1 when it is not there.
int64_t findWords(const SimGpuSubmission& s, const std::vector<uint32_t>& run) {
    for (uint32_t i = 0; i + run.size() <= s.wordCount; ++i)
        if (std::equal(run.begin(), run.end(), s.words + i)) return i;
    return -1;
}

bool listsAllocation(const SimGpuSubmission& s, const HwBuffer* buffer) {
    const uint32_t handle = mmGetKMHandle(buffer->resource->resource->pAllocation->hAllocation);
    for (uint32_t i = 0; i < s.allocationCount; ++i)
        if (s.allocations[i].hAllocation == handle) return true;
    return false;
}

std::vector<uint8_t> gpuBytes(const HwBuffer* buffer, uint32_t offset, size_t size) {
    uint64_t bytes = 0;
    const auto* gpu = static_cast<const uint8_t*>(
        simGpuAllocationMemory(mmGetKMHandle(buffer->resource->resource->pAllocation->hAllocation), &bytes));
    if (!gpu || offset + size > bytes) return {};
    return std::vector<uint8_t>(gpu + offset, gpu + offset + size);
}

// Draws of a core context running an assembly vertex program reach the
// GPU's submission: the draw packets, a vertex buffer object and an element
// buffer read in place with the index buffer's relocation, and client
// indices copied into the index upload buffer.
TEST_F(DrawCallsEgl, DrawPacketsAndVertexDataReachTheSubmission) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    dritest::useAssemblyVertexProgram(gl);
    HwContext* hw = hwctxOf(gl);
    ASSERT_NE(hw, nullptr);
    const auto* set = static_cast<const HwUploadBuffers*>(hw->part.uploadBuffers);
    ASSERT_NE(set, nullptr);

    auto genBuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = glProcOf<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto attribPointer =
        glProcOf<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>("glVertexAttribPointer");
    auto enableAttrib = glProcOf<void (*)(GLuint)>("glEnableVertexAttribArray");
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    auto genVertexArrays = glProcOf<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<void (*)(GLuint)>("glBindVertexArray");
    ASSERT_TRUE(genVertexArrays && bindVertexArray);
    ASSERT_TRUE(genBuffers && bindBuffer && bufferData && attribPointer && enableAttrib && drawArrays && drawElements &&
                getError && flush);
    const float vertices[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    SimGpuSubmission s{};

    // Vertices from a buffer object, read where they are, then an element
    // draw whose indices stay in their element buffer.
    GLuint buffers[2] = {}, vao = 0;
    genBuffers(2, buffers);
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    bufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    attribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    enableAttrib(0);
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    const auto* vertexBuffer = static_cast<const HwBuffer*>(bufferLookup(gl, buffers[0])->hardware);
    const auto* indexBuffer = static_cast<const HwBuffer*>(bufferLookup(gl, buffers[1])->hardware);
    ASSERT_TRUE(vertexBuffer && vertexBuffer->resource && indexBuffer && indexBuffer->resource);
    const uint32_t start = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 0, 3);
    const HwVertexInputState& v = hw->drawPath.vertexInput;
    EXPECT_EQ(v.bindings[0].buffer, vertexBuffer);
    drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(hw->drawParams.indexBuffer, indexBuffer);
    const uint32_t before = simGpuSubmissionCount();
    flush();
    ASSERT_GT(simGpuSubmissionCount(), before);
    ASSERT_EQ(simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s), 0);
    // Scanning the element buffer for the vertex range waited for the GPU,
    // which sent the array draw on its own.
    bool arrayDraw = false;
    for (uint32_t k = start; k < simGpuSubmissionCount(); ++k) {
        SimGpuSubmission earlier{};
        ASSERT_EQ(simGpuSubmissionAt(k, &earlier), 0);
        arrayDraw = arrayDraw || findWords(earlier, {0x70000640,   // opcode 7, triangles (3 << 9), starts
                                                     1,            // one draw
                                                     3, 0}) >= 0;  // three vertices from vertex 0
    }
    EXPECT_TRUE(arrayDraw);
    const uint64_t address = indexBuffer->resource->resource->pAllocation->desc.gpuAddress;
    const int64_t packet = findWords(s, {0x70000608,  // triangles, 16-bit indices (2 << 2)
                                         1,           // one draw
                                         6,           // six indices
                                         uint32_t(address), uint32_t(address >> 32) & 0xFF,  // element buffer
                                         0,                                                  // from its start
                                         indexBuffer->size});
    ASSERT_GE(packet, 0);
    bool relocated = false;
    for (uint32_t i = 0; i < s.patchCount; ++i)
        relocated = relocated || (s.patches[i].kind == kDrawSlotIndexBuffer && s.patches[i].location / 4 == packet + 3);
    EXPECT_TRUE(relocated) << "the index buffer's address pair is patched";
    EXPECT_TRUE(listsAllocation(s, vertexBuffer));
    EXPECT_TRUE(listsAllocation(s, indexBuffer));

    // Client indices of the same draw: copied into the index upload buffer,
    // which the packet then names.
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(hw->drawParams.indexBuffer, set->indexUpload);
    const uint32_t placed = hw->drawParams.indexOffsets[0];
    flush();
    ASSERT_EQ(simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s), 0);
    const uint64_t upload = set->indexUpload->resource->resource->pAllocation->desc.gpuAddress;
    EXPECT_GE(findWords(s, {0x70000608, 1, 6, uint32_t(upload), uint32_t(upload >> 32) & 0xFF, placed,
                            set->indexUpload->size}),
              0);
    EXPECT_TRUE(listsAllocation(s, set->indexUpload));
    const auto* raw = reinterpret_cast<const uint8_t*>(indices);
    EXPECT_EQ(gpuBytes(set->indexUpload, placed, sizeof indices), std::vector<uint8_t>(raw, raw + sizeof indices));
}

}  // namespace

namespace {

constexpr char kPositionVertexShader[] =
    "#version 330 core\n"
    "layout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
constexpr char kConstantFragmentShader[] =
    "#version 330 core\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0, 0.5, 0.25, 1.0); }\n";

// The words the GPU received from the first-th submission on.
std::vector<uint32_t> wordsSince(uint32_t first) {
    std::vector<uint32_t> words;
    for (uint32_t k = first; k < simGpuSubmissionCount(); ++k) {
        SimGpuSubmission s{};
        if (simGpuSubmissionAt(k, &s) == 0) words.insert(words.end(), s.words, s.words + s.wordCount);
    }
    return words;
}

bool holds(const std::vector<uint32_t>& words, const std::vector<uint32_t>& run) {
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

// A GLSL program compiled and linked through EGL by the GLSL library and
// the shader back end gets the hardware code of both stages, and a draw
// with it reaches the GPU. The same program once its hardware code is gone
// (a build that failed) is refused with GL_INVALID_OPERATION and nothing of
// the draw reaches the GPU.
TEST_F(DrawCallsEgl, AGlslProgramDrawsOnlyWithItsHardwareCode) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);

    auto getProgramiv = glProcOf<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    auto genVertexArrays = glProcOf<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<void (*)(GLuint)>("glBindVertexArray");
    auto genBuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = glProcOf<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto attribPointer =
        glProcOf<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>("glVertexAttribPointer");
    auto enableAttrib = glProcOf<void (*)(GLuint)>("glEnableVertexAttribArray");
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(getProgramiv && genVertexArrays && bindVertexArray && genBuffers && bindBuffer && bufferData &&
                attribPointer && enableAttrib && drawArrays && getError && flush);

    const uint32_t start = simGpuSubmissionCount();
    // The program is made current in the context's record, to draw
    // without the uniform state glUseProgram would bring.
    const GLuint program = validatedGlslProgram(kPositionVertexShader, kConstantFragmentShader);
    GLint linked = 0, valid = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    getProgramiv(program, GL_VALIDATE_STATUS, &valid);
    EXPECT_EQ(linked, 1);
    EXPECT_EQ(valid, 1);
    ProgramObject* object = programLookup(gl, program);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(gl->hooks.ProgramHasHardwareCode(gl, object), 1);
    ASSERT_NE(gl->modules.programs, nullptr);
    gl->modules.programs->current = object;

    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    GLuint vao = 0, buffer = 0;
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    genBuffers(1, &buffer);
    bindBuffer(GL_ARRAY_BUFFER, buffer);
    bufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    attribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    enableAttrib(0);
    const std::vector<uint32_t> packet = {0x70000640, 1, 3, 0};  // triangles: one draw, three vertices from 0

    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    flush();
    std::vector<uint32_t> words = wordsSince(start);
    EXPECT_TRUE(holds(words, {0x91800000}));  // the vertex stage's code went up
    EXPECT_TRUE(holds(words, {0x94804000}));  // the pixel stage's
    EXPECT_TRUE(holds(words, packet));
    // Each stage's program words went with it, the address of the current
    // instance's code buffer patched in.
    const auto* record = static_cast<const HwProgram*>(object->hwProgram);
    ASSERT_TRUE(record && record->vertex && record->fragment);
    const struct {
        const char* what;
        const STM_SHADER_INSTANCE_V7Q* instance;
        uint32_t addressHeader, lengthHeader;
    } stages[] = {
        // block 3 registers 0x56 (two words) and 0x58 (one word)
        {"vertex", record->vertex->instance, 0x41815802, 0x41816001},
        // block 9 registers 0x16 (two words) and 0x18 (one word)
        {"fragment", record->fragment->instance, 0x44805802, 0x44806001},
    };
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.what);
        ASSERT_TRUE(stage.instance && stage.instance->pCodeResource && stage.instance->pCodeResource->pAllocation);
        const uint64_t a = stage.instance->pCodeResource->pAllocation->desc.gpuAddress;
        EXPECT_TRUE(holds(words, {stage.addressHeader,                              // the code address:
                                  uint32_t(a),                                      //   bits 0-31
                                  uint32_t(a >> 32) & 0xFF,                         //   bits 32-39
                                  stage.lengthHeader,                               // the code length
                                  uint32_t(stage.instance->desc.codeSize / 16)}));  // in 128-bit words
    }

    // The program's build leaves no hardware code.
    gl->hooks.Reserved159(gl, &object->hwProgram);
    object->hwProgram = calloc(1, sizeof(HwProgram));
    ASSERT_EQ(gl->hooks.ProgramHasHardwareCode(gl, object), 0);
    const uint32_t before = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION));
    flush();
    EXPECT_FALSE(holds(wordsSince(before), packet));

    gl->modules.programs->current = nullptr;
}

}  // namespace

namespace {

constexpr char kOffsetVertexShader[] =
    "#version 330 core\n"
    "layout(location = 0) in vec4 position;\n"
    "uniform vec4 offset;\n"
    "void main() { gl_Position = position + offset; }\n";
constexpr char kTintFragmentShader[] =
    "#version 330 core\n"
    "uniform vec4 tint;\n"
    "out vec4 colour;\n"
    "void main() { colour = tint; }\n";

std::vector<uint32_t> floatWords(std::initializer_list<float> values) {
    std::vector<uint32_t> w;
    for (float f : values) {
        uint32_t bits;
        memcpy(&bits, &f, 4);
        w.push_back(bits);
    }
    return w;
}

// A uniform's value as the program keeps it for a stage: in the stage's
// storage of the uniform's slot, from its first component. The program
// objects make these storages and glUniform fills them; neither is an
// entry of the core API yet, so the test does both as they would.
void setUniform(GLContext* gl, ProgramObject* program, const char* name, uint32_t stage,
                const std::vector<uint32_t>& value) {
    const ProgramLinkInfo* link = program->linkInfo;
    ASSERT_NE(link, nullptr);
    const LinkedUniform* u = nullptr;
    for (uint32_t i = 0; i < link->uniformCount && !u; ++i)
        if (strcmp(link->uniforms[i].name, name) == 0) u = &link->uniforms[i];
    ASSERT_TRUE(u && u->stageUsed[stage]) << name;
    const uint32_t slot = u->stageSlot[stage];
    UniformStorageHolder*& holder = program->uniformHolders[stage][slot];
    if (!holder) {
        const auto* record = static_cast<const HwProgram*>(program->hwProgram);
        const HwShader* shader = hwProgramShader(const_cast<HwProgram*>(record), stage);
        ASSERT_TRUE(shader && shader->instance);
        const uint64_t bytes = uint64_t(shader->instance->cbSlots[slot].sizeDwords) * 4;
        holder = uniformStorageCreate(gl, bytes, false, stage);
        ASSERT_NE(holder, nullptr);
        program->uniformStorageBytes[stage][slot] = bytes;
        program->uniformSlotCount[stage] = std::max(program->uniformSlotCount[stage], slot + 1);
    }
    UniformStorage* s = holder->storage;
    ASSERT_LE((u->stageStartComponent[stage] + value.size()) * 4, s->byteSize);
    for (size_t i = 0; i < value.size(); ++i) {
        s->words[u->stageStartComponent[stage] + i] = value[i];
        s->dirty[u->stageStartComponent[stage] + i] = 1;
    }
    holder->changed |= HOLDER_CONTENTS_CHANGED;
    stateMark(gl, DIRTY_SHADER_RESOURCES, &StateDirtySet::resourceBits, kResourceUniformValues);
}

// The words of a constant register write: block, first dword register and
// the values.
std::vector<uint32_t> constantWrite(uint32_t block, uint32_t reg, const std::vector<uint32_t>& values) {
    std::vector<uint32_t> w = {0x40000000u | block << 23 | reg << 10 | uint32_t(values.size())};
    w.insert(w.end(), values.begin(), values.end());
    return w;
}

// A GLSL program's uniform values reach its stages' constant registers: each
// stage's first constant range, written from the stage's storage at its
// first constant register (dword 256 of block 3 for the vertex stage, of
// block 9 for the pixel stage) before the draw's packet; a changed value goes
// with the next draw.
TEST_F(DrawCallsEgl, AGlslProgramsUniformValuesReachItsStagesConstants) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    auto genVertexArrays = glProcOf<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<void (*)(GLuint)>("glBindVertexArray");
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");

    const GLuint program = validatedGlslProgram(kOffsetVertexShader, kTintFragmentShader);
    ProgramObject* object = programLookup(gl, program);
    ASSERT_TRUE(object && object->hwProgram);
    gl->modules.programs->current = object;
    const std::vector<uint32_t> offset = floatWords({0.5f, 0.25f, 0, 0}), tint = floatWords({1, 0.5f, 0.25f, 1});
    setUniform(gl, object, "offset", kStageVertex, offset);
    setUniform(gl, object, "tint", kStageFragment, tint);
    GLuint vao = 0;
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    const std::vector<uint32_t> packet = {0x70000640, 1, 3, 0};

    // The start of the stage's first range as the GPU must get it: a write
    // at the stage's first constant register plus the range's first dword,
    // holding the storage's words up to the end of the uniform's value.
    const auto rangeOf = [&](uint32_t stage, uint32_t block, const char* uniform) {
        const auto* record = static_cast<const HwProgram*>(object->hwProgram);
        const HwShader* shader = hwProgramShader(const_cast<HwProgram*>(record), stage);
        const STM_CB_SLOT_V7Q& slot = shader->instance->cbSlots[0];
        EXPECT_EQ(slot.flags & 1, 1);
        const UniformStorage* s = object->uniformHolders[stage][0]->storage;
        const uint32_t n = uint32_t(s->byteSize / 4);
        std::vector<uint32_t> run =
            constantWrite(block, 256 + slot.firstDword, std::vector<uint32_t>(s->words, s->words + n));
        uint32_t end = 4;
        for (uint32_t i = 0; i < object->linkInfo->uniformCount; ++i)
            if (strcmp(object->linkInfo->uniforms[i].name, uniform) == 0)
                end = object->linkInfo->uniforms[i].stageStartComponent[stage] + 4;
        run.resize(1 + std::min<size_t>(end, n));
        run[0] &= ~0x7Fu;  // the count is the range's, which the test does not size
        return run;
    };
    uint32_t start = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    flush();
    std::vector<uint32_t> words = wordsSince(start);
    // A run whose header's count bits are clear matches any count.
    const auto before = [&](const std::vector<uint32_t>& run) {
        const auto at = std::search(
            words.begin(), words.end(), run.begin(), run.end(),
            [&](const uint32_t& w, const uint32_t& r) { return &r == &run[0] ? (w & ~0x7Fu) == r : w == r; });
        return at != words.end() && at < std::search(words.begin(), words.end(), packet.begin(), packet.end());
    };
    const std::vector<uint32_t> vertexRange = rangeOf(kStageVertex, 3, "offset"),
                                pixelRange = rangeOf(kStageFragment, 9, "tint");
    EXPECT_TRUE(std::search(vertexRange.begin(), vertexRange.end(), offset.begin(), offset.end()) != vertexRange.end());
    EXPECT_TRUE(std::search(pixelRange.begin(), pixelRange.end(), tint.begin(), tint.end()) != pixelRange.end());
    EXPECT_TRUE(before(vertexRange));
    EXPECT_TRUE(before(pixelRange));

    const std::vector<uint32_t> moved = floatWords({-0.5f, 0, 0, 0});
    setUniform(gl, object, "offset", kStageVertex, moved);
    start = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 0, 3);
    flush();
    words = wordsSince(start);
    const std::vector<uint32_t> movedRange = rangeOf(kStageVertex, 3, "offset");
    EXPECT_TRUE(std::search(movedRange.begin(), movedRange.end(), moved.begin(), moved.end()) != movedRange.end());
    EXPECT_TRUE(before(movedRange));

    gl->modules.programs->current = nullptr;
    for (uint32_t stage : {kStageVertex, kStageFragment}) {
        uniformStorageRelease(gl, object->uniformHolders[stage][0]);
        object->uniformHolders[stage][0] = nullptr;
    }
}

}  // namespace

namespace {

// A context (core unless told) with an assembly vertex program, current on
// a gbm window (or on no surface), with the Draw recorder in place.
struct CoreDrawRig {
    EglSession* session;
    EGLDisplay dpy = EGL_NO_DISPLAY;
    gbm_surface* window = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    GLContext* gl = nullptr;

    CoreDrawRig(EglSession* s, bool withWindow, const dritest::EglApi& api = dritest::kEglCore45)
        : session(s), dpy(s->display()) {
        const EGLint want[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8,
                               EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (!eglChooseConfig(dpy, want, &config, 1, &found) || found != 1) return;
        if (withWindow) {
            EGLint visual = 0;
            eglGetConfigAttrib(dpy, config, EGL_NATIVE_VISUAL_ID, &visual);
            window = gbm_surface_create(s->gbm(), 64, 32, uint32_t(visual), GBM_BO_USE_RENDERING);
            if (!window) return;
            surface = eglCreateWindowSurface(dpy, config, reinterpret_cast<EGLNativeWindowType>(window), nullptr);
            if (surface == EGL_NO_SURFACE) return;
        }
        eglBindAPI(EGL_OPENGL_API);
        std::vector<EGLint> attribs = api.attribs;
        attribs.push_back(EGL_NONE);
        context = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs.data());
        if (context == EGL_NO_CONTEXT || !eglMakeCurrent(dpy, surface, surface, context)) return;
        gl = EglSession::current();
        if (!gl) return;
        dritest::useAssemblyVertexProgram(gl);
        g_dispatch = gl->hooks.Draw;
        gl->hooks.Draw = recordThenDispatch;
        g_seen.clear();
    }
    ~CoreDrawRig() {
        if (gl) gl->hooks.Draw = g_dispatch;
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(dpy, context);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(dpy, surface);
        if (window) gbm_surface_destroy(window);
    }
};

// A framebuffer object with a 16 x 16 RGBA8 colour renderbuffer, bound for
// drawing; without the renderbuffer it has no attachment and is incomplete.
GLuint boundFramebuffer(bool withColour) {
    auto genFramebuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenFramebuffers");
    auto bindFramebuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindFramebuffer");
    auto genRenderbuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenRenderbuffers");
    auto bindRenderbuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindRenderbuffer");
    auto storage = glProcOf<void (*)(GLenum, GLenum, GLsizei, GLsizei)>("glRenderbufferStorage");
    auto attach = glProcOf<void (*)(GLenum, GLenum, GLenum, GLuint)>("glFramebufferRenderbuffer");
    if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !storage || !attach) return 0;
    GLuint fbo = 0, rb = 0;
    genFramebuffers(1, &fbo);
    bindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (withColour) {
        genRenderbuffers(1, &rb);
        bindRenderbuffer(GL_RENDERBUFFER, rb);
        storage(GL_RENDERBUFFER, GL_RGBA8, 16, 16);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    }
    return fbo;
}

// Array and element draws into a framebuffer object made through the
// framebuffer entries: refused with GL_INVALID_FRAMEBUFFER_OPERATION while
// it has no attachment, drawn once it has a colour renderbuffer. A context
// without any surface draws into such a framebuffer as well.
TEST_F(DrawCallsEgl, DrawsIntoAFramebufferObjectOnlyWhenItIsComplete) {
    for (bool withWindow : {true, false}) {
        SCOPED_TRACE(withWindow ? "on a window" : "surfaceless");
        CoreDrawRig rig(session.get(), withWindow);
        ASSERT_NE(rig.gl, nullptr);
        auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
        auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
        auto status = glProcOf<GLenum (*)(GLenum)>("glCheckFramebufferStatus");
        auto getError = glProcOf<GLenum (*)()>("glGetError");
        auto flush = glProcOf<void (*)()>("glFlush");
        ASSERT_TRUE(drawArrays && drawElements && status && getError && flush);
        const uint16_t indices[3] = {0, 1, 2};

        ASSERT_NE(boundFramebuffer(false), 0u);
        EXPECT_EQ(status(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT));
        drawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(getError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
        drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
        EXPECT_EQ(getError(), GLenum(GL_INVALID_FRAMEBUFFER_OPERATION));
        EXPECT_TRUE(g_seen.empty());

        ASSERT_NE(boundFramebuffer(true), 0u);
        EXPECT_EQ(status(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        const uint32_t before = simGpuSubmissionCount();
        drawArrays(GL_TRIANGLES, 0, 3);
        drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
        EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
        flush();
        EXPECT_EQ(g_seen.size(), 2u);
        EXPECT_GT(simGpuSubmissionCount(), before);
    }
}

// glPrimitiveRestartIndex reaches the chip's restart-index register with
// the next draw, and the fixed index of an element draw's type replaces it.
TEST_F(DrawCallsEgl, TheRestartIndexReachesTheChip) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto enable = glProcOf<void (*)(GLenum)>("glEnable");
    auto restartIndex = glProcOf<void (*)(GLuint)>("glPrimitiveRestartIndex");
    auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(enable && restartIndex && drawElements && getError && flush);
    const uint16_t shorts[4] = {0, 1, 7, 2};
    const uint8_t bytes[4] = {0, 1, 0xFF, 2};

    enable(GL_PRIMITIVE_RESTART);
    restartIndex(7);
    uint32_t start = simGpuSubmissionCount();
    drawElements(GL_LINE_STRIP, 4, GL_UNSIGNED_SHORT, shorts);
    flush();
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(holds(wordsSince(start), {0x4000CE02, 7, 0xFFFFFFFF}));  // the restart index, whole word

    enable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    start = simGpuSubmissionCount();
    drawElements(GL_LINE_STRIP, 4, GL_UNSIGNED_BYTE, bytes);
    flush();
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(holds(wordsSince(start), {0x4000CE02, 0xFF, 0xFFFFFFFF}));
    EXPECT_EQ(g_seen.size(), 2u);
}

// Client arrays of a compatibility context, through its own entries: the
// vertices of an array draw and the vertices and indices of an element
// draw are copied into the upload buffers, whose allocations the
// submission lists, and the packets name them.
TEST_F(DrawCallsEgl, ClientArraysOfACompatibilityContextReachTheGpu) {
    CoreDrawRig rig(session.get(), true, dritest::kEglCompat);
    ASSERT_NE(rig.gl, nullptr);
    ASSERT_EQ(rig.gl->api, kApiCompat);
    HwContext* hw = hwctxOf(rig.gl);
    ASSERT_NE(hw, nullptr);
    const auto* set = static_cast<const HwUploadBuffers*>(hw->part.uploadBuffers);
    ASSERT_NE(set, nullptr);
    auto attribPointer =
        glProcOf<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>("glVertexAttribPointer");
    auto enableAttrib = glProcOf<void (*)(GLuint)>("glEnableVertexAttribArray");
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(attribPointer && enableAttrib && drawArrays && drawElements && getError && flush);
    const float vertices[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    const auto* raw = reinterpret_cast<const uint8_t*>(vertices);
    SimGpuSubmission s{};

    attribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, vertices);
    enableAttrib(0);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    const HwVertexInputState& v = hw->drawPath.vertexInput;
    ASSERT_NE(set->current, nullptr);
    EXPECT_EQ(v.bindings[0].buffer, set->current);
    EXPECT_EQ(v.bindings[0].stride, 12u);
    const uint32_t arrayAt = v.bindingOffsets[0];
    flush();
    ASSERT_EQ(simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s), 0);
    EXPECT_GE(findWords(s, {0x70000640, 1, 3, 0}), 0);  // triangles, one draw of three vertices from 0
    EXPECT_TRUE(listsAllocation(s, set->current));
    EXPECT_EQ(gpuBytes(set->current, arrayAt, 36), std::vector<uint8_t>(raw, raw + 36));

    drawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(hw->drawParams.indexBuffer, set->indexUpload);
    const uint32_t placed = hw->drawParams.indexOffsets[0];
    const uint32_t elementAt = v.bindingOffsets[0];
    flush();
    ASSERT_EQ(simGpuSubmissionAt(simGpuSubmissionCount() - 1, &s), 0);
    const uint64_t upload = set->indexUpload->resource->resource->pAllocation->desc.gpuAddress;
    EXPECT_GE(findWords(s, {0x70000608, 1, 6, uint32_t(upload), uint32_t(upload >> 32) & 0xFF, placed,
                            set->indexUpload->size}),
              0);
    EXPECT_TRUE(listsAllocation(s, set->indexUpload));
    EXPECT_TRUE(listsAllocation(s, set->current));
    const auto* rawIndices = reinterpret_cast<const uint8_t*>(indices);
    EXPECT_EQ(gpuBytes(set->indexUpload, placed, sizeof indices),
              std::vector<uint8_t>(rawIndices, rawIndices + sizeof indices));
    // The element draw's vertices are a request of their own, after the
    // array draw's in the same buffer, read again from the client array the
    // unchanged layout still names: the four vertices the indices reach.
    EXPECT_EQ(elementAt, arrayAt + 36);
    EXPECT_EQ(gpuBytes(set->current, elementAt, 48), std::vector<uint8_t>(raw, raw + 48));
    EXPECT_EQ(g_seen.size(), 2u);
}

}  // namespace

namespace {

// What the vertex input set-up finds when a draw reaches the dispatcher.
struct InputState {
    uint8_t arraysStable, inputsValid;
};
std::vector<InputState> g_inputs;
DriverHook g_afterInputs = nullptr;

intptr_t noteInputsThenDispatch(GLContext* context) {
    const VertexArrayContext* arrays = context->modules.vertexArrays;
    g_inputs.push_back(
        {arrays ? arrays->arraysStable : uint8_t(0), hwctxOf(context)->drawPath.vertexInput.inputsValid});
    return g_afterInputs(context);
}

constexpr GLenum kArbFragmentProgram = 0x8804;

// A new vertex array bound, with generic attribute 0 reading four floats a
// vertex from a new buffer of the bytes given. Returns the buffer's name, 0
// when an entry is missing.
GLuint bindFloat4Array(const float* data, GLsizeiptr bytes) {
    auto genBuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = glProcOf<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto attribPointer =
        glProcOf<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>("glVertexAttribPointer");
    auto enableAttrib = glProcOf<void (*)(GLuint)>("glEnableVertexAttribArray");
    auto genVertexArrays = glProcOf<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<void (*)(GLuint)>("glBindVertexArray");
    if (!(genBuffers && bindBuffer && bufferData && attribPointer && enableAttrib && genVertexArrays &&
          bindVertexArray))
        return 0;
    GLuint vao = 0, vbo = 0;
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    genBuffers(1, &vbo);
    bindBuffer(GL_ARRAY_BUFFER, vbo);
    bufferData(GL_ARRAY_BUFFER, bytes, data, GL_STATIC_DRAW);
    attribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    enableAttrib(0);
    return vbo;
}

// The benchmark's draw state: an ARB program pair in a core context (the
// fragment program writes local parameter 0) and one vertex array of a
// triangle in a buffer, generic attribute 0. Returns the buffer's name.
GLuint bindAssemblyTriangle() {
    auto genPrograms = glProcOf<void (*)(GLsizei, GLuint*)>("glGenProgramsARB");
    auto bindProgram = glProcOf<void (*)(GLenum, GLuint)>("glBindProgramARB");
    auto programString = glProcOf<void (*)(GLenum, GLenum, GLsizei, const void*)>("glProgramStringARB");
    auto enable = glProcOf<void (*)(GLenum)>("glEnable");
    if (!(genPrograms && bindProgram && programString && enable)) return 0;
    constexpr GLenum kVertexProgram = 0x8620, kAscii = 0x8875;
    constexpr char kVertex[] = "!!ARBvp1.0\nMOV result.position, vertex.position;\nEND\n";
    constexpr char kFragment[] = "!!ARBfp1.0\nMOV result.color, program.local[0];\nEND\n";
    for (const auto& [target, text] : {std::pair<GLenum, const char*>{kVertexProgram, kVertex},
                                       std::pair<GLenum, const char*>{kArbFragmentProgram, kFragment}}) {
        GLuint name = 0;
        genPrograms(1, &name);
        bindProgram(target, name);
        programString(target, kAscii, GLsizei(strlen(text)), text);
        enable(target);
    }
    const float triangle[12] = {-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1};
    return bindFloat4Array(triangle, sizeof triangle);
}

}  // namespace

// The benchmark's draw: an ARB program pair in a core context, one vertex
// array in a buffer. Generic attribute 0, which the program reads as the
// position, goes to the position's input slot of the program's map, and
// every draw after the first finds its arrays unchanged and its bindings
// reusable, so it only rebinds the streams.
TEST_F(DrawCallsEgl, RepeatedBufferDrawsOfAnAssemblyProgramOnlyRebindTheirStreams) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    ASSERT_TRUE(drawArrays && getError);
    const GLuint vbo = bindAssemblyTriangle();
    ASSERT_NE(vbo, 0u);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));

    g_afterInputs = rig.gl->hooks.Draw;
    rig.gl->hooks.Draw = noteInputsThenDispatch;
    g_inputs.clear();
    for (int i = 0; i < 4; ++i) drawArrays(GL_TRIANGLES, 0, 3);
    rig.gl->hooks.Draw = g_afterInputs;
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));

    HwContext* hw = hwctxOf(rig.gl);
    ASSERT_TRUE(hw->vertexInputs && hw->vertexInputMask);
    const HwVertexInputState& v = hw->drawPath.vertexInput;
    EXPECT_EQ(v.elements[0].descriptor, hwElementDescriptor(0, HSF_R32G32B32A32_FLOAT, 0, 0));
    EXPECT_EQ(v.elements[16].descriptor, 0u);
    EXPECT_EQ(hw->draw.vertexElementCount, 1u);
    EXPECT_EQ(v.bindings[0].buffer, bufferLookup(rig.gl, vbo)->hardware);
    ASSERT_EQ(g_inputs.size(), 4u);
    for (size_t i = 1; i < g_inputs.size(); ++i) {
        EXPECT_EQ(g_inputs[i].arraysStable, 1) << "draw " << i;
        EXPECT_EQ(g_inputs[i].inputsValid, 1) << "draw " << i;
    }
}

// An attribute's format set again with its stride, place and buffer kept
// leaves the layout's bindings as they are, yet its new components reach
// the draw's stream and the element the chip fetches, also when a draw in
// between came with nothing changed; a new stride lays the arrays out anew.
TEST_F(DrawCallsEgl, AFormatSetAgainInPlaceReachesTheNextDraw) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto attribPointer =
        glProcOf<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>("glVertexAttribPointer");
    ASSERT_TRUE(drawArrays && getError && attribPointer);
    ASSERT_NE(bindAssemblyTriangle(), 0u);
    drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));

    const HwVertexInputState& v = hwctxOf(rig.gl)->drawPath.vertexInput;
    const DrawDescription& d = rig.gl->draw;
    const VertexArrayContext* arrays = rig.gl->modules.vertexArrays;
    struct Case {
        GLint size;
        GLsizei stride;
        bool drawTwice;
        uint32_t format;
    };
    // From the triangle's four floats without a stride: the first call moves
    // the stride, the next two keep it, the last moves it again.
    const Case cases[] = {
        {2, 16, false, HSF_R32G32_FLOAT}, {3, 16, true, HSF_R32G32B32_FLOAT}, {4, 16, false, HSF_R32G32B32A32_FLOAT},
        {2, 16, false, HSF_R32G32_FLOAT}, {3, 0, false, HSF_R32G32B32_FLOAT},
    };
    for (const Case& c : cases) {
        attribPointer(0, c.size, GL_FLOAT, GL_FALSE, c.stride, nullptr);
        drawArrays(GL_TRIANGLES, 0, 3);
        if (c.drawTwice) drawArrays(GL_TRIANGLES, 0, 3);
        ASSERT_EQ(getError(), GLenum(GL_NO_ERROR)) << c.size << " " << c.stride;
        EXPECT_EQ(arrays->formatsStale, 0) << c.size << " " << c.stride;
        ASSERT_EQ(d.bindingCount, 1u);
        ASSERT_EQ(d.bindings[0].elementCount, 1u);
        EXPECT_EQ(d.bindings[0].elements[0].components, c.size) << c.stride;
        EXPECT_EQ(d.bindings[0].elements[0].size, int32_t(4 * c.size)) << c.stride;
        EXPECT_EQ(d.bindings[0].stride, uint32_t(c.stride ? c.stride : 4 * c.size));
        EXPECT_EQ(v.elements[0].descriptor, hwElementDescriptor(0, c.format, 0, 0)) << c.size << " " << c.stride;
    }

    // Doubles set by the 64-bit form after the plain one, and back, with
    // every other argument the same: the stream is read as the form says.
    auto longPointer = glProcOf<void (*)(GLuint, GLint, GLenum, GLsizei, const void*)>("glVertexAttribLPointer");
    ASSERT_TRUE(longPointer);
    for (const bool isLong : {false, true, false}) {
        if (isLong)
            longPointer(0, 2, GL_DOUBLE, 16, nullptr);
        else
            attribPointer(0, 2, GL_DOUBLE, GL_FALSE, 16, nullptr);
        drawArrays(GL_POINTS, 0, 1);
        ASSERT_EQ(getError(), GLenum(GL_NO_ERROR)) << isLong;
        ASSERT_EQ(d.bindingCount, 1u);
        EXPECT_EQ(d.bindings[0].elements[0].isLong, isLong ? 1 : 0);
        EXPECT_EQ(d.formatsDirect, isLong ? 1 : 0);
    }
}

// Draws with nothing changed between them stand on the state words the
// emission wrote for such a draw, which the chip still holds: once a draw
// has kept them, the draws after it send none of them ahead of their
// packets. A change between two draws (a program constant, the depth test)
// is sent with the next draw, and its words replace the kept ones.
TEST_F(DrawCallsEgl, DrawsWithNothingChangedStandOnTheStateWordsOfTheDrawBefore) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto localParameter =
        glProcOf<void (*)(GLenum, GLuint, float, float, float, float)>("glProgramLocalParameter4fARB");
    auto enable = glProcOf<void (*)(GLenum)>("glEnable");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(drawArrays && localParameter && enable && getError && flush);
    ASSERT_NE(bindAssemblyTriangle(), 0u);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    HwContext* hw = hwctxOf(rig.gl);
    ASSERT_NE(hw, nullptr);
    const std::vector<uint32_t> packet = {0x70000640, 1, 3, 0};
    // Where each draw packet of the words starts.
    const auto packetsOf = [&](const std::vector<uint32_t>& words) {
        std::vector<size_t> at;
        for (auto i = words.begin(); (i = std::search(i, words.end(), packet.begin(), packet.end())) != words.end();
             ++i)
            at.push_back(size_t(i - words.begin()));
        return at;
    };
    // Whether the kept words go between the packets of draws i - 1 and i.
    const auto sentAhead = [](const std::vector<uint32_t>& words, const std::vector<size_t>& packets, size_t i,
                              const std::vector<uint32_t>& run) {
        const auto from = words.begin() + long(packets[i - 1]), to = words.begin() + long(packets[i]);
        return std::search(from, to, run.begin(), run.end()) != to;
    };

    flush();
    uint32_t start = simGpuSubmissionCount();
    for (int i = 0; i < 6; ++i) drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    const HwDrawReplay& replay = hw->drawReplay;
    ASSERT_GT(replay.wordCount, 0u) << "the state words of a draw with nothing changed are kept";
    const std::vector<uint32_t> kept(replay.words, replay.words + replay.wordCount);
    flush();
    std::vector<uint32_t> words = wordsSince(start);
    std::vector<size_t> packets = packetsOf(words);
    ASSERT_EQ(packets.size(), 6u);
    // The second draw emitted its state and the third kept it; the rest send
    // none of it.
    for (size_t i = 1; i < packets.size(); ++i) EXPECT_EQ(sentAhead(words, packets, i, kept), i < 3) << "draw " << i;

    // A constant changed between two draws reaches the chip with the next
    // draw; the draw after it has nothing changed again.
    start = simGpuSubmissionCount();
    const std::vector<uint32_t> colour = floatWords({0.25f, 0.5f, 0.75f, 1});
    localParameter(kArbFragmentProgram, 0, 0.25f, 0.5f, 0.75f, 1);
    drawArrays(GL_TRIANGLES, 0, 3);
    drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    flush();
    words = wordsSince(start);
    packets = packetsOf(words);
    ASSERT_EQ(packets.size(), 2u);
    const auto value = std::search(words.begin(), words.end(), colour.begin(), colour.end());
    EXPECT_TRUE(value != words.end() && size_t(value - words.begin()) < packets[0])
        << "the new constant goes ahead of the first draw";

    // The depth test switched on: its words go with the next draw, and the
    // words kept for the old state are dropped.
    start = simGpuSubmissionCount();
    enable(GL_DEPTH_TEST);
    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(replay.wordCount, 0u);
    for (int i = 0; i < 3; ++i) drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    ASSERT_GT(replay.wordCount, 0u);
    const std::vector<uint32_t> keptAfter(replay.words, replay.words + replay.wordCount);
    flush();
    words = wordsSince(start);
    packets = packetsOf(words);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_GT(packets[0], keptAfter.size())
        << "the first draw sends more than the words of a draw with nothing changed";
    for (size_t i = 1; i < packets.size(); ++i)
        EXPECT_EQ(sentAhead(words, packets, i, keptAfter), i < 3) << "draw " << i;
}

// A fixed-function switch alone between two element draws (the restart,
// depth-clamp and sample-mask enables) reaches the chip with the draw after
// it, on and off: that draw validates and translates only the switch's
// group (after the switches the draw shortcut counts, it also replays the
// draw before and sends only that group), and the register the group
// writes holds the new state.
TEST_F(DrawCallsEgl, AFixedFunctionSwitchAloneReachesTheNextDraw) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto genBuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = glProcOf<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto enable = glProcOf<void (*)(GLenum)>("glEnable");
    auto disable = glProcOf<void (*)(GLenum)>("glDisable");
    auto setDepthFunc = glProcOf<void (*)(GLenum)>("glDepthFunc");
    auto sampleMaski = glProcOf<void (*)(GLuint, GLbitfield)>("glSampleMaski");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(drawElements && genBuffers && bindBuffer && bufferData && enable && disable && setDepthFunc &&
                sampleMaski && getError && flush);
    ASSERT_NE(bindAssemblyTriangle(), 0u);
    // Element draws from a buffer, as the restart applies to them alone.
    GLuint elements = 0;
    genBuffers(1, &elements);
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, elements);
    const uint16_t indices[3] = {0, 1, 2};
    bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    // With the mask word empty, the sample mask's switch takes away the
    // coverage of the first sample.
    sampleMaski(0, 0);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    HwContext* hw = hwctxOf(rig.gl);
    ASSERT_NE(hw, nullptr);
    struct Case {
        const char* name;
        GLenum cap;
        uint32_t header, mask;  // the masked register write the group sends
        uint32_t field, on, off;
        bool counted;  // a switch the draw shortcut counts: the draw after it replays the draw before
    } kCases[] = {
        {"primitive restart", GL_PRIMITIVE_RESTART, cmdRegWriteMasked(hwreg::Csp_Misc_Control), 0x1, 0x1, 0x1, 0, true},
        {"depth clamp", GL_DEPTH_CLAMP, cmdRegWriteMasked(hwreg::Zs_Req_Ctrl), 0x1C0000, 0x1C0000, 1u << 20, 3u << 18,
         false},
        {"sample mask", GL_SAMPLE_MASK, cmdRegWriteMasked(hwreg::Rast_Ctrl), 0x1FFFEC00, 1u << 13, 0, 1u << 13, true},
    };
    // The value of the last masked write of the register under the mask.
    const auto lastValue = [](const std::vector<uint32_t>& words, uint32_t header, uint32_t mask) -> int64_t {
        int64_t value = -1;
        for (size_t i = 0; i + 2 < words.size(); ++i)
            if (words[i] == header && words[i + 2] == mask) value = words[i + 1];
        return value;
    };
    // The switch alone, then with the depth function changed beside it (the
    // whole validation, which compares with what the switch alone left).
    const struct { bool on, beside; } kSteps[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    GLenum depthFunc = GL_LESS;
    for (const Case& c : kCases) {
        for (const auto& step : kSteps) {
            const std::string what = std::string(c.name) + (step.on ? " on" : " off") + (step.beside ? " beside" : "");
            flush();
            const uint32_t start = simGpuSubmissionCount();
            for (int i = 0; i < 3; ++i) drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
            step.on ? enable(c.cap) : disable(c.cap);
            if (step.beside) {
                depthFunc = depthFunc == GL_LESS ? GL_LEQUAL : GL_LESS;
                setDepthFunc(depthFunc);
            }
            drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
            if (c.counted && !step.beside) {
                EXPECT_EQ(hw->drawReplay.fixedDraw, 1) << what;
            }
            ASSERT_EQ(getError(), GLenum(GL_NO_ERROR)) << what;
            flush();
            const int64_t value = lastValue(wordsSince(start), c.header, c.mask);
            ASSERT_GE(value, 0) << what << ": the group is written";
            EXPECT_EQ(uint32_t(value) & c.field, step.on ? c.on : c.off) << what;
        }
    }
}

// A draw made again with the same arguments and no other command between
// the two keeps the set-up of the draw before it (a mark the stage set-up
// clears stays) and sends what a draw set up afresh sends: the same state
// words ahead of the same packets as draws with a command (glGetError)
// between them, whose set-up runs. A draw with other arguments, or one
// whose vertex buffer was written, is set up again.
TEST_F(DrawCallsEgl, TheSameDrawWithNothingCalledBetweenKeepsTheSetUpOfTheDrawBefore) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto isEnabled = glProcOf<GLboolean (*)(GLenum)>("glIsEnabled");
    auto flush = glProcOf<void (*)()>("glFlush");
    ASSERT_TRUE(drawArrays && getError && isEnabled && flush);
    const GLuint vbo = bindAssemblyTriangle();
    ASSERT_NE(vbo, 0u);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    HwContext* hw = hwctxOf(rig.gl);
    ASSERT_NE(hw, nullptr);
    // No stage has this bit: only the stage set-up clears it.
    constexpr uint32_t kPlanted = 1u << 31;
    uint32_t& changedStages = hw->shaderStages.changedStages;
    struct Run {
        // Per draw after the first: the words since the packet before it, up
        // to the end of its own, with the values of the fence writes after
        // each draw (they count the draws of the whole test) left out.
        std::vector<std::vector<uint32_t>> draws;
        bool lastSetUp = false;
    };
    constexpr uint32_t kFenceWrites[] = {0x81000101, 0x82400201};
    // Five draws of a triangle from `first`, with a query before each
    // (glIsEnabled, counted as any call), or glGetError, whose work the
    // entry point does in place and which changes nothing a draw reads, or
    // nothing; the mark is planted before the last.
    enum Between { kNothing, kQuery, kInPlace };
    const auto run = [&](Between between, GLint first) {
        Run out;
        flush();
        const uint32_t start = simGpuSubmissionCount();
        for (int i = 0; i < 5; ++i) {
            if (between == kQuery) isEnabled(GL_BLEND);
            if (between == kInPlace) getError();
            if (i == 4) changedStages |= kPlanted;
            drawArrays(GL_TRIANGLES, first, 3);
        }
        out.lastSetUp = !(changedStages & kPlanted);
        changedStages &= ~kPlanted;
        flush();
        std::vector<uint32_t> words = wordsSince(start);
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (std::find(std::begin(kFenceWrites), std::end(kFenceWrites), words[i]) != std::end(kFenceWrites))
                words[i + 1] = 0;
        size_t from = SIZE_MAX;
        for (size_t i = 0; i + 4 <= words.size(); ++i) {
            if (words[i] != 0x70000640) continue;
            if (from != SIZE_MAX) out.draws.emplace_back(words.begin() + long(from), words.begin() + long(i + 4));
            from = i + 4;
        }
        return out;
    };
    const Run kept = run(kNothing, 0);
    const Run setUp = run(kQuery, 0);
    const Run inPlace = run(kInPlace, 0);
    EXPECT_FALSE(kept.lastSetUp) << "nothing was called between the last two draws";
    EXPECT_TRUE(setUp.lastSetUp) << "glIsEnabled came between the last two draws";
    EXPECT_FALSE(inPlace.lastSetUp) << "glGetError changes nothing a draw reads";
    ASSERT_EQ(kept.draws.size(), 4u);
    ASSERT_EQ(setUp.draws.size(), 4u);
    ASSERT_EQ(inPlace.draws.size(), 4u);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(inPlace.draws[i], kept.draws[i]) << "draw " << i + 1;
    ASSERT_GT(hw->drawReplay.wordCount, 0u);
    // Draws 2 to 4 (entries 1 to 3): the third draw keeps its state words,
    // the ones after it stand on them.
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(kept.draws[i], setUp.draws[i]) << "draw " << i + 1;
    EXPECT_EQ(kept.draws[3], kept.draws[2]);

    // Another first vertex: the draw is set up, and its packet says so.
    drawArrays(GL_TRIANGLES, 0, 3);
    changedStages |= kPlanted;
    const uint32_t start = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 1, 3);
    EXPECT_FALSE(changedStages & kPlanted);
    changedStages &= ~kPlanted;
    flush();
    EXPECT_TRUE(holds(wordsSince(start), {0x70000640, 1, 3, 1}));
    // A vertex buffer written without a command in between (as through a
    // persistent mapping the buffer was locked for) is compared again.
    drawArrays(GL_TRIANGLES, 0, 3);
    drawArrays(GL_TRIANGLES, 0, 3);
    auto* buffer = static_cast<HwBuffer*>(bufferLookup(rig.gl, vbo)->hardware);
    ASSERT_NE(buffer, nullptr);
    buffer->changed = 1;
    changedStages |= kPlanted;
    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_FALSE(changedStages & kPlanted);
    EXPECT_EQ(buffer->changed, 0);
    changedStages &= ~kPlanted;
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
}

// An element draw refuses an enabled array whose buffer is mapped, also
// right after draws whose checks passed and with nothing but the draw, or
// fixed-function calls, between them; an array draw (which makes no such
// check) between the mapping and the element draw leaves the element draw
// to look again. glVertexAttribPointer binds the buffer bound to
// GL_ARRAY_BUFFER, one draw after another.
TEST_F(DrawCallsEgl, ElementDrawsFindMappedArraysAfterDrawsThatPassed) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto genBuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = glProcOf<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto mapBufferRange = glProcOf<void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield)>("glMapBufferRange");
    auto unmapBuffer = glProcOf<GLboolean (*)(GLenum)>("glUnmapBuffer");
    auto attribPointer =
        glProcOf<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>("glVertexAttribPointer");
    auto enableAttrib = glProcOf<void (*)(GLuint)>("glEnableVertexAttribArray");
    auto genVertexArrays = glProcOf<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<void (*)(GLuint)>("glBindVertexArray");
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto drawElements = glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*)>("glDrawElements");
    auto enable = glProcOf<void (*)(GLenum)>("glEnable");
    auto disable = glProcOf<void (*)(GLenum)>("glDisable");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    ASSERT_TRUE(genBuffers && bindBuffer && bufferData && mapBufferRange && unmapBuffer && attribPointer &&
                enableAttrib && genVertexArrays && bindVertexArray && drawArrays && drawElements && enable && disable &&
                getError);
    float vertices[4 * 4] = {};
    const uint16_t indices[3] = {0, 1, 2};
    GLuint vao = 0, buffers[3] = {};
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    genBuffers(3, buffers);
    const GLuint vbo = buffers[0], other = buffers[1], ibo = buffers[2];
    for (GLuint b : {other, vbo}) {
        bindBuffer(GL_ARRAY_BUFFER, b);
        bufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    }
    attribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    enableAttrib(0);
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));

    // The error of each step after the draws before it passed.
    const auto elements = [&] {
        drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        return getError();
    };
    const auto twice = [&] {
        drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    };
    twice();
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    twice();
    ASSERT_NE(mapBufferRange(GL_ARRAY_BUFFER, 0, 16, GL_MAP_WRITE_BIT), nullptr);
    drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION)) << "right after the mapping";
    twice();
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION)) << "a draw after the refused one";
    enable(GL_PRIMITIVE_RESTART);
    drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION)) << "after a fixed-function call";
    disable(GL_PRIMITIVE_RESTART);
    drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR)) << "an array draw makes no mapping check";
    drawArrays(GL_TRIANGLES, 0, 3);
    drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(getError(), GLenum(GL_INVALID_OPERATION)) << "after an array draw";
    ASSERT_EQ(unmapBuffer(GL_ARRAY_BUFFER), GLboolean(GL_TRUE));
    EXPECT_EQ(elements(), GLenum(GL_NO_ERROR)) << "unmapped";
    twice();
    enable(GL_PRIMITIVE_RESTART);
    twice();
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));

    // The arrays' buffer follows GL_ARRAY_BUFFER at every pointer call.
    HwContext* hw = hwctxOf(rig.gl);
    for (GLuint b : {other, vbo, other, other, vbo}) {
        bindBuffer(GL_ARRAY_BUFFER, b);
        attribPointer(0, 4, GL_FLOAT, GL_FALSE, b == vbo ? 16 : 0, nullptr);
        drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(hw->drawPath.vertexInput.bindings[0].buffer, bufferLookup(rig.gl, b)->hardware) << b;
    }
    // A binding point given another buffer than GL_ARRAY_BUFFER's.
    auto bindVertexBuffer = glProcOf<void (*)(GLuint, GLuint, GLintptr, GLsizei)>("glBindVertexBuffer");
    ASSERT_TRUE(bindVertexBuffer);
    bindVertexBuffer(0, other, 0, 16);
    drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(hw->drawPath.vertexInput.bindings[0].buffer, bufferLookup(rig.gl, other)->hardware);
}

// Resources whose cache usage changed wait on the server's lists; a draw
// flushes them in its prologue and empties the lists, whether it repeats
// the draw before it or follows a fixed-function call alone, paths that
// otherwise send the kept words or only the marked groups.
TEST_F(DrawCallsEgl, PendingCacheSwitchesAreHandledBeforeADraw) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto enable = glProcOf<void (*)(GLenum)>("glEnable");
    auto disable = glProcOf<void (*)(GLenum)>("glDisable");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    ASSERT_TRUE(drawArrays && enable && disable && getError);
    const float vertices[4 * 3] = {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1};
    const GLuint vbo = bindFloat4Array(vertices, sizeof vertices);
    ASSERT_NE(vbo, 0u);
    drawArrays(GL_TRIANGLES, 0, 3);
    drawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
    const BufferObject* b = bufferLookup(rig.gl, vbo);
    const auto* hb = b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
    ASSERT_TRUE(hb && hb->resource && hb->resource->resource);
    CIL2Server_v7q& server = hwctxOf(rig.gl)->part.server;
    bool multisample = false;
    const struct {
        const char* name;
        bool fixedCall;
    } kCases[] = {{"the draw again", false}, {"after a fixed-function call", true}};
    for (const auto& c : kCases) {
        for (const uint32_t family : {RM_USAGE_SWITCH_SWITCHED, RM_USAGE_SWITCH_KEPT}) {
            SCOPED_TRACE(std::string(c.name) + ", family " + std::to_string(family));
            RM_USAGE_SWITCH_LISTS_V7Q& lists = server.usageSwitch[family];
            ASSERT_TRUE(rmResourceListAppend(lists.l2FlushInvalidate, hb->resource->resource));
            ASSERT_TRUE(rmResourceListAppend(lists.ffc[0], hb->resource->resource));
            if (c.fixedCall) {
                multisample = !multisample;
                (multisample ? enable : disable)(GL_MULTISAMPLE);
            }
            drawArrays(GL_TRIANGLES, 0, 3);
            ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(lists.l2FlushInvalidate.count, 0u);
            EXPECT_EQ(lists.ffc[0].count, 0u);
        }
    }
}

// Element draws from buffer objects in one command buffer: a draw that
// reads the same indices, unwritten since, keeps the vertex range found
// before without mapping the element buffer (a mapping of a buffer the
// open commands use would submit them), and a repeated draw sends no vertex
// or index buffer words again. Every way of writing the indices, by the CPU
// or by the GPU, and every change of what the draw reads, gives the range
// of the indices as they are; a written vertex buffer is sent again once.
TEST_F(DrawCallsEgl, RepeatedElementDrawsKeepTheirRangeUntilTheIndicesAreWritten) {
    CoreDrawRig rig(session.get(), true);
    ASSERT_NE(rig.gl, nullptr);
    auto genBuffers = glProcOf<void (*)(GLsizei, GLuint*)>("glGenBuffers");
    auto bindBuffer = glProcOf<void (*)(GLenum, GLuint)>("glBindBuffer");
    auto bufferData = glProcOf<void (*)(GLenum, GLsizeiptr, const void*, GLenum)>("glBufferData");
    auto bufferSubData = glProcOf<void (*)(GLenum, GLintptr, GLsizeiptr, const void*)>("glBufferSubData");
    auto copyBufferSubData = glProcOf<void (*)(GLenum, GLenum, GLintptr, GLintptr, GLsizeiptr)>("glCopyBufferSubData");
    auto mapBufferRange = glProcOf<void* (*)(GLenum, GLintptr, GLsizeiptr, GLbitfield)>("glMapBufferRange");
    auto unmapBuffer = glProcOf<GLboolean (*)(GLenum)>("glUnmapBuffer");
    auto attribPointer =
        glProcOf<void (*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>("glVertexAttribPointer");
    auto enableAttrib = glProcOf<void (*)(GLuint)>("glEnableVertexAttribArray");
    auto drawElementsBaseVertex =
        glProcOf<void (*)(GLenum, GLsizei, GLenum, const void*, GLint)>("glDrawElementsBaseVertex");
    auto genVertexArrays = glProcOf<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<void (*)(GLuint)>("glBindVertexArray");
    auto enable = glProcOf<void (*)(GLenum)>("glEnable");
    auto disable = glProcOf<void (*)(GLenum)>("glDisable");
    auto restartIndex = glProcOf<void (*)(GLuint)>("glPrimitiveRestartIndex");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    ASSERT_TRUE(genBuffers && bindBuffer && bufferData && bufferSubData && copyBufferSubData && mapBufferRange &&
                unmapBuffer && attribPointer && enableAttrib && drawElementsBaseVertex && genVertexArrays &&
                bindVertexArray && enable && disable && restartIndex && getError);
    float vertices[8 * 4] = {};
    for (int i = 0; i < 8; ++i) vertices[i * 4 + 3] = 1.0f;
    const uint16_t indices[6] = {0, 1, 2, 5, 6, 7};
    GLuint vao = 0, buffers[3] = {};
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    genBuffers(3, buffers);
    const GLuint vbo = buffers[0], ibo = buffers[1], source = buffers[2];
    bindBuffer(GL_ARRAY_BUFFER, vbo);
    bufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    attribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    enableAttrib(0);
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
    bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    bindBuffer(GL_COPY_READ_BUFFER, source);
    const uint16_t copied[3] = {3, 4, 0};
    bufferData(GL_COPY_READ_BUFFER, sizeof copied, copied, GL_STATIC_DRAW);
    ASSERT_EQ(getError(), GLenum(GL_NO_ERROR));

    HwContext* hw = hwctxOf(rig.gl);
    const DrawDescription& d = rig.gl->draw;
    auto* vertexBuffer = static_cast<HwBuffer*>(bufferLookup(rig.gl, vbo)->hardware);
    ASSERT_NE(hw->part.service, nullptr);
    const __SvcEngineRec& commands = hw->part.service->engine[0];
    // The range a draw of the first three indices (at offset) found, and
    // the words it wrote; -1 when it submitted the commands before.
    auto draw = [&](uintptr_t offset, GLint baseVertex = 0) {
        const uint32_t submissions = simGpuSubmissionCount();
        const uint32_t* before = commands.writePos;
        drawElementsBaseVertex(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset), baseVertex);
        const bool submitted = simGpuSubmissionCount() != submissions;
        return std::tuple<int32_t, int32_t, int64_t>{d.first, d.last, submitted ? -1 : commands.writePos - before};
    };
    using Range = std::tuple<int32_t, int32_t, int64_t>;
    auto range = [](const Range& r) { return std::pair<int32_t, int32_t>{std::get<0>(r), std::get<1>(r)}; };
    auto words = [](const Range& r) { return std::get<2>(r); };

    ASSERT_EQ(range(draw(0)), std::make_pair(0, 3));
    const Range repeated = draw(0);
    EXPECT_EQ(range(repeated), std::make_pair(0, 3));
    ASSERT_GT(words(repeated), 0) << "a repeated draw submitted its commands";
    EXPECT_EQ(draw(0), repeated) << "every repeat writes the same words";
    EXPECT_EQ(range(draw(6)), std::make_pair(5, 8)) << "other indices";
    EXPECT_EQ(range(draw(0, 2)), std::make_pair(2, 5)) << "a base vertex";
    const uint16_t written[3] = {2, 4, 3};
    bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof written, written);
    EXPECT_EQ(range(draw(0)), std::make_pair(2, 5)) << "written by the CPU";
    enable(GL_PRIMITIVE_RESTART);
    restartIndex(4);
    EXPECT_EQ(range(draw(0)), std::make_pair(2, 4)) << "the restart index skipped";
    restartIndex(2);
    EXPECT_EQ(range(draw(0)), std::make_pair(3, 5)) << "another restart index";
    disable(GL_PRIMITIVE_RESTART);
    EXPECT_EQ(range(draw(0)), std::make_pair(2, 5)) << "no restart";
    copyBufferSubData(GL_COPY_READ_BUFFER, GL_ELEMENT_ARRAY_BUFFER, 0, 0, sizeof copied);
    EXPECT_EQ(range(draw(0)), std::make_pair(0, 5)) << "written by a copy on the GPU";
    auto* mapped = static_cast<uint16_t*>(mapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, 6, GL_MAP_WRITE_BIT));
    ASSERT_NE(mapped, nullptr);
    mapped[0] = 7;
    mapped[1] = 6;
    mapped[2] = 6;
    unmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(range(draw(0)), std::make_pair(6, 8)) << "written through a mapping";

    // Restart switched on and off between repeats of one draw: each repeat
    // has the range of its setting, also after the indices were written
    // and the switch then turned (the range under the other setting, found
    // before the write, equals the one the draw then starts from).
    restartIndex(6);
    struct Toggle {
        const uint16_t* write;  // written over the first three indices first, or none
        GLuint index;           // the restart index
        bool restart;
        std::pair<int32_t, int32_t> range;
    };
    const uint16_t rewritten[3] = {6, 7, 5};
    const Toggle toggles[] = {
        {nullptr, 6, true, {7, 8}},  {nullptr, 6, false, {6, 8}},  {nullptr, 6, true, {7, 8}},
        {nullptr, 6, false, {6, 8}}, {rewritten, 5, true, {6, 8}}, {nullptr, 5, false, {5, 8}},
        {nullptr, 5, true, {6, 8}},  {nullptr, 5, false, {5, 8}},
    };
    for (size_t i = 0; i < std::size(toggles); ++i) {
        const Toggle& t = toggles[i];
        if (t.write) {
            bufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, sizeof rewritten, t.write);
            restartIndex(t.index);
        }
        (t.restart ? enable : disable)(GL_PRIMITIVE_RESTART);
        EXPECT_EQ(range(draw(0)), t.range) << "toggle " << i;
    }

    // The vertex buffer's words go again after a write, then no more.
    const Range plain = draw(0);
    ASSERT_GT(words(plain), 0);
    EXPECT_EQ(vertexBuffer->changed, 0);
    const uint32_t submissions = simGpuSubmissionCount();
    bufferSubData(GL_ARRAY_BUFFER, 0, 16, vertices);
    EXPECT_EQ(vertexBuffer->changed, 1);
    const Range afterWrite = draw(0);
    ASSERT_EQ(simGpuSubmissionCount(), submissions) << "the write and the draw share the commands";
    ASSERT_GT(words(afterWrite), 0);
    EXPECT_GT(words(afterWrite), words(plain));
    EXPECT_EQ(draw(0), plain);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
}

namespace {

// A constant the code cannot encode in place (2.2 in a multiply of a
// register; beside a uniform it would be a second constant read and is
// loaded instead) lives in a constant slot of the pixel stage; the back end lists it and the draw
// writes it there, after the stage's ranges and before the draw's packet.
// Option bit 1 keeps immediates out of constant slots, and the default
// settings set every bit: the test clears that one (the setting's low word)
// for its machine, as a user would turn the choice off.
class DrawCallsImmediateSlotsEgl : public dritest::EglSessionTest {
protected:
    void SetUp() override {
        const char* was = std::getenv(kSetting);
        if (was) kept = was;
        hadSetting = was != nullptr;
        setenv(kSetting, std::to_string(0xFFFFFFFFu & ~2u).c_str(), 1);
        EglSessionTest::SetUp();
    }
    void TearDown() override {
        EglSessionTest::TearDown();
        if (hadSetting)
            setenv(kSetting, kept.c_str(), 1);
        else
            unsetenv(kSetting);
    }
    static constexpr const char* kSetting = "QVDW_Compiler_Opt_L";
    std::string kept;
    bool hadSetting = false;
};

TEST_F(DrawCallsImmediateSlotsEgl, ImmediatesPlacedInConstantSlotsReachThePixelStage) {
    constexpr char kScaledTint[] =
        "#version 330 core\n"
        "uniform vec4 tint;\n"
        "out vec4 colour;\n"
        "void main() { vec4 lit = tint * tint; colour = lit * 2.2; }\n";
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    auto genVertexArrays = glProcOf<void (*)(GLsizei, GLuint*)>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<void (*)(GLuint)>("glBindVertexArray");
    auto drawArrays = glProcOf<void (*)(GLenum, GLint, GLsizei)>("glDrawArrays");
    auto getError = glProcOf<GLenum (*)()>("glGetError");
    auto flush = glProcOf<void (*)()>("glFlush");

    const GLuint program = validatedGlslProgram(kOffsetVertexShader, kScaledTint);
    ProgramObject* object = programLookup(gl, program);
    ASSERT_TRUE(object && object->hwProgram);
    gl->modules.programs->current = object;
    setUniform(gl, object, "offset", kStageVertex, floatWords({0, 0, 0, 0}));
    setUniform(gl, object, "tint", kStageFragment, floatWords({1, 0.5f, 0.25f, 1}));

    // The back end's list, through its exported interface.
    const auto* record = static_cast<const HwProgram*>(object->hwProgram);
    const HwShader* pixel = hwProgramShader(const_cast<HwProgram*>(record), kStageFragment);
    ASSERT_TRUE(pixel && pixel->instance && pixel->instance->pDataStruct);
    // The driver loaded the back end: its entry is asked for by name, as
    // the driver's loader binds it.
    void* backEnd = dlopen(SCM_LIBRARY_NAME, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(backEnd, nullptr);
    const auto getImmediates =
        reinterpret_cast<PFN_scmGetImmediateConstants>(dlsym(backEnd, "scmGetImmediateConstants"));
    dlclose(backEnd);
    ASSERT_NE(getImmediates, nullptr);
    const auto* ds = static_cast<const ScmDataStruct*>(pixel->instance->pDataStruct);
    ScmImmediateConstant list[SCM_IMMEDIATE_SLOTS];
    const uint32_t n = getImmediates(ds, list, SCM_IMMEDIATE_SLOTS);
    const uint32_t scale = floatWords({2.2f})[0];
    const ScmImmediateConstant* placed = std::find_if(list, list + std::min(n, SCM_IMMEDIATE_SLOTS),
                                                      [&](const ScmImmediateConstant& c) { return c.value == scale; });
    ASSERT_NE(placed, list + std::min(n, SCM_IMMEDIATE_SLOTS))
        << "2.2 was not placed in a constant slot; " << n << " placed, first " << std::hex << list[0].value;
    // Its slot lies past the tint's range.
    const STM_CB_SLOT_V7Q& tintRange = pixel->instance->cbSlots[0];
    EXPECT_GE(placed->slot, uint32_t(tintRange.firstDword) + tintRange.sizeDwords);

    GLuint vao = 0;
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    const std::vector<uint32_t> packet = {0x70000640, 1, 3, 0};
    const uint32_t start = simGpuSubmissionCount();
    drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(getError(), GLenum(GL_NO_ERROR));
    flush();
    const std::vector<uint32_t> words = wordsSince(start);
    const std::vector<uint32_t> write = constantWrite(9, 256 + placed->slot, {scale});
    const auto at = std::search(words.begin(), words.end(), write.begin(), write.end());
    EXPECT_NE(at, words.end()) << "the placed constant is not written";
    EXPECT_LT(at, std::search(words.begin(), words.end(), packet.begin(), packet.end()));

    gl->modules.programs->current = nullptr;
    for (uint32_t stage : {kStageVertex, kStageFragment}) {
        uniformStorageRelease(gl, object->uniformHolders[stage][0]);
        object->uniformHolders[stage][0] = nullptr;
    }
}

}  // namespace
