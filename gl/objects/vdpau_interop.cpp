// The NV_vdpau_interop commands: VDPAU video and output surfaces of the
// system's VDPAU driver registered with GL, their memory imported once, and
// while mapped each surface plane shown as level 0 of an application
// texture.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/dispatch/unsupported_targets.h"
#include "gl/context/name_table.h"
#include "gl/context/dri_services.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/format_index.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/context/named_object.h"
#include "gl/objects/texture_image.h"
#include "gl/objects/texture_image_validation.h"
#include "gl/objects/texture_level.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

constexpr GLenum kSurfaceStateNv = 0x86EB;       // GL_SURFACE_STATE_NV
constexpr GLenum kSurfaceRegisteredNv = 0x86FD;  // GL_SURFACE_REGISTERED_NV
constexpr GLenum kSurfaceMappedNv = 0x8700;      // GL_SURFACE_MAPPED_NV
constexpr GLenum kWriteDiscardNv = 0x88BE;       // GL_WRITE_DISCARD_NV
constexpr uint32_t kVdpauSurfaceExtFunction = 4094;
constexpr uint32_t kVdpauSurfaceMap = 1;
constexpr uint32_t kMaxPlanes = 4;

using VdpauGetProcAddress = int (*)(uint32_t device, uint32_t functionId, void** function);
using VdpauSurfaceExt = int (*)(uint32_t device, uint32_t operation, void* record);

}  // namespace

// One registered surface. Each registered texture is held (a reference)
// until the registration is undone, so deleting its name meanwhile leaves
// the record nothing freed to reach.
struct VdpauSurfaceRecord {
    NamedObject head;
    VdpauSurfaceImport import;
    uint32_t state;   // GL_SURFACE_REGISTERED_NV or GL_SURFACE_MAPPED_NV
    uint32_t access;  // 0 until glVDPAUSurfaceAccessNV
    uint8_t outputSurface;
    uint32_t textureCount;
    TextureObject* textures[kMaxPlanes];
    uint8_t planeMappedBefore[kMaxPlanes];
};

namespace {

GLContext* current() { return glCurrentContext(); }

bool initialised(const GLContext* context) { return context->vdpauDevice != 0 && context->vdpauGetProcAddress; }

VdpauSurfaceRecord* findSurface(GLContext* context, GLvdpauSurfaceNV handle) {
    NameTable* table = context->names.vdpauSurfaces;
    if (!table || handle <= 0 || handle > GLvdpauSurfaceNV(UINT32_MAX)) return nullptr;
    void* object = nullptr;
    if (!nameTableLookup(context, table, uint32_t(handle), &object)) return nullptr;
    return static_cast<VdpauSurfaceRecord*>(object);
}

void resetFace0(GLContext* context, TextureObject* texture, bool hardware) {
    for (uint32_t level = 0; level < texture->levelCount; ++level) {
        TextureImage* image = textureImage(texture, 0, level);
        if (!image) continue;
        resetTextureImageLevel(image);
        if (hardware && context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, 0, level);
    }
}

// The GL format of plane k: output surfaces one BGRA or RGB10_A2 plane,
// video surfaces two luma planes (R8) and two chroma planes (RG8).
uint32_t planeFormat(const VdpauSurfaceRecord& surface, uint32_t plane) {
    if (surface.outputSurface) return surface.import.surfaceFormat ? GL_RGB10_A2 : GL_BGRA;
    return plane < 2 ? GL_R8 : GL_RG8;
}

uint32_t planeBitsPerPixel(uint32_t format) {
    switch (format) {
    case GL_R8: return 8;
    case GL_RG8: return 16;
    default: return 32;
    }
}

void mapSurfaceToTexture(GLContext* context, VdpauSurfaceRecord* surface, TextureObject* texture, uint32_t plane) {
    texture->storageFaceCount = 1;
    const uint32_t format = planeFormat(*surface, plane);
    uint8_t sized = 0;
    const FormatIndex index = formatIndexFromFormatType(format, GL_UNSIGNED_BYTE, &sized);
    if (!ensureTextureFace(context, texture, 0) || texture->levelCount == 0) return;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    resetFace0(context, texture, true);
    const int32_t width = surface->import.planeWidth[plane];
    const int32_t height = surface->import.planeHeight[plane];
    const uint32_t target = textureIndexToTarget(texture->targetIndex);
    if (!validateTexImage(context, target, 0, GL_RGBA, width, height, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0)) return;
    // GL_BGRA is no internal format of desktop GL: a BGRA plane reports
    // GL_RGBA8, as any texture of that layout does.
    const uint32_t internalFormat = format == GL_BGRA ? GL_RGBA8 : format;
    defineTextureImageLevel(context, texture, 0, 0, internalFormat, index, textureStorageFormat(context, index), width,
                            height, 1, 0, 0);
    if (texture->levelDirtyMask) texture->levelDirtyMask[0] &= ~1u;
    auto* record = static_cast<TextureImportRecord*>(texture->vdpauPlane);
    if (!record) {
        record = static_cast<TextureImportRecord*>(calloc(1, sizeof(TextureImportRecord)));
        if (!record) {
            glRecordErrorIn(context, kGLOutOfMemory);
            return;
        }
        texture->vdpauPlane = record;
    }
    record->handle = surface->import.kernelHandle;
    record->width = uint32_t(width);
    record->height = uint32_t(height);
    record->layout[0] = uint32_t(surface->import.planePitch[plane]);
    record->layout[1] = 0;  // the VDPAU driver exports linear memory
    record->layout[2] = uint32_t(surface->import.planeOffset[plane]);
    record->layout[3] = planeBitsPerPixel(format);
    record->reopen = surface->planeMappedBefore[plane] ? 0 : 1;
    texture->vdpauMapped = 1;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    computeTextureMipmapRange(context, texture);
    if (context->hooks.AllocTexImage2D) context->hooks.AllocTexImage2D(context, texture, 0, 0);
    for (BufferUserNode* node = texture->framebufferUsers; node; node = node->next)
        if (auto* framebuffer = static_cast<FramebufferObject*>(node->item)) invalidateFramebufferObject(framebuffer);
    markTextureUnitsChanged(context, texture);
    ++texture->changeSerial;
    surface->planeMappedBefore[plane] = 1;
}

// hardware: false at context teardown, where the textures' storage goes
// with them.
void unmapSurfaceFromTexture(GLContext* context, TextureObject* texture, bool hardware) {
    texture->vdpauMapped = 0;
    texture->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
    resetFace0(context, texture, hardware);
    free(texture->vdpauPlane);
    texture->vdpauPlane = nullptr;
    if (hardware) {
        markTextureUnitsChanged(context, texture);
        ++texture->changeSerial;
    }
}

void unmapSurface(GLContext* context, VdpauSurfaceRecord* surface, bool hardware) {
    for (uint32_t k = 0; k < surface->textureCount; ++k)
        if (surface->textures[k]) unmapSurfaceFromTexture(context, surface->textures[k], hardware);
    surface->state = kSurfaceRegisteredNv;
}

// The textures leave the registration: mutable again, and let go.
void releaseTextures(GLContext* context, VdpauSurfaceRecord* surface) {
    for (uint32_t k = 0; k < surface->textureCount; ++k) {
        TextureObject* texture = surface->textures[k];
        if (!texture) continue;
        surface->textures[k] = nullptr;
        texture->params.immutable = 0;
        texture->params.immutableLevels = 0;
        textureDropReference(context, texture);
    }
}

void unregisterSurface(GLContext* context, VdpauSurfaceRecord* surface) {
    if (surface->state == kSurfaceMappedNv) unmapSurface(context, surface, true);
    releaseTextures(context, surface);
    const uint32_t name = surface->head.name;
    NameTable* table = context->names.vdpauSurfaces;
    if (freeVdpauSurfaceCallback(context, surface) && table) nameTableStore(context, table, name, nullptr);
}

// The registration's failures after the import: it is given back.
GLvdpauSurfaceNV refuseRegistration(GLContext* context, VdpauSurfaceRecord* surface, uint32_t error) {
    glRecordErrorIn(context, error);
    releaseTextures(context, surface);
    if (context->services.releaseImportedBuffer) context->services.releaseImportedBuffer(context, &surface->import);
    free(surface);
    return 0;
}

GLvdpauSurfaceNV registerSurface(const void* vdpSurface, GLenum target, GLsizei count, const GLuint* names,
                                 bool output) {
    GLContext* context = current();
    if (!context) return 0;
    if (!initialised(context)) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return 0;
    }
    if (target != GL_TEXTURE_2D && target != GL_TEXTURE_RECTANGLE) {
        glRecordErrorIn(context, kGLInvalidEnum);
        return 0;
    }
    if (count != (output ? 1 : 4) || !names) {
        glRecordErrorIn(context, kGLInvalidValue);
        return 0;
    }
    NameTable* table = context->names.vdpauSurfaces;
    auto* surface = static_cast<VdpauSurfaceRecord*>(calloc(1, sizeof(VdpauSurfaceRecord)));
    if (!table || !surface) {
        free(surface);
        glRecordErrorIn(context, kGLOutOfMemory);
        return 0;
    }
    surface->import.surface = uint64_t(reinterpret_cast<uintptr_t>(vdpSurface));
    surface->outputSurface = output ? 1 : 0;
    // A surface whose memory could not be imported is no error.
    if (!context->services.importVdpauSurface || !context->services.importVdpauSurface(context, &surface->import) ||
        !surface->import.kernelHandle) {
        free(surface);
        return 0;
    }
    const uint32_t format = surface->import.surfaceFormat;
    if (output ? (format != 0 && format != 2) : format > 1)
        return refuseRegistration(context, surface, kGLInvalidValue);
    const TextureTargetIndex index = textureTargetToIndex(target);
    for (GLsizei k = 0; k < count; ++k) {
        void* object = nullptr;
        auto* texture = nameTableLookup(context, context->names.textures, names[k], &object)
                            ? static_cast<TextureObject*>(object)
                            : nullptr;
        if (!texture || texture->targetIndex != index || texture->params.immutable)
            return refuseRegistration(context, surface, kGLInvalidOperation);
        texture->params.immutable = 1;
        texture->params.immutableLevels = 1;
        textureTakeReference(context, texture);
        surface->textures[k] = texture;
    }
    const uint32_t name = nameTableGen(context, table, 1);
    if (!name || !nameTableStore(context, table, name, surface)) {
        if (name) nameTableDeleteRange(context, table, name, 1);
        return refuseRegistration(context, surface, kGLOutOfMemory);
    }
    surface->head.name = name;
    surface->state = kSurfaceRegisteredNv;
    surface->textureCount = uint32_t(count);
    return GLvdpauSurfaceNV(name);
}

// The first pass of a map or unmap: every handle registered and in the
// state the command expects, or nothing is done.
bool checkSurfaces(GLContext* context, GLsizei count, const GLvdpauSurfaceNV* handles, uint32_t wanted) {
    if (!initialised(context) || !handles) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    }
    if (count < 0) {
        glRecordErrorIn(context, kGLInvalidValue);
        return false;
    }
    for (GLsizei i = 0; i < count; ++i) {
        const VdpauSurfaceRecord* surface = findSurface(context, handles[i]);
        if (!surface) {
            glRecordErrorIn(context, kGLInvalidValue);
            return false;
        }
        if (surface->state != wanted) {
            glRecordErrorIn(context, kGLInvalidOperation);
            return false;
        }
    }
    return true;
}

}  // namespace

bool freeVdpauSurfaceCallback(GLContext* context, void* record) {
    auto* surface = static_cast<VdpauSurfaceRecord*>(record);
    // At context teardown a surface still registered gives its textures
    // back; their storage goes with them.
    if (surface->state == kSurfaceMappedNv) unmapSurface(context, surface, false);
    releaseTextures(context, surface);
    if (context->names.vdpauSurfaces && surface->head.name)
        nameTableDeleteRange(context, context->names.vdpauSurfaces, surface->head.name, 1);
    if (context->services.releaseImportedBuffer) context->services.releaseImportedBuffer(context, &surface->import);
    namedObjectFree(&surface->head);
    return true;
}

void implVDPAUInitNV(const void* device, const void* getProcAddress) {
    GLContext* context = current();
    if (!context) return;
    if (!device || !getProcAddress) return glRecordErrorIn(context, kGLInvalidValue);
    if (context->vdpauDevice || context->vdpauGetProcAddress) return glRecordErrorIn(context, kGLInvalidOperation);
    context->vdpauDevice = uint32_t(reinterpret_cast<uintptr_t>(device));
    context->vdpauGetProcAddress = const_cast<void*>(getProcAddress);
}

void implVDPAUFiniNV() {
    GLContext* context = current();
    if (!context) return;
    if (!initialised(context)) return glRecordErrorIn(context, kGLInvalidOperation);
    NameTable* table = context->names.vdpauSurfaces;
    if (!table) return;
    // Every registered surface, through the list of names in use (each
    // unregistration changes the list: start again from its head).
    for (;;) {
        VdpauSurfaceRecord* found = nullptr;
        for (NameRange* range = table->ranges; range && !found; range = range->next)
            for (uint32_t i = 0; i < range->count && !found; ++i) {
                void* object = nullptr;
                if (nameTableLookup(context, table, range->first + i, &object))
                    found = static_cast<VdpauSurfaceRecord*>(object);
            }
        if (!found) return;
        unregisterSurface(context, found);
    }
}

GLvdpauSurfaceNV implVDPAURegisterVideoSurfaceNV(const void* surface, GLenum target, GLsizei count,
                                                 const GLuint* names) {
    return registerSurface(surface, target, count, names, false);
}

GLvdpauSurfaceNV implVDPAURegisterOutputSurfaceNV(const void* surface, GLenum target, GLsizei count,
                                                  const GLuint* names) {
    return registerSurface(surface, target, count, names, true);
}

GLboolean implVDPAUIsSurfaceNV(GLvdpauSurfaceNV handle) {
    GLContext* context = current();
    if (!context) return GL_FALSE;
    if (!initialised(context)) {
        glRecordErrorIn(context, kGLInvalidOperation);
        return GL_FALSE;
    }
    return findSurface(context, handle) ? GL_TRUE : GL_FALSE;
}

void implVDPAUUnregisterSurfaceNV(GLvdpauSurfaceNV handle) {
    GLContext* context = current();
    if (!context) return;
    if (!initialised(context)) return glRecordErrorIn(context, kGLInvalidOperation);
    VdpauSurfaceRecord* surface = findSurface(context, handle);
    if (!surface) return glRecordErrorIn(context, kGLInvalidValue);
    unregisterSurface(context, surface);
}

void implVDPAUGetSurfaceivNV(GLvdpauSurfaceNV handle, GLenum pname, GLsizei count, GLsizei* length, GLint* values) {
    GLContext* context = current();
    if (!context) return;
    if (!initialised(context)) return glRecordErrorIn(context, kGLInvalidOperation);
    if (pname != kSurfaceStateNv) return glRecordErrorIn(context, kGLInvalidEnum);
    const VdpauSurfaceRecord* surface = findSurface(context, handle);
    if (!surface || count < 1 || !values) return glRecordErrorIn(context, kGLInvalidValue);
    values[0] = GLint(surface->state);
    if (length) *length = 1;
}

void implVDPAUSurfaceAccessNV(GLvdpauSurfaceNV handle, GLenum access) {
    GLContext* context = current();
    if (!context) return;
    if (!initialised(context)) return glRecordErrorIn(context, kGLInvalidOperation);
    VdpauSurfaceRecord* surface = findSurface(context, handle);
    const bool known =
        access == GL_READ_ONLY || access == GL_WRITE_ONLY || access == kWriteDiscardNv || access == GL_READ_WRITE;
    if (!surface || !known) return glRecordErrorIn(context, kGLInvalidValue);
    if (surface->state == kSurfaceMappedNv) return glRecordErrorIn(context, kGLInvalidOperation);
    surface->access = access;
}

void implVDPAUMapSurfacesNV(GLsizei count, const GLvdpauSurfaceNV* handles) {
    GLContext* context = current();
    if (!context || !checkSurfaces(context, count, handles, kSurfaceRegisteredNv)) return;
    auto getProc = reinterpret_cast<VdpauGetProcAddress>(context->vdpauGetProcAddress);
    for (GLsizei i = 0; i < count; ++i) {
        VdpauSurfaceRecord* surface = findSurface(context, handles[i]);
        // A handle given twice is mapped once.
        if (!surface || surface->state == kSurfaceMappedNv) continue;
        // The VDPAU driver brings the exported memory up to date; when it
        // fails the surfaces mapped so far stay mapped.
        void* function = nullptr;
        if (getProc(context->vdpauDevice, kVdpauSurfaceExtFunction, &function) != 0 || !function) return;
        uint32_t record[25] = {};
        record[0] = uint32_t(surface->import.surface);
        if (reinterpret_cast<VdpauSurfaceExt>(function)(context->vdpauDevice, kVdpauSurfaceMap, record) != 0) return;
        for (uint32_t k = 0; k < surface->textureCount; ++k)
            if (surface->textures[k]) mapSurfaceToTexture(context, surface, surface->textures[k], k);
        surface->state = kSurfaceMappedNv;
    }
}

void implVDPAUUnmapSurfacesNV(GLsizei count, const GLvdpauSurfaceNV* handles) {
    GLContext* context = current();
    if (!context || !checkSurfaces(context, count, handles, kSurfaceMappedNv)) return;
    for (GLsizei i = 0; i < count; ++i) {
        VdpauSurfaceRecord* surface = findSurface(context, handles[i]);
        if (surface && surface->state == kSurfaceMappedNv) unmapSurface(context, surface, true);
    }
}
