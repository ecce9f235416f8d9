// The argument checks every VDPAU function shares, in their one order:
// the invalid handle, a handle the table does not hold (or that holds an
// object of another kind, so that a surface is never read as a device), the
// device behind the object; and the two ends of an object's life: its
// registration after a create and the destroy pattern. Messages carry the
// calling VDPAU function's name and line.
#pragma once

#include "Linux/video/vdpau/vdpau_objects.h"

// A device handle: VDP_STATUS_OK with the object and its vdpau_device.
VdpStatus vdpau_check_device(uint32_t handle, const char* function, int line, vdpau_object** object,
                             vdpau_device** device);
// A handle of the given type: VDP_STATUS_OK with the object, and its
// vdpau_device when device is given.
VdpStatus vdpau_check_object(uint32_t handle, int32_t type, const char* function, int line, vdpau_object** object,
                             vdpau_device** device);
// The device of an object of any type other than a device, or null.
vdpau_device* vdpau_device_of(const vdpau_object* object);
// Allocates the record of a new object and its handle: VDP_STATUS_OK, or
// VDP_STATUS_RESOURCES ("malloc failed!", "alloc obj id failed!").
VdpStatus vdpau_register_object(int32_t type, void* device_object, void* payload, uint64_t extra, uint32_t* handle,
                                const char* function, int line);
// The destroy pattern: an unknown handle (or one of another kind) is
// VDP_STATUS_OK without a word; a failing destructor is VDP_STATUS_RESOURCES
// ("destory obj failed!"); otherwise the record is freed.
VdpStatus vdpau_destroy_handle(uint32_t handle, int32_t type, const char* function, int line);

#define VDPAU_HERE __func__, __LINE__
