// The VDPAU driver's objects: the process-wide handle table, the object
// record behind every handle, the per-device state and the surface object,
// with the per-type destructors every destroy path uses.
//
// Locking: the heap's own plain mutex guards the table (each operation and
// each iteration step holds it alone); each device's recursive device_mutex
// guards all work on that device. The two are never held together: create
// functions work under the device mutex and register the handle after
// releasing it, destructors release it before freeing the handle.
#pragma once

#include <pthread.h>
#include <vdpau/vdpau.h>

#include <cstdint>
#include <deque>

#include "Linux/video/common/qvdrv_device.h"

class GLVideo;
class qv_vdpau_decoder;

// Handle = table index OR this bit; decoding clears this bit only.
constexpr uint32_t VDPAU_HANDLE_TAG = 0x1000000;
constexpr int32_t VDPAU_HEAP_GROWTH = 16;

enum vdpau_object_type : int32_t {
    VDPAU_OBJECT_DEVICE = 0,
    VDPAU_OBJECT_SURFACE = 1,  // video, output and bitmap surfaces alike
    VDPAU_OBJECT_DECODER = 2,
    VDPAU_OBJECT_PQ_TARGET = 3,
    VDPAU_OBJECT_PQ = 4,
    VDPAU_OBJECT_MIXER = 5,
};

struct vdpau_device;

struct vdpau_object {
    uint32_t handle;
    int32_t type;  // vdpau_object_type
    // Type 0: the vdpau_device; every other type: the device's own object.
    void* device;
    // Type 0: the X Display; 1: the vdpau_surface; 2: the decoder; 3: the
    // X drawable (as an integer); 4: the target's vdpau_object; 5: null.
    void* payload;
    uint64_t extra;  // type 0: the X screen; type 4: the queue's identity
};

struct vdpau_heap {
    pthread_mutex_t mutex;
    vdpau_object** items;
    int32_t capacity;
    int32_t allocations;  // successful allocations since creation, never lowered
};

// The process-wide heap: made by the library constructor, gone at unload.
extern vdpau_heap* g_vdpau_heap;

vdpau_heap* vdpau_heap_create(void);
void vdpau_heap_destroy(vdpau_heap* heap);
int32_t alloc_object_id(vdpau_object* object, uint32_t* handle);
void free_object_id(uint32_t handle);
// 0 when found, non-zero otherwise; the type is not looked at.
int32_t lookup_object(uint32_t handle, vdpau_object** object);
// 0 while an object is returned, -1 at the end (null object, cursor 0).
int32_t next_object(vdpau_object** object, uint32_t* cursor, int32_t first);

// ---- Surfaces.

enum vdpau_surface_mode : int32_t {
    VDPAU_SURFACE_VIDEO = 0,
    VDPAU_SURFACE_OUTPUT = 1,
    VDPAU_SURFACE_BITMAP = 2,
};

struct vdpau_surface {
    qvdrv_surface desc;  // resource, and the CPU-mappable shadow when one was made
    int32_t patched;     // re-created linear for export
    int32_t mode;        // vdpau_surface_mode
    int32_t chroma_type;
    int32_t rgba_format;
    int32_t frequently_accessed;
    int32_t status;  // 0 idle, 2 visible
    uint64_t first_presentation_time;
    VdpRect last_video_rect;
    float blend_color[4];
    int32_t top_field_first;
    int32_t dirty;
    int32_t export_fd;
    uint32_t field_layout;  // bit 0: two separate fields
};

// ---- The device.

constexpr uint32_t VDPAU_FUNCTION_SLOTS = 4097;
constexpr uint32_t VDPAU_MIXER_FEATURES = 20;
constexpr uint32_t VDPAU_MIXER_PARAMETERS = 4;
constexpr uint32_t VDPAU_MIXER_ATTRIBUTES = 7;

struct vdpau_mixer_feature {
    uint32_t supported;
    uint32_t enabled;
};

struct vdpau_mixer_value {
    uint32_t supported;
    uint32_t minimum;
    uint32_t maximum;
    uint32_t value;  // 32 bits of the stored value (a float's bits for the levels)
};

struct vdpau_device {
    void* functions[VDPAU_FUNCTION_SLOTS];
    uint8_t running;
    uint8_t queue_created;
    pthread_mutex_t queue_mutex;
    pthread_cond_t queue_cond;
    std::deque<void*> present_fifo;
    pthread_mutex_t device_mutex;  // recursive
    GLVideo* gl_video;
    void* vpp_device;
    qv_vdpau_decoder* decoder;  // the current decoder
    qvdrv_device* qvdrv;
    VdpPreemptionCallback* preemption_callback;
    pthread_t present_thread;
    uint32_t background_color;
    qvdrv_surface vpp_cache;  // the mixer's intermediate surface
    vdpau_surface* last_first_field;
    qvdrv_surface field_shadow;
    vdpau_mixer_feature mixer_features[VDPAU_MIXER_FEATURES];
    vdpau_mixer_value mixer_parameters[VDPAU_MIXER_PARAMETERS];
    vdpau_mixer_value mixer_attributes[VDPAU_MIXER_ATTRIBUTES];
    VdpCSCMatrix csc_matrix;
    // Set once the application set a CSC matrix: its standard and procamp.
    uint8_t csc_set;
    VdpColorStandard csc_standard;
    VdpProcamp csc_procamp;
    uint8_t skip_chroma_deinterlace;
    VdpColor background;
    // Set once the set-up made the mutexes, so teardown knows what to undo.
    uint8_t queue_sync_made;
};

// The per-type destructors: each releases what its object owns and frees its
// handle, never the vdpau_object record; 0 or -1.
int32_t destroy_device(vdpau_object* object);
int32_t destroy_surface(vdpau_object* object);
int32_t destroy_decoder(vdpau_object* object);
int32_t destroy_pq_target(vdpau_object* object);
int32_t destroy_pq(vdpau_object* object);
int32_t destroy_mixer(vdpau_object* object);
// The destructor of the object's type; -1 for an unknown type.
int32_t destroy_object_by_type(vdpau_object* object);

// Library lifetime.
void vdpau_library_init(void);
void destroy_all_objects(void);

// Scoped hold of a device mutex.
class vdpau_device_lock {
public:
    explicit vdpau_device_lock(vdpau_device* device) : mutex_(&device->device_mutex) { pthread_mutex_lock(mutex_); }
    ~vdpau_device_lock() { pthread_mutex_unlock(mutex_); }
    vdpau_device_lock(const vdpau_device_lock&) = delete;
    vdpau_device_lock& operator=(const vdpau_device_lock&) = delete;

private:
    pthread_mutex_t* mutex_;
};
