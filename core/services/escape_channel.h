// Escapes: the core's side channel to the kernel driver for requests that are
// not command submissions. A chip escape (kind 48) carries a sub-code and
// buffers, an interface escape (kind 32) an interface number and two words
// each way, and a device query (kind 40) a function and opcode. cmEscape
// turns each into a pass-through kernel escape or an information query.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct __ServiceRec;

enum : uint32_t {
    CIL2_ESCAPE_INTERFACE = 32,
    CIL2_ESCAPE_DEVICE_QUERY = 40,
    CIL2_ESCAPE_CHIP = 48,
};

// "QVGD" as a multi-character constant; the core does not check it.
constexpr uint32_t QV_ESCAPE_MAGIC = 0x51564744u;

struct CIL2ARG_ESCAPE {
    __ServiceRec* service;
    uint32_t engine;  // its kernel context goes with the escape
    void* payload;    // by kind: _QV_ESCAPE_V7Q, CIL2_INTERFACE_ESCAPE, CIL2_DEVICE_QUERY_ESCAPE
    uint32_t kind;    // CIL2_ESCAPE_*
};

// Chip escape payload, built by the sender (zeroed, then filled).
struct _QV_ESCAPE_V7Q {
    uint32_t magic;  // QV_ESCAPE_MAGIC
    uint32_t subCode;
    uint64_t reserved;
    void* input;
    uint32_t inputSize;  // read for sub-codes 5 and 6
    uint32_t reserved2;
    void* output;
    uint32_t outputSize;  // read for sub-code 27, and to clear the output of a dropped request
    uint32_t reserved3;
};
static_assert(sizeof(_QV_ESCAPE_V7Q) == 48, "senders build the payload as 48 bytes");

struct CIL2_INTERFACE_ESCAPE {
    uint32_t interfaceNumber;
    uint32_t input[2];
    uint32_t output[2];
};

struct CIL2_DEVICE_QUERY_ESCAPE {
    uint32_t function;
    uint32_t opcode;
    uint32_t result;  // out
};

// Interface escape in one record. The two output words come back in it.
struct CIL2ARG_ESCAPE2 {
    __ServiceRec* service;
    uint32_t engine;
    uint32_t interfaceNumber;
    uint64_t input;  // the two input words, first in the low half
    uint32_t word;
    uint64_t output;  // in: starting value; out: the two output words, first in the low half
    uint32_t word2;
};

extern "C" {

// 0; CORE_ERR_REFUSED for an interface or device query this platform does
// not serve, or a record without service, payload or a known engine;
// CORE_ERR_FAILED when the kernel call fails. Outputs of a refused, dropped or
// failed request are set to 0 (for a chip escape: outputSize bytes).
CORE_STATUS cmEscape(CIL2ARG_ESCAPE* escape);
CORE_STATUS CIL2Escape(CIL2ARG_ESCAPE* escape);
CORE_STATUS CIL2Escape2(CIL2ARG_ESCAPE2* escape);

}  // extern "C"
