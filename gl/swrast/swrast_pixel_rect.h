// Pixel rectangles on the CPU: glDrawPixels, glCopyPixels and the software
// side of glReadPixels described in the context's pixel image (raster
// origin, zoom, directions, clipped extents, the CopyPixels row plan), the
// three direct paths of unsigned-byte RGB(A) into 16-bit colour buffers,
// and the span writers every converted row ends in.
#pragma once

#include <cstdint>

struct GLContext;
struct PixelImage;
struct SwrastRenderbuffer;
struct SwrastFragment;

void swrastDrawPixelsImpl(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                          const void* pixels);
void swrastReadPixelsImpl(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                          uint32_t type, void* pixels);
void swrastCopyPixelsImpl(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format);

void pixelRectSetupDraw(GLContext* context, PixelImage* image, int32_t width, int32_t height, uint32_t format,
                        uint32_t type, const void* pixels);
// `client`: the FormatIndex of (format, type), the destination's.
void pixelRectSetupRead(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t format, uint32_t type, uint32_t client, void* pixels);
// A read's staged part (the read-back copy of width destRowLength and
// height destImageHeight lying at srcX, srcY) into `pixels` under the pack
// state, each pixel where the whole rectangle at (x, y), `width` pixels a
// row, puts it; the pixels outside it are not written. Nothing without a
// staged copy or with one outside the rectangle.
void pixelRectConvertStaged(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width, uint32_t format,
                            uint32_t type, uint32_t client, void* pixels);
void pixelRectSetupCopy(GLContext* context, PixelImage* image, int32_t x, int32_t y, int32_t width, int32_t height,
                        uint32_t format);
// 1 when something remains to be drawn.
int pixelRectClip(GLContext* context, PixelImage* image);
// 1 when something remains to be copied; the source rectangle must
// already be clipped to the read buffer.
int pixelRectPlanCopy(GLContext* context, PixelImage* image);
void pixelRectDrawRows(GLContext* context, int32_t width, int32_t height, uint32_t format, uint32_t type,
                       const void* pixels);
void swrastDrawPixelsRgbDither16(GLContext* context, PixelImage* image);
void swrastDrawPixelsRgbaAlphaTest16(GLContext* context, PixelImage* image);
void swrastDrawPixelsRgb16(GLContext* context, PixelImage* image);

// The span writers: writer(context, image, row, unused), one call per
// converted source row.
void swrastZoomSpanWriter1(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastZoomSpanWriter3(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastZoomSpanWriter5(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastZoomSpanWriter7(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastZoomSpanWriterEntry2(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastZoomSpanWriterEntry4(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastZoomSpanWriterEntry6(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastZoomSpanWriterEntry8(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter1(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter2(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter5(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter6(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter13(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter14(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter15(GLContext* context, PixelImage* image, const void* row, void* unused);
void swrastRenderbufferWriter16(GLContext* context, PixelImage* image, const void* row, void* unused);
// The pixel-fragment function: texturing with the raster coordinates, fog
// with the raster distance, then the fragment tests.
void swrastPixelFragment(GLContext* context, SwrastRenderbuffer* rb, const SwrastFragment* fragment);
