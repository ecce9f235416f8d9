// H.264 picture parameters as the decode device receives them from the
// front end (the application's values, converted): the range checks, the
// initial reference lists, the reference list table and a slice block are
// worked out from any record. The lists never hold more than their 33
// entries, and a record the checks accept with sizes inside the device's
// gives a frame size word that matches its macroblock counts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_h264_engine_blocks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DXVA_PicParams_H264 p{};
    DXVA_Qmatrix_H264 q{};
    uint8_t buffers[16];
    memcpy(&p, data, size < sizeof p ? size : sizeof p);
    size_t used = size < sizeof p ? size : sizeof p;
    memset(buffers, 0xFF, sizeof buffers);
    if (size > used) memcpy(buffers, data + used, size - used < sizeof buffers ? size - used : sizeof buffers);

    const H264CheckLimits limits{1920, 1088, 1920, 1088, 1, 16, false};
    const H264ParameterReject reject = vpmi9_H264CheckPictureParameters(p, limits);
    char text[256];
    if (reject.rejected) vpmi9_H264FormatReject(reject, text, sizeof text);

    H264Dpb dpb{};
    H264RefInfo info[H264_REF_INFO_ENTRIES]{};
    vpmi9_H264BuildDpb(&dpb, &p, buffers, buffers[0], info);
    H264InitialLists lists{};
    memset(lists.entries, 0xFF, sizeof lists.entries);
    vpmi9_H264InitRefLists(&dpb, &p, &lists);
    for (uint32_t count : lists.counts)
        if (count > H264_LIST_BYTES) std::abort();

    H264PocRecord poc[H264_POC_RECORDS]{};
    H264RefListTable table{};
    uint8_t mapped[16];
    memcpy(mapped, buffers, sizeof mapped);
    BuildH264RefListTable(&table, lists, p, mapped, info, 16, poc);

    H264SliceInputs in{};
    in.last = true;
    in.nextLocation = H264_LAST_SLICE_NEXT;
    static uint8_t block[H264_BLOCK_BYTES];
    BuildH264SliceBlock(p, q, in, block);
    if (!reject.rejected) {
        uint32_t frameSize;
        memcpy(&frameSize, block + H264_SLC_FRAME_SIZE, 4);
        const uint32_t wmb = p.wFrameWidthInMbsMinus1 + 1u, hmb = p.wFrameHeightInMbsMinus1 + 1u;
        if ((frameSize & 0xFFF) != 16 * wmb - 1 || frameSize >> 12 != 16 * hmb - 1) std::abort();
    }
    return 0;
}
