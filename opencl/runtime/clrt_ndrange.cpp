// One kernel launch: the instance for the current arguments, every changed
// argument bound into the constant words and resource slots, samplers,
// constant blocks and the printf buffer prepared, then the commands written
// by the emitter inside the queue's command bracket. A failing step returns
// its status at once; nothing is undone and the dirty bits stay set, so the
// next launch binds again what this one left.
#include <cstdlib>
#include <cstring>

#include "core/chip/hw_format_table.h"
#include "core/chip/hwm_flush.h"
#include "core/chip/mm_chip.h"
#include "core/chip/rm_cache.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "core/services/cm.h"
#include "opencl/cl_api.h"
#include "opencl/runtime/clrt_kernel_state.h"
#include "opencl/runtime/clrt_sampler_state.h"

namespace {

constexpr uint32_t kUavTypeImage = 0;
constexpr uint32_t kUavTypeBuffer = 1;
constexpr uint32_t kPipeResource = 6;
constexpr uint32_t kLoadImageResource = 4;
constexpr uint32_t kUavResource = 5;
constexpr uint32_t kUavTypeImageArray = 4;
constexpr uint32_t kBufferTypeBit = 4;
constexpr uint32_t kRawFormat = HSF_R32_UINT;
constexpr uint32_t kPrintfFormat = HSF_R32_UINT;
constexpr uint32_t kPrintfBytesPerItem = 128;
constexpr uint32_t kKernelTypeChild = 2;
// Channel orders whose missing channels read back as opaque black: their
// clamp border is the second colour.
constexpr uint32_t kOpaqueBorderOrders[] = {CL_R, CL_RG, CL_RGB, CL_LUMINANCE};

bool isImage(const ClKernelArg& a) {
    return !a.isPointer && a.basicType >= CLRT_TYPE_FIRST_IMAGE && a.basicType <= CLRT_TYPE_LAST_IMAGE;
}

// The memory object an argument names: for an SVM pointer the allocation
// holding it, whose origin the look-up sets to the pointer's offset.
ClMemObject* argMem(const ClKernelArg& a, ClDevice* device) {
    if (a.svmValue) return cliSvmFindAllocation(device, a.value);
    if (!a.valueSize || !a.value) return nullptr;
    auto* handle = *static_cast<ClObjectHandle**>(a.value);
    return handle ? static_cast<ClMemObject*>(handle->impl) : nullptr;
}

RM_RESOURCE_V7Q* resourceOf(const ClDeviceMem* d) { return d->viewOf ? d->viewOf->resource : d->resource; }

bool transImage(const ClKernelArgBinding& b) { return b.bufferTransImage != 0 && b.bufferTransImage != CLRT_NONE; }
// A buffer argument the kernel reads or writes as an image: bound through
// the buffer's texture twin once every changed argument is bound.
bool viewsTwin(const ClKernelArgBinding& b) {
    return transImage(b) || (b.uResourceType == kUavResource && b.uavType == kUavTypeImageArray);
}

struct Binder {
    ClCommandQueue* queue;
    ClDeviceQueue* dq;
    ClKernel* kernel;
    ClKernelDeviceState* s;

    uint32_t position() const { return queue->deviceIndex; }
    ClMemObject* memOf(const ClKernelArg& a) const { return argMem(a, queue->device); }
    // Where the argument's memory starts in the object's storage.
    static uint64_t originOf(const ClMemObject* mem) { return mem->isSubBuffer || mem->isSvm ? mem->origin : 0; }
    CIL2Server_v7q* server() const { return dq->server; }

    bool wordsFit(uint32_t c, uint64_t count) const {
        return c != CLRT_NONE && uint64_t(c) + count <= s->bodyBinding->totalCBCnt &&
               uint64_t(c) + count <= s->constWordCapacity;
    }
    void setWord(uint32_t c, uint32_t value) {
        s->constWords[c] = value;
        clrtMarkConstWords(s, c, 1);
    }
    void touch(RM_RESOURCE_V7Q* r) {
        if (r) rmSetEUCacheTouched_v7q(server(), r, 0);
    }
    ClConstAddressPatch* patch(const ClKernelArgBinding& b) {
        return b.memIndex < s->memIndexCount ? &s->addressPatches[b.memIndex] : nullptr;
    }
    void resolvedPatch(const ClKernelArgBinding& b, uint32_t value) {
        if (ClConstAddressPatch* p = patch(b)) *p = ClConstAddressPatch{nullptr, 0, value, b.CBNo, 1, nullptr};
    }
    // The address of r (plus origin) into words c, c + 1, relocated by the
    // emitter through the patch.
    cl_int addressWords(const ClKernelArgBinding& b, RM_RESOURCE_V7Q* r, uint64_t origin) {
        if (b.CBNo == CLRT_NONE) return CL_SUCCESS;
        if (!wordsFit(b.CBNo, 2)) return CL_OUT_OF_RESOURCES;
        MM_ALLOCATION_V7Q* a = &r->pAllocation[0];
        if (ClConstAddressPatch* p = patch(b)) *p = ClConstAddressPatch{a, origin, 0, b.CBNo, 0, r};
        const uint64_t address = a->desc.gpuAddress + origin;
        setWord(b.CBNo, uint32_t(address));
        setWord(b.CBNo + 1, uint32_t(a->desc.gpuAddress >> 32));
        touch(r);
        return CL_SUCCESS;
    }

    cl_int bindValue(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int bindBuffer(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int bindTextureBuffer(ClMemObject* mem, ClDeviceMem*& d, const ClKernelArgBinding& b, uint64_t& origin);
    cl_int syncShuffledShadows(int toShadow);
    cl_int syncStagedUavs(int toShadow);
    static bool stagedUav(const ClKernelArg& a, const ClKernelArgBinding& b) {
        return a.isPointer && b.uSlotIndex != CLRT_NONE && b.uResourceType != kPipeResource &&
               b.uavType != kUavTypeImage && b.uDataMode == 0;
    }
    cl_int bindPromoted(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int bindUav(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int bindPipe(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int bindImage(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int bindImageUav(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int writeImageConstants(const ClMemObject* image, const RM_RESOURCE_V7Q* r, const ClImageInfo& info);
    cl_int bind(uint32_t i) { return bind(kernel->args->args[i], s->argBindings[i]); }
    cl_int bind(const ClKernelArg& a, const ClKernelArgBinding& b);
    cl_int bindBufferImages();
    cl_int syncBufferImagesBack();
    uint32_t wordOr(uint32_t word, uint32_t constant) const {
        return word != CLRT_NONE ? clrtFindConstWordValue(kernel, s, word) : constant;
    }
    // Twins live as long as their buffer, on the server its memory is on.
    CIL2Server_v7q* twinServer() const {
        const ClDeviceCore* core = queue->device->core;
        return core && core->internalQueue ? core->internalQueue->server : server();
    }
    void putTexture(uint32_t slot, ClMemObject* object, RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* r, uint64_t offset);
    void putUav(uint32_t slot, ClMemObject* object, RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* r, uint64_t offset,
                const ClKernelArgBinding& b);
    cl_int fillUavSlot(uint32_t slot, ClMemObject* object, RM_RESOURCE_V7Q* r, uint64_t offset, uint64_t size,
                       uint32_t format, const ClKernelArgBinding& b, uint32_t ffc, uint32_t l2);
};

cl_int Binder::bindValue(const ClKernelArg& a, const ClKernelArgBinding& b) {
    if (b.CBNo == CLRT_NONE) return CL_SUCCESS;
    const uint64_t words = (a.valueSize + 3) / 4;
    if (!wordsFit(b.CBNo, words)) return CL_OUT_OF_RESOURCES;
    uint32_t* at = s->constWords + b.CBNo;
    std::memset(at, 0, 4 * words);
    if (a.value) std::memcpy(at, a.value, a.valueSize);
    clrtMarkConstWords(s, b.CBNo, uint32_t(words));
    return CL_SUCCESS;
}

// A constant buffer copied into the constant words from word 64 on.
cl_int Binder::bindPromoted(const ClKernelArg& a, const ClKernelArgBinding& b) {
    ClMemObject* mem = memOf(a);
    uint32_t size = 0;
    if (mem) {
        auto* d = static_cast<ClDeviceMem*>(mem->deviceResources[position()]);
        if (!d) return CL_OUT_OF_RESOURCES;
        const bool plain = a.basicType == 5 || a.basicType == 6 || a.basicType == 8;
        // An SVM pointer's data runs from its offset to the allocation's end.
        const uint64_t origin = mem->isSvm ? mem->origin : 0;
        const uint64_t length = mem->size - origin;
        const uint64_t words = s->bodyBinding->threadMode ? (plain ? length / 4 : 0) : (length + 3) / 4;
        if (!wordsFit(s->promotionCursor, words)) return CL_OUT_OF_RESOURCES;
        ClrtLockRequest lock{d, CLRT_LOCK_READ, nullptr};
        if (!clrtLockResource(server(), &lock)) return CL_OUT_OF_HOST_MEMORY;
        uint32_t* at = s->constWords + s->promotionCursor;
        std::memset(at, 0, 4 * words);
        const uint64_t bytes = words * 4 < length ? words * 4 : length;
        std::memcpy(at, lock.cpu + d->offset + origin, bytes);
        clrtUnlockResource(server(), &lock);
        clrtMarkConstWords(s, s->promotionCursor, uint32_t(words));
        s->promotionCursor += uint32_t(words);
        size = uint32_t(length);
    }
    resolvedPatch(b, size);
    if (b.CBNo == CLRT_NONE) return CL_SUCCESS;
    if (!wordsFit(b.CBNo, 1)) return CL_OUT_OF_RESOURCES;
    setWord(b.CBNo, size);
    return CL_SUCCESS;
}

cl_int Binder::bindBuffer(const ClKernelArg& a, const ClKernelArgBinding& b) {
    ClMemObject* mem = memOf(a);
    if (!mem) {
        resolvedPatch(b, 0);
        if (b.CBNo == CLRT_NONE) return CL_SUCCESS;
        if (!wordsFit(b.CBNo, 2)) return CL_OUT_OF_RESOURCES;
        setWord(b.CBNo, 0);
        setWord(b.CBNo + 1, 0);
        return CL_SUCCESS;
    }
    auto* d = static_cast<ClDeviceMem*>(mem->deviceResources[position()]);
    if (!d) return CL_OUT_OF_RESOURCES;
    uint64_t origin = originOf(mem);
    if (b.tSlotIndex != CLRT_NONE) {
        // A shuffled buffer is read from its shadow from here on.
        const bool shadowed = b.uResourceType == CLRT_VIEW_SHUFFLED;
        if (const cl_int status = bindTextureBuffer(mem, d, b, origin)) return status;
        if (b.uResourceType == kLoadImageResource && transImage(b)) return CL_SUCCESS;
        if (b.CBNo != CLRT_NONE && s->bodyBinding->threadMode == 0) {
            // The kernel reads through the descriptor: the word holds the
            // sub-buffer's offset only.
            const uint32_t value = mem->isSubBuffer && !shadowed ? uint32_t(d->offset) : 0;
            resolvedPatch(b, value);
            if (!wordsFit(b.CBNo, 1)) return CL_OUT_OF_RESOURCES;
            setWord(b.CBNo, value);
            return CL_SUCCESS;
        }
    }
    return addressWords(b, resourceOf(d), origin);
}

// A buffer read through the texture path gets a descriptor in its texture
// slot: raw and typed views are made here, a buffer seen as an image gets
// its twin's view later in the launch; a typed view the chip layer refuses
// refuses the launch. A structured buffer is read from its shuffled shadow
// (rows of the binding's stride, 4-byte elements for every type but the
// 16-bit ones, groups as tall as a thread is wide), which d and origin
// name from then on: the shadow holds only this object's bytes.
cl_int Binder::bindTextureBuffer(ClMemObject* mem, ClDeviceMem*& d, const ClKernelArgBinding& b, uint64_t& origin) {
    const uint32_t type = b.uResourceType;
    if (type == kLoadImageResource && transImage(b)) {
        s->flagsA |= CLRT_FLAGS_A_BUFFER_IMAGES;
        return CL_SUCCESS;
    }
    if (type != CLRT_VIEW_RAW && type != CLRT_VIEW_TYPED && type != CLRT_VIEW_SHUFFLED) return CL_SUCCESS;
    if (b.tSlotIndex >= s->textureSlotCount) return CL_OUT_OF_RESOURCES;
    const uint32_t format = b.bufferArg ? b.bufferArg->tSharpHWFormat : 0;
    uint32_t stride = 0;
    if (type == CLRT_VIEW_SHUFFLED) {
        const uint32_t basic = kernel->args->args[&b - s->argBindings].basicType;
        const bool wide = basic != 3 && basic != 4 && basic != 9;
        ClrtShuffledShadow* shadow = nullptr;
        if (const cl_int status =
                clrtPrepareShuffledShadow(twinServer(), d, b.stride, wide, s->bodyBinding->threadMode != 0, &shadow))
            return status;
        s->flagsA |= CLRT_FLAGS_A_SHUFFLED;
        d = shadow->memory;
        origin = 0;
        stride = b.stride;
    }
    RM_RESOURCE_V7Q* r = resourceOf(d);
    RM_VIEW_V7Q* view =
        clrtBufferViewDescriptor(server(), r, d->size + d->offset,
                                 format == 0 || format == CLRT_NONE ? kRawFormat : format, origin, stride, type);
    if (!view) return type == CLRT_VIEW_TYPED ? CL_OUT_OF_RESOURCES : CL_SUCCESS;
    if (type == CLRT_VIEW_TYPED) {
        uint32_t& hd1 = view->Descriptor[3];
        hd1 = (hd1 & 0x3FFFFFFFu) | (b.is_compress & 1) << 30 | (b.is_data_matrix & 1) << 31;
    }
    putTexture(b.tSlotIndex, mem, view, r, origin);
    return CL_SUCCESS;
}

// The slot takes the view (the slot's to free) and marks itself.
void Binder::putTexture(uint32_t slot, ClMemObject* object, RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* r, uint64_t offset) {
    ClTextureSlot& t = s->textureSlots[slot];
    std::free(t.descriptor);
    t.descriptor = view;
    t.object = object;
    t.generation = object && object->handle ? object->handle->generation : 0;
    t.slot = slot;
    t.address = &r->pAllocation[0];
    t.offset = uint32_t(offset);
    t.resource = r;
    s->dirtyBits[CLRT_DIRTY_TEXTURE_WORD + slot / 32] |= 1u << (slot % 32);
    s->dirty |= CLRT_DIRTY_TEXTURES;
    touch(r);
}

void Binder::putUav(uint32_t slot, ClMemObject* object, RM_VIEW_V7Q* view, RM_RESOURCE_V7Q* r, uint64_t offset,
                    const ClKernelArgBinding& b) {
    ClUavSlot& u = s->uavSlots[slot];
    std::free(u.descriptor);
    u.descriptor = view;
    u.object = object;
    u.generation = object && object->handle ? int32_t(object->handle->generation) : 0;
    u.slot = slot;
    u.offset = int32_t(offset);
    u.uavType = int32_t(b.uavType);
    u.uavFormat = b.uavFormat;
    u.stride = b.uavStride;
    u.uDataMode = b.uDataMode;
    u.resource = r;
    s->uavDirtyBits[slot / 32] |= uint64_t(1) << (slot % 32);
    s->dirty |= CLRT_DIRTY_UAVS;
    touch(r);
}

cl_int Binder::fillUavSlot(uint32_t slot, ClMemObject* object, RM_RESOURCE_V7Q* r, uint64_t offset, uint64_t size,
                           uint32_t format, const ClKernelArgBinding& b, uint32_t ffc, uint32_t l2) {
    if (slot >= s->uavSlotCount) return CL_OUT_OF_RESOURCES;
    RM_VIEW_V7Q* view = clrtCreateUnorderedAccessView(server(), r, format, kBufferTypeBit, offset, size, ffc, l2);
    if (!view) return CL_OUT_OF_RESOURCES;
    putUav(slot, object, view, r, offset, b);
    return CL_SUCCESS;
}

cl_int Binder::bindUav(const ClKernelArg& a, const ClKernelArgBinding& b) {
    ClMemObject* mem = memOf(a);
    if (!mem) {
        if (b.uSlotIndex >= s->uavSlotCount) return CL_OUT_OF_RESOURCES;
        ClUavSlot& u = s->uavSlots[b.uSlotIndex];
        std::free(u.descriptor);
        u = ClUavSlot{};
        u.slot = b.uSlotIndex;
        s->uavDirtyBits[b.uSlotIndex / 32] |= uint64_t(1) << (b.uSlotIndex % 32);
        s->dirty |= CLRT_DIRTY_UAVS;
        resolvedPatch(b, 0);
        if (b.CBNo == CLRT_NONE) return CL_SUCCESS;
        if (!wordsFit(b.CBNo, 1)) return CL_OUT_OF_RESOURCES;
        setWord(b.CBNo, 0);
        return CL_SUCCESS;
    }
    if (isImage(a)) return bindImageUav(a, b);
    if (b.uavType == kUavTypeImage || !a.isPointer) return CL_OUT_OF_RESOURCES;
    auto* d = static_cast<ClDeviceMem*>(mem->deviceResources[position()]);
    if (!d) return CL_OUT_OF_RESOURCES;
    uint64_t origin = originOf(mem);
    uint64_t size = mem->size;
    // A buffer in the vertical data layout is read and written by the GPU
    // through its staging shadow: 32 elements at a time, dword by dword.
    if (b.uDataMode == 0) {
        ClrtShuffledShadow* shadow = nullptr;
        if (const cl_int status = clrtPrepareShuffledShadow(twinServer(), d, b.uavStride, 1, 0, &shadow)) return status;
        s->flagsB |= CLRT_FLAGS_B_STAGED_UAVS;
        d = shadow->memory;
        origin = 0;
        size = d->size;
    }
    RM_RESOURCE_V7Q* r = resourceOf(d);
    cliMarkWritten(mem);
    if (b.uavType == kUavTypeBuffer) {
        const uint32_t format = b.uavFormat == 0 || b.uavFormat == CLRT_NONE ? kRawFormat : b.uavFormat;
        if (const cl_int status = fillUavSlot(b.uSlotIndex, mem, r, origin, size, format, b, b.bFFCEn, b.bL2CacheEn))
            return status;
    } else {
        if (b.uResourceType == kUavResource && transImage(b)) s->flagsA |= CLRT_FLAGS_A_BUFFER_IMAGES;
        s->uavDirtyBits[b.uSlotIndex / 32] |= uint64_t(1) << (b.uSlotIndex % 32);
    }
    return addressWords(b, r, origin);
}

cl_int Binder::bindPipe(const ClKernelArg& a, const ClKernelArgBinding& b) {
    ClMemObject* mem = memOf(a);
    if (!mem) return CL_OUT_OF_RESOURCES;
    auto* pipe = static_cast<ClDevicePipe*>(mem->deviceResources[position()]);
    if (!pipe) return CL_OUT_OF_RESOURCES;
    if (b.uSlotIndex != CLRT_NONE) {
        cliMarkWritten(mem);
        if (const cl_int status = fillUavSlot(b.uSlotIndex, mem, pipe->resource, 0, pipe->bufferSize,
                                              b.uavFormat ? b.uavFormat : kRawFormat, b, b.bFFCEn, b.bL2CacheEn))
            return status;
    } else if (b.tSlotIndex != CLRT_NONE) {
        return CL_OUT_OF_RESOURCES;
    }
    if (b.pipeInfo && b.pipeInfo->pipeInfoIndexCBNo != CLRT_NONE) {
        if (!wordsFit(b.pipeInfo->pipeInfoIndexCBNo, 1)) return CL_OUT_OF_RESOURCES;
        setWord(b.pipeInfo->pipeInfoIndexCBNo, pipe->index);
    }
    return CL_SUCCESS;
}

// The image's shape and layout into the words its binding names: width,
// height, depth (the layer count of an array), channel type and order, and
// the pitches in elements.
cl_int Binder::writeImageConstants(const ClMemObject* image, const RM_RESOURCE_V7Q* r, const ClImageInfo& info) {
    const ClImageLevel& level = image->levels[0][0];
    const bool array = image->kind == 0x800 || image->kind == 0x1000;
    const uint32_t elementBytes = BitCountTable[r->Format] / 8;
    const uint32_t values[] = {
        uint32_t(level.width),
        uint32_t(level.height),
        array ? image->sliceCount : uint32_t(level.depth),
        image->format.image_channel_data_type,
        image->format.image_channel_order,
        elementBytes ? uint32_t(level.rowPitch / elementBytes) : 0,
        elementBytes ? uint32_t(level.slicePitch / elementBytes) : 0,
    };
    const uint32_t words[] = {info.imageWidthCBNo,      info.imageHeightCBNo,  info.imageDepthCBNo,
                              info.imageChDataTypeCBNo, info.imageChOrderCBNo, info.imageRowPitchCBNo,
                              info.imageSlicePitchCBNo};
    for (size_t k = 0; k < sizeof words / sizeof words[0]; ++k) {
        if (words[k] == CLRT_NONE) continue;
        if (!wordsFit(words[k], 1)) return CL_OUT_OF_RESOURCES;
        setWord(words[k], values[k]);
    }
    return CL_SUCCESS;
}

// An image read through the texture path: a copy of its shader-resource
// view in the texture slot, and its shape in the constant words.
cl_int Binder::bindImage(const ClKernelArg& a, const ClKernelArgBinding& b) {
    ClMemObject* image = memOf(a);
    if (!image || !(image->kind & CLI_TYPE_IMAGE)) return CL_OUT_OF_RESOURCES;
    const ClDeviceImage* e = clrtDeviceImageOf(image, position());
    if (!e || !e->resource || !e->srv) return CL_OUT_OF_RESOURCES;
    RM_RESOURCE_V7Q* r = e->resource->resource;
    if (b.tSlotIndex != CLRT_NONE) {
        if (b.tSlotIndex >= s->textureSlotCount) return CL_OUT_OF_RESOURCES;
        auto* view = static_cast<RM_VIEW_V7Q*>(std::malloc(sizeof(RM_VIEW_V7Q)));
        if (!view) return CL_OUT_OF_HOST_MEMORY;
        std::memcpy(view, e->srv, RM_SRV_SIZE);
        if (b.imageInfo) {
            uint32_t& hd1 = view->Descriptor[3];
            hd1 = (hd1 & 0x3FFFFFFFu) | (b.imageInfo->is_compress & 1) << 30 | (b.imageInfo->is_data_matrix & 1) << 31;
        }
        ClTextureSlot& t = s->textureSlots[b.tSlotIndex];
        std::free(t.descriptor);
        t.descriptor = view;
        t.object = image;
        t.generation = image->handle ? image->handle->generation : 0;
        t.slot = b.tSlotIndex;
        t.address = &r->pAllocation[0];
        t.offset = 0;
        t.resource = r;
        s->dirtyBits[CLRT_DIRTY_TEXTURE_WORD + b.tSlotIndex / 32] |= 1u << (b.tSlotIndex % 32);
        s->dirty |= CLRT_DIRTY_TEXTURES;
        touch(r);
    }
    return b.imageInfo ? writeImageConstants(image, r, *b.imageInfo) : CL_SUCCESS;
}

// An image written through an unordered-access view: a writable image gets
// its view made on first use (no image has a second storage), any other
// image binds the view it has.
cl_int Binder::bindImageUav(const ClKernelArg& a, const ClKernelArgBinding& b) {
    ClMemObject* image = memOf(a);
    if (!image || !(image->kind & CLI_TYPE_IMAGE)) return CL_OUT_OF_RESOURCES;
    ClDeviceImage* e = clrtDeviceImageOf(image, position());
    if (!e || !e->resource) return CL_OUT_OF_RESOURCES;
    if (b.uSlotIndex >= s->uavSlotCount) return CL_OUT_OF_RESOURCES;
    RM_RESOURCE_V7Q* r = e->resource->resource;
    if (a.qualifier & (CLRT_QUAL_WRITE_ONLY | CLRT_QUAL_READ_WRITE)) {
        const ClKernelBodyBinding* body = s->bodyBinding;
        if (b.writableImageIndex < body->writableImageCount)
            body->writableImages[b.writableImageIndex].secondStorage = 0;
        if (!e->uav)
            e->uav = clrtCreateUnorderedAccessView(server(), r, r->Format, image->kind, 0, 0, b.bFFCEn, b.bL2CacheEn);
        if (!e->uav) return CL_OUT_OF_RESOURCES;
        cliMarkWritten(image);
    }
    ClUavSlot& u = s->uavSlots[b.uSlotIndex];
    RM_VIEW_V7Q* copy = nullptr;
    if (e->uav) {
        copy = static_cast<RM_VIEW_V7Q*>(std::malloc(sizeof(RM_VIEW_V7Q)));
        if (!copy) return CL_OUT_OF_HOST_MEMORY;
        std::memcpy(copy, e->uav, RM_UAV_SIZE);
    }
    std::free(u.descriptor);
    u.descriptor = copy;
    u.object = image;
    u.generation = image->handle ? int32_t(image->handle->generation) : 0;
    u.slot = b.uSlotIndex;
    u.offset = 0;
    u.uavType = int32_t(b.uavType);
    // The view's own format: an image's slot keeps its descriptor words.
    u.uavFormat = copy ? uint32_t(copy->Format) : b.uavFormat;
    u.stride = b.uavStride;
    u.uDataMode = b.uDataMode;
    u.resource = r;
    s->uavDirtyBits[b.uSlotIndex / 32] |= uint64_t(1) << (b.uSlotIndex % 32);
    s->dirty |= CLRT_DIRTY_UAVS;
    touch(r);
    if (b.imageInfo)
        if (const cl_int status = writeImageConstants(image, r, *b.imageInfo)) return status;
    return addressWords(b, r, 0);
}

cl_int Binder::bind(const ClKernelArg& a, const ClKernelArgBinding& b) {
    // An SVM pointer must lie in an SVM allocation of the device: any other
    // address means nothing to the GPU.
    if (a.svmValue && !memOf(a)) return CL_OUT_OF_RESOURCES;
    if (b.uSlotIndex == CLRT_NONE || b.uResourceType == kPipeResource) {
        if (b.uResourceType == kPipeResource) return bindPipe(a, b);
        if (a.isPointer && a.basicType != CLRT_TYPE_PIPE) {
            if ((a.qualifier & CLRT_QUAL_CONSTANT) && (s->flagsA & CLRT_FLAGS_A_PROMOTION)) return bindPromoted(a, b);
            if (a.qualifier & (CLRT_QUAL_GLOBAL | CLRT_QUAL_CONSTANT)) return bindBuffer(a, b);
            if (a.qualifier & CLRT_QUAL_LOCAL) {
                resolvedPatch(b, uint32_t(a.valueSize));
                if (b.CBNo == CLRT_NONE) return CL_SUCCESS;
                if (!wordsFit(b.CBNo, 1)) return CL_OUT_OF_RESOURCES;
                setWord(b.CBNo, uint32_t(a.valueSize));
                return CL_SUCCESS;
            }
            return bindValue(a, b);
        }
        if (isImage(a)) return bindImage(a, b);
        if (a.basicType == CLRT_TYPE_SAMPLER) {
            auto* handle = a.value ? *static_cast<ClObjectHandle**>(a.value) : nullptr;
            const auto* sampler = handle ? static_cast<const ClSampler*>(handle->impl) : nullptr;
            if (b.CBNo != CLRT_NONE && sampler) {
                if (!wordsFit(b.CBNo, 1)) return CL_OUT_OF_RESOURCES;
                setWord(b.CBNo,
                        (sampler->filterMode == CL_FILTER_LINEAR ? 1u : 0u) | (sampler->normalizedCoords ? 2u : 0u));
            }
            if (b.samplerInfoIndex < 32) s->kernelSamplerMask |= 1u << b.samplerInfoIndex;
            return CL_SUCCESS;
        }
        return bindValue(a, b);
    }
    return bindUav(a, b);
}

// Every buffer argument the kernel sees as an image (changed or not) gets
// its texture twin in the shape the binding names (sizes from the binding
// or from an argument's words), the twin's view in its texture or UAV slot
// and, in the argument's word, the twin's address, or the sub-buffer's
// offset for a kernel that reads it through the texture alone; then the
// buffer's bytes go into the twin.
cl_int Binder::bindBufferImages() {
    const ClKernelArgs* args = kernel->args;
    for (uint32_t i = 0; i < args->count; ++i) {
        const ClKernelArg& a = args->args[i];
        const ClKernelArgBinding& b = s->argBindings[i];
        ClMemObject* mem = viewsTwin(b) && a.isPointer ? memOf(a) : nullptr;
        if (!mem) continue;
        auto* d = static_cast<ClDeviceMem*>(mem->deviceResources[position()]);
        if (!d) return CL_OUT_OF_RESOURCES;
        const uint32_t type = transImage(b) ? b.bufferTransImage : CLRT_TWIN_2D_ARRAY;
        const bool texture = b.uResourceType == kLoadImageResource && b.tSlotIndex != CLRT_NONE;
        ClrtTextureTwin* twin = nullptr;
        RM_VIEW_V7Q* copy = nullptr;
        if (texture) {
            if (b.tSlotIndex >= s->textureSlotCount) return CL_OUT_OF_RESOURCES;
            // The image words: width const, width word, height const,
            // height word, format.
            const uint32_t width = wordOr(b.uavFormat, b.uavType);
            const uint32_t height = wordOr(b.uavStride, b.uDataMode);
            if (const cl_int status = clrtCreateTextureFromBuffer(twinServer(), d, b.imageFormatOrFirstElement, type,
                                                                  width, height, &twin))
                return status;
            copy = static_cast<RM_VIEW_V7Q*>(std::malloc(sizeof(RM_VIEW_V7Q)));
            if (!copy) return CL_OUT_OF_HOST_MEMORY;
            std::memcpy(copy, twin->srv, RM_SRV_SIZE);
            putTexture(b.tSlotIndex, mem, copy, twin->block.resource, 0);
        } else if (b.uSlotIndex != CLRT_NONE) {
            if (b.uSlotIndex >= s->uavSlotCount) return CL_OUT_OF_RESOURCES;
            const uint32_t width = wordOr(b.imageFormatOrFirstElement, b.uavStride);
            const uint32_t height = wordOr(b.uavHeightCBNo, b.uavHeightConst);
            if (const cl_int status = clrtCreateUavFromBuffer(twinServer(), d, b.uavFormat, type, width, height,
                                                              b.bFFCEn, b.bL2CacheEn, &twin))
                return status;
            copy = static_cast<RM_VIEW_V7Q*>(std::malloc(sizeof(RM_VIEW_V7Q)));
            if (!copy) return CL_OUT_OF_HOST_MEMORY;
            std::memcpy(copy, twin->uav, RM_UAV_SIZE);
            putUav(b.uSlotIndex, mem, copy, twin->block.resource, 0, b);
        } else {
            continue;
        }
        if (b.CBNo != CLRT_NONE) {
            if (b.tSlotIndex == CLRT_NONE || s->bodyBinding->threadMode != 0) {
                if (const cl_int status = addressWords(b, twin->block.resource, originOf(mem))) return status;
            } else {
                const uint32_t value = mem->isSubBuffer ? uint32_t(d->offset) : 0;
                resolvedPatch(b, value);
                if (!wordsFit(b.CBNo, 1)) return CL_OUT_OF_RESOURCES;
                setWord(b.CBNo, value);
            }
        }
        if (const cl_int status = clrtSyncTextureFromBuffer(twinServer(), d)) return status;
    }
    return CL_SUCCESS;
}

// The shuffled shadows of the structured buffers the kernel reads take the
// buffers' bytes.
cl_int Binder::syncShuffledShadows(int toShadow) {
    const ClKernelArgs* args = kernel->args;
    for (uint32_t i = 0; i < args->count; ++i) {
        const ClKernelArgBinding& b = s->argBindings[i];
        if (b.uResourceType != CLRT_VIEW_SHUFFLED || b.tSlotIndex == CLRT_NONE || !args->args[i].isPointer) continue;
        ClMemObject* mem = memOf(args->args[i]);
        auto* d = mem ? static_cast<ClDeviceMem*>(mem->deviceResources[position()]) : nullptr;
        if (!d) continue;
        if (const cl_int status = clrtSyncShuffledShadow(twinServer(), d, toShadow)) return status;
    }
    return CL_SUCCESS;
}

// The staging shadows of the buffers the kernel reads and writes in the
// vertical layout take the buffers' bytes before every launch, and give
// them back once the launch has run.
cl_int Binder::syncStagedUavs(int toShadow) {
    const ClKernelArgs* args = kernel->args;
    for (uint32_t i = 0; i < args->count; ++i) {
        const ClKernelArgBinding& b = s->argBindings[i];
        if (!stagedUav(args->args[i], b)) continue;
        ClMemObject* mem = memOf(args->args[i]);
        auto* d = mem ? static_cast<ClDeviceMem*>(mem->deviceResources[position()]) : nullptr;
        if (!d) continue;
        if (const cl_int status = clrtSyncShuffledShadow(twinServer(), d, toShadow)) return status;
    }
    return CL_SUCCESS;
}

// What the kernel wrote into the twins of buffers it writes as images goes
// back into the buffers.
cl_int Binder::syncBufferImagesBack() {
    const ClKernelArgs* args = kernel->args;
    for (uint32_t i = 0; i < args->count; ++i) {
        const ClKernelArgBinding& b = s->argBindings[i];
        if (!viewsTwin(b) || b.uResourceType != kUavResource || b.uSlotIndex == CLRT_NONE) continue;
        ClMemObject* mem = args->args[i].isPointer ? memOf(args->args[i]) : nullptr;
        auto* d = mem ? static_cast<ClDeviceMem*>(mem->deviceResources[position()]) : nullptr;
        if (!d) continue;
        if (const cl_int status = clrtSyncTextureToBuffer(twinServer(), d)) return status;
    }
    return CL_SUCCESS;
}

// The state of every sampler slot the kernel's samplers ask for.
cl_int prepareSamplers(Binder& binder) {
    ClKernelDeviceState* s = binder.s;
    const ClKernelBodyBinding* body = s->bodyBinding;
    for (uint32_t mask = s->kernelSamplerMask; mask; mask &= mask - 1) {
        const uint32_t bit = uint32_t(__builtin_ctz(mask));
        if (bit >= body->samplerInfoNum) continue;
        const ClSamplerInfo& info = body->samplerInfos[bit];
        ClSamplerSlot& slot = s->samplerSlots[info.sSharpIndex];
        uint32_t mode = 0;
        uint32_t state[4] = {};
        if (info.bDeclaredByKernel) {
            const ClrtSamplerDesc desc{info.normalizedCoords, info.addressingMode, info.filterMode};
            clrtEncodeSampler(state, &desc);
            mode = info.addressingMode;
        } else {
            const ClKernelArg& a = binder.kernel->args->args[info.argIndex];
            auto* handle = a.value ? *static_cast<ClObjectHandle**>(a.value) : nullptr;
            const auto* sampler = handle ? static_cast<const ClSampler*>(handle->impl) : nullptr;
            if (!sampler) continue;
            mode = sampler->addressingMode;
            const void* deviceState = sampler->deviceSamplers[binder.position()];
            if (deviceState) std::memcpy(state, deviceState, sizeof state);
        }
        std::memcpy(slot.state, state, sizeof state);
        if (mode == CL_ADDRESS_CLAMP) {
            slot.needsBorder = 1;
            if (info.samplingImageNum) {
                if (const cl_int status = clrtCreateBorderColours(binder.dq)) return status;
                // The first sampled image's order decides between the
                // transparent and the opaque colour.
                uint32_t order = 0;
                const uint32_t first = info.sampledImages ? info.sampledImages[0] : CLRT_NONE;
                if (first < binder.kernel->args->count)
                    if (const ClMemObject* image = binder.memOf(binder.kernel->args->args[first]))
                        if (image->kind & CLI_TYPE_IMAGE) order = image->format.image_channel_order;
                bool opaque = false;
                for (uint32_t o : kOpaqueBorderOrders) opaque = opaque || o == order;
                slot.border = &binder.dq->borderColour[opaque ? 1 : 0];
            }
        } else {
            slot.needsBorder = 0;
            if (info.samplingImageNum) slot.border = nullptr;
        }
        s->dirtyBits[CLRT_DIRTY_SAMPLER_WORD + info.sSharpIndex / 32] |= 1u << (info.sSharpIndex % 32);
        s->dirty |= CLRT_DIRTY_SAMPLERS;
    }
    s->kernelSamplerMask = 0;
    return CL_SUCCESS;
}

void prepareConstantBlocks(ClKernelDeviceState* s) {
    const ClKernelBodyBinding* body = s->bodyBinding;
    for (uint32_t i = 0; i < body->icbNum; ++i) {
        const ClIcbInfo& c = body->icbInfos[i];
        if (c.bPutIntoMemory) {
            if (uint32_t(c.memIndex) >= s->memIndexCount || !s->icbMemory) continue;
            s->addressPatches[c.memIndex] = ClConstAddressPatch{&s->icbMemory[i], 0, 0, c.icbRegNo, 0, nullptr};
            s->constWords[c.icbRegNo] = 0;
            s->constWords[c.icbRegNo + 1] = 0;
            clrtMarkConstWords(s, c.icbRegNo, 2);
        } else if (c.offset != CLRT_NONE && !(s->flagsA & CLRT_FLAGS_A_ICB_COPIED)) {
            std::memcpy(s->constWords + c.icbRegNo, body->icbData + c.offset, c.icbSize);
            clrtMarkConstWords(s, c.icbRegNo, uint32_t((c.icbSize + 3) / 4));
        }
    }
    s->flagsA |= CLRT_FLAGS_A_ICB_COPIED;
}

// The printf buffer: 128 bytes a work-item, computed in 64 bits; a launch
// whose buffer would pass the largest allocation is refused.
cl_int preparePrintf(Binder& binder, const uint64_t global[3]) {
    ClPrintfInfo* info = binder.s->bodyBinding->printfInfo;
    if (!info) return CL_SUCCESS;
    uint64_t bytes = kPrintfBytesPerItem;
    for (int d = 0; d < 3; ++d)
        if (__builtin_mul_overflow(bytes, global[d], &bytes)) return CL_OUT_OF_RESOURCES;
    if (bytes > binder.queue->device->maxMemAllocSize || bytes > UINT32_MAX) return CL_OUT_OF_RESOURCES;
    CIL2Server_v7q* server = binder.server();
    if (info->buffer) {
        clrtDestroyDeviceMem(server, info->buffer);
        info->buffer = nullptr;
    }
    ClDeviceMem* record = nullptr;
    if (const cl_int status = clrtCreateRuntimeBuffer(server, bytes, &record)) return status;
    info->buffer = record;
    ClrtLockRequest lock{record, CLRT_LOCK_WRITE, nullptr};
    if (!clrtLockResource(server, &lock)) return CL_OUT_OF_RESOURCES;
    std::memset(lock.cpu + record->offset, 0, bytes);
    clrtUnlockResource(server, &lock);
    ClKernelArgBinding printfBinding{};
    printfBinding.uavType = kUavTypeBuffer;
    printfBinding.uavFormat = kPrintfFormat;
    printfBinding.uavStride = 4;
    printfBinding.uDataMode = 1;
    return binder.fillUavSlot(uint32_t(info->prfDataUav), nullptr, record->resource, 0, bytes, kPrintfFormat,
                              printfBinding, 1, 1);
}

// Hands the launch's printf buffer and copies of the kernel's strings to a
// printf thread; false (nothing handed) when this launch prints inline: any
// other application, a launch without an event, an end fence never written,
// or a thread that cannot be made.
bool startPrintfThread(ClCommandQueue* queue, const ClKernelBodyBinding* body, ClEvent* event) {
    ClDeviceQueue* dq = queue->deviceQueue;
    ClPrintfInfo* info = body ? body->printfInfo : nullptr;
    if (!info || !info->buffer || !event || !dq->core || dq->core->appId != CLRT_APP_TEST_PRINTF) return false;
    auto* side = static_cast<ClDeviceEvent*>(event->deviceEvent);
    if (!side || !side->endWritten) return false;
    auto* record = static_cast<ClrtPrintfThreadStart*>(std::calloc(1, sizeof(ClrtPrintfThreadStart)));
    if (!record) return false;
    record->info.prfDataUav = info->prfDataUav;
    record->info.formats = static_cast<char**>(std::calloc(info->prfFmtNum ? info->prfFmtNum : 1, sizeof(char*)));
    bool copied = record->info.formats != nullptr;
    for (uint32_t i = 0; copied && i < info->prfFmtNum; ++i) {
        record->info.prfFmtNum = i + 1;
        copied = !info->formats[i] || (record->info.formats[i] = strdup(info->formats[i])) != nullptr;
    }
    record->queue = dq;
    record->event = event;
    record->deviceEvent = side;
    // The thread cannot start its work before this launch lets go of the API
    // mutex, so the buffer is handed over only once it exists.
    record->buffer = info->buffer;
    if (!copied || !clrtStartPrintfThread(record)) {
        if (record->info.formats)
            for (uint32_t i = 0; i < record->info.prfFmtNum; ++i) std::free(record->info.formats[i]);
        std::free(record->info.formats);
        std::free(record);
        return false;
    }
    info->buffer = nullptr;
    return true;
}

// The device memory of a program-scope variable, made once for the program
// on the context's internal queue of the device (so that it lives as long as
// the program, whatever queue first needed it) with the variable's initial
// data.
cl_int globalMemory(Binder& binder, ClProgramGlobal& variable, ClDeviceMem** out) {
    if (variable.deviceResource) {
        *out = static_cast<ClDeviceMem*>(variable.deviceResource);
        return CL_SUCCESS;
    }
    const auto* state =
        static_cast<const ClContextDeviceRecord*>(binder.queue->context->devices[binder.position()].state);
    if (!state || !state->internalQueue) return CL_OUT_OF_HOST_MEMORY;
    CIL2Server_v7q* server = state->internalQueue->server;
    const uint64_t bytes = variable.size ? (uint64_t(variable.size) + 3) / 4 * 4 : 4;
    ClDeviceMem* record = nullptr;
    if (const cl_int status = clrtCreateRuntimeBuffer(server, bytes, &record)) return status;
    ClrtLockRequest lock{record, CLRT_LOCK_WRITE, nullptr};
    if (!clrtLockResource(server, &lock)) {
        clrtDestroyDeviceMem(server, record);
        return CL_OUT_OF_HOST_MEMORY;
    }
    std::memset(lock.cpu + record->offset, 0, record->size);
    if (variable.data) std::memcpy(lock.cpu + record->offset, variable.data, variable.size);
    clrtUnlockResource(server, &lock);
    variable.deviceResource = record;
    *out = record;
    return CL_SUCCESS;
}

// A pointer variable's memory gets its target's address once, ahead of the
// first launch that uses it; the target's memory is made then if no launch
// has needed it yet. A value that names no variable fails the launch.
cl_int relocatePointer(Binder& binder, ClProgramGlobal& variable, ClDeviceMem* m) {
    ClProgram* program = binder.kernel->program;
    uint32_t index = 0, offset = 0;
    if (!clrtDecodeGlobalPointer(program, &variable, &index, &offset)) return CL_OUT_OF_RESOURCES;
    ClDeviceMem* target = nullptr;
    if (const cl_int status = globalMemory(binder, program->globals[index], &target)) return status;
    if (const cl_int status = clrtWriteGlobalPointer(binder.dq, m, target, offset)) return status;
    variable.relocated = 1;
    binder.touch(resourceOf(target));
    return CL_SUCCESS;
}

// Program-scope variables: each variable's memory (made on first use), its
// texture or UAV slot, and its address and size in the constant words.
cl_int setupGlobalVariables(Binder& binder) {
    ClKernelDeviceState* s = binder.s;
    const ClKernelBodyBinding* body = s->bodyBinding;
    ClProgram* program = binder.kernel->program;
    for (uint32_t i = 0; i < body->gvNum; ++i) {
        const ClGlobalVarInfo& v = body->globalVars[i];
        // The parse checked the index against the program's variables.
        ClProgramGlobal& variable = program->globals[v.gv_index];
        ClDeviceMem* m = nullptr;
        if (const cl_int status = globalMemory(binder, variable, &m)) return status;
        if (variable.isPointer && !variable.relocated) {
            if (const cl_int status = relocatePointer(binder, variable, m)) return status;
        }
        RM_RESOURCE_V7Q* r = resourceOf(m);
        if (v.uSlotIndex == CLRT_NONE) {
            if (v.tSlotIndex != CLRT_NONE && (v.resourceType == CLRT_VIEW_RAW || v.resourceType == CLRT_VIEW_TYPED)) {
                if (v.tSlotIndex >= s->textureSlotCount) return CL_OUT_OF_RESOURCES;
                RM_VIEW_V7Q* view =
                    clrtBufferViewDescriptor(binder.server(), r, m->size, v.Format, 0, 0, v.resourceType);
                if (!view) return CL_OUT_OF_RESOURCES;
                ClTextureSlot& t = s->textureSlots[v.tSlotIndex];
                std::free(t.descriptor);
                t = ClTextureSlot{};
                t.descriptor = view;
                t.slot = v.tSlotIndex;
                t.address = &r->pAllocation[0];
                t.resource = r;
                s->dirtyBits[CLRT_DIRTY_TEXTURE_WORD + v.tSlotIndex / 32] |= 1u << (v.tSlotIndex % 32);
                s->dirty |= CLRT_DIRTY_TEXTURES;
                binder.touch(r);
            }
        } else {
            // An untyped view has no format of its own: raw dwords.
            const uint32_t format = v.Format == 0 || v.Format == CLRT_NONE ? kRawFormat : v.Format;
            ClKernelArgBinding uav{};
            uav.uavType = kUavTypeBuffer;
            uav.uavFormat = format;
            uav.uavStride = v.uPixelStride;
            uav.uDataMode = 1;
            if (const cl_int status =
                    binder.fillUavSlot(v.uSlotIndex, nullptr, r, 0, m->size, format, uav, v.bFFCEn, v.bL2CacheEn))
                return status;
        }
        if (v.gvBaseCBNo == CLRT_NONE) continue;
        if (!binder.wordsFit(v.gvBaseCBNo, 3)) return CL_OUT_OF_RESOURCES;
        MM_ALLOCATION_V7Q* a = &r->pAllocation[0];
        if (v.memIndex < s->memIndexCount)
            s->addressPatches[v.memIndex] = ClConstAddressPatch{a, 0, 0, v.gvBaseCBNo, 0, r};
        binder.setWord(v.gvBaseCBNo, uint32_t(a->desc.gpuAddress));
        binder.setWord(v.gvBaseCBNo + 1, uint32_t(a->desc.gpuAddress >> 32));
        binder.setWord(v.gvBaseCBNo + 2, v.gvMemSize);
        binder.touch(r);
    }
    return CL_SUCCESS;
}

cl_int bindChangedArguments(Binder& binder) {
    ClKernel* kernel = binder.kernel;
    ClKernelDeviceState* s = binder.s;
    const uint32_t count = kernel->args->count;
    s->promotionCursor = CLRT_PROMOTED_FIRST_WORD;
    for (uint32_t i = 0; i < count; ++i) {
        if (count <= 32 && !((kernel->changedArgs >> i) & 1)) continue;
        if (const cl_int status = binder.bind(i)) return status;
    }
    return CL_SUCCESS;
}

}  // namespace

extern "C" {

cl_int clrtSetupGlobalVariables(ClCommandQueue* queue, ClKernel* kernel, ClKernelDeviceState* state) {
    Binder binder{queue, queue->deviceQueue, kernel, state};
    return setupGlobalVariables(binder);
}

cl_int clrtBindChildImage(ClCommandQueue* queue, ClKernel* child, ClKernelDeviceState* state, uint32_t argument,
                          const ClKernelArg* image) {
    // A kernel the device starts is described by its binding alone: an
    // argument with image information is an image, one with a UAV slot is
    // written.
    const ClKernelInstance* instance = clrtCurrentInstance(state);
    if (!instance || argument >= instance->argCount || !isImage(*image) || !state->argBindings[argument].imageInfo)
        return CL_OUT_OF_RESOURCES;
    const ClKernelArgBinding& b = state->argBindings[argument];
    ClKernelArg a = *image;
    a.svmValue = 0;
    if (b.uSlotIndex != CLRT_NONE) a.qualifier |= CLRT_QUAL_WRITE_ONLY;
    Binder binder{queue, queue->deviceQueue, child, state};
    return binder.bind(a, b);
}

cl_int clrtPrepareChildExtras(ClCommandQueue* queue, ClKernel* child, ClKernelDeviceState* state,
                              const uint64_t global[3]) {
    // A child has no sampler arguments: the samplers it declares itself
    // get their states, and a child that prints its own zeroed buffer.
    Binder binder{queue, queue->deviceQueue, child, state};
    if (const cl_int status = prepareSamplers(binder)) return status;
    if (state->flagsB & CLRT_FLAGS_B_PRINTF) return preparePrintf(binder, global);
    return CL_SUCCESS;
}

cl_int clrtEnqueueNDRange(ClCommandQueue* queue, ClKernel* kernel, cl_uint workDim, const size_t offset[3],
                          const size_t globalSize[3], const size_t localSize[3], cl_uint numEvents,
                          const cl_event* waitList, ClEvent* event) {
    ClDeviceQueue* dq = queue->deviceQueue;
    const int32_t g = clrtKernelEntryForQueue(kernel, queue->device);
    ClKernelDeviceState* s = g < 0 ? nullptr : clrtKernelState(kernel, uint32_t(g));
    // The kernels the device starts itself run only as the replayed
    // children of a parent: refused before anything is written.
    if (!dq || !s || kernel->args->kernelKind == kKernelTypeChild) return CL_OUT_OF_RESOURCES;
    clrtCommandBegin(queue, dq, CL_FALSE, numEvents, waitList, event);
    const uint64_t global[3] = {globalSize[0], globalSize[1], globalSize[2]};
    const uint64_t local[3] = {localSize[0], localSize[1], localSize[2]};
    const uint64_t origin[3] = {offset[0], offset[1], offset[2]};
    ClKernelInstance* instance = clrtLookupKernelInstance(queue, dq, kernel, s, workDim, local, global, uint32_t(g), 0);
    if (!instance) return CL_OUT_OF_RESOURCES;
    // A variant whose memory could not be made before is found without it.
    if ((s->flagsB & CLRT_FLAGS_B_NEW_INSTANCE) || !instance->codeMemory) {
        if (const cl_int status = clrtRecreateInstanceMemory(dq, kernel, s, instance)) return status;
        s->flagsB &= uint8_t(~CLRT_FLAGS_B_NEW_INSTANCE);
    }
    ClKernelBodyBinding* body = s->bodyBinding;
    // The register budget cannot be met by any group size.
    if (clrtThreadLimit(body->totalCRFSize, body->threadMode) == 0) return CL_OUT_OF_RESOURCES;
    const uint8_t promoted = CLRT_FLAGS_A_PROMOTION | CLRT_FLAGS_A_CONSTANT_ARGS;
    if ((s->flagsA & promoted) == promoted && body->totalCBCnt < CLRT_PROMOTED_CONST_WORDS)
        body->totalCBCnt = CLRT_PROMOTED_CONST_WORDS;
    if (const cl_int status = clrtAllocDispatchArrays(dq, kernel, s)) return status;
    clrtBeginDispatchDebug(dq);
    clrtResetDispatchSlots(s);
    if (const cl_int status = clrtCheckKernelChange(dq, kernel, s)) return status;
    clrtWriteNDRangeConstants(&kernel->localSizeGiven, s, workDim, origin, global, local);
    Binder binder{queue, dq, kernel, s};
    // Images made over another object follow what it was written with,
    // whether or not the argument changed.
    if (clrtTextureTwinsPending(kernel, s->argBindings)) s->flagsB |= CLRT_FLAGS_B_TEXTURE_TWINS;
    if (s->flagsB & CLRT_FLAGS_B_TEXTURE_TWINS) {
        if (const cl_int status = clrtSyncTextureTwins(queue, kernel, s->argBindings, 1)) return status;
    }
    if (kernel->changedArgs) {
        if (const cl_int status = bindChangedArguments(binder)) return status;
        if (body->pipeCount) {
            // Pipe arguments read their capacity from the context's
            // pipe-information buffer.
            const auto* record =
                static_cast<const ClContextDeviceRecord*>(queue->context->devices[queue->deviceIndex].state);
            if (record && record->pipeInfo && body->pipeInfoUslotIndex != CLRT_NONE) {
                ClKernelArgBinding info{};
                info.uavType = kUavTypeBuffer;
                info.uavFormat = 5;
                info.uavStride = 16;
                info.uDataMode = 1;
                if (const cl_int status =
                        binder.fillUavSlot(body->pipeInfoUslotIndex, nullptr, record->pipeInfo->resource, 0,
                                           record->pipeInfo->size, 5, info, 0, 1))
                    return status;
            }
        }
        s->flagsA &= uint8_t(~CLRT_FLAGS_A_SECOND_STORAGE);
        if (const cl_int status = clrtCollectFencedImages(kernel, s)) return status;
    }
    if (s->flagsB & CLRT_FLAGS_B_DEVICE_ENQUEUE) {
        if (const cl_int status = clrtSetupQueueBuffers(dq, kernel, s)) return status;
        if (const cl_int status = clrtWriteOffsetBuffer(dq, kernel, uint32_t(g))) return status;
    }
    if (s->flagsB & CLRT_FLAGS_B_GLOBALS) {
        if (const cl_int status = setupGlobalVariables(binder)) return status;
    }
    if (const cl_int status = prepareSamplers(binder)) return status;
    // A shadow is only read by the kernel: nothing goes back after it.
    if (s->flagsA & CLRT_FLAGS_A_SHUFFLED) {
        if (const cl_int status = binder.syncShuffledShadows(1)) return status;
    }
    if (s->flagsA & CLRT_FLAGS_A_BUFFER_IMAGES) {
        if (const cl_int status = binder.bindBufferImages()) return status;
    }
    prepareConstantBlocks(s);
    if (s->flagsB & CLRT_FLAGS_B_PRINTF) {
        if (const cl_int status = preparePrintf(binder, global)) return status;
    }
    if (s->flagsB & CLRT_FLAGS_B_STAGED_UAVS) {
        if (const cl_int status = binder.syncStagedUavs(1)) return status;
    }
    if (s->flagsB & CLRT_FLAGS_B_FENCED_IMAGES) clrtWaitFencedImages(dq, s);
    if (const cl_int status = clrtEmitKernelState(dq, kernel, s)) return status;
    if (s->flagsB & CLRT_FLAGS_B_FENCED_IMAGES) {
        if (const cl_int status = clrtSignalFencedImages(dq, s)) return status;
    }
    if (s->flagsB & CLRT_FLAGS_B_TEXTURE_TWINS) {
        s->flagsB &= uint8_t(~CLRT_FLAGS_B_TEXTURE_TWINS);
        if (const cl_int status = clrtSyncTextureTwins(queue, kernel, s->argBindings, 0)) return status;
    }
    if (s->flagsA & CLRT_FLAGS_A_BUFFER_IMAGES) {
        if (const cl_int status = binder.syncBufferImagesBack()) return status;
    }
    dq->reloadKernel = 0;
    kernel->changedArgs = 0;
    s->textureSlotsGrew = 0;
    s->uavSlotsGrew = 0;
    clrtClearDirtyBits(s);
    clrtEndDispatchDebug(dq);
    clrtCommandEnd(queue, dq, CL_FALSE, numEvents, waitList, event);
    // What the kernel wrote into staging shadows goes back once it has run.
    if (s->flagsB & CLRT_FLAGS_B_STAGED_UAVS) {
        clrtQueueEmitFence(dq);
        clrtQueueWaitFence(dq);
        if (const cl_int status = binder.syncStagedUavs(0)) return status;
    }
    // printf output: once the GPU has run the launch, its records are
    // printed here, before what the children it enqueued print (they start
    // once it has ended), or for the one application that reads them from a
    // file, by a thread of their own.
    const bool printThread = (s->flagsB & CLRT_FLAGS_B_PRINTF) && startPrintfThread(queue, body, event);
    if (printThread) {
        // The thread waits for the launch's end fence: it must reach the GPU.
        clrtFlush(queue);
    } else if (s->flagsB & CLRT_FLAGS_B_PRINTF) {
        clrtQueueEmitFence(dq);
        clrtQueueWaitFence(dq);
        if (const cl_int status = clrtPrintPrintfBuffer(dq, body)) return status;
    }
    // The children a parent recorded are replayed once it has run.
    if (s->flagsB & CLRT_FLAGS_B_DEVICE_ENQUEUE) {
        clrtQueueEmitFence(dq);
        clrtQueueWaitFence(dq);
        if (const cl_int status = clrtProcessDeviceEnqueue(queue, kernel, uint32_t(g))) return status;
    }
    cmAddSplitPoint(dq->service, 0);
    hwmNotify_v7q(dq->server, 1);
    return CL_SUCCESS;
}

}  // extern "C"
