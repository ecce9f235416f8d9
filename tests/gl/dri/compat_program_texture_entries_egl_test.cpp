// The shader and program, uniform, texture parameter and sampler, pixel
// store and pixel rectangle commands of a compatibility context, called by
// name through libgbm and EGL. Per area one table of calls runs here and on
// llvmpipe (in the same test) and each call's error and the state read after
// it must agree; the rules where a compatibility context of ours answers
// otherwise than llvmpipe, and what works between glBegin and glEnd, are
// tables of their own.
#include <climits>
#include <cstring>
#include <functional>

#include "tests/gl/dri/compat_entry_table.h"

namespace {

using dritest::PeerRecorder;
using dritest::PeerValues;
using dritest::recorder;

struct Gl : dritest::CompatTableGl {
    GL_PROC1(glGetFloatv);
    GL_PROC1(glVertex2f);
    // Shaders and programs.
    GL_PROC1(glCreateShader);
    GL_PROC1(glShaderSource);
    GL_PROC1(glCompileShader);
    GL_PROC1(glCreateProgram);
    GL_PROC1(glAttachShader);
    GL_PROC1(glDetachShader);
    GL_PROC1(glLinkProgram);
    GL_PROC1(glUseProgram);
    GL_PROC1(glValidateProgram);
    GL_PROC1(glDeleteProgram);
    GL_PROC1(glDeleteShader);
    GL_PROC1(glIsProgram);
    GL_PROC1(glIsShader);
    GL_PROC1(glGetProgramiv);
    GL_PROC1(glGetShaderiv);
    GL_PROC1(glGetProgramInfoLog);
    GL_PROC1(glGetShaderSource);
    GL_PROC1(glGetAttachedShaders);
    GL_PROC1(glGetActiveAttrib);
    GL_PROC1(glGetAttribLocation);
    GL_PROC1(glBindAttribLocation);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glGetFragDataLocation);
    GL_PROC1(glBindFragDataLocation);
    GL_PROC1(glBindFragDataLocationIndexed);
    GL_PROC1(glGetUniformBlockIndex);
    GL_PROC1(glGetActiveUniformBlockiv);
    GL_PROC1(glUniformBlockBinding);
    GL_PROC1(glGetUniformIndices);
    GL_PROC1(glGetVertexAttribiv);
    GL_PROC1(glGetVertexAttribfv);
    GL_PROC1(glGetVertexAttribPointerv);
    GL_PROC1(glVertexAttrib4f);
    // Uniforms.
    GL_PROC1(glUniform1f);
    GL_PROC1(glUniform2f);
    GL_PROC1(glUniform2fv);
    GL_PROC1(glUniform4fv);
    GL_PROC1(glUniform1i);
    GL_PROC1(glUniform1iv);
    GL_PROC1(glUniform2i);
    GL_PROC1(glUniform1ui);
    GL_PROC1(glUniformMatrix3fv);
    GL_PROC1(glUniformMatrix2x3fv);
    GL_PROC1(glUniformMatrix3x2fv);
    GL_PROC1(glGetUniformfv);
    GL_PROC1(glGetUniformiv);
    GL_PROC1(glGetUniformuiv);
    GL_PROC1(glGetUniformdv);
    // Textures, parameters and samplers.
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glDeleteTextures);
    GL_PROC1(glIsTexture);
    GL_PROC1(glActiveTexture);
    GL_PROC1(glClientActiveTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glTexParameterf);
    GL_PROC1(glTexParameteriv);
    GL_PROC1(glTexParameterfv);
    GL_PROC1(glGetTexParameteriv);
    GL_PROC1(glGetTexParameterfv);
    GL_PROC1(glGetTexParameterIiv);
    GL_PROC1(glGetTexLevelParameteriv);
    GL_PROC1(glGetTexLevelParameterfv);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glCreateTextures);
    GL_PROC1(glBindTextures);
    GL_PROC1(glBindTextureUnit);
    GL_PROC1(glTextureParameteri);
    GL_PROC1(glTextureParameteriv);
    GL_PROC1(glTextureParameterIiv);
    GL_PROC1(glGetTextureParameterfv);
    GL_PROC1(glGetTextureParameteriv);
    GL_PROC1(glGetTextureParameterIiv);
    GL_PROC1(glGetTextureLevelParameteriv);
    GL_PROC1(glGenSamplers);
    GL_PROC1(glCreateSamplers);
    GL_PROC1(glDeleteSamplers);
    GL_PROC1(glIsSampler);
    GL_PROC1(glBindSampler);
    GL_PROC1(glBindSamplers);
    GL_PROC1(glSamplerParameteri);
    GL_PROC1(glSamplerParameterf);
    GL_PROC1(glSamplerParameterfv);
    GL_PROC1(glSamplerParameterIiv);
    GL_PROC1(glGetSamplerParameteriv);
    GL_PROC1(glGetSamplerParameterfv);
    GL_PROC1(glGetSamplerParameterIiv);
    // Pixel store, transfer and rectangles.
    GL_PROC1(glPixelStorei);
    GL_PROC1(glPixelStoref);
    GL_PROC1(glPixelTransferf);
    GL_PROC1(glPixelTransferi);
    GL_PROC1(glPixelMapfv);
    GL_PROC1(glPixelMapuiv);
    GL_PROC1(glGetPixelMapfv);
    GL_PROC1(glGetPixelMapuiv);
    GL_PROC1(glReadPixels);
    GL_PROC1(glDrawPixels);
    GL_PROC1(glCopyPixels);
    GL_PROC1(glBitmap);
    GL_PROC1(glAccum);
    GL_PROC1(glPixelZoom);
    GL_PROC1(glGenFramebuffers);
    GL_PROC1(glBindFramebuffer);
    GL_PROC1(glDeleteFramebuffers);
    GL_PROC1(glFramebufferTexture2D);
    GL_PROC1(glCopyImageSubData);
    GL_PROC1(glCopyTextureSubImage1D);
    GL_PROC1(glCopyTextureSubImage2D);

    GLuint shader(GLenum type, const char* text) const {
        const GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        return s;
    }
    GLuint program(const char* vertex, const char* fragment, bool link = true) const {
        const GLuint p = glCreateProgram();
        if (vertex) glAttachShader(p, shader(GL_VERTEX_SHADER, vertex));
        if (fragment) glAttachShader(p, shader(GL_FRAGMENT_SHADER, fragment));
        if (link) glLinkProgram(p);
        return p;
    }
    GLuint texture2D(GLsizei width, GLsizei height) const {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        return t;
    }
};

const char* const kVertex =
    "#version 410\n"
    "in vec4 position;\n"
    "in vec2 extra;\n"
    "void main() { gl_Position = position + vec4(extra, 0.0, 0.0); }\n";
const char* const kFragment =
    "#version 410\n"
    "uniform float level;\n"
    "uniform vec2 offset;\n"
    "uniform bool flag;\n"
    "uniform int count;\n"
    "uniform uint mask;\n"
    "uniform mat3 rotate;\n"
    "uniform mat3x2 squash;\n"
    "uniform vec4 tints[3];\n"
    "uniform sampler2D maps[4];\n"
    "uniform Block { vec4 inBlock; };\n"
    "out vec4 result;\n"
    "void main() {\n"
    "    vec4 c = texture(maps[0], offset) + texture(maps[1], offset) + texture(maps[2], offset)"
    " + texture(maps[3], offset);\n"
    "    c.xyz += rotate * vec3(level) + vec3(squash * vec3(1.0), 0.0);\n"
    "    if (flag) c += tints[count] + inBlock;\n"
    "    result = c * float(mask);\n"
    "}\n";

// ---- Sequences run on both drivers -------------------------------------------------------

void runShadersAndPrograms(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    const GLuint vs = g.shader(GL_VERTEX_SHADER, kVertex);
    const GLuint fs = g.shader(GL_FRAGMENT_SHADER, kFragment);
    const GLuint unlinked = g.glCreateProgram();
    g.glDeleteProgram(0);
    r.error();
    g.glDeleteShader(0);
    r.error();
    g.glDeleteProgram(9999);
    r.error();
    g.glDeleteProgram(vs);
    r.error();
    g.glDeleteShader(unlinked);
    r.error();
    g.glAttachShader(0, vs);
    r.error();
    g.glAttachShader(unlinked, 9999);
    r.error();
    g.glAttachShader(unlinked, unlinked);
    r.error();
    g.glAttachShader(vs, fs);
    r.error();
    g.glDetachShader(unlinked, vs);
    r.error();
    const char* text = "void main() {}\n";
    g.glShaderSource(vs, -1, &text, nullptr);
    r.error();
    g.glShaderSource(unlinked, 1, &text, nullptr);
    r.error();
    g.glCompileShader(0);
    r.error();
    g.glCompileShader(unlinked);
    r.error();
    g.glLinkProgram(0);
    r.error();
    g.glLinkProgram(vs);
    r.error();
    g.glUseProgram(9999);
    r.error();
    g.glUseProgram(vs);
    r.error();
    g.glUseProgram(unlinked);
    r.error();
    g.glValidateProgram(0);
    r.rule(GL_NO_ERROR);  // program 0 is passed over
    g.glValidateProgram(9999);
    r.error();
    r.value(g.glIsProgram(vs));
    r.value(g.glIsShader(vs));
    r.value(g.glIsProgram(unlinked));

    const GLuint p = g.glCreateProgram();
    g.glAttachShader(p, vs);
    g.glAttachShader(p, fs);
    g.glBindAttribLocation(p, 3, "extra");
    r.error();
    g.glBindAttribLocation(p, GLuint(g.integer(GL_MAX_VERTEX_ATTRIBS)), "extra");
    r.error();
    g.glBindAttribLocation(p, 2, "gl_Thing");
    r.error();
    g.glBindFragDataLocation(p, 0, "result");
    r.error();
    g.glBindFragDataLocation(p, GLuint(g.integer(GL_MAX_DRAW_BUFFERS)), "result");
    r.error();
    g.glBindFragDataLocation(p, 0, "gl_FragColor");
    r.error();
    g.glBindFragDataLocationIndexed(p, 0, 2, "result");
    r.error();
    g.glBindFragDataLocationIndexed(p, 0, 0, "result");
    r.error();
    g.glLinkProgram(p);
    r.error();
    GLint v = -7;
    g.glGetProgramiv(p, GL_LINK_STATUS, &v);
    r.value(v);
    r.value(g.glGetAttribLocation(p, "extra"));
    r.value(g.glGetAttribLocation(p, "gl_Vertex"));
    r.error();
    r.value(g.glGetAttribLocation(unlinked, "extra"));
    r.error();
    r.value(g.glGetFragDataLocation(p, "result"));
    r.error();
    r.value(g.glGetFragDataLocation(p, "gl_FragColor"));
    r.error();  // a "gl_" output name names no output: -1, no error
    r.value(g.glGetUniformLocation(p, "gl_ModelViewMatrix"));
    r.error();
    r.value(g.glGetUniformLocation(unlinked, "level"));
    r.error();
    r.value(g.glGetUniformLocation(vs, "level"));
    r.error();

    g.glGetProgramiv(p, GL_ATTACHED_SHADERS, &v);
    r.value(v);
    g.glGetProgramiv(p, GL_ACTIVE_ATTRIBUTES, &v);
    r.value(v);
    g.glGetProgramiv(p, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &v);
    r.value(v);
    g.glGetProgramiv(p, GL_ACTIVE_UNIFORM_BLOCKS, &v);
    r.value(v);
    g.glGetProgramiv(p, GL_DELETE_STATUS, &v);
    r.value(v);
    g.glGetProgramiv(vs, GL_LINK_STATUS, &v);
    r.error();
    g.glGetProgramiv(9999, GL_LINK_STATUS, &v);
    r.error();
    g.glGetProgramiv(p, 0x1234, &v);
    r.error();
    v = -7;
    g.glGetProgramiv(p, GL_GEOMETRY_INPUT_TYPE, &v);
    r.error();
    r.value(v);
    g.glGetProgramiv(p, GL_TESS_GEN_MODE, &v);
    r.error();
    g.glGetProgramiv(p, GL_COMPUTE_WORK_GROUP_SIZE, &v);
    r.error();
    g.glGetProgramiv(unlinked, GL_PROGRAM_BINARY_LENGTH, &v);
    r.error();
    r.value(v);
    g.glGetShaderiv(p, GL_SHADER_TYPE, &v);
    r.error();
    g.glGetShaderiv(vs, GL_SHADER_TYPE, &v);
    r.value(v);
    char log[8];
    GLsizei length = -1;
    g.glGetProgramInfoLog(p, -1, &length, log);
    r.error();
    g.glGetProgramInfoLog(vs, 8, &length, log);
    r.error();
    g.glGetShaderSource(p, 8, &length, log);
    r.error();
    GLuint attached[4] = {};
    GLsizei count = -1;
    g.glGetAttachedShaders(p, 4, &count, attached);
    r.value(count);
    g.glGetAttachedShaders(vs, 4, &count, attached);
    r.error();
    GLint size = 0;
    GLenum type = 0;
    g.glGetActiveAttrib(p, 99, 8, &length, &size, &type, log);
    r.error();
    g.glGetActiveAttrib(p, 0, -1, &length, &size, &type, log);
    r.error();

    const GLuint block = g.glGetUniformBlockIndex(p, "Block");
    r.value(block);
    r.value(g.glGetUniformBlockIndex(p, "Nothing"));
    g.glGetActiveUniformBlockiv(p, block, GL_UNIFORM_BLOCK_NAME_LENGTH, &v);
    r.value(v);
    g.glGetActiveUniformBlockiv(p, block, GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER, &v);
    r.value(v);
    g.glGetActiveUniformBlockiv(p, block, GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER, &v);
    r.value(v);
    g.glGetActiveUniformBlockiv(p, 7, GL_UNIFORM_BLOCK_BINDING, &v);
    r.error();
    g.glGetActiveUniformBlockiv(p, block, 0x1234, &v);
    r.error();
    g.glUniformBlockBinding(p, block, GLuint(g.integer(GL_MAX_UNIFORM_BUFFER_BINDINGS)));
    r.error();
    g.glUniformBlockBinding(p, 7, 0);
    r.error();
    g.glUniformBlockBinding(p, block, 2);
    r.error();
    g.glGetActiveUniformBlockiv(p, block, GL_UNIFORM_BLOCK_BINDING, &v);
    r.value(v);
    const char* names[2] = {"level", "nothing"};
    GLuint indices[2] = {};
    g.glGetUniformIndices(p, 2, names, indices);
    r.error();
    r.value(indices[1]);
    g.glGetUniformIndices(p, -1, names, indices);
    r.error();

    g.glUseProgram(p);
    r.error();
    g.glValidateProgram(p);
    r.error();
    g.glDeleteProgram(p);
    r.error();
    g.glGetProgramiv(p, GL_DELETE_STATUS, &v);
    r.value(v);
    g.glUseProgram(0);
    r.error();
    r.value(g.glIsProgram(p));

    // Generic attribute queries.
    g.glVertexAttrib4f(1, 2.75f, -1.5f, 0.25f, 9.0f);
    GLint words[4] = {};
    g.glGetVertexAttribiv(1, GL_CURRENT_VERTEX_ATTRIB, words);
    r.error();
    for (GLint w : words) r.value(w);
    g.glGetVertexAttribiv(0, GL_CURRENT_VERTEX_ATTRIB, words);
    r.error();
    g.glGetVertexAttribiv(GLuint(g.integer(GL_MAX_VERTEX_ATTRIBS)), GL_VERTEX_ATTRIB_ARRAY_SIZE, words);
    r.error();
    g.glGetVertexAttribiv(1, 0x1234, words);
    r.error();
    g.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_SIZE, words);
    r.value(words[0]);
    g.glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_TYPE, words);
    r.value(words[0]);
    void* pointer = &pointer;
    g.glGetVertexAttribPointerv(1, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    r.error();
    r.value(pointer == nullptr);
}

void runUniforms(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    g.glUniform1f(-1, 1.0f);
    r.error();
    g.glUniform1f(0, 1.0f);
    r.error();
    const GLuint p = g.program(kVertex, kFragment);
    const GLint level = g.glGetUniformLocation(p, "level");
    const GLint offset = g.glGetUniformLocation(p, "offset");
    const GLint flag = g.glGetUniformLocation(p, "flag");
    const GLint count = g.glGetUniformLocation(p, "count");
    const GLint mask = g.glGetUniformLocation(p, "mask");
    const GLint rotate = g.glGetUniformLocation(p, "rotate");
    const GLint squash = g.glGetUniformLocation(p, "squash");
    const GLint tints = g.glGetUniformLocation(p, "tints");
    const GLint tint2 = g.glGetUniformLocation(p, "tints[2]");
    const GLint maps = g.glGetUniformLocation(p, "maps");
    const GLint map3 = g.glGetUniformLocation(p, "maps[3]");
    r.value(level >= 0 && offset >= 0 && flag >= 0 && count >= 0 && mask >= 0 && rotate >= 0 && squash >= 0 &&
            tints >= 0 && tint2 >= 0 && maps >= 0 && map3 >= 0);
    g.glUseProgram(p);
    r.error();
    const GLfloat values[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    g.glUniform1f(-1, 1.0f);
    r.error();
    g.glUniform1f(-2, 1.0f);
    r.error();
    g.glUniform1f(level, 0.5f);
    r.error();
    g.glUniform1f(offset, 0.5f);
    r.error();
    g.glUniform1f(flag, 1.0f);
    r.error();
    g.glUniform2f(offset, 0.25f, 0.75f);
    r.error();
    g.glUniform2fv(offset, 2, values);
    r.error();
    g.glUniform2fv(offset, -1, values);
    r.error();
    g.glUniform1i(count, 2);
    r.error();
    g.glUniform1i(level, 2);
    r.error();
    g.glUniform2i(offset, 1, 1);
    r.error();
    g.glUniform1ui(flag, 1);
    r.error();
    g.glUniform1ui(count, 1);
    r.error();
    g.glUniform1ui(mask, 3);
    r.error();
    g.glUniformMatrix3fv(rotate, 1, GL_FALSE, values);
    r.error();
    g.glUniformMatrix2x3fv(squash, 1, GL_FALSE, values);
    r.error();
    g.glUniformMatrix3x2fv(squash, 1, GL_TRUE, values);
    r.error();
    g.glUniform4fv(tint2, 2, values);
    r.error();
    g.glUniform4fv(tints, 3, values);
    r.error();
    const GLint units = g.integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    const GLint good[2] = {3, units - 1};
    const GLint bad[2] = {3, units};
    g.glUniform1iv(maps, 2, bad);
    r.error();
    g.glUniform1iv(maps, 2, good);
    r.error();
    g.glUniform1iv(map3, 3, good);
    r.rule(GL_INVALID_OPERATION);  // the third value falls past the array
    g.glUniform1i(map3, -1);
    r.error();
    g.glUniform1f(map3, 1.0f);
    r.error();

    GLfloat f[9] = {};
    g.glGetUniformfv(p, rotate, f);
    r.error();
    for (GLfloat x : f) r.value(x);
    g.glGetUniformfv(p, squash, f);
    for (int i = 0; i < 6; ++i) r.value(f[i]);
    g.glGetUniformfv(p, tints + 1, f);
    for (int i = 0; i < 4; ++i) r.value(f[i]);
    GLint i4[4] = {};
    g.glGetUniformiv(p, maps + 1, i4);
    r.value(i4[0] == g.integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS) - 1);
    g.glGetUniformiv(p, flag, i4);
    r.value(i4[0]);
    GLuint u = 0;
    g.glGetUniformuiv(p, mask, &u);
    r.value(u);
    GLdouble d[2] = {};
    g.glGetUniformdv(p, offset, d);
    r.value(d[0]);
    r.value(d[1]);
    g.glGetUniformfv(p, -1, f);
    r.error();
    g.glGetUniformfv(0, level, f);
    r.error();
    g.glGetUniformfv(9999, level, f);
    r.error();
    g.glGetUniformfv(p, 4000, f);
    r.error();
    g.glUseProgram(0);
    g.glUniform1f(level, 1.0f);
    r.error();
}

void runTextureParametersAndSamplers(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    const GLuint t = g.texture2D(4, 4);
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 0);
    r.error();
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    r.error();
    g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_RGBA);
    r.error();
    g.glTexParameteri(GL_TEXTURE_2D, 0x1234, 0);
    r.error();
    g.glTexParameteri(0x1234, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    r.error();
    g.glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    r.error();
    g.glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_ALPHA);
    r.error();
    g.glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.5f);
    r.error();
    g.glTexParameteri(GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    r.error();
    g.glTexParameteri(GL_TEXTURE_2D_MULTISAMPLE, GL_TEXTURE_BASE_LEVEL, 0);
    r.error();
    const GLfloat border[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    g.glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    r.error();
    const GLint swizzle[4] = {GL_BLUE, GL_GREEN, GL_RED, GL_ONE};
    g.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    r.error();
    GLint got[4] = {};
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, got);
    for (GLint w : got) r.value(w);
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, got);
    r.value(got[0]);
    GLfloat gotf[4] = {};
    g.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, gotf);
    for (GLfloat x : gotf) r.value(x);
    g.glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, gotf);
    r.value(gotf[0]);
    g.glGetTexParameteriv(0x1234, GL_TEXTURE_MIN_FILTER, got);
    r.error();
    g.glGetTexParameteriv(GL_TEXTURE_2D, 0x1234, got);
    r.error();
    g.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, got);
    r.value(got[0]);
    g.glGetTexLevelParameterfv(GL_TEXTURE_CUBE_MAP, 0, GL_TEXTURE_WIDTH, gotf);
    r.error();
    g.glGetTexLevelParameterfv(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 0, GL_TEXTURE_WIDTH, gotf);
    r.error();
    r.value(gotf[0]);
    g.glGetTexLevelParameterfv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, gotf);
    r.error();
    r.value(gotf[0]);

    // Texture units.
    const GLint units = g.integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    g.glActiveTexture(GLenum(GL_TEXTURE0 + units - 1));
    r.error();
    g.glActiveTexture(GLenum(GL_TEXTURE0 + units));
    r.error();
    r.value(g.integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0 == units - 1);
    g.glActiveTexture(GL_TEXTURE0);
    g.glClientActiveTexture(GL_TEXTURE8);
    r.error();
    g.glClientActiveTexture(GL_TEXTURE1);
    r.error();
    g.glClientActiveTexture(GL_TEXTURE0);

    // Names, creation, multi-binding.
    GLuint names[3] = {};
    g.glGenTextures(-1, names);
    r.error();
    g.glGenTextures(3, names);
    g.glBindTexture(GL_TEXTURE_3D, names[0]);
    g.glBindTexture(GL_TEXTURE_CUBE_MAP, names[2]);
    r.value(g.glIsTexture(names[1]));
    r.value(g.glIsTexture(names[0]));
    GLuint created = 0;
    g.glCreateTextures(0x1234, 1, &created);
    r.error();
    g.glCreateTextures(GL_TEXTURE_2D, -1, &created);
    r.error();
    g.glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &created);
    r.error();
    r.value(g.glIsTexture(created));
    g.glBindTextures(GLuint(units - 2), 3, names);
    r.error();
    g.glBindTextures(0, 3, names);
    r.error();
    g.glActiveTexture(GL_TEXTURE2);
    r.value(g.integer(GL_TEXTURE_BINDING_CUBE_MAP) == GLint(names[2]));
    g.glActiveTexture(GL_TEXTURE0);
    r.value(g.integer(GL_TEXTURE_BINDING_3D) == GLint(names[0]));
    g.glBindTextures(0, 3, nullptr);
    r.error();
    r.value(g.integer(GL_TEXTURE_BINDING_3D));
    r.value(g.integer(GL_ACTIVE_TEXTURE) - GL_TEXTURE0);
    g.glBindTextureUnit(1, created);
    r.error();
    g.glActiveTexture(GL_TEXTURE1);
    r.value(g.integer(GL_TEXTURE_BINDING_2D_ARRAY) == GLint(created));
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindTextureUnit(1, 0);
    r.rule(GL_INVALID_OPERATION);  // name 0 names no texture
    g.glBindTextureUnit(1, 7777);
    r.error();

    // Direct-state-access parameters.
    const GLint intBorder[4] = {INT_MAX, 0, INT_MIN, 1 << 30};
    g.glTextureParameteriv(t, GL_TEXTURE_BORDER_COLOR, intBorder);
    r.error();
    // Integers scaled so that 2^31 - 1 is 1.0 (llvmpipe maps 0 a little
    // above 0).
    g.glGetTextureParameterfv(t, GL_TEXTURE_BORDER_COLOR, gotf);
    r.ruleValue(gotf[0], 1.0f);
    r.ruleValue(gotf[1], 0.0f);
    r.ruleValue(gotf[2], -1.0f);
    r.ruleValue(gotf[3], 0.5f);
    const GLint exact[4] = {1 << 24, -3, 77, 0};
    g.glTextureParameterIiv(t, GL_TEXTURE_BORDER_COLOR, exact);
    r.error();
    g.glGetTextureParameterIiv(t, GL_TEXTURE_BORDER_COLOR, got);
    for (GLint w : got) r.value(w);
    g.glTextureParameteri(t, GL_TEXTURE_BORDER_COLOR, 0);
    r.error();
    g.glTextureParameteri(7777, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    r.error();
    g.glTextureParameteri(t, GL_TEXTURE_MAX_LEVEL, 3);
    r.error();
    g.glGetTextureParameteriv(t, GL_TEXTURE_MAX_LEVEL, got);
    r.value(got[0]);
    g.glGetTextureLevelParameteriv(t, 0, GL_TEXTURE_HEIGHT, got);
    r.value(got[0]);
    g.glGetTextureLevelParameteriv(7777, 0, GL_TEXTURE_HEIGHT, got);
    r.error();

    // Samplers.
    GLuint samplers[2] = {};
    g.glGenSamplers(-1, samplers);
    r.error();
    g.glGenSamplers(2, samplers);
    r.value(g.glIsSampler(samplers[0]));
    g.glBindSampler(GLuint(units), samplers[0]);
    r.error();
    g.glBindSampler(0, 9999);
    r.error();
    g.glBindSampler(0, 0);
    r.error();
    g.glBindSampler(2, samplers[0]);
    r.error();
    r.value(g.glIsSampler(samplers[0]));
    g.glSamplerParameteri(samplers[0], GL_TEXTURE_BORDER_COLOR, 0);
    r.error();
    g.glSamplerParameteri(9999, GL_TEXTURE_BORDER_COLOR, 0);
    r.rule(GL_INVALID_ENUM);  // the name is checked after the parameter
    g.glSamplerParameteri(9999, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    r.error();
    g.glSamplerParameteri(samplers[0], GL_TEXTURE_MIN_FILTER, GL_RGBA);
    r.error();
    g.glSamplerParameteri(samplers[0], GL_TEXTURE_BASE_LEVEL, 1);
    r.error();
    g.glSamplerParameteri(samplers[0], GL_TEXTURE_WRAP_R, GL_MIRRORED_REPEAT);
    r.error();
    g.glSamplerParameterf(samplers[0], GL_TEXTURE_LOD_BIAS, 1.5f);
    r.error();
    g.glSamplerParameterfv(samplers[0], GL_TEXTURE_BORDER_COLOR, border);
    r.error();
    const GLint exactSampler[4] = {5, -6, 7, 8};
    g.glSamplerParameterIiv(samplers[1], GL_TEXTURE_BORDER_COLOR, exactSampler);
    r.error();
    g.glGetSamplerParameteriv(samplers[0], GL_TEXTURE_WRAP_R, got);
    r.value(got[0]);
    g.glGetSamplerParameterfv(samplers[0], GL_TEXTURE_LOD_BIAS, gotf);
    r.value(gotf[0]);
    g.glGetSamplerParameterfv(samplers[0], GL_TEXTURE_BORDER_COLOR, gotf);
    for (GLfloat x : gotf) r.value(x);
    g.glGetSamplerParameterIiv(samplers[1], GL_TEXTURE_BORDER_COLOR, got);
    for (GLint w : got) r.value(w);
    g.glGetSamplerParameteriv(9999, GL_TEXTURE_WRAP_R, got);
    r.error();
    g.glGetSamplerParameteriv(samplers[0], 0x1234, got);
    r.error();
    GLuint createdSamplers[2] = {};
    g.glCreateSamplers(-1, createdSamplers);
    r.error();
    g.glCreateSamplers(2, createdSamplers);
    r.value(g.glIsSampler(createdSamplers[1]));
    const GLuint list[3] = {samplers[1], 9999, createdSamplers[0]};
    g.glBindSamplers(GLuint(units - 1), 2, list);
    r.error();
    g.glBindSamplers(4, 3, list);
    r.error();
    g.glActiveTexture(GL_TEXTURE6);
    r.value(g.integer(GL_SAMPLER_BINDING) == GLint(createdSamplers[0]));
    g.glActiveTexture(GL_TEXTURE4);
    r.value(g.integer(GL_SAMPLER_BINDING) == GLint(samplers[1]));
    g.glActiveTexture(GL_TEXTURE0);
    g.glBindSamplers(4, 3, nullptr);
    r.error();
    g.glDeleteSamplers(2, samplers);
    r.error();
    r.value(g.glIsSampler(samplers[0]));
    g.glDeleteTextures(3, names);
    g.glDeleteTextures(1, &t);
}

void runPixelStoreAndRectangles(PeerValues& out) {
    const Gl g;
    PeerRecorder r = recorder(g, out);
    g.glPixelStorei(GL_UNPACK_ALIGNMENT, 3);
    r.error();
    r.value(g.integer(GL_UNPACK_ALIGNMENT));
    g.glPixelStorei(GL_PACK_ALIGNMENT, 8);
    r.error();
    r.value(g.integer(GL_PACK_ALIGNMENT));
    g.glPixelStorei(GL_UNPACK_ROW_LENGTH, -1);
    r.error();
    g.glPixelStorei(GL_PACK_SKIP_PIXELS, 5);
    r.value(g.integer(GL_PACK_SKIP_PIXELS));
    g.glPixelStorei(GL_PACK_LSB_FIRST, 1);
    r.error();
    r.value(g.integer(GL_PACK_LSB_FIRST));
    g.glPixelStorei(GL_UNPACK_SWAP_BYTES, 7);
    r.value(g.integer(GL_UNPACK_SWAP_BYTES));
    g.glPixelStorei(0x1234, 1);
    r.error();
    g.glPixelStoref(GL_UNPACK_ROW_LENGTH, 2.5f);
    r.error();
    r.value(g.integer(GL_UNPACK_ROW_LENGTH));
    g.glPixelStoref(GL_UNPACK_ROW_LENGTH, -2.5f);
    r.error();
    r.value(g.integer(GL_UNPACK_ROW_LENGTH));
    g.glPixelStoref(GL_PACK_SKIP_ROWS, 3.4f);
    r.value(g.integer(GL_PACK_SKIP_ROWS));
    g.glPixelStorei(GL_UNPACK_COMPRESSED_BLOCK_WIDTH, 4);
    r.error();
    r.value(g.integer(GL_UNPACK_COMPRESSED_BLOCK_WIDTH));
    g.glPixelStorei(GL_UNPACK_SKIP_IMAGES, 2);
    r.value(g.integer(GL_UNPACK_SKIP_IMAGES));
    g.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g.glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    g.glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    g.glPixelStorei(GL_PACK_LSB_FIRST, 0);
    g.glPixelStorei(GL_UNPACK_SWAP_BYTES, 0);
    g.glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
    g.glPixelStorei(GL_UNPACK_COMPRESSED_BLOCK_WIDTH, 0);
    g.glPixelStorei(GL_PACK_ALIGNMENT, 4);

    g.glPixelTransferf(GL_INDEX_SHIFT, -1.5f);
    r.error();
    r.ruleValue(g.integer(GL_INDEX_SHIFT), -2);  // rounded half away from zero
    g.glPixelTransferi(GL_MAP_COLOR, 5);
    r.value(g.integer(GL_MAP_COLOR));
    g.glPixelTransferf(GL_POST_COLOR_MATRIX_RED_BIAS, 0.25f);
    r.rule(GL_NO_ERROR);  // the post-colour-matrix values are kept without the imaging subset
    GLfloat f = 0;
    g.glGetFloatv(GL_POST_COLOR_MATRIX_RED_BIAS, &f);
    r.ruleValue(f, 0.25f);
    g.glPixelTransferf(0x1234, 1.0f);
    r.error();
    g.glPixelTransferi(GL_MAP_COLOR, 0);
    g.glPixelTransferf(GL_INDEX_SHIFT, 0.0f);
    g.glPixelTransferf(GL_POST_COLOR_MATRIX_RED_BIAS, 0.0f);

    const GLfloat colours[4] = {-0.5f, 1.5f, 0.25f, 1.0f};
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_R, 3, colours);
    r.rule(GL_INVALID_VALUE);  // a colour-index map of 3 entries
    g.glPixelMapfv(GL_PIXEL_MAP_I_TO_G, 2, colours);
    r.error();
    GLuint words[4] = {};
    g.glGetPixelMapuiv(GL_PIXEL_MAP_I_TO_G, words);
    r.value(words[0]);
    r.value(words[1]);
    const GLuint seven = 7;
    g.glPixelMapuiv(GL_PIXEL_MAP_I_TO_I, 1, &seven);
    r.error();
    GLfloat back[2] = {};
    g.glGetPixelMapfv(GL_PIXEL_MAP_I_TO_I, back);
    r.value(back[0]);
    g.glPixelMapfv(0x1234, 1, colours);
    r.error();

    // The window-system framebuffer of a context without a surface is
    // incomplete: the framebuffer checks come first.
    GLubyte pixels[64] = {};
    g.glReadPixels(0, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    r.error();
    g.glCopyPixels(0, 0, -1, 1, GL_COLOR);
    r.rule(GL_INVALID_FRAMEBUFFER_OPERATION);  // the framebuffer is checked first
    g.glAccum(GL_LOAD, 1.0f);
    r.error();
    g.glAccum(0x1234, 1.0f);
    r.rule(GL_INVALID_OPERATION);  // no accumulation buffer, checked first
    g.glBitmap(-1, 1, 0, 0, 0, 0, pixels);
    r.error();
    g.glPixelZoom(2.0f, -1.0f);
    r.error();
    g.glGetFloatv(GL_ZOOM_Y, &f);
    r.value(f);
    g.glPixelZoom(1.0f, 1.0f);

    // Through a complete framebuffer object: the type and size checks.
    const GLuint colour = g.texture2D(4, 4);
    GLuint fbo = 0;
    g.glGenFramebuffers(1, &fbo);
    g.glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    r.error();
    g.glCopyPixels(0, 0, -1, 1, GL_COLOR);
    r.error();
    g.glCopyPixels(0, 0, 1, 1, 0x1234);
    r.error();
    g.glCopyPixels(0, 0, 1, 1, GL_COLOR);
    r.error();
    g.glReadPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    r.error();
    g.glReadPixels(0, 0, 1, 1, GL_RGBA, 0x1234, pixels);
    r.error();
    g.glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    r.error();
    g.glDrawPixels(-1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    r.error();
    g.glDrawPixels(1, 1, 0x1234, GL_UNSIGNED_BYTE, pixels);
    r.error();
    g.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    g.glDeleteFramebuffers(1, &fbo);
}

class CompatProgramTextureEntries : public dritest::PeerSequenceTest {
protected:
    GLContext* current() { return dritest::EglSession::current(); }
};

TEST_F(CompatProgramTextureEntries, ShadersAndProgramsAnswerAsLlvmpipe) { compareWithLlvmpipe(runShadersAndPrograms); }

TEST_F(CompatProgramTextureEntries, UniformsAnswerAsLlvmpipe) { compareWithLlvmpipe(runUniforms); }

TEST_F(CompatProgramTextureEntries, TextureParametersAndSamplersAnswerAsLlvmpipe) {
    compareWithLlvmpipe(runTextureParametersAndSamplers);
}

TEST_F(CompatProgramTextureEntries, PixelStoreTransferAndRectanglesAnswerAsLlvmpipe) {
    compareWithLlvmpipe(runPixelStoreAndRectangles);
}

// Between glBegin and glEnd the sampler commands (but for the created and
// multi-bound samplers), glPixelTransfer, glCopyImageSubData and
// glCopyTextureSubImage1D work; every other command of these areas is
// refused and changes nothing. (llvmpipe without a drawable refuses the
// glBegin itself, so this is ours alone.)
TEST_F(CompatProgramTextureEntries, BetweenBeginAndEnd) {
    ASSERT_TRUE(session->makeCurrent(dritest::kEglCompat));
    const Gl g;
    const GLuint p = g.program(kVertex, kFragment);
    const GLint level = g.glGetUniformLocation(p, "level");
    const GLuint source = g.texture2D(4, 4);
    const GLuint target = g.texture2D(4, 4);
    GLuint oneD = 0;
    g.glGenTextures(1, &oneD);
    GLuint sampler = 0, created = 0;
    GLint word = -7;
    GLfloat real = -7;
    struct Case {
        const char* what;
        std::function<void()> call;
        GLenum error;
    };
    const Case cases[] = {
        {"sampler names", [&] { g.glGenSamplers(1, &sampler); }, GL_NO_ERROR},
        {"sampler binding", [&] { g.glBindSampler(3, sampler); }, GL_NO_ERROR},
        {"sampler name test", [&] { EXPECT_EQ(g.glIsSampler(sampler), GL_TRUE); }, GL_NO_ERROR},
        {"sampler parameter", [&] { g.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE); },
         GL_NO_ERROR},
        {"sampler float parameter", [&] { g.glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, 2.0f); }, GL_NO_ERROR},
        {"sampler query", [&] { g.glGetSamplerParameteriv(sampler, GL_TEXTURE_WRAP_S, &word); }, GL_NO_ERROR},
        {"sampler float query", [&] { g.glGetSamplerParameterfv(sampler, GL_TEXTURE_MIN_LOD, &real); }, GL_NO_ERROR},
        {"created samplers", [&] { g.glCreateSamplers(1, &created); }, GL_INVALID_OPERATION},
        {"multi-bound samplers", [&] { g.glBindSamplers(0, 1, &sampler); }, GL_INVALID_OPERATION},
        {"pixel transfer", [&] { g.glPixelTransferf(GL_RED_SCALE, 2.0f); }, GL_INVALID_OPERATION},
        {"pixel store", [&] { g.glPixelStoref(GL_UNPACK_ALIGNMENT, 2.0f); }, GL_INVALID_OPERATION},
        {"pixel map", [&] { g.glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 1, &real); }, GL_INVALID_OPERATION},
        {"image copy, its own checks",
         [&] { g.glCopyImageSubData(source, 0x1234, 0, 0, 0, 0, target, GL_TEXTURE_2D, 0, 0, 0, 0, 2, 2, 1); },
         GL_INVALID_ENUM},
        {"1D named copy of a texture of another kind", [&] { g.glCopyTextureSubImage1D(source, 0, 0, 0, 0, 1); },
         GL_INVALID_OPERATION},
        {"2D named copy", [&] { g.glCopyTextureSubImage2D(source, 0, 0, 0, 0, 0, 1, 1); }, GL_INVALID_OPERATION},
        {"texture name test", [&] { EXPECT_EQ(g.glIsTexture(source), GL_FALSE); }, GL_INVALID_OPERATION},
        {"texture parameter", [&] { g.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 5); }, GL_INVALID_OPERATION},
        {"texture binding", [&] { g.glBindTexture(GL_TEXTURE_1D, oneD); }, GL_INVALID_OPERATION},
        {"program query", [&] { g.glGetProgramiv(p, GL_LINK_STATUS, &word); }, GL_INVALID_OPERATION},
        {"location", [&] { EXPECT_EQ(g.glGetUniformLocation(p, "level"), -1); }, GL_INVALID_OPERATION},
        {"program use", [&] { g.glUseProgram(p); }, GL_INVALID_OPERATION},
        {"uniform", [&] { g.glUniform1f(level, 3.0f); }, GL_INVALID_OPERATION},
        {"attribute query", [&] { g.glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, &real); }, GL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g.glBegin(GL_POINTS);
        c.call();
        g.glEnd();
        EXPECT_EQ(g.glGetError(), c.error);
    }
    EXPECT_EQ(word, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(real, 2.0f);
    EXPECT_EQ(created, 0u);
    g.glGetFloatv(GL_RED_SCALE, &real);
    EXPECT_EQ(real, 1.0f);  // the refused glPixelTransferf changed nothing
    EXPECT_EQ(g.integer(GL_UNPACK_ALIGNMENT), 4);
    EXPECT_EQ(g.integer(GL_CURRENT_PROGRAM), 0);
    GLint maxLevel = -1;
    g.glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
    EXPECT_EQ(maxLevel, 1000);
    EXPECT_EQ(g.glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
