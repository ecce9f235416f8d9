// The simulated GPU's video processor (VPP, engine 9): the plain copy and
// the scaling of a pass, carried out into the simulated allocations.
//
// A pass is its register program (three register blocks of 127, 127 and 15
// registers, laid out as Server/vpm/vpp/vpp_reg_fields.def describes, and
// the end word); it is found through the patch of its source address
// (register 0). The source rectangle is the clip rectangle (registers 23
// and 24, right and bottom inclusive), the destination the scaler's output
// at its clip position (register 6) of its width and height; the
// destination address is the patched register 5. Only copies are run: one
// surface format on both sides (NV12 either chroma order, P010, the packed
// 4:2:2 layouts, the four-byte RGB, AYUV and 10-bit layouts), unturned and
// unscaled (the two rectangles of one size). Either side is linear
// (rows a pitch apart; an NV12 or P010 chroma plane of interleaved pairs
// below the luma rows the programmed height counts) or, tiled (or a
// compressed NV12 or P010 surface), in the video tiles (P010 only linear): 64 KiB tiles of
// 256 x 256 one-byte elements (128 x 128 two-byte, 64 x 128 four-byte
// elements), the in-tile index interleaving the bits of x and y, a row of
// tiles as wide as the surface's width; an NV12 surface's chroma rows
// follow its luma rows (the programmed height, whole 16-row groups) with
// bits 7 and 8 of the in-tile index exchanged, the eight U of each pair of
// 16-element groups in front of their eight V. Surfaces smaller than a tile
// (other than NV12) are laid out in square blocks along their longer side.
// Compressed surfaces stay uncompressed in the simulated memory. A pass
// whose scaler is on (either direction's mode word up or down) scales NV12
// or P010 between its two rectangles with the filter the mode bit names
// (bicubic, or the bilinear downscale's span average) from the ratio,
// phase and step words, sim_vpp.cpp says how; one the scaler cannot
// carry out here (the 2x/4x pre-downscaler, a pass cut into slices,
// another format) stops with a message on standard error. NV12 and P010
// passes turned a quarter, a half or three quarters (the rotation mode
// word) take the same road, the source turned into the destination's
// orientation before the scaler. An NV12 pass into four-byte RGB (R, G,
// B, A or B, G, R, A) runs through the back colour converter's matrix and
// offsets, unscaled (sim_vpp.cpp); a tiled destination lies in the
// four-byte video tiles, which are the chip's tiles (every row of tiles,
// the surface's width in tiles a row), one its allocation does not hold
// is refused with a message. An RGBA copy into BGRA (or back) writes each
// pixel in the destination's order; an RGBA or BGRA pass into NV12 runs
// through the front colour converter's matrix and offsets, unscaled, each
// 2x2 block's chroma the mean of its pixels' (sim_vpp.cpp). Packed 4:2:2 and P010 go into NV12
// through the scaler's road (each 4:2:0 chroma row the average of the two
// 4:2:2 rows it stands for; P010 samples rounded to their upper byte), and
// NV12 into packed 4:2:2 (each 4:2:0 chroma row written into both rows it
// stands for). A
// pass in the fixed-colour mode 1 fills the destination rectangle with the
// fixed colour word. A deinterlacing pass (unscaled; a copy, or a
// conversion of NV12 into four-byte RGB) bobs the new picture
// its reference register names: the first field's rows (the top field
// first bit) kept, the others the rounded average of their neighbours in
// the field, and a two-frame program writes the second field's frame into
// the second destination (register 4). The colour-adjust block's six
// coefficients (brightness, contrast, hue, saturation) apply to 10-bit
// samples of NV12 and P010 passes, held to 0..1023, unless the program is
// in the plain copy mode or leaves the block at zero.
// A blending pass weighs its result against what the destination held by
// the source stream's alpha (the planar alpha word, or an RGBA or BGRA
// copy's own alpha), straight or premultiplied (sim_vpp.cpp says how);
// blending by the destination's alpha and the DIU modes stop with a
// message.
// Anything else is not run (nothing written), with a message where the
// program asks for what the engine does not do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kinterface/sim_2d_engine.h"

namespace simgpu {

// Carries out the VPP pass whose source address is the dword at word
// `address`, if the word is register 0 of a VPP program. True when pixels
// were written; false with `stopped` set for a program this engine does not
// carry out (the submission is then faulted), false with it empty for words
// that are no program.
bool runVppCopy(const std::vector<uint32_t>& words, size_t commandWords, size_t address, const SimAddressAt& resolve,
                std::string* stopped = nullptr);

// Byte offset of element (x, y) of a surface in the video tiles: W elements
// wide and H high, 2^f-byte elements, with bits 7 and 8 of the in-tile
// index exchanged when `exchange` (NV12 chroma rows); `wholeTile` lays a
// surface smaller than a tile out in whole tiles all the same (NV12, P010).
uint64_t simVideoTiledOffset(uint32_t x, uint32_t y, uint32_t W, uint32_t H, uint32_t f, bool exchange, bool wholeTile);

// Byte offset of element x of row y of an NV12 surface in the video tiles
// (`height` luma rows, `width` elements wide): of the luma plane, or with
// `chroma` of the interleaved chroma rows below it (element 2k the U,
// 2k + 1 the V of pair k).
uint64_t simVideoNv12Offset(uint32_t x, uint32_t y, bool chroma, uint32_t width, uint32_t height);

}  // namespace simgpu
