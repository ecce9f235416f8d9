// Presentation-queue targets and queues. A target is an X drawable the
// device can show output surfaces in. The queues (present thread, display,
// surface status and times) are not part of the driver yet: their functions
// check their handles and answer VDP_STATUS_NO_IMPLEMENTATION.
#include <cstdint>

#include "Linux/video/vdpau/vdpau_check.h"
#include "Linux/video/vdpau/vdpau_functions.h"
#include "Server/vpm/common/qv_log.h"

namespace {

VdpStatus not_built(uint32_t handle, int32_t type, const char* function, int line) {
    const VdpStatus status = vdpau_check_object(handle, type, function, line, nullptr, nullptr);
    if (status != VDP_STATUS_OK) return status;
    qv_log_error("presentation queues are not available!" QV_AT, function, line);
    return VDP_STATUS_NO_IMPLEMENTATION;
}

}  // namespace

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
    if (object == nullptr || vdpau_device_of(object) == nullptr || object->payload == nullptr) {
        qv_log_error("invalid handle!" QV_AT, "destroy_pq", __LINE__);
        return -1;
    }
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
        if (queue->type == VDPAU_OBJECT_PQ && queue->payload == object) destroy_pq(queue);
    free_object_id(object->handle);
    return 0;
}

VdpStatus qv_vdp_presentation_queue_create(VdpDevice device, VdpPresentationQueueTarget target, VdpPresentationQueue*) {
    const VdpStatus status = vdpau_check_device(device, VDPAU_HERE, nullptr, nullptr);
    if (status != VDP_STATUS_OK) return status;
    return not_built(target, VDPAU_OBJECT_PQ_TARGET, VDPAU_HERE);
}

VdpStatus qv_vdp_presentation_queue_destroy(VdpPresentationQueue queue) {
    return vdpau_destroy_handle(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}

VdpStatus qv_vdp_presentation_queue_set_background_color(VdpPresentationQueue queue, VdpColor* const) {
    return not_built(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}
VdpStatus qv_vdp_presentation_queue_get_background_color(VdpPresentationQueue queue, VdpColor*) {
    return not_built(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}
VdpStatus qv_vdp_presentation_queue_get_time(VdpPresentationQueue queue, VdpTime*) {
    return not_built(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}
VdpStatus qv_vdp_presentation_queue_display(VdpPresentationQueue queue, VdpOutputSurface, uint32_t, uint32_t, VdpTime) {
    return not_built(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}
VdpStatus qv_vdp_presentation_queue_block_until_surface_idle(VdpPresentationQueue queue, VdpOutputSurface, VdpTime*) {
    return not_built(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}
VdpStatus qv_vdp_presentation_queue_query_surface_status(VdpPresentationQueue queue, VdpOutputSurface,
                                                         VdpPresentationQueueStatus*, VdpTime*) {
    return not_built(queue, VDPAU_OBJECT_PQ, VDPAU_HERE);
}
