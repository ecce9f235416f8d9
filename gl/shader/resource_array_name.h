// Array-element names of program resources ("base[12]"), as applications
// write them in resource queries and capture lists.
#pragma once

#include <cstdint>

// Splits an array-element name into its base length and index. A name of
// three characters or fewer, or one that does not end in ']', is plain
// (hasIndex false, index 0). False when the text between the last '[' and
// the final ']' is not a decimal number without a leading zero (an empty
// text reads as 0) or does not fit 32 bits.
bool parseResourceArrayName(const char* name, uint32_t* baseLength, uint32_t* arrayIndex, bool* hasIndex);
