// VDPAU decoders: the base class that turns one picture's records into the
// buffers the chip's decode device executes (buffer list, render-target
// registration, bitstream locking, execution), its codec classes, and the
// operations behind the decoder API.
#pragma once

#include <vdpau/vdpau.h>

#include <cstdint>
#include <functional>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/vdpau/vdpau_objects.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/common/qv_log.h"

struct bitstream_copy;
struct DXVA_PicParams_HEVC;

// Descriptor types of a picture's buffers.
enum : uint32_t {
    VDPAU_BUFFER_PFMT = 150,
    VDPAU_BUFFER_IVQM = 154,
    VDPAU_BUFFER_SLCT = 155,
    VDPAU_BUFFER_BITS = 156,
};

// Registration kinds of a surface with the codec device.
enum : uint32_t {
    VDPAU_SURFACE_KIND_REFERENCE = 1,
    VDPAU_SURFACE_KIND_TARGET = 4,
};

constexpr uint32_t VDPAU_DECODER_SURFACES = 32;
constexpr uint32_t VDPAU_MAX_SHORT_SLICES = 64;  // H.264 and HEVC slice entries of a picture
constexpr uint32_t VDPAU_MAX_MPEG2_SLICES = 700;
constexpr uint32_t VDPAU_MAX_MPEG4_PACKETS = 300;
constexpr uint32_t VDPAU_DECODE_SLOTS = 17;  // [0] the render target, [1..16] references

// The handle-to-surface function a decoder resolves its surfaces with:
// 0 and the surface, or 0xFFFFFFFF.
using vdpau_surface_lookup = uint32_t (*)(uint32_t handle, vdpau_surface** surface);
uint32_t qv_vdp_get_surface_handle(uint32_t handle, vdpau_surface** surface);

struct decode_resource_slot {
    vdpau_surface* surface;
    uint32_t kind;  // VDPAU_SURFACE_KIND_*
    uint32_t index;
    uint32_t registered;  // written back
};

struct decode_resource_request {
    decode_resource_slot slots[VDPAU_DECODE_SLOTS];
    qvdrv_surface_param check;  // the target's wanted layout
    int32_t check_target;
    uint32_t target_handle;
    int32_t top_field_first;
};

struct render_picture_request {
    uint32_t target;
    VdpPictureInfo const* picture_info;
    uint32_t bitstream_buffer_count;
    VdpBitstreamBuffer const* bitstream_buffers;
};

struct vdpau_bit_reader {
    const uint8_t* start;
    const uint8_t* end;
    uint32_t size_bits;
    uint32_t position;
};

class Iqv_vdpau_decoder {
public:
    virtual ~Iqv_vdpau_decoder() = default;
    virtual int32_t initialize_decoder_internal() = 0;
    virtual int32_t destroy_hook() = 0;
    virtual int32_t render_picture(const render_picture_request& request) = 0;
};

class qv_vdpau_decoder : public Iqv_vdpau_decoder {
public:
    ~qv_vdpau_decoder() override;
    int32_t destroy_hook() override { return 0; }
    // A class without a picture translation refuses every picture.
    int32_t render_picture(const render_picture_request& request) override;

    int32_t initialize_decoder(qvdrv_device* qvdrv, uint32_t width, uint32_t height, uint32_t max_references,
                               uint32_t profile, vdpau_surface_lookup lookup);
    int32_t initialize_buffer_list(uint32_t slice_size, uint32_t pfmt_size, uint32_t ivqm_size);
    int32_t set_render_target(vdpau_surface* surface, uint32_t index, uint32_t kind);
    int32_t lock_bitstream_buffer(void** cpu, VPM_RESOURCE_V7Q** resource, uint32_t size);
    int32_t unlock_bitstream_buffer();
    int32_t check_decode_resource(decode_resource_request* request);
    int32_t decode_execute(uint32_t target);
    uint32_t get_surface_index(uint32_t handle);
    int32_t destroy();
    // Locks the bitstream allocation with room bytes and has fill copy the
    // picture into it; on success BITS and SLCT (entries of entry_size)
    // describe the picture. On failure nothing is described. The
    // allocation is released either way. 0 or -1.
    int32_t copy_into_bitstream(uint64_t room, uint32_t entry_size,
                                const std::function<int32_t(bitstream_copy*)>& fill);
    // Records the bitstream allocation and the bytes of the picture in the
    // BITS descriptor, and the SLCT block's bytes.
    void describe_buffers(uint32_t bits_size, uint32_t slct_size);
    // MPEG-1/2, MPEG-4 part 2 and VC-1: registers the target (slot 0) and
    // the forward and backward references (slots 1 and 2, reference
    // indices 0 and 1; an invalid or unknown handle leaves its slot empty)
    // and readies the codec device. The reference indices come back as 0
    // for a registered reference and 0xFFFF otherwise. 0 or -1.
    // The codec's picture info of a picture, or null after the refusal
    // message when the picture has no info or no bitstream.
    template <typename Info>
    static const Info* picture_info_of(const render_picture_request& request) {
        if (request.picture_info == nullptr) {
            qv_log_error("input invalid!" QV_AT, QV_WHERE);
            return nullptr;
        }
        if (request.bitstream_buffer_count == 0) {
            qv_log_error("no bitstream!" QV_AT, QV_WHERE);
            return nullptr;
        }
        return reinterpret_cast<const Info*>(request.picture_info);
    }
    int32_t check_target_and_references(uint32_t target, uint32_t forward, uint32_t backward, int32_t top_field_first,
                                        uint16_t* forward_index, uint16_t* backward_index);

    DecodeBufferDesc buffers[4] = {};  // BITS, SLCT, PFMT, IVQM
    int32_t buffer_count = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t surface_count = 0;
    int32_t max_render_targets = 0;
    uint32_t profile = 0;
    uint8_t* stream_buffer = nullptr;
    uint32_t stream_capacity = 0;
    uint8_t* pfmt_buffer = nullptr;
    uint8_t* ivqm_buffer = nullptr;
    uint8_t* slct_buffer = nullptr;
    vdpau_bit_reader* bit_reader = nullptr;
    VPM_GUID mode_guid = {};
    qvdrv_device* qvdrv = nullptr;
    void* codec_device = nullptr;
    vdpau_surface_lookup surface_lookup = nullptr;
    uint32_t last_target = VDP_INVALID_HANDLE;
    uint32_t surface_handles[VDPAU_DECODER_SURFACES] = {};
    vdpau_surface* surfaces[VDPAU_DECODER_SURFACES] = {};
    // The codec device's size and render-target count as last created.
    uint32_t codec_width = 0;
    uint32_t codec_height = 0;
    uint32_t codec_targets = 0;
    VPM_RESOURCE_V7Q* bits_resource = nullptr;

protected:
    // The per-codec set-up: mode, buffer sizes and render-target counts.
    int32_t setup(const VPM_GUID& mode, uint32_t slice_size, uint32_t pfmt_size, uint32_t ivqm_size, int32_t targets,
                  int32_t surfaces);
};

class qv_vdpau_decoder_h264 final : public qv_vdpau_decoder {
public:
    int32_t initialize_decoder_internal() override;
    int32_t render_picture(const render_picture_request& request) override;
};
class qv_vdpau_decoder_mpeg2 final : public qv_vdpau_decoder {
public:
    int32_t initialize_decoder_internal() override;
    int32_t render_picture(const render_picture_request& request) override;
    uint32_t field_parity = 0;
    uint32_t mb_width = 0;
};
class qv_vdpau_decoder_hevc final : public qv_vdpau_decoder {
public:
    int32_t initialize_decoder_internal() override;
    int32_t render_picture(const render_picture_request& request) override;

private:
    // The target checked against the decoder's size and depth.
    int32_t check_target(VdpVideoSurface handle, uint32_t bit_depth_luma_minus8);
    // The current reference sets registered as references, their order
    // counts and list positions written into the record.
    int32_t register_reference_sets(const VdpPictureInfoHEVC* info, DXVA_PicParams_HEVC* p);
};
class qv_vdpau_decoder_mpeg4 final : public qv_vdpau_decoder {
public:
    int32_t initialize_decoder_internal() override;
    int32_t render_picture(const render_picture_request& request) override;
    uint32_t mb_width = 0;
    uint32_t mb_height = 0;
    uint32_t mb_count = 0;
    uint32_t mb_number_bits = 0;
};
class qv_vdpau_decoder_vc1 final : public qv_vdpau_decoder {
public:
    int32_t initialize_decoder_internal() override;
    int32_t render_picture(const render_picture_request& request) override;
};

// The decoder class of a profile, made but not initialised; null for a
// profile no class decodes.
qv_vdpau_decoder* new_decoder_for_profile(uint32_t profile);

// The capability table: 0 with the five outputs written, -1 for a null one.
int32_t query_decoder_cap(uint32_t profile, VdpBool* is_supported, uint32_t* max_level, uint32_t* max_macroblocks,
                          uint32_t* max_width, uint32_t* max_height);
