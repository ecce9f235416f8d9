// Compute context of the 3D engine. The engine runs either its 3D register
// set or its compute register set; the chip layer keeps both as
// hardware-context images (stm_hwctx.h) in one allocation of the server and
// switches by saving the leaving set into its image and loading the other.
// The compute image starts as a copy of the initial 3D state with the
// compute registers patched in.
//
// Also here: how a compute shader's threads are laid out (pattern mode),
// how many hardware threads a thread group takes, and the local-size
// register of a dispatch.
#pragma once

#include <cstdint>

#include "core/chip/blt3d.h"
#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct MM_ALLOCATION_V7Q;
struct RM_RESOURCE_V7Q;
struct STM_SHADER_INSTANCE_V7Q;

enum : uint32_t {
    STM_CONTEXT_3D = 0,
    STM_CONTEXT_COMPUTE = 1,
};

// The compute-context allocation: the 3D image, then the compute image.
constexpr uint32_t STM_CS_CONTEXT_BYTES = 0x18000;
constexpr uint32_t STM_CS_IMAGE_3D = 0;
constexpr uint32_t STM_CS_IMAGE_COMPUTE = 0xC000;

// A switch to compute leaves the recorded fixed-function state (blt3d.h)
// with this first register value, so that the next clear or blit compares it
// unequal to what was last sent and drains the pipe; the switch back restores
// the record.
constexpr uint32_t STM_FS_STATE_SPOILED = 0x851;

// A buffer binding the switch sends again in the entered context.
struct STM_CS_BUFFER_BINDING_V7Q {
    uint32_t enable;
    uint32_t command;      // the binding's command word
    uint32_t offset;       // bytes into the allocation
    uint32_t pendingWait;  // wait for earlier query results first
    MM_ALLOCATION_V7Q* allocation;
};

// The server's compute-context words. The compute-active flag is the
// server's computeContextCurrent, set at creation for OpenCL servers.
struct STM_CS_CONTEXT_V7Q {
    uint32_t current;  // STM_CONTEXT_*
    uint32_t previous;
    STM_FS_STATE_V7Q fsStateBackup;  // the recorded state while compute is current
    STM_CS_BUFFER_BINDING_V7Q rebind;
    uint32_t forcedPattern;    // debug: every kind takes the instance's own pattern mode
    uint32_t forcedLocalSize;  // debug: the local-size register uses pattern mode 1
    // The compute memory: memory the compute shaders reach besides their
    // bindings, synchronised around every dispatch of a shader whose
    // information asks for it. No server makes one yet: null.
    RM_RESOURCE_V7Q* memory;
};

// Own-space sizes (dwords, allocation entries, patch entries).
constexpr uint32_t STM_CS_SAVE_DWORDS = 116;
constexpr uint32_t STM_CS_RESTORE_DWORDS = 148;
constexpr uint32_t STM_CS_CREATE_DWORDS = 118;
constexpr uint32_t STM_CS_SWITCH_DWORDS = 313;
constexpr uint32_t STM_CS_LOCAL_SIZE_DWORDS = 3;

// Thread layouts of a compute thread group.
enum : uint32_t {
    STM_CS_PATTERN_LINEAR = 0,
    STM_CS_PATTERN_ROWS = 1,    // whole rows of X per thread
    STM_CS_PATTERN_BLOCKS = 2,  // 8 x 8 (SIMD 64) or 8 x 4 (SIMD 32) blocks
};

extern "C" {

// Creates the compute context: 0, or the failure of the allocation or of its
// lock (then no compute context exists).
CORE_STATUS stmInitCsContextState_v7q(CIL2Server_v7q* server, uint32_t** pos);
CORE_STATUS stmInitCsContextState_vulkan_v7q(CIL2Server_v7q* server, uint32_t** pos);
// Returns the dwords written at *pos; 0 when nothing was done or the space
// was its own.
uint32_t stmCsSwitchToContext_v7q(CIL2Server_v7q* server, uint32_t** pos, uint32_t context);

uint32_t stmCsGetPatternMode(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* instance);
uint32_t stmCsGetHwThreadNum(const STM_SHADER_INSTANCE_V7Q* instance, uint32_t patternMode);
void stmCsSetLocalSize_v7q(CIL2Server_v7q* server, const STM_SHADER_INSTANCE_V7Q* instance, uint32_t** pos);

}  // extern "C"

// Turns a copy of the 3D register image into the compute image (the image
// starts at `image`).
void stmiPatchCsContextImage(const CIL2Server_v7q* server, uint8_t* image);
// Full save and restore of one image of the allocation.
void stmiSaveContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t** pos);
void stmiRestoreContext(CIL2Server_v7q* server, const MM_ALLOCATION_V7Q* allocation, uint32_t offset, uint32_t** pos);
