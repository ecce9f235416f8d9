// The video device layer: one qvdrv_device per VA display or VDPAU device,
// with its window back end, its video service and the chip device behind it.
// Every operation returns 0 on success and -1 (or the failing callee's
// status) on failure, and logs each failure through the video log.
//
// The process-wide table of video OS devices changes only in the library
// constructor and destructor and in device creation and destruction, which
// the front ends run under their own locks; the layer takes none.
#pragma once

#include <cstdint>

#include "core/services/kinterface.h"
#include "core/services/svc_service.h"

struct qv_window;
struct qvdrv_service;
struct VPM_RESOURCE_V7Q;
class CIL2Device9_v7q;

// Surface format codes of the video layers: Direct3D 9 DDI numbers and
// four-character codes (little-endian words).
constexpr uint32_t qvdrvFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
enum : uint32_t {
    QVDRV_FORMAT_A8R8G8B8 = 21,
    QVDRV_FORMAT_X8R8G8B8 = 22,
    QVDRV_FORMAT_A2B10G10R10 = 31,
    QVDRV_FORMAT_A8B8G8R8 = 32,
    QVDRV_FORMAT_X8B8G8R8 = 33,
    QVDRV_FORMAT_A2R10G10B10 = 35,
    QVDRV_FORMAT_BITSTREAM = 156,
    QVDRV_FORMAT_NV12 = qvdrvFourCC('N', 'V', '1', '2'),
    QVDRV_FORMAT_YUY2 = qvdrvFourCC('Y', 'U', 'Y', '2'),
    QVDRV_FORMAT_P010 = qvdrvFourCC('P', '0', '1', '0'),
};

// Capability bits of the chip device.
enum : uint32_t {
    QVDRV_CAPS_10BIT = 0x2,
    QVDRV_CAPS_DIRECT_PRESENT = 0x8,
};

constexpr uint32_t QVDRV_MAX_OS_DEVICES = 256;
constexpr uint32_t QVDRV_CLIENT_BUFFER_BYTES = 100000;
constexpr uint32_t QVDRV_SERVICE_PATH_LENGTH = 4096;

// Rectangles of this layer: left, right, top, bottom.
struct qvdrv_rect {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

// A picture buffer: a chip resource and the description it was made with.
// Copied freely; the resources belong to whoever holds the record.
struct qvdrv_surface {
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t video_layout;    // resource flag 0x200000
    uint32_t linear_layout;   // resource flag 0x400000
    uint32_t display_layout;  // resource flag 0x4000000
    uint32_t reserved0;
    uint32_t use_shadow;   // information and export describe the shadow
    uint32_t cpu_visible;  // leaves resource flag 0x80 clear
    uint32_t local;        // pool 3 (local video memory), else pool 4
    uint64_t reserved1;
    VPM_RESOURCE_V7Q* resource;
    VPM_RESOURCE_V7Q* shadow;     // linear CPU-visible copy for CPU maps
    VPM_RESOURCE_V7Q* alternate;  // a second resource some owners keep
};

// Request record of the surface operations (zeroed by the caller).
struct qvdrv_surface_param {
    void* vpp_device;
    VPM_RESOURCE_V7Q* old_resource;
    void* cpu_address;  // out (map)
    uint32_t copy;
    uint32_t pitch;  // out (map)
    uint32_t no_copy;
    uint32_t rect_left;
    uint32_t rect_right;  // 0: the surface's width
    uint32_t rect_top;
    uint32_t rect_bottom;  // 0: the surface's height
    uint32_t handle;
    uint32_t offset;
    uint32_t name;
    uint32_t buffer_pitch;
    uint32_t bytes_per_pixel;
    uint32_t buffer_width;
    uint32_t buffer_height;
    uint32_t buffer_format;
    uint32_t want_linear;
    uint32_t want_video;
    uint32_t align;
    uint32_t use_alternate;
    uint32_t kernel_format;
    uint32_t global_name;
    int32_t fd;
    qvdrv_surface surface;
    qvdrv_surface* target;
    uint32_t import_kind;  // 1 dma-buf fd, 2 global name, else kernel handle
    uint32_t check_mode;   // 1 re-create target in place, 2 a new surface into surface
};

struct qvdrv_subpicture {
    VPM_RESOURCE_V7Q* resource;  // null: unused
    qvdrv_rect src_rect;
    qvdrv_rect dst_rect;
};

// The parameters of a present request and what the window back end works
// out for it.
struct qvdrv_present_state {
    qvdrv_surface present_surface;
    uint32_t field;  // 0 frame; bit 1 set: top field, else bottom field
    uint32_t backend_words[3];
    qvdrv_rect src_rect;
    qvdrv_rect dst_rect;
    qvdrv_subpicture subpictures[3];
    uint32_t buffer_width;
    uint32_t buffer_height;
    uint32_t present_format;
    uint32_t direct_present;
};

struct qvdrv_present_param {
    qvdrv_present_state state;
    void* vpp_device;
    uint64_t drawable;
    struct qvdrv_device* device;
};

struct qvdrv_device {
    void* display;           // the X display, null for a device without display
    qvdrv_service* service;  // the video service record
    void* present_vpp;
    uint64_t drawable;
    void* connection;
    void* libraries[32];  // the window-system library block of the DRI3 back end
    uint32_t screen;
    uint32_t display_number;
    int32_t fd;  // owned: closed by destroy_qvdrv_device
    uint32_t screen_width;
    uint32_t screen_height;
    uint32_t dri_prime;
    uint32_t caps;
    qvdrv_present_state present;
    qv_window* window;
};

struct qvdrv_device_param {
    qvdrv_device* device;  // out
    void* display;
    uint32_t screen;
    uint32_t screen_width;   // out
    uint32_t screen_height;  // out
    int32_t fd;              // -1 when the caller has a display
};

struct qvdrv_vpp_param {
    void* vpp_device;  // out
    const void* mode_guid;
    uint32_t width;
    uint32_t height;
};

struct qvdrv_escape_param {
    void* vpp_device;
    void* data;
    uint64_t size;
    uint32_t word0;
    uint32_t word1;
};

// ---- The video OS device and service records.

// One opened GPU: the core's device record, the adapter information and the
// service record that owns it.
struct qvdrv_os_device {
    __SvcDeviceInfoRec info;
    QV_ADAPTER_INFO adapter;
    qvdrv_service* owner;
};

// One engine's allocation-list descriptor, sized on its first reset.
struct qvdrv_alloc_list {
    __SvcAllocListEntry* entries;
    uint32_t count;
};

// The core's service record followed by the video driver's fields. The core
// part's client context is the chip device (the notification hook's target);
// each engine's client word points at its allocation-list descriptor and its
// temporary space is the engine's client buffer.
struct qvdrv_service {
    __ServiceRec core;
    char path[QVDRV_SERVICE_PATH_LENGTH];  // "/tmp/"
    CIL2Device9_v7q* chip_device;
    qvdrv_alloc_list alloc_lists[SVC_MAX_ENGINES];
    uint32_t shared_with_gl;
    qvdrv_os_device* os_device;
};

struct qvdrv_helper_info {
    QV_BUFMGR* bufmgr;  // out
    qvdrv_service* service;
    int32_t fd;              // out
    uint32_t device_handle;  // out
};

// A GL device's records to share (the GL-sharing road of the service set-up).
struct qvdrv_gl_device {
    const __SvcDeviceInfoRec* info;
    const QV_ADAPTER_INFO* adapter;
};

// ---- Process lifetime (library constructor and destructor).
int32_t __videoHelperInitialization(void);
void* __videoHelperDeInitialization(void);
int32_t qvdrv_helper_ref_count(void);
// The OS device in a table slot, or null.
qvdrv_os_device* qvdrv_os_device_at(uint32_t slot);

int32_t __videoHelperInitService(qvdrv_service* service, uint32_t display_number, uint32_t screen, int32_t fd,
                                 const qvdrv_gl_device* gl_device);
int32_t __videoDeInitOSDevice(qvdrv_service* service);
int32_t __videoHelperGetInfo(qvdrv_helper_info* info);
uint32_t qvdrv_notify_hook(__ServiceRec* service, __SvcCmdBufferHookRec* record);
// The submissions of the service's kernel contexts that the GPU stopped on
// a fault, as the kernel counts them (0 when none can be asked).
uint64_t qvdrv_context_faults(qvdrv_service* service);

// ---- Device.
int32_t create_qvdrv_device(qvdrv_device_param* param);
int32_t destroy_qvdrv_device(qvdrv_device* device);
int32_t check_caps_qvdrv_device(qvdrv_device* device, uint32_t bits);
int32_t escape_qvdrv_device(qvdrv_device* device, qvdrv_escape_param* param);
int32_t get_device_fd(qvdrv_device* device);
// The chip device of a device, or null (logged) when there is none.
CIL2Device9_v7q* qvdrv_chip_device(qvdrv_device* device, const char* function, int line);

int32_t create_video_process_device(qvdrv_device* device, qvdrv_vpp_param* param);
int32_t destroy_video_process_device(qvdrv_device* device, void* handle);

int32_t convert_to_qv_format(int32_t format);
