// BMP dumps of what a draw rendered and sampled, written after every draw
// when the per-draw dump setting is on. Files are named
// "<directory>/<process>_rt_<slot>_<counter>.bmp" and
// "<directory>/<process>_tex_<entry>_<counter>.bmp".
//
// The image writer is not built yet: both write nothing.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;

// The colour targets of the current draw target set that hold a view.
void dumpRenderTargetBmp(GLContext* context, HwContext* hw, const char* directory, uint32_t counter);
// The set entries among the first 80 of the texture binding table.
void dumpTextureBmp(GLContext* context, HwContext* hw, const char* directory, uint32_t counter);
