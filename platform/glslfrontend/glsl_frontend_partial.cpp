// A front end that lacks OGL_Compiler_GetLastError, for the test of a
// library missing one name the driver binds: every other name is there and
// answers zero. The missing name is defined under another one.
#include "gl/shader/glsl_compiler_interface.h"

#define OGL_Compiler_GetLastError OGL_Compiler_GetLastError_absent

namespace {
template <class R>
R zero() {
    return R();
}
}  // namespace

#pragma GCC diagnostic ignored "-Wunused-parameter"
#define GLSLFE_ZERO_ENTRY(result, name, params) \
    extern "C" __attribute__((visibility("default"))) result name params { return zero<result>(); }
OGL_COMPILER_FUNCTIONS(GLSLFE_ZERO_ENTRY)
#undef GLSLFE_ZERO_ENTRY
