// The scratch-memory write of the draw's program state. Nothing requests
// scratch memory yet (no instance reports its per-thread need), so the
// write has nothing to size and writes nothing.
#include "gl/hw/stm_scratch_memory.h"

uint32_t stmEmitScratchMemoryState_v7q(CIL2Server_v7q*, ScratchState*, uint32_t**,
                                       const STM_SHADER_INSTANCE_V7Q* const*) {
    return 0;
}
