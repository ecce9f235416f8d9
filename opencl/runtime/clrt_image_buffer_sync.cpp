// Images made over a buffer (or over another image) keep storage of their
// own on the device, and OpenCL makes the two one data store: each side
// takes what the other was written with since. Around a dispatch that names
// such an image, before it the image takes the object it was made over when
// that object was written, and after it the object takes the image when the
// image was written (by the dispatch or by a command). Every image command
// does the same for the images it names: the image takes its object before
// the command, and an image the command writes goes back into its object
// right after it, so that the object's own commands read what the image
// was given. The copies are GPU work queued in the queue's order, as the
// command they go with is (behind an unset user event they wait on the GPU
// with it); a buffer's rows keep the image's own row pitch, so that any
// pitch the application gave is kept.

#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

constexpr uint32_t kImage1DBuffer = 0x2000;
constexpr uint32_t kImage2D = 0x8;

bool isImageKind(const ClMemObject* m) { return m && (m->kind & CLI_TYPE_IMAGE); }

// The memory object an argument's value names, when it is one.
ClMemObject* objectOf(const ClKernelArg& a) {
    if (a.svmValue || a.valueSize != sizeof(cl_mem) || !a.value) return nullptr;
    auto* handle = *static_cast<ClObjectHandle**>(a.value);
    return handle && (handle->typeBits & CLI_TYPE_MEM) ? static_cast<ClMemObject*>(handle->impl) : nullptr;
}

// An image this synchronisation keeps: made over another object, as a 1D
// image buffer or a 2D image.
bool followsItsObject(const ClMemObject* m) {
    return isImageKind(m) && m->associated && (m->kind == kImage1DBuffer || m->kind == kImage2D) && m->levels &&
           m->levels[0];
}

// The object an image was made over was written since the image last took
// it or gave it back, directly or through its parent.
bool objectChanged(const ClMemObject* image) {
    return image->associated->hostWritten || cliWritesOf(image->associated) != image->writesSeen;
}

// Every dispatch of a kernel that writes the image through a UAV writes
// it, whether or not the argument was bound again.
bool kernelWrites(const ClKernelArg& a, const ClKernelArgBinding& b) {
    return b.uSlotIndex != CLRT_NONE && (a.qualifier & (CLRT_QUAL_WRITE_ONLY | CLRT_QUAL_READ_WRITE));
}

// The image's pixels laid out as in the object it was made over: the
// region, the row pitch and the bytes from the object's start.
struct Layout {
    size_t origin[3];
    size_t region[3];
    size_t rowPitch;
    size_t bytes;
};
Layout layoutOf(const ClMemObject* image) {
    const ClImageLevel& level = image->levels[0][0];
    Layout l{{0, 0, 0}, {size_t(level.width), size_t(level.height ? level.height : 1), 1}, 0, 0};
    const size_t dense = l.region[0] * image->elementSize;
    l.rowPitch = image->associated->kind == CLI_TYPE_BUFFER && level.rowPitch ? size_t(level.rowPitch) : dense;
    l.bytes = l.rowPitch * (l.region[1] - 1) + dense;
    return l;
}

// One direction of the copy between an image and the object it was made
// over, as a command of the queue without a wait list of its own.
cl_int copyBetween(ClCommandQueue* queue, ClMemObject* image, bool toImage) {
    ClMemObject* other = image->associated;
    const Layout l = layoutOf(image);
    if (other->kind == CLI_TYPE_BUFFER) {
        if (l.bytes > other->size) return CL_INVALID_IMAGE_SIZE;
        return clrtCopyImageBufferRows(queue, image, other, l.origin, l.region, 0, l.rowPitch, l.rowPitch * l.region[1],
                                       toImage ? 0 : 1, 0, nullptr, nullptr);
    }
    return toImage ? clrtCopyImage(queue, other, image, l.origin, l.origin, l.region, 0, nullptr, nullptr)
                   : clrtCopyImage(queue, image, other, l.origin, l.origin, l.region, 0, nullptr, nullptr);
}

// Brings one image in line with the object it was made over: before, the
// image takes the object; otherwise the object takes the image.
cl_int syncImage(ClCommandQueue* queue, ClMemObject* image, bool before) {
    if (const cl_int status = copyBetween(queue, image, before)) return status;
    ClMemObject* written = before ? image->associated : image;
    // With other images over the same object, the object's flag is theirs
    // too: it stays, and an image copied into it sets it.
    ClMemObject* other = image->associated;
    const bool shared = other->imagesOver > 1;
    if (!shared || !before) written->hostWritten = 0;
    if (!before) {
        // The copy back is a write of the object (and of its parent or
        // sub-buffers) that this image already holds.
        if (shared) other->hostWritten = 1;
        ++other->writeCount;
        if (other->isSubBuffer && other->parent) ++other->parent->writeCount;
    }
    image->writesSeen = cliWritesOf(other);
    return CL_SUCCESS;
}

// Ahead of a command on the image: what its object was written with since.
cl_int takeObject(ClCommandQueue* queue, ClMemObject* image) {
    return followsItsObject(image) && objectChanged(image) ? syncImage(queue, image, true) : CL_SUCCESS;
}

// After a command wrote the image: its object takes it.
cl_int giveBack(ClCommandQueue* queue, ClMemObject* image) {
    return followsItsObject(image) ? syncImage(queue, image, false) : CL_SUCCESS;
}

}  // namespace

extern "C" {

int clrtTextureTwinsPending(const ClKernel* kernel, const ClKernelArgBinding* bindings) {
    for (uint32_t i = 0; bindings && i < kernel->args->count; ++i) {
        if (bindings[i].uResourceType == CLRT_NONE) continue;
        const ClKernelArg& a = kernel->args->args[i];
        const ClMemObject* m = objectOf(a);
        if (followsItsObject(m) && (objectChanged(m) || m->hostWritten || kernelWrites(a, bindings[i]))) return 1;
    }
    return 0;
}

cl_int clrtSyncTextureTwins(ClCommandQueue* queue, ClKernel* kernel, const ClKernelArgBinding* bindings, int before) {
    for (uint32_t i = 0; bindings && i < kernel->args->count; ++i) {
        if (bindings[i].uResourceType == CLRT_NONE) continue;
        const ClKernelArg& a = kernel->args->args[i];
        ClMemObject* image = objectOf(a);
        if (!followsItsObject(image)) continue;
        if (before ? !objectChanged(image) : !image->hostWritten && !kernelWrites(a, bindings[i])) continue;
        if (const cl_int status = syncImage(queue, image, before != 0)) return status;
    }
    return CL_SUCCESS;
}

// The image commands as the device table holds them: each brings the images
// it names in line with their objects first, and gives an image it wrote
// back to its object.
cl_int clrtSyncedReadImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                           const size_t* region, size_t rowPitch, size_t slicePitch, void* host, cl_uint numEvents,
                           const cl_event* waitList, ClEvent* event) {
    if (const cl_int status = takeObject(queue, image)) return status;
    return clrtReadImage(queue, image, blocking, origin, region, rowPitch, slicePitch, host, numEvents, waitList,
                         event);
}

cl_int clrtSyncedWriteImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, const size_t* origin,
                            const size_t* region, size_t rowPitch, size_t slicePitch, const void* host,
                            cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    if (const cl_int status = takeObject(queue, image)) return status;
    const cl_int status =
        clrtWriteImage(queue, image, blocking, origin, region, rowPitch, slicePitch, host, numEvents, waitList, event);
    return status == CL_SUCCESS ? giveBack(queue, image) : status;
}

cl_int clrtSyncedFillImage(ClCommandQueue* queue, ClMemObject* image, const void* fillColor, const size_t* origin,
                           const size_t* region, cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    if (const cl_int status = takeObject(queue, image)) return status;
    const cl_int status = clrtFillImage(queue, image, fillColor, origin, region, numEvents, waitList, event);
    return status == CL_SUCCESS ? giveBack(queue, image) : status;
}

cl_int clrtSyncedCopyImage(ClCommandQueue* queue, ClMemObject* source, ClMemObject* destination,
                           const size_t* sourceOrigin, const size_t* destinationOrigin, const size_t* region,
                           cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    if (const cl_int status = takeObject(queue, source)) return status;
    if (const cl_int status = takeObject(queue, destination)) return status;
    const cl_int status =
        clrtCopyImage(queue, source, destination, sourceOrigin, destinationOrigin, region, numEvents, waitList, event);
    return status == CL_SUCCESS ? giveBack(queue, destination) : status;
}

cl_int clrtSyncedCopyImageToBuffer(ClCommandQueue* queue, ClMemObject* image, ClMemObject* buffer,
                                   const size_t* sourceOrigin, const size_t* region, size_t destinationOffset,
                                   size_t byteCount, cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    if (const cl_int status = takeObject(queue, image)) return status;
    return clrtCopyImageToBuffer(queue, image, buffer, sourceOrigin, region, destinationOffset, byteCount, numEvents,
                                 waitList, event);
}

cl_int clrtSyncedCopyBufferToImage(ClCommandQueue* queue, ClMemObject* buffer, ClMemObject* image, size_t sourceOffset,
                                   size_t byteCount, const size_t* destinationOrigin, const size_t* region,
                                   cl_uint numEvents, const cl_event* waitList, ClEvent* event) {
    if (const cl_int status = takeObject(queue, image)) return status;
    const cl_int status = clrtCopyBufferToImage(queue, buffer, image, sourceOffset, byteCount, destinationOrigin,
                                                region, numEvents, waitList, event);
    return status == CL_SUCCESS ? giveBack(queue, image) : status;
}

cl_int clrtSyncedMapImage(ClCommandQueue* queue, ClMemObject* image, cl_bool blocking, cl_map_flags flags,
                          const size_t* origin, const size_t* region, size_t* rowPitch, size_t* slicePitch,
                          cl_uint numEvents, const cl_event* waitList, ClEvent* event, void** mapped,
                          void** deviceMapping) {
    if (const cl_int status = takeObject(queue, image)) return status;
    return clrtMapImage(queue, image, blocking, flags, origin, region, rowPitch, slicePitch, numEvents, waitList, event,
                        mapped, deviceMapping);
}

cl_int clrtSyncedUnmapMemObject(ClCommandQueue* queue, ClMemObject* mem, void* mapped, cl_uint numEvents,
                                const cl_event* waitList, ClEvent* event) {
    // An unmap writes the mapping back whatever its flags.
    const cl_int status = clrtUnmapMemObject(queue, mem, mapped, numEvents, waitList, event);
    return status == CL_SUCCESS ? giveBack(queue, mem) : status;
}

}  // extern "C"
