// Surfaces of the video device layer: chip resources made, imported,
// re-created, described, exported and mapped for the CPU.
#include "Linux/video/common/qvdrv_surface.h"

#include <unistd.h>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Server/vpm/Video/vpm_alloc_log.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "core/services/svc_resource.h"

namespace {

// Resource flags of a surface description.
constexpr uint32_t kFlagAlways = VPM_USAGE_DIRECT_MAP;          // 0x2000
constexpr uint32_t kFlagNotCpuVisible = VPM_USAGE_COMPRESSED;   // 0x80
constexpr uint32_t kFlagVideoLayout = VPM_USAGE_VIDEO_KIND_1;   // 0x200000
constexpr uint32_t kFlagLinearLayout = VPM_USAGE_VIDEO_KIND_2;  // 0x400000
constexpr uint32_t kFlagDisplayLayout = VPM_USAGE_VIDEO_EXTRA;  // 0x4000000
constexpr uint32_t kPoolLocal = 3;
constexpr uint32_t kPoolNonLocal = 4;

bool failedStatus(uint32_t status) { return int32_t(status) < 0; }

int32_t resourceInfo(CIL2Device9_v7q* chip, VPM_RESOURCE_V7Q* resource, VPM_RESOURCE_INFO* out) {
    VPM_RESOURCE_INFO_ARG arg{resource, 0, {}};
    const uint32_t status = chip->GetResourceInfo(&arg);
    if (failedStatus(status)) return -1;
    *out = arg.info;
    return 0;
}

// Lockable in place: neither of the first two layout flags, the third set.
bool lockableInPlace(const VPM_RESOURCE_INFO& info) {
    return info.noVideoCreate == 0 && info.notKind2 == 0 && info.notCompressed == 1;
}

int32_t roundUp(uint32_t value, uint32_t align) {
    if (align == 0) return 0;  // every size matches
    const int32_t a = int32_t(align);
    return (int32_t(value) + a - 1) / a * a;
}

int32_t blit(qvdrv_device* device, void* vpp, VPM_RESOURCE_V7Q* src, const qvdrv_rect& src_rect, uint32_t src_format,
             VPM_RESOURCE_V7Q* dst, const qvdrv_rect& dst_rect, uint32_t dst_format) {
    qvdrv_vpp_blt blt{};
    blt.vpp_device = vpp;
    blt.src = src;
    blt.dst = dst;
    blt.src_rect = src_rect;
    blt.dst_rect = dst_rect;
    blt.src_format = src_format;
    blt.dst_format = dst_format;
    blt.op = QVDRV_VPP_BLIT;
    return execute_video_process_device(device, &blt);
}

// The region map and unmap copy: a zero right or bottom edge means the
// surface's width or height.
qvdrv_rect mapRegion(const qvdrv_surface_param* param) {
    const qvdrv_surface& s = param->surface;
    return {int32_t(param->rect_left), int32_t(param->rect_right ? param->rect_right : s.width),
            int32_t(param->rect_top), int32_t(param->rect_bottom ? param->rect_bottom : s.height)};
}

// Moves the mapped region between a surface and its shadow (nothing without
// a shadow or with no_copy set).
int32_t copyMappedRegion(qvdrv_device* device, const qvdrv_surface_param* param, VPM_RESOURCE_V7Q* from,
                         VPM_RESOURCE_V7Q* to) {
    if (param->surface.shadow == nullptr || param->no_copy) return 0;
    const qvdrv_rect region = mapRegion(param);
    const uint32_t format = param->surface.format;
    const int32_t status = blit(device, param->vpp_device, from, region, format, to, region, format);
    if (status != 0) qv_log_error("execute_video_process_device failed!" QV_AT, "map_qvdrv_surface", __LINE__);
    return status;
}

}  // namespace

int32_t create_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr || param == nullptr) return -1;
    qvdrv_surface& s = param->surface;
    if ((s.format == QVDRV_FORMAT_A2R10G10B10 || s.format == QVDRV_FORMAT_P010) &&
        (device->caps & QVDRV_CAPS_10BIT) == 0) {
        qv_log_error("it cannot support 10bit video/resource!" QV_AT, QV_WHERE);
        return -1;
    }
    if (s.local && s.cpu_visible)
        qv_log_error("create surface unexpectedly: local-%d/cpu-%d!" QV_AT, s.local, s.cpu_visible, QV_WHERE);
    VPM_SURFACE_SIZE size{s.width, s.height, 0, 0, nullptr};
    VPM_SURFACE_DESC desc{};
    desc.format = s.format;
    desc.pool = s.local ? kPoolLocal : kPoolNonLocal;
    desc.size = &size;
    desc.count = 1;
    desc.usage = kFlagAlways | (s.cpu_visible ? 0 : kFlagNotCpuVisible) | (s.video_layout ? kFlagVideoLayout : 0) |
                 (s.linear_layout ? kFlagLinearLayout : 0) | (s.display_layout ? kFlagDisplayLayout : 0);
    VPM_CREATERESOURCE_ARG arg{&desc, 0};
    const uint32_t status = chip->CreateResource(&arg);
    PoolTypeHintForDevice(chip->server(), &arg, "qvdrv_surface", __FILE__, __LINE__);
    if (failedStatus(status) || desc.resource == nullptr) {
        qv_log_error("CreateResource create failed!" QV_AT, QV_WHERE);
        return -1;
    }
    s.resource = static_cast<VPM_RESOURCE_V7Q*>(desc.resource);
    return 0;
}

int32_t destroy_qvdrv_surface(qvdrv_device* device, VPM_RESOURCE_V7Q* resource) {
    if (resource == nullptr) return 0;
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip != nullptr) chip->DestroyResource(resource);
    return 0;
}

int32_t create_qvdrv_surface_shadow(qvdrv_device* device, qvdrv_surface* source, qvdrv_surface* shadow) {
    if (shadow->resource != nullptr && shadow->width >= source->width && shadow->height >= source->height &&
        shadow->format == source->format)
        return 0;
    destroy_qvdrv_surface(device, shadow->resource);
    shadow->resource = nullptr;
    qvdrv_surface_param param{};
    param.surface = *source;
    const int32_t status = create_qvdrv_surface(device, &param);
    if (status != 0) {
        qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    *shadow = param.surface;
    return 0;
}

int32_t wrap_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    qvdrv_helper_info info{};
    info.service = device ? device->service : nullptr;
    int32_t status = __videoHelperGetInfo(&info);
    if (status != 0) {
        qv_log_error("__videoHelperGetInfo failed!" QV_AT, QV_WHERE);
        return status;
    }
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr) return -1;
    VPM_WRAPRESOURCE_ARG wrap{};
    QV_BO* bo = nullptr;
    const uint32_t bits = param->bytes_per_pixel * 8;
    if (param->import_kind == 1 || param->import_kind == 2) {
        const uint32_t kernel_format = uint32_t(convert_to_qv_format(int32_t(param->buffer_format)));
        if (param->import_kind == 1) {
            bo = bufmgr_interface_v2->qv_bo_create_from_fd(info.bufmgr, param->fd, param->buffer_width,
                                                           param->buffer_height, param->buffer_pitch, bits,
                                                           kernel_format);
            if (bo == nullptr) {
                qv_log_error("qv_bo_create_from_fd failed!" QV_AT, QV_WHERE);
                return -1;
            }
        } else {
            bo = bufmgr_interface_v2->qv_bo_create_from_name(info.bufmgr, param->name, param->buffer_width,
                                                             param->buffer_height, param->buffer_pitch, bits,
                                                             kernel_format);
            if (bo == nullptr) {
                qv_log_error("qv_bo_create_from_name: %d-%d-%d-%d-%d-%x failed!" QV_AT, param->name,
                             param->buffer_width, param->buffer_height, param->buffer_pitch, bits, kernel_format,
                             QV_WHERE);
                return -1;
            }
        }
        // The chip takes its own hardware format; the buffer object carries
        // the kernel's buffer format code, a different numbering.
        const Hw_Surf_Format hw = vpmHwFormatOfCode(param->buffer_format);
        wrap = {bo->handle, bo->width, bo->height, hw != HSF_UNKNOWN ? uint32_t(hw) : bo->format, nullptr};
    } else {
        wrap = {param->handle, param->surface.width, param->surface.height, param->surface.format, nullptr};
    }
    // The import's reference keeps the buffer known to the buffer manager
    // for as long as the wrapped resource may use it; a failed wrap gives
    // it back.
    if (failedStatus(chip->WrapResource(&wrap)) || wrap.resource == nullptr) {
        if (bo != nullptr) bufmgr_interface_v2->qvBoPut(bo);
        qv_log_error("WrapResource failed!" QV_AT, QV_WHERE);
        return -1;
    }
    VPM_RESOURCE_INFO ri{};
    status = resourceInfo(chip, wrap.resource, &ri);
    qvdrv_surface& s = param->surface;
    if (status == 0) {
        s.width = ri.width;
        s.height = ri.height;
        s.format = ri.format;
        s.video_layout = ri.noVideoCreate;
    }
    s.linear_layout = 1;
    s.display_layout = 0;
    s.resource = wrap.resource;
    // An import's kernel handle, for the owner to put its reference when
    // it lets the buffer go.
    if (bo != nullptr) param->handle = bo->handle;
    return status;
}

int32_t update_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr) return -1;
    qvdrv_surface_param made{};
    made.surface = param->surface;
    int32_t status = create_qvdrv_surface(device, &made);
    if (status != 0) {
        qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    qvdrv_surface& s = param->surface;
    s.resource = made.surface.resource;
    qv_log_debug("update surface! old: %p, new: %d-%d-%x!\n", static_cast<void*>(param->old_resource), s.width,
                 s.height, s.format);
    VPM_RESOURCE_V7Q* old = param->old_resource;
    if (old == nullptr) return 0;
    VPM_RESOURCE_INFO oldInfo{};
    if (resourceInfo(chip, old, &oldInfo) != 0) {
        qv_log_error("GetResourceInfo failed!" QV_AT, QV_WHERE);
        return -1;
    }
    VPM_SURFACE_INDEX_ARG index{s.resource, 0, oldInfo.surfaceIndex};
    if (failedStatus(chip->SetSurfaceIndex(&index))) {
        qv_log_error("SetSurfaceIndex failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (param->copy) {
        status = blit(device, param->vpp_device, old, {0, int32_t(oldInfo.width), 0, int32_t(oldInfo.height)},
                      oldInfo.format, s.resource, {0, int32_t(s.width), 0, int32_t(s.height)}, s.format);
        if (status != 0) {
            qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
            return status;  // the old resource stays alive beside the new one
        }
    }
    destroy_qvdrv_surface(device, old);
    return 0;
}

int32_t check_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    qvdrv_surface* t = param->target;
    if (t == nullptr) {
        qv_log_error("surface check error!" QV_AT, QV_WHERE);
        return -1;
    }
    const uint32_t a = param->align;
    if (roundUp(t->width, a) == roundUp(param->buffer_width, a) &&
        roundUp(t->height, a) == roundUp(param->buffer_height, a) && t->format == param->buffer_format &&
        t->video_layout == param->want_video && t->linear_layout == param->want_linear)
        return 0;
    qv_log_info("ready to update surface: f:%x-t:%d-w:%d-h:%d -> f:%x-t:%d-w:%d-h:%d\n", t->format, t->video_layout,
                t->width, t->height, param->buffer_format, param->want_video, param->buffer_width,
                param->buffer_height);
    qvdrv_surface wanted{};
    wanted.width = param->buffer_width;
    wanted.height = param->buffer_height;
    wanted.format = param->buffer_format;
    wanted.video_layout = param->want_video;
    wanted.linear_layout = param->want_linear;
    if (param->check_mode == 1) {
        qvdrv_surface_param update{};
        update.vpp_device = param->vpp_device;
        update.old_resource = param->use_alternate ? t->alternate : t->resource;
        update.copy = param->copy;
        update.surface = wanted;
        const int32_t status = update_qvdrv_surface(device, &update);
        if (status != 0) {
            qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return status;
        }
        qvdrv_surface next = update.surface;
        next.shadow = nullptr;
        if (param->use_alternate) {
            next.alternate = update.surface.resource;
            next.resource = t->resource == t->alternate ? update.surface.resource : t->resource;
        } else {
            next.alternate = nullptr;
        }
        *t = next;
        return 0;
    }
    if (param->check_mode == 2) {
        qvdrv_surface_param create{};
        create.surface = wanted;
        create.surface.local = t->local;
        const int32_t status = create_qvdrv_surface(device, &create);
        if (status != 0) {
            qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
            return status;
        }
        param->surface = create.surface;
        return 0;
    }
    qv_log_error("surface check error!" QV_AT, QV_WHERE);
    return -1;
}

int32_t map_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr) return -1;
    qvdrv_surface& s = param->surface;
    if (s.format != QVDRV_FORMAT_BITSTREAM) {
        VPM_RESOURCE_INFO info{};
        if (resourceInfo(chip, s.shadow ? s.shadow : s.resource, &info) != 0) {
            qv_log_error("GetResourceInfo failed!" QV_AT, QV_WHERE);
            qv_log_error("check_surface_can_lock failed!" QV_AT, QV_WHERE);
            return -1;
        }
        if (!lockableInPlace(info)) {
            if (s.shadow != nullptr) {
                qv_log_error("FIXME: invalid resource_lock!" QV_AT, QV_WHERE);
                qv_log_error("check_surface_can_lock failed!" QV_AT, QV_WHERE);
                return -1;
            }
            qvdrv_surface_param shadow{};
            shadow.surface.width = s.width;
            shadow.surface.height = s.height;
            shadow.surface.format = s.format;
            shadow.surface.linear_layout = 1;
            shadow.surface.cpu_visible = 1;
            const int32_t status = create_qvdrv_surface(device, &shadow);
            if (status != 0) {
                qv_log_error("create_qvdrv_surface failed!" QV_AT, QV_WHERE);
                qv_log_error("check_surface_can_lock failed!" QV_AT, QV_WHERE);
                return status;
            }
            s.shadow = shadow.surface.resource;
        }
    }
    const int32_t status = copyMappedRegion(device, param, s.resource, s.shadow);
    if (status != 0) return status;
    VPM_LOCK_ARG lock{};
    lock.resource = s.shadow ? s.shadow : s.resource;
    if (failedStatus(chip->Lock(&lock))) {
        qv_log_error("Lock failed!" QV_AT, QV_WHERE);
        return -1;
    }
    param->cpu_address = lock.cpu;
    param->pitch = lock.pitch;
    return 0;
}

int32_t unmap_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, QV_WHERE);
    if (chip == nullptr) return -1;
    qvdrv_surface& s = param->surface;
    VPM_UNLOCK_ARG unlock{s.shadow ? s.shadow : s.resource, 0};
    if (failedStatus(chip->Unlock(&unlock))) {
        qv_log_error("Unlock failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return copyMappedRegion(device, param, s.shadow, s.resource);
}

namespace {

// What the chip reports of the resource get_info and get_fd describe (the
// target's shadow when it asks for it); 0 or -1.
int32_t describeTarget(qvdrv_device* device, const qvdrv_surface_param* param, VPM_RESOURCE_INFO* info,
                       const char* function) {
    CIL2Device9_v7q* chip = qvdrv_chip_device(device, function, __LINE__);
    if (chip == nullptr || param->target == nullptr) return -1;
    const qvdrv_surface* t = param->target;
    if (resourceInfo(chip, t->use_shadow ? t->shadow : t->resource, info) != 0) {
        qv_log_error("GetResourceInfo failed!" QV_AT, function, __LINE__);
        return -1;
    }
    return 0;
}

}  // namespace

int32_t get_info_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    VPM_RESOURCE_INFO info{};
    if (describeTarget(device, param, &info, __func__) != 0) return -1;
    param->buffer_format = info.format;
    param->handle = info.kernelHandle;
    param->offset = 0;
    param->buffer_pitch = info.pitch;
    param->buffer_width = info.width;
    param->buffer_height = info.height;
    param->kernel_format = uint32_t(convert_to_qv_format(int32_t(info.format)));
    if (param->fd > 0) {
        QV_BO* bo = svcGetBoFromHandle(&device->service->core, info.kernelHandle);
        param->global_name = bo ? bo->globalName : 0;
    }
    return 0;
}

int32_t get_fd_qvdrv_surface(qvdrv_device* device, qvdrv_surface_param* param) {
    VPM_RESOURCE_INFO info{};
    if (describeTarget(device, param, &info, __func__) != 0) return -1;
    QV_BO* bo = svcGetBoFromHandle(&device->service->core, info.kernelHandle);
    int fd = -1;
    const int32_t status = bo ? bufmgr_interface_v2->qvHandleToFd(bo, &fd) : -1;
    if (status != 0) {
        qv_log_error("qvHandleToFd failed!" QV_AT, QV_WHERE);
        return status;
    }
    param->fd = fd;
    return 0;
}
