// Query value conversion: a vector of state values in its native kind
// written in the kind the application asked for (glGetBooleanv,
// glGetIntegerv, glGetInteger64v, glGetFloatv, glGetDoublev, glGetFixedv and
// their indexed and object forms), with the GL's rounding and range rules.
#pragma once

#include <cstdint>

struct GLContext;

// The kind of a vector on either side.
enum QueryValueType : uint32_t {
    QUERY_TYPE_FLOAT = 1,  // a source may also pass 0
    QUERY_TYPE_DOUBLE = 2,
    QUERY_TYPE_INT = 3,
    QUERY_TYPE_BOOLEAN = 4,     // one byte: 0 or 1 as a destination, any byte as a source
    QUERY_TYPE_NORMALIZED = 5,  // float of a [-1, 1] quantity (source only)
    QUERY_TYPE_FIXED = 7,       // 16.16 (destination only)
    QUERY_TYPE_INT64 = 8,
    QUERY_TYPE_UINT = 9,
    QUERY_TYPE_UINT64 = 10,
    QUERY_TYPE_BOOL_INT = 11,  // a boolean held in 32 bits (source only)
};

// Reads count source elements and writes count destination elements. A
// pair the GL does not convert (an integer to fixed point, say) writes
// nothing; so does a count of 0 or less. The context is not used.
void queryConvertValues(GLContext* context, uint32_t sourceType, const void* source, uint32_t destinationType,
                        void* destination, int32_t count);

// 2^i - 1 for i = 1..31, and 4294967295 at 32; filled once before any
// context is used.
const double* unitMaxValueTable();
