// The convertor base: codec device preparation, surface binding and the
// bitstream copies every codec convertor shares.
#include "Linux/video/va/va_convertor.h"

#include <cstdlib>
#include <cstring>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_codec.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_objects.h"
#include "Linux/video/va/va_rate_control.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Server/vpm/Video/vpm_decode_device.h"

VPMConvertor::VPMConvertor() = default;

VPMConvertor::~VPMConvertor() {
    free(staging);
    delete rate_control;
}

namespace {

int32_t addressBits(int32_t count) {
    if (count <= 1) return 1;
    int32_t bits = 0;
    for (uint32_t v = uint32_t(count - 1); v != 0; v >>= 1) ++bits;
    return bits;
}

bool decodes(const va_context* c) { return c->entrypoint == VAEntrypointVLD; }
bool encodes(const va_context* c) {
    return c->entrypoint == VAEntrypointEncSlice || c->entrypoint == VAEntrypointEncPicture;
}

// The BITS record is record 0 of every decode context.
void noteBits(va_context* context, VPM_RESOURCE_V7Q* allocation, int32_t written) {
    DecodeBufferDesc& bits = context->codec_buffers->descs[0];
    bits.data = allocation;
    bits.size = uint32_t(written);
}

}  // namespace

int32_t qv_bind_surface_entry(va_context* context, CodecSurfaceSet::Entry* entry) {
    if (entry->surface == nullptr) {
        entry->bound = 0;
        return 0;
    }
    qvdrv_codec_target target{};
    target.codec_device = context->codec_device;
    target.surface_index = uint32_t(entry->role & 7) << 27 | uint32_t(entry->index & 0x7FF) << 16;
    target.surface = qv_decode_surface(entry->surface);
    if (target.surface == nullptr || set_qvdrv_surface_to_codec_device(context->device, &target) != 0) {
        qv_log_error("set_qvdrv_surface_to_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    entry->bound = 1;
    return 0;
}

int32_t VPMConvertor::PrepareCodec(CodecSurfaceSet* set) {
    va_context* context = set->context;
    if (set->check_surface) {
        set->check.check_mode = 1;  // re-create the decode resource in place
        set->check.use_alternate = 0;
        const int32_t status = check_qvdrv_surface(context->device, &set->check);
        if (status != 0) {
            qv_log_error("check_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return status;
        }
    }
    if (decodes(context) || encodes(context)) {
        if (decodes(context)) {
            const int32_t status = add_rt(context, context->render_target, uint32_t(set->field_order));
            if (status != 0) {
                qv_log_error("add_rt failed!" QV_AT, QV_WHERE);
                return status;
            }
        }
        va_codec_buffers* cb = context->codec_buffers;
        qvdrv_codec_check check{};
        check.codec_device = context->codec_device;
        check.mode_guid = cb->mode_guid;
        check.width = codec_width;
        check.height = codec_height;
        check.format = codec_targets;
        check.want_width = uint32_t(context->width);
        check.want_height = uint32_t(context->height);
        check.want_format = uint32_t(cb->rt_capacity);
        const int32_t status = check_codec_device(context->device, &check);
        if (status != 0) {
            qv_log_error("prepare_qvdrv_codec_resource failed!" QV_AT, QV_WHERE);
            return status;
        }
        if (check.codec_device != context->codec_device) {
            width_mbs = (context->width + 15) / 16;
            height_mbs = (context->height + 15) / 16;
            mb_count = width_mbs * height_mbs;
            mb_address_bits = addressBits(mb_count);
            context->codec_device = check.codec_device;
            codec_width = check.want_width;
            codec_height = check.want_height;
            codec_targets = check.want_format;
        }
    }
    for (CodecSurfaceSet::Entry& entry : set->entries) {
        const int32_t status = qv_bind_surface_entry(context, &entry);
        if (status != 0) return status;
    }
    return 0;
}

qv_surface_object* VPMConvertor::SurfaceOf(va_context* context, uint32_t id) {
    if (id == VA_INVALID_SURFACE) return nullptr;
    return reinterpret_cast<qv_surface_object*>(
        qv_object_lookup(context->driver, QV_OBJECT_SURFACE, static_cast<int32_t>(id)));
}

int32_t VPMConvertor::ReadPictureParameters(const qv_buffer_object* buffer, void* params, size_t bytes) {
    if (buffer->data == nullptr || size_t(uint32_t(buffer->data_size)) < bytes) {
        qv_log_error("invalid picture parameter buffer size: %d!" QV_AT, buffer->data_size, QV_WHERE);
        return -1;
    }
    memcpy(params, buffer->data, bytes);
    return 0;
}

qv_surface_object* VPMConvertor::PictureTarget(va_context* context) {
    qv_surface_object* target = SurfaceOf(context, context->render_target);
    if (target == nullptr) qv_log_error("invalid render target!" QV_AT, QV_WHERE);
    return target;
}

int32_t VPMConvertor::SetRenderTarget(CodecSurfaceSet* set) {
    return qv_bind_surface_entry(set->context, &set->entries[0]);
}

namespace {

int32_t bitsFor(va_context* context, uint32_t total, qvdrv_bits_param* bits) {
    *bits = {};
    bits->codec_device = context->codec_device;
    bits->units = total;
    bits->unit_size = 1;
    bits->kind = QVDRV_BITS_DECODE;
    const int32_t status = get_bits_resource_codec_device(context->device, bits);
    if (status != 0) qv_log_error("get_bits_resource_codec_device failed!" QV_AT, QV_WHERE);
    return status;
}

}  // namespace

int32_t VPMConvertor::CopyBits(va_context* context, const void* bytes, uint32_t length) {
    qvdrv_bits_param bits;
    const int32_t status = bitsFor(context, uint32_t(bits_written) + length, &bits);
    if (status != 0) return status;
    // A slice without data may come before any slice data was collected,
    // with no source at all.
    if (length != 0) memcpy(static_cast<uint8_t*>(bits.cpu_address) + bits_written, bytes, length);
    bits_written += int32_t(length);
    bits_cpu = bits.cpu_address;
    noteBits(context, bits.allocation, bits_written);
    return 0;
}

int32_t VPMConvertor::CopyBitsZeroAlign(va_context* context, uint32_t alignment) {
    const uint32_t written = uint32_t(bits_written);
    const uint32_t aligned = (written + alignment - 1) / alignment * alignment;
    if (aligned == written) return 0;
    qvdrv_bits_param bits;
    const int32_t status = bitsFor(context, aligned, &bits);
    if (status != 0) return status;
    memset(static_cast<uint8_t*>(bits.cpu_address) + written, 0, aligned - written);
    bits_written = int32_t(aligned);
    bits_cpu = bits.cpu_address;
    noteBits(context, bits.allocation, bits_written);
    return 0;
}

int32_t VPMConvertor::CopyBitsEnd(va_context* context) {
    qvdrv_bits_param bits{};
    bits.codec_device = context->codec_device;
    bits.kind = QVDRV_BITS_DECODE;
    if (release_bits_resource_codec_device(context->device, &bits) != 0) {
        qv_log_error("release_bits_resource_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    bits_cpu = nullptr;
    return 0;
}

int32_t VPMConvertor::CopyBitsToTemp(qv_buffer_object* buffer) {
    const uint32_t size = uint32_t(buffer->data_size);
    const uint64_t needed = uint64_t(staging_length) + size;
    if (staging == nullptr || needed > staging_capacity) {
        // Grow geometrically so that steady streams stop allocating.
        const uint64_t capacity = 2 * needed;
        if (capacity > UINT32_MAX) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
        auto* grown = static_cast<uint8_t*>(malloc(size_t(capacity ? capacity : 1)));
        if (grown == nullptr) {
            qv_log_error("malloc failed!" QV_AT, QV_WHERE);
            return -1;
        }
        qv_log_debug("realloc bit buffer: %d->%d\n", int32_t(staging_capacity), int32_t(capacity));
        if (staging != nullptr) memcpy(grown, staging, staging_length);
        free(staging);
        staging = grown;
        staging_capacity = uint32_t(capacity);
    }
    if (size != 0 && buffer->data != nullptr) memcpy(staging + staging_length, buffer->data, size);
    staging_length += size;
    return 0;
}

int32_t VPMConvertor::WriteCollectedSlice(va_context* context, uint32_t* location, uint32_t* bytes, uint64_t* cursor,
                                          uint32_t alignment, bool hevc) {
    static constexpr uint8_t kStartCode[3] = {0, 0, 1};
    const uint64_t start = *cursor + *location;
    const uint64_t end = start + *bytes;
    if (end > staging_length) {
        if (hevc)
            qv_log_error("slice parameter (data size): %d is not match with bits buffer size: %d" QV_AT, int32_t(end),
                         int32_t(staging_length), QV_WHERE);
        else
            qv_log_error("slice data size: %d exceed bits payload size: %d" QV_AT, int32_t(end),
                         int32_t(staging_length), QV_WHERE);
        return -1;
    }
    *cursor = end;
    const uint8_t* data = staging + start;
    const uint32_t size = *bytes;
    const uint32_t position = uint32_t(bits_written);
    if (size < 3 || memcmp(data, kStartCode, 3) != 0) {
        if (CopyBits(context, kStartCode, 3) != 0) {
            qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    if (CopyBits(context, data, size) != 0) {
        qv_log_error("CopyBits failed!" QV_AT, QV_WHERE);
        return -1;
    }
    *location = position;
    *bytes = uint32_t(bits_written) - position;
    if (alignment > 1 && CopyBitsZeroAlign(context, alignment) != 0) {
        qv_log_error("CopyBitsZeroAlign failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

namespace {

constexpr uint32_t align16(uint32_t v) { return (v + 15) & ~15u; }

// The engine reads NV12 in its tiled video layout and packed inputs in the
// linear layout.
bool encodesDirectly(const qvdrv_surface& s, const va_context* c) {
    if (align16(s.width) != align16(uint32_t(c->width)) || align16(s.height) != align16(uint32_t(c->height)))
        return false;
    if (s.format == QVDRV_FORMAT_NV12) return s.video_layout != 0;
    return (s.format == QVDRV_FORMAT_YUY2 || s.format == QVDRV_FORMAT_A8R8G8B8) && s.linear_layout != 0;
}

}  // namespace

qvdrv_surface* VPMConvertor::GetEncoderRT(va_context* context) {
    qv_surface_object* input = SurfaceOf(context, context->render_target);
    if (input == nullptr) {
        qv_log_error("lacks of input image! %x" QV_AT, context->render_target, QV_WHERE);
        return nullptr;
    }
    qvdrv_surface& source = input->desc.output_surface;
    if (encodesDirectly(source, context)) return &source;
    const int32_t k = context->encode_slot % QV_ENCODE_SURFACES;
    qv_encode_surface& slot = context->encode_surfaces[k];
    if (slot.desc.resource != nullptr &&
        (slot.desc.width != uint32_t(context->width) || slot.desc.height != uint32_t(context->height))) {
        destroy_qvdrv_surface(context->device, slot.desc.resource);
        slot = {};
    }
    if (slot.desc.resource == nullptr) {
        qvdrv_surface_param param{};
        param.surface.width = uint32_t(context->width);
        param.surface.height = uint32_t(context->height);
        param.surface.format = QVDRV_FORMAT_NV12;
        param.surface.video_layout = 1;
        param.surface.linear_layout = 1;
        if (create_qvdrv_surface(context->device, &param) != 0) {
            qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return nullptr;
        }
        slot.desc = param.surface;
        slot.handle = param.surface.resource;
        qv_log_info("use internal surface: %d-%d-%x\n", context->width, context->height, QVDRV_FORMAT_NV12);
    }
    qvdrv_vpp_blt blt{};
    blt.vpp_device = context->vpp_device != nullptr ? context->vpp_device : context->driver->vpp_device;
    blt.src = source.resource;
    blt.dst = slot.desc.resource;
    const int32_t w = int32_t(source.width < slot.desc.width ? source.width : slot.desc.width);
    const int32_t h = int32_t(source.height < slot.desc.height ? source.height : slot.desc.height);
    blt.src_rect = blt.dst_rect = {0, w, 0, h};
    blt.src_format = source.format;
    blt.dst_format = slot.desc.format;
    blt.op = QVDRV_VPP_BLIT;
    if (execute_video_process_device(context->device, &blt) != 0) {
        qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
        return nullptr;
    }
    context->encode_slot = (k + 1) % QV_ENCODE_SURFACES;
    return &slot.desc;
}

int32_t VPMConvertor::PrepareEncode(CodecSurfaceSet* set, qv_buffer_object* coded) {
    va_context* context = set->context;
    int32_t status = PrepareCodec(set);
    if (status == 0) status = BindCodedBuffer(context, coded);
    if (status != 0) {
        qv_log_error("PrepareCodec failed!" QV_AT, QV_WHERE);
        return status;
    }
    coded->codec_device = context->codec_device;
    return 0;
}

int32_t VPMConvertor::BindCodedBuffer(va_context* context, qv_buffer_object* coded) {
    qvdrv_codec_target target{};
    target.codec_device = context->codec_device;
    target.surface_index = uint32_t(QV_ROLE_CODED) << 27;
    target.surface = &coded->desc.output_surface;
    if (set_qvdrv_surface_to_codec_device(context->device, &target) != 0) {
        qv_log_error("set_qvdrv_surface_to_codec_device failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}
