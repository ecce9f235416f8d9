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

// The deferred bitmaps of a board that gathers glBitmap calls into one
// 1-bit image of the draw target (bottom row first, rows of rowPitch bytes,
// the leftmost pixel in each byte's top bit), drawn by the next glFlush.
constexpr uint32_t kHwBitmapOverlayBoard = 27;
constexpr int32_t kHwBitmapOverlayMaxWidth = 1920, kHwBitmapOverlayMaxHeight = 1080;

struct BitmapOverlay {
    int32_t width, height;
    uint32_t rowPitch;  // ((width + 31) >> 5) * 4 bytes
    uint8_t* data;      // height x rowPitch bytes
    uint8_t drawing;    // the flush's own glBitmap is drawing the overlay
    uint8_t pending;    // bits gathered since the last flush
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

// The flush's first step: a pending overlay is drawn with one glBitmap at
// the target's lower-left pixel (the raster position set through a 640 x 480
// orthographic space, then placed there), then cleared; the matrices, the
// raster position and the unpack state are kept.
void hwDrawBitmapOverlay(GLContext* context);
// At context destruction.
void hwBitmapOverlayDestroy(GLContext* context);

void hwFillBitmapHooks(DriverHookTable* table);
