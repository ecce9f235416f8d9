// H.264 and HEVC bitstreams: slices taken from buffer boundaries, one buffer
// per NAL unit beginning with its start code, as VDPAU clients hand them.
#include <cstring>

#include "Linux/video/vdpau/vdpau_translation.h"
#include "Server/vpm/common/qv_log.h"

namespace {

bool begins_with_start_code(const VdpBitstreamBuffer& buffer) {
    const auto* bytes = static_cast<const uint8_t*>(buffer.bitstream);
    return bytes != nullptr && buffer.bitstream_bytes >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
}

uint64_t align_up(uint64_t value, uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

uint64_t start_code_slices_room(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t alignment) {
    // Every slice may be preceded by alignment - 1 bytes of padding, and the
    // total followed by as many.
    uint64_t room = alignment - 1;
    for (uint32_t i = 0; i < count; ++i) {
        room += buffers[i].bitstream_bytes;
        if (begins_with_start_code(buffers[i])) room += alignment - 1;
    }
    return room;
}

int32_t copy_start_code_slices(const VdpBitstreamBuffer* buffers, uint32_t count, uint32_t alignment,
                               DXVA_Slice_H264_Short* entries, uint32_t max_entries, bitstream_copy* copy) {
    uint64_t written = 0;
    uint32_t slices = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const VdpBitstreamBuffer& buffer = buffers[i];
        if (buffer.bitstream_bytes != 0 && buffer.bitstream == nullptr) {
            qv_log_error("invalid bitstream buffer %u!" QV_AT, i, QV_WHERE);
            return -1;
        }
        const bool opens = begins_with_start_code(buffer);
        if (!opens && slices == 0) continue;
        if (opens) {
            if (slices == max_entries) {
                qv_log_error("slice count(%d) exceed max slice count limitation (%d)" QV_AT, int32_t(slices + 1),
                             int32_t(max_entries), QV_WHERE);
                return -1;
            }
            const uint64_t start = align_up(written, alignment);
            if (start > copy->capacity) return -1;
            if (slices > 0)
                entries[slices - 1].SliceBytesInBuffer = uint32_t(written - entries[slices - 1].BSNALunitDataLocation);
            memset(copy->out + written, 0, size_t(start - written));
            written = start;
            entries[slices++] = {uint32_t(written), 0, 0};
        }
        if (buffer.bitstream_bytes > copy->capacity - written) {
            qv_log_error("bitstream larger than its room!" QV_AT, QV_WHERE);
            return -1;
        }
        if (buffer.bitstream_bytes) memcpy(copy->out + written, buffer.bitstream, buffer.bitstream_bytes);
        written += buffer.bitstream_bytes;
    }
    if (slices > 0)
        entries[slices - 1].SliceBytesInBuffer = uint32_t(written - entries[slices - 1].BSNALunitDataLocation);
    const uint64_t padded = align_up(written, alignment);
    if (padded > copy->capacity) return -1;
    memset(copy->out + written, 0, size_t(padded - written));
    copy->written = padded;
    copy->entries = slices;
    return 0;
}
