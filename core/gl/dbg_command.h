// The replay tool's debug command interpreter: one text line at a time from
// the GL driver's player hook switches debug options of a server, queues
// register writes for the clears, writes cache and register words straight
// into the command buffer and sends chip escapes to the kernel driver.
#pragma once

#include <cstdint>

#include "core/gl/dbg_state.h"

struct CIL2Server_v7q;

extern "C" {

void hwmProcessDebugCommand_v7q(CIL2Server_v7q* server, const char* line, DBG_HWCTX_FLAGS_V7Q* flags);

// Writes the text to "PlayerSource.txt" in the current folder and runs the
// outside EU assembler on it: 1 with the code read back from
// "PlayerTarget.bin" in a new block (free with free), or 0 and nothing.
uint32_t hwmAssembleEuCode_v7q(const char* text, uint32_t length, void** code, uint32_t* size);

// Gives back what the commands allocated: the last assembled shader and the
// buffer name table. For the server's destruction.
void hwmFreeDebugState(CIL2Server_v7q* server);

uint32_t hwmGetPendingRegWriteCount(CIL2Server_v7q* server);
// Copies the queued words to *pos and advances it; the queue is kept.
void hwmEmitPendingRegWrites(CIL2Server_v7q* server, uint32_t** pos);
// Emits the queued words and empties the queue.
void hwmFlushPendingRegWrites(CIL2Server_v7q* server, uint32_t** pos);

}  // extern "C"
