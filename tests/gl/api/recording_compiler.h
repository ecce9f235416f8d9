// A recording build of the GLSL compiler library for the shader and program
// tests: every one of its 49 functions logs its call with its arguments
// ("OGL_Compiler_CompileShader(101, 0, 0)") and answers from the test's
// script. Bound in place of the loaded library's entry points while a test
// runs; the driver under test is linked into the test program, so the
// contexts the fixture makes call through these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gl/shader/compiler_libraries.h"

namespace apitest {

struct CompilerScript {
    // Results by function name; a function not named answers true, 1, or
    // (creations) a fresh handle from 101 on.
    std::map<std::string, uint64_t> answers;
    std::string shaderLog = "0:1: shader log";
    std::string programLog = "program log";
    uint32_t binaryLength = 8;  // of every stage binary
    // What a link writes into the library's part of the link information.
    uint32_t linkedUniformCount = 3;
    // Calls, in order.
    std::vector<std::string> calls;
    // Per shader handle: the last source handed over; per handle the info
    // log SetInfoLog gave.
    std::map<uint64_t, std::string> sources;
    std::map<uint64_t, std::string> setLogs;
    uint64_t nextHandle = 101;
    OglCompilerLimits lastLimits{};
};

extern CompilerScript g_compilerScript;

// Points the process's entry points at the recording functions (the
// library handles stay); the script starts afresh.
void bindRecordingCompiler();

// The next calloc of exactly this many bytes (element size 1) fails, as
// exhaustion does; 0: none fails.
extern size_t g_failCallocBytes;

// The calls from the first one starting with `from` on.
std::vector<std::string> callsFrom(const std::string& from);

}  // namespace apitest
