// Whole cache lines of a single-sampled tiled surface moved through vector
// registers, between it and rows that run straight.
//
// Inside a tile, pixels of 1 to 16 bytes fill each 64-byte line as a small
// block in Morton order; the kernels load the linear rows of a block, reorder
// their pieces in registers and store whole lines (or the reverse), streaming
// the destination past the caches for large copies. Nothing is assumed of the
// layout: a strip goes this way only where its offset tables, built from the
// layout's address rule, show exactly the pattern a kernel moves.
#pragma once

#include <cstdint>

// A strip of columns over a chunk of rows between one linear and one tiled
// side: byte offsets of each column and row from each side's base.
struct BltCpuLineStrip {
    const uint8_t* srcBase;
    uint8_t* dstBase;
    const uint32_t *xs, *xd, *ys, *yd;
    uint32_t columns, rows;
    uint32_t bytes;  // per pixel
    bool toTiled;    // the destination is the tiled side
    bool stream;     // stream the destination past the caches where it is 16-byte aligned
};

// Columns and rows of the blocks the kernels move for pixels of `bytes`
// bytes (each row of a block is one line of the linear side), or 0 when no
// kernel moves such pixels.
uint32_t bltCpuLineBlockColumns(uint32_t bytes);
uint32_t bltCpuLineBlockRows(uint32_t bytes);

// Copies the strip when its columns and rows are whole blocks and its tables
// show the line pattern; otherwise copies nothing and returns false.
bool bltCpuCopyLines(const BltCpuLineStrip& strip);
