// glCopyImageSubData between texture levels and renderbuffers
// (DriverHookTable::TexSubImageUpload, the image-copy slot).
#pragma once

#include <cstdint>

struct GLContext;

// kind: 0 texture to texture, 1 texture to renderbuffer, 2 renderbuffer to
// texture, 3 renderbuffer to renderbuffer. Failures end the copy; bits
// change only for completed copies.
void hwCopyImageSubData(GLContext* context, void* source, void* destination, uint32_t kind, int32_t sourceLevel,
                        int32_t sourceX, int32_t sourceY, int32_t sourceZ, int32_t destinationLevel,
                        int32_t destinationX, int32_t destinationY, int32_t destinationZ, int32_t width, int32_t height,
                        int32_t depth);
