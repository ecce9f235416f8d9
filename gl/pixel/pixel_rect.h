// The pixel rectangles: glDrawPixels, glReadPixels, glCopyPixels and
// glBitmap after their entry checks, the switch of the pixel-path table
// around each, the drawing and copying runs with the pixel zoom, the read
// rectangle clipped to the read framebuffer, and the GPU meta paths
// (textured quad, accumulation).
#pragma once

#include <cmath>
#include <cstdint>

struct GLContext;
struct PixelImage;
struct BufferObject;

// Pixel operation modes.
enum : int32_t {
    kPixelOpDraw = 1,
    kPixelOpRead = 2,
    kPixelOpCopy = 3,
    kPixelOpBitmap = 4,
};

// The pixel-path entries of the hook table and the software-raster table
// (slots 7 to 10).
using PixelPathDrawPixels = intptr_t (*)(GLContext* context, int32_t width, int32_t height, uint32_t format,
                                         uint32_t type, const void* pixels);
using PixelPathReadPixels = int (*)(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height,
                                    uint32_t format, uint32_t type, uint32_t formatIndex, void* pixels,
                                    uint8_t* direct);
using PixelPathCopyPixels = intptr_t (*)(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height,
                                         uint32_t format);
using PixelPathBitmap = intptr_t (*)(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap,
                                     BufferObject* unpackBuffer, float xorig, float yorig, float xmove, float ymove);
enum : int {
    kPixelPathDrawPixels = 7,
    kPixelPathReadPixels = 8,
    kPixelPathCopyPixels = 9,
    kPixelPathBitmap = 10,
};
// The entry in slot `slot` of the active pixel-path table (null when none).
void* pixelPathEntry(GLContext* context, int slot);

// The window pixel of a bitmap's lower-left corner on one axis (GL window
// coordinates): the floor of the raster position less the bitmap's origin,
// where a position less than 1/256 of a pixel short of a pixel's edge counts
// as on it. The transform's rounding leaves such positions (242 through a
// 400-pixel orthographic projection arrives as 241.99998). Kept within
// +-2^30 (a far-away or NaN position draws nothing either way).
inline int64_t bitmapCornerPixel(double position, double origin) {
    constexpr double kFar = 1073741824.0;
    const double corner = std::floor(position - origin + 1.0 / 256.0);
    return corner > -kFar ? (corner < kFar ? int64_t(corner) : int64_t(kFar)) : -int64_t(kFar);
}

// The operations behind the commands.
void implDrawPixels(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                    const void* pixels);
void implCopyPixels(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t copyType,
                    uint32_t format);
void implBitmap(GLContext* context, int32_t width, int32_t height, const uint8_t* bitmap, float xorig, float yorig,
                float xmove, float ymove);
void implAccum(GLContext* context, uint32_t op, float value);

// Selects the table of the mode (reads: the hook table; bitmaps: the hook
// table in GL_RENDER, else the software table; draws and copies: the
// software table) and tells the hardware layer; pixelOpEnd frees the
// read-back copy and always leaves the hook table selected.
void pixelOpBegin(GLContext* context, int32_t mode, uint32_t format, int32_t width, int32_t height);
void pixelOpEnd(GLContext* context, int32_t mode);
// No imaging operation, no post-convolution or post-colour-matrix scale
// and bias, an identity colour matrix and no pack swap: a read may take
// the copy as it is.
bool readDirectAllowed(GLContext* context);

// The read framebuffer's and the draw framebuffer's size (a framebuffer
// object's own, else its drawable's; 0 x 0 without one), and whether a
// window-system framebuffer's drawable is y-inverted.
void pixelReadFramebufferSize(GLContext* context, int32_t* width, int32_t* height);
void pixelDrawFramebufferSize(GLContext* context, int32_t* width, int32_t* height);
bool pixelReadInverted(const GLContext* context);
bool pixelDrawInverted(const GLContext* context);

// Drawing and copying runs (the software set-ups fill the drawing fields
// first). SetupDraw builds a pipeline from memory to a framebuffer
// destination and runs it, SetupCopy one from framebuffer rows.
void pixelImageSetupDraw(GLContext* context, PixelImage* image, uint32_t destinationKind);
void pixelImageSetupCopy(GLContext* context, PixelImage* image);
// Clips (srcX, srcY, width, height) to the read framebuffer, moving the
// destination skips by what is cut from the left and the first rows; 0
// when nothing is left.
int pixelImageClipToReadBuffer(GLContext* context, PixelImage* image);
// zoomRuns from zoomX: source-pixel steps when shrinking, destination
// columns per source pixel when magnifying; at most the table's 2,048
// entries are written.
void pixelZoomRuns(GLContext* context, PixelImage* image);
void drawRowsDirect(GLContext* context, PixelImage* image);
void drawRowsOneStage(GLContext* context, PixelImage* image);
void drawRowsTwoStages(GLContext* context, PixelImage* image);
void drawRowsChain(GLContext* context, PixelImage* image);
void drawRowsConvolve(GLContext* context, PixelImage* image);
void copyRowsDirect(GLContext* context, PixelImage* image);
void copyRowsOneStage(GLContext* context, PixelImage* image);
void copyRowsTwoStages(GLContext* context, PixelImage* image);
void copyRowsChain(GLContext* context, PixelImage* image);
void copyRowsConvolve(GLContext* context, PixelImage* image);
void copyRowsTwoSided(GLContext* context, PixelImage* image, int32_t stageCount);
// Makes the read framebuffer's rectangle (read as `format`,
// GL_UNSIGNED_BYTE) the image's source: the read-back copy of the ReadPixels
// entry of the active table, tight rows of `width` pixels, the pixels
// outside the read surface zero. False (GL_OUT_OF_MEMORY recorded when a
// copy could not be made) when nothing could be read: the source is then
// empty (no data, width and height 0). The caller lays the source out.
bool pixelImageReadFramebuffer(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width,
                               int32_t height, uint32_t format);

// Whether the hardware layer lets DrawPixels (kPixelOpDraw) or CopyPixels
// (kPixelOpCopy) of colour formats try the textured quad; it sets them when
// it makes its context (both off until then).
bool pixelMetaPathAllowed(GLContext* context, int32_t mode);

// Window coordinates to normalized device coordinates through the
// viewport, scaled by w.
void ndcXFromWindow(GLContext* context, float* out, float w, float windowX);
void ndcYFromWindow(GLContext* context, float* out, float w, float windowY);
// The meta texture (unit 7, GL_TEXTURE_2D) and the key of its last upload:
// the same key updates it, another re-specifies it.
struct NameTable;
// The quad's texture lives in a name table of its own: made in the
// application's, it would take a name the application may bind without
// generating it (GL lets a compatibility context do so), and the next
// rectangle would then overwrite that texture.
struct PixelMetaTexture {
    NameTable* names;
    uint32_t name;
    int32_t width, height;
    uint32_t internalFormat, type;
};
PixelMetaTexture* pixelMetaTextureOf(GLContext* context);
int createPixelOpTexture(GLContext* context);
void deletePixelOpTexture(GLContext* context);
// glDrawPixels (draw 1, x and y 0) and glCopyPixels (draw 0, no pixels) of
// colour formats as one textured quad at the raster position; 0 when the
// caller must take the ordinary path.
int drawPixelsAsTexturedQuad(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                             uint32_t type, const void* pixels, int draw);
