// The entries the ES and compile templates share between many slots.
#include <unistd.h>

#include "gl/dispatch/dispatch_templates.h"

namespace {
constexpr char kUnsupportedText[] = "unsupported function called (unsupported extension or deprecated function?)\n";
static_assert(sizeof(kUnsupportedText) - 1 == 76, "the text is written without its terminator");
}  // namespace

ssize_t unsupportedEntry_es1() { return write(STDERR_FILENO, kUnsupportedText, sizeof(kUnsupportedText) - 1); }

ssize_t unsupportedEntry_es2() { return write(STDERR_FILENO, kUnsupportedText, sizeof(kUnsupportedText) - 1); }

uint64_t noopSaveEntry() { return 0; }
