#include "platform/testsupport/build_paths.h"

namespace vanta::test {
const char* buildDir() { return VANTA_BUILD_PATH; }
const char* libDir() { return VANTA_BUILD_PATH "/lib"; }
const char* sourceDir() { return VANTA_SOURCE_PATH; }
}  // namespace vanta::test
