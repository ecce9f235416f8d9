// The VDPAU decoders' bitstream work that reads the application's data: the
// H.264/HEVC slices taken at start codes, the MPEG-2 slice headers, the
// MPEG-4 part 2 VOP and video-packet headers, the VC-1 copy. Each copies
// into a heap block of exactly the room it asks for, so a write past it or
// a read past the input is seen; the entries written are checked against
// the bytes written.
//
// Input: a selector byte (0 start-code slices, 1 MPEG-2, 2 MPEG-4 part 2,
// 3 VC-1), then for MPEG-4 ten bytes of picture fields (see below), then the
// buffers, each a little-endian u16 length and its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Linux/video/vdpau/vdpau_translation.h"

namespace {

std::vector<std::vector<uint8_t>> split(const uint8_t* data, size_t size) {
    std::vector<std::vector<uint8_t>> out;
    while (size >= 2 && out.size() < 800) {
        size_t length = size_t(data[0] | data[1] << 8);
        data += 2;
        size -= 2;
        if (length > size) length = size;
        out.emplace_back(data, data + length);
        data += length;
        size -= length;
    }
    return out;
}

template <class Run>
void copyExactly(uint64_t room, Run run) {
    std::vector<uint8_t> out(room ? size_t(room) : 1);
    bitstream_copy copy{out.data(), room, 0, 0};
    if (run(&copy) == 0 && copy.written > room) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0] % 4;
    ++data;
    --size;
    if (selector == 2) {
        // MPEG-4 part 2: coding type, f codes, resolution (u16), flags
        // (interlaced, references), macroblock width and height; then one
        // gathered stream.
        if (size < 10) return 0;
        VdpPictureInfoMPEG4Part2 info{};
        info.vop_coding_type = data[0] & 3;
        info.vop_fcode_forward = data[1] & 7;
        info.vop_fcode_backward = data[2] & 7;
        info.vop_time_increment_resolution = uint16_t(data[3] | data[4] << 8);
        info.interlaced = data[5] & 1;
        const bool forward = data[5] & 2, backward = data[5] & 4;
        const uint32_t mbw = 1u + data[6] % 120, mbh = 1u + data[7] % 68;
        uint32_t bits = 1;
        while ((mbw * mbh - 1) >> bits) ++bits;
        const mpeg4_geometry geometry{mbw, mbw * mbh, bits};
        std::vector<uint8_t> stream(data + 10, data + size);
        vdpau_bit_reader reader{};
        std::vector<DXVA_VideoPacket_MPEG4Part2> packets(VDPAU_MAX_MPEG4_PACKETS);
        uint32_t count = 0;
        if (mpeg4_parse_packets(stream.data(), uint32_t(stream.size()), info, forward, backward, geometry, &reader,
                                packets.data(), &count) == 0) {
            if (count == 0 || count > VDPAU_MAX_MPEG4_PACKETS) std::abort();
            for (uint32_t i = 0; i < count; ++i)
                if (packets[i].dwPacketDataLocation > stream.size()) std::abort();
        }
        return 0;
    }
    const auto chunks = split(data, size);
    std::vector<VdpBitstreamBuffer> buffers;
    for (const auto& c : chunks)
        buffers.push_back({VDP_BITSTREAM_BUFFER_VERSION, c.empty() ? nullptr : c.data(), uint32_t(c.size())});
    const uint32_t n = uint32_t(buffers.size());
    if (selector == 0) {
        DXVA_Slice_H264_Short entries[VDPAU_MAX_SHORT_SLICES];
        for (uint32_t alignment : {128u, 1u}) {
            copyExactly(start_code_slices_room(buffers.data(), n, alignment), [&](bitstream_copy* copy) {
                const int32_t r =
                    copy_start_code_slices(buffers.data(), n, alignment, entries, VDPAU_MAX_SHORT_SLICES, copy);
                for (uint32_t i = 0; r == 0 && i < copy->entries; ++i)
                    if (uint64_t(entries[i].BSNALunitDataLocation) + entries[i].SliceBytesInBuffer > copy->written)
                        std::abort();
                return r;
            });
        }
    } else if (selector == 1) {
        std::vector<DXVA_SliceInfo> slices(VDPAU_MAX_MPEG2_SLICES);
        vdpau_bit_reader reader{};
        copyExactly(mpeg2_slices_room(buffers.data(), n), [&](bitstream_copy* copy) {
            const int32_t r = mpeg2_copy_slices(buffers.data(), n, 120, &reader, slices.data(), copy);
            for (uint32_t i = 0; r == 0 && i < copy->entries; ++i)
                if (uint64_t(slices[i].dwSliceDataLocation) + slices[i].dwSliceBitsInBuffer / 8 > copy->written)
                    std::abort();
            return r;
        });
    } else {
        DXVA_SliceInfo slice{};
        copyExactly(vc1_bitstream_room(buffers.data(), n), [&](bitstream_copy* copy) {
            return vc1_copy_bitstream(buffers.data(), n, VDP_DECODER_PROFILE_VC1_ADVANCED, 320, 240, &slice, copy);
        });
    }
    return 0;
}
