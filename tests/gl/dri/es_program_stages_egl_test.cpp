// The stages a program links with: a GL ES program that is not separable
// needs both a vertex and a fragment shader (either alone linked before);
// a separable one, and a compatibility context's program, link with one.
#include <GL/gl.h>
#include <GL/glext.h>

#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"

namespace {

struct Gl {
    GL_PROC(PFNGLCREATESHADERPROC, glCreateShader);
    GL_PROC(PFNGLSHADERSOURCEPROC, glShaderSource);
    GL_PROC(PFNGLCOMPILESHADERPROC, glCompileShader);
    GL_PROC(PFNGLGETSHADERIVPROC, glGetShaderiv);
    GL_PROC(PFNGLCREATEPROGRAMPROC, glCreateProgram);
    GL_PROC(PFNGLATTACHSHADERPROC, glAttachShader);
    GL_PROC(PFNGLPROGRAMPARAMETERIPROC, glProgramParameteri);
    GL_PROC(PFNGLLINKPROGRAMPROC, glLinkProgram);
    GL_PROC(PFNGLGETPROGRAMIVPROC, glGetProgramiv);
    GL_PROC(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog);
    GL_PROC(PFNGLDELETEPROGRAMPROC, glDeleteProgram);
    GL_PROC(PFNGLDELETESHADERPROC, glDeleteShader);

    // The link status of the shaders given (type, text), and the log.
    bool link(const std::vector<std::pair<GLenum, std::string>>& shaders, bool separable, std::string* log) const {
        const GLuint p = glCreateProgram();
        std::vector<GLuint> made;
        for (const auto& [type, text] : shaders) {
            const GLuint s = glCreateShader(type);
            const char* source = text.c_str();
            glShaderSource(s, 1, &source, nullptr);
            glCompileShader(s);
            GLint ok = 0;
            glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
            EXPECT_EQ(ok, GL_TRUE) << text;
            glAttachShader(p, s);
            made.push_back(s);
        }
        if (separable) glProgramParameteri(p, GL_PROGRAM_SEPARABLE, GL_TRUE);
        glLinkProgram(p);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        char text[512] = {};
        glGetProgramInfoLog(p, sizeof text, nullptr, text);
        *log = text;
        glDeleteProgram(p);
        for (GLuint s : made) glDeleteShader(s);
        return ok == GL_TRUE;
    }
};

class ProgramStages : public dritest::EglSessionTest {};

TEST_F(ProgramStages, EsProgramsNeedAVertexAndAFragmentShader) {
    const std::string esVertex = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string esFragment = "#version 300 es\nout highp vec4 color;\nvoid main() { color = vec4(0.0); }\n";
    const std::string es2Vertex = "void main() { gl_Position = vec4(0.0); }\n";
    const std::string es2Fragment = "void main() { gl_FragColor = vec4(0.0); }\n";
    const struct {
        const dritest::EglApi* api;
        std::vector<std::pair<GLenum, std::string>> shaders;
        bool separable, links;
    } kCases[] = {
        {&dritest::kEglEs20, {{GL_VERTEX_SHADER, es2Vertex}}, false, false},
        {&dritest::kEglEs20, {{GL_FRAGMENT_SHADER, es2Fragment}}, false, false},
        {&dritest::kEglEs20, {{GL_VERTEX_SHADER, es2Vertex}, {GL_FRAGMENT_SHADER, es2Fragment}}, false, true},
        {&dritest::kEglEs32, {{GL_VERTEX_SHADER, esVertex}}, false, false},
        {&dritest::kEglEs32, {{GL_VERTEX_SHADER, esVertex}}, true, true},
        {&dritest::kEglCompat,
         {{GL_VERTEX_SHADER, "#version 130\nvoid main() { gl_Position = vec4(0.0); }\n"}},
         false,
         true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << c.api->what << ", " << c.shaders.size() << " shader(s)" << (c.separable ? ", separable" : ""));
        ASSERT_TRUE(session->makeCurrent(*c.api));
        const Gl g;
        std::string log;
        EXPECT_EQ(g.link(c.shaders, c.separable, &log), c.links) << log;
        if (!c.links) {
            EXPECT_NE(log.find("needs both a vertex and a fragment shader"), std::string::npos) << log;
        }
    }
}

}  // namespace
