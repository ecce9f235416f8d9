// The runtime's small direct lines to the chip: hardware sampler words and
// the border colours samplers clamp to, the information escapes (GPU clock
// and time stamp), the masked register writes a queue collects, and the
// player command.
#pragma once

#include <cstdint>

#include "opencl/runtime/clrt_platform.h"

struct ClrtSamplerDesc {
    uint32_t normalizedCoords;
    uint32_t addressingMode;  // CL_ADDRESS_*
    uint32_t filterMode;      // CL_FILTER_*
};

// Player command codes.
enum : uint32_t {
    CLRT_PLAYER_USE_CPU_BLT = 0x40008028,
    CLRT_PLAYER_ACCEPTED_1 = 0x40008032,
    CLRT_PLAYER_ACCEPTED_2 = 0x4000812C,
    CLRT_PLAYER_MAX_WORK_GROUP = 0x4000812E,
    CLRT_PLAYER_ACCEPTED_3 = 0x40008139,
    CLRT_PLAYER_FORCE_3D = 0x4000813D,
    CLRT_PLAYER_DISPATCH_WORD = 0x4000813E,
    CLRT_PLAYER_ACCEPTED_4 = 0x4000813F,
    CLRT_PLAYER_MEM_HANDLE = 0x400080DD,
    CLRT_PLAYER_MEM_HANDLE_2 = 0x400080DE,
    CLRT_PLAYER_KERNEL_CODE = 0x400080E9,
    CLRT_PLAYER_REGISTER_WRITE = 0x4000C000,
    CLRT_PLAYER_MAP_SCRATCH = 0x400080BF,
    CLRT_PLAYER_UNMAP_SCRATCH = 0x400080C3,
};

// The register write of a player command, laid out for a 64-bit process:
// the two name addresses are full pointers (bytes 8 and 16), so the index
// and the value follow them.
struct ClrtPlayerRegisterWrite {
    uint32_t code;
    uint32_t value;
    uint64_t registerName;
    uint64_t fieldName;
    uint32_t index;
    uint32_t writeValue;
};
static_assert(sizeof(ClrtPlayerRegisterWrite) == 32);
static_assert(offsetof(ClrtPlayerRegisterWrite, fieldName) == 16);

// Bytes of a register or field name read from a player command at most.
constexpr uint32_t CLRT_REGISTER_NAME_BYTES = 64;
constexpr uint32_t CLRT_REG_WRITE_ENTRY_BYTES = 12;

extern "C" {

void clrtEncodeSampler(uint32_t state[4], const ClrtSamplerDesc* desc);
// The queue's two border colours (transparent and opaque black): 0, -6, or
// -5 when their GPU memory cannot be had.
cl_int clrtCreateBorderColours(ClDeviceQueue* queue);
void clrtFreeBorderColours(ClDeviceQueue* queue);

// Appends the masked write of a register field (names without regard to
// case) to the queue's register writes: 1 when appended or when no row
// names the field, 0 when the buffer is full.
int clrtVmiRegisterEscape(ClDeviceQueue* queue, const char* registerName, const char* fieldName, uint32_t index,
                          uint32_t value);

// 1 when handled, 0 when the command failed or is not supported.
cl_int clrtPlayerCommand(void* target, uint32_t size, void* command);

}  // extern "C"
