// glTextureBarrier: earlier texture writes become visible to later texture
// reads of the same context.
#pragma once

struct GLContext;

// Asks the hardware layer to flush its pipe (DriverHookTable::TextureBarrier).
void implTextureBarrier(GLContext* context);
