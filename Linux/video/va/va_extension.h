// The driver's extension functions for tools and players that talk to it
// beside libva: kernel-mode and user-mode requests and allocation lookups on
// a display libva opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <va/va.h>
#include <va/va_backend.h>

struct qv_driver_data;

// Kernel-mode request types (argument: an array of 32-bit words).
enum : int32_t {
    QV_KM_CREATE_DEVICE = 0,
    QV_KM_DESTROY_DEVICE = 1,
    QV_KM_SCREEN_INFO = 11,
    QV_KM_NOTHING = 14,
    QV_KM_QUERY = 15,
};

// User-mode request types.
enum : int32_t {
    QV_UM_ASYNC_MODE = 0,
    QV_UM_DECODE_RT_OUTPUT = 1,
    QV_UM_CONTEXT_USER_DATA = 2,
    QV_UM_JPEG_SP = 4,
    QV_UM_RESOURCE_MD5 = 5,
    QV_UM_BUFFER_MD5 = 6,
};

// A user-mode request: word A (read as 32 bits by the switches and the id
// of an MD5 request), B, C, D, E, then the context id of a user-data request.
struct qv_um_request {
    uint64_t a;
    uint64_t b;
    int32_t c;
    int32_t d;
    int32_t e;
    uint32_t context_id;
};
static_assert(sizeof(qv_um_request) == 32, "the caller's request record");
// The MD5 requests (types 5 and 6) carry, in place of the context id, the
// 33 bytes that receive the digest's 32 hexadecimal digits and a zero.
// Type 5: A the surface or image id, C bytes a row, D rows. Type 6: B the
// address of the caller's data, C bytes a row, D rows, E the distance
// between rows.
struct qv_um_md5_request {
    uint64_t a;
    uint64_t b;
    int32_t c;
    int32_t d;
    int32_t e;
    char text[33];
};
static_assert(offsetof(qv_um_md5_request, text) == offsetof(qv_um_request, context_id) &&
                  sizeof(qv_um_md5_request) == 64,
              "the caller's digest record");

// vaQVetAllocFromID: the VA id in, the allocation's handle, size and device
// format out, and a last word written as 0.
struct qv_alloc_info {
    uint32_t id;
    uint32_t handle;
    uint32_t width;
    uint32_t height;
    uint32_t format;
    uint32_t reserved;
};
static_assert(sizeof(qv_alloc_info) == 24, "the caller's allocation record");

// An escape: handle, two 32-bit parameters, the data and its size.
struct qv_escape_request {
    uint32_t handle;
    uint32_t word0;
    uint32_t word1;
    void* data;
    uint64_t size;
};
static_assert(sizeof(qv_escape_request) == 32, "the caller's escape record");

// vaQVExtKMFunc: handle, operation and context in; nine result words, the
// codec and frame-structure names (no terminating zero: pass it zeroed) and
// a last result word out.
struct qv_kernel_info {
    uint32_t handle;
    uint32_t operation;
    uint32_t context;
    uint32_t result[9];
    char codec[10];
    char frame_structure[10];
    uint32_t last;
};
static_assert(sizeof(qv_kernel_info) == 72 && offsetof(qv_kernel_info, last) == 68, "the caller's record");

int32_t qv_KMFunc(void** driverData, int32_t type, void* argument);
int32_t qv_UMFunc(VADriverContextP ctx, int32_t type, void* request);
int32_t qv_GetAllocFromID(VADriverContextP ctx, qv_alloc_info* info);
int32_t qv_driver_data_escape(void** driverData, qv_escape_request* request);

extern "C" {
VAStatus vaQVKMFunc(VADisplay dpy, int32_t type, void* argument);
VAStatus vaQVUMFunc(VADisplay dpy, int32_t type, void* request);
VAStatus vaQVetAllocFromID(VADisplay dpy, qv_alloc_info* info);
// The private display: the caller's magic word becomes the handle 100.
int32_t vaQVExtCreate(uint32_t* magic);
uint32_t vaQVExtDestroy(uint32_t handle);
int32_t vaQVExtEscape(qv_escape_request* request);
int32_t vaQVExtKMFunc(qv_kernel_info* info);
}
