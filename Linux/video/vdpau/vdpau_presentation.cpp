// Presentation-queue targets and queues. A target is an X drawable; a queue
// shows output surfaces on it. Display presents at once through the video
// layer's window back end; the queue's present thread drains a FIFO that
// display leaves empty. One queue per device, for the device's lifetime.
#include <sys/time.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#include "Linux/video/common/qv_dump.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Linux/video/vdpau/vdpau_presentation.h"
#include "Server/vpm/common/qv_log.h"

namespace {

constexpr int32_t kDumpPresent = 2;
constexpr int32_t kDumpEventDisplay = 34;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

struct present_item {
    vdpau_surface* surface;
    uint32_t clip_width;
    uint32_t clip_height;
    uint64_t earliest_presentation_time;  // not honoured
    uint64_t drawable;
};

uint64_t queue_identity(vdpau_device* device) { return uint64_t(reinterpret_cast<uintptr_t>(&device->present_fifo)); }

uint64_t drawable_of(const vdpau_object* target) { return uint64_t(reinterpret_cast<uintptr_t>(target->payload)); }

// Under the device mutex; 0 or the back end's failure.
int32_t pq_present(vdpau_device* device, const present_item& item) {
    vdpau_surface* surface = item.surface;
    const uint32_t width = surface->desc.width;
    const uint32_t height = surface->desc.height;
    // The region never reaches past the surface.
    const uint32_t region_width = item.clip_width == 0 || item.clip_width > width ? width : item.clip_width;
    const uint32_t region_height = item.clip_height == 0 || item.clip_height > height ? height : item.clip_height;
    qvdrv_present_param param{};
    param.state.present_surface = surface->desc;
    param.state.src_rect = {0, int32_t(region_width), 0, int32_t(region_height)};
    param.state.dst_rect = param.state.src_rect;
    param.drawable = item.drawable;
    param.vpp_device = device->vpp_device;
    param.device = device->qvdrv;
    const int32_t status = present_qvdrv_device(&param);
    if (status != 0) {
        qv_log_error("present failed! %d" QV_AT, status, QV_WHERE);
        return status;
    }
    pthread_mutex_lock(&device->queue_mutex);
    surface->status = VDP_PRESENTATION_QUEUE_STATUS_VISIBLE;
    pthread_cond_broadcast(&device->queue_cond);
    pthread_mutex_unlock(&device->queue_mutex);
    return 0;
}

void* present_thread(void* argument) {
    auto* device = static_cast<vdpau_device*>(argument);
    pthread_mutex_lock(&device->queue_mutex);
    while (device->running && device->present_fifo.size() <= 1)
        pthread_cond_wait(&device->queue_cond, &device->queue_mutex);
    pthread_mutex_unlock(&device->queue_mutex);
    while (true) {
        pthread_mutex_lock(&device->queue_mutex);
        while (device->running && device->present_fifo.empty())
            pthread_cond_wait(&device->queue_cond, &device->queue_mutex);
        if (!device->running) {
            pthread_mutex_unlock(&device->queue_mutex);
            return nullptr;
        }
        auto* item = static_cast<present_item*>(device->present_fifo.front());
        device->present_fifo.pop_front();
        pthread_cond_broadcast(&device->queue_cond);
        pthread_mutex_unlock(&device->queue_mutex);
        if (item == nullptr) {
            qv_log_error("invalid item from present queue front!" QV_AT, QV_WHERE);
            continue;
        }
        int32_t status;
        {
            vdpau_device_lock lock(device);
            status = pq_present(device, *item);
        }
        delete item;
        if (status != 0) {
            qv_log_error("present failed!" QV_AT, QV_WHERE);
            return nullptr;
        }
    }
}

// Under the device mutex: 0 with the queue's identity, or -1.
int32_t create_pq(vdpau_device* device, uint64_t* identity) {
    if (device->queue_created) {
        qv_log_error("only support one presentaton queue!" QV_AT, QV_WHERE);
        return -1;
    }
    device->queue_created = 1;
    device->running = 1;
    if (pthread_create(&device->present_thread, nullptr, present_thread, device) != 0) {
        device->running = 0;
        qv_log_error("present thread create failed!" QV_AT, QV_WHERE);
        return -1;
    }
    *identity = queue_identity(device);
    device->background_color = kOpaqueBlack;
    return 0;
}

uint8_t channel(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return 255;
    return uint8_t(value * 255.0f);
}

// The queue's object and device, and its target: VDP_STATUS_OK or the
// failure the caller returns.
VdpStatus check_queue(uint32_t queue, const char* function, int line, vdpau_object** target, vdpau_device** device) {
    vdpau_object* object = nullptr;
    const VdpStatus status = vdpau_check_object(queue, VDPAU_OBJECT_PQ, function, line, &object, device);
    if (status != VDP_STATUS_OK) return status;
    *target = static_cast<vdpau_object*>(object->payload);
    if (*target == nullptr) {
        qv_log_error("no target present queue!" QV_AT, function, line);
        return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}

}  // namespace

void vdpau_stop_present_thread(vdpau_device* device) {
    pthread_mutex_lock(&device->queue_mutex);
    const bool was_running = device->running != 0;
    device->running = 0;
    pthread_cond_broadcast(&device->queue_cond);
    pthread_mutex_unlock(&device->queue_mutex);
    if (!was_running) return;
    pthread_join(device->present_thread, nullptr);
    // Items a stopped thread never took are dropped.
    for (void* item : device->present_fifo) delete static_cast<present_item*>(item);
    device->present_fifo.clear();
}

VdpStatus qv_vdp_presentation_queue_target_create_x11(VdpDevice device, Drawable drawable,
                                                      VdpPresentationQueueTarget* target) {
    vdpau_object* device_object = nullptr;
    const VdpStatus status = vdpau_check_device(device, VDPAU_HERE, &device_object, nullptr);
    if (status != VDP_STATUS_OK) return status;
    if (target == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    return vdpau_register_object(VDPAU_OBJECT_PQ_TARGET, device_object,
                                 reinterpret_cast<void*>(static_cast<uintptr_t>(drawable)), 0, target, VDPAU_HERE);
}

VdpStatus qv_vdp_presentation_queue_target_destroy(VdpPresentationQueueTarget target) {
    return vdpau_destroy_handle(target, VDPAU_OBJECT_PQ_TARGET, VDPAU_HERE);
}

int32_t destroy_pq(vdpau_object* object) {
    vdpau_device* device = vdpau_device_of(object);
    if (object == nullptr || device == nullptr || object->payload == nullptr) {
        qv_log_error("invalid handle!" QV_AT, "destroy_pq", __LINE__);
        return -1;
    }
    bool stop = false;
    {
        vdpau_device_lock lock(device);
        if (object->extra != queue_identity(device)) {
            qv_log_error("invalid presentation queue!" QV_AT, "destroy_pq", __LINE__);
            return -1;
        }
        if (!device->running)
            qv_log_error("present thread has stopped!" QV_AT, "destroy_pq", __LINE__);
        else
            stop = true;
    }
    // Joined outside the device mutex: the thread takes it to present.
    if (stop) vdpau_stop_present_thread(device);
    free_object_id(object->handle);
    return 0;
}

int32_t destroy_pq_target(vdpau_object* object) {
    if (object == nullptr || vdpau_device_of(object) == nullptr) {
        qv_log_error("invalid handle!" QV_AT, "destroy_pq_target", __LINE__);
        return -1;
    }
    vdpau_object* queue = nullptr;
    uint32_t cursor = 0;
    for (int32_t step = next_object(&queue, &cursor, 1); step == 0; step = next_object(&queue, &cursor, 0))
        if (queue->type == VDPAU_OBJECT_PQ && queue->payload == object && destroy_pq(queue) == 0) free(queue);
    free_object_id(object->handle);
    return 0;
}

VdpStatus qv_vdp_presentation_queue_create(VdpDevice device, VdpPresentationQueueTarget target,
                                           VdpPresentationQueue* queue) {
    vdpau_object* device_object = nullptr;
    vdpau_device* state = nullptr;
    VdpStatus status = vdpau_check_device(device, VDPAU_HERE, &device_object, &state);
    if (status != VDP_STATUS_OK) return status;
    if (queue == nullptr) {
        qv_log_error("invalid input!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    vdpau_object* target_object = nullptr;
    uint64_t identity = 0;
    {
        vdpau_device_lock lock(state);
        status = vdpau_check_object(target, VDPAU_OBJECT_PQ_TARGET, "create_pq", __LINE__, &target_object, nullptr);
        if (status != VDP_STATUS_OK) return status;
        if (create_pq(state, &identity) != 0) {
            qv_log_error("create_pq failed!" QV_AT, QV_WHERE);
            return VDP_STATUS_ERROR;
        }
    }
    status = vdpau_register_object(VDPAU_OBJECT_PQ, device_object, target_object, identity, queue, VDPAU_HERE);
    if (status != VDP_STATUS_OK) vdpau_stop_present_thread(state);
    return status;
}

VdpStatus qv_vdp_presentation_queue_destroy(VdpPresentationQueue queue) {
    return vdpau_destroy_handle(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}

VdpStatus qv_vdp_presentation_queue_set_background_color(VdpPresentationQueue queue, VdpColor* const color) {
    vdpau_object* target = nullptr;
    vdpau_device* device = nullptr;
    const VdpStatus status = check_queue(queue, VDPAU_HERE, &target, &device);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device_lock lock(device);
    if (color == nullptr) {
        qv_log_error("invalid bk color!" QV_AT, "pq_set_bkcolor", __LINE__);
        qv_log_error("pq_set_bkcolor failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    device->background_color = uint32_t(channel(color->alpha)) << 24 | uint32_t(channel(color->red)) << 16 |
                               uint32_t(channel(color->green)) << 8 | channel(color->blue);
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_presentation_queue_get_background_color(VdpPresentationQueue queue, VdpColor* color) {
    vdpau_object* target = nullptr;
    vdpau_device* device = nullptr;
    const VdpStatus status = check_queue(queue, VDPAU_HERE, &target, &device);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device_lock lock(device);
    if (color == nullptr) {
        qv_log_error("invalid bk color!" QV_AT, "pq_get_bkcolor", __LINE__);
        qv_log_error("pq_get_bkcolor failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    const uint32_t c = device->background_color;
    color->alpha = float(c >> 24 & 0xFF) / 255.0f;
    color->red = float(c >> 16 & 0xFF) / 255.0f;
    color->green = float(c >> 8 & 0xFF) / 255.0f;
    color->blue = float(c & 0xFF) / 255.0f;
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_presentation_queue_get_time(VdpPresentationQueue, VdpTime* current_time) {
    timeval now{};
    if (current_time == nullptr || gettimeofday(&now, nullptr) != 0) {
        qv_log_error("get time failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    *current_time = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_usec) * 1000ull;
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_presentation_queue_display(VdpPresentationQueue queue, VdpOutputSurface surface, uint32_t clip_width,
                                            uint32_t clip_height, VdpTime earliest_presentation_time) {
    vdpau_object* surface_object = nullptr;
    VdpStatus status = vdpau_check_object(surface, VDPAU_OBJECT_SURFACE, VDPAU_HERE, &surface_object, nullptr);
    if (status != VDP_STATUS_OK) return status;
    vdpau_object* target = nullptr;
    vdpau_device* device = nullptr;
    status = check_queue(queue, VDPAU_HERE, &target, &device);
    if (status != VDP_STATUS_OK) return status;
    const present_item item{static_cast<vdpau_surface*>(surface_object->payload), clip_width, clip_height,
                            earliest_presentation_time, drawable_of(target)};
    qv_dump_info_record(kDumpPresent, kDumpEventDisplay, 1);
    {
        vdpau_device_lock lock(device);
        // A failed present is logged only: the application goes on.
        if (pq_present(device, item) != 0) qv_log_error("present failed!" QV_AT, QV_WHERE);
    }
    qv_dump_info_record(kDumpPresent, kDumpEventDisplay, -1);
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_presentation_queue_block_until_surface_idle(VdpPresentationQueue, VdpOutputSurface surface,
                                                             VdpTime* first_presentation_time) {
    vdpau_object* object = nullptr;
    vdpau_device* device = nullptr;
    const VdpStatus status = vdpau_check_object(surface, VDPAU_OBJECT_SURFACE, VDPAU_HERE, &object, &device);
    if (status != VDP_STATUS_OK) return status;
    if (first_presentation_time == nullptr) {
        qv_log_error("invalid input" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    auto* s = static_cast<vdpau_surface*>(object->payload);
    int32_t result = 0;
    pthread_mutex_lock(&device->queue_mutex);
    if (s->status == VDP_PRESENTATION_QUEUE_STATUS_QUEUED) {
        while (s->status != VDP_PRESENTATION_QUEUE_STATUS_VISIBLE)
            pthread_cond_wait(&device->queue_cond, &device->queue_mutex);
    }
    if (s->status == VDP_PRESENTATION_QUEUE_STATUS_QUEUED || s->status == VDP_PRESENTATION_QUEUE_STATUS_VISIBLE) {
        while (s->status != VDP_PRESENTATION_QUEUE_STATUS_IDLE) {
            if (device->present_fifo.empty()) {
                if (s->status == VDP_PRESENTATION_QUEUE_STATUS_QUEUED) {
                    qv_log_error("queue presentation block failed!" QV_AT, QV_WHERE);
                    result = -1;
                }
                break;
            }
            pthread_cond_wait(&device->queue_cond, &device->queue_mutex);
        }
    }
    pthread_mutex_unlock(&device->queue_mutex);
    *first_presentation_time = 0;
    if (result != 0) {
        qv_log_error("queue_presentation_block_until_surface_idle failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_ERROR;
    }
    return VDP_STATUS_OK;
}

VdpStatus qv_vdp_presentation_queue_query_surface_status(VdpPresentationQueue, VdpOutputSurface surface,
                                                         VdpPresentationQueueStatus* status_out,
                                                         VdpTime* first_presentation_time) {
    vdpau_object* object = nullptr;
    vdpau_device* device = nullptr;
    const VdpStatus status = vdpau_check_object(surface, VDPAU_OBJECT_SURFACE, VDPAU_HERE, &object, &device);
    if (status != VDP_STATUS_OK) return status;
    if (status_out == nullptr || first_presentation_time == nullptr) {
        qv_log_error("invalid input" QV_AT, QV_WHERE);
        qv_log_error("query_presentation_surface_status failed!" QV_AT, QV_WHERE);
        return VDP_STATUS_INVALID_POINTER;
    }
    auto* s = static_cast<vdpau_surface*>(object->payload);
    pthread_mutex_lock(&device->queue_mutex);
    *status_out = VdpPresentationQueueStatus(s->status);
    *first_presentation_time = s->first_presentation_time;
    pthread_mutex_unlock(&device->queue_mutex);
    return VDP_STATUS_OK;
}
