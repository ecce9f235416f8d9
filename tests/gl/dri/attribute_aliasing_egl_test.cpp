// Vertex attributes the application binds to one location (aliasing): a
// GLSL ES 3.00 program fails to link whether its shader reads them or not;
// desktop GLSL links them, and GLSL ES 1.00 lets attributes the shader does
// not read share the location.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;

struct Gl {
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLGETSHADERIVPROC, glGetShaderiv);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);

    GLuint shader(GLenum type, const std::string& text) const {
        const GLuint s = glCreateShader(type);
        const char* source = text.c_str();
        glShaderSource(s, 1, &source, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        EXPECT_EQ(ok, GL_TRUE) << text;
        return s;
    }
    // The link status of the two shaders with a and b bound to location 0,
    // and the log.
    bool linkAliased(const std::string& vertex, const std::string& fragment, std::string* log) const {
        const GLuint vs = shader(GL_VERTEX_SHADER, vertex), fs = shader(GL_FRAGMENT_SHADER, fragment);
        const GLuint p = glCreateProgram();
        glAttachShader(p, vs);
        glAttachShader(p, fs);
        glBindAttribLocation(p, 0, "a");
        glBindAttribLocation(p, 0, "b");
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char text[1024] = {};
        glGetProgramInfoLog(p, sizeof text, nullptr, text);
        *log = text;
        glDeleteProgram(p);
        glDeleteShader(vs);
        glDeleteShader(fs);
        return ok == GL_TRUE;
    }
};

class AttributeAliasing : public dritest::EglSessionTest {};

TEST_F(AttributeAliasing, EsThreeRefusesBoundAliasesReadOrNot) {
    const struct {
        const dritest::EglApi* api;
        const char* version;
        const char* in;
        const char* body;  // the position written
        bool links;
    } kCases[] = {
        {&dritest::kEglEs32, "#version 300 es\n", "in", "vec4(0.0)", false},
        {&dritest::kEglEs32, "#version 300 es\n", "in", "vec4(a, b, 0.0, 1.0)", false},
        {&dritest::kEglCompat, "#version 130\n", "in", "vec4(0.0)", true},
        {&dritest::kEglEs20, "#version 100\n", "attribute", "vec4(0.0)", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message() << c.api->what << ", position " << c.body);
        ASSERT_TRUE(session->makeCurrent(*c.api));
        const Gl g;
        const std::string vertex = std::string(c.version) + c.in + " highp float a;\n" + c.in +
                                   " highp float b;\nvoid main() { gl_Position = " + c.body + "; }\n";
        const bool es3 = std::string(c.version).find("300") != std::string::npos;
        const std::string fragment =
            es3 ? std::string(c.version) + "out highp vec4 color;\nvoid main() { color = vec4(0.0); }\n"
                : std::string(c.version) + "void main() { gl_FragColor = vec4(0.0); }\n";
        std::string log;
        EXPECT_EQ(g.linkAliased(vertex, fragment, &log), c.links) << log;
        if (!c.links) {
            EXPECT_NE(log.find("overlap at location 0"), std::string::npos) << log;
        }
    }
}

}  // namespace
