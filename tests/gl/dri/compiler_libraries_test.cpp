// Binding the compiler libraries, and the simulated platform's GLSL front
// end: objects live and die, compiling and linking fail with a message.
#include "platform/testsupport/build_paths.h"
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "gl/shader/compiler_libraries.h"

namespace {

std::string libPath(const char* relative) { return std::string(VANTA_LIB_DIR) + "/" + relative; }

class CompilerLibrariesTest : public ::testing::Test {
protected:
    void TearDown() override {
        unloadShaderCompilers();
        g_compilerEntryPoints = GlslCompilerEntryPoints{};
    }
};

TEST_F(CompilerLibrariesTest, LoadBindsAllFiftyTwoAndUnloadClearsOnlyTheHandles) {
    ASSERT_EQ(loadShaderCompilers(), 1);
    const GlslCompilerEntryPoints& e = g_compilerEntryPoints;
    EXPECT_NE(e.glslLibraryHandle, nullptr);
    EXPECT_NE(e.arbLibraryHandle, nullptr);
    EXPECT_NE(e.OGL_Compiler_Initialize, nullptr);
    EXPECT_NE(e.OGL_Compiler_SetProgramBinary, nullptr);
    EXPECT_NE(e.__glCompilerCreateFragmentProgramARB, nullptr);
    unloadShaderCompilers();
    EXPECT_EQ(e.glslLibraryHandle, nullptr);
    EXPECT_EQ(e.arbLibraryHandle, nullptr);
    EXPECT_NE(e.OGL_Compiler_Initialize, nullptr);  // the pointers keep their values
    EXPECT_EQ(unloadShaderCompilers(), nullptr);    // a second unload finds nothing open
}

// A front end that lacks one name the driver never calls still fails the
// binding; the names found before and after it are stored.
TEST_F(CompilerLibrariesTest, FrontEndWithoutGetLastErrorFailsTheBinding) {
    void* partial = dlopen(libPath("glsl_partial/libtoviGLSLCompiler.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(partial, nullptr) << dlerror();
    EXPECT_EQ(dlsym(partial, "OGL_Compiler_GetLastError"), nullptr);
    EXPECT_EQ(bindGlslEntryPoints(partial), 0);
    EXPECT_EQ(g_compilerEntryPoints.OGL_Compiler_GetLastError, nullptr);
    EXPECT_NE(g_compilerEntryPoints.OGL_Compiler_ValidateProgram, nullptr);
    EXPECT_NE(g_compilerEntryPoints.OGL_Compiler_SetProgramBinary, nullptr);
    dlclose(partial);

    void* full = dlopen(libPath("libtoviGLSLCompiler.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(full, nullptr) << dlerror();
    EXPECT_EQ(bindGlslEntryPoints(full), 1);
    dlclose(full);
}

TEST_F(CompilerLibrariesTest, StandInKeepsObjectsAndRefusesBadGlslWithAMessage) {
    ASSERT_EQ(loadShaderCompilers(), 1);
    const GlslCompilerEntryPoints& c = g_compilerEntryPoints;
    const OglCompilerLimits limits{};
    ASSERT_EQ(c.OGL_Compiler_Initialize(&limits), 1u);
    const OglCompilerHandle shader = c.OGL_Compiler_CreateShader(2);
    ASSERT_NE(shader, 0u);
    EXPECT_EQ(c.OGL_Compiler_CreateShader(6), 0u);  // no such stage
    const char source[] = "void main() { undeclared = 1.0; }";
    EXPECT_TRUE(c.OGL_Compiler_SetShaderSource(shader, source, 0, 0));
    EXPECT_STREQ(c.OGL_Compiler_GetShaderSource(shader), source);
    EXPECT_EQ(c.OGL_Compiler_GetShaderSourceLength(shader), strlen(source));
    EXPECT_EQ(c.OGL_Compiler_CompileShader(shader, 0, 0), 0u);
    const std::string log = c.OGL_Compiler_GetInfoLog(shader, 0);
    EXPECT_NE(log.find("ERROR"), std::string::npos);
    EXPECT_EQ(c.OGL_Compiler_GetInfoLogLength(shader, 0), log.size() + 1);

    const OglCompilerHandle program = c.OGL_Compiler_CreateProgram();
    ASSERT_NE(program, 0u);
    EXPECT_TRUE(c.OGL_Compiler_ProgramAttachShader(program, shader));
    EXPECT_FALSE(c.OGL_Compiler_ProgramAttachShader(program, shader));  // once only
    EXPECT_EQ(c.OGL_Compiler_ProgramGetNumAttachedShaders(program), 1u);
    static ProgramLinkInfo linkInfo;  // too large for the stack of a sanitizer build
    EXPECT_EQ(c.OGL_Compiler_LinkProgram(program, 0, 0, &linkInfo), 0u);
    const auto* header = reinterpret_cast<const unsigned char*>(&linkInfo);
    EXPECT_EQ(std::count(header, header + kProgramLinkInfoLibraryBytes, 0), long(kProgramLinkInfoLibraryBytes));
    EXPECT_GT(c.OGL_Compiler_GetInfoLogLength(program, 1), 1u);
    EXPECT_EQ(c.OGL_Compiler_GetBinFragmentExecutable(program), nullptr);
    // Once the shader compiles, the program links and has its executable.
    EXPECT_TRUE(c.OGL_Compiler_SetShaderSource(shader, "void main() { gl_FragColor = vec4(1.0); }", 0, 0));
    EXPECT_EQ(c.OGL_Compiler_CompileShader(shader, 0, 0), 1u);
    EXPECT_EQ(c.OGL_Compiler_LinkProgram(program, 0, 0, &linkInfo), 1u);
    const OglStageExecutable* fragment = c.OGL_Compiler_GetBinFragmentExecutable(program);
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->words[1], fragment->length);  // the program's length token
    EXPECT_EQ(c.OGL_Compiler_GetBinVertexExecutable(program), nullptr);
    c.OGL_Compiler_DeleteShader(shader);
    EXPECT_EQ(c.OGL_Compiler_ProgramGetNumAttachedShaders(program), 0u);
    c.OGL_Compiler_DeleteProgram(program);
    EXPECT_EQ(c.OGL_Compiler_GetInfoLog(program, 1), nullptr);
    c.OGL_Compiler_Finalize();
}

}  // namespace
