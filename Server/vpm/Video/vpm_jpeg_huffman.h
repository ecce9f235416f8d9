// The video engine's Huffman lookup trees of the JPEG decoder. A table is
// 16-bit entries: the root word, a zero, then the child blocks of the tree
// (the root's first, then depth first). A leaf entry is its symbol; an
// internal entry names its child block (bits 0-9, counted from the root's
// block), its kind (bits 10-11: 0 reads k bits, 1 counts a run of 1-bits)
// and k or the longest run (bits 12-15). The root word carries, instead of
// a position, the dword where the root's block starts in the Huffman area.
#pragma once

#include <cstdint>

// The engine entries of the lowest 16-bit entries the trees may use.
constexpr uint32_t JPEG_HUFFMAN_MAX_ENTRIES = 1024;

// Builds the tree of one table (code counts of lengths 1..16 and the
// symbols in code order, at most valueCount of them) placed at dword
// startDword of the Huffman area. Writes at most room entries to out and
// the table's size in dwords to *sizeDwords. False for a table whose codes
// do not fit their lengths, that has more symbols than given, or whose tree
// does not fit room.
bool vpmi9_JpegBuildHuffmanTree(const uint8_t bits[16], const uint8_t* values, uint32_t valueCount, uint32_t startDword,
                                uint16_t* out, uint32_t room, uint32_t* sizeDwords);

// The standard tables (ITU-T T.81 Annex K): luminance and chrominance.
extern const uint8_t kJpegDefaultDcBits[2][16];
extern const uint8_t kJpegDefaultDcValues[2][12];
extern const uint8_t kJpegDefaultAcBits[2][16];
extern const uint8_t kJpegDefaultAcValues[2][162];
