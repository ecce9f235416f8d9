// Loops of a few iterations counted from one int literal to another,
// written out with the counter a constant in each copy of the body.
#pragma once

#include <string>

namespace glslfe {

// Replaces each loop `for (int i = a; i < b; ++i)` (or `i++`, `i += 1`) of
// at most eight iterations, a and b int literals or macros that stand for
// one, whose body only reads i (as an index, an operand, the argument of a
// scalar constructor), writes or steps an element at i and does not leave an
// iteration early by one block of copies of the body, each opening with
// `const int i = value;`. Loops with comments inside, and every loop of a
// shader with a macro of anything else or with macros and conditionals,
// stay as they are. The new lines of a loop follow its copies, so later
// lines keep their numbers.
void unrollCountedLoops(std::string* text);

}  // namespace glslfe
