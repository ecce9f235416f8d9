// GL context creation and destruction: the driver record's CreateContext and
// DestroyContext, the context record's own creation (ctxCreate), its version
// switch, share-group joining and teardown.
#pragma once

#include <cstdint>

#include "gl/context/dri_records.h"

struct GLContext;
struct GLDevice;
struct DriServices;
struct VisualConfig;
struct CountedMutex;

// What SetVersion receives: the DriContext's version fields.
struct CtxVersionRecord {
    int32_t major, minor;
    int32_t driFlags;
    int32_t profileMask;  // 1 core, 2 compatibility
    uint8_t shared;
    uint8_t reserved;
    uint8_t coreProfile;
    uint8_t pad;
};

// The driver private of a __DRIcontext.
struct DriContext {
    int32_t reserved;
    int32_t driApi;  // as the loader gave it
    GLContext* context;
    CtxVersionRecord version;
    void* immediateBuffers;  // made by the first make-current
};

// The immediate-mode buffer record of a DriContext: the areas and the
// hardware context binding.
struct ImmediateBufferRecord {
    void* areas;
    void* binding;
};

struct CtxRequest {
    int32_t api;  // kApi*
    int32_t major, minor;
};

uint64_t ctxGetDriverFlags(GLContext* context);
