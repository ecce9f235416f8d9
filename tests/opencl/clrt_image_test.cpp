// Images with device memory on the simulated GPU: the chip resource of each
// kind with its views, the upload of host data, and the image commands that
// reach the GPU as blits and clears (their allocations listed in the
// queue's submissions, the fence waited for when blocking), with the bad
// arguments of each command.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cl_fixture.h"
#include "core/chip/rm_lock.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_view.h"
#include "core/server/server_v7q.h"
#include "opencl/runtime/clrt_kernel_state.h"

namespace {

using cltest::ClDriver;
using ClrtImage = ClDriver;

ClMemObject* memOf(cl_mem mem) { return static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(mem)->impl); }
ClDeviceImage* imageOf(cl_mem mem) { return clrtDeviceImageOf(memOf(mem), 0); }
ClDeviceQueue* deviceQueueOf(cl_command_queue queue) {
    return static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl)->deviceQueue;
}
uint32_t kernelHandleOf(cl_mem image) {
    return mmGetKMHandle(imageOf(image)->resource->resource->pAllocation[0].hAllocation);
}

cl_image_desc descOf(cl_mem_object_type type, size_t w, size_t h, size_t d, size_t array, cl_mem buffer = nullptr) {
    cl_image_desc desc{};
    desc.image_type = type;
    desc.image_width = w;
    desc.image_height = h;
    desc.image_depth = d;
    desc.image_array_size = array;
    desc.buffer = buffer;
    return desc;
}

const cl_image_format kRgba8{CL_RGBA, CL_UNORM_INT8};

TEST_F(ClrtImage, EachKindGetsItsResourceViewsAndUpload) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_int error = 1;
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 1024, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    std::vector<uint8_t> host(16 * 16 * 8 * 4);
    for (size_t i = 0; i < host.size(); ++i) host[i] = uint8_t(i * 13);
    struct Case {
        const char* what;
        cl_image_desc desc;
        cl_mem_flags flags;
        uint32_t dimension;  // of the resource and of the shader-resource view
        uint32_t width, height, depth, layers;
        uint32_t extent;       // of the shader-resource view
        uint32_t rtvPerLayer;  // render-target views of level 0 of each layer
        bool gpuOnly;          // the resource is kept from the CPU
    };
    const Case cases[] = {
        // A 2D array is a 2D resource with layers.
        {"2D array of 4 with data", descOf(CL_MEM_OBJECT_IMAGE2D_ARRAY, 8, 8, 0, 4), CL_MEM_COPY_HOST_PTR,
         RESOURCE_DIMENSION_2D, 8, 8, 1, 4, 4, 1, true},
        {"3D 16 x 16 x 8 with data", descOf(CL_MEM_OBJECT_IMAGE3D, 16, 16, 8, 0), CL_MEM_USE_HOST_PTR,
         RESOURCE_DIMENSION_3D, 16, 16, 8, 1, 8, 8, true},
        {"1D array of 3", descOf(CL_MEM_OBJECT_IMAGE1D_ARRAY, 32, 0, 0, 3), 0, RESOURCE_DIMENSION_1D_ARRAY, 32, 1, 1, 3,
         3, 1, true},
        {"2D", descOf(CL_MEM_OBJECT_IMAGE2D, 16, 4, 0, 0), 0, RESOURCE_DIMENSION_2D, 16, 4, 1, 1, 1, 1, true},
        // An image over a buffer stays where the CPU can reach it.
        {"1D over a buffer", descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 256, 0, 0, 0, buffer), 0, RESOURCE_DIMENSION_1D, 256,
         1, 1, 1, 1, 1, false},
    };
    ClDeviceQueue* internal = g_clPlatform.devices[0].core->internalQueue;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const bool withData = k.flags & (CL_MEM_COPY_HOST_PTR | CL_MEM_USE_HOST_PTR);
        const size_t first = simgpu::submissions().size();
        const uint64_t fence = internal->fenceCount;
        cl_mem image = clCreateImage(s.context, k.flags, &kRgba8, &k.desc, withData ? host.data() : nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        const ClDeviceImage* record = imageOf(image);
        ASSERT_NE(record, nullptr);
        const RM_RESOURCE_V7Q* r = record->resource->resource;
        EXPECT_EQ(r->Dimension, k.dimension);
        EXPECT_EQ(r->Width, k.width);
        EXPECT_EQ(r->Height, k.height);
        EXPECT_EQ(r->Depth, k.depth);
        EXPECT_EQ(r->ArraySize, k.layers);
        EXPECT_EQ(r->SubResourceCount, k.layers);
        EXPECT_EQ(r->Format, HSF_R8G8B8A8_UNORM);
        EXPECT_TRUE(r->Usage & RM_USAGE_SHADER_RESOURCE);
        EXPECT_EQ((r->Usage & RM_USAGE_NO_CPU_VISIBLE) != 0, k.gpuOnly);
        // The shader-resource view's record as the chip layer reads it: 3,
        // the resource, dimension, mip count, extent, width, format.
        ASSERT_NE(record->srv, nullptr);
        EXPECT_EQ(record->srv->ClientWord, 3u);
        EXPECT_EQ(record->srv->pResource, r);
        EXPECT_EQ(record->srv->ViewDimension, k.dimension);
        EXPECT_EQ(record->srv->FirstSubresource, 0u);
        EXPECT_EQ(record->srv->MipCount, 1u);
        EXPECT_EQ(record->srv->ArrayCount, k.extent);
        EXPECT_EQ(record->srv->ElementCount, k.width);
        EXPECT_EQ(record->srv->Format, HSF_R8G8B8A8_UNORM);
        EXPECT_EQ(record->uav, nullptr);
        for (uint32_t layer = 0; layer < k.layers; ++layer) {
            const ClrtRtvList& list = record->rtvLists[layer][0];
            ASSERT_EQ(list.depth, k.rtvPerLayer);
            for (uint32_t slice = 0; slice < list.depth; ++slice) {
                const RM_VIEW_V7Q* view = list.views[slice];
                // 1, the resource, its dimension, the subresource, the
                // slice, one slice, the format.
                ASSERT_NE(view, nullptr) << layer << " " << slice;
                EXPECT_EQ(view->ClientWord, 1u);
                EXPECT_EQ(view->pResource, r);
                EXPECT_EQ(view->ViewDimension, uint32_t(r->Dimension));
                EXPECT_EQ(view->FirstSubresource, layer);
                EXPECT_EQ(view->FirstDepthSlice, slice);
                EXPECT_EQ(view->ArrayCount, 1u);
                EXPECT_EQ(view->Format, HSF_R8G8B8A8_UNORM);
            }
        }
        // Creation waits for its copies: the image's own fence is written
        // after them and reached before the call returns.
        ASSERT_NE(record->fence, nullptr);
        EXPECT_EQ(record->fence->queue, internal);
        EXPECT_EQ(clrtReadFence(internal->server, &record->fence->endFence), 2u);
        EXPECT_EQ(internal->fenceCount, fence) << "the internal queue's own fence is left alone";
        // An image over a buffer copies nothing yet: it takes what the
        // buffer's memory holds before its first command.
        EXPECT_EQ(cltest::submissionsList(kernelHandleOf(image), first), withData)
            << "the upload's blits name the image";
        EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
    }
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

// An image over a buffer is made without reading the buffer back through
// the host (a large one took minutes as the command stream's immediate
// data): its first command finds the image holding what the buffer holds,
// the bytes the buffer was made with and the bytes written into it after
// the image was made, through GPU copies in the queue's order.
TEST_F(ClrtImage, AnImageOverABufferTakesTheBufferAtItsFirstCommand) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    std::vector<uint8_t> made(1024), written(1024);
    for (size_t i = 0; i < made.size(); ++i) made[i] = uint8_t(i * 7 + 1), written[i] = uint8_t(i * 11 + 3);
    cl_int error = 1;
    cl_mem buffer =
        clCreateBuffer(s.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, made.size(), made.data(), &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const size_t first = simgpu::submissions().size();
    const cl_image_desc desc = descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 256, 0, 0, 0, buffer);
    cl_mem image = clCreateImage(s.context, 0, &kRgba8, &desc, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_FALSE(cltest::submissionsList(kernelHandleOf(image), first)) << "the creation copied into the image";
    const size_t origin[3] = {0, 0, 0}, region[3] = {256, 1, 1};
    std::vector<uint8_t> read(1024, 0);
    ASSERT_EQ(clEnqueueReadImage(s.queue, image, CL_TRUE, origin, region, 0, 0, read.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_TRUE(read == made);
    ASSERT_EQ(clEnqueueWriteBuffer(s.queue, buffer, CL_TRUE, 0, written.size(), written.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    ASSERT_EQ(clEnqueueReadImage(s.queue, image, CL_TRUE, origin, region, 0, 0, read.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    EXPECT_TRUE(read == written);
    EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

// Two images of their own kind: a two-plane 4:2:0 image (order 0xFFF0)
// gets no render-target views; an image the linear-layout extension lays
// out is kept where the CPU reaches it and gets its pixels by a CPU lock at
// the resource's pitch, no blit naming it.
TEST_F(ClrtImage, VideoAndLaidOutImagesOfTheirOwnKind) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_int error = 1;
    const cl_image_format nv12{0xFFF0, CL_UNORM_INT8};
    cl_image_desc desc = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    cl_mem video = clCreateImage(s.context, CL_MEM_READ_ONLY, &nv12, &desc, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const ClDeviceImage* planes = imageOf(video);
    ASSERT_NE(planes, nullptr);
    EXPECT_EQ(planes->resource->resource->Format, HSF_NV12);
    const ClrtRtvList& list = planes->rtvLists[0][0];
    EXPECT_EQ(list.depth, 1u);
    for (uint32_t slice = 0; slice < list.depth; ++slice) EXPECT_EQ(list.views[slice], nullptr) << slice;
    EXPECT_EQ(clReleaseMemObject(video), CL_SUCCESS);

    ClExtension& layout = g_clPlatform.devices[0].extensions[CL_EXT_VY_CREATE_IMAGE_LINEAR_TILED];
    const uint32_t enabled = layout.enabled;
    layout.enabled = 1;
    std::vector<uint8_t> pixels(16 * 16 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 3 + 1);
    const size_t first = simgpu::submissions().size();
    cl_mem linear = clCreateImage(s.context, 0x40000000, &kRgba8, &desc, pixels.data(), &error);
    layout.enabled = enabled;
    ASSERT_EQ(error, CL_SUCCESS);
    RM_RESOURCE_V7Q* r = imageOf(linear)->resource->resource;
    EXPECT_TRUE(r->Flags & RM_FLAG_KEEP_LINEAR);
    EXPECT_FALSE(r->Usage & RM_USAGE_NO_CPU_VISIBLE);
    EXPECT_FALSE(cltest::submissionsList(kernelHandleOf(linear), first)) << "no blit uploads it";
    uint64_t address = 0;
    uint32_t pitch = 0;
    RMARG_LOCK_V7Q lock{};
    lock.pResource = r;
    lock.AccessFlags = RM_LOCK_READ_ONLY;
    lock.pAddress = &address;
    lock.pRowPitch = &pitch;
    ASSERT_EQ(rmLock_v7q(deviceQueueOf(s.queue)->server, &lock), CORE_OK);
    ASSERT_NE(address, 0u);
    const auto* at = reinterpret_cast<const uint8_t*>(uintptr_t(address));
    bool rows = true;
    for (uint32_t y = 0; y < 16; ++y) rows = rows && std::memcmp(at + y * pitch, pixels.data() + y * 64, 64) == 0;
    EXPECT_TRUE(rows) << "every row at the resource's pitch";
    RMARG_UNLOCK_V7Q unlock{r, 0, RM_LOCK_READ_ONLY, 0, 0};
    rmUnlock_v7q(deviceQueueOf(s.queue)->server, &unlock);
    EXPECT_EQ(clReleaseMemObject(linear), CL_SUCCESS);
}

// An unordered-access view of a buffer without a format reads its bytes
// raw: R8_UINT, the raw bit, one element a byte from the byte offset on.
TEST_F(ClrtImage, AViewOfABufferWithoutAFormatIsRawBytes) {
    load();
    CIL2Server_v7q* server = g_clPlatform.devices[0].core->internalQueue->server;
    ClDeviceMem* bytes = nullptr;
    ASSERT_EQ(clrtCreateRuntimeBuffer(server, 256, &bytes), CL_SUCCESS);
    RM_VIEW_V7Q* view = clrtCreateUnorderedAccessView(server, bytes->resource, CLRT_NONE, 4, 64, 256, 0, 0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Format, HSF_R8_UINT);
    EXPECT_TRUE(view->ViewFlags & RM_VIEW_FLAG_RAW);
    EXPECT_EQ(view->FirstElement, 64u);
    EXPECT_EQ(view->ElementCount, 256u);
    std::free(view);
    clrtDestroyDeviceMem(server, bytes);
}

// An image whose host pointer names a shared buffer's descriptors (memory
// flag 0x100000: {buffer descriptor, fence descriptor or -1}) is made over
// that buffer's memory and gives its reference back when it goes. A
// descriptor that names no buffer gives an image of its own memory; a
// buffer too small for the image's levels is refused.
TEST_F(ClrtImage, AnImageOverASharedBuffersDescriptorUsesItsMemory) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_int error = 1;
    const cl_image_desc small = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    cl_mem owner = clCreateImage(s.context, CL_MEM_READ_WRITE, &kRgba8, &small, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const uint32_t handle = kernelHandleOf(owner);
    __ServiceRec* service = deviceQueueOf(s.queue)->service;
    QV_BO* bo = bufmgr_interface_v2->qvBoLookup(service->device->hBufmgr, handle);
    ASSERT_NE(bo, nullptr);
    int fd = -1;
    ASSERT_EQ(bufmgr_interface_v2->qvHandleToFd(bo, &fd), 0);
    constexpr cl_mem_flags kImport = 0x100000;
    const struct {
        const char* what;
        int descriptor;
        cl_image_desc desc;
        cl_int status;
        bool shared;
    } cases[] = {
        {"the owner's memory", fd, small, CL_SUCCESS, true},
        {"a descriptor naming no buffer", -1, small, CL_SUCCESS, false},
        {"a buffer too small for the image", fd, descOf(CL_MEM_OBJECT_IMAGE2D, 2048, 2048, 0, 0), CL_INVALID_IMAGE_SIZE,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t words[2] = {uint32_t(c.descriptor), 0xFFFFFFFF};
        const size_t events = simgpu::allocationEvents().size();
        cl_mem image = clCreateImage(s.context, CL_MEM_READ_WRITE | kImport, &kRgba8, &c.desc, words, &error);
        ASSERT_EQ(error, c.status);
        const auto since = [&] {
            std::vector<SimGpuAllocationEventKind> kinds;
            const std::vector<SimGpuAllocationEvent> all = simgpu::allocationEvents();
            for (size_t i = events; i < all.size(); ++i) kinds.push_back(all[i].kind);
            return kinds;
        };
        if (!image) {
            const std::vector<SimGpuAllocationEventKind> kinds = since();
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SIMGPU_ALLOC_IMPORTED),
                      std::count(kinds.begin(), kinds.end(), SIMGPU_ALLOC_PUT))
                << "the import's reference went back";
            continue;
        }
        const ClDeviceImage* record = imageOf(image);
        const RM_RESOURCE_V7Q* r = record->resource->resource;
        EXPECT_EQ(kernelHandleOf(image) == handle, c.shared);
        EXPECT_EQ((r->Flags & RM_FLAG_IMPORTED) != 0, c.shared);
        EXPECT_EQ(record->importHandle != 0, c.shared);
        EXPECT_EQ(words[0], uint32_t(c.descriptor)) << "the application's words are left alone";
        EXPECT_EQ(memOf(image)->levels[0][0].data, nullptr) << "the descriptor words are no pixels";
        ASSERT_EQ(clReleaseMemObject(image), CL_SUCCESS);
        const std::vector<SimGpuAllocationEventKind> kinds = since();
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), SIMGPU_ALLOC_PUT), c.shared ? 1 : 0);
        const std::vector<SimGpuAllocationEvent> all = simgpu::allocationEvents();
        for (size_t i = events; i < all.size(); ++i)
            EXPECT_FALSE(all[i].handle == handle && all[i].kind == SIMGPU_ALLOC_RELEASED)
                << "the owner's memory stays with the owner";
    }
    close(fd);
    // The owner's memory is still there for it.
    EXPECT_NE(simGpuAllocationMemory(handle, nullptr), nullptr);
    EXPECT_EQ(clReleaseMemObject(owner), CL_SUCCESS);
}

TEST_F(ClrtImage, AKernelCallFailingWhileAnImageIsMadeLeavesNothing) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    std::vector<uint8_t> host(16 * 16 * 4);
    const cl_image_desc desc = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    const char* operations[] = {"qvCreateAllocation", "qvBoMap"};
    for (const char* operation : operations) {
        // How often a clean creation calls it.
        const uint32_t before = simGpuCallsOf(operation);
        cl_int error = 1;
        cl_mem image = clCreateImage(s.context, CL_MEM_COPY_HOST_PTR, &kRgba8, &desc, host.data(), &error);
        ASSERT_EQ(error, CL_SUCCESS);
        const uint32_t calls = simGpuCallsOf(operation) - before;
        EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
        EXPECT_GE(calls, 1u) << operation;
        for (uint32_t n = 1; n <= calls; ++n) {
            SCOPED_TRACE(std::string(operation) + " " + std::to_string(n));
            simGpuFailCall(operation, n, -12);
            image = clCreateImage(s.context, CL_MEM_COPY_HOST_PTR, &kRgba8, &desc, host.data(), &error);
            // A failed upload copy is not looked at; every other failure
            // reports its code with nothing made.
            if (image) {
                EXPECT_EQ(error, CL_SUCCESS);
                EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
            } else {
                EXPECT_LT(error, 0);
            }
        }
        image = clCreateImage(s.context, CL_MEM_COPY_HOST_PTR, &kRgba8, &desc, host.data(), &error);
        EXPECT_EQ(error, CL_SUCCESS) << "the next creation works";
        EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
    }
}

TEST_F(ClrtImage, CommandsReachTheGpuAsBlitsAndClears) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    ClDeviceQueue* dq = deviceQueueOf(s.queue);
    cl_int error = 1;
    const cl_image_desc desc2D = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    cl_mem image = clCreateImage(s.context, CL_MEM_READ_WRITE, &kRgba8, &desc2D, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_mem other = clCreateImage(s.context, CL_MEM_READ_WRITE, &kRgba8, &desc2D, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_mem buffer = clCreateBuffer(s.context, CL_MEM_READ_WRITE, 1024, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const uint32_t handle = kernelHandleOf(image);
    std::vector<uint8_t> host(64 * 16);
    const size_t origin[3] = {2, 3, 0};
    const size_t region[3] = {4, 4, 1};
    const size_t zero[3] = {0, 0, 0};
    const size_t whole[3] = {16, 16, 1};

    struct Command {
        const char* what;
        std::function<cl_int(cl_event*)> run;
        cl_command_type type;
        bool blocking;
    };
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    const size_t bufferRegion[3] = {16, 16, 1};
    const Command commands[] = {
        {"blocking write",
         [&](cl_event* e) {
             return clEnqueueWriteImage(s.queue, image, CL_TRUE, origin, region, 64, 0, host.data(), 0, nullptr, e);
         },
         CL_COMMAND_WRITE_IMAGE, true},
        {"read",
         [&](cl_event* e) {
             return clEnqueueReadImage(s.queue, image, CL_FALSE, origin, region, 0, 0, host.data(), 0, nullptr, e);
         },
         CL_COMMAND_READ_IMAGE, false},
        {"copy between images",
         [&](cl_event* e) { return clEnqueueCopyImage(s.queue, other, image, zero, origin, region, 0, nullptr, e); },
         CL_COMMAND_COPY_IMAGE, false},
        {"copy the whole image into a buffer of 1,024 bytes",
         [&](cl_event* e) {
             return clEnqueueCopyImageToBuffer(s.queue, image, buffer, zero, bufferRegion, 0, 0, nullptr, e);
         },
         CL_COMMAND_COPY_IMAGE_TO_BUFFER, false},
        {"copy from a buffer",
         [&](cl_event* e) {
             return clEnqueueCopyBufferToImage(s.queue, buffer, image, 0, zero, region, 0, nullptr, e);
         },
         CL_COMMAND_COPY_BUFFER_TO_IMAGE, false},
        {"fill", [&](cl_event* e) { return clEnqueueFillImage(s.queue, image, colour, zero, whole, 0, nullptr, e); },
         CL_COMMAND_FILL_IMAGE, false},
    };
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        const size_t first = simgpu::submissions().size();
        const uint64_t fence = dq->fenceCount;
        cl_event event = nullptr;
        ASSERT_EQ(c.run(&event), CL_SUCCESS);
        ASSERT_NE(event, nullptr);
        if (c.blocking) {
            EXPECT_EQ(dq->fenceCount, fence + 1) << "a blocking command waits for the queue's fence";
        }
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        EXPECT_TRUE(cltest::submissionsList(handle, first)) << "the command names the image's allocation";
        cl_command_type type = 0;
        EXPECT_EQ(clGetEventInfo(event, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(clWaitForEvents(1, &event), CL_SUCCESS);
        EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
    }
    EXPECT_EQ(memOf(buffer)->hostWritten, 1u);
    EXPECT_EQ(memOf(image)->hostWritten, 1u);
    // The simulated GPU carries out no blits: what the reads return is not
    // looked at here.
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(other), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
}

// An image command the chip layer refuses (its CPU way cannot map the
// image's memory: the clear of a fill, the blit of a copy) fails with
// CL_OUT_OF_HOST_MEMORY, as every refused blit of the image commands
// answers, hands out no event and counts no write of the image; the same
// command goes through once the memory maps again.
TEST_F(ClrtImage, ARefusedFillOrCopyFailsTheCommand) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    ClDeviceQueue* dq = deviceQueueOf(s.queue);
    cl_int error = 1;
    const cl_image_desc desc = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    cl_mem image = clCreateImage(s.context, CL_MEM_READ_WRITE, &kRgba8, &desc, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    cl_mem source = clCreateImage(s.context, CL_MEM_READ_WRITE, &kRgba8, &desc, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
    const float colour[4] = {1.0f, 0.5f, 0.25f, 0.0f};
    const size_t zero[3] = {0, 0, 0};
    const size_t whole[3] = {16, 16, 1};
    struct Row {
        const char* what;
        uint32_t CIL2_REGOPTIONS_V7Q::*cpuWay;  // the option that sends the command the CPU way
        std::function<cl_int(cl_event*)> enqueue;
    };
    const Row rows[] = {
        {"fill", &CIL2_REGOPTIONS_V7Q::UseCPUClearViews,
         [&](cl_event* e) { return clEnqueueFillImage(s.queue, image, colour, zero, whole, 0, nullptr, e); }},
        {"copy", &CIL2_REGOPTIONS_V7Q::UseCPUBlt,
         [&](cl_event* e) { return clEnqueueCopyImage(s.queue, source, image, zero, zero, whole, 0, nullptr, e); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        dq->server->options.*r.cpuWay = 1;
        // The first command also brings the images' contents to the device.
        // A command after it maps the queue's own memory first and the
        // image last: the count of one that goes through names that map.
        cl_event event = nullptr;
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(r.enqueue(&event), CL_SUCCESS);
            ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
            ASSERT_EQ(clReleaseEvent(event), CL_SUCCESS);
            event = nullptr;
        }
        const uint32_t before = simGpuCallsOf("qvBoMap");
        ASSERT_EQ(r.enqueue(&event), CL_SUCCESS);
        ASSERT_EQ(clFinish(s.queue), CL_SUCCESS);
        ASSERT_EQ(clReleaseEvent(event), CL_SUCCESS);
        event = nullptr;
        const uint32_t mapsOfOne = simGpuCallsOf("qvBoMap") - before;
        ASSERT_GE(mapsOfOne, 1u);
        const uint64_t writes = memOf(image)->writeCount;
        const uint32_t maps = simGpuCallsOf("qvBoMap");
        simGpuFailCall("qvBoMap", mapsOfOne, -5);
        EXPECT_EQ(r.enqueue(&event), CL_OUT_OF_HOST_MEMORY);
        EXPECT_EQ(event, nullptr);
        EXPECT_EQ(simGpuCallsOf("qvBoMap") - maps, mapsOfOne) << "the command reached the map it was refused";
        EXPECT_EQ(memOf(image)->writeCount, writes) << "a refused command is no write";
        EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
        EXPECT_EQ(r.enqueue(&event), CL_SUCCESS);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(clWaitForEvents(1, &event), CL_SUCCESS);
        EXPECT_EQ(clReleaseEvent(event), CL_SUCCESS);
        EXPECT_EQ(memOf(image)->writeCount, writes + 1);
        dq->server->options.*r.cpuWay = 0;
    }
    EXPECT_EQ(clReleaseMemObject(source), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
}

TEST_F(ClrtImage, MapsHandOutHostMemoryOrABlockAndUnmapsWriteBack) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_int error = 1;
    std::vector<uint8_t> host(16 * 16 * 4);
    const cl_image_desc desc2D = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    const size_t origin[3] = {2, 3, 0};
    const size_t region[3] = {4, 4, 1};
    struct Case {
        const char* what;
        cl_mem_flags flags;
        bool ownMemory;  // the mapping is the application's memory at the origin
    };
    const Case cases[] = {
        {"over host memory", CL_MEM_USE_HOST_PTR, true},
        {"with a copy", CL_MEM_COPY_HOST_PTR, false},
        {"device memory", CL_MEM_READ_WRITE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const bool withData = k.flags & (CL_MEM_USE_HOST_PTR | CL_MEM_COPY_HOST_PTR);
        cl_mem image = clCreateImage(s.context, k.flags, &kRgba8, &desc2D, withData ? host.data() : nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        size_t rowPitch = 0, slicePitch = 77;
        void* mapped = clEnqueueMapImage(s.queue, image, CL_TRUE, CL_MAP_READ, origin, region, &rowPitch, &slicePitch,
                                         0, nullptr, nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(rowPitch, 64u);
        EXPECT_EQ(slicePitch, 0u) << "a 2D image has no slice pitch";
        // Origin (2, 3): three rows of 64 bytes and two pixels of 4.
        const auto* at = static_cast<const uint8_t*>(mapped);
        if (k.ownMemory) {
            EXPECT_EQ(at, host.data() + 3 * 64 + 2 * 4);
        } else {
            EXPECT_TRUE(at < host.data() || at >= host.data() + host.size());
        }
        // A map without a slice pitch of a 2D image is accepted.
        void* second = clEnqueueMapImage(s.queue, image, CL_TRUE, CL_MAP_WRITE, origin, region, &rowPitch, nullptr, 0,
                                         nullptr, nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        cl_uint maps = 0;
        EXPECT_EQ(clGetMemObjectInfo(image, CL_MEM_MAP_COUNT, sizeof maps, &maps, nullptr), CL_SUCCESS);
        EXPECT_EQ(maps, 2u);
        // A read-only mapping is written back as well; a pointer no mapping
        // gave is refused.
        EXPECT_EQ(clEnqueueUnmapMemObject(s.queue, image, host.data() + 1, 0, nullptr, nullptr), CL_INVALID_VALUE);
        EXPECT_EQ(clEnqueueUnmapMemObject(s.queue, image, mapped, 0, nullptr, nullptr), CL_SUCCESS);
        EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
        // The second mapping is left live: its memory goes with the image.
        (void)second;
        EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
    }
}

TEST_F(ClrtImage, BadCommandsAreRefusedWithNothingEnqueued) {
    load();
    cltest::ContextQueue s;
    s.make(device());
    cl_int error = 1;
    const cl_image_format rFloat{CL_R, CL_FLOAT};
    const cl_image_format bgra8{CL_BGRA, CL_UNORM_INT8};
    const cl_image_desc tall = descOf(CL_MEM_OBJECT_IMAGE2D, 64, 200, 0, 0);
    const cl_image_desc small = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    const cl_image_desc cube = descOf(CL_MEM_OBJECT_IMAGE3D, 8, 8, 4, 0);
    cl_mem image = clCreateImage(s.context, 0, &kRgba8, &tall, nullptr, &error);
    cl_mem floats = clCreateImage(s.context, 0, &rFloat, &small, nullptr, &error);
    cl_mem swapped = clCreateImage(s.context, 0, &bgra8, &tall, nullptr, &error);
    cl_mem volume = clCreateImage(s.context, 0, &kRgba8, &cube, nullptr, &error);
    cl_mem hidden = clCreateImage(s.context, CL_MEM_HOST_NO_ACCESS, &kRgba8, &small, nullptr, &error);
    cl_mem shortBuffer = clCreateBuffer(s.context, 0, 1023, nullptr, &error);
    cl_mem buffer = clCreateBuffer(s.context, 0, 1024, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    std::vector<uint8_t> host(64 * 200 * 4);
    const size_t zero[3] = {0, 0, 0};
    const size_t one[3] = {1, 1, 1};
    const size_t region[3] = {64, 50, 1};
    const size_t below[3] = {0, 100, 0};
    const size_t overlapping[3] = {0, 40, 0};
    const size_t past[3] = {1, 0, 0};
    const size_t full[3] = {64, 200, 1};
    const size_t deep[3] = {8, 8, 2};
    const size_t square[3] = {16, 16, 1};
    const float colour[4] = {0, 0, 0, 0};
    size_t pitch = 0;
    // Extended copy records (a first region word of 0xFFFFFFFF names one by
    // the address in the second): the image region at byte 152, the buffer
    // extent at byte 176, each at an odd address.
    std::vector<uint8_t> records(3 * 200 + 1, 0);
    auto record = [&](int index, uint64_t imageWidth, uint64_t extentWidth) {
        uint8_t* r = records.data() + 1 + 200 * index;
        const uint64_t words[6] = {imageWidth, 16, 1, extentWidth, 16, 1};
        memcpy(r + 152, words, sizeof words);
        return r;
    };
    const uint8_t* pastTheImage = record(0, 17, 16);
    const uint8_t* pastTheBuffer = record(1, 16, 17);
    const uint8_t* fitting = record(2, 16, 16);
    auto extended = [&](const void* at) {
        const size_t r[3] = {0xFFFFFFFF, size_t(uintptr_t(at)), 0};
        return clEnqueueCopyImageToBuffer(s.queue, floats, buffer, zero, r, 0, 0, nullptr, nullptr);
    };
    struct Case {
        const char* what;
        std::function<cl_int()> call;
        cl_int expected;
    };
    auto map = [&](cl_mem m, const size_t* o, const size_t* r, size_t* slice) {
        cl_int e = 1;
        void* p = clEnqueueMapImage(s.queue, m, CL_TRUE, CL_MAP_READ, o, r, &pitch, slice, 0, nullptr, nullptr, &e);
        if (p) clEnqueueUnmapMemObject(s.queue, m, p, 0, nullptr, nullptr);
        return e;
    };
    const Case cases[] = {
        {"read of a 2D image with a slice pitch",
         [&] {
             return clEnqueueReadImage(s.queue, image, CL_TRUE, zero, one, 0, 64, host.data(), 0, nullptr, nullptr);
         },
         CL_INVALID_VALUE},
        {"read past the width",
         [&] {
             return clEnqueueReadImage(s.queue, image, CL_TRUE, past, full, 0, 0, host.data(), 0, nullptr, nullptr);
         },
         CL_INVALID_VALUE},
        {"row pitch below a row",
         [&] {
             return clEnqueueReadImage(s.queue, image, CL_TRUE, zero, full, 255, 0, host.data(), 0, nullptr, nullptr);
         },
         CL_INVALID_VALUE},
        {"no host memory",
         [&] { return clEnqueueWriteImage(s.queue, image, CL_TRUE, zero, one, 0, 0, nullptr, 0, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"no origin",
         [&] {
             return clEnqueueWriteImage(s.queue, image, CL_TRUE, nullptr, one, 0, 0, host.data(), 0, nullptr, nullptr);
         },
         CL_INVALID_VALUE},
        {"read of an image the host may not read",
         [&] {
             return clEnqueueReadImage(s.queue, hidden, CL_TRUE, zero, one, 0, 0, host.data(), 0, nullptr, nullptr);
         },
         CL_INVALID_OPERATION},
        {"a buffer as the image",
         [&] {
             return clEnqueueReadImage(s.queue, buffer, CL_TRUE, zero, one, 0, 0, host.data(), 0, nullptr, nullptr);
         },
         CL_INVALID_MEM_OBJECT},
        {"copy 64 x 50 down by 100 rows",
         [&] { return clEnqueueCopyImage(s.queue, image, image, zero, below, region, 0, nullptr, nullptr); },
         CL_SUCCESS},
        {"copy 64 x 50 down by 40 rows",
         [&] { return clEnqueueCopyImage(s.queue, image, image, zero, overlapping, region, 0, nullptr, nullptr); },
         CL_MEM_COPY_OVERLAP},
        {"copy RGBA into BGRA",
         [&] { return clEnqueueCopyImage(s.queue, image, swapped, zero, zero, region, 0, nullptr, nullptr); },
         CL_IMAGE_FORMAT_MISMATCH},
        {"copy past the destination",
         [&] { return clEnqueueCopyImage(s.queue, image, image, zero, below, full, 0, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"16 x 16 floats into 1,023 bytes",
         [&] { return clEnqueueCopyImageToBuffer(s.queue, floats, shortBuffer, zero, square, 0, 0, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"16 x 16 floats into 1,024 bytes",
         [&] { return clEnqueueCopyImageToBuffer(s.queue, floats, buffer, zero, square, 0, 0, nullptr, nullptr); },
         CL_SUCCESS},
        {"16 x 16 floats at an offset past the buffer",
         [&] { return clEnqueueCopyImageToBuffer(s.queue, floats, buffer, zero, square, 4, 0, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"extended region naming the address 4", [&] { return extended(reinterpret_cast<const void*>(4)); },
         CL_INVALID_VALUE},
        {"extended region naming no record", [&] { return extended(nullptr); }, CL_INVALID_VALUE},
        {"extended record at an odd address, 17 columns of a 16-wide image", [&] { return extended(pastTheImage); },
         CL_INVALID_VALUE},
        {"extended record of 17 x 16 floats into 1,024 bytes", [&] { return extended(pastTheBuffer); },
         CL_INVALID_VALUE},
        // Past the checks the device refuses the form: it has no import of
        // a shared buffer's allocation to copy into.
        {"extended record of 16 x 16 floats into 1,024 bytes", [&] { return extended(fitting); }, CL_INVALID_OPERATION},
        {"from 1,023 bytes",
         [&] { return clEnqueueCopyBufferToImage(s.queue, shortBuffer, floats, 0, zero, square, 0, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"2D region two slices deep",
         [&] { return clEnqueueCopyBufferToImage(s.queue, buffer, floats, 0, zero, deep, 0, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"fill without a colour",
         [&] { return clEnqueueFillImage(s.queue, image, nullptr, zero, one, 0, nullptr, nullptr); }, CL_INVALID_VALUE},
        {"fill of two slices of a 3D image",
         [&] { return clEnqueueFillImage(s.queue, volume, colour, zero, deep, 0, nullptr, nullptr); }, CL_SUCCESS},
        {"fill past the width",
         [&] { return clEnqueueFillImage(s.queue, volume, colour, one, deep, 0, nullptr, nullptr); }, CL_INVALID_VALUE},
        {"map of a 3D image without a slice pitch", [&] { return map(volume, zero, one, nullptr); }, CL_INVALID_VALUE},
        {"map of a 3D image", [&] { return map(volume, zero, deep, &pitch); }, CL_SUCCESS},
        {"map of an image the host may not read", [&] { return map(hidden, zero, one, &pitch); }, CL_INVALID_OPERATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.expected);
    }
    EXPECT_EQ(clFinish(s.queue), CL_SUCCESS);
    for (cl_mem m : {image, floats, swapped, volume, hidden, shortBuffer, buffer}) EXPECT_EQ(clReleaseMemObject(m), 0);
}

}  // namespace
