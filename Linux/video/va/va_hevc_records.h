// The record work of the HEVC decode convertor that needs no context: the
// picture record from libva's picture parameters, the scaling lists, the
// first slice's marks, the list modifications parsed from the first slice
// segment header, the order in which the references enter the record's list,
// and the entry of one reference.
#pragma once

#include <cstdint>
#include <va/va.h>

#include "Server/vpm/Video/vpm_dxva_hevc.h"

// Fills what the record takes from the picture parameters (either VA
// layout). The reference list and the three sets start empty (0xFF); the
// picture's IntraPicFlag, which the first slice sets, is kept.
template <typename Layout>
void hevc_fill_picture_record(const Layout& va, DXVA_PicParams_HEVC* p);

// The scaling lists in the engine's raster order: VA 1.x gives them so,
// displays before VA 1.0 in up-right diagonal scan order.
void hevc_convert_scaling_lists(const VAIQMatrixBufferHEVC& va, bool layout1x, DXVA_Qmatrix_HEVC* out);

// A picture without scaling lists gets flat ones: every entry 16.
void hevc_finish_scaling_lists(const DXVA_PicParams_HEVC& p, DXVA_Qmatrix_HEVC* lists);

// The first slice decides NoBiPredFlag (not a B slice) and IntraPicFlag (an
// I slice).
void hevc_note_first_slice(uint32_t sliceType, DXVA_PicParams_HEVC* p);

// The first slice segment header of a picture, as the bitstream holds it
// (start code first), and what the parse needs besides the record.
struct HevcSliceHeaderInput {
    const uint8_t* bits;
    uint32_t size;
    const DXVA_PicParams_HEVC* record;
    uint32_t picWidth, picHeight;  // luma samples
    uint32_t stRpsBits;            // bits of the slice's own short-term set
    const uint8_t (*lists)[15];    // RefPicList[0] and [1] of the first slice
};
// The list modifications of that header: the list_entry values of each
// list that is modified.
struct HevcListModifications {
    uint8_t modified[2];
    uint32_t entries[2][32];
    uint32_t count[2];
};
enum : int32_t {
    HEVC_PARSE_OK = 0,            // parsed up to the list modifications
    HEVC_PARSE_UNUSED = -1,       // nothing to recover (or a header the parse refuses)
    HEVC_PARSE_NOT_A_SLICE = -2,  // the first unit is no slice
};
// Every read stays inside the input; the counts the stream names are
// refused above 15.
int32_t hevc_parse_list_modifications(const HevcSliceHeaderInput& in, HevcListModifications* out);

// The number of distinct indices 0..14 in the two lists (the first in
// order, then what the second adds).
uint32_t merge_ref_pic_lists(const uint8_t first[15], const uint8_t second[15]);
// Puts each index 0..14 of the list, in order, into the first position of
// positions still -1.
void append_ref_indices(const uint8_t list[15], int32_t positions[16]);

// The ReferenceFrames indices in the order they enter the record's list:
// where the modifications (null: none) put them, the rest of the first
// slice's lists after, one entry per order count; with none, every valid
// ReferenceFrames entry. Returns how many (at most 15).
uint32_t hevc_select_references(const uint8_t lists[2][15], const HevcListModifications* modifications,
                                const uint32_t refIds[15], const int32_t refPocs[15], uint8_t order[15]);

// Enters the reference at list position n: its order count, its list byte
// (0 short-term, 0x80 long-term or in no set) and its position in the set
// its flags name (counts: before, after, long-term). 0, or 1 when that set
// already holds its eight positions.
int32_t hevc_enter_reference(DXVA_PicParams_HEVC* p, uint32_t n, int32_t poc, uint32_t flags, uint32_t counts[3]);
// Byte 14 takes the number placed; the other positions are emptied.
void hevc_close_reference_list(DXVA_PicParams_HEVC* p, uint32_t placed);
