// A texture's storage moved into a fresh resource of the same description,
// for a shader that must write an image its current resource cannot take:
// every level the resource holds is copied over, a shader view like the
// old one is made on the new resource, and the texture takes both.
#pragma once

#include <cstdint>

struct GLContext;
struct HwContext;
struct TextureObject;

// The creation flag a resource a shader writes as an image gets.
constexpr uint64_t kHwWritableImageFlag = 1ull << 44;

// False, with the texture as it was, when the texture has no resource of
// its own (none, a view's, a drawable's or imported memory), or when the
// new resource, a level's copy or the new view cannot be made. The texture
// units that showed the old view are marked for validation. keepOldContent
// parks the old resource as the texture's old storage instead of freeing it.
bool hwCopyTextureStorage(GLContext* context, HwContext* hw, TextureObject* texture, uint64_t extraFlags,
                          bool keepOldContent);
