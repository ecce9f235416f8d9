// glBitmap on the chip: the bitmap becomes a one-byte-per-texel texture
// (kept in a per-context cache when small), and one quad over the bitmap's
// rectangle is drawn through the context's own commands while the fragment
// stage is in bitmap mode: it fetches the texel under each fragment and
// keeps only the fragments of set bits, in the raster colour.
#pragma once

#include <cstdint>

struct BufferObject;
struct DriverHookTable;
struct GLContext;
struct HwContext;
struct HwResourceBlock;
struct RM_VIEW_V7Q;

// The cache keeps up to this many bitmaps of at most 32 x 32 (fewer than 32
// each way to be added); it is looked in only once it is full.
constexpr uint32_t kHwBitmapCacheLimit = 512;
constexpr int32_t kHwBitmapCacheSize = 32;

struct BitmapCacheEntry {
    int32_t width, height;
    RM_VIEW_V7Q* view;
    HwResourceBlock* texture;
    uint8_t* texels;  // width x height bytes, 255 for a set bit: the key
    BitmapCacheEntry* next;
};

// The context's cache, newest first.
struct HwBitmapCache {
    BitmapCacheEntry* head;
    uint32_t count;
};

// DriverHookTable::Bitmap. The bitmap is client memory, or an offset into
// the unpack buffer when one is given. 1, or 0 when the unpack buffer cannot
// be read; the GL side advances the raster position either way.
intptr_t hwBitmapMeta(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap,
                      BufferObject* unpackBuffer, float xorig, float yorig, float xmove, float ymove);
// The cached bitmap of this size and these expanded texels, or null.
BitmapCacheEntry* hwBitmapCacheLookup(HwContext* hw, int32_t width, int32_t height, const uint8_t* texels);
// At context destruction.
void hwBitmapCacheDestroy(HwContext* hw);

void hwFillBitmapHooks(DriverHookTable* table);
