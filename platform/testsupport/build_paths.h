// The folders of the build the tests belong to: its top, its libraries and the
// source tree it was configured from. Only the support library is compiled with
// them, so the test objects themselves do not depend on where the tree sits and
// a compiler cache serves them to every checkout.
#pragma once

namespace vanta::test {
const char* buildDir();
const char* libDir();
const char* sourceDir();
}  // namespace vanta::test

#define VANTA_BUILD_DIR (::vanta::test::buildDir())
#define VANTA_LIB_DIR (::vanta::test::libDir())
#define VANTA_SOURCE_DIR (::vanta::test::sourceDir())
