// Texture views, buffer textures and the export of a texture's memory.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct GLContext;
struct RM_RESOURCE_V7Q;
struct TextureObject;

// The view reads the range of its root's resource through a shader view of
// its own; nothing is made while the root has no resource.
void hwTextureViewCreate(GLContext* context, TextureObject* view, TextureObject* origin);
// The texture reads its buffer object's resource; with releaseOnly the
// previous storage goes and nothing takes its place.
void hwTexBuffer(GLContext* context, TextureObject* texture, int releaseOnly);
// The kernel handle of the allocation holding a texture level (GL_TEXTURE,
// its resource made first when missing) or a renderbuffer
// (GL_RENDERBUFFER); 0 when there is none or for any other type.
uint32_t hwTextureExportImage(GLContext* context, void* object, uint32_t type, uint32_t face, uint32_t level);
// Where (face, level) of a texture's resource lies in the allocation
// hwTextureExportImage hands out: its byte offset, row pitch and size, and
// whether the resource is tiled; false when the texture has no resource
// holding that face and level.
struct HwTextureLevelPlace {
    uint32_t offset, pitch, width, height;
    bool tiled;
};
bool hwTextureLevelPlace(const TextureObject* texture, uint32_t face, uint32_t level, HwTextureLevelPlace* place);
// The resource that holds a texture's (face, level), for OpenCL to use in
// place: made when missing and given every level GL holds elsewhere; null
// when the texture has none or the resource lacks that face or level.
RM_RESOURCE_V7Q* hwTextureShareResource(GLContext* context, TextureObject* texture, uint32_t face, uint32_t level);
void hwFillTextureShareHooks(DriverHookTable* table);
