// The context's image units: what glBindImageTexture binds to each unit
// for image loads and stores in shaders (texture, level, layers, access,
// format), and the check every image-unit binding passes.
#pragma once

#include <cstdint>

struct GLContext;
struct TextureObject;

constexpr uint32_t kImageUnitCount = 16;

struct ImageUnitBinding {
    TextureObject* texture;  // null when unbound
    int32_t level;
    uint8_t layered;  // GL_TRUE when all layers are bound
    int32_t layer;
    uint32_t access;       // GL_READ_ONLY, GL_WRITE_ONLY or GL_READ_WRITE
    uint32_t format;       // the GL image format
    uint32_t formatIndex;  // FormatIndex of the format
    int32_t hwFormatClass;
    int32_t bindingCache;  // -1 after every change
    void* hwExtra;         // the hardware layer's side record
    uint32_t unit;         // the record's own unit number
};
