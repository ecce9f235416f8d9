// The first draw of an application with ARB assembly programs, through
// libgbm and EGL on the simulated machine in a GL 4.5 core context, with the
// real ARB program compiler and shader back end: a vertex buffer, an ARB
// vertex program transforming by its local parameters and an ARB fragment
// program colouring from one, a clear and glDrawArrays. The GPU's
// submissions hold both stages' code as the back end made it, the block
// linking the two stages and the draw packet over the vertex buffer; an
// element draw names its element buffer; a draw after a parameter change
// sends neither code nor the link block again, but the new parameter.
// The programs' parameters and the constants the code defines reach the
// stages' constant registers.
// A program the back end refuses draws nothing.
// In a compatibility context the same draw reads its vertices from client
// memory.
#include <GL/glcorearb.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "core/services/mm.h"
#include "core/services/utl_instance_cache.h"
#include "gl/draw/draw_packets.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_context.h"
#include "gl/fixedfunc/ff_matrix.h"
#include "gl/hw/hw_arb_program.h"
#include "gl/hw/hw_program.h"
#include "gl/hw/hw_texture.h"
#include "gl/hw/hw_texture_units.h"
#include "gl/hw/hw_cmd_put.h"
#include "gl/hw/hw_framebuffer.h"
#include "gl/hw/stm_shader.h"
#include "gl/hw/stm_stage_link.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/texture_parameters.h"
#include "gl/shader/arb_program.h"
#include "gl/shader/shader_object.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/state_dirty.h"
#include "gl/context/state_mark.h"
#include "platform/kinterface/sim_gpu.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/gpu_submissions.h"
#include "tests/gl/dri/vertex_array_procs.h"

namespace {

using dritest::constantAt;
using dritest::EglSession;
using dritest::findWords;
using dritest::floats;
using dritest::glProcOf;
using dritest::holding;
using dritest::Sent;
using dritest::sentSince;
using Words = std::vector<uint32_t>;

constexpr uint32_t kVertexCodeCommand = 0x91800000;
constexpr uint32_t kFragmentCodeCommand = 0x94804000;

constexpr char kTransform[] =
    "!!ARBvp1.0\n"
    "PARAM m[4] = { program.local[0..3] };\n"
    "DP4 result.position.x, m[0], vertex.position;\n"
    "DP4 result.position.y, m[1], vertex.position;\n"
    "DP4 result.position.z, m[2], vertex.position;\n"
    "DP4 result.position.w, m[3], vertex.position;\n"
    "END\n";
// Accepted by the compiler, refused by the back end: the literal lands past
// the vertex stage's constant registers, all taken by the parameters.
constexpr char kPastTheConstants[] =
    "!!ARBvp1.0\n"
    "PARAM e[256] = { program.env[0..255] };\n"
    "ADDRESS a;\n"
    "ARL a.x, vertex.position.x;\n"
    "ADD result.position, e[a.x], { 1, 2, 3, 4 };\n"
    "END\n";
// Both texture units sampled and their colours added.
constexpr char kTwoTextures[] =
    "!!ARBfp1.0\n"
    "TEMP a, b;\n"
    "TEX a, fragment.texcoord[0], texture[0], 2D;\n"
    "TEX b, fragment.texcoord[0], texture[1], 2D;\n"
    "ADD result.color, a, b;\n"
    "END\n";
constexpr char kLocalColour[] =
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[0];\n"
    "END\n";

uint32_t handleOf(const RM_RESOURCE_V7Q* resource) {
    return resource && resource->pAllocation ? mmGetKMHandle(resource->pAllocation->hAllocation) : 0;
}
bool lists(const SimGpuSubmission& s, uint32_t handle) {
    for (uint32_t i = 0; i < s.allocationCount; ++i)
        if (s.allocations[i].hAllocation == handle) return true;
    return false;
}

// The code bytes the copy to the stage's code buffer reads (the simulated
// GPU runs no copies): the staging buffer's.
std::vector<uint8_t> stagedCode(const STM_SHADER_INSTANCE_V7Q* s) {
    uint64_t size = 0;
    const auto* memory = static_cast<const uint8_t*>(simGpuAllocationMemory(handleOf(s->pStagingResource), &size));
    if (!memory || size < s->desc.codeSize) return {};
    return std::vector<uint8_t>(memory, memory + s->desc.codeSize);
}

// The program words of the draw's vertex stage as the GPU must get them,
// the code address of the instance's code buffer patched in.
Words vertexProgramWords(const STM_SHADER_INSTANCE_V7Q* s) {
    const uint64_t a = s->pCodeResource->pAllocation->desc.gpuAddress;
    const bool none = stmInputCount(s) == 0;  // a stage without inputs still fetches one
    const uint32_t inputs = none ? 1 : stmInputCount(s) & 0x3F;
    const uint32_t temps = stmTempCount(s) ? stmTempCount(s) & 0x3F : 1;
    const uint32_t in0 = none ? 1 : s->inputFeature[0] & 1;
    return {0x41815802,                       // block 3 register 0x56, two words:
            uint32_t(a),                      //   the code address, bits 0-31,
            uint32_t(a >> 32) & 0xFF,         //   bits 32-39
            0x41816001,                       // block 3 register 0x58, one word:
            uint32_t(s->desc.codeSize / 16),  //   the code length in 128-bit words
            0x41802E02,                       // block 3 register 0x0B, masked:
            temps | inputs << 6 | in0 << 18,  //   temporaries, inputs, first input flag
            0x40FFF,                          //   mask
            0x45004602,                       // block 10 register 0x11, masked:
            in0 << 7,                         //   the first input flag
            0x80};                            //   mask
}

// The head of the fragment stage's program words, up to its code length;
// the input layout that follows is the instance's own.
Words fragmentProgramHead(const STM_SHADER_INSTANCE_V7Q* s) {
    const uint64_t a = s->pCodeResource->pAllocation->desc.gpuAddress;
    const uint32_t inputs = stmInputCount(s) ? stmInputCount(s) & 0x3F : 1;
    return {0x42000202,                        // block 4 register 0, masked:
            0,                                 //   bit 10 clear (no input takes the first interpolation)
            0x400,                             //   mask
            0x44800001,                        // block 9 register 0, one word:
            1u | 60u << 1 | inputs << 9,       //   on, at most 60 threads, the inputs (none counts 1)
            0x44805802,                        // block 9 register 0x16, two words:
            uint32_t(a),                       //   the code address, bits 0-31,
            uint32_t(a >> 32) & 0xFF,          //   bits 32-39
            0x44806001,                        // block 9 register 0x18, one word:
            uint32_t(s->desc.codeSize / 16)};  //   the code length in 128-bit words
}

// The GL commands the tests call.
struct Gl : dritest::VertexArrayProcs {
    PFNGLGENPROGRAMSARBPROC genPrograms = glProcOf<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
    PFNGLBINDPROGRAMARBPROC bindProgram = glProcOf<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
    PFNGLPROGRAMSTRINGARBPROC programString = glProcOf<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    PFNGLPROGRAMLOCALPARAMETER4FARBPROC local =
        glProcOf<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
    PFNGLENABLEPROC enable = glProcOf<PFNGLENABLEPROC>("glEnable");
    PFNGLCLEARCOLORPROC clearColor = glProcOf<PFNGLCLEARCOLORPROC>("glClearColor");
    PFNGLCLEARPROC clear = glProcOf<PFNGLCLEARPROC>("glClear");
    PFNGLDRAWELEMENTSPROC drawElements = glProcOf<PFNGLDRAWELEMENTSPROC>("glDrawElements");

    // Strings and binds a program of the target; its name.
    GLuint program(GLenum target, const char* text) const {
        GLuint name = 0;
        genPrograms(1, &name);
        bindProgram(target, name);
        programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(text)), text);
        return name;
    }
};

// The constant register that holds a local parameter of the target's bound
// program.
uint32_t localRegister(GLContext* gl, uint32_t target, uint32_t index) {
    const HwArbProgram* p = hwArbProgramOf(arbBoundProgram(gl, target)->hwRecord);
    return uint32_t(p->stateMap[kArbLocalSlotBase + index]);
}

// The hardware shader of an ARB target's bound program.
HwShader* boundShader(GLContext* gl, uint32_t target) {
    HwProgram* record = hwProgramOf(arbHiddenProgram(gl, arbBoundProgram(gl, target)));
    return record ? hwProgramShader(record, target == kArbVertexTarget ? kHwStageVertex : kHwStageFragment) : nullptr;
}

const HwBuffer* hwBufferOf(GLContext* gl, GLuint name) {
    const BufferObject* b = bufferLookup(gl, name);
    return b ? static_cast<const HwBuffer*>(b->hardware) : nullptr;
}
uint32_t handleOf(const HwBuffer* buffer) {
    return buffer && buffer->resource ? handleOf(buffer->resource->resource) : 0;
}

using ArbFirstDrawEgl = dritest::EglSessionTest;

TEST_F(ArbFirstDrawEgl, BothStagesCodeAndTheDrawReachTheGpu) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const uint32_t start = simGpuSubmissionCount();

    const GLuint vertices = g.triangle();
    g.program(GL_VERTEX_PROGRAM_ARB, kTransform);
    const GLfloat identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (GLuint row = 0; row < 4; ++row)
        g.local(GL_VERTEX_PROGRAM_ARB, row, identity[row][0], identity[row][1], identity[row][2], identity[row][3]);
    g.program(GL_FRAGMENT_PROGRAM_ARB, kLocalColour);
    g.local(GL_FRAGMENT_PROGRAM_ARB, 0, 1, 0.5f, 0, 1);
    g.enable(GL_VERTEX_PROGRAM_ARB);
    g.enable(GL_FRAGMENT_PROGRAM_ARB);
    g.viewport(0, 0, 64, 32);
    g.clearColor(0, 0, 0.25f, 1);
    g.clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());

    const HwShader* vs = boundShader(gl, kArbVertexTarget);
    const HwShader* fs = boundShader(gl, kArbFragmentTarget);
    ASSERT_TRUE(vs && vs->instance && fs && fs->instance);
    Sent sent = sentSince(start);
    const Words all = sent.words();
    const std::set<uint32_t> listed = sent.allocations();
    // Both stages' code, copied from their staging buffers into the code
    // buffers the submissions list, with the bytes the back end made, and
    // the stage units told.
    const struct {
        const char* what;
        const HwShader* shader;
        uint32_t command;
    } stages[] = {{"vertex", vs, kVertexCodeCommand}, {"fragment", fs, kFragmentCodeCommand}};
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.what);
        const STM_SHADER_INSTANCE_V7Q* s = stage.shader->instance;
        EXPECT_GE(std::count(all.begin(), all.end(), stage.command), 1);
        EXPECT_EQ(listed.count(handleOf(s->pCodeResource)), 1u);
        ASSERT_GT(s->desc.codeSize, 0u);
        const auto* code = static_cast<const uint8_t*>(s->desc.code);
        EXPECT_EQ(stagedCode(s), std::vector<uint8_t>(code, code + s->desc.codeSize));
    }
    // The draw: its packet over the vertex buffer, after the block that
    // links the vertex program's outputs to the fragment program's inputs.
    const SimGpuSubmission* draw = holding(sent, {0x70000640,  // opcode 7, triangles (3 << 9), starts
                                                  1,           // one draw
                                                  3, 0});      // three vertices from vertex 0
    ASSERT_NE(draw, nullptr);
    // Each stage's register words reach the draw's submission before its
    // packet: the stage's prebuilt block, then its program words with the
    // code address, then the unit command; the code buffers are listed.
    {
        const int64_t packet = findWords(*draw, {0x70000640, 1, 3, 0});
        const Words vsBlock(vs->regBlockWords, vs->regBlockWords + vs->regBlockBytes / 4);
        Words vsWords = vsBlock;
        for (uint32_t w : vertexProgramWords(vs->instance)) vsWords.push_back(w);
        vsWords.push_back(kVertexCodeCommand);
        ASSERT_FALSE(vsBlock.empty());
        const int64_t vsAt = findWords(*draw, vsWords);
        EXPECT_GE(vsAt, 0);
        EXPECT_LT(vsAt, packet);
        // The pixel stage copies the first five words of its block.
        ASSERT_GE(fs->regBlockBytes / 4, 5u);
        Words fsWords(fs->regBlockWords, fs->regBlockWords + 5);
        const Words head = fragmentProgramHead(fs->instance);
        for (uint32_t w : head) fsWords.push_back(w);
        const uint32_t* words = fs->instance->programWords;
        fsWords.insert(fsWords.end(), words + head.size(), words + 78);  // 78 program words in all
        fsWords.push_back(kFragmentCodeCommand);
        const int64_t fsAt = findWords(*draw, fsWords);
        EXPECT_GE(fsAt, 0);
        EXPECT_LT(fsAt, packet);
        EXPECT_TRUE(lists(*draw, handleOf(vs->instance->pCodeResource)));
        EXPECT_TRUE(lists(*draw, handleOf(fs->instance->pCodeResource)));
    }
    EXPECT_TRUE(lists(*draw, handleOf(hwBufferOf(gl, vertices))));
    // The programs' parameters reach their stages' constant registers before
    // the packet: block 3 for the vertex stage, block 9 for the pixel stage;
    // so do the constants the code defines itself.
    {
        const int64_t packet = findWords(*draw, {0x70000640, 1, 3, 0});
        for (GLuint row = 0; row < 4; ++row) {
            SCOPED_TRACE(row);
            const auto& r = identity[row];
            EXPECT_EQ(constantAt(*draw, 3, localRegister(gl, kArbVertexTarget, row), packet),
                      floats({r[0], r[1], r[2], r[3]}));
        }
        EXPECT_EQ(constantAt(*draw, 9, localRegister(gl, kArbFragmentTarget, 0), packet), floats({1, 0.5f, 0, 1}));
        for (const auto& stage : {std::make_pair(vs, 3u), std::make_pair(fs, 9u)}) {
            const ScmShaderDesc& d = stage.first->instance->desc;
            for (uint32_t reg = 0; reg < 256; ++reg) {
                const ScmDescFloatConstGroup& g = d.floatConstGroups[reg / 16];
                if (!(g.header[8 + reg % 16 / 2] >> (reg % 2 * 4) & 0xF)) continue;  // not defined by the code
                SCOPED_TRACE(reg);
                const uint32_t* value = g.regs[reg % 16];
                EXPECT_EQ(constantAt(*draw, stage.second, reg, packet), Words(value, value + 4));
            }
        }
    }
    const HwContext* hw = hwctxOf(gl);
    EXPECT_EQ(hw->stageSet.vertex, vs->instance);
    EXPECT_EQ(hw->stageSet.fragment, fs->instance);
    ASSERT_NE(hw->stageSet.current, nullptr);
    const Words link(hw->stageSet.current, hw->stageSet.current + kStageLinkWords);
    const int64_t linked = findWords(*draw, link);
    EXPECT_GE(linked, 0);
    EXPECT_LT(linked, findWords(*draw, {0x70000640, 1, 3, 0}));

    // An element draw: the packet names the element buffer, which is
    // listed and whose address is patched as the index buffer's.
    const uint16_t indices[3] = {0, 1, 2};
    const GLuint elements = g.buffer(GL_ELEMENT_ARRAY_BUFFER, indices, sizeof indices);
    const HwBuffer* indexBuffer = hwBufferOf(gl, elements);
    ASSERT_TRUE(indexBuffer && indexBuffer->resource);
    uint32_t mark = simGpuSubmissionCount();
    g.drawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.flush();
    sent = sentSince(mark);
    const uint64_t address = indexBuffer->resource->resource->pAllocation->desc.gpuAddress;
    const Words elementPacket = {0x70000608,       1, 3, uint32_t(address), uint32_t(address >> 32) & 0xFF, 0,
                                 indexBuffer->size};
    draw = holding(sent, elementPacket);
    ASSERT_NE(draw, nullptr);
    EXPECT_TRUE(lists(*draw, handleOf(indexBuffer)));
    const int64_t at = findWords(*draw, elementPacket);
    bool patched = false;
    for (uint32_t i = 0; i < draw->patchCount; ++i)
        patched = patched || (draw->patches[i].kind == kDrawSlotIndexBuffer && draw->patches[i].location / 4 == at + 3);
    EXPECT_TRUE(patched);

    // After a parameter change the draw copies no code again and sends the
    // link block of the same stages no second time.
    g.local(GL_VERTEX_PROGRAM_ARB, 0, 0.5f, 0, 0, 0);
    // A copy would fill the staging buffers again.
    for (const HwShader* sh : {vs, fs}) {
        uint64_t size = 0;
        void* staging = simGpuAllocationMemory(handleOf(sh->instance->pStagingResource), &size);
        ASSERT_NE(staging, nullptr);
        memset(staging, 0, size_t(sh->instance->desc.codeSize));
    }
    mark = simGpuSubmissionCount();
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.flush();
    sent = sentSince(mark);
    draw = holding(sent, {0x70000640, 1, 3, 0});
    ASSERT_NE(draw, nullptr);
    for (const HwShader* sh : {vs, fs})
        EXPECT_EQ(stagedCode(sh->instance), std::vector<uint8_t>(sh->instance->desc.codeSize, 0));
    EXPECT_LT(findWords(*draw, link), 0);
    // The changed parameter reaches its register.
    const int64_t packet = findWords(*draw, {0x70000640, 1, 3, 0});
    EXPECT_EQ(constantAt(*draw, 3, localRegister(gl, kArbVertexTarget, 0), packet), floats({0.5f, 0, 0, 0}));
}

TEST_F(ArbFirstDrawEgl, AProgramTheBackEndRefusesDrawsNothing) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    g.triangle();
    g.program(GL_VERTEX_PROGRAM_ARB, kPastTheConstants);
    g.program(GL_FRAGMENT_PROGRAM_ARB, kLocalColour);
    g.enable(GL_VERTEX_PROGRAM_ARB);
    g.enable(GL_FRAGMENT_PROGRAM_ARB);
    // The compiler took the text: no error, a valid program without code.
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_NE(arbBoundProgram(gl, kArbVertexTarget)->state & kArbStateValid, 0u);
    EXPECT_EQ(boundShader(gl, kArbVertexTarget), nullptr);
    ASSERT_NE(boundShader(gl, kArbFragmentTarget), nullptr);
    const uint32_t start = simGpuSubmissionCount();
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_OPERATION));
    ASSERT_TRUE(window.swap());
    EXPECT_EQ(holding(sentSince(start), {0x70000640, 1, 3, 0}), nullptr);

    // Given a text the back end compiles, the same draw goes.
    g.programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(kTransform)), kTransform);
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());
    EXPECT_NE(holding(sentSince(start), {0x70000640, 1, 3, 0}), nullptr);
}

// A GLSL program without a vertex stage leaves that stage to the enabled
// assembly target. A bound assembly program whose text did not load serves
// nothing: the draw is refused and nothing reaches the GPU (it was sent
// without the stage's code). Once the text loads, the same draw goes.
TEST_F(ArbFirstDrawEgl, AStageTheGlslProgramLacksIsTheAssemblyProgramsToServe) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    const Gl g;
    const auto createShader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shaderSource = glProcOf<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compileShader = glProcOf<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto createProgram = glProcOf<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const auto attachShader = glProcOf<PFNGLATTACHSHADERPROC>("glAttachShader");
    const auto linkProgram = glProcOf<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    const auto getProgramiv = glProcOf<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    const auto useProgram = glProcOf<PFNGLUSEPROGRAMPROC>("glUseProgram");
    g.triangle();
    const GLuint fs = createShader(GL_FRAGMENT_SHADER);
    const char* text = "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";
    shaderSource(fs, 1, &text, nullptr);
    compileShader(fs);
    const GLuint p = createProgram();
    attachShader(p, fs);
    linkProgram(p);
    GLint linked = 0;
    getProgramiv(p, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    useProgram(p);
    g.program(GL_VERTEX_PROGRAM_ARB, "this won't compile");
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_OPERATION));
    g.enable(GL_VERTEX_PROGRAM_ARB);
    const uint32_t start = simGpuSubmissionCount();
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_INVALID_OPERATION));
    ASSERT_TRUE(window.swap());
    EXPECT_EQ(holding(sentSince(start), {0x70000640, 1, 3, 0}), nullptr);

    g.programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(strlen(kTransform)), kTransform);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());
    EXPECT_NE(holding(sentSince(start), {0x70000640, 1, 3, 0}), nullptr);
}

// A vertex program reading the GL state: the modelview-projection matrix,
// light 0, its product with the material and the scene colour. After a
// draw the program's constant storage holds the context's values at the
// registers the state map gives them; a matrix changed before the next
// draw reaches the storage too.
constexpr char kStateBindings[] =
    "!!ARBvp1.0\n"
    "PARAM mvp[4] = { state.matrix.mvp };\n"
    "PARAM diffuse = state.light[0].diffuse;\n"
    "PARAM half = state.light[0].half;\n"
    "PARAM product = state.lightprod[0].diffuse;\n"
    "PARAM scene = state.lightmodel.scenecolor;\n"
    "TEMP c;\n"
    "DP4 result.position.x, mvp[0], vertex.position;\n"
    "DP4 result.position.y, mvp[1], vertex.position;\n"
    "DP4 result.position.z, mvp[2], vertex.position;\n"
    "DP4 result.position.w, mvp[3], vertex.position;\n"
    "MAD c, diffuse, product, half;\n"
    "ADD result.color, c, scene;\n"
    "END\n";

TEST_F(ArbFirstDrawEgl, TheStateAProgramBindsReachesItsStorage) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    g.triangle();
    g.program(GL_VERTEX_PROGRAM_ARB, kStateBindings);
    g.program(GL_FRAGMENT_PROGRAM_ARB, kLocalColour);
    g.enable(GL_VERTEX_PROGRAM_ARB);
    g.enable(GL_FRAGMENT_PROGRAM_ARB);
    ASSERT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_NE(boundShader(gl, kArbVertexTarget), nullptr);

    // The state, set where the matrix and lighting commands keep it: a
    // projection scaling x by 2, a modelview moving by (1, 2, 3).
    MatrixStackEntry* projection = matrixCurrentEntry(gl, kMatrixProjection);
    MatrixStackEntry* modelview = matrixCurrentEntry(gl, kMatrixModelview);
    ASSERT_TRUE(projection && modelview);
    projection->matrix[0] = 2;
    projection->inverseDirty = 1;
    modelview->matrix[12] = 1, modelview->matrix[13] = 2, modelview->matrix[14] = 3;
    modelview->inverseDirty = 1;
    // The product the matrix commands keep with the modelview entry.
    const float product[16] = {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 2, 3, 1};
    memcpy(modelview->product, product, sizeof product);
    LightingState& l = gl->state.lighting;
    const float diffuse[4] = {0.5f, 0.25f, 1, 1}, position[4] = {3, 0, 4, 0};
    memcpy(l.lights[0].diffuse, diffuse, sizeof diffuse);
    memcpy(l.lights[0].eyePosition, position, sizeof position);
    const float materialDiffuse[4] = {0.5f, 0.5f, 0.5f, 0.75f}, ambient[4] = {0.2f, 0.2f, 0.2f, 1},
                emission[4] = {0.125f, 0, 0, 1};
    memcpy(l.front.diffuse, materialDiffuse, sizeof materialDiffuse);
    memcpy(l.front.ambient, ambient, sizeof ambient);
    memcpy(l.front.emission, emission, sizeof emission);
    memcpy(l.lightModelAmbient, ambient, sizeof ambient);

    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    const HwArbProgram* p = hwArbProgramOf(arbBoundProgram(gl, kArbVertexTarget)->hwRecord);
    ASSERT_NE(p->vertexStorage.shadow, nullptr);
    const auto held = [&](uint32_t slot) {
        std::vector<float> v(4, -99.0f);
        if (p->stateMap[slot] >= 0) memcpy(v.data(), p->vertexStorage.shadow + 4 * p->stateMap[slot], 16);
        return v;
    };
    constexpr uint32_t kMvpRows = 1040, kLight0 = 522, kFrontProducts = 749, kFrontScene = 747;
    // Row r of projection x modelview.
    EXPECT_EQ(held(kMvpRows + 0), (std::vector<float>{2, 0, 0, 2}));
    EXPECT_EQ(held(kMvpRows + 1), (std::vector<float>{0, 1, 0, 2}));
    EXPECT_EQ(held(kMvpRows + 2), (std::vector<float>{0, 0, 1, 3}));
    EXPECT_EQ(held(kMvpRows + 3), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(held(kLight0 + 1), (std::vector<float>{0.5f, 0.25f, 1, 1}));
    // The half vector: the light's direction (0.6, 0, 0.8) plus the eye's
    // (0, 0, 1), normalised; w 1.
    const std::vector<float> half = held(kLight0 + 6);
    EXPECT_NEAR(half[0], 0.3162f, 1e-3);
    EXPECT_NEAR(half[1], 0.0f, 1e-3);
    EXPECT_NEAR(half[2], 0.9487f, 1e-3);
    EXPECT_EQ(half[3], 1.0f);
    // Material diffuse x light diffuse, the material's alpha.
    EXPECT_EQ(held(kFrontProducts + 1), (std::vector<float>{0.25f, 0.125f, 0.5f, 0.75f}));
    // Emission + ambient x light-model ambient, the diffuse alpha.
    const std::vector<float> scene = held(kFrontScene);
    EXPECT_FLOAT_EQ(scene[0], 0.125f + 0.04f);
    EXPECT_FLOAT_EQ(scene[1], 0.04f);
    EXPECT_FLOAT_EQ(scene[2], 0.04f);
    EXPECT_EQ(scene[3], 0.75f);

    // A new modelview before the next draw (marked as the matrix commands
    // mark it): the storage follows.
    modelview->matrix[12] = -1;
    modelview->product[12] = -2;
    stateMark(gl, DIRTY_MATRICES, &StateDirtySet::matrixBits, uint8_t(MATRIX_MODELVIEW));
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(held(kMvpRows + 0), (std::vector<float>{2, 0, 0, -2}));
    ASSERT_TRUE(window.swap());
}

// A 2D texture with one level of texels, bound at the unit; its record
// and name.
TextureObject* texture2D(GLContext* gl, uint32_t unit, uint8_t seed, uint32_t* nameOut) {
    uint32_t& name = *nameOut;
    implGenTextures(gl, 1, &name);
    bindTextureToUnit(gl, 0, kTexture2D, name);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    implTexParameteri(gl, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    TextureObject* texture = boundTexture(gl, 0, kTexture2D);
    const std::vector<uint8_t> texels(16 * 16 * 4, seed);
    implTexImage2D(gl, GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data(), texture, 0, 0,
                   0);
    bindTextureToUnit(gl, unit, kTexture2D, name);
    return texture;
}

// A triangle in a vertex array, two textures on units 0 and 1, the vertex
// program passing the position on as texture coordinates and the two-texture
// fragment program, both enabled.
void twoTextureDraw(GLContext* gl, const Gl& g, TextureObject** first, TextureObject** second) {
    g.triangle();
    uint32_t names[2] = {};
    *first = texture2D(gl, 0, 0x40, &names[0]);
    *second = texture2D(gl, 1, 0x80, &names[1]);
    ASSERT_TRUE(*first && *second);
    bindTextureToUnit(gl, 0, kTexture2D, names[0]);
    g.program(GL_VERTEX_PROGRAM_ARB,
              "!!ARBvp1.0\nMOV result.position, vertex.position;\nMOV result.texcoord[0], vertex.position;\nEND\n");
    g.program(GL_FRAGMENT_PROGRAM_ARB, kTwoTextures);
    g.enable(GL_VERTEX_PROGRAM_ARB);
    g.enable(GL_FRAGMENT_PROGRAM_ARB);
}

// A fragment program sampling units 0 and 1: the draw writes the pixel
// stage's descriptors of both slots, each with its texture's address
// patched at the pixel stage's texture slot kind (sub-index = the slot) and
// the texture listed.
TEST_F(ArbFirstDrawEgl, BothTexturesOfAFragmentProgramReachTheirSlots) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    TextureObject* first = nullptr;
    TextureObject* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(twoTextureDraw(gl, g, &first, &second));
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    const uint32_t start = simGpuSubmissionCount();
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.flush();

    const HwContext* hw = hwctxOf(gl);
    const HwStageTextures& slots = hw->textureUnits.stages[kHwStageFragment];
    ASSERT_EQ(slots.slotCount, 2u);
    EXPECT_EQ(slots.slotUnits[0], 0u);
    EXPECT_EQ(slots.slotUnits[1], 1u);
    const Sent sent = sentSince(start);
    const SimGpuSubmission* draw = holding(sent, {0x70000640, 1, 3, 0});
    ASSERT_NE(draw, nullptr);
    const int64_t packet = findWords(*draw, {0x70000640, 1, 3, 0});
    const uint32_t base = hw->textureUnits.descriptors[kHwStageFragment].textureBase;
    constexpr uint32_t kPixelDescriptorBlock = 20, kPixelTextureSlotKind = 28;
    const TextureObject* textures[2] = {first, second};
    int64_t patchSlots[2] = {-1, -1};
    for (uint32_t slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const HwTexture* record = hwTextureOf(textures[slot]);
        ASSERT_TRUE(record && record->storage && record->storage->resource);
        const RM_RESOURCE_V7Q* r = record->storage->resource;
        ASSERT_NE(r->pAllocation, nullptr);
        const uint32_t header = 0x40000000u | kPixelDescriptorBlock << 23 | ((base + slot) * 6 + 256) << 10 | 6;
        const int64_t at = findWords(*draw, {header, uint32_t(r->pAllocation->desc.gpuAddress >> 8)});
        ASSERT_GE(at, 0);
        EXPECT_LT(at, packet);
        for (uint32_t i = 0; i < draw->patchCount; ++i)
            if (draw->patches[i].location / 4 == at + 1 && draw->patches[i].kind == kPixelTextureSlotKind)
                patchSlots[slot] = int64_t(draw->patches[i].slot & 0xFFFFFF);
        EXPECT_GE(patchSlots[slot], 0);
        EXPECT_TRUE(lists(*draw, handleOf(r)));
    }
    // Patch slots of the kind's range, one per texture slot.
    EXPECT_EQ(patchSlots[1], patchSlots[0] + 1);
}

// A whole draw into a window with a depth buffer: vertex and fragment
// programs, two textures, blending and the depth test. The simulated GPU
// takes the submission, and the groups come in the emitters' order: the
// vertex stage, the fragment stage with its texture descriptors, then the
// output merger's blend and depth words and the depth surface, then the
// packet.
TEST_F(ArbFirstDrawEgl, AWholeDrawComesInTheEmittersOrder) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45, 24));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    const auto blendFunc = glProcOf<PFNGLBLENDFUNCPROC>("glBlendFunc");
    const auto depthFunc = glProcOf<PFNGLDEPTHFUNCPROC>("glDepthFunc");
    TextureObject* first = nullptr;
    TextureObject* second = nullptr;
    ASSERT_NO_FATAL_FAILURE(twoTextureDraw(gl, g, &first, &second));
    g.enable(GL_BLEND);
    blendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.enable(GL_DEPTH_TEST);
    depthFunc(GL_LEQUAL);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    const uint32_t start = simGpuSubmissionCount();
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.flush();

    const HwContext* hw = hwctxOf(gl);
    const HwFramebuffer* fb = hw->drawFramebuffer;
    ASSERT_TRUE(fb && fb->depthView && fb->depthView->pResource) << "the window has its depth buffer";
    const Sent sent = sentSince(start);
    const SimGpuSubmission* draw = holding(sent, {0x70000640, 1, 3, 0});
    ASSERT_NE(draw, nullptr) << "the simulated GPU took the draw";
    const int64_t packet = findWords(*draw, {0x70000640, 1, 3, 0});
    // The vertex stage's program words with its code address, then the
    // pixel stage's code command (the copies made before the draw have
    // stages of their own).
    const HwShader* vs = boundShader(gl, kArbVertexTarget);
    ASSERT_TRUE(vs && vs->instance);
    const int64_t vertexStage = findWords(*draw, vertexProgramWords(vs->instance));
    ASSERT_GE(vertexStage, 0);
    int64_t fragmentStage = -1;
    for (int64_t at = vertexStage; fragmentStage < 0 && at < packet; ++at)
        if (draw->words[at] == kFragmentCodeCommand) fragmentStage = at;
    const uint32_t base = hw->textureUnits.descriptors[kHwStageFragment].textureBase;
    const RM_RESOURCE_V7Q* texture = hwTextureOf(second)->storage->resource;
    const int64_t descriptor = findWords(*draw, {0x40000000u | 20u << 23 | ((base + 1) * 6 + 256) << 10 | 6,
                                                 uint32_t(texture->pAllocation->desc.gpuAddress >> 8)});
    // The first word of a kind after the fragment stage (copies made
    // before the draw write the same registers).
    const auto after = [&](uint32_t word) -> int64_t {
        for (int64_t at = fragmentStage; at >= 0 && at < packet; ++at)
            if (draw->words[at] == word) return at;
        return -1;
    };
    // Target 0's blend control, and the depth test's compare function
    // masked into Reg_Zs_Ctl.
    const int64_t blend = after(cmdRegWriteMasked(hwreg::Bs_Blend_Ctl));
    const int64_t depthTest = after(cmdRegWriteMasked(hwreg::Zs_Ctl));
    // The depth surface's address, patched at its slot kind.
    int64_t depthSurface = -1;
    for (uint32_t i = 0; i < draw->patchCount; ++i) {
        const int64_t at = int64_t(draw->patches[i].location / 4);
        if (draw->patches[i].kind == 33 && at > fragmentStage && at < packet) depthSurface = at;
    }
    for (const int64_t at : {vertexStage, fragmentStage, descriptor, blend, depthTest, depthSurface}) ASSERT_GE(at, 0);
    EXPECT_LT(vertexStage, fragmentStage);
    EXPECT_LT(fragmentStage, descriptor);
    EXPECT_LT(descriptor, blend);
    EXPECT_LT(blend, depthTest);
    EXPECT_LT(depthTest, packet);
    EXPECT_LT(descriptor, depthSurface);
    EXPECT_LT(depthSurface, packet);
    EXPECT_TRUE(lists(*draw, handleOf(fb->depthView->pResource)));
    char refusal[128] = {};
    simGpuLastRefusal(refusal, sizeof refusal);
    EXPECT_STREQ(refusal, "");
}

// The same first draw in a compatibility context, its vertices in client
// memory (glVertexPointer, no buffer bound): both stages' code reaches the
// GPU and the draw packet follows the stages' words, the positions read
// from a buffer the draw uploaded them into.
TEST_F(ArbFirstDrawEgl, ACompatibilityDrawFromClientArrays) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    ASSERT_EQ(gl->api, kApiCompat);
    const Gl g;
    const auto vertexPointer = glProcOf<void (*)(GLint, GLenum, GLsizei, const void*)>("glVertexPointer");
    const auto enableClientState = glProcOf<void (*)(GLenum)>("glEnableClientState");
    const uint32_t start = simGpuSubmissionCount();

    static const GLfloat corners[] = {-1, -1, 0, 1, 1, -1, 0, 1, 0, 1, 0, 1};
    vertexPointer(4, GL_FLOAT, 0, corners);
    enableClientState(GL_VERTEX_ARRAY);
    g.program(GL_VERTEX_PROGRAM_ARB, kTransform);
    const GLfloat identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (GLuint row = 0; row < 4; ++row)
        g.local(GL_VERTEX_PROGRAM_ARB, row, identity[row][0], identity[row][1], identity[row][2], identity[row][3]);
    g.program(GL_FRAGMENT_PROGRAM_ARB, kLocalColour);
    g.local(GL_FRAGMENT_PROGRAM_ARB, 0, 1, 0.5f, 0, 1);
    g.enable(GL_VERTEX_PROGRAM_ARB);
    g.enable(GL_FRAGMENT_PROGRAM_ARB);
    g.viewport(0, 0, 64, 32);
    g.clear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    g.drawArrays(GL_TRIANGLES, 0, 3);
    EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(window.swap());

    const HwShader* vs = boundShader(gl, kArbVertexTarget);
    const HwShader* fs = boundShader(gl, kArbFragmentTarget);
    ASSERT_TRUE(vs && vs->instance && fs && fs->instance);
    const Sent sent = sentSince(start);
    const Words all = sent.words();
    const std::set<uint32_t> listed = sent.allocations();
    for (const HwShader* stage : {vs, fs}) {
        const STM_SHADER_INSTANCE_V7Q* s = stage->instance;
        EXPECT_EQ(listed.count(handleOf(s->pCodeResource)), 1u);
        ASSERT_GT(s->desc.codeSize, 0u);
        const auto* code = static_cast<const uint8_t*>(s->desc.code);
        EXPECT_EQ(stagedCode(s), std::vector<uint8_t>(code, code + s->desc.codeSize));
    }
    EXPECT_GE(std::count(all.begin(), all.end(), kVertexCodeCommand), 1);
    EXPECT_GE(std::count(all.begin(), all.end(), kFragmentCodeCommand), 1);
    const SimGpuSubmission* draw = holding(sent, {0x70000640, 1, 3, 0});
    ASSERT_NE(draw, nullptr);
    const int64_t packet = findWords(*draw, {0x70000640, 1, 3, 0});
    const int64_t vertexStage = findWords(*draw, vertexProgramWords(vs->instance));
    EXPECT_GE(vertexStage, 0);
    EXPECT_LT(vertexStage, packet);
    EXPECT_TRUE(lists(*draw, handleOf(vs->instance->pCodeResource)));
    EXPECT_TRUE(lists(*draw, handleOf(fs->instance->pCodeResource)));
    // The local parameters reach the vertex stage's constants.
    for (GLuint row = 0; row < 4; ++row) {
        const auto& r = identity[row];
        EXPECT_EQ(constantAt(*draw, 3, localRegister(gl, kArbVertexTarget, row), packet),
                  floats({r[0], r[1], r[2], r[3]}));
    }
    // The positions the GPU reads: some buffer the submission lists holds
    // the client array's bytes.
    bool found = false;
    for (uint32_t i = 0; i < draw->allocationCount && !found; ++i) {
        uint64_t size = 0;
        const auto* memory =
            static_cast<const uint8_t*>(simGpuAllocationMemory(draw->allocations[i].hAllocation, &size));
        if (!memory || size < sizeof corners) continue;
        for (uint64_t at = 0; at + sizeof corners <= size && !found; at += 4)
            found = !memcmp(memory + at, corners, sizeof corners);
    }
    EXPECT_TRUE(found) << "the client positions were uploaded for the draw";
}

// The live instances of a hardware shader: the compiled one and every
// instance the back end rebuilt from it.
uint32_t liveInstances(const HwShader* sh) {
    const UTL_INSTANCE_CACHE* cache = sh->instanceCache;
    uint32_t n = 0;
    for (uint32_t i = 0; cache && cache->entries && i < cache->capacity; ++i)
        n += (cache->entries[i].link & UTL_INSTANCE_FREE_BIT) ? 0 : 1;
    return n;
}

// The alpha reference the staged code of an instance carries in the move
// the back end left for it; 0 and false without one.
bool stagedAlphaReference(const STM_SHADER_INSTANCE_V7Q* s, float* reference) {
    const std::vector<uint8_t> code = stagedCode(s);
    for (uint32_t i = 0; s->desc.extraTable && i < s->desc.extraCount; ++i) {
        const ScmDescExtraEntry& e = s->desc.extraTable[i];
        if (e.words[0] != 4) continue;
        const size_t at = size_t(e.words[2]) * 16 + ((e.low & 0x08) ? 8 : 0);
        if (at + 8 > code.size()) return false;
        // The move's major code sits in the byte after its immediate.
        EXPECT_EQ(code[at + 4], 0x60) << "no immediate move at code word " << e.words[2];
        std::memcpy(reference, code.data() + at, 4);
        return true;
    }
    return false;
}

// An application's fragment program under the alpha test of a
// compatibility context: the first draw with the test gets a patched
// instance of the compiled program (the back end rebuilds, it does not
// compile), whose code goes up with the reference in its move; another
// reference gets an instance of its own, and without the test the compiled
// instance serves again.
TEST_F(ArbFirstDrawEgl, AnAlphaTestPatchesTheFragmentProgram) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCompat));
    GLContext* gl = EglSession::current();
    ASSERT_NE(gl, nullptr);
    const Gl g;
    constexpr GLenum kAlphaTest = 0x0BC0;  // compatibility-profile names
    using AlphaFuncProc = void (*)(GLenum, GLfloat);
    auto alphaFunc = glProcOf<AlphaFuncProc>("glAlphaFunc");
    auto disable = glProcOf<PFNGLDISABLEPROC>("glDisable");
    ASSERT_NE(alphaFunc, nullptr);

    g.triangle();
    g.program(GL_VERTEX_PROGRAM_ARB, kTransform);
    const GLfloat identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (GLuint row = 0; row < 4; ++row)
        g.local(GL_VERTEX_PROGRAM_ARB, row, identity[row][0], identity[row][1], identity[row][2], identity[row][3]);
    g.program(GL_FRAGMENT_PROGRAM_ARB, kLocalColour);
    g.local(GL_FRAGMENT_PROGRAM_ARB, 0, 1, 0.5f, 0, 0.75f);
    g.enable(GL_VERTEX_PROGRAM_ARB);
    g.enable(GL_FRAGMENT_PROGRAM_ARB);
    g.viewport(0, 0, 64, 32);
    const auto draw = [&] {
        g.clear(GL_COLOR_BUFFER_BIT);
        g.drawArrays(GL_TRIANGLES, 0, 3);
        EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(window.swap());
    };
    draw();
    // Instances move when the shader's cache grows: they are named by index.
    const HwShader* fs = boundShader(gl, kArbFragmentTarget);
    ASSERT_TRUE(fs && fs->instance);
    EXPECT_LE(fs->boundInstance, 0);  // the compiled instance, selected or not
    EXPECT_EQ(liveInstances(fs), 1u);
    const void* compiledCode = fs->instance->desc.code;
    const uint64_t compiledSize = fs->instance->desc.codeSize;
    const std::vector<uint8_t> compiledStaged = stagedCode(fs->instance);
    ASSERT_FALSE(compiledStaged.empty());

    g.enable(kAlphaTest);
    alphaFunc(GL_GREATER, 0.5f);
    uint32_t start = simGpuSubmissionCount();
    draw();
    EXPECT_EQ(boundShader(gl, kArbFragmentTarget), fs);
    const int32_t patched = fs->boundInstance;
    ASSERT_GT(patched, 0);
    EXPECT_EQ(liveInstances(fs), 2u);  // one rebuild
    {
        const STM_SHADER_INSTANCE_V7Q* s = fs->instance;
        EXPECT_GT(s->desc.codeSize, compiledSize);
        EXPECT_NE(stagedCode(s), compiledStaged);
        float reference = 0;
        ASSERT_TRUE(stagedAlphaReference(s, &reference));
        EXPECT_EQ(reference, 0.5f);
        const Sent sent = sentSince(start);
        const Words all = sent.words();
        EXPECT_GE(std::count(all.begin(), all.end(), kFragmentCodeCommand), 1);
        const SimGpuSubmission* packet = holding(sent, {0x70000640, 1, 3, 0});
        ASSERT_NE(packet, nullptr);
        EXPECT_TRUE(lists(*packet, handleOf(s->pCodeResource)));
        // The code buffer the stage reads holds the patched code already.
        uint64_t size = 0;
        const auto* held = static_cast<const uint8_t*>(simGpuAllocationMemory(handleOf(s->pCodeResource), &size));
        ASSERT_TRUE(held && size >= s->desc.codeSize);
        EXPECT_EQ(std::vector<uint8_t>(held, held + s->desc.codeSize), stagedCode(s));
    }
    // The compiled instance is still the first compile's: nothing compiled.
    auto* compiled = static_cast<const STM_SHADER_INSTANCE_V7Q*>(utlGetInstance(fs->instanceCache, 0));
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->desc.code, compiledCode);

    // Another reference: an instance of its own (the first one's code may
    // still serve earlier draws of the command buffer), rebuilt again.
    alphaFunc(GL_GREATER, 0.125f);
    draw();
    const int32_t second = fs->boundInstance;
    EXPECT_GT(second, 0);
    EXPECT_NE(second, patched);
    EXPECT_EQ(liveInstances(fs), 3u);
    float reference = 0;
    ASSERT_TRUE(stagedAlphaReference(fs->instance, &reference));
    EXPECT_EQ(reference, 0.125f);

    // Without the test the compiled instance; with the first state again
    // its patched instance, from the shader's instances.
    disable(kAlphaTest);
    draw();
    EXPECT_EQ(fs->boundInstance, 0);
    g.enable(kAlphaTest);
    alphaFunc(GL_GREATER, 0.5f);
    draw();
    EXPECT_EQ(fs->boundInstance, patched);
    EXPECT_EQ(liveInstances(fs), 3u);
    ASSERT_TRUE(stagedAlphaReference(fs->instance, &reference));
    EXPECT_EQ(reference, 0.5f);
    disable(kAlphaTest);
    // The simulated GPU ran every instance's code.
    char refusal[256] = {};
    simGpuLastRefusal(refusal, sizeof refusal);
    EXPECT_STREQ(refusal, "");
}

}  // namespace

namespace {

// A vertex program indexing a literal array at run time, its position from
// the GL state (which the compiler places after the array): with the array
// long enough, the matrix rows pass the first sixteen registers, and the
// draw must still land where the matrix puts it, with the element the
// address register picks.
TEST_F(ArbFirstDrawEgl, AnIndexedArrayPushesTheMatrixPastSixteenRegisters) {
    dritest::EglWindow window(*session);
    ASSERT_TRUE(window.open(dritest::kEglCore45));
    const Gl g;
    g.triangle();
    g.program(GL_FRAGMENT_PROGRAM_ARB, "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
    g.enable(GL_VERTEX_PROGRAM_ARB);
    g.enable(GL_FRAGMENT_PROGRAM_ARB);
    const auto readPixels = glProcOf<PFNGLREADPIXELSPROC>("glReadPixels");
    for (const int n : {10, 11, 20, 40}) {
        SCOPED_TRACE(n);
        std::string text = "!!ARBvp1.0\nOPTION ARB_position_invariant;\nPARAM vals[] = {";
        for (int i = 0; i < n; ++i) text += (i ? ", {" : "{") + std::to_string(float(i) / 64) + ", 0.5, 0.25, 1}";
        text += "};\nADDRESS a;\nARL a.x, program.local[0].x;\nMOV result.color, vals[a.x];\nEND\n";
        g.program(GL_VERTEX_PROGRAM_ARB, text.c_str());
        for (const int k : {0, n - 1}) {
            g.local(GL_VERTEX_PROGRAM_ARB, 0, float(k), 0, 0, 0);
            g.clearColor(0, 0, 0, 0);
            g.clear(GL_COLOR_BUFFER_BIT);
            g.drawArrays(GL_TRIANGLES, 0, 3);
            EXPECT_EQ(g.getError(), GLenum(GL_NO_ERROR));
            uint8_t pixel[4] = {};
            readPixels(32, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            EXPECT_NEAR(pixel[0], 255.0 * k / 64, 1.0) << k;
            EXPECT_EQ(pixel[1], 128) << k;
            EXPECT_EQ(pixel[3], 255) << k;
        }
    }
    ASSERT_TRUE(window.swap());
}

}  // namespace
