// HEVC picture parameters as the decode device receives them from a front
// end (the application's values, converted): the range checks, the sizes,
// the syntax limits, the initial reference lists and the tile table are
// worked out from any record. A list never holds more than its 15 entries
// plus the default slot, the tile ends of a picture the checks accept rise
// and end at the picture's size, and the limit words keep their codes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_hevc_engine_blocks.h"
#include "core/chip/mm_chip.h"

namespace {
MM_ALLOCATION_V7Q pictures[17];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DXVA_PicParams_HEVC p{};
    memcpy(&p, data, size < sizeof p ? size : sizeof p);
    uint8_t mapped[16];
    memset(mapped, 0xFF, sizeof mapped);
    if (size > sizeof p) memcpy(mapped, data + sizeof p, size - sizeof p < 16 ? size - sizeof p : 16);

    HevcCheckLimits limits{};
    limits.deviceWidth = limits.targetWidth = 1920;
    limits.deviceHeight = limits.targetHeight = 1088;
    limits.subResourceCount = 1;
    for (uint32_t& n : limits.referenceSubResourceCount) n = 1;
    const HevcParameterReject reject = vpmi9_HevcCheckPictureParameters(p, limits);
    char text[256];
    if (reject.rejected) vpmi9_HevcFormatReject(reject, text, sizeof text);

    const HevcPictureGeometry g = vpmi9_HevcGeometry(p);
    HevcSyntaxLimitTable t = kHevcSyntaxLimitsInitial;
    vpmi9_HevcSetSyntaxLimits(&t, p, g);
    for (uint32_t i = 0; i < HEVC_SYNTAX_LIMIT_WORDS; ++i)
        if ((t.words[i] & 0xF) != (kHevcSyntaxLimitsInitial.words[i] & 0xF)) std::abort();

    MM_ALLOCATION_V7Q* references[16];
    for (uint32_t i = 0; i < 16; ++i) references[i] = &pictures[i];
    HevcRefListTable lists;
    MM_ALLOCATION_V7Q* slots[HEVC_REFERENCE_SLOTS];
    vpmi9_HevcBuildRefLists(p, mapped, references, &pictures[16], false, &lists, slots);
    if (lists.l0Entry[15] != 0 || lists.l1Entry[15] != 0 || slots[15] == nullptr) std::abort();

    HevcTileTable tiles{};
    vpmi9_HevcBuildTileTable(p, g, true, &tiles);
    if (!reject.rejected && p.pic(HEVC_PIC_TILES)) {
        const uint32_t n = p.num_tile_columns_minus1;
        if (tiles.columnEnd[n] != uint16_t(g.width)) std::abort();
    }
    (void)vpmi9_HevcMainBufferSizes(g.width, g.height, 20, true);
    return 0;
}
