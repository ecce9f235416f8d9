// Operation bodies behind the driver table: surfaces (va_surface.cpp),
// images (va_image.cpp), buffers (va_buffer.cpp), contexts and the picture
// cycle (va_entry_bodies.cpp), and buffer handles, export, subpictures and
// presentation (va_export.cpp).
#pragma once

#include <va/va.h>
#include <va/va_backend.h>

VAStatus qv_create_surfaces_simple(VADriverContextP ctx, int width, int height, int format, int count,
                                   VASurfaceID* surfaces);
VAStatus qv_destroy_surfaces_by_ids(VADriverContextP ctx, VASurfaceID* surfaces, int count);
VAStatus qv_CreateSurfaces2(VADriverContextP ctx, unsigned int format, unsigned int width, unsigned int height,
                            VASurfaceID* surfaces, unsigned int count, VASurfaceAttrib* attribs,
                            unsigned int attribCount);
VAStatus qv_CreateContext(VADriverContextP ctx, VAConfigID config, int width, int height, int flag,
                          VASurfaceID* targets, int count, VAContextID* context);
VAStatus qv_DestroyContext(VADriverContextP ctx, VAContextID context);
VAStatus qv_BeginPicture(VADriverContextP ctx, VAContextID context, VASurfaceID target);
VAStatus qv_RenderPicture(VADriverContextP ctx, VAContextID context, VABufferID* buffers, int count);
VAStatus qv_EndPicture(VADriverContextP ctx, VAContextID context);
VAStatus qv_CreateBuffer(VADriverContextP ctx, VAContextID context, VABufferType type, unsigned int size,
                         unsigned int count, void* data, VABufferID* id);
VAStatus qv_BufferSetNumElements(VADriverContextP ctx, VABufferID id, unsigned int count);
VAStatus qv_MapBuffer(VADriverContextP ctx, VABufferID id, void** data);
VAStatus qv_UnmapBuffer(VADriverContextP ctx, VABufferID id);
VAStatus qv_destroy_buffer_by_id(VADriverContextP ctx, VABufferID id);
VAStatus qv_BufferInfo(VADriverContextP ctx, VABufferID id, VABufferType* type, unsigned int* size,
                       unsigned int* count);
VAStatus qv_AcquireBufferHandle(VADriverContextP ctx, VABufferID id, VABufferInfo* info);
VAStatus qv_ReleaseBufferHandle(VADriverContextP ctx, VABufferID id);
VAStatus qv_PutSurface(VADriverContextP ctx, VASurfaceID surface, void* draw, short srcx, short srcy,
                       unsigned short srcw, unsigned short srch, short destx, short desty, unsigned short destw,
                       unsigned short desth, VARectangle* clips, unsigned int clipCount, unsigned int flags);
VAStatus qv_image_formats(VADriverContextP ctx, VAImageFormat* list, int* count);
VAStatus qv_CreateImage(VADriverContextP ctx, VAImageFormat* format, int width, int height, VAImage* image);
VAStatus qv_DeriveImage(VADriverContextP ctx, VASurfaceID surface, VAImage* image);
VAStatus qv_destroy_image_by_id(VADriverContextP ctx, VAImageID image);
VAStatus qv_GetImage(VADriverContextP ctx, VASurfaceID surface, int x, int y, unsigned int width, unsigned int height,
                     VAImageID image);
VAStatus qv_PutImage2(VADriverContextP ctx, VASurfaceID surface, VAImageID image, int srcX, int srcY, unsigned int srcW,
                      unsigned int srcH, int dstX, int dstY, unsigned int dstW, unsigned int dstH);
VAStatus qv_subpicture_formats(VADriverContextP ctx, VAImageFormat* list, unsigned int* flags, unsigned int* count);
VAStatus qv_CreateSubpicture(VADriverContextP ctx, VAImageID image, VASubpictureID* subpicture);
VAStatus qv_destroy_subpic_by_id(VADriverContextP ctx, VASubpictureID subpicture);
VAStatus qv_SetSubpictureImage(VADriverContextP ctx, VASubpictureID subpicture, VAImageID image);
VAStatus qv_SetSubpictureGlobalAlpha(VADriverContextP ctx, VASubpictureID subpicture, float alpha);
VAStatus qv_AssociateSubpicture2(VADriverContextP ctx, VASubpictureID subpicture, VASurfaceID* targets, int count,
                                 short srcX, short srcY, unsigned short srcW, unsigned short srcH, short dstX,
                                 short dstY, unsigned short dstW, unsigned short dstH, unsigned int flags);
VAStatus qv_DeassociateSubpicture(VADriverContextP ctx, VASubpictureID subpicture, VASurfaceID* targets, int count);
VAStatus qv_LockSurface(VADriverContextP ctx, VASurfaceID surface, unsigned int* fourcc, unsigned int* lumaStride,
                        unsigned int* uStride, unsigned int* vStride, unsigned int* lumaOffset, unsigned int* uOffset,
                        unsigned int* vOffset, unsigned int* bufferName, void** buffer);
VAStatus qv_UnlockSurface(VADriverContextP ctx, VASurfaceID surface);
VAStatus qv_ExportSurfaceHandle(VADriverContextP ctx, VASurfaceID surface, uint32_t memType, uint32_t flags,
                                void* descriptor);
