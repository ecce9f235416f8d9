// The codec classes of the decoder: each one's decode mode, buffer sizes and
// render-target counts, and the class a profile takes.
#include <new>

#include "Linux/video/vdpau/vdpau_decoder.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr VPM_GUID kModeH264 = {0x1b81be68, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};
constexpr VPM_GUID kModeMpeg2 = {0xee27417f, 0x5e28, 0x4e65, {0xbe, 0xea, 0x1d, 0x26, 0xb5, 0x08, 0xad, 0xc9}};
constexpr VPM_GUID kModeHevc10 = {0x107af0e0, 0xef1a, 0x4d19, {0xab, 0xa8, 0x67, 0xa1, 0x63, 0x07, 0x3d, 0x13}};
constexpr VPM_GUID kModeMpeg4 = {0x1b81be05, 0x11d3, 0xa0c7, {0xc0, 0x00, 0x84, 0xb9, 0xc5, 0x73, 0x2e, 0x4f}};
constexpr VPM_GUID kModeVc1 = {0x1b81bea3, 0xa0c7, 0x11d3, {0xb9, 0x84, 0x00, 0xc0, 0x4f, 0x2e, 0x73, 0xc5}};

// Above 1080p the codec device keeps fewer pictures.
int32_t large_picture_targets(int32_t width, int32_t height) { return width > 1920 && height > 1080 ? 10 : 20; }

uint32_t macroblocks(int32_t size) { return (uint32_t(size) + 15) / 16; }

// Bits of value: floor(log2) + 1; 1 for 0.
uint32_t bit_length(uint32_t value) {
    uint32_t bits = 1;
    while (value >> bits) ++bits;
    return bits;
}

}  // namespace

int32_t qv_vdpau_decoder_h264::initialize_decoder_internal() {
    return setup(kModeH264, 640, 1040, 224, large_picture_targets(width, height), 0);
}

int32_t qv_vdpau_decoder_hevc::initialize_decoder_internal() {
    return setup(kModeHevc10, 640, 232, 1000, large_picture_targets(width, height), 0);
}

int32_t qv_vdpau_decoder_mpeg2::initialize_decoder_internal() {
    bit_reader = new (std::nothrow) vdpau_bit_reader();
    if (bit_reader == nullptr) return -1;
    mb_width = macroblocks(width);
    return setup(kModeMpeg2, 15400, 44, 516, 10, 10);
}

int32_t qv_vdpau_decoder_mpeg4::initialize_decoder_internal() {
    bit_reader = new (std::nothrow) vdpau_bit_reader();
    if (bit_reader == nullptr) return -1;
    mb_width = macroblocks(width);
    mb_height = macroblocks(height);
    mb_count = mb_width * mb_height;
    mb_number_bits = bit_length(mb_count > 0 ? mb_count - 1 : 0);
    return setup(kModeMpeg4, 11400, 44, 128, 10, 10);
}

int32_t qv_vdpau_decoder_vc1::initialize_decoder_internal() { return setup(kModeVc1, 22, 44, 0, 10, 10); }

qv_vdpau_decoder* new_decoder_for_profile(uint32_t profile) {
    switch (profile) {
    case VDP_DECODER_PROFILE_MPEG1:
    case VDP_DECODER_PROFILE_MPEG2_SIMPLE:
    case VDP_DECODER_PROFILE_MPEG2_MAIN: return new (std::nothrow) qv_vdpau_decoder_mpeg2();
    case VDP_DECODER_PROFILE_H264_BASELINE:
    case VDP_DECODER_PROFILE_H264_MAIN:
    case VDP_DECODER_PROFILE_H264_HIGH:
    case VDP_DECODER_PROFILE_H264_CONSTRAINED_BASELINE:
    case VDP_DECODER_PROFILE_H264_EXTENDED:
    case VDP_DECODER_PROFILE_H264_PROGRESSIVE_HIGH:
    case VDP_DECODER_PROFILE_H264_CONSTRAINED_HIGH:
        // High 4:4:4 predictive is neither offered nor made.
        return new (std::nothrow) qv_vdpau_decoder_h264();
    case VDP_DECODER_PROFILE_VC1_SIMPLE:
    case VDP_DECODER_PROFILE_VC1_MAIN:
    case VDP_DECODER_PROFILE_VC1_ADVANCED: return new (std::nothrow) qv_vdpau_decoder_vc1();
    case VDP_DECODER_PROFILE_MPEG4_PART2_SP:
    case VDP_DECODER_PROFILE_MPEG4_PART2_ASP: return new (std::nothrow) qv_vdpau_decoder_mpeg4();
    case VDP_DECODER_PROFILE_HEVC_MAIN:
    case VDP_DECODER_PROFILE_HEVC_MAIN_10: return new (std::nothrow) qv_vdpau_decoder_hevc();
    default: return nullptr;
    }
}
