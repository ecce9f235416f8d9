// The simulated platform's DRI2 server: Xvfb has no DRI2, so this library,
// preloaded into a client (LD_PRELOAD) beside the path and drm shims, makes
// the X connection look as if the server had it. xcb_get_extension_data and
// xcb_prefetch_extension_data answer for DRI2 (present, a private opcode) and
// pass every other extension on to libxcb; the DRI2 requests a video device
// sends are answered here and never reach the server:
//
// - QueryVersion: 1.4. Connect: driver "tovi", device "/dev/dri/card0".
//   Authenticate: always true.
// - CreateDrawable / DestroyDrawable: start and end a drawable's record
//   (destroying it releases its back buffer).
// - GetBuffers: the back-left buffer at the drawable's real size (asked of
//   the server with GetGeometry), four bytes per pixel, allocated in the
//   simulated GPU (simGpuCreateServerBuffer) and named by its handle; a new
//   size replaces the buffer.
// - GetBuffersWithFormat: as GetBuffers (the formats are not looked at).
// - SwapBuffers, and CopyRegion from the back-left to the front-left buffer:
//   the back buffer's picture is put into the drawable (PutImage), so that
//   the window shows what the client drew. SwapBuffers, WaitSBC, GetMSC and
//   WaitMSC: swaps counted per drawable, the frame counter is the swap count;
//   SwapInterval is taken and ignored. Every swap appends one line
//   "swap drawable=0x<id> count=<n> size=<w>x<h> name=<buffer> lit=<pixels>"
//   to the file named by VANTA_X11SHIM_SWAP_LOG, when set, <pixels> the
//   drawable's pixels that are not black, read back from the server (-1 when
//   nothing was put).
//
// With VANTA_X11SHIM_NO_DRI2=1 the server has no DRI2 (the extension is
// reported absent).
//
// Test infrastructure only: never installed, never part of a driver.
#pragma once

#include <cstdint>

extern "C" {

// Swaps counted for a drawable so far (0 for one never swapped).
__attribute__((visibility("default"))) uint32_t vantaX11ShimSwapCount(uint32_t drawable);
// Drawables whose DRI2 record is alive.
__attribute__((visibility("default"))) uint32_t vantaX11ShimLiveDrawables(void);
}
