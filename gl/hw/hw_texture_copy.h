// Copies from the read framebuffer into texture levels and the building of
// mipmap chains inside a texture's resource. Each answers whether the GPU
// did the work; on false the GL side does it on its CPU copies.
#pragma once

#include <cstdint>

#include "core/services/core_types.h"

struct CIL2Server_v7q;
struct DriverHookTable;
struct GLContext;
struct RM_VIEW_V7Q;
struct TextureObject;

// The source and destination boxes of a copy from a read view: the read
// rectangle cut to the surface (rows stored bottom-up when asked), the
// destination moved by what was cut on the left and top. False when
// nothing is left to copy.
bool hwClipCopyToReadBuffer(const RM_VIEW_V7Q* view, bool bottomUp, int32_t dstX, int32_t dstY, int32_t dstZ, int32_t x,
                            int32_t y, int32_t width, int32_t height, uint32_t layer, CIL2_BOX* src, CIL2_BOX* dst);

int hwCopyTexImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t readX,
                     int32_t readY);
int hwCopyTexImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t readX, int32_t readY);
int hwCopyTexSubImage3D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t readX,
                        int32_t readY, int32_t width, int32_t height, int32_t xOffset, int32_t yOffset,
                        int32_t zOffset);
int hwCopyTexSubImage2D(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level, int32_t readX,
                        int32_t readY, int32_t width, int32_t height, int32_t xOffset, int32_t yOffset);
int hwCopyTexSubImage1D(GLContext* context, TextureObject* texture, uint32_t level, int32_t readX, int32_t readY,
                        int32_t width, int32_t xOffset);
int hwGenerateMipmap(GLContext* context, TextureObject* texture, uint32_t firstFace, int32_t topLevel);

void hwFillTextureCopyHooks(DriverHookTable* table);
