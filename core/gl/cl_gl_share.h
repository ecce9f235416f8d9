// What the OpenCL driver and the GL side of the same process exchange to
// share GL buffers, textures and renderbuffers: the table of query
// functions the GL side fills for a sharing context, and the records those
// functions read and write. Both sides are built from this one header.
#pragma once

#include <cstddef>
#include <cstdint>

struct RM_RESOURCE_V7Q;

// What a context that shares with GL asks the GL implementation about the
// GL context's device: the display (or share group) and the GL context in,
// the GL device's adapter description (240 bytes), its kernel-interface
// device record (280 bytes) and the GL share handle out.
struct ClGLDeviceInfoRequest {
    void* display;
    void* glContext;
    const void* adapterInfo;   // out
    const void* deviceRecord;  // out
    void* shareHandle;         // out
};
static_assert(sizeof(ClGLDeviceInfoRequest) == 40);

// A GL buffer: its name in; its size, its chip resource and a dma-buf file
// descriptor of the resource's memory (-1 when none could be made) out. The
// OpenCL driver opens the memory on its own device file through the
// descriptor, since GL made it on another, and closes the descriptor.
struct ClGLBufferRecord {
    uint32_t name;
    int32_t dmaBufFd;
    uint64_t size;
    RM_RESOURCE_V7Q* resource;
};
static_assert(sizeof(ClGLBufferRecord) == 24 && offsetof(ClGLBufferRecord, size) == 8);

// A level of a GL texture: name, target and level in; its format, layers,
// highest level, size, the texture's chip resource and a dma-buf file
// descriptor of the resource's memory (as for a buffer) out.
struct ClGLTextureRecord {
    uint32_t name;
    uint32_t target;
    uint32_t level;
    uint32_t internalFormat;
    uint32_t type;
    uint32_t layers;
    uint32_t highestLevel;
    int32_t dmaBufFd;
    uint64_t width, height, depth;
    RM_RESOURCE_V7Q* resource;
};
static_assert(sizeof(ClGLTextureRecord) == 64 && offsetof(ClGLTextureRecord, dmaBufFd) == 28 &&
              offsetof(ClGLTextureRecord, width) == 32 && offsetof(ClGLTextureRecord, resource) == 56);

// A GL renderbuffer: name in; its format, size, chip resource and a dma-buf
// file descriptor of its memory out.
struct ClGLRenderbufferRecord {
    uint32_t name;
    uint32_t internalFormat;
    uint32_t type;
    int32_t dmaBufFd;
    uint64_t width, height;
    RM_RESOURCE_V7Q* resource;
};
static_assert(sizeof(ClGLRenderbufferRecord) == 40 && offsetof(ClGLRenderbufferRecord, dmaBufFd) == 12 &&
              offsetof(ClGLRenderbufferRecord, width) == 16 && offsetof(ClGLRenderbufferRecord, resource) == 32);

// Result codes of the query functions.
enum : int {
    CLGL_OK = 0,
    CLGL_OUT_OF_MEMORY = 3,
    CLGL_INVALID_OBJECT = 4,
    CLGL_INVALID_MIP_LEVEL = 5,
    CLGL_INVALID_FORMAT = 6,
    CLGL_INVALID_SHARE_GROUP = 7,
};

// The query functions the GL implementation hands a sharing context (the
// OpenCL driver zeroes the table and sets isEgl before the GL side fills
// it).
struct ClGLInterface {
    uint32_t isEgl;
    int (*getDeviceInfo)(ClGLDeviceInfoRequest* request);
    int (*getBufferInfo)(void* shareHandle, ClGLBufferRecord* record);
    int (*getTextureInfo)(void* shareHandle, ClGLTextureRecord* record);
    int (*getRenderbufferInfo)(void* shareHandle, ClGLRenderbufferRecord* record);
};
static_assert(sizeof(ClGLInterface) == 40);
static_assert(offsetof(ClGLInterface, getDeviceInfo) == 8);
static_assert(offsetof(ClGLInterface, getRenderbufferInfo) == 32);

// The GL side's entry that fills the table: 0, or a result code.
using ClGLInitializeInterfaceFn = int (*)(ClGLInterface* table);
