// Image commands: reads and writes, copies between images and between an
// image and a buffer, fills and maps, each through the enqueue frame to the
// queue's device, with the region and pitch rules of each image kind.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "opencl/cl_enqueue.h"
#include "opencl/cl_image.h"

namespace {

constexpr uint32_t kImage2D = 0x8;
constexpr uint32_t kImage3D = 0x10;
constexpr uint32_t kImage1D = 0x200;
constexpr uint32_t kImage1DArray = 0x800;
constexpr uint32_t kImage2DArray = 0x1000;
constexpr uint32_t kImage1DBuffer = 0x2000;

// The application's extended copy record: a first region word of this value
// makes the second the record's address.
constexpr size_t kExtendedRegion = 0xFFFFFFFF;
struct ExtendedCopy {
    uint8_t blitParameters[152];
    uint64_t imageRegion[3];
    uint64_t bufferExtent[3];
};
static_assert(sizeof(ExtendedCopy) == 200);

// The lowest address a record can lie at: the first page is never mapped
// (the kernel's floor for mappings is at least one page), so an address
// below it is a small number given as an address, not a record.
constexpr uintptr_t kLowestRecordAddress = 4096;

// Copies the record at `address` (any alignment: the application's bytes).
// An address no record can lie at (null, inside the first page, or one
// whose 200 bytes would wrap past the top of the address space) is refused.
bool extendedCopyAt(size_t address, ExtendedCopy* out) {
    if (address < kLowestRecordAddress || address > UINTPTR_MAX - sizeof(ExtendedCopy)) return false;
    std::memcpy(out, reinterpret_cast<const void*>(uintptr_t(address)), sizeof(ExtendedCopy));
    return true;
}

// origin + region within [0, limit], without a sum that could wrap.
bool within(size_t origin, size_t region, uint64_t limit) { return origin <= limit && region <= limit - origin; }

// The region rule of the image's kind.
bool regionFits(const ClMemObject* image, const size_t* o, const size_t* r) {
    const ClImageLevel& l = image->levels[0][0];
    const uint64_t W = l.width, H = l.height, D = l.depth, A = image->sliceCount;
    switch (image->kind) {
    case kImage1D: return o[1] == 0 && o[2] == 0 && r[1] == 1 && r[2] == 1 && within(o[0], r[0], W);
    case kImage1DArray: return o[2] == 0 && r[2] == 1 && within(o[0], r[0], W) && within(o[1], r[1], A);
    case kImage2D: return o[2] == 0 && r[2] == 1 && within(o[0], r[0], W) && within(o[1], r[1], H);
    case kImage2DArray: return within(o[0], r[0], W) && within(o[1], r[1], H) && within(o[2], r[2], A);
    case kImage3D: return within(o[0], r[0], W) && within(o[1], r[1], H) && within(o[2], r[2], D);
    default: return within(o[0], r[0], W);
    }
}

bool hostMayAccess(const ClMemObject* mem, bool reads, bool writes) {
    return !((reads && (mem->flags & (CL_MEM_HOST_WRITE_ONLY | CL_MEM_HOST_NO_ACCESS))) ||
             (writes && (mem->flags & (CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS))));
}

// a x b x c, false when it does not fit 64 bits.
bool product(uint64_t a, uint64_t b, uint64_t c, uint64_t* out) {
    uint64_t ab = 0;
    return !__builtin_mul_overflow(a, b, &ab) && !__builtin_mul_overflow(ab, c, out);
}

// Pitches of 0 take their defaults; a pitch shorter than the region's row
// or slice is refused, as is one whose default does not fit.
bool resolvePitches(const ClMemObject* image, const size_t* region, size_t* rowPitch, size_t* slicePitch) {
    uint64_t row = 0, slice = 0;
    if (__builtin_mul_overflow(uint64_t(region[0]), uint64_t(image->elementSize), &row)) return false;
    if (*rowPitch == 0) *rowPitch = row;
    if (*rowPitch < row) return false;
    if (__builtin_mul_overflow(uint64_t(*rowPitch), uint64_t(region[1]), &slice)) return false;
    if (*slicePitch == 0) *slicePitch = image->kind == kImage1DArray ? *rowPitch : slice;
    const bool checked = image->kind == kImage2D || image->kind == kImage3D || image->kind == kImage2DArray;
    return !(checked && *slicePitch < slice);
}

cl_int enqueueReadWrite(cl_command_queue commandQueue, cl_mem image, cl_bool blocking, const size_t* origin,
                        const size_t* region, size_t rowPitch, size_t slicePitch, void* ptr, cl_uint count,
                        const cl_event* list, cl_event* eventOut, bool toHost) {
    ClCommandQueue* queue = nullptr;
    if (const cl_int status =
            cliEnqueueFrameChecks(commandQueue, &image, 1, CLI_TYPE_IMAGE, blocking, count, list, &queue))
        return status;
    ClMemObject* mem = cliMemOf(image);
    if (!ptr || !origin || !region || !regionFits(mem, origin, region)) return cliErrorReturn(CL_INVALID_VALUE);
    if ((mem->kind == kImage1D || mem->kind == kImage2D) && slicePitch != 0) return cliErrorReturn(CL_INVALID_VALUE);
    if (!hostMayAccess(mem, toHost, !toHost)) return cliErrorReturn(CL_INVALID_OPERATION);
    if (!resolvePitches(mem, region, &rowPitch, &slicePitch)) return cliErrorReturn(CL_INVALID_VALUE);
    ClMemObject* const held[] = {mem};
    const ClDeviceOps& ops = queue->device->ops;
    return cliEnqueueIssue(queue, toHost ? CL_COMMAND_READ_IMAGE : CL_COMMAND_WRITE_IMAGE, held, 1, count, list,
                           eventOut, [&](ClEvent* record) {
                               const cl_int status =
                                   toHost ? ops.ReadImage(queue, mem, blocking, origin, region, rowPitch, slicePitch,
                                                          ptr, count, list, record)
                                          : ops.WriteImage(queue, mem, blocking, origin, region, rowPitch, slicePitch,
                                                           ptr, count, list, record);
                               if (status == CL_SUCCESS && !toHost) cliMarkWritten(mem);
                               return status;
                           });
}

// The image side of a copy between an image and a buffer: a 2D image has
// one slice, then the region rule of the kind.
bool imageSideFits(const ClMemObject* image, const size_t* origin, const size_t* region) {
    if (image->kind == kImage2D && (origin[2] != 0 || region[2] != 1)) return false;
    return regionFits(image, origin, region);
}

// A sub-buffer's offset on the queue's device's address alignment.
bool alignedForDevice(const ClMemObject* buffer, const ClDevice* device, size_t offset) {
    const uint64_t alignment = device->memBaseAddrAlign / 8;
    return !buffer->isSubBuffer || !alignment || offset % alignment == 0;
}

// Conversion between the application's pixels at P (the image's format,
// the level's pitches) and the device mapping (the storage format, the
// device pitches); toHost picks the direction.
void convertMapping(ClMemObject* image, const size_t* region, uint8_t* hostPosition, uint8_t* device,
                    uint64_t deviceRowPitch, uint64_t deviceSlicePitch, bool toHost) {
    const ClImageLevel& level = image->levels[0][0];
    ClConversionJob job{};
    job.width = region[0];
    job.height = region[1];
    job.depth = region[2];
    const cl_image_format& own = image->format;
    const cl_image_format& stored = image->storageFormat;
    job.sourceFormat = toHost ? stored : own;
    job.destinationFormat = toHost ? own : stored;
    job.sourceRowPitch = toHost ? deviceRowPitch : level.rowPitch;
    job.sourceSlicePitch = toHost ? deviceSlicePitch : level.slicePitch;
    job.destinationRowPitch = toHost ? level.rowPitch : deviceRowPitch;
    job.destinationSlicePitch = toHost ? level.slicePitch : deviceSlicePitch;
    job.sourceElementSize = toHost ? image->storageElementSize : image->elementSize;
    job.destinationElementSize = toHost ? image->elementSize : image->storageElementSize;
    job.sourceChannels = cliImageChannelCount(job.sourceFormat.image_channel_order);
    job.destinationChannels = cliImageChannelCount(job.destinationFormat.image_channel_order);
    job.source = toHost ? device : hostPosition;
    job.destination = toHost ? hostPosition : device;
    cliConversionRun(&job);
}

bool convertsThroughHost(const ClMemObject* image) {
    return cliImageIsConverted(image) && (image->flags & CL_MEM_USE_HOST_PTR);
}

uint8_t* hostPosition(const ClMemObject* image, const size_t* origin) {
    const ClImageLevel& level = image->levels[0][0];
    return static_cast<uint8_t*>(image->hostPtr) + origin[1] * level.rowPitch + origin[2] * level.slicePitch +
           origin[0] * image->elementSize;
}

}  // namespace

void cliImageUnconvertMapping(ClMemObject* image, const ClMapRecord& map) {
    if (!(image->kind & CLI_TYPE_IMAGE) || !convertsThroughHost(image) || !map.devicePtr) return;
    const size_t origin[3] = {size_t(map.origin[0]), size_t(map.origin[1]), size_t(map.origin[2])};
    const size_t region[3] = {size_t(map.region[0]), size_t(map.region[1]), size_t(map.region[2])};
    convertMapping(image, region, hostPosition(image, origin), static_cast<uint8_t*>(map.devicePtr),
                   map.offsetOrRowPitch, map.sizeOrSlicePitch, false);
}

extern "C" {

cl_int CL_API_CALL clEnqueueReadImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_read,
                                      const size_t* origin, const size_t* region, size_t row_pitch, size_t slice_pitch,
                                      void* ptr, cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                      cl_event* event) {
    ClApiFrame frame(clEnqueueReadImage);
    return enqueueReadWrite(command_queue, image, blocking_read, origin, region, row_pitch, slice_pitch, ptr,
                            num_events_in_wait_list, event_wait_list, event, true);
}

cl_int CL_API_CALL clEnqueueWriteImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_write,
                                       const size_t* origin, const size_t* region, size_t input_row_pitch,
                                       size_t input_slice_pitch, const void* ptr, cl_uint num_events_in_wait_list,
                                       const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueWriteImage);
    return enqueueReadWrite(command_queue, image, blocking_write, origin, region, input_row_pitch, input_slice_pitch,
                            const_cast<void*>(ptr), num_events_in_wait_list, event_wait_list, event, false);
}

cl_int CL_API_CALL clEnqueueFillImage(cl_command_queue command_queue, cl_mem image, const void* fill_color,
                                      const size_t* origin, const size_t* region, cl_uint num_events_in_wait_list,
                                      const cl_event* event_wait_list, cl_event* event) {
    ClApiFrame frame(clEnqueueFillImage);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &image, 1, CLI_TYPE_IMAGE, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* mem = cliMemOf(image);
    if (!fill_color || !origin || !region || !regionFits(mem, origin, region)) return cliErrorReturn(CL_INVALID_VALUE);
    ClMemObject* const held[] = {mem};
    return cliEnqueueIssue(
        queue, CL_COMMAND_FILL_IMAGE, held, 1, num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
            const cl_int status = queue->device->ops.FillImage(queue, mem, fill_color, origin, region,
                                                               num_events_in_wait_list, event_wait_list, record);
            if (status == CL_SUCCESS) cliMarkWritten(mem);
            return status;
        });
}

cl_int CL_API_CALL clEnqueueCopyImage(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_image,
                                      const size_t* src_origin, const size_t* dst_origin, const size_t* region,
                                      cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                      cl_event* event) {
    ClApiFrame frame(clEnqueueCopyImage);
    const cl_mem mems[] = {src_image, dst_image};
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, mems, 2, CLI_TYPE_IMAGE, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* from = cliMemOf(src_image);
    ClMemObject* to = cliMemOf(dst_image);
    if (std::memcmp(&from->format, &to->format, sizeof from->format) != 0)
        return cliErrorReturn(CL_IMAGE_FORMAT_MISMATCH);
    if (!src_origin || !dst_origin || !region) return cliErrorReturn(CL_INVALID_VALUE);
    const bool oneSlice = region[2] == 1;
    if ((from->kind == kImage1D && (src_origin[1] || src_origin[2] || region[1] != 1 || !oneSlice)) ||
        (to->kind == kImage1D && (dst_origin[1] || dst_origin[2] || region[1] != 1 || !oneSlice)) ||
        ((from->kind == kImage2D || from->kind == kImage1DArray || to->kind == kImage1DArray) &&
         (src_origin[2] || !oneSlice)) ||
        (to->kind == kImage2D && (dst_origin[2] || !oneSlice)) || !regionFits(from, src_origin, region) ||
        !regionFits(to, dst_origin, region))
        return cliErrorReturn(CL_INVALID_VALUE);
    if (from == to) {
        bool meet = true;
        for (int i = 0; i < 3; ++i)
            meet = meet && src_origin[i] < dst_origin[i] + region[i] && dst_origin[i] < src_origin[i] + region[i];
        if (meet) return cliErrorReturn(CL_MEM_COPY_OVERLAP);
    }
    ClMemObject* const held[] = {from, to};
    return cliEnqueueIssue(
        queue, CL_COMMAND_COPY_IMAGE, held, 2, num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
            const cl_int status = queue->device->ops.CopyImage(queue, from, to, src_origin, dst_origin, region,
                                                               num_events_in_wait_list, event_wait_list, record);
            if (status == CL_SUCCESS) cliMarkWritten(to);
            return status;
        });
}

cl_int CL_API_CALL clEnqueueCopyImageToBuffer(cl_command_queue command_queue, cl_mem src_image, cl_mem dst_buffer,
                                              const size_t* src_origin, const size_t* region, size_t dst_offset,
                                              cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                              cl_event* event) {
    ClApiFrame frame(clEnqueueCopyImageToBuffer);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &src_image, 1, CLI_TYPE_IMAGE, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &dst_buffer, 1, CLI_TYPE_BUFFER, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* image = cliMemOf(src_image);
    ClMemObject* buffer = cliMemOf(dst_buffer);
    if (!src_origin || !region) return cliErrorReturn(CL_INVALID_VALUE);
    size_t imageRegion[3] = {region[0], region[1], region[2]};
    uint64_t extent[3] = {region[0], region[1], region[2]};
    if (region[0] == kExtendedRegion) {
        ExtendedCopy extended;
        if (!extendedCopyAt(region[1], &extended)) return cliErrorReturn(CL_INVALID_VALUE);
        for (int i = 0; i < 3; ++i) {
            imageRegion[i] = size_t(extended.imageRegion[i]);
            extent[i] = extended.bufferExtent[i];
        }
    }
    if (!imageSideFits(image, src_origin, imageRegion)) return cliErrorReturn(CL_INVALID_VALUE);
    if (!alignedForDevice(buffer, queue->device, dst_offset)) return cliErrorReturn(CL_MISALIGNED_SUB_BUFFER_OFFSET);
    uint64_t bytes = 0;
    if (!product(extent[0], extent[1], extent[2], &bytes) ||
        __builtin_mul_overflow(bytes, uint64_t(image->elementSize), &bytes) ||
        !within(dst_offset, size_t(bytes), buffer->bufferSize))
        return cliErrorReturn(CL_INVALID_VALUE);
    ClMemObject* const held[] = {image, buffer};
    return cliEnqueueIssue(queue, CL_COMMAND_COPY_IMAGE_TO_BUFFER, held, 2, num_events_in_wait_list, event_wait_list,
                           event, [&](ClEvent* record) {
                               const cl_int status = queue->device->ops.CopyImageToBuffer(
                                   queue, image, buffer, src_origin, region, dst_offset, size_t(bytes),
                                   num_events_in_wait_list, event_wait_list, record);
                               if (status == CL_SUCCESS) cliMarkWritten(buffer);
                               return status;
                           });
}

cl_int CL_API_CALL clEnqueueCopyBufferToImage(cl_command_queue command_queue, cl_mem src_buffer, cl_mem dst_image,
                                              size_t src_offset, const size_t* dst_origin, const size_t* region,
                                              cl_uint num_events_in_wait_list, const cl_event* event_wait_list,
                                              cl_event* event) {
    ClApiFrame frame(clEnqueueCopyBufferToImage);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &src_buffer, 1, CLI_TYPE_BUFFER, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &dst_image, 1, CLI_TYPE_IMAGE, CL_FALSE,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return status;
    ClMemObject* buffer = cliMemOf(src_buffer);
    ClMemObject* image = cliMemOf(dst_image);
    if (!dst_origin || !region || !imageSideFits(image, dst_origin, region)) return cliErrorReturn(CL_INVALID_VALUE);
    if (!alignedForDevice(buffer, queue->device, src_offset)) return cliErrorReturn(CL_MISALIGNED_SUB_BUFFER_OFFSET);
    uint64_t bytes = 0;
    if (!product(region[0], region[1], region[2], &bytes) ||
        __builtin_mul_overflow(bytes, uint64_t(image->elementSize), &bytes) ||
        !within(src_offset, size_t(bytes), buffer->bufferSize))
        return cliErrorReturn(CL_INVALID_VALUE);
    ClMemObject* const held[] = {buffer, image};
    return cliEnqueueIssue(queue, CL_COMMAND_COPY_BUFFER_TO_IMAGE, held, 2, num_events_in_wait_list, event_wait_list,
                           event, [&](ClEvent* record) {
                               const cl_int status = queue->device->ops.CopyBufferToImage(
                                   queue, buffer, image, src_offset, size_t(bytes), dst_origin, region,
                                   num_events_in_wait_list, event_wait_list, record);
                               if (status == CL_SUCCESS) cliMarkWritten(image);
                               return status;
                           });
}

void* CL_API_CALL clEnqueueMapImage(cl_command_queue command_queue, cl_mem image, cl_bool blocking_map,
                                    cl_map_flags map_flags, const size_t* origin, const size_t* region,
                                    size_t* image_row_pitch, size_t* image_slice_pitch, cl_uint num_events_in_wait_list,
                                    const cl_event* event_wait_list, cl_event* event, cl_int* errcode_ret) {
    ClApiFrame frame(clEnqueueMapImage);
    ClCommandQueue* queue = nullptr;
    if (const cl_int status = cliEnqueueFrameChecks(command_queue, &image, 1, CLI_TYPE_IMAGE, blocking_map,
                                                    num_events_in_wait_list, event_wait_list, &queue))
        return cliCreateFailed<void*>(errcode_ret, status);
    ClMemObject* mem = cliMemOf(image);
    if (!cliValidMapFlags(map_flags) || !image_row_pitch || (mem->kind == kImage3D && !image_slice_pitch) || !origin ||
        !region)
        return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    const bool fits =
        mem->kind == kImage1D ? within(origin[0], region[0], mem->levels[0][0].width) : regionFits(mem, origin, region);
    if (!fits) return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_VALUE));
    const bool reads = (map_flags & CL_MAP_READ) != 0;
    const bool writes = (map_flags & (CL_MAP_WRITE | CL_MAP_WRITE_INVALIDATE_REGION)) != 0;
    if (!hostMayAccess(mem, reads, writes))
        return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_INVALID_OPERATION));
    // Room for the mapping's record first, so that a mapping the device
    // made always gets its record.
    if (!cliReserveMapRecord(mem)) return cliCreateFailed<void*>(errcode_ret, cliErrorReturn(CL_OUT_OF_HOST_MEMORY));
    void* handedOut = nullptr;
    ClMemObject* const held[] = {mem};
    const cl_int status = cliEnqueueIssue(
        queue, CL_COMMAND_MAP_IMAGE, held, 1, num_events_in_wait_list, event_wait_list, event, [&](ClEvent* record) {
            void* mapped = nullptr;
            void* deviceMapping = nullptr;
            size_t rowPitch = 0, slicePitch = 0;
            const cl_int mappedStatus =
                queue->device->ops.MapImage(queue, mem, blocking_map, map_flags, origin, region, &rowPitch, &slicePitch,
                                            num_events_in_wait_list, event_wait_list, record, &mapped, &deviceMapping);
            if (mappedStatus != CL_SUCCESS) return mappedStatus;
            if (map_flags & CL_MAP_WRITE) cliMarkWritten(mem);
            handedOut = mapped;
            *image_row_pitch = rowPitch;
            if (image_slice_pitch) *image_slice_pitch = slicePitch;
            if (convertsThroughHost(mem)) {
                // The application sees its own memory in its own format.
                handedOut = hostPosition(mem, origin);
                convertMapping(mem, region, static_cast<uint8_t*>(handedOut), static_cast<uint8_t*>(mapped), rowPitch,
                               slicePitch, true);
                *image_row_pitch = mem->levels[0][0].rowPitch;
                if (image_slice_pitch) *image_slice_pitch = mem->kind == kImage3D ? mem->levels[0][0].slicePitch : 0;
            }
            ClMapRecord& map = mem->maps[mem->mapCount++];
            map = ClMapRecord{};
            map.deviceIndex = queue->deviceIndex;
            map.blocking = blocking_map ? 1 : 0;
            map.mappedPtr = handedOut;
            map.deviceMapping = deviceMapping;
            map.devicePtr = mapped;
            map.offsetOrRowPitch = rowPitch;
            map.sizeOrSlicePitch = slicePitch;
            for (int i = 0; i < 3; ++i) {
                map.origin[i] = origin[i];
                map.region[i] = region[i];
            }
            return CL_SUCCESS;
        });
    if (status != CL_SUCCESS) return cliCreateFailed<void*>(errcode_ret, status);
    if (errcode_ret) *errcode_ret = CL_SUCCESS;
    return handedOut;
}

}  // extern "C"
