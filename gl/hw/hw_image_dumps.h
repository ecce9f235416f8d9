// BMP dumps of render targets, textures and single resources: what a draw
// rendered and sampled (written after every draw when "QVDW_OGL_PER_DRAW"
// is on), and a drawable buffer bound as a texture while the hardware
// context's resource-dump switch is set.
//
// Files are 32-bit BMPs with bottom-up rows, so the image shows upright;
// each pixel is converted from the surface format into blue, green, red and
// alpha bytes (formats without a conversion write zero pixels).
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct RM_RESOURCE_V7Q;

// The colour targets of the current draw target set that hold a view, as
// "<directory>/<process>_rt_<slot>_<counter>.bmp".
void dumpRenderTargetBmp(GLContext* context, HwContext* hw, const char* directory, uint32_t counter);
// The set entries among the first 80 of the texture binding table, as
// "<directory>/<process>_tex_<entry>_<counter>.bmp".
void dumpTextureBmp(GLContext* context, HwContext* hw, const char* directory, uint32_t counter);
// One resource level into "/var/OGLDump/<process>/<process>_Res<counter>.bmp",
// the folders made when missing; a process-wide counter numbers the files.
void dumpResourceBmp(GLContext* context, RM_RESOURCE_V7Q* resource, uint32_t level);
// Writes the level of the resource to path (after the context's commands
// have run); a null resource, or a file that cannot be made, writes nothing.
void dumpWriteBmp(GLContext* context, const char* path, RM_RESOURCE_V7Q* resource, uint32_t level);

// A YUV sample (bytes) as blue, green, red and alpha bytes.
void dumpYuvToBgra(uint8_t y, uint8_t u, uint8_t v, uint8_t* bgra);
