// The debug command line of the player-command hook: an "LH_CONTROL_CMD"
// line carries one-digit arguments, which the chip layer's interpreter
// takes as the address of an array of numbers in this process.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kDebugLineArguments = 10;

// The line to hand the interpreter: for "LH_CONTROL_CMD <target> <digits>..."
// a rewritten line in `out` ("%s %s %lu": command, target, the address of
// `arguments`, which receives the digits); any other line unchanged.
const char* hwDebugRewriteLine(const char* line, char* out, size_t outSize, int32_t (&arguments)[kDebugLineArguments]);
