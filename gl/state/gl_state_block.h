// The state room's operations on the records of gl/context/gl_state_block.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/gl_state_block.h"

// Allocates a block's storage for the given number of draw buffers and
// points the block at it; false without memory (what was made stays for
// stateBlockFreeStorage).
bool stateBlockAllocStorage(GLStateBlock* block, StateBlockStorage* storage, uint32_t drawBuffers);
void stateBlockFreeStorage(StateBlockStorage* storage);

// The per-group initialisers, each on the context's live state.
void initCurrentAttribState(GLContext* context);
void initHintState(GLContext* context);
void initRasterStateTables(GLContext* context);
void initStencilState(GLContext* context);
void initDepthState(GLContext* context);
void initPointState(GLContext* context);
void initLineState(GLContext* context);
void initPolygonState(GLContext* context);
void initAccumClearState(GLContext* context);
void initMultisampleState(GLContext* context);
void initBlendAlphaState(GLContext* context);
void initColorClampState(GLContext* context);
void initClipControlState(GLContext* context);
void initDepthRangeState(GLContext* context);
void initScissorState(GLContext* context);
void initDrawReadBufferState(GLContext* context);
void initWriteMaskState(GLContext* context);
void initPatchState(GLContext* context);
