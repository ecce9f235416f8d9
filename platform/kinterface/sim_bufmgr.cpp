// The buffer-manager table bufmgr_interface_v2 of the simulated kernel
// driver: allocations in host memory with GPU addresses from a 40-bit space,
// buffer objects, CPU mappings and dma-buf export and import.
//
// A kernel handle belongs to the device files it was created or imported on;
// any buffer manager opened on such a file resolves it. There is one buffer
// object per allocation, shared by every manager that sees it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/kinterface/sim_state.h"

namespace simgpu {

namespace {

constexpr uint64_t kPageSize = 4096;
constexpr uint64_t kMinHostAlignment = 64;
constexpr uint32_t kDefaultAlignment = 4;

bool isPowerOfTwo(uint64_t v) { return v && !(v & (v - 1)); }

QV_BUFMGR* bufmgrOf(State& s, QV_BUFMGR* mgr) { return s.bufmgr(mgr); }

// The buffer object mirrors the descriptor fields that the service layer
// copies back when another process opens the allocation.
void fillObject(QV_BO& bo, const MM_ALLOCATION_DESC& d, QV_BUFMGR* mgr, uint32_t handle, uint64_t gpuAddress) {
    bo.bufmgr = mgr;
    bo.size = d.size;
    bo.width = d.width;
    bo.height = d.height;
    bo.depth = d.depth;
    bo.alignment = d.alignment;
    bo.format = d.format;
    bo.compressFormat = d.compressFormat;
    bo.resource = d.resource;
    bo.gpuAddress = gpuAddress;
    bo.address2 = d.word8;
    bo.handle = handle;
    bo.globalName = handle;
    bo.syncObject = d.syncObject;
    bo.word112 = d.word176;
    bo.kernelWord[3] = d.word20;
    bo.flags = QV_BO_ADDRESS_VALID;
    if (d.flagBytes[0] & MM_DESC_TILED) bo.flags |= QV_BO_TILED;
    if (d.flagBytes[0] & MM_DESC_CPU_VISIBLE) bo.flags |= QV_BO_CPU_VISIBLE;
    if (d.flagBytes[4] & MM_DESC_BYTE64_BIT1) bo.flags |= QV_BO_FLAG_BIT2;
}

QV_BUFMGR* bufmgrCreate(int fd) {
    return callPtr<QV_BUFMGR>("qvBufmgrCreate", [&](State& s) -> QV_BUFMGR* {
        if (!isOpenDeviceFd(s, fd)) {
            s.refuse(-EBADF, "fd %d is not open", fd);
            return nullptr;
        }
        auto mgr = std::make_unique<QV_BUFMGR>(QV_BUFMGR{fd});
        QV_BUFMGR* out = mgr.get();
        s.bufmgrs.emplace(out, std::move(mgr));
        return out;
    });
}

int bufmgrDestroy(QV_BUFMGR* mgr) {
    return call("qvBufmgrDestroy", [&](State& s) {
        if (!bufmgrOf(s, mgr)) return s.refuse(-EINVAL, "unknown buffer manager %p", static_cast<void*>(mgr));
        for (auto& [handle, a] : s.allocations)
            if (a->bo.bufmgr == mgr) a->bo.bufmgr = nullptr;
        s.forgetLookups();
        s.bufmgrs.erase(mgr);
        return 0;
    });
}

QV_BO* boLookup(QV_BUFMGR* mgr, uint32_t handle) {
    return callPtr<QV_BO>("qvBoLookup", [&](State& s) -> QV_BO* {
        if (!bufmgrOf(s, mgr)) {
            s.refuse(-EINVAL, "unknown buffer manager %p", static_cast<void*>(mgr));
            return nullptr;
        }
        Allocation* a = s.visibleAllocation(handle, mgr->fd);
        return a ? &a->bo : nullptr;
    });
}

// Opening by descriptor or name: one more reference, and the handle becomes
// valid on the importer's device file.
QV_BO* import(State& s, QV_BUFMGR* mgr, Allocation* a, uint32_t width, uint32_t height, uint32_t pitch,
              uint32_t bitsPerPixel, uint32_t format) {
    a->fds.insert(mgr->fd);
    ++a->imports;
    if (width) a->bo.width = width;
    if (height) a->bo.height = height;
    if (pitch) a->bo.pitch = pitch;
    if (bitsPerPixel) a->bo.bitsPerPixel = bitsPerPixel;
    if (format) a->bo.format = format;
    s.recordAllocationEvent(SIMGPU_ALLOC_IMPORTED, *a);
    return &a->bo;
}

QV_BO* boCreateFromFd(QV_BUFMGR* mgr, int dmabufFd, uint32_t width, uint32_t height, uint32_t pitch,
                      uint32_t bitsPerPixel, uint32_t format) {
    return callPtr<QV_BO>("qv_bo_create_from_fd", [&](State& s) -> QV_BO* {
        if (!bufmgrOf(s, mgr)) {
            s.refuse(-EINVAL, "unknown buffer manager %p", static_cast<void*>(mgr));
            return nullptr;
        }
        Allocation* a = s.allocation(dmabufHandle(s, dmabufFd));
        if (!a) {
            s.refuse(-EBADF, "fd %d is no buffer of this device", dmabufFd);
            return nullptr;
        }
        return import(s, mgr, a, width, height, pitch, bitsPerPixel, format);
    });
}

QV_BO* boCreateFromName(QV_BUFMGR* mgr, uint32_t name, uint32_t width, uint32_t height, uint32_t pitch,
                        uint32_t bitsPerPixel, uint32_t format) {
    return callPtr<QV_BO>("qv_bo_create_from_name", [&](State& s) -> QV_BO* {
        if (!bufmgrOf(s, mgr)) {
            s.refuse(-EINVAL, "unknown buffer manager %p", static_cast<void*>(mgr));
            return nullptr;
        }
        Allocation* a = s.allocation(name);  // the global name is the creator's handle
        if (!a || a->bo.globalName != name) {
            s.refuse(-ENOENT, "no buffer named %u", name);
            return nullptr;
        }
        return import(s, mgr, a, width, height, pitch, bitsPerPixel, format);
    });
}

int boQueryInfo(QV_BO* bo) {
    return call("qvBoQueryInfo", [&](State& s) {
        // The object is kept current by every operation; nothing to refresh.
        return s.allocationOf(bo) ? 0 : s.refuse(-EINVAL, "unknown buffer object %p", static_cast<void*>(bo));
    });
}

int boPut(QV_BO* bo) {
    return call("qvBoPut", [&](State& s) {
        Allocation* a = s.allocationOf(bo);
        if (!a) return s.refuse(-EINVAL, "unknown buffer object %p", static_cast<void*>(bo));
        if (a->imports == 0) return s.refuse(-EINVAL, "allocation %u holds no reference to drop", a->bo.handle);
        --a->imports;
        s.recordAllocationEvent(SIMGPU_ALLOC_PUT, *a);
        s.releaseIfUnused(a->bo.handle);
        return 0;
    });
}

int boMap(QV_BO* bo, QV_BO_MAP* map) {
    return call("qvBoMap", [&](State& s) {
        Allocation* a = s.allocationOf(bo);
        if (!a) return s.refuse(-EINVAL, "unknown buffer object %p", static_cast<void*>(bo));
        if (!map) return s.refuse(-EFAULT, "no map record");
        ++a->maps;
        a->bo.virt = a->memory;
        map->address = uint64_t(uintptr_t(a->memory));
        map->pitch = a->bo.pitch;
        s.recordAllocationEvent(SIMGPU_ALLOC_MAPPED, *a);
        return 0;
    });
}

int boUnmap(QV_BO* bo) {
    return call("qvBoUnmap", [&](State& s) {
        Allocation* a = s.allocationOf(bo);
        if (!a) return s.refuse(-EINVAL, "unknown buffer object %p", static_cast<void*>(bo));
        if (a->maps == 0) return s.refuse(-EINVAL, "allocation %u is not mapped", a->bo.handle);
        if (--a->maps == 0) a->bo.virt = nullptr;
        s.recordAllocationEvent(SIMGPU_ALLOC_UNMAPPED, *a);
        s.releaseIfUnused(a->bo.handle);
        return 0;
    });
}

int handleToFd(QV_BO* bo, int* dmabufFd) {
    return call("qvHandleToFd", [&](State& s) {
        if (!dmabufFd) return s.refuse(-EFAULT, "no descriptor destination");
        *dmabufFd = -1;
        Allocation* a = s.allocationOf(bo);
        if (!a) return s.refuse(-EINVAL, "unknown buffer object %p", static_cast<void*>(bo));
        const int fd = newDmabufFd(s, a->bo.handle);
        if (fd < 0) return s.refuse(-errno, "no descriptor for allocation %u", a->bo.handle);
        *dmabufFd = fd;
        s.recordAllocationEvent(SIMGPU_ALLOC_EXPORTED, *a);
        return 0;
    });
}

// Why the descriptor cannot be honoured, or null.
const char* checkDescriptor(const QV_CREATE_ALLOCATION_DESC& d) {
    if (!d.desc) return "no allocation descriptor";
    if (d.desc->size == 0) return "size 0";
    if (d.desc->alignment && !isPowerOfTwo(d.desc->alignment)) return "alignment not a power of two";
    return nullptr;
}

int createAllocation(QV_BUFMGR* mgr, uint32_t device, uint32_t count, QV_CREATE_ALLOCATION_DESC* descs, uint64_t,
                     uint32_t, uint32_t shared, uint32_t* resource) {
    return call("qvCreateAllocation", [&](State& s) {
        if (!bufmgrOf(s, mgr)) return s.refuse(-EINVAL, "unknown buffer manager %p", static_cast<void*>(mgr));
        auto dev = s.devices.find(device);
        if (dev == s.devices.end() || dev->second.fd != mgr->fd)
            return s.refuse(-ENOENT, "device %u unknown on fd %d", device, mgr->fd);
        if (count && !descs) return s.refuse(-EFAULT, "no descriptors for %u allocations", count);
        if (shared && !resource) return s.refuse(-EFAULT, "shared request without a resource word");
        for (uint32_t i = 0; i < count; ++i)
            if (const char* why = checkDescriptor(descs[i])) return s.refuse(-EINVAL, "descriptor %u: %s", i, why);

        // All or nothing: undo what was made when a later allocation fails.
        std::vector<uint32_t> made;
        auto undo = [&] {
            for (uint32_t h : made) {
                s.allocation(h)->ownerAlive = false;
                s.releaseIfUnused(h);
            }
        };
        for (uint32_t i = 0; i < count; ++i) {
            const MM_ALLOCATION_DESC& d = *descs[i].desc;
            const uint64_t alignment = d.alignment ? d.alignment : kDefaultAlignment;
            const uint64_t size = d.size;
            auto a = std::make_unique<Allocation>();
            const uint64_t hostAlignment = alignment < kMinHostAlignment ? kMinHostAlignment : alignment;
            if (!allocateHostMemory(*a, size, hostAlignment)) {
                undo();
                return s.refuse(-ENOMEM, "no host memory for %llu bytes", (unsigned long long)size);
            }
            const uint64_t gpu = s.addressSpace.allocate(size, alignment < kPageSize ? kPageSize : alignment);
            if (!gpu) {
                freeHostMemory(*a);
                undo();
                return s.refuse(-ENOMEM, "GPU address space exhausted (%llu bytes)", (unsigned long long)size);
            }
            const uint32_t handle = s.newHandle();
            a->device = device;
            a->size = size;
            a->fds.insert(mgr->fd);
            fillObject(a->bo, d, mgr, handle, gpu);
            a->segment = placementSegment(d);
            s.objects.emplace(&a->bo, a.get());
            s.recordAllocationEvent(SIMGPU_ALLOC_CREATED, *a);
            s.listAllocation(handle, std::move(a));
            made.push_back(handle);
        }
        for (uint32_t i = 0; i < count; ++i) {
            descs[i].hAllocation = made[i];
            descs[i].desc->gpuAddress = s.allocation(made[i])->bo.gpuAddress;
        }
        if (shared && *resource == 0) *resource = s.newHandle();
        return 0;
    });
}

int destroyAllocation(QV_BUFMGR* mgr, uint32_t device, uint32_t count, const uint32_t* handles, uint32_t) {
    return call("qvDestroyAllocation", [&](State& s) {
        if (!bufmgrOf(s, mgr)) return s.refuse(-EINVAL, "unknown buffer manager %p", static_cast<void*>(mgr));
        if (count && !handles) return s.refuse(-EFAULT, "no handles for %u allocations", count);
        std::set<uint32_t> seen;
        for (uint32_t i = 0; i < count; ++i) {
            const Allocation* a = s.visibleAllocation(handles[i], mgr->fd);
            if (!a || !a->ownerAlive || a->device != device)
                return s.refuse(-ENOENT, "allocation %u unknown on device %u (fd %d)", handles[i], device, mgr->fd);
            if (!seen.insert(handles[i]).second) return s.refuse(-EINVAL, "allocation %u named twice", handles[i]);
        }
        for (uint32_t i = 0; i < count; ++i) {
            Allocation* a = s.allocation(handles[i]);
            if (a->maps) s.complain("allocation %u destroyed while mapped %u time(s)", handles[i], a->maps);
            a->ownerAlive = false;
            s.recordAllocationEvent(SIMGPU_ALLOC_DESTROYED, *a);
            s.releaseIfUnused(handles[i]);
        }
        return 0;
    });
}

template <int Offset>
int reservedSlot() {
    return call("bufmgr_interface_v2 reserved slot", [](State&) {
        fprintf(stderr, "simgpu: bufmgr_interface_v2 has no operation at byte %d\n", Offset);
        return -ENOSYS;
    });
}

constexpr QV_BUFMGR_INTERFACE_V2 kTable = {
    bufmgrCreate,
    bufmgrDestroy,
    {reservedSlot<16>, reservedSlot<24>},
    boLookup,
    {reservedSlot<40>, reservedSlot<48>},
    boCreateFromFd,
    reservedSlot<64>,
    boQueryInfo,
    boPut,
    reservedSlot<88>,
    boMap,
    boUnmap,
    handleToFd,
    {reservedSlot<120>, reservedSlot<128>, reservedSlot<136>},
    boCreateFromName,
    createAllocation,
    destroyAllocation,
};

}  // namespace
}  // namespace simgpu

extern "C" {
CORE_EXPORT const QV_BUFMGR_INTERFACE_V2* bufmgr_interface_v2 = &simgpu::kTable;

// Buffers of the X server stand-in: owned by no device, reached by global name
// only, released when the server lets go and the last import is put.
CORE_EXPORT uint32_t simGpuCreateServerBuffer(uint32_t width, uint32_t height, uint32_t bytesPerPixel,
                                              uint32_t* pitch) {
    using namespace simgpu;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    constexpr uint32_t kPitchAlignment = 256;
    if (width == 0 || height == 0 || bytesPerPixel == 0 || width > 16384 || height > 16384 || bytesPerPixel > 16)
        return 0;
    const uint32_t rowBytes = (width * bytesPerPixel + kPitchAlignment - 1) / kPitchAlignment * kPitchAlignment;
    const uint64_t size = uint64_t(rowBytes) * height;
    auto a = std::make_unique<Allocation>();
    if (!allocateHostMemory(*a, size, kPageSize)) return 0;
    const uint64_t gpu = s.addressSpace.allocate(size, kPageSize);
    if (!gpu) {
        freeHostMemory(*a);
        return 0;
    }
    MM_ALLOCATION_DESC d{};
    d.size = uint32_t(size);
    d.width = width;
    d.height = height;
    d.alignment = uint32_t(kPageSize);
    const uint32_t handle = s.newHandle();
    a->size = size;
    fillObject(a->bo, d, nullptr, handle, gpu);
    a->bo.pitch = rowBytes;
    a->bo.bitsPerPixel = bytesPerPixel * 8;
    s.objects.emplace(&a->bo, a.get());
    s.recordAllocationEvent(SIMGPU_ALLOC_CREATED, *a);
    s.listAllocation(handle, std::move(a));
    if (pitch) *pitch = rowBytes;
    return handle;
}

CORE_EXPORT int64_t simGpuReadServerBuffer(uint32_t handle, void* out, uint64_t bytes) {
    using namespace simgpu;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const Allocation* a = s.allocation(handle);
    if (!a || !a->ownerAlive || a->device != 0 || !a->memory || !out) return -1;
    const uint64_t n = bytes < a->size ? bytes : a->size;
    memcpy(out, a->memory, n);
    return int64_t(n);
}

CORE_EXPORT int simGpuDestroyServerBuffer(uint32_t handle) {
    using namespace simgpu;
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Allocation* a = s.allocation(handle);
    if (!a || !a->ownerAlive || a->device != 0) return -1;
    a->ownerAlive = false;
    s.recordAllocationEvent(SIMGPU_ALLOC_DESTROYED, *a);
    s.releaseIfUnused(handle);
    return 0;
}
}
