// The H.264 encoder's readers of the application's data: the encode
// device's slice block over any picture record and slice entry, its walk
// over an SLCT buffer of any length, the VA encoder's misc-parameter buffers
// into its rate control, and the stream-header bit writer over any fields
// into a coded buffer of any room.
//
// Input: the 92-byte picture record, a 28-byte slice entry, 34 bytes of
// reference indexes and positions, then the rest: used as the SLCT buffer,
// as a misc-parameter buffer and as a list of bit-writer operations (two
// bytes each: the operation and its value), each cut short where the input
// ends. Records and entries shorter than their size are zero-filled.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Linux/video/va/va_bit_writer.h"
#include "Linux/video/va/va_rate_control.h"
#include "Server/vpm/Video/vpm_encode_h264.h"
#include "Server/vpm/Video/vpm_encode_rate_control.h"

namespace {

void blockOfAnyRecord(const uint8_t* data, size_t size) {
    uint8_t picture[H264E_PICTURE_BYTES] = {};
    H264EncSliceEntry entry{};
    uint8_t refs[34] = {};
    size_t at = 0;
    auto take = [&](void* out, size_t n) {
        const size_t got = size - at < n ? size - at : n;
        memcpy(out, data + at, got);
        at += got;
    };
    take(picture, sizeof picture);
    take(&entry, sizeof entry);
    take(refs, sizeof refs);
    uint32_t poc[H264E_POC_SURFACES] = {};
    uint8_t qpRow[52] = {};
    uint8_t l0[16], l1[16];
    memcpy(l0, refs, 16);
    memcpy(l1, refs + 16, 16);
    uint8_t positions[32] = {};
    H264EncSliceInputs in{};
    in.picture = picture;
    in.entry = &entry;
    in.index = refs[32];
    in.qpRow = qpRow;
    in.reconIndex = refs[33];
    in.l0Index = l0;
    in.l1Index = l1;
    in.pocBySurface = poc;
    in.distinctReferences = refs[33] % 17;
    in.positions = positions;
    static uint32_t block[H264E_BLOCK_BYTES / 4];
    BuildH264EncSliceBlock(in, block);
    if (block[0] != 0x00280208) std::abort();
}

void slicesOfAnyBuffer(const uint8_t* data, size_t size) {
    if (size < 2) return;
    static H264EncSliceEntry slices[H264E_MAX_SLICES];
    const uint32_t count = 1 + data[0] % H264E_MAX_SLICES;
    if (vpmH264EncReadSlices(data + 1, uint32_t(size - 1), count, 99, 2, slices) == 0)
        for (uint32_t j = 0; j < count; ++j)
            if (slices[j].last < slices[j].first) std::abort();
}

void rateControlOfAnyMisc(const uint8_t* data, size_t size) {
    RateControl* rc = nullptr;
    int32_t period = 30, frame = 0, state = 0;
    // Two buffers: the input, and its second half.
    qv_convert_misc(&rc, data, uint32_t(size));
    qv_convert_misc(&rc, data + size / 2, uint32_t(size - size / 2));
    for (int32_t kind : {2, 1, 2}) {
        RateControlPicture p{0, kind, 26, {0, 0}, 0};
        VPM_ENCODE_RC_RECORD record{};
        qv_update_rate_control(rc, {&period, &frame, &state}, &p, &record);
        if (rc != nullptr && (record.maxQp != 35 || record.minQp < 10 || record.minQp > 34)) std::abort();
    }
    delete rc;
}

void headersOfAnyFields(const uint8_t* data, size_t size) {
    BitWriter w;
    if (!w.Init()) return;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint32_t value = uint32_t(data[i + 1]) * 0x01010101u;
        switch (data[i] % 4) {
        case 0: w.PutBits(value, data[i] / 4 % 33); break;
        case 1: w.PutUE(value >> (data[i] / 4 % 32)); break;
        case 2: w.PutSE(int32_t(value) >> (data[i] / 4 % 32)); break;
        default: w.PutTrailingBits(); break;
        }
    }
    const uint32_t room = size ? data[0] * 16u : 0;
    std::vector<uint8_t> out(room + 1, 0xEE);
    const uint32_t n = w.GenerateRBSP(4, out.data(), room);
    if (n > room || out[room] != 0xEE) std::abort();
    // No three-byte sequence 00 00 0x (x < 3) is left after the start code.
    for (uint32_t i = 6; i < n; ++i)
        if (out[i - 2] == 0 && out[i - 1] == 0 && out[i] < 3 && i - 2 >= 4) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    blockOfAnyRecord(data, size);
    const size_t head = H264E_PICTURE_BYTES + sizeof(H264EncSliceEntry) + 34;
    const uint8_t* rest = size > head ? data + head : data;
    const size_t restSize = size > head ? size - head : size;
    slicesOfAnyBuffer(rest, restSize);
    rateControlOfAnyMisc(rest, restSize);
    headersOfAnyFields(rest, restSize);
    return 0;
}
