// The shared argument checks and the two ends of an object's life.
#include "Linux/video/vdpau/vdpau_check.h"

#include <cstdlib>

#include "Server/vpm/common/qv_log.h"

namespace {

// The handle's object when it is of the type; messages as for an unknown one.
VdpStatus findTyped(uint32_t handle, int32_t type, const char* function, int line, vdpau_object** object) {
    if (handle == VDP_INVALID_HANDLE) {
        qv_log_error("invalid id! %x" QV_AT, handle, function, line);
        return VDP_STATUS_INVALID_HANDLE;
    }
    vdpau_object* found = nullptr;
    if (lookup_object(handle, &found) != 0 || found == nullptr || found->type != type) {
        qv_log_error("invalid object! %x" QV_AT, handle, function, line);
        return VDP_STATUS_INVALID_HANDLE;
    }
    *object = found;
    return VDP_STATUS_OK;
}

}  // namespace

vdpau_device* vdpau_device_of(const vdpau_object* object) {
    if (object == nullptr) return nullptr;
    const auto* owner = static_cast<const vdpau_object*>(object->device);
    if (owner == nullptr || owner->type != VDPAU_OBJECT_DEVICE) return nullptr;
    return static_cast<vdpau_device*>(owner->device);
}

VdpStatus vdpau_check_device(uint32_t handle, const char* function, int line, vdpau_object** object,
                             vdpau_device** device) {
    vdpau_object* found = nullptr;
    const VdpStatus status = findTyped(handle, VDPAU_OBJECT_DEVICE, function, line, &found);
    if (status != VDP_STATUS_OK) return status;
    if (found->device == nullptr) {
        qv_log_error("invalid drv!" QV_AT, function, line);
        return VDP_STATUS_ERROR;
    }
    if (object) *object = found;
    if (device) *device = static_cast<vdpau_device*>(found->device);
    return VDP_STATUS_OK;
}

VdpStatus vdpau_check_object(uint32_t handle, int32_t type, const char* function, int line, vdpau_object** object,
                             vdpau_device** device) {
    vdpau_object* found = nullptr;
    const VdpStatus status = findTyped(handle, type, function, line, &found);
    if (status != VDP_STATUS_OK) return status;
    vdpau_device* owner = vdpau_device_of(found);
    if (owner == nullptr) {
        qv_log_error("invalid device handle!" QV_AT, function, line);
        return VDP_STATUS_ERROR;
    }
    if (object) *object = found;
    if (device) *device = owner;
    return VDP_STATUS_OK;
}

VdpStatus vdpau_register_object(int32_t type, void* device_object, void* payload, uint64_t extra, uint32_t* handle,
                                const char* function, int line) {
    auto* object = static_cast<vdpau_object*>(calloc(1, sizeof(vdpau_object)));
    if (object == nullptr) {
        qv_log_error("malloc failed!" QV_AT, function, line);
        return VDP_STATUS_RESOURCES;
    }
    object->type = type;
    object->device = device_object;
    object->payload = payload;
    object->extra = extra;
    if (alloc_object_id(object, &object->handle) != 0) {
        qv_log_error("alloc obj id failed!" QV_AT, function, line);
        free(object);
        return VDP_STATUS_RESOURCES;
    }
    *handle = object->handle;
    return VDP_STATUS_OK;
}

VdpStatus vdpau_destroy_handle(uint32_t handle, int32_t type, const char* function, int line) {
    vdpau_object* object = nullptr;
    if (handle == VDP_INVALID_HANDLE || lookup_object(handle, &object) != 0 || object == nullptr ||
        object->type != type)
        return VDP_STATUS_OK;
    if (destroy_object_by_type(object) != 0) {
        qv_log_error("destory obj failed!" QV_AT, function, line);
        return VDP_STATUS_RESOURCES;
    }
    free(object);
    return VDP_STATUS_OK;
}
