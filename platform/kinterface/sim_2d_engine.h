// The simulated GPU's 2D engine: the surface copy, its fill form and the
// immediate copy, carried out into the simulated allocations.
//
// Each copy is found through the patch of its destination address: the
// register block the core writes in front of the copy command starts with
// the destination side (layout header, address, two layout words, format
// header, format, size, control), followed by the source side in the same
// shape, and the copy command ends the block.
//   - Surface copy (0x9302A003; bits 21 and 22 are the ordered and predicate
//     bits): 39 register words, then the source rectangle (x0 | x1 << 16,
//     y0 | y1 << 16) and the destination offset (dx, dy in 15-bit two's
//     complement at bits 0 and 16).
//   - Fill: a surface copy whose raster word (block word 19) has bit 28 set;
//     the destination rectangle takes the low bytes of the fill colour
//     (block word 36, the last of the three fill-colour registers) in every
//     pixel, for pixels of at most 32 bits. The source side is not read.
//   - Copies of one block: after the block, any number of copy commands,
//     with single register writes between them that move a side on: its
//     address (the target's address register, the dword after it patched)
//     or its slice word (the target's slice register). Each copy reads the
//     registers as the writes before it left them. A block of both sides
//     followed by anything else is a command the engine does not run.
//   - Immediate copy (0x93003000 | words that follow): 31 register words
//     whose source side names only a format, then the destination rectangle
//     and the pixel rows, packed tight.
// A side in the linear form (layout words 1 and 1) is addressed from the
// patched address as rows of the size word's width and height, linear or in
// the chip's tiles (control bit 1). A tiled surface given as itself (the
// compressed form: the size word holds its width and height, the layout
// word its level) is run for a surface of one slice, at the level's place
// and with its pitch, as the chip lays the levels out; its pixels stay
// uncompressed in the simulated memory. A linear surface given as itself
// (one slice) has its levels one after another, the rows of each padded to
// 256 bytes, a level chain's as wide as the power of two above level 0. Pixels move as bytes, so both
// formats must have one size. Surfaces of several slices in the surface
// form, fills of wider pixels, or a rectangle that leaves either side are
// not run: the command writes nothing and stops with a message naming it,
// and its submission counts as a fault of its context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace simgpu {

// The bytes behind the address dword at a word index: from the patched
// offset to the end of the allocation. False when the word has no patch or
// its allocation no memory.
using SimAddressAt = std::function<bool(size_t word, uint8_t** bytes, uint64_t* size)>;

// How far one run of the engine reached: the word after its last command
// (the patches before it belong to the run) and the copies it carried out.
struct Sim2DRun {
    size_t end;
    uint32_t copies;
};

// Carries out the copies or fill whose destination address is the dword at
// word `address`, if a 2D command follows it. True when the words are such a
// command: its pixels were written, or (a layout, format, rectangle or
// command the engine does not run) `stopped`, when given, says what was not
// carried out. `run`, when given, receives how far the run reached.
bool run2DCopy(const std::vector<uint32_t>& words, size_t commandWords, size_t address, const SimAddressAt& resolve,
               std::string* stopped = nullptr, Sim2DRun* run = nullptr);

// Carries out the colour clear drawn through render target 0 whose target
// address is the dword at word `address`: the target's format and size
// words (and its control word, bit 1 tiled) come before the address, the
// four clear-value words and the clear rectangle after it, before any other
// target address. The rectangle's pixels take the value's first bytes, as
// many as a pixel has. Each slice of the clear (its slice word, value and
// rectangle) is run; an array slice lies past the slices before it, and a
// later level of a level chain past every slice of the levels before it
// (a chain of several slices only when it is an array's).
// True when pixels were written.
bool runColourClear(const std::vector<uint32_t>& words, size_t commandWords, size_t address,
                    const SimAddressAt& resolve);

// Carries out the depth or stencil clear drawn through the depth unit whose
// surface address (the depth or the stencil address register) is the dword
// at word `address`: the view's size, buffer-information and level words
// follow the address, then the clear value and the clear rectangle (right
// and bottom inclusive); a stencil clear's write mask comes before it. The
// surface is in tiles, of the view's size; a depth value fills 16 bits, 24
// bits under the pixel's top byte, or a float by the buffer information's
// depth kind (bits 18-19); an array slice lies past the slices before it.
// Levels other than the first are not run. True when pixels were written.
bool runDepthStencilClear(const std::vector<uint32_t>& words, size_t commandWords, size_t address,
                          const SimAddressAt& resolve);

// Carries out the range fill of compression state whose address is the
// dword at word `address`: the address pair's 1 before it, then the range
// command (the count of 512-byte blocks in bits 3-19), the blocks' unit
// number, the value word and a 0. Surfaces are kept uncompressed, so a fill
// that marks blocks cleared writes what the blocks then read as: code 0
// (value bits 28-31) every bit one, 13 every bit zero, 14 every 32-bit word
// 0xFF000000 (zero colour, alpha one); code 15 (the data as stored) writes
// nothing. `formatWord` is the allocation's surface format. True when the
// words are such a fill: carried out, or `stopped` says why not (a code or
// pixel size without a pattern, blocks past the allocation). The video
// engines' fills of their formats are not carried out (false).
bool runRangeFill(const std::vector<uint32_t>& words, size_t commandWords, size_t address, uint32_t formatWord,
                  const SimAddressAt& resolve, std::string* stopped);
// Whether `word` is a range fill's command. It is a cache operation whose
// block count takes the bits where the others keep their payload count:
// its own three words follow it whatever the count.
bool simRangeCommand(uint32_t word);
constexpr uint32_t kSimRangeCommandPayload = 3;

// Whether `word`, the one before a patched address, can begin one of the
// commands above: a 2D copy's destination layout, or a colour, depth or
// stencil clear's target address. The walk of a submission asks the engine
// only about such patches.
bool sim2DCommandWord(uint32_t word);

}  // namespace simgpu
