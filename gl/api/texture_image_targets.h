// Which texture an image command writes or reads: the active unit's texture
// of the target (with the cube face), or the context's proxy object for a
// proxy target. The core and GL ES 2.0-3.2 image entries share these; each
// family of commands takes its own set of targets, and a target outside the
// set gives no texture.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>

#include "gl/context/gl_context.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/texture_object.h"

struct ImageTarget {
    TextureObject* texture;  // null: the family does not take the target
    uint32_t face;           // cube face, else 0
    bool proxy;
};

inline bool isCubeFaceTarget(uint32_t target) {
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

inline TextureObject* activeUnitTexture(GLContext* context, TextureTargetIndex index) {
    return boundTexture(context, context->state.texture.activeUnit, index);
}

namespace texture_targets {

inline ImageTarget bound(GLContext* context, TextureTargetIndex index, uint32_t face = 0) {
    return {activeUnitTexture(context, index), face, false};
}
inline ImageTarget proxy(GLContext* context, TextureTargetIndex index) {
    return {proxyTexture(context, index), 0, true};
}

}  // namespace texture_targets

// glTexImage1D and glCompressedTexImage1D.
inline ImageTarget image1DTarget(GLContext* context, uint32_t target) {
    using namespace texture_targets;
    switch (target) {
    case GL_TEXTURE_1D: return bound(context, kTexture1D);
    case GL_PROXY_TEXTURE_1D: return proxy(context, kTexture1D);
    default: return {nullptr, 0, false};
    }
}

// glTexImage2D, glCompressedTexImage2D and glTexImage2DMultisample.
inline ImageTarget image2DTarget(GLContext* context, uint32_t target) {
    using namespace texture_targets;
    if (isCubeFaceTarget(target)) return bound(context, kTextureCubeMap, target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    switch (target) {
    case GL_TEXTURE_2D: return bound(context, kTexture2D);
    case GL_TEXTURE_RECTANGLE: return bound(context, kTextureRectangle);
    case GL_TEXTURE_1D_ARRAY: return bound(context, kTexture1DArray);
    case GL_TEXTURE_2D_MULTISAMPLE: return bound(context, kTexture2DMultisample);
    case GL_PROXY_TEXTURE_2D: return proxy(context, kTexture2D);
    case GL_PROXY_TEXTURE_RECTANGLE: return proxy(context, kTextureRectangle);
    case GL_PROXY_TEXTURE_CUBE_MAP: return proxy(context, kTextureCubeMap);
    case GL_PROXY_TEXTURE_1D_ARRAY: return proxy(context, kTexture1DArray);
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE: return proxy(context, kTexture2DMultisample);
    default: return {nullptr, 0, false};
    }
}

// glTexImage3D, glCompressedTexImage3D and glTexImage3DMultisample.
inline ImageTarget image3DTarget(GLContext* context, uint32_t target) {
    using namespace texture_targets;
    switch (target) {
    case GL_TEXTURE_3D: return bound(context, kTexture3D);
    case GL_TEXTURE_2D_ARRAY: return bound(context, kTexture2DArray);
    case GL_TEXTURE_CUBE_MAP_ARRAY: return bound(context, kTextureCubeMapArray);
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY: return bound(context, kTexture2DMultisampleArray);
    case GL_PROXY_TEXTURE_3D: return proxy(context, kTexture3D);
    case GL_PROXY_TEXTURE_2D_ARRAY: return proxy(context, kTexture2DArray);
    case GL_PROXY_TEXTURE_CUBE_MAP_ARRAY: return proxy(context, kTextureCubeMapArray);
    case GL_PROXY_TEXTURE_2D_MULTISAMPLE_ARRAY: return proxy(context, kTexture2DMultisampleArray);
    default: return {nullptr, 0, false};
    }
}

// glTexSubImage2D, glCompressedTexSubImage2D and glCopyTexSubImage2D.
inline ImageTarget subImage2DTarget(GLContext* context, uint32_t target) {
    using namespace texture_targets;
    if (isCubeFaceTarget(target)) return bound(context, kTextureCubeMap, target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    switch (target) {
    case GL_TEXTURE_2D: return bound(context, kTexture2D);
    case GL_TEXTURE_RECTANGLE: return bound(context, kTextureRectangle);
    case GL_TEXTURE_1D_ARRAY: return bound(context, kTexture1DArray);
    default: return {nullptr, 0, false};
    }
}

// glTexSubImage3D, glCompressedTexSubImage3D and glCopyTexSubImage3D.
inline TextureObject* subImage3DTarget(GLContext* context, uint32_t target) {
    switch (target) {
    case GL_TEXTURE_3D: return activeUnitTexture(context, kTexture3D);
    case GL_TEXTURE_2D_ARRAY: return activeUnitTexture(context, kTexture2DArray);
    case GL_TEXTURE_CUBE_MAP_ARRAY: return activeUnitTexture(context, kTextureCubeMapArray);
    default: return nullptr;
    }
}

// The read-back commands: every target with images but the proxies and the
// buffer and multisample targets; GL_TEXTURE_CUBE_MAP reads face 0.
inline ImageTarget readBackTarget(GLContext* context, uint32_t target) {
    using namespace texture_targets;
    if (isCubeFaceTarget(target)) return bound(context, kTextureCubeMap, target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    switch (target) {
    case GL_TEXTURE_1D: return bound(context, kTexture1D);
    case GL_TEXTURE_2D: return bound(context, kTexture2D);
    case GL_TEXTURE_3D: return bound(context, kTexture3D);
    case GL_TEXTURE_RECTANGLE: return bound(context, kTextureRectangle);
    case GL_TEXTURE_CUBE_MAP: return bound(context, kTextureCubeMap);
    case GL_TEXTURE_1D_ARRAY: return bound(context, kTexture1DArray);
    case GL_TEXTURE_2D_ARRAY: return bound(context, kTexture2DArray);
    case GL_TEXTURE_CUBE_MAP_ARRAY: return bound(context, kTextureCubeMapArray);
    default: return {nullptr, 0, false};
    }
}

// The buffer bound to GL_PIXEL_UNPACK_BUFFER: its name (0 when none) and
// object. Images stored in a display list are client memory inside the
// list: while a list executes no buffer applies to them.
inline const BufferBinding* unpackBufferBinding(GLContext* context) {
    const BufferBindingState* buffers = context->modules.buffers;
    return buffers && !context->executingList ? &buffers->bindings[kBufferPixelUnpack] : nullptr;
}
inline uint32_t unpackBufferName(GLContext* context) {
    const BufferBinding* b = unpackBufferBinding(context);
    return b ? b->name : 0;
}
