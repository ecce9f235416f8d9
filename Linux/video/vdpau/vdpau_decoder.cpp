// The decoder base class (buffer list, render targets, bitstream, execution)
// and the decoder API.
#include "Linux/video/vdpau/vdpau_decoder.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "Linux/video/common/qv_dump.h"
#include "Linux/video/common/qvdrv_codec.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Linux/video/vdpau/vdpau_translation.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr int32_t kDumpCodecContext = 2;
constexpr int32_t kDumpEventDestroyDecoder = 9;
constexpr int32_t kDumpEventRender = 10;
constexpr int32_t kExtraTargets = 5;

uint32_t registration_word(uint32_t index, uint32_t kind) { return (index & 0x7FF) << 16 | (kind & 7) << 27; }

struct DecoderCapRow {
    uint32_t first;
    uint32_t last;
    uint32_t level;
    uint32_t macroblocks;
    uint32_t width;
    uint32_t height;
};

// Profiles by VdpDecoderProfile value.
constexpr DecoderCapRow kDecoderCaps[] = {
    {0, 2, 3, 32400, 3840, 2304},   // MPEG-1, MPEG-2 simple and main
    {6, 8, 52, 36864, 4096, 2304},  // H.264 baseline, main, high
    // H.264 constrained baseline .. constrained high. High 4:4:4 predictive
    // (26) is not offered: the engine decodes 4:2:0 only, and a profile that
    // is listed but makes no decoder fails a client's set-up instead of
    // sending it to its software decoder.
    {22, 25, 52, 36864, 4096, 2304},
    {9, 11, 4, 32400, 3840, 2304},       // VC-1 simple, main, advanced
    {12, 13, 5, 32400, 3840, 2304},      // MPEG-4 part 2 SP, ASP
    {100, 101, 186, 36864, 4096, 2304},  // HEVC main, main 10
};

}  // namespace

int32_t query_decoder_cap(uint32_t profile, VdpBool* is_supported, uint32_t* max_level, uint32_t* max_macroblocks,
                          uint32_t* max_width, uint32_t* max_height) {
    if (!is_supported || !max_level || !max_macroblocks || !max_width || !max_height) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    *is_supported = VDP_FALSE;
    *max_level = *max_macroblocks = *max_width = *max_height = 0;
    for (const DecoderCapRow& row : kDecoderCaps) {
        if (profile < row.first || profile > row.last) continue;
        *is_supported = VDP_TRUE;
        *max_level = row.level;
        *max_macroblocks = row.macroblocks;
        *max_width = row.width;
        *max_height = row.height;
    }
    return 0;
}

// ---- The base class.

qv_vdpau_decoder::~qv_vdpau_decoder() = default;

int32_t qv_vdpau_decoder::render_picture(const render_picture_request&) { return -1; }

int32_t qv_vdpau_decoder::initialize_decoder(qvdrv_device* device, uint32_t w, uint32_t h, uint32_t,
                                             uint32_t decoder_profile, vdpau_surface_lookup lookup) {
    if (device == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return -1;
    }
    qvdrv = device;
    width = int32_t(w);
    height = int32_t(h);
    profile = decoder_profile;
    surface_lookup = lookup;
    return initialize_decoder_internal();
}

int32_t qv_vdpau_decoder::setup(const VPM_GUID& mode, uint32_t slice_size, uint32_t pfmt_size, uint32_t ivqm_size,
                                int32_t targets, int32_t surface_total) {
    mode_guid = mode;
    max_render_targets = targets;
    surface_count = surface_total;
    if (initialize_buffer_list(slice_size, pfmt_size, ivqm_size) != 0) {
        qv_log_error("initialize_buffer_list failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t qv_vdpau_decoder::initialize_buffer_list(uint32_t slice_size, uint32_t pfmt_size, uint32_t ivqm_size) {
    memset(buffers, 0, sizeof buffers);
    buffers[0].type = VDPAU_BUFFER_BITS;
    struct Entry {
        uint8_t** buffer;
        uint32_t size;
        uint32_t type;
        bool sized;  // the descriptor carries the size from the start
    };
    const Entry entries[] = {{&slct_buffer, slice_size, VDPAU_BUFFER_SLCT, false},
                             {&pfmt_buffer, pfmt_size, VDPAU_BUFFER_PFMT, true},
                             {&ivqm_buffer, ivqm_size, VDPAU_BUFFER_IVQM, true}};
    int32_t counted = 0;
    for (int i = 0; i < 3; ++i) {
        const Entry& e = entries[i];
        DecodeBufferDesc& desc = buffers[1 + i];
        desc.type = e.type;
        if (*e.buffer != nullptr || e.size == 0) continue;
        *e.buffer = static_cast<uint8_t*>(calloc(1, e.size));
        if (*e.buffer == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
        desc.data = *e.buffer;
        desc.cpu = 1;
        desc.offset = 0;
        if (e.sized) desc.size = e.size;
        ++counted;
    }
    buffer_count = 1 + counted;
    return 0;
}

int32_t qv_vdpau_decoder::set_render_target(vdpau_surface* surface, uint32_t index, uint32_t kind) {
    if (surface == nullptr) {
        qv_log_error("invalid surface!" QV_AT, QV_WHERE);
        return -1;
    }
    qvdrv_codec_target target{codec_device, registration_word(index, kind), 0, &surface->desc};
    if (set_qvdrv_surface_to_codec_device(qvdrv, &target) != 0) {
        qv_log_error("set_qvdrv_surface_to_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t qv_vdpau_decoder::lock_bitstream_buffer(void** cpu, VPM_RESOURCE_V7Q** resource, uint32_t size) {
    qvdrv_bits_param bits{};
    bits.codec_device = codec_device;
    bits.allocation = bits_resource;
    bits.units = size;
    bits.unit_size = 1;
    bits.kind = QVDRV_BITS_DECODE;
    if (get_bits_resource_codec_device(qvdrv, &bits) != 0) {
        qv_log_error("get_bits_resource_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    bits_resource = bits.allocation;
    if (cpu) *cpu = bits.cpu_address;
    if (resource) *resource = bits.allocation;
    return 0;
}

int32_t qv_vdpau_decoder::unlock_bitstream_buffer() {
    qvdrv_bits_param bits{};
    bits.codec_device = codec_device;
    bits.kind = QVDRV_BITS_DECODE;
    if (release_bits_resource_codec_device(qvdrv, &bits) != 0) {
        qv_log_error("release_bits_resource_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t qv_vdpau_decoder::check_decode_resource(decode_resource_request* request) {
    if (request->check_target) {
        request->check.check_mode = 1;  // re-create the target in place
        if (check_qvdrv_surface(qvdrv, &request->check) != 0) {
            qv_log_error("check_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    vdpau_surface* target = nullptr;
    if (surface_lookup == nullptr || surface_lookup(request->target_handle, &target) != 0 || target == nullptr) {
        qv_log_error("get_surface_hanle_fun failed!" QV_AT, QV_WHERE);
        return -1;
    }
    int32_t count = max_render_targets;
    if (surface_count > max_render_targets) {
        count = surface_count + kExtraTargets;
        if (count > int32_t(VDPAU_DECODER_SURFACES)) {
            qv_log_error("max rt num: %d exceed maximum: %d" QV_AT, count, int32_t(VDPAU_DECODER_SURFACES), QV_WHERE);
            count = int32_t(VDPAU_DECODER_SURFACES);
        }
    }
    qvdrv_codec_check check{};
    check.codec_device = codec_device;
    check.mode_guid = &mode_guid;
    check.width = codec_width;
    check.height = codec_height;
    check.format = codec_targets;
    check.want_width = target->desc.width;
    check.want_height = target->desc.height;
    check.want_format = uint32_t(count);
    if (check_codec_device(qvdrv, &check) != 0) {
        codec_device = check.codec_device;
        qv_log_error("prepare_check_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (check.recreated) {
        codec_device = check.codec_device;
        codec_width = check.want_width;
        codec_height = check.want_height;
        codec_targets = check.want_format;
        max_render_targets = count;
        bits_resource = nullptr;
    }
    if (request->target_handle != last_target) {
        target->top_field_first = request->top_field_first;
        last_target = request->target_handle;
    }
    for (decode_resource_slot& slot : request->slots) {
        slot.registered = 0;
        if (slot.surface == nullptr) continue;
        qvdrv_codec_target reg{codec_device, registration_word(slot.index, slot.kind), 0, &slot.surface->desc};
        if (set_qvdrv_surface_to_codec_device(qvdrv, &reg) != 0) {
            qv_log_error("set_qvdrv_surface_to_codec_device failed!" QV_AT, QV_WHERE);
            return -1;
        }
        slot.registered = 1;
    }
    return 0;
}

int32_t qv_vdpau_decoder::decode_execute(uint32_t target) {
    qvdrv_codec_exec exec{};
    exec.codec_device = codec_device;
    exec.buffers = buffers;
    exec.buffer_count = uint32_t(buffer_count);
    qvdrv_service* service = qvdrv ? qvdrv->service : nullptr;
    const uint64_t faultsBefore = qvdrv_context_faults(service);
    if (execute_codec_device(qvdrv, &exec) != 0) {
        qv_log_error("execute_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (target != last_target) {
        qv_log_error("invalid rt! %x vs %x!" QV_AT, target, last_target, QV_WHERE);
        return -1;
    }
    // The GPU runs a submission when it is made; one it stopped on a fault
    // left the picture undecoded, and the render says so.
    if (qvdrv_context_faults(service) > faultsBefore) {
        qv_log_error("the GPU stopped the decode of surface %u on a fault" QV_AT, target, QV_WHERE);
        return -1;
    }
    return 0;
}

uint32_t qv_vdpau_decoder::get_surface_index(uint32_t handle) {
    vdpau_surface* surface = nullptr;
    if (surface_lookup == nullptr || surface_lookup(handle, &surface) != 0 || surface == nullptr) return 0xFFFFFFFF;
    for (uint32_t i = 0; i < VDPAU_DECODER_SURFACES; ++i)
        if (surfaces[i] == surface) return i;
    for (uint32_t i = 0; i < VDPAU_DECODER_SURFACES; ++i) {
        if (surfaces[i] != nullptr) continue;
        surfaces[i] = surface;
        surface_handles[i] = handle;
        ++surface_count;
        return i;
    }
    for (uint32_t i = 0; i < VDPAU_DECODER_SURFACES; ++i) {
        vdpau_surface* stored = nullptr;
        if (surface_lookup(surface_handles[i], &stored) == 0 && stored == surfaces[i]) continue;
        surfaces[i] = surface;
        surface_handles[i] = handle;
        return i;
    }
    qv_log_error("surface count exceed maximum count:%d!" QV_AT, int32_t(VDPAU_DECODER_SURFACES), QV_WHERE);
    return 0xFFFFFFFF;
}

int32_t qv_vdpau_decoder::destroy() {
    destroy_codec_device(qvdrv, codec_device);
    codec_device = nullptr;
    bits_resource = nullptr;
    destroy_hook();
    free(slct_buffer);
    free(pfmt_buffer);
    free(ivqm_buffer);
    free(stream_buffer);
    slct_buffer = pfmt_buffer = ivqm_buffer = stream_buffer = nullptr;
    stream_capacity = 0;
    delete bit_reader;
    bit_reader = nullptr;
    return 0;
}

// ---- The picture's bitstream.

void qv_vdpau_decoder::describe_buffers(uint32_t bits_size, uint32_t slct_size) {
    buffers[0].data = bits_resource;
    buffers[0].cpu = 0;
    buffers[0].offset = 0;
    buffers[0].size = bits_size;
    buffers[1].size = slct_size;
}

int32_t qv_vdpau_decoder::copy_into_bitstream(uint64_t room, uint32_t entry_size,
                                              const std::function<int32_t(bitstream_copy*)>& fill) {
    if (room == 0) room = 1;
    if (room > uint64_t(INT32_MAX)) {
        qv_log_error("bitstream too large!" QV_AT, QV_WHERE);
        return -1;
    }
    void* cpu = nullptr;
    if (lock_bitstream_buffer(&cpu, nullptr, uint32_t(room)) != 0 || cpu == nullptr) {
        qv_log_error("lock_bitstream_buffer failed!" QV_AT, QV_WHERE);
        return -1;
    }
    bitstream_copy copy{static_cast<uint8_t*>(cpu), room, 0, 0};
    if (fill(&copy) != 0) {
        // Sizes that describe only part of the picture would send the
        // device a stream it cannot follow: nothing is described.
        unlock_bitstream_buffer();
        return -1;
    }
    describe_buffers(uint32_t(copy.written), copy.entries * entry_size);
    if (unlock_bitstream_buffer() != 0) {
        qv_log_error("unlock_bitstream_buffer failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t qv_vdpau_decoder::check_target_and_references(uint32_t target, uint32_t forward, uint32_t backward,
                                                      int32_t top_field_first, uint16_t* forward_index,
                                                      uint16_t* backward_index) {
    auto surface_of = [this](uint32_t handle) {
        vdpau_surface* surface = nullptr;
        if (handle == VDP_INVALID_HANDLE || surface_lookup == nullptr || surface_lookup(handle, &surface) != 0)
            return static_cast<vdpau_surface*>(nullptr);
        return surface;
    };
    decode_resource_request resources{};
    resources.target_handle = target;
    resources.top_field_first = top_field_first;
    resources.slots[0] = {surface_of(target), VDPAU_SURFACE_KIND_TARGET, 0, 0};
    resources.slots[1] = {surface_of(forward), VDPAU_SURFACE_KIND_REFERENCE, 0, 0};
    resources.slots[2] = {surface_of(backward), VDPAU_SURFACE_KIND_REFERENCE, 1, 0};
    if (check_decode_resource(&resources) != 0) {
        qv_log_error("check_decode_resource failed!" QV_AT, QV_WHERE);
        return -1;
    }
    *forward_index = resources.slots[1].registered ? 0 : 0xFFFF;
    *backward_index = resources.slots[2].registered ? 0 : 0xFFFF;
    return 0;
}

// ---- The decoder API.

namespace {

qv_vdpau_decoder* decoder_of(const vdpau_object* object) { return static_cast<qv_vdpau_decoder*>(object->payload); }

// Made and initialised under the device mutex; it becomes the current one.
int32_t create_decoder(vdpau_device* device, uint32_t profile, uint32_t width, uint32_t height, uint32_t max_references,
                       qv_vdpau_decoder** out) {
    qv_vdpau_decoder* decoder = new_decoder_for_profile(profile);
    if (decoder == nullptr) {
        qv_log_error("unsupported profile! %x\n" QV_AT, profile, QV_WHERE);
        return -1;
    }
    if (decoder->initialize_decoder(device->qvdrv, width, height, max_references, profile, qv_vdp_get_surface_handle) !=
        0) {
        qv_log_error("decoder_drv init decoder failed!" QV_AT, QV_WHERE);
        decoder->destroy();
        delete decoder;
        return -1;
    }
    device->decoder = decoder;
    *out = decoder;
    return 0;
}

void drop_decoder(vdpau_device* device, qv_vdpau_decoder* decoder) {
    decoder->destroy();
    delete decoder;
    if (device->decoder == decoder) device->decoder = nullptr;
}

int32_t render_decoder(qv_vdpau_decoder* decoder, const render_picture_request& request) {
    if (decoder == nullptr) {
        qv_log_error("invalid resource!" QV_AT, QV_WHERE);
        return -1;
    }
    if (request.bitstream_buffers == nullptr) {
        qv_log_error("no bitstream_buffers data!" QV_AT, QV_WHERE);
        return -1;
    }
    if (decoder->render_picture(request) != 0) {
        qv_log_error("render_picture failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (decoder->decode_execute(request.target) != 0) {
        qv_log_error("decode_execute failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

}  // namespace

int32_t destroy_decoder(vdpau_object* object) {
    vdpau_device* device = vdpau_device_of(object);
    if (object == nullptr || device == nullptr) {
        qv_log_error("invalid handle!" QV_AT, "destroy_decoder", __LINE__);
        return -1;
    }
    qv_dump_info_record(kDumpCodecContext, kDumpEventDestroyDecoder, 1);
    {
        vdpau_device_lock lock(device);
        // Every decoder goes with its handle, the current one or one a newer
        // decoder replaced.
        if (qv_vdpau_decoder* decoder = decoder_of(object)) drop_decoder(device, decoder);
        object->payload = nullptr;
    }
    qv_dump_info_record(kDumpCodecContext, kDumpEventDestroyDecoder, -1);
    free_object_id(object->handle);
    return 0;
}

VdpStatus qv_vdp_decoder_query_capabilities(VdpDevice device, VdpDecoderProfile profile, VdpBool* is_supported,
                                            uint32_t* max_level, uint32_t* max_macroblocks, uint32_t* max_width,
                                            uint32_t* max_height) {
    vdpau_device* state = nullptr;
    const VdpStatus status = vdpau_check_device(device, VDPAU_HERE, nullptr, &state);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device_lock lock(state);
    if (query_decoder_cap(profile, is_supported, max_level, max_macroblocks, max_width, max_height) != 0) {
        qv_log_error("query_decoder_cap failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_decoder_create(VdpDevice device, VdpDecoderProfile profile, uint32_t width, uint32_t height,
                                uint32_t max_references, VdpDecoder* decoder) {
    vdpau_object* device_object = nullptr;
    vdpau_device* state = nullptr;
    VdpStatus status = vdpau_check_device(device, VDPAU_HERE, &device_object, &state);
    if (status != VDP_STATUS_OK) return status;
    if (decoder == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    qv_vdpau_decoder* made = nullptr;
    {
        vdpau_device_lock lock(state);
        if (create_decoder(state, profile, width, height, max_references, &made) != 0) {
            qv_log_error("create_decoder failed!" QV_AT, QV_WHERE);
            return VDP_STATUS_ERROR;
        }
    }
    status = vdpau_register_object(VDPAU_OBJECT_DECODER, device_object, made, 0, decoder, VDPAU_HERE);
    if (status != VDP_STATUS_OK) {
        vdpau_device_lock lock(state);
        drop_decoder(state, made);
    }
    return status;
}

VdpStatus qv_vdp_decoder_destroy(VdpDecoder decoder) {
    return vdpau_destroy_handle(decoder, VDPAU_OBJECT_DECODER, VDPAU_HERE);
}

VdpStatus qv_vdp_decoder_get_parameters(VdpDecoder decoder, VdpDecoderProfile* profile, uint32_t* width,
                                        uint32_t* height) {
    if (profile == nullptr || width == nullptr || height == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    vdpau_object* object = nullptr;
    vdpau_device* state = nullptr;
    const VdpStatus status = vdpau_check_object(decoder, VDPAU_OBJECT_DECODER, VDPAU_HERE, &object, &state);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device_lock lock(state);
    const qv_vdpau_decoder* d = decoder_of(object);
    if (d == nullptr) {
        qv_log_error("invalid input!" QV_AT, "get_decoder_parameters", __LINE__);
        qv_log_error("get_decoder_parameters failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    *profile = d->profile;
    *width = uint32_t(d->width);
    *height = uint32_t(d->height);
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_decoder_render(VdpDecoder decoder, VdpVideoSurface target, VdpPictureInfo const* picture_info,
                                uint32_t bitstream_buffer_count, VdpBitstreamBuffer const* bitstream_buffers) {
    vdpau_object* object = nullptr;
    vdpau_device* state = nullptr;
    const VdpStatus status = vdpau_check_object(decoder, VDPAU_OBJECT_DECODER, VDPAU_HERE, &object, &state);
    if (status != VDP_STATUS_OK) return status;
    qv_dump_info_record(kDumpCodecContext, kDumpEventRender, 1);
    int32_t result;
    {
        vdpau_device_lock lock(state);
        result = render_decoder(decoder_of(object), {target, picture_info, bitstream_buffer_count, bitstream_buffers});
    }
    qv_dump_info_record(kDumpCodecContext, kDumpEventRender, -1);
    if (result != 0) {
        qv_log_error("render_decoder failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}
