// Image commands of a queue: reads, writes, copies between images and
// between an image and a buffer, maps and unmaps, fills. Every data move is
// a blit of the chip layer on the queue's server: between the image's
// resource and a staging resource over host memory, between two images, or
// (copies between an image and a buffer) the 2D engine's row copies
// between the image and the buffer's own resource, so that those run on
// the GPU in the queue's order like every other command and never wait on
// the host; fills clear the image's render-target views. While a blit
// runs, the image's resource takes the format that copies its bits
// unchanged (a NaN payload of a half float stays as it is), and gets its
// own format back afterwards.
#include <cstdlib>
#include <cstring>

#include "core/chip/blt_2d.h"
#include "core/chip/hw_format_table.h"
#include "core/chip/rm_blt.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/gl/clear_view.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "opencl/runtime/clrt_platform.h"

namespace {

constexpr uint32_t kImage1DArray = 0x800;
constexpr uint32_t kImage2DArray = 0x1000;
constexpr uint32_t kImage3D = 0x10;
constexpr uint32_t kPoolLocal = 2;

RM_RESOURCE_V7Q* resourceOf(const ClMemObject* image, uint32_t position) {
    const ClDeviceImage* record = clrtDeviceImageOf(image, position);
    return record && record->resource ? record->resource->resource : nullptr;
}

// The image side of a blit: first subresource, their count and the box.
struct ImageSide {
    uint32_t subresource, count;
    CIL2_BOX box;
};

int32_t i32(size_t v) { return int32_t(uint32_t(v)); }

// The one subresource of an image that is not an array: 0, or for an image
// of a GL texture the texture's level of its layer (a cube map's face).
uint32_t singleSubresource(const ClMemObject* image, const RM_RESOURCE_V7Q* resource) {
    if (image->glObjectType != CL_GL_OBJECT_TEXTURE2D && image->glObjectType != CL_GL_OBJECT_TEXTURE3D) return 0;
    const uint32_t mips = resource && resource->MipLevels ? resource->MipLevels : 1;
    return image->glMipLevel + image->glCubeFace * mips;
}

ImageSide imageSide(const ClMemObject* image, const RM_RESOURCE_V7Q* resource, const size_t* o, const size_t* r) {
    const int32_t x = i32(o[0]), y = i32(o[1]), z = i32(o[2]);
    const int32_t w = i32(r[0]), h = i32(r[1]), d = i32(r[2]);
    const uint32_t sub = singleSubresource(image, resource);
    switch (image->kind) {
    case kImage1DArray: return ImageSide{uint32_t(o[1]), uint32_t(r[1]), CIL2_BOX{x, 0, x + w, 1, 0, 1}};
    case kImage2DArray: return ImageSide{uint32_t(o[2]), uint32_t(r[2]), CIL2_BOX{x, y, x + w, y + h, 0, 1}};
    case kImage3D: return ImageSide{sub, 1, CIL2_BOX{x, y, x + w, y + h, z, z + d}};
    default: return ImageSide{sub, 1, CIL2_BOX{x, y, x + w, y + h, 0, 1}};
    }
}

// The staging box: the region with its origin at 0.
CIL2_BOX stagingBox(const ClMemObject* image, const size_t* r) {
    const int32_t w = i32(r[0]), h = i32(r[1]), d = i32(r[2]);
    if (image->kind == kImage1DArray) return CIL2_BOX{0, 0, w, 1, 0, 1};
    if (image->kind == kImage3D) return CIL2_BOX{0, 0, w, h, 0, d};
    return CIL2_BOX{0, 0, w, h, 0, 1};
}

// A staging resource over host memory of the region's shape: a 3D image's
// slices as depth, every other image's layers as layers; null when it cannot
// be made (pitches past 32 bits included).
ClrtResourceBlock* createStaging(CIL2Server_v7q* server, const ClMemObject* image, const RM_RESOURCE_V7Q* like,
                                 const size_t* region, uint64_t rowPitch, uint64_t slicePitch, const void* host) {
    if (rowPitch > UINT32_MAX || slicePitch > UINT32_MAX) return nullptr;
    const bool volume = image->kind == kImage3D;
    const bool rows = image->kind == kImage1DArray;
    const uint32_t width = uint32_t(region[0]);
    const uint32_t height = rows ? 1 : uint32_t(region[1]);
    const uint32_t layers = volume ? 1 : uint32_t(rows ? region[1] : region[2]);
    const uint32_t depth = volume ? uint32_t(region[2]) : 1;
    if (!width || !height || !layers || !depth) return nullptr;
    auto* infos = static_cast<RM_PREALLOC_PACKED_INFO_V7Q*>(std::calloc(layers, sizeof(RM_PREALLOC_PACKED_INFO_V7Q)));
    if (!infos) return nullptr;
    for (uint32_t layer = 0; layer < layers; ++layer) {
        infos[layer].Width = width;
        infos[layer].Height = height;
        infos[layer].Depth = depth;
        infos[layer].CpuAddress = uint64_t(uintptr_t(host)) + layer * slicePitch;
        infos[layer].RowPitch = uint32_t(rowPitch);
        infos[layer].SlicePitch = uint32_t(slicePitch);
    }
    const ClrtStagingShape shape{like->Dimension, like->Format, width, height, depth, 1, layers};
    int32_t error = CL_SUCCESS;
    ClrtResourceBlock* block = clrtCreateHostStaging(server, shape, infos, &error);
    std::free(infos);
    return block;
}

// One blit with the images' resources in their bit-exact copy formats.
cl_int blit(CIL2Server_v7q* server, RM_RESOURCE_V7Q* source, uint32_t sourceSub, const CIL2_BOX& sourceBox,
            RM_RESOURCE_V7Q* destination, uint32_t destinationSub, const CIL2_BOX& destinationBox, uint32_t count) {
    RMARG_BLT_V7Q arg{};
    arg.pSrc = source;
    arg.pDst = destination;
    arg.srcSubresource = sourceSub;
    arg.dstSubresource = destinationSub;
    arg.subresourceCount = count;
    arg.srcBox = sourceBox;
    arg.dstBox = destinationBox;
    const CORE_STATUS status = rmBlt_v7q(server, &arg, nullptr);
    cmClearOpenCLOnlyFlags(server->pService);
    return status == CORE_OK ? CL_SUCCESS : CL_OUT_OF_HOST_MEMORY;
}

// The resource in its bit-exact copy format for as long as this lives.
class BitExactFormat {
public:
    explicit BitExactFormat(RM_RESOURCE_V7Q* resource) : resource_(resource), own_(resource->Format) {
        resource_->Format = Hw_Surf_Format(clrtBitExactCopyFormat(own_));
    }
    ~BitExactFormat() { resource_->Format = own_; }
    BitExactFormat(const BitExactFormat&) = delete;
    BitExactFormat& operator=(const BitExactFormat&) = delete;

private:
    RM_RESOURCE_V7Q* resource_;
    Hw_Surf_Format own_;
};

// Between host memory and the image: staging over the host memory, one
// blit (toHost: image to staging).
cl_int hostBlit(ClDeviceQueue* dq, const ClMemObject* image, RM_RESOURCE_V7Q* resource, const size_t* origin,
                const size_t* region, uint64_t rowPitch, uint64_t slicePitch, const void* host, bool toHost) {
    if (!region[0] || !region[1] || !region[2]) return CL_SUCCESS;
    BitExactFormat exact(resource);
    ClrtResourceBlock* staging = createStaging(dq->server, image, resource, region, rowPitch, slicePitch, host);
    if (!staging) return CL_OUT_OF_HOST_MEMORY;
    const ImageSide side = imageSide(image, resource, origin, region);
    const CIL2_BOX box = stagingBox(image, region);
    const cl_int status =
        toHost ? blit(dq->server, resource, side.subresource, side.box, staging->resource, 0, box, side.count)
               : blit(dq->server, staging->resource, 0, box, resource, side.subresource, side.box, side.count);
    clrtDestroyResourceBlock(dq->server, staging);
    return status;
}

bool isConverted(const ClMemObject* image) {
    return std::memcmp(&image->format, &image->storageFormat, sizeof image->format) != 0;
}

// A read the caller does not wait for may sit behind a wait the GPU has not
// passed (a user event): the image is copied on the GPU into a resource of
// the region's shape in memory the CPU can map, whose rows reach the host
// memory once the queue's fence after the copy is reached. A staging over
// the host memory would be filled by the CPU at once, before the commands
// the read waits for ran.
cl_int deferredRead(ClDeviceQueue* dq, const ClMemObject* image, RM_RESOURCE_V7Q* resource, const size_t* origin,
                    const size_t* region, uint64_t rowPitch, uint64_t slicePitch, void* host) {
    if (!region[0] || !region[1] || !region[2]) return CL_SUCCESS;
    if (region[0] > UINT32_MAX || region[1] > UINT32_MAX || region[2] > UINT32_MAX) return CL_OUT_OF_HOST_MEMORY;
    BitExactFormat exact(resource);
    const bool volume = image->kind == kImage3D, rows = image->kind == kImage1DArray;
    const uint32_t width = uint32_t(region[0]), height = rows ? 1 : uint32_t(region[1]);
    const uint32_t layers = volume ? 1 : uint32_t(rows ? region[1] : region[2]);
    const uint32_t depth = volume ? uint32_t(region[2]) : 1;
    RMARG_CALC_V7Q calc{};
    calc.Flags = RM_FLAG_KEEP_LINEAR;
    calc.SubResourceCount = layers;
    calc.Depth = depth;
    calc.Dimension = resource->Dimension;
    calc.Format = resource->Format;
    calc.bMultipleSubresources = layers > 1;
    ClrtResourceBlock* block = clrtAllocResourceBlock(dq->server, &calc);
    auto* read = static_cast<ClrtPendingImageRead*>(std::calloc(1, sizeof(ClrtPendingImageRead)));
    if (!block || !read) {
        std::free(block);
        std::free(read);
        return CL_OUT_OF_HOST_MEMORY;
    }
    RM_RESOURCE_V7Q* s = block->resource;
    s->Pool = kPoolLocal;
    s->Dimension = resource->Dimension;
    s->Width = width;
    s->Height = height;
    s->Depth = depth;
    s->MipLevels = 1;
    s->ArraySize = layers;
    s->SubResourceCount = layers;
    s->SampleCount = 1;
    s->Flags = RM_FLAG_KEEP_LINEAR;
    s->Format = resource->Format;
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = s;
    if (rmCreateResource_v7q(dq->server, &create) != CORE_OK) {
        clrtDestroyResourceBlock(dq->server, block);
        std::free(read);
        return CL_MEM_OBJECT_ALLOCATION_FAILURE;
    }
    const ImageSide side = imageSide(image, resource, origin, region);
    const cl_int status =
        blit(dq->server, resource, side.subresource, side.box, s, 0, stagingBox(image, region), side.count);
    read->block = block;
    // The bytes of a row as the blit leaves them: pixels of the resource's
    // own format, as a blocking read's staging receives them.
    read->rowBytes = uint64_t(width) * (isConverted(image) ? image->storageElementSize : image->elementSize);
    read->rowPitch = rowPitch;
    read->slicePitch = slicePitch;
    read->height = height;
    read->depth = depth;
    read->layers = layers;
    // A failed copy still retires its staging after the queue's fence, but
    // gives the host nothing.
    clrtRetireImageReadStaging(dq, read, status == CL_SUCCESS ? host : nullptr);
    return status;
}

// The bracket of an image command: the end only once the body succeeded.
template <typename Body>
cl_int bracketed(ClCommandQueue* queue, cl_bool blocking, cl_uint numEvents, const cl_event* waitList, ClEvent* event,
                 Body&& body) {
    ClDeviceQueue* deviceQueue = queue->deviceQueue;
    if (!deviceQueue) return CL_OUT_OF_HOST_MEMORY;
    clrtCommandBegin(queue, deviceQueue, blocking, numEvents, waitList, event);
    const cl_int status = body(deviceQueue);
    if (status != CL_SUCCESS) return status;
    return clrtCommandEnd(queue, deviceQueue, blocking, numEvents, waitList, event);
}

// Pitches of a region packed without gaps; a 1D array's layers are rows.
void densePitches(const ClMemObject* image, const size_t* region, size_t* rowPitch, size_t* slicePitch) {
    *rowPitch = region[0] * image->elementSize;
    *slicePitch = image->kind == kImage1DArray ? *rowPitch : *rowPitch * region[1];
}

// The memory a mapping hands out is the application's own when the image
// keeps its pixels there unconverted.
bool mapsHostMemory(const ClMemObject* image) { return (image->flags & CL_MEM_USE_HOST_PTR) && !isConverted(image); }

// The buffer's resource and where the object starts in it; false for a
// buffer with no storage on the device (a GL buffer not acquired).
bool bufferSideOf(const ClMemObject* buffer, uint32_t position, RM_RESOURCE_V7Q** resource, uint64_t* start) {
    const auto* record =
        buffer->deviceResources ? static_cast<ClDeviceMem*>(buffer->deviceResources[position]) : nullptr;
    if (!record) return false;
    *resource = record->viewOf ? record->viewOf->resource : record->resource;
    *start = record->offset;
    return *resource != nullptr;
}

// Bytes of one pixel as the 2D engine moves it.
uint32_t engineElementBytes(const RM_RESOURCE_V7Q* resource) {
    if (resource->Format == HSF_S8_UINT_D32_FLOAT) return 4;
    return resource->Format < HSF_FORMAT_COUNT ? BitCountTable[resource->Format] / 8 : 0;
}

// Where a copy's buffer rows lie: the resource, the first row's byte in it
// and the pitches.
struct BufferRows {
    RM_RESOURCE_V7Q* resource;
    uint64_t first, rowPitch, slicePitch;
};

// The region of the image and the buffer's rows (slices, or a 1D array's
// layers, slicePitch apart) as the 2D engine's row copies on the GPU: one
// request per layer, a volume's slices in one. Rows must start on whole
// pixels. toBuffer picks the direction.
cl_int engineRows(ClDeviceQueue* dq, const ClMemObject* image, RM_RESOURCE_V7Q* resource, const BufferRows& b,
                  const size_t* origin, const size_t* region, bool toBuffer) {
    const bool rows = image->kind == kImage1DArray, volume = image->kind == kImage3D;
    const bool arrayed = rows || image->kind == kImage2DArray;
    const uint64_t layers = rows ? region[1] : arrayed ? region[2] : 1;
    const uint32_t mips = resource->MipLevels ? resource->MipLevels : 1;
    const uint32_t sub = singleSubresource(image, resource);
    // The chip layer addresses buffers with 32-bit offsets and pitches.
    uint64_t last = 0;
    if (__builtin_mul_overflow(b.slicePitch, (volume ? region[2] : layers) - 1, &last) ||
        __builtin_add_overflow(last, b.first, &last) || last > UINT32_MAX || b.rowPitch > UINT32_MAX ||
        b.slicePitch > UINT32_MAX)
        return CL_OUT_OF_RESOURCES;
    for (uint64_t layer = 0; layer < layers; ++layer) {
        const int32_t x = i32(origin[0]), w = i32(region[0]);
        CIL2_BOX box = rows     ? CIL2_BOX{x, 0, x + w, 1, 0, 1}
                       : volume ? CIL2_BOX{x,
                                           i32(origin[1]),
                                           x + w,
                                           i32(origin[1] + region[1]),
                                           i32(origin[2]),
                                           i32(origin[2] + region[2])}
                                : CIL2_BOX{x, i32(origin[1]), x + w, i32(origin[1] + region[1]), 0, 1};
        RM_BLT_BUFFER_IMAGE arg{};
        arg.pSrc = b.resource;
        arg.pDst = resource;
        arg.arraySlice = arrayed ? uint32_t(origin[rows ? 1 : 2] + layer) : sub / mips;
        arg.mipLevel = arrayed ? 0 : sub % mips;
        arg.srcOffset = uint32_t(b.first + layer * b.slicePitch);
        arg.pBox = &box;
        arg.bufferRowPitch = uint32_t(b.rowPitch);
        arg.bufferSlicePitch = volume ? uint32_t(b.slicePitch) : 0;
        const CORE_STATUS done =
            toBuffer ? rmBltImageToBuffer(dq->server, &arg, nullptr) : rmBltBufferToImage(dq->server, &arg, nullptr);
        cmClearOpenCLOnlyFlags(dq->server->pService);
        if (done != CORE_OK) return CL_OUT_OF_HOST_MEMORY;
    }
    return CL_SUCCESS;
}

// Byte copies of every row between the buffer's rows and the same rows of
// a staging buffer from its byte 0 (one copy when the rows are packed).
cl_int stagingRows(ClDeviceQueue* dq, const BufferRows& b, RM_RESOURCE_V7Q* staging, uint64_t rowBytes,
                   uint64_t rowCount, uint64_t sliceCount, bool toBuffer) {
    const bool packed = b.rowPitch == rowBytes && b.slicePitch == rowBytes * rowCount;
    if (packed) {
        const uint64_t bytes = rowBytes * rowCount * sliceCount;
        return toBuffer ? clrtBufferBlt(dq->server, staging, b.resource, 0, b.first, bytes)
                        : clrtBufferBlt(dq->server, b.resource, staging, b.first, 0, bytes);
    }
    for (uint64_t z = 0; z < sliceCount; ++z)
        for (uint64_t y = 0; y < rowCount; ++y) {
            const uint64_t at = z * b.slicePitch + y * b.rowPitch;
            const cl_int status = toBuffer ? clrtBufferBlt(dq->server, staging, b.resource, at, b.first + at, rowBytes)
                                           : clrtBufferBlt(dq->server, b.resource, staging, b.first + at, at, rowBytes);
            if (status != CL_SUCCESS) return status;
        }
    return CL_SUCCESS;
}

// The region of the image and the buffer's rows (rowPitch apart, slices or
// a 1D array's layers slicePitch apart, from `offset` of the object), all
// GPU work: the engine's row copies, through staging GPU memory of the
// rows' shape from a 256-byte base when a row would start inside a pixel
// (OpenCL allows any buffer offset; the engine addresses whole pixels).
cl_int copyRows(ClDeviceQueue* dq, const ClMemObject* image, const ClMemObject* buffer, uint32_t position,
                const size_t* origin, const size_t* region, uint64_t offset, uint64_t rowPitch, uint64_t slicePitch,
                bool toBuffer) {
    if (!region[0] || !region[1] || !region[2]) return CL_SUCCESS;
    RM_RESOURCE_V7Q* resource = resourceOf(image, position);
    BufferRows b{nullptr, 0, rowPitch, slicePitch};
    uint64_t start = 0;
    if (!resource || !bufferSideOf(buffer, position, &b.resource, &start)) return CL_INVALID_MEM_OBJECT;
    if (__builtin_add_overflow(start, offset, &b.first)) return CL_OUT_OF_RESOURCES;
    BitExactFormat exact(resource);
    // The engine's rows are of its own pixels; an image it would move in
    // pixels of another size than the application's is not copied.
    const uint32_t e = engineElementBytes(resource);
    if (e == 0 || e != (isConverted(image) ? image->storageElementSize : image->elementSize))
        return CL_INVALID_OPERATION;
    if (b.first % e == 0 && rowPitch % e == 0 && slicePitch % e == 0)
        return engineRows(dq, image, resource, b, origin, region, toBuffer);
    const bool rows = image->kind == kImage1DArray;
    const uint64_t rowCount = rows ? 1 : region[1];
    const uint64_t sliceCount = rows ? region[1] : region[2];
    const uint64_t rowBytes = uint64_t(region[0]) * e;
    uint64_t span = 0;
    if (__builtin_mul_overflow(slicePitch, sliceCount - 1, &span) ||
        __builtin_add_overflow(span, rowPitch * (rowCount - 1) + rowBytes, &span))
        return CL_OUT_OF_RESOURCES;
    ClDeviceMem* staging = clrtCreateReadStagingBuffer(dq, span);
    if (!staging) return CL_OUT_OF_HOST_MEMORY;
    // The staging rows keep the buffer's pitches from byte 0; pitches that
    // are no whole pixels cannot be addressed there either.
    const BufferRows s{staging->resource, 0, rowPitch, slicePitch};
    cl_int status = CL_SUCCESS;
    if (rowPitch % e || slicePitch % e) {
        status = CL_INVALID_OPERATION;
    } else if (toBuffer) {
        status = engineRows(dq, image, resource, s, origin, region, true);
        if (status == CL_SUCCESS) status = stagingRows(dq, b, staging->resource, rowBytes, rowCount, sliceCount, true);
    } else {
        status = stagingRows(dq, b, staging->resource, rowBytes, rowCount, sliceCount, false);
        if (status == CL_SUCCESS) status = engineRows(dq, image, resource, s, origin, region, false);
    }
    clrtRetireStagingBuffer(dq, staging, nullptr);
    return status;
}

}  // namespace

extern "C" {

cl_int clrtReadImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                     const size_t* region, size_t rowPitch, size_t slicePitch, void* host, cl_uint numEvents,
                     const cl_event* waitList, ClEvent* event) {
    RM_RESOURCE_V7Q* resource = resourceOf(image, queue->deviceIndex);
    if (!resource) return CL_INVALID_MEM_OBJECT;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        if (!blocking) return deferredRead(dq, image, resource, origin, region, rowPitch, slicePitch, host);
        return hostBlit(dq, image, resource, origin, region, rowPitch, slicePitch, host, true);
    });
}

cl_int clrtWriteImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                      const size_t* region, size_t rowPitch, size_t slicePitch, const void* host, cl_uint numEvents,
                      const cl_event* waitList, ClEvent* event) {
    RM_RESOURCE_V7Q* resource = resourceOf(image, queue->deviceIndex);
    if (!resource) return CL_INVALID_MEM_OBJECT;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        return hostBlit(dq, image, resource, origin, region, rowPitch, slicePitch, host, false);
    });
}

cl_int clrtCopyImage(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination, const size_t* sourceOrigin,
                     const size_t* destinationOrigin, const size_t* region, cl_uint numEvents, const cl_event* waitList,
                     ClEvent* event) {
    RM_RESOURCE_V7Q* from = resourceOf(source, queue->deviceIndex);
    RM_RESOURCE_V7Q* to = resourceOf(destination, queue->deviceIndex);
    if (!from || !to) return CL_INVALID_MEM_OBJECT;
    return bracketed(queue, CL_FALSE, numEvents, waitList, event, [&](ClDeviceQueue* dq) -> cl_int {
        if (!region[0] || !region[1] || !region[2]) return CL_SUCCESS;
        BitExactFormat exactFrom(from);
        // One image copied onto itself is swapped once.
        const Hw_Surf_Format toFormat = to->Format;
        if (to != from) to->Format = Hw_Surf_Format(clrtBitExactCopyFormat(toFormat));
        const ImageSide a = imageSide(source, from, sourceOrigin, region);
        const ImageSide b = imageSide(destination, to, destinationOrigin, region);
        const cl_int status = blit(dq->server, from, a.subresource, a.box, to, b.subresource, b.box, a.count);
        if (to != from) to->Format = toFormat;
        return status;
    });
}

cl_int clrtCopyImageToBuffer(ClCommandQueue* queue, ClMemObject* image, ClMemObject* buffer, const size_t* origin,
                             const size_t* region, size_t offset, size_t size, cl_uint numEvents,
                             const cl_event* waitList, ClEvent* event) {
    // The extended form copies into a shared buffer's own allocation, which
    // needs the import of shared resources the runtime does not have.
    if (region[0] == 0xFFFFFFFF) return CL_INVALID_OPERATION;
    if (!resourceOf(image, queue->deviceIndex)) return CL_INVALID_MEM_OBJECT;
    size_t rowPitch = 0, slicePitch = 0;
    densePitches(image, region, &rowPitch, &slicePitch);
    return clrtCopyImageBufferRows(queue, image, buffer, origin, region, offset, size ? rowPitch : 0, slicePitch, 1,
                                   numEvents, waitList, event);
}

cl_int clrtCopyBufferToImage(ClCommandQueue* queue, ClMemObject* buffer, ClMemObject* image, size_t offset, size_t size,
                             const size_t* origin, const size_t* region, cl_uint numEvents, const cl_event* waitList,
                             ClEvent* event) {
    if (!resourceOf(image, queue->deviceIndex)) return CL_INVALID_MEM_OBJECT;
    size_t rowPitch = 0, slicePitch = 0;
    densePitches(image, region, &rowPitch, &slicePitch);
    return clrtCopyImageBufferRows(queue, image, buffer, origin, region, offset, size ? rowPitch : 0, slicePitch, 0,
                                   numEvents, waitList, event);
}

cl_int clrtCopyImageBufferRows(ClCommandQueue* queue, ClMemObject* image, ClMemObject* buffer, const size_t* origin,
                               const size_t* region, size_t offset, size_t rowPitch, size_t slicePitch, int toBuffer,
                               cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    if (!resourceOf(image, queue->deviceIndex)) return CL_INVALID_MEM_OBJECT;
    return bracketed(queue, CL_FALSE, numEvents, waitList, event, [&](ClDeviceQueue* dq) -> cl_int {
        // A copy of no bytes moves nothing.
        if (rowPitch == 0) return CL_SUCCESS;
        return copyRows(dq, image, buffer, queue->deviceIndex, origin, region, offset, rowPitch, slicePitch,
                        toBuffer != 0);
    });
}

cl_int clrtMapImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, cl_map_flags, const size_t* origin,
                    const size_t* region, size_t* rowPitch, size_t* slicePitch, cl_uint numEvents,
                    const cl_event* waitList, ClEvent* event, void** mapped, void** deviceMapping) {
    RM_RESOURCE_V7Q* resource = resourceOf(image, queue->deviceIndex);
    if (!resource || !image->levels) return CL_INVALID_MEM_OBJECT;
    const uint64_t f = isConverted(image) ? image->storageElementSize : image->elementSize;
    const ClImageLevel& level = image->levels[0][0];
    const uint64_t P = level.storageRowPitch, S = level.storageSlicePitch;
    const uint64_t x = origin[0], y = origin[1], z = origin[2];
    const uint64_t w = region[0], h = region[1], d = region[2];
    const bool rows = image->kind == kImage1DArray;
    const bool layered = rows || image->kind == kImage2DArray || image->kind == kImage3D;
    // The region lies inside the image (the API checked it), so none of
    // these reach past the image's own size.
    const uint64_t u = rows ? y * S + f * x : y * P + z * S + f * x;
    const uint64_t bytes = (image->kind == kImage3D || image->kind == kImage2DArray) ? S * d : rows ? S * h : P * h;
    const bool owned = !mapsHostMemory(image);
    const cl_int failed =
        (image->flags & (CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR)) ? CL_OUT_OF_HOST_MEMORY : CL_MAP_FAILURE;
    return bracketed(queue, blocking, numEvents, waitList, event, [&](ClDeviceQueue* dq) -> cl_int {
        uint8_t* memory =
            owned ? static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1)) : static_cast<uint8_t*>(image->hostPtr) + u;
        if (!memory) return CL_OUT_OF_HOST_MEMORY;
        if (w && h && d) {
            BitExactFormat exact(resource);
            ClrtResourceBlock* staging = createStaging(dq->server, image, resource, region, P, S, memory);
            if (!staging) {
                if (owned) std::free(memory);
                return CL_OUT_OF_HOST_MEMORY;
            }
            const ImageSide side = imageSide(image, resource, origin, region);
            const cl_int status = blit(dq->server, resource, side.subresource, side.box, staging->resource, 0,
                                       stagingBox(image, region), side.count);
            clrtDestroyResourceBlock(dq->server, staging);
            if (status != CL_SUCCESS) {
                if (owned) std::free(memory);
                return failed;
            }
        }
        *rowPitch = P;
        if (slicePitch) *slicePitch = layered ? S : 0;
        *mapped = memory;
        if (deviceMapping) *deviceMapping = nullptr;
        return CL_SUCCESS;
    });
}

cl_int clrtUnmapImage(ClCommandQueue* queue, ClMemObject* image, void* mapped, cl_uint numEvents,
                      const cl_event* waitList, ClEvent* event) {
    RM_RESOURCE_V7Q* resource = resourceOf(image, queue->deviceIndex);
    if (!resource) return CL_INVALID_MEM_OBJECT;
    ClMapRecord* map = nullptr;
    for (uint32_t i = 0; i < image->mapCount && !map; ++i)
        if (image->maps[i].mappedPtr == mapped) map = &image->maps[i];
    if (!map) return CL_INVALID_VALUE;
    // A converted image's mapping hands the application a pointer into its
    // own memory; the device's pixels are in the block the map made.
    void* data = isConverted(image) ? map->devicePtr : mapped;
    const size_t origin[3] = {size_t(map->origin[0]), size_t(map->origin[1]), size_t(map->origin[2])};
    const size_t region[3] = {size_t(map->region[0]), size_t(map->region[1]), size_t(map->region[2])};
    const uint64_t rowPitch = map->offsetOrRowPitch;
    const uint64_t slicePitch = map->sizeOrSlicePitch ? map->sizeOrSlicePitch : rowPitch * region[1];
    // An unmap never blocks: behind a user event not set yet it would wait
    // for the application that has still to set it. The write-back's
    // staging over the mapping is filled by the CPU at once, so the memory
    // the mapping owns may go as soon as the copy is written.
    return bracketed(queue, CL_FALSE, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        // Every mapping is written back, read-only ones included.
        const cl_int status = hostBlit(dq, image, resource, origin, region, rowPitch, slicePitch, data, false);
        if (!mapsHostMemory(image)) std::free(data);
        return status;
    });
}

void clrtFreeOwnedImageMappings(ClMemObject* image, uint32_t position) {
    if (mapsHostMemory(image)) return;
    const bool converted = isConverted(image);
    for (uint32_t i = 0; i < image->mapCount; ++i) {
        ClMapRecord& map = image->maps[i];
        if (map.deviceIndex != position) continue;
        std::free(converted ? map.devicePtr : map.mappedPtr);
        map.devicePtr = nullptr;
        if (!converted) map.mappedPtr = nullptr;
    }
}

cl_int clrtFillImage(ClCommandQueue* queue, ClMemObject* image, const void* fillColor, const size_t* origin,
                     const size_t* region, cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    ClDeviceImage* record = clrtDeviceImageOf(image, queue->deviceIndex);
    if (!record || !record->resource || !record->rtvLists) return CL_INVALID_MEM_OBJECT;
    const RM_RESOURCE_V7Q* resource = record->resource->resource;
    return bracketed(queue, CL_FALSE, numEvents, waitList, event, [&](ClDeviceQueue* dq) {
        uint32_t colour[4];
        std::memcpy(colour, fillColor, sizeof colour);
        RM_CLEAR_ARG_V7Q clear{};
        clrtPackFillValue(resource, ~uint64_t(0), ~uint64_t(0), colour, &clear);
        const bool rows = image->kind == kImage1DArray;
        const int32_t x = i32(origin[0]), y = i32(origin[1]), w = i32(region[0]), h = i32(region[1]);
        clear.Rect = rows ? CIL2_RECT{x, 0, x + w, 1} : CIL2_RECT{x, y, x + w, y + h};
        uint64_t firstLayer = 0, lastLayer = 1, firstSlice = 0, lastSlice = 1;
        if (rows)
            firstLayer = origin[1], lastLayer = origin[1] + region[1];
        else if (image->kind == kImage2DArray)
            firstLayer = origin[2], lastLayer = origin[2] + region[2];
        else
            firstSlice = origin[2], lastSlice = origin[2] + region[2];
        const ClrtRtvList& base = record->rtvLists[0][0];
        const bool whole = uint32_t(clear.Rect.right - clear.Rect.left) == base.width &&
                           uint32_t(clear.Rect.bottom - clear.Rect.top) == (rows ? 1 : base.height);
        clear.Flags = RM_CLEAR_PREPARE_COMPRESSED | (whole ? uint32_t(RM_CLEAR_WHOLE_SUBRESOURCE) : 0u);
        for (uint64_t layer = firstLayer; layer < lastLayer && layer < image->sliceCount; ++layer) {
            const ClrtRtvList& list = record->rtvLists[layer][0];
            for (uint64_t slice = firstSlice; slice < lastSlice && slice < list.depth; ++slice) {
                // A slice without a view has nothing to clear with.
                if (!list.views[slice]) continue;
                clear.pView = list.views[slice];
                // A clear the chip layer refuses (it could not reach the
                // image's memory) leaves the fill undone: the command
                // fails with what a refused blit of the other image
                // commands answers, rather than report pixels it never
                // wrote.
                if (rmClearRenderTargetView_v7q(dq->server, &clear, nullptr) != CORE_OK) return CL_OUT_OF_HOST_MEMORY;
            }
        }
        return CL_SUCCESS;
    });
}

}  // extern "C"
