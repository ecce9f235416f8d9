// Shaders and programs as an application meets them: through libgbm and EGL
// on the simulated machine, with whichever GLSL library the build installs
// next to the driver. A library that translates no GLSL answers with a
// failed compile and link and its messages in the logs; one that does
// compiles and links. Either way no GL error is recorded.
#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gl/shader/program_pipeline.h"
#include "gl/shader/shader_object.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::glProcOf;

constexpr char kVertexShader[] =
    "#version 330 core\n"
    "layout(location = 0) in vec4 position;\n"
    "void main() { gl_Position = position; }\n";
constexpr char kFragmentShader[] =
    "#version 330 core\n"
    "out vec4 colour;\n"
    "void main() { colour = vec4(1.0, 0.5, 0.25, 1.0); }\n";

// The shader and program commands of the current context.
struct ShaderCommands {
    PFNGLCREATESHADERPROC createShader = glProcOf<PFNGLCREATESHADERPROC>("glCreateShader");
    PFNGLSHADERSOURCEPROC shaderSource = glProcOf<PFNGLSHADERSOURCEPROC>("glShaderSource");
    PFNGLCOMPILESHADERPROC compileShader = glProcOf<PFNGLCOMPILESHADERPROC>("glCompileShader");
    PFNGLGETSHADERIVPROC getShaderiv = glProcOf<PFNGLGETSHADERIVPROC>("glGetShaderiv");
    PFNGLGETSHADERINFOLOGPROC getShaderInfoLog = glProcOf<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog");
    PFNGLCREATEPROGRAMPROC createProgram = glProcOf<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    PFNGLATTACHSHADERPROC attachShader = glProcOf<PFNGLATTACHSHADERPROC>("glAttachShader");
    PFNGLDETACHSHADERPROC detachShader = glProcOf<PFNGLDETACHSHADERPROC>("glDetachShader");
    PFNGLLINKPROGRAMPROC linkProgram = glProcOf<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    PFNGLVALIDATEPROGRAMPROC validateProgram = glProcOf<PFNGLVALIDATEPROGRAMPROC>("glValidateProgram");
    PFNGLGETPROGRAMIVPROC getProgramiv = glProcOf<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    PFNGLGETPROGRAMINFOLOGPROC getProgramInfoLog = glProcOf<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog");
    PFNGLDELETESHADERPROC deleteShader = glProcOf<PFNGLDELETESHADERPROC>("glDeleteShader");
    PFNGLDELETEPROGRAMPROC deleteProgram = glProcOf<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    PFNGLISSHADERPROC isShader = glProcOf<PFNGLISSHADERPROC>("glIsShader");
    PFNGLISPROGRAMPROC isProgram = glProcOf<PFNGLISPROGRAMPROC>("glIsProgram");
    PFNGLGETERRORPROC getError = glProcOf<PFNGLGETERRORPROC>("glGetError");

    GLint shaderiv(GLuint shader, GLenum pname) const {
        GLint value = -1;
        getShaderiv(shader, pname, &value);
        return value;
    }
    GLint programiv(GLuint program, GLenum pname) const {
        GLint value = -1;
        getProgramiv(program, pname, &value);
        return value;
    }
    // A log as the application reads it, checked against its announced length.
    std::string shaderLog(GLuint shader) const {
        const GLint size = shaderiv(shader, GL_INFO_LOG_LENGTH);
        std::vector<char> text(size_t(size > 0 ? size : 1), 'Z');
        GLsizei length = -1;
        getShaderInfoLog(shader, GLsizei(text.size()), &length, text.data());
        EXPECT_EQ(length, size > 0 ? size - 1 : 0);
        return std::string(text.data(), size_t(length < 0 ? 0 : length));
    }
    std::string programLog(GLuint program) const {
        const GLint size = programiv(program, GL_INFO_LOG_LENGTH);
        std::vector<char> text(size_t(size > 0 ? size : 1), 'Z');
        GLsizei length = -1;
        getProgramInfoLog(program, GLsizei(text.size()), &length, text.data());
        EXPECT_EQ(length, size > 0 ? size - 1 : 0);
        return std::string(text.data(), size_t(length < 0 ? 0 : length));
    }
    GLuint compiled(GLenum type, const char* text) const {
        const GLuint shader = createShader(type);
        shaderSource(shader, 1, &text, nullptr);
        compileShader(shader);
        return shader;
    }
};

using ShaderObjectsThroughEgl = dritest::EglSessionTest;

TEST_F(ShaderObjectsThroughEgl, ShadersAndProgramsLiveCompileLinkAndGo) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const ShaderCommands gl;
    ASSERT_TRUE(gl.createShader && gl.linkProgram && gl.getProgramInfoLog);

    const GLuint vs = gl.compiled(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fs = gl.compiled(GL_FRAGMENT_SHADER, kFragmentShader);
    ASSERT_NE(vs, 0u);
    ASSERT_NE(fs, 0u);
    EXPECT_EQ(gl.shaderiv(vs, GL_SHADER_TYPE), GL_VERTEX_SHADER);
    EXPECT_EQ(gl.shaderiv(vs, GL_SHADER_SOURCE_LENGTH), GLint(sizeof kVertexShader));
    const bool translates = gl.shaderiv(vs, GL_COMPILE_STATUS) == 1;
    for (GLuint shader : {vs, fs}) {
        EXPECT_EQ(gl.shaderiv(shader, GL_COMPILE_STATUS), translates ? 1 : 0);
        // A failed compile explains itself in the library's words.
        if (!translates) {
            EXPECT_NE(gl.shaderLog(shader), "");
        }
    }

    const GLuint program = gl.createProgram();
    ASSERT_NE(program, 0u);
    EXPECT_NE(program, vs);  // one name space for shaders and programs
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    EXPECT_EQ(gl.programiv(program, GL_INFO_LOG_LENGTH), 0);  // nothing linked yet
    gl.linkProgram(program);
    EXPECT_EQ(gl.programiv(program, GL_LINK_STATUS), translates ? 1 : 0);
    EXPECT_EQ(gl.programiv(program, GL_ATTACHED_SHADERS), 2);
    if (!translates) {
        EXPECT_NE(gl.programLog(program), "");
    }
    gl.validateProgram(program);
    // A linked program validates once the back end made its hardware code.
    EXPECT_EQ(gl.programiv(program, GL_VALIDATE_STATUS), translates ? 1 : 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));

    // A shader deleted while attached lives until its program lets it go.
    gl.deleteShader(vs);
    EXPECT_TRUE(gl.isShader(vs));
    EXPECT_EQ(gl.shaderiv(vs, GL_DELETE_STATUS), 1);
    gl.deleteProgram(program);
    EXPECT_FALSE(gl.isProgram(program));
    EXPECT_FALSE(gl.isShader(vs));
    EXPECT_TRUE(gl.isShader(fs));
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    // fs and a fresh program stay for the context's destruction to free.
    gl.attachShader(gl.createProgram(), fs);
}

// Bad GLSL through the driver: the compile fails with the library's message
// naming the line, the log length counts the terminator, and a program built
// from it, or from stages whose interfaces disagree, fails its link with a log.
TEST_F(ShaderObjectsThroughEgl, BadGlslFailsWithTheLibrarysMessages) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const ShaderCommands gl;
    ASSERT_TRUE(gl.createShader && gl.linkProgram && gl.getProgramInfoLog);

    // The build's library translates GLSL: the good pair compiles and links.
    const GLuint goodVs = gl.compiled(GL_VERTEX_SHADER, kVertexShader);
    const GLuint goodFs = gl.compiled(GL_FRAGMENT_SHADER, kFragmentShader);
    ASSERT_EQ(gl.shaderiv(goodVs, GL_COMPILE_STATUS), 1) << gl.shaderLog(goodVs);
    ASSERT_EQ(gl.shaderiv(goodFs, GL_COMPILE_STATUS), 1) << gl.shaderLog(goodFs);
    EXPECT_EQ(gl.shaderiv(goodVs, GL_INFO_LOG_LENGTH) > 0, !gl.shaderLog(goodVs).empty());

    constexpr char kUndeclared[] =
        "#version 330 core\n"
        "layout(location = 0) in vec4 position;\n"
        "void main() { gl_Position = positon; }\n";
    const GLuint bad = gl.compiled(GL_VERTEX_SHADER, kUndeclared);
    EXPECT_EQ(gl.shaderiv(bad, GL_COMPILE_STATUS), 0);
    const std::string log = gl.shaderLog(bad);
    EXPECT_NE(log.find("positon"), std::string::npos) << log;
    EXPECT_NE(log.find(":3"), std::string::npos) << log;  // the line of the fault
    EXPECT_EQ(gl.shaderiv(bad, GL_INFO_LOG_LENGTH), GLint(log.size() + 1));

    const GLuint withBad = gl.createProgram();
    gl.attachShader(withBad, bad);
    gl.attachShader(withBad, goodFs);
    gl.linkProgram(withBad);
    EXPECT_EQ(gl.programiv(withBad, GL_LINK_STATUS), 0);
    EXPECT_NE(gl.programLog(withBad), "");

    // The fragment stage reads as a vec3 what the vertex stage writes as a vec4.
    constexpr char kVec4Out[] =
        "#version 330 core\n"
        "layout(location = 0) in vec4 position;\n"
        "out vec4 shade;\n"
        "void main() { shade = position; gl_Position = position; }\n";
    constexpr char kVec3In[] =
        "#version 330 core\n"
        "in vec3 shade;\n"
        "out vec4 colour;\n"
        "void main() { colour = vec4(shade, 1.0); }\n";
    const GLuint vs = gl.compiled(GL_VERTEX_SHADER, kVec4Out);
    const GLuint fs = gl.compiled(GL_FRAGMENT_SHADER, kVec3In);
    ASSERT_EQ(gl.shaderiv(vs, GL_COMPILE_STATUS), 1) << gl.shaderLog(vs);
    ASSERT_EQ(gl.shaderiv(fs, GL_COMPILE_STATUS), 1) << gl.shaderLog(fs);
    const GLuint mismatched = gl.createProgram();
    gl.attachShader(mismatched, vs);
    gl.attachShader(mismatched, fs);
    gl.linkProgram(mismatched);
    EXPECT_EQ(gl.programiv(mismatched, GL_LINK_STATUS), 0);
    const std::string linkLog = gl.programLog(mismatched);
    EXPECT_NE(linkLog.find("shade"), std::string::npos) << linkLog;
    EXPECT_EQ(gl.programiv(mismatched, GL_INFO_LOG_LENGTH), GLint(linkLog.size() + 1));
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    // Everything is left for the context's destruction to free.
}

// Contexts that share objects share the shader/program names; the objects
// outlive the context that made them.
TEST_F(ShaderObjectsThroughEgl, SharedContextsShareTheNames) {
    const EGLDisplay dpy = session->display();
    EGLConfig config = nullptr;
    EGLint count = 0;
    ASSERT_TRUE(eglGetConfigs(dpy, &config, 1, &count));
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    const EGLint attribs[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 5, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    const EGLContext first = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(first, EGL_NO_CONTEXT);
    const EGLContext second = eglCreateContext(dpy, config, first, attribs);
    ASSERT_NE(second, EGL_NO_CONTEXT);
    const EGLContext alone = eglCreateContext(dpy, config, EGL_NO_CONTEXT, attribs);
    ASSERT_NE(alone, EGL_NO_CONTEXT);

    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, first));
    const ShaderCommands gl;
    const GLuint shader = gl.compiled(GL_FRAGMENT_SHADER, kFragmentShader);
    const GLuint program = gl.createProgram();
    gl.attachShader(program, shader);
    ASSERT_TRUE(shader && program);

    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, second));
    EXPECT_TRUE(gl.isShader(shader));
    EXPECT_TRUE(gl.isProgram(program));
    EXPECT_EQ(gl.programiv(program, GL_ATTACHED_SHADERS), 1);
    const GLuint next = gl.createShader(GL_VERTEX_SHADER);
    EXPECT_NE(next, shader);
    EXPECT_NE(next, program);

    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, alone));
    EXPECT_FALSE(gl.isShader(next));
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));

    // The first context goes; the second still holds the objects.
    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE(eglDestroyContext(dpy, first));
    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, second));
    EXPECT_TRUE(gl.isShader(shader));
    gl.detachShader(program, shader);
    EXPECT_EQ(gl.programiv(program, GL_ATTACHED_SHADERS), 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    ASSERT_TRUE(eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_TRUE(eglDestroyContext(dpy, second));
    EXPECT_TRUE(eglDestroyContext(dpy, alone));
}

// Two samplers of different targets on one unit fail validation and make
// draws GL_INVALID_OPERATION; on two units, or of one target, they pass.
TEST_F(ShaderObjectsThroughEgl, SamplersOfTwoTargetsOnOneUnitFailValidation) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const ShaderCommands gl;
    auto getLocation = glProcOf<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    auto uniform1i = glProcOf<PFNGLPROGRAMUNIFORM1IPROC>("glProgramUniform1i");
    auto genVertexArrays = glProcOf<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays");
    auto bindVertexArray = glProcOf<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
    auto useProgram = glProcOf<PFNGLUSEPROGRAMPROC>("glUseProgram");
    auto drawArrays = glProcOf<PFNGLDRAWARRAYSPROC>("glDrawArrays");
    const char* fragment =
        "#version 330 core\n"
        "uniform sampler2D flat2D;\n"
        "uniform sampler3D deep;\n"
        "uniform sampler2D other2D;\n"
        "out vec4 colour;\n"
        "void main() { colour = texture(flat2D, vec2(0.5)) + texture(deep, vec3(0.5)) + texture(other2D, vec2(0.25)); "
        "}\n";
    const GLuint program = gl.createProgram();
    for (auto [type, text] :
         {std::pair{GLenum(GL_VERTEX_SHADER), kVertexShader}, std::pair{GLenum(GL_FRAGMENT_SHADER), fragment}}) {
        const GLuint shader = gl.createShader(type);
        gl.shaderSource(shader, 1, &text, nullptr);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    ASSERT_EQ(gl.programiv(program, GL_LINK_STATUS), 1) << gl.programLog(program);
    GLuint vao = 0;
    genVertexArrays(1, &vao);
    bindVertexArray(vao);
    useProgram(program);
    struct Row {
        GLint flat2D, deep, other2D;
        GLint valid;
    };
    for (const Row& r : {Row{0, 1, 0, 1}, Row{0, 0, 1, 0}, Row{2, 1, 2, 1}, Row{3, 1, 1, 0}}) {
        uniform1i(program, getLocation(program, "flat2D"), r.flat2D);
        uniform1i(program, getLocation(program, "deep"), r.deep);
        uniform1i(program, getLocation(program, "other2D"), r.other2D);
        gl.validateProgram(program);
        EXPECT_EQ(gl.programiv(program, GL_VALIDATE_STATUS), r.valid) << r.flat2D << r.deep << r.other2D;
        // The context has no framebuffer: a draw that passes the program's
        // checks is refused for that instead.
        drawArrays(GL_POINTS, 0, 1);
        EXPECT_EQ(gl.getError() == GL_INVALID_OPERATION, !r.valid) << r.flat2D << r.deep << r.other2D;
    }
    useProgram(0);
    gl.deleteProgram(program);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
}

// Separable programs of the build's GLSL library in a pipeline: a vertex
// program and a fragment program are merged by handing their stage binaries
// back to the library, which links them into one program.
TEST_F(ShaderObjectsThroughEgl, SeparableProgramsMergeInAPipeline) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const ShaderCommands gl;
    auto shaderProgram = glProcOf<PFNGLCREATESHADERPROGRAMVPROC>("glCreateShaderProgramv");
    auto createPipelines = glProcOf<PFNGLCREATEPROGRAMPIPELINESPROC>("glCreateProgramPipelines");
    auto useStages = glProcOf<PFNGLUSEPROGRAMSTAGESPROC>("glUseProgramStages");
    auto validate = glProcOf<PFNGLVALIDATEPROGRAMPIPELINEPROC>("glValidateProgramPipeline");
    auto pipelineiv = glProcOf<PFNGLGETPROGRAMPIPELINEIVPROC>("glGetProgramPipelineiv");
    ASSERT_TRUE(shaderProgram && createPipelines && useStages && validate && pipelineiv);
    constexpr const char* kShadeVertex =
        "#version 450 core\n"
        "layout(location = 0) in vec4 position;\n"
        "layout(location = 0) out vec4 shade;\n"
        "void main() { shade = position * 0.5; gl_Position = position; }\n";
    constexpr const char* kShadeFragment =
        "#version 450 core\n"
        "layout(location = 0) in vec4 shade;\n"
        "layout(location = 0) out vec4 colour;\n"
        "void main() { colour = shade; }\n";
    const GLuint vertex = shaderProgram(GL_VERTEX_SHADER, 1, &kShadeVertex);
    const GLuint fragment = shaderProgram(GL_FRAGMENT_SHADER, 1, &kShadeFragment);
    ASSERT_EQ(gl.programiv(vertex, GL_LINK_STATUS), 1) << gl.programLog(vertex);
    ASSERT_EQ(gl.programiv(fragment, GL_LINK_STATUS), 1) << gl.programLog(fragment);
    GLuint pipeline = 0;
    createPipelines(1, &pipeline);
    useStages(pipeline, GL_VERTEX_SHADER_BIT, vertex);
    useStages(pipeline, GL_FRAGMENT_SHADER_BIT, fragment);
    validate(pipeline);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    const ProgramPipelineObject* record = pipelineLookup(dritest::EglSession::current(), pipeline);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->mergedProgram, nullptr);
    EXPECT_EQ(record->mergedProgram->linkStatus, 1);
    EXPECT_TRUE(record->mergedProgram->hasVertex && record->mergedProgram->hasFragment);
    EXPECT_GT(record->mergedProgram->vertexBinary.size, 0u);
    // Every check passed; whether the merged program has hardware code is
    // the hardware layer's answer.
    EXPECT_EQ(record->invalidFlags & ~uint32_t(kPipelineNoHardwareCode), 0u);
    GLint stage = -1, valid = -1;
    pipelineiv(pipeline, GL_VERTEX_SHADER, &stage);
    pipelineiv(pipeline, GL_VALIDATE_STATUS, &valid);
    EXPECT_EQ(stage, GLint(vertex));
    EXPECT_EQ(valid, record->invalidFlags == 0 ? 1 : 0);
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
}

// New source counts from the next compile: a program linked after the
// source changed links the text compiled before, whether or not the shader
// was attached when the source came.
TEST_F(ShaderObjectsThroughEgl, NewSourceWithoutACompileLeavesTheCompiledShader) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCore45));
    const ShaderCommands gl;
    constexpr const char* kNotGlsl = "this is not a shader";
    for (const bool attachedFirst : {false, true}) {
        SCOPED_TRACE(attachedFirst ? "attached before the new source" : "attached after the new source");
        const GLuint vs = gl.compiled(GL_VERTEX_SHADER, kVertexShader);
        const GLuint fs = gl.compiled(GL_FRAGMENT_SHADER, kFragmentShader);
        ASSERT_EQ(gl.shaderiv(vs, GL_COMPILE_STATUS), 1) << gl.shaderLog(vs);
        const GLuint program = gl.createProgram();
        if (attachedFirst) gl.attachShader(program, vs);
        gl.shaderSource(vs, 1, &kNotGlsl, nullptr);
        EXPECT_EQ(gl.shaderiv(vs, GL_COMPILE_STATUS), 1);
        EXPECT_EQ(gl.shaderiv(vs, GL_SHADER_SOURCE_LENGTH), GLint(strlen(kNotGlsl) + 1));
        if (!attachedFirst) gl.attachShader(program, vs);
        gl.attachShader(program, fs);
        gl.linkProgram(program);
        EXPECT_EQ(gl.programiv(program, GL_LINK_STATUS), 1) << gl.programLog(program);
        // The next compile takes the new text.
        gl.compileShader(vs);
        EXPECT_EQ(gl.shaderiv(vs, GL_COMPILE_STATUS), 0);
        gl.deleteProgram(program);
        gl.deleteShader(vs);
        gl.deleteShader(fs);
    }
    EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
}

// A program with no shaders links in a compatibility context, where every
// stage is the fixed-function one, and draws with it; in a core or ES
// context its link fails with a log.
TEST_F(ShaderObjectsThroughEgl, ProgramsWithoutShadersLinkOnlyInTheCompatibilityProfile) {
    struct Kind {
        const dritest::EglApi& api;
        GLint linked;
    };
    const Kind kinds[] = {{dritest::kEglCompat, 1}, {dritest::kEglCore45, 0}, {dritest::kEglEs32, 0}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.api.what);
        ASSERT_TRUE(session->makeCurrent(k.api));
        const ShaderCommands gl;
        const GLuint program = gl.createProgram();
        gl.linkProgram(program);
        EXPECT_EQ(gl.programiv(program, GL_LINK_STATUS), k.linked);
        if (!k.linked) {
            EXPECT_NE(gl.programLog(program), "");
        } else {
            // The fixed-function stages draw a quad in the current colour.
            auto useProgram = glProcOf<PFNGLUSEPROGRAMPROC>("glUseProgram");
            auto color = glProcOf<void (*)(GLfloat, GLfloat, GLfloat)>("glColor3f");
            auto rect = glProcOf<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>("glRectf");
            auto readPixels = glProcOf<PFNGLREADPIXELSPROC>("glReadPixels");
            auto genFramebuffers = glProcOf<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
            auto bindFramebuffer = glProcOf<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
            auto genRenderbuffers = glProcOf<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
            auto bindRenderbuffer = glProcOf<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
            auto storage = glProcOf<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
            auto attach = glProcOf<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
            auto viewport = glProcOf<PFNGLVIEWPORTPROC>("glViewport");
            ASSERT_TRUE(useProgram && color && rect && readPixels && genFramebuffers && storage);
            GLuint fb = 0, rb = 0;
            genFramebuffers(1, &fb);
            bindFramebuffer(GL_FRAMEBUFFER, fb);
            genRenderbuffers(1, &rb);
            bindRenderbuffer(GL_RENDERBUFFER, rb);
            storage(GL_RENDERBUFFER, GL_RGBA8, 4, 4);
            attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
            viewport(0, 0, 4, 4);
            useProgram(program);
            EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
            color(0, 1, 0);
            rect(-1, -1, 1, 1);
            uint8_t px[4] = {};
            readPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(px[0], 0);
            EXPECT_EQ(px[1], 255);
            EXPECT_EQ(px[2], 0);
            useProgram(0);
        }
        gl.deleteProgram(program);
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace

// Compiles and links finish inside their calls: each reports itself complete
// at once, and the application's bound on the compiler threads is kept only
// for its query (all bits set until the first call), in every API set.
TEST_F(ShaderObjectsThroughEgl, CompilesAndLinksAreCompleteWhenTheirCallsReturn) {
    constexpr char kEsVertexShader[] = "void main() { gl_Position = vec4(0.0); }\n";
    struct Kind {
        const dritest::EglApi& api;
        const char* vertexShader;
    };
    const Kind kinds[] = {{dritest::kEglCore45, kVertexShader},
                          {dritest::kEglCompat, kVertexShader},
                          {dritest::kEglEs32, kEsVertexShader}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.api.what);
        ASSERT_TRUE(session->makeCurrent(k.api));
        const ShaderCommands gl;
        auto getIntegerv = glProcOf<PFNGLGETINTEGERVPROC>("glGetIntegerv");
        auto maxThreads = glProcOf<void (*)(GLuint)>("glMaxShaderCompilerThreadsKHR");
        auto maxThreadsArb = glProcOf<void (*)(GLuint)>("glMaxShaderCompilerThreadsARB");
        ASSERT_TRUE(getIntegerv && maxThreads && maxThreadsArb);
        auto bound = [&] {
            GLint value = 0;
            getIntegerv(GL_MAX_SHADER_COMPILER_THREADS_KHR, &value);
            return GLuint(value);
        };
        EXPECT_EQ(bound(), 0xFFFFFFFFu);
        maxThreads(0);
        EXPECT_EQ(bound(), 0u);
        maxThreadsArb(3);
        EXPECT_EQ(bound(), 3u);

        const GLuint vs = gl.compiled(GL_VERTEX_SHADER, k.vertexShader);
        ASSERT_NE(vs, 0u);
        EXPECT_EQ(gl.shaderiv(vs, GL_COMPLETION_STATUS_KHR), 1);
        const GLuint program = gl.createProgram();
        gl.attachShader(program, vs);
        gl.linkProgram(program);
        EXPECT_EQ(gl.programiv(program, GL_COMPLETION_STATUS_KHR), 1);
        EXPECT_EQ(gl.getError(), GLenum(GL_NO_ERROR));
        gl.deleteProgram(program);
        gl.deleteShader(vs);
    }
}
