// The object commands of a compatibility context through libgbm and EGL:
// sync objects, barriers, debug output and labels; query objects and
// conditional rendering; transform feedback; pipelines, program binaries
// and parameters; separate program uniforms; the program-interface, robust
// uniform and handle-object queries; ARB assembly programs. Per area one
// table of calls runs here and on llvmpipe (in the same test) and each
// call's error and the state read after it must agree; the cases where a
// compatibility context of ours answers otherwise than llvmpipe, and the
// rules between glBegin and glEnd, are tables of their own.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace {

using dritest::EglSession;
using dritest::PeerValues;

struct Gl {
    GL_PROC1(glGetError);
    GL_PROC1(glGetIntegerv);
    GL_PROC1(glBegin);
    GL_PROC1(glEnd);
    GL_PROC1(glVertex2f);
    // Sync objects, barriers, debug output, labels.
    GL_PROC(PFNGLFENCESYNCPROC, glFenceSync);
    GL_PROC(PFNGLISSYNCPROC, glIsSync);
    GL_PROC(PFNGLDELETESYNCPROC, glDeleteSync);
    GL_PROC(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync);
    GL_PROC(PFNGLWAITSYNCPROC, glWaitSync);
    GL_PROC(PFNGLGETSYNCIVPROC, glGetSynciv);
    GL_PROC(PFNGLMEMORYBARRIERPROC, glMemoryBarrier);
    GL_PROC(PFNGLMEMORYBARRIERBYREGIONPROC, glMemoryBarrierByRegion);
    GL_PROC(PFNGLDEBUGMESSAGECONTROLPROC, glDebugMessageControl);
    GL_PROC(PFNGLDEBUGMESSAGEINSERTPROC, glDebugMessageInsert);
    GL_PROC(PFNGLPUSHDEBUGGROUPPROC, glPushDebugGroup);
    GL_PROC(PFNGLPOPDEBUGGROUPPROC, glPopDebugGroup);
    GL_PROC(PFNGLOBJECTLABELPROC, glObjectLabel);
    GL_PROC(PFNGLGETOBJECTLABELPROC, glGetObjectLabel);
    GL_PROC(PFNGLOBJECTPTRLABELPROC, glObjectPtrLabel);
    GL_PROC(PFNGLGETOBJECTPTRLABELPROC, glGetObjectPtrLabel);
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    // Queries.
    GL_PROC(PFNGLGENQUERIESPROC, glGenQueries);
    GL_PROC(PFNGLCREATEQUERIESPROC, glCreateQueries);
    GL_PROC(PFNGLDELETEQUERIESPROC, glDeleteQueries);
    GL_PROC(PFNGLISQUERYPROC, glIsQuery);
    GL_PROC(PFNGLBEGINQUERYPROC, glBeginQuery);
    GL_PROC(PFNGLENDQUERYPROC, glEndQuery);
    GL_PROC(PFNGLBEGINQUERYINDEXEDPROC, glBeginQueryIndexed);
    GL_PROC(PFNGLENDQUERYINDEXEDPROC, glEndQueryIndexed);
    GL_PROC(PFNGLQUERYCOUNTERPROC, glQueryCounter);
    GL_PROC(PFNGLGETQUERYIVPROC, glGetQueryiv);
    GL_PROC(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv);
    GL_PROC(PFNGLBEGINCONDITIONALRENDERPROC, glBeginConditionalRender);
    GL_PROC(PFNGLENDCONDITIONALRENDERPROC, glEndConditionalRender);
    // Transform feedback.
    GL_PROC(PFNGLGENTRANSFORMFEEDBACKSPROC, glGenTransformFeedbacks);
    GL_PROC(PFNGLBINDTRANSFORMFEEDBACKPROC, glBindTransformFeedback);
    GL_PROC(PFNGLDELETETRANSFORMFEEDBACKSPROC, glDeleteTransformFeedbacks);
    GL_PROC(PFNGLISTRANSFORMFEEDBACKPROC, glIsTransformFeedback);
    GL_PROC(PFNGLBEGINTRANSFORMFEEDBACKPROC, glBeginTransformFeedback);
    GL_PROC(PFNGLENDTRANSFORMFEEDBACKPROC, glEndTransformFeedback);
    GL_PROC(PFNGLPAUSETRANSFORMFEEDBACKPROC, glPauseTransformFeedback);
    GL_PROC(PFNGLRESUMETRANSFORMFEEDBACKPROC, glResumeTransformFeedback);
    GL_PROC(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, glTransformFeedbackVaryings);
    GL_PROC(PFNGLGETTRANSFORMFEEDBACKI_VPROC, glGetTransformFeedbacki_v);
    GL_PROC(PFNGLGETTRANSFORMFEEDBACKIVPROC, glGetTransformFeedbackiv);
    GL_PROC(PFNGLDRAWTRANSFORMFEEDBACKPROC, glDrawTransformFeedback);
    GL_PROC(PFNGLDRAWTRANSFORMFEEDBACKINSTANCEDPROC, glDrawTransformFeedbackInstanced);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBINDBUFFERBASEPROC, glBindBufferBase);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC1(glFeedbackBuffer);
    GL_PROC1(glRenderMode);
    GL_PROC1(glPassThrough);
    // Programs.
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLUSEPROGRAMPROC, glUseProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation);
    GL_PROC(PFNGLGETSHADERPRECISIONFORMATPROC, glGetShaderPrecisionFormat);
    GL_PROC(PFNGLPROGRAMPARAMETERIPROC, glProgramParameteri);
    GL_PROC(PFNGLGENPROGRAMPIPELINESPROC, glGenProgramPipelines);
    GL_PROC(PFNGLBINDPROGRAMPIPELINEPROC, glBindProgramPipeline);
    GL_PROC(PFNGLUSEPROGRAMSTAGESPROC, glUseProgramStages);
    GL_PROC(PFNGLISPROGRAMPIPELINEPROC, glIsProgramPipeline);
    GL_PROC(PFNGLGETPROGRAMPIPELINEIVPROC, glGetProgramPipelineiv);
    GL_PROC(PFNGLGETPROGRAMBINARYPROC, glGetProgramBinary);
    GL_PROC(PFNGLPROGRAMUNIFORM1IPROC, glProgramUniform1i);
    GL_PROC(PFNGLPROGRAMUNIFORM2IPROC, glProgramUniform2i);
    GL_PROC(PFNGLPROGRAMUNIFORM1FPROC, glProgramUniform1f);
    GL_PROC(PFNGLPROGRAMUNIFORM4FVPROC, glProgramUniform4fv);
    GL_PROC(PFNGLGETUNIFORMIVPROC, glGetUniformiv);
    GL_PROC(PFNGLGETUNIFORMFVPROC, glGetUniformfv);
    GL_PROC(PFNGLGETNUNIFORMFVARBPROC, glGetnUniformfvARB);
    GL_PROC(PFNGLGETNUNIFORMDVARBPROC, glGetnUniformdvARB);
    GL_PROC(PFNGLGETNUNIFORMIVARBPROC, glGetnUniformivARB);
    GL_PROC(PFNGLGETPROGRAMINTERFACEIVPROC, glGetProgramInterfaceiv);
    GL_PROC(PFNGLGETPROGRAMRESOURCELOCATIONPROC, glGetProgramResourceLocation);
    GL_PROC(PFNGLGETPROGRAMRESOURCEINDEXPROC, glGetProgramResourceIndex);
    GL_PROC(PFNGLVERTEXATTRIBL4DPROC, glVertexAttribL4d);
    GL_PROC(PFNGLGETVERTEXATTRIBLDVPROC, glGetVertexAttribLdv);
    GL_PROC(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer);
    GL_PROC(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB);
    GL_PROC(PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB);
    GL_PROC(PFNGLGETHANDLEARBPROC, glGetHandleARB);
    GL_PROC(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB);
    // ARB assembly programs.
    GL_PROC(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB);
    GL_PROC(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB);
    GL_PROC(PFNGLBINDPROGRAMARBPROC, glBindProgramARB);
    GL_PROC(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB);
    GL_PROC(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB);
    GL_PROC(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB);
    GL_PROC(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB);
    GL_PROC(PFNGLPROGRAMENVPARAMETERS4FVEXTPROC, glProgramEnvParameters4fvEXT);
    GL_PROC(PFNGLPROGRAMLOCALPARAMETERS4FVEXTPROC, glProgramLocalParameters4fvEXT);
    GL_PROC(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB);
    GL_PROC(PFNGLGETPROGRAMSTRINGARBPROC, glGetProgramStringARB);
    GL_PROC(PFNGLISPROGRAMARBPROC, glIsProgramARB);

    GLint integer(GLenum pname) const {
        GLint v = -12345;
        glGetIntegerv(pname, &v);
        return v;
    }
    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }
    // A program of the shaders given (none: unlinked), linked when `link`.
    GLuint program(const char* vertex, const char* fragment, bool link = true) const {
        const GLuint p = glCreateProgram();
        if (vertex) glAttachShader(p, shader(GL_VERTEX_SHADER, vertex));
        if (fragment) glAttachShader(p, shader(GL_FRAGMENT_SHADER, fragment));
        if (link) glLinkProgram(p);
        return p;
    }
};

const char* const kVertex =
    "#version 410\n"
    "out gl_PerVertex { vec4 gl_Position; };\n"
    "in vec4 position;\n"
    "out vec4 first;\n"
    "out vec4 second;\n"
    "void main() { gl_Position = position; first = position * 2.0; second = position + 1.0; }\n";
const char* const kOtherVertex =
    "#version 410\n"
    "in vec4 position;\n"
    "void main() { gl_Position = position.yxzw; }\n";
const char* const kFragment =
    "#version 410\n"
    "uniform vec4 colour;\n"
    "uniform mat2 tint;\n"
    "uniform sampler2D tex;\n"
    "out vec4 result;\n"
    "void main() { result = colour * texture(tex, tint[1]); }\n";

// The source line of each value a sequence records, so that a difference
// names its call.
std::vector<int> g_recordedLines;

// Records the error of the call just made, or a value read.
struct Recorder {
    const Gl& g;
    PeerValues& out;
    void error(int line = __builtin_LINE()) { value(double(g.glGetError()), line); }
    void value(double v, int line = __builtin_LINE()) {
        out.push_back(v);
        g_recordedLines.push_back(line);
    }
};

// ---- Sequences run on both drivers -------------------------------------------------------

void runSyncDebugAndLabels(PeerValues& out) {
    const Gl g;
    Recorder r{g, out};
    r.value(g.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 1) == nullptr);
    r.error();
    r.value(g.glFenceSync(0x1234, 0) == nullptr);
    r.error();
    GLsync s = g.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    r.value(s != nullptr);
    r.error();
    r.value(g.glClientWaitSync(s, 2, 0));
    r.error();
    g.glWaitSync(s, 0, 0);
    r.error();
    g.glWaitSync(s, 0, GL_TIMEOUT_IGNORED);
    r.error();
    GLsizei length = -7;
    GLint v = -7;
    g.glGetSynciv(s, GL_SYNC_STATUS, 0, &length, &v);
    r.error();
    r.value(v);
    g.glGetSynciv(s, GL_OBJECT_TYPE, 1, &length, &v);
    r.error();
    r.value(length);
    r.value(v);
    g.glGetSynciv(s, GL_SYNC_CONDITION, 1, &length, &v);
    r.value(v);
    g.glGetSynciv(s, 0x1234, 1, &length, &v);
    r.error();
    g.glMemoryBarrier(0);
    r.error();
    g.glMemoryBarrier(GL_ALL_BARRIER_BITS);
    r.error();
    g.glMemoryBarrierByRegion(GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
    r.error();
    g.glMemoryBarrierByRegion(GL_FRAMEBUFFER_BARRIER_BIT);
    r.error();

    const GLuint ids[1] = {7};
    g.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 1, ids, GL_TRUE);
    r.error();
    g.glDebugMessageControl(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, GL_DONT_CARE, 1, ids, GL_TRUE);
    r.error();
    g.glDebugMessageControl(0x1234, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    r.error();
    g.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, -1, nullptr, GL_TRUE);
    r.error();
    g.glDebugMessageInsert(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, -1, "x");
    r.error();
    const GLint maxLength = g.integer(GL_MAX_DEBUG_MESSAGE_LENGTH);
    const std::string longText(size_t(maxLength), 'm');
    g.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, maxLength,
                           longText.c_str());
    r.error();
    g.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, -1, "fine");
    r.error();
    const GLint depth = g.integer(GL_MAX_DEBUG_GROUP_STACK_DEPTH);
    for (GLint i = 1; i < depth; ++i) g.glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, "group");
    r.error();
    r.value(g.integer(GL_DEBUG_GROUP_STACK_DEPTH) == depth);
    g.glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, "one too many");
    r.error();
    g.glPushDebugGroup(GL_DEBUG_SOURCE_API, 1, -1, "source");
    r.error();
    for (GLint i = 1; i < depth; ++i) g.glPopDebugGroup();
    r.error();
    g.glPopDebugGroup();
    r.error();

    g.glObjectPtrLabel(s, -1, "fence");
    r.error();
    char text[16] = {};
    GLsizei got = -1;
    g.glGetObjectPtrLabel(s, sizeof text, &got, text);
    r.error();
    r.value(got);
    r.value(strcmp(text, "fence") == 0);
    g.glObjectLabel(GL_TEXTURE, 12345, -1, "none");
    r.error();
    g.glObjectLabel(0x1234, 1, -1, "kind");
    r.error();
    GLuint texture = 0;
    g.glGenTextures(1, &texture);
    g.glBindTexture(GL_TEXTURE_2D, texture);
    g.glObjectLabel(GL_TEXTURE, texture, 3, "texture");
    r.error();
    g.glGetObjectLabel(GL_TEXTURE, texture, sizeof text, &got, text);
    r.value(got);
    r.value(strcmp(text, "tex") == 0);
    g.glGetObjectLabel(GL_TEXTURE, texture, -1, &got, text);
    r.error();

    g.glDeleteSync(nullptr);
    r.error();
    g.glDeleteSync(s);
    r.error();
    r.value(g.glIsSync(s));
    g.glDeleteSync(reinterpret_cast<GLsync>(uintptr_t(0x5150)));
    r.error();
}

void runQueries(PeerValues& out) {
    const Gl g;
    Recorder r{g, out};
    GLuint ids[4] = {};
    g.glGenQueries(-1, ids);
    r.error();
    g.glGenQueries(4, ids);
    r.error();
    g.glBeginQuery(GL_SAMPLES_PASSED, 0);
    r.error();
    g.glBeginQuery(0x1234, ids[0]);
    r.error();
    g.glBeginQuery(GL_SAMPLES_PASSED, ids[0]);
    r.error();
    g.glBeginQuery(GL_ANY_SAMPLES_PASSED, ids[1]);
    r.error();
    g.glBeginQuery(GL_TIME_ELAPSED, ids[0]);
    r.error();
    g.glEndQuery(GL_SAMPLES_PASSED);
    r.error();
    g.glEndQuery(GL_SAMPLES_PASSED);
    r.error();
    // The occlusion targets share a slot, but a query answers and ends
    // under its own target only.
    GLuint shared = 0;
    g.glGenQueries(1, &shared);
    g.glBeginQuery(GL_ANY_SAMPLES_PASSED, shared);
    r.error();
    GLint current = -1;
    g.glGetQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &current);
    r.value(current);
    g.glGetQueryiv(GL_ANY_SAMPLES_PASSED, GL_CURRENT_QUERY, &current);
    r.value(current == GLint(shared));
    g.glEndQuery(GL_SAMPLES_PASSED);
    r.error();
    g.glEndQuery(GL_ANY_SAMPLES_PASSED);
    r.error();
    const GLint streams = g.integer(GL_MAX_VERTEX_STREAMS);
    g.glBeginQueryIndexed(GL_PRIMITIVES_GENERATED, GLuint(streams - 1), ids[2]);
    r.error();
    g.glEndQueryIndexed(GL_PRIMITIVES_GENERATED, GLuint(streams - 1));
    r.error();
    g.glBeginQueryIndexed(GL_SAMPLES_PASSED, 1, ids[3]);
    r.error();
    g.glBeginQueryIndexed(GL_PRIMITIVES_GENERATED, GLuint(streams), ids[3]);
    r.error();
    // A name used for a timer query keeps that target.
    g.glBeginQuery(GL_TIME_ELAPSED, ids[1]);
    g.glEndQuery(GL_TIME_ELAPSED);
    r.error();
    g.glBeginQuery(GL_SAMPLES_PASSED, ids[1]);
    r.error();
    g.glQueryCounter(ids[3], GL_TIME_ELAPSED);
    r.error();
    g.glQueryCounter(ids[3], GL_TIMESTAMP);
    r.error();
    GLuint available = 7;
    g.glGetQueryObjectuiv(ids[0], GL_QUERY_RESULT_AVAILABLE, &available);
    r.error();
    // Conditional rendering reads occlusion queries only, one at a time.
    g.glBeginConditionalRender(ids[1], GL_QUERY_WAIT);
    r.error();
    g.glBeginConditionalRender(ids[0], 0x1234);
    r.error();
    g.glBeginConditionalRender(ids[0], GL_QUERY_WAIT);
    r.error();
    g.glBeginConditionalRender(ids[0], GL_QUERY_NO_WAIT);
    r.error();
    g.glEndConditionalRender();
    r.error();
    g.glEndConditionalRender();
    r.error();
    g.glDeleteQueries(4, ids);
    r.error();
    r.value(g.glIsQuery(ids[0]));
}

void runTransformFeedback(PeerValues& out) {
    const Gl g;
    Recorder r{g, out};
    const GLuint capture = g.program(kVertex, nullptr, false);
    const char* varyings[] = {"first", "second"};
    g.glTransformFeedbackVaryings(capture, 2, varyings, GL_SEPARATE_ATTRIBS);
    r.error();
    g.glLinkProgram(capture);
    GLint linked = 0;
    g.glGetProgramiv(capture, GL_LINK_STATUS, &linked);
    r.value(linked);
    const GLint separate = g.integer(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS);
    std::vector<const char*> many(size_t(separate) + 1, "first");
    g.glTransformFeedbackVaryings(capture, separate + 1, many.data(), GL_SEPARATE_ATTRIBS);
    r.error();
    g.glTransformFeedbackVaryings(capture, 1, varyings, 0x1234);
    r.error();
    g.glTransformFeedbackVaryings(capture, -1, varyings, GL_INTERLEAVED_ATTRIBS);
    r.error();
    g.glTransformFeedbackVaryings(4321, 1, varyings, GL_INTERLEAVED_ATTRIBS);
    r.error();

    GLuint xfb[2] = {};
    g.glGenTransformFeedbacks(2, xfb);
    g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb[0]);
    r.error();
    g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 7777);
    r.error();
    g.glBindTransformFeedback(GL_ARRAY_BUFFER, xfb[1]);
    r.error();
    g.glUseProgram(capture);
    GLuint buffers[2] = {};
    g.glGenBuffers(2, buffers);
    g.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[0]);
    g.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    g.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffers[0]);
    g.glBeginTransformFeedback(GL_LINE_STRIP);
    r.error();
    // The second output's buffer is missing.
    g.glBeginTransformFeedback(GL_TRIANGLES);
    r.error();
    g.glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffers[1]);
    g.glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, 256, nullptr, GL_STATIC_DRAW);
    g.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 1, buffers[1]);
    g.glEndTransformFeedback();
    r.error();
    g.glPauseTransformFeedback();
    r.error();
    g.glBeginTransformFeedback(GL_POINTS);
    r.error();
    g.glBeginTransformFeedback(GL_POINTS);
    r.error();
    // A running capture keeps its stages: no pipeline is bound meanwhile.
    GLuint pipeline = 0;
    g.glGenProgramPipelines(1, &pipeline);
    g.glBindProgramPipeline(pipeline);
    r.error();
    g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb[1]);
    r.error();
    g.glPauseTransformFeedback();
    r.error();
    g.glPauseTransformFeedback();
    r.error();
    // The name bound already: nothing to do, also while paused.
    g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb[0]);
    r.error();
    GLint state = -1;
    g.glGetTransformFeedbackiv(xfb[0], GL_TRANSFORM_FEEDBACK_PAUSED, &state);
    r.value(state);
    g.glDeleteTransformFeedbacks(1, xfb);
    r.error();
    const GLuint other = g.program(kOtherVertex, nullptr);
    g.glUseProgram(other);
    g.glResumeTransformFeedback();
    r.error();
    g.glUseProgram(capture);
    g.glResumeTransformFeedback();
    r.error();
    g.glPauseTransformFeedback();
    g.glEndTransformFeedback();
    r.error();
    g.glGetTransformFeedbackiv(xfb[0], GL_TRANSFORM_FEEDBACK_ACTIVE, &state);
    r.value(state);
    GLint binding = -1;
    const GLint buffersMax = g.integer(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS);
    g.glGetTransformFeedbacki_v(0, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, GLuint(buffersMax), &binding);
    r.error();
    g.glGetTransformFeedbacki_v(xfb[0], GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 1, &binding);
    r.error();
    r.value(binding == GLint(buffers[1]));
    g.glGetTransformFeedbackiv(6543, GL_TRANSFORM_FEEDBACK_ACTIVE, &state);
    r.error();
    // An object that never ended a capture draws nothing; the quad mode
    // reaches that test in a compatibility context.
    g.glDrawTransformFeedbackInstanced(GL_QUADS, xfb[1], 1);
    r.error();
    g.glDrawTransformFeedback(GL_POINTS, 6543);
    r.error();
    g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    g.glDeleteTransformFeedbacks(2, xfb);
    r.error();
    r.value(g.glIsTransformFeedback(xfb[0]));

    // The feedback render mode beside them.
    GLfloat values[8] = {};
    g.glFeedbackBuffer(8, 0x605, values);
    r.error();
    g.glFeedbackBuffer(8, GL_2D, values);
    r.error();
    r.value(g.glRenderMode(GL_FEEDBACK));
    g.glFeedbackBuffer(8, GL_2D, values);
    r.error();
    g.glPassThrough(5.0f);
    r.value(g.glRenderMode(GL_RENDER));
    r.value(values[0]);
    r.value(values[1]);
}

void runPipelinesAndProgramQueries(PeerValues& out) {
    const Gl g;
    Recorder r{g, out};
    GLint range[2] = {-1, -1}, precision = -1;
    g.glGetShaderPrecisionFormat(GL_VERTEX_SHADER, GL_HIGH_FLOAT, range, &precision);
    r.error();
    r.value(range[0]);
    r.value(range[1]);
    r.value(precision);
    g.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_INT, range, &precision);
    r.value(range[0]);
    r.value(range[1]);
    r.value(precision);
    g.glGetShaderPrecisionFormat(GL_GEOMETRY_SHADER, GL_HIGH_FLOAT, range, &precision);
    r.error();
    g.glGetShaderPrecisionFormat(GL_VERTEX_SHADER, GL_RGBA, range, &precision);
    r.error();

    const GLuint p = g.program(kVertex, kFragment);
    GLint linked = 0;
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    r.value(linked);
    g.glProgramParameteri(p, GL_PROGRAM_SEPARABLE, 2);
    r.error();
    g.glProgramParameteri(p, GL_PROGRAM_SEPARABLE, GL_TRUE);
    r.error();
    g.glProgramParameteri(4321, GL_PROGRAM_SEPARABLE, GL_TRUE);
    r.error();
    g.glProgramParameteri(p, 0x1234, 0);
    r.error();
    g.glLinkProgram(p);
    g.glGetProgramiv(p, GL_LINK_STATUS, &linked);
    r.value(linked);
    g.glGetProgramiv(p, GL_PROGRAM_SEPARABLE, &linked);
    r.value(linked);

    GLuint pipelines[2] = {};
    g.glGenProgramPipelines(2, pipelines);
    g.glBindProgramPipeline(8888);
    r.error();
    g.glBindProgramPipeline(0);
    r.error();
    g.glBindProgramPipeline(pipelines[0]);
    r.error();
    r.value(g.glIsProgramPipeline(pipelines[0]));
    g.glUseProgramStages(pipelines[0], 0x1000, p);
    r.error();
    g.glUseProgramStages(pipelines[0], GL_VERTEX_SHADER_BIT, 4321);
    r.error();
    g.glUseProgramStages(8888, GL_VERTEX_SHADER_BIT, p);
    r.error();
    g.glUseProgramStages(pipelines[0], GL_VERTEX_SHADER_BIT | GL_FRAGMENT_SHADER_BIT, p);
    r.error();
    GLint active = -1;
    g.glGetProgramPipelineiv(pipelines[0], GL_VERTEX_SHADER, &active);
    r.value(active == GLint(p));
    g.glGetProgramPipelineiv(pipelines[0], 0x1234, &active);
    r.error();
    g.glBindProgramPipeline(0);

    // Separate program uniforms: a sampler's unit, the wrong shapes.
    const GLint sampler = g.glGetUniformLocation(p, "tex");
    const GLint colour = g.glGetUniformLocation(p, "colour");
    const GLint units = g.integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    g.glProgramUniform1i(p, sampler, 3);
    r.error();
    GLint unit = -1;
    g.glGetUniformiv(p, sampler, &unit);
    r.value(unit);
    g.glProgramUniform1i(p, sampler, units);
    r.error();
    g.glProgramUniform2i(p, sampler, 1, 1);
    r.error();
    g.glProgramUniform1f(p, -1, 1.0f);
    r.error();
    const GLfloat two[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    g.glProgramUniform4fv(p, colour, 2, two);
    r.error();
    g.glProgramUniform4fv(p, colour, -1, two);
    r.error();
    g.glProgramUniform4fv(p, colour, 1, two);
    r.error();

    // Robust reads: the buffer size in bytes.
    GLfloat floats[4] = {-1, -1, -1, -1};
    g.glGetnUniformfvARB(p, colour, 12, floats);
    r.error();
    r.value(floats[0]);
    g.glGetnUniformfvARB(p, colour, 16, floats);
    r.error();
    r.value(floats[3]);
    GLdouble doubles[4] = {-1, -1, -1, -1};
    const GLint tint = g.glGetUniformLocation(p, "tint");
    g.glGetnUniformdvARB(p, tint, 31, doubles);
    r.error();
    g.glGetnUniformdvARB(p, tint, 32, doubles);
    r.error();
    r.value(doubles[0]);
    r.value(doubles[1]);
    GLint ints[1] = {-1};
    g.glGetnUniformivARB(p, sampler, 4, ints);
    r.error();
    r.value(ints[0]);

    // Program-interface queries.
    GLint v = -1;
    g.glGetProgramInterfaceiv(p, GL_ATOMIC_COUNTER_BUFFER, GL_MAX_NAME_LENGTH, &v);
    r.error();
    g.glGetProgramInterfaceiv(p, GL_UNIFORM, GL_ACTIVE_RESOURCES, &v);
    r.error();
    r.value(v);
    g.glGetProgramInterfaceiv(p, GL_UNIFORM, GL_MAX_NUM_COMPATIBLE_SUBROUTINES, &v);
    r.error();
    r.value(g.glGetProgramResourceIndex(p, GL_ATOMIC_COUNTER_BUFFER, "colour"));
    r.error();
    const GLuint unlinked = g.program(kVertex, nullptr, false);
    r.value(g.glGetProgramResourceLocation(unlinked, GL_UNIFORM, "colour"));
    r.error();
    r.value(g.glGetProgramResourceLocation(p, GL_UNIFORM, "colour") == colour);
    r.error();

    // Long attribute values and the attribute layout read back as doubles.
    GLdouble attribute[4] = {-1, -1, -1, -1};
    g.glGetVertexAttribLdv(0, GL_CURRENT_VERTEX_ATTRIB, attribute);
    r.error();
    g.glVertexAttribL4d(1, 1.5, 2.5, 3.5, 4.5);
    g.glGetVertexAttribLdv(1, GL_CURRENT_VERTEX_ATTRIB, attribute);
    r.error();
    for (double a : attribute) r.value(a);
    static const GLubyte colours[16] = {};
    g.glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4, colours);
    g.glGetVertexAttribLdv(2, GL_VERTEX_ATTRIB_ARRAY_SIZE, attribute);
    r.value(attribute[0]);
    g.glGetVertexAttribLdv(2, GL_VERTEX_ATTRIB_ARRAY_TYPE, attribute);
    r.value(attribute[0]);
    g.glGetVertexAttribLdv(GLuint(g.integer(GL_MAX_VERTEX_ATTRIBS)), GL_VERTEX_ATTRIB_ARRAY_SIZE, attribute);
    r.error();

    // Handle objects.
    const GLuint s = g.shader(GL_VERTEX_SHADER, kOtherVertex);
    GLint objectType = -1;
    g.glGetObjectParameterivARB(s, GL_OBJECT_TYPE_ARB, &objectType);
    r.error();
    r.value(objectType);
    g.glGetObjectParameterivARB(p, GL_OBJECT_TYPE_ARB, &objectType);
    r.value(objectType);
    g.glGetObjectParameterivARB(p, 0x1234, &objectType);
    r.error();
    g.glGetObjectParameterivARB(p, GL_OBJECT_LINK_STATUS_ARB, &objectType);
    r.value(objectType);
    g.glGetObjectParameterivARB(4321, GL_OBJECT_TYPE_ARB, &objectType);
    r.error();
    g.glUseProgram(p);
    r.value(g.glGetHandleARB(GL_PROGRAM_OBJECT_ARB) == p);
    g.glUseProgram(0);
    g.glDeleteObjectARB(4321);
    r.error();
}

const char kVertexProgram[] =
    "!!ARBvp1.0\n"
    "PARAM scale = program.local[1];\n"
    "MUL result.position, vertex.position, scale;\n"
    "END\n";

void runArbPrograms(PeerValues& out) {
    const Gl g;
    Recorder r{g, out};
    GLuint names[2] = {};
    g.glGenProgramsARB(2, names);
    r.error();
    g.glGenProgramsARB(-1, names);
    r.error();
    g.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, names[0]);
    r.error();
    g.glBindProgramARB(0x1234, names[0]);
    r.error();
    g.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, 0, GLsizei(sizeof kVertexProgram - 1), kVertexProgram);
    r.error();
    g.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(sizeof kVertexProgram - 1),
                         kVertexProgram);
    r.error();
    GLint v = -1;
    g.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB, &v);
    r.value(v);
    g.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &v);
    r.value(v == GLint(names[0]));
    g.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, 0x1234, &v);
    r.error();
    g.glGetProgramivARB(0x1234, GL_PROGRAM_LENGTH_ARB, &v);
    r.error();
    char text[sizeof kVertexProgram] = {};
    g.glGetProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_STRING_ARB, text);
    r.error();
    r.value(strcmp(text, kVertexProgram) == 0);
    g.glGetProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_LENGTH_ARB, text);
    r.error();
    r.value(g.glIsProgramARB(names[0]));

    GLint envMax = 0;
    g.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &envMax);
    GLfloat got[4] = {};
    g.glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, GLuint(envMax), got);
    r.error();
    g.glProgramEnvParameter4fARB(0x1234, 0, 1, 2, 3, 4);
    r.error();
    g.glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, GLuint(envMax), 1, 2, 3, 4);
    r.error();
    const GLfloat batch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    g.glProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 2, 2, batch);
    r.error();
    g.glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 3, got);
    for (float f : got) r.value(f);
    g.glProgramLocalParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 1, 2, batch);
    r.error();
    g.glGetProgramLocalParameterfvARB(GL_VERTEX_PROGRAM_ARB, 1, got);
    for (float f : got) r.value(f);
    g.glProgramLocalParameters4fvEXT(0x1234, 1, 1, batch);
    r.error();
    g.glDeleteProgramsARB(2, names);
    r.error();
    r.value(g.glIsProgramARB(names[0]));
}

class CompatObjectEntries : public dritest::EglSessionTest {
protected:
    // Runs the sequence on llvmpipe and here; every value must agree.
    void compareWithLlvmpipe(void (*sequence)(PeerValues&)) {
        PeerValues expected;
        std::string why;
        ASSERT_TRUE(dritest::runOnLlvmpipe(sequence, &expected, &why)) << why;
        ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
        PeerValues got;
        g_recordedLines.clear();
        sequence(got);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t at = 0; at < got.size(); ++at) EXPECT_EQ(got[at], expected[at]) << "line " << g_recordedLines[at];
    }
    GLContext* current() { return EglSession::current(); }
};

TEST_F(CompatObjectEntries, SyncDebugOutputAndLabelsAnswerAsLlvmpipe) { compareWithLlvmpipe(runSyncDebugAndLabels); }

TEST_F(CompatObjectEntries, QueriesAndConditionalRenderingAnswerAsLlvmpipe) { compareWithLlvmpipe(runQueries); }

TEST_F(CompatObjectEntries, TransformFeedbackAnswersAsLlvmpipe) { compareWithLlvmpipe(runTransformFeedback); }

TEST_F(CompatObjectEntries, PipelinesAndProgramQueriesAnswerAsLlvmpipe) {
    compareWithLlvmpipe(runPipelinesAndProgramQueries);
}

TEST_F(CompatObjectEntries, ArbProgramsAnswerAsLlvmpipe) { compareWithLlvmpipe(runArbPrograms); }

// Between glBegin and glEnd the sync, barrier and debug commands,
// glIsTransformFeedback, the shader precisions and the pipeline query work;
// every other object command is refused and changes nothing. (llvmpipe
// without a drawable refuses the glBegin itself, so this is ours alone.)
TEST_F(CompatObjectEntries, BetweenBeginAndEnd) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLsync fence = nullptr;
    GLint range[2] = {}, precision = 0, word = -1;
    GLuint query = 0, xfb = 0, pipeline = 0, arb = 0;
    g.glGenQueries(1, &query);
    g.glGenTransformFeedbacks(1, &xfb);
    g.glGenProgramPipelines(1, &pipeline);
    g.glGenProgramsARB(1, &arb);
    const GLfloat params[4] = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"fence", [&] { fence = g.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0); }, GL_NO_ERROR},
        {"client wait", [&] { EXPECT_NE(g.glClientWaitSync(fence, 0, 0), GLenum(GL_WAIT_FAILED)); }, GL_NO_ERROR},
        {"server wait", [&] { g.glWaitSync(fence, 0, GL_TIMEOUT_IGNORED); }, GL_NO_ERROR},
        {"sync query", [&] { g.glGetSynciv(fence, GL_OBJECT_TYPE, 1, nullptr, &word); }, GL_NO_ERROR},
        {"barrier", [&] { g.glMemoryBarrier(GL_ALL_BARRIER_BITS); }, GL_NO_ERROR},
        {"debug message",
         [&] {
             g.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 1, GL_DEBUG_SEVERITY_LOW, -1,
                                    "m");
         },
         GL_NO_ERROR},
        {"transform feedback name", [&] { EXPECT_EQ(g.glIsTransformFeedback(xfb), GL_FALSE); }, GL_NO_ERROR},
        {"precision", [&] { g.glGetShaderPrecisionFormat(GL_VERTEX_SHADER, GL_HIGH_FLOAT, range, &precision); },
         GL_NO_ERROR},
        {"pipeline query", [&] { g.glGetProgramPipelineiv(pipeline, GL_ACTIVE_PROGRAM, &word); }, GL_NO_ERROR},
        {"query begin", [&] { g.glBeginQuery(GL_SAMPLES_PASSED, query); }, GL_INVALID_OPERATION},
        {"indexed query begin", [&] { g.glBeginQueryIndexed(GL_PRIMITIVES_GENERATED, 0, query); },
         GL_INVALID_OPERATION},
        {"transform feedback bind", [&] { g.glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, xfb); },
         GL_INVALID_OPERATION},
        {"transform feedback draw", [&] { g.glDrawTransformFeedback(GL_POINTS, xfb); }, GL_INVALID_OPERATION},
        {"pipeline name", [&] { EXPECT_EQ(g.glIsProgramPipeline(pipeline), GL_FALSE); }, GL_INVALID_OPERATION},
        {"program uniform", [&] { g.glProgramUniform1f(0, 0, 1.0f); }, GL_INVALID_OPERATION},
        {"ARB program bind", [&] { g.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, arb); }, GL_INVALID_OPERATION},
        {"ARB batch", [&] { g.glProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 0, 1, params); },
         GL_INVALID_OPERATION},
        {"ARB local batch", [&] { g.glProgramLocalParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 0, 1, params); },
         GL_INVALID_OPERATION},
        {"handle", [&] { EXPECT_EQ(g.glGetHandleARB(GL_PROGRAM_OBJECT_ARB), 0u); }, GL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.glBegin(GL_POINTS);
        c.call();
        g.glEnd();
        EXPECT_EQ(g.glGetError(), c.error);
    }
    EXPECT_EQ(g.glIsSync(fence), GL_TRUE);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(range[0], 127);
    EXPECT_EQ(precision, 23);
    // Nothing the refused commands would have changed did.
    GLuint available = 7;
    g.glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_OPERATION)) << "the query never began";
    EXPECT_EQ(g.integer(GL_TRANSFORM_FEEDBACK_BINDING), 0);
    GLfloat env[4] = {-1, -1, -1, -1};
    g.glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, 0, env);
    EXPECT_EQ(env[0], 0.0f);
    EXPECT_EQ(g.glIsProgramARB(arb), GL_FALSE);
    g.glDeleteSync(fence);
}

// The rules of a compatibility context where llvmpipe answers otherwise:
// occlusion and timer queries block new and deleted query names, the
// created queries have their own target list, the indexed begin refuses a
// name never generated from GL 4.5 on; a null transform-feedback list is no
// error; the pipeline stage bits, the program and geometry parameters, the
// separate uniforms' program rules, the robust sampler read, the handle
// objects and the ARB program checks.
TEST_F(CompatObjectEntries, RulesOfTheCompatibilitySet) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    GLContext* context = current();
    GLuint ids[3] = {};
    g.glGenQueries(3, ids);
    const GLuint p = g.program(kVertex, kFragment);
    const GLuint vertexShader = g.shader(GL_VERTEX_SHADER, kOtherVertex);
    const GLint sampler = g.glGetUniformLocation(p, "tex");
    const GLint colour = g.glGetUniformLocation(p, "colour");
    GLuint arb = 0;
    g.glGenProgramsARB(1, &arb);
    const bool fromGl45 = context->major > 4 || (context->major == 4 && context->minor >= 5);
    GLint word = -7;
    GLfloat real = -7;
    GLuint fresh[2] = {};
    const GLfloat params[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"begin occlusion", [&] { g.glBeginQuery(GL_SAMPLES_PASSED, ids[0]); }, GL_NO_ERROR},
        // Names are made and deleted while a query counts.
        {"names while occlusion counts", [&] { g.glGenQueries(2, fresh); }, GL_NO_ERROR},
        {"created while occlusion counts", [&] { g.glCreateQueries(GL_TIMESTAMP, 2, fresh); }, GL_NO_ERROR},
        {"deleted while occlusion counts", [&] { g.glDeleteQueries(1, &fresh[0]); }, GL_NO_ERROR},
        {"end occlusion", [&] { g.glEndQuery(GL_SAMPLES_PASSED); }, GL_NO_ERROR},
        {"begin primitives", [&] { g.glBeginQuery(GL_PRIMITIVES_GENERATED, ids[1]); }, GL_NO_ERROR},
        {"names while primitives count", [&] { g.glGenQueries(2, fresh); }, GL_NO_ERROR},
        {"end primitives", [&] { g.glEndQuery(GL_PRIMITIVES_GENERATED); }, GL_NO_ERROR},
        {"no list, negative count", [&] { g.glGenQueries(-1, nullptr); }, GL_NO_ERROR},
        {"begin under a name never generated", [&] { g.glBeginQuery(GL_SAMPLES_PASSED, 900); }, GL_NO_ERROR},
        {"end it", [&] { g.glEndQuery(GL_SAMPLES_PASSED); }, GL_NO_ERROR},
        {"made by the begin", [&] { EXPECT_EQ(g.glIsQuery(900), GL_TRUE); }, GL_NO_ERROR},
        {"conditional render", [&] { g.glBeginConditionalRender(ids[0], GL_QUERY_WAIT); }, GL_NO_ERROR},
        {"begin of the name it reads", [&] { g.glBeginQuery(GL_SAMPLES_PASSED, ids[0]); }, GL_INVALID_OPERATION},
        {"end of the render", [&] { g.glEndConditionalRender(); }, GL_NO_ERROR},
        {"created vertices-submitted query", [&] { g.glCreateQueries(GL_VERTICES_SUBMITTED, 1, fresh); },
         GL_INVALID_ENUM},
        {"timestamp begin", [&] { g.glBeginQuery(GL_TIMESTAMP, ids[2]); }, GL_NO_ERROR},
        {"indexed begin of a name never generated",
         [&] {
             g.glBeginQueryIndexed(GL_PRIMITIVES_GENERATED, 0, 4000);
             if (!fromGl45) g.glEndQueryIndexed(GL_PRIMITIVES_GENERATED, 0);
         },
         GLenum(fromGl45 ? GL_INVALID_OPERATION : GL_NO_ERROR)},
        {"no transform-feedback list", [&] { g.glDeleteTransformFeedbacks(-1, nullptr); }, GL_NO_ERROR},
        {"stage bit 15", [&] { g.glUseProgramStages(0, 0x8000, 0); }, GL_NO_ERROR},
        {"geometry input line strip", [&] { g.glProgramParameteri(p, GL_GEOMETRY_INPUT_TYPE_ARB, GL_LINE_STRIP); },
         GL_INVALID_VALUE},
        {"geometry input adjacency",
         [&] { g.glProgramParameteri(p, GL_GEOMETRY_INPUT_TYPE_ARB, GL_TRIANGLES_ADJACENCY); }, GL_NO_ERROR},
        {"geometry output", [&] { g.glProgramParameteri(p, GL_GEOMETRY_OUTPUT_TYPE_ARB, GL_LINES); }, GL_INVALID_VALUE},
        {"separable 2 unchecked",
         [&] {
             context->validateArguments = 0;
             g.glProgramParameteri(p, GL_PROGRAM_SEPARABLE, 2);
             context->validateArguments = 1;
         },
         GL_INVALID_VALUE},
        {"binary into nothing", [&] { g.glGetProgramBinary(p, 0, nullptr, nullptr, nullptr); }, GL_NO_ERROR},
        {"uniform of an unknown program", [&] { g.glProgramUniform1f(4321, colour, 1.0f); }, GL_INVALID_OPERATION},
        {"uniform of program 0 without a current one", [&] { g.glProgramUniform4fv(0, colour, 1, params); },
         GL_INVALID_OPERATION},
        {"sampler unit", [&] { g.glProgramUniform1i(p, sampler, 5); }, GL_NO_ERROR},
        {"1i past every location", [&] { g.glProgramUniform1i(p, 999, 1); }, GL_INVALID_OPERATION},
        {"sampler read without room", [&] { g.glGetnUniformivARB(p, sampler, 0, &word); }, GL_INVALID_OPERATION},
        {"sampler read", [&] { g.glGetnUniformivARB(p, sampler, 4, &word); }, GL_NO_ERROR},
        {"small integer precision",
         [&] {
             GLint range[2] = {}, precision = -1;
             g.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_LOW_INT, range, &precision);
             EXPECT_EQ(range[0], 31);
             EXPECT_EQ(range[1], 30);
             EXPECT_EQ(precision, 0);
         },
         GL_NO_ERROR},
        {"per-patch interface", [&] { g.glGetProgramInterfaceiv(p, GL_IS_PER_PATCH, GL_ACTIVE_RESOURCES, &word); },
         GL_INVALID_ENUM},
        {"source length of a program",
         [&] { g.glGetObjectParameterivARB(p, GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, &word); }, GL_INVALID_OPERATION},
        {"source length of a shader",
         [&] {
             GLint length = -1;
             g.glGetObjectParameterivARB(vertexShader, GL_OBJECT_SHADER_SOURCE_LENGTH_ARB, &length);
             EXPECT_GE(length, GLint(strlen(kOtherVertex)));
         },
         GL_NO_ERROR},
        {"sync status into no room",
         [&] {
             GLsync s = g.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
             GLsizei length = -7;
             g.glGetSynciv(s, GL_SYNC_STATUS, 0, &length, &word);
             EXPECT_EQ(length, -7);
             g.glDeleteSync(s);
         },
         GL_NO_ERROR},
        {"handle of another kind", [&] { EXPECT_EQ(g.glGetHandleARB(0x1234), 0u); }, GL_NO_ERROR},
        {"attributes of a shader",
         [&] { g.glGetObjectParameterfvARB(vertexShader, GL_OBJECT_ACTIVE_ATTRIBUTES_ARB, &real); }, GL_NO_ERROR},
        {"ARB names, none", [&] { g.glGenProgramsARB(0, fresh); }, GL_INVALID_VALUE},
        {"ARB deletes, none", [&] { g.glDeleteProgramsARB(0, fresh); }, GL_INVALID_VALUE},
        {"ARB bind", [&] { g.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, arb); }, GL_NO_ERROR},
        {"ARB text of length 0",
         [&] { g.glProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, 0, "x"); }, GL_INVALID_VALUE},
        {"ARB instruction count",
         [&] { g.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_INSTRUCTIONS_ARB, &word); }, GL_NO_ERROR},
        {"ARB batch without values", [&] { g.glProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 0, 2, nullptr); },
         GL_NO_ERROR},
        {"ARB local batch without values",
         [&] { g.glProgramLocalParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, 0, 2, nullptr); }, GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(g.glGetError(), c.error);
    }
    EXPECT_EQ(word, 0) << "the instruction count of the default program, which has no code";
    EXPECT_EQ(real, -7.0f);
    GLint instructions = 0;
    g.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_INSTRUCTIONS_ARB, &instructions);
    EXPECT_EQ(instructions, 4096);
    char text[2] = {'x', 'x'};
    g.glGetProgramStringARB(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_STRING_ARB, text);
    EXPECT_EQ(text[0], '\0') << "a program without text answers one zero byte";
    EXPECT_EQ(text[1], 'x');

    // A batch running past the environment parameters stores the vectors
    // before the last one and refuses the rest.
    GLint envMax = 0;
    g.glGetProgramivARB(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_ENV_PARAMETERS_ARB, &envMax);
    g.glProgramEnvParameters4fvEXT(GL_VERTEX_PROGRAM_ARB, GLuint(envMax - 1), 2, params);
    EXPECT_EQ(g.glGetError(), GLenum(GL_INVALID_VALUE));
    GLfloat last[4] = {};
    g.glGetProgramEnvParameterfvARB(GL_VERTEX_PROGRAM_ARB, GLuint(envMax - 1), last);
    EXPECT_EQ(last[3], 4.0f);

    // The separate uniform of program 0 is the current program's.
    g.glUseProgram(p);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    g.glProgramUniform4fv(0, colour, 1, params);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
    GLfloat got[4] = {};
    g.glGetUniformfv(p, colour, got);
    EXPECT_EQ(got[2], 3.0f);
    g.glUseProgram(0);
}

}  // namespace
