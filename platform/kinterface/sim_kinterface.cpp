// The device-level table kinterface_v2tovi of the simulated kernel driver:
// devices, contexts, queries, sync objects, fence descriptors, DI contexts,
// hardware-context buffers and escapes. Submission lives in sim_submit.cpp.
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/kinterface/sim_blit_escape.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_state.h"

namespace simgpu {

int render(int fd, QV_SUBMIT* submit);  // sim_submit.cpp

namespace {

// Values the information queries answer besides the adapter record.
constexpr uint32_t kClockRate = 800000;
// The wait mode of a wait queued on the GPU rather than made on the CPU.
constexpr uint32_t kGpuSideWait = 1;
constexpr uint32_t kDeviceWord = 0;
// The GPU count the video drivers take as their number of engines: engines 0
// to 9 get kernel contexts.
constexpr uint32_t kGpuCount = 10;
constexpr uint32_t kPageSwizzle = 0;
constexpr uint32_t kMaxDiContexts = 4;
constexpr uint64_t kMaxSegmentAnswer = 0x7FFFF000;

// A segment's bytes; 0 for a number the adapter has no segment for.
uint64_t segmentBytes(const State& s, uint32_t segment) {
    switch (segment) {
    case kSegmentLocal: return s.adapter.videoMemorySize;
    case kSegmentSystemUncached:
    case kSegmentSystemCached: return kSystemSegmentBytes;
    default: return 0;
    }
}

Device* deviceOn(State& s, uint32_t handle, int fd) {
    auto it = s.devices.find(handle);
    return it != s.devices.end() && it->second.fd == fd ? &it->second : nullptr;
}

SyncObject* syncObjectOf(State& s, uint32_t handle, uint32_t device) {
    auto it = s.syncObjects.find(handle);
    return it != s.syncObjects.end() && it->second.device == device ? &it->second : nullptr;
}

int querySubDeviceIndex(QV_QUERY_SUBDEVICE_INDEX* rec) {
    return call("qvQuerySubDeviceIndex", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        rec->out[0] = 0;  // the only sub-device
        rec->out[1] = 1;  // of one
        return 0;
    });
}

int waitAllocationIdle(int fd, QV_WAIT_ALLOCATION_IDLE* rec) {
    return call("qvWaitAllocationIdle", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!s.visibleAllocation(rec->hAllocation, fd))
            return s.refuse(-ENOENT, "allocation %u unknown on fd %d", rec->hAllocation, fd);
        return 0;  // nothing runs, so everything is idle
    });
}

int queryInfo(int fd, QV_QUERY_INFO* rec) {
    return call("qvQueryInfo", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!isOpenDeviceFd(s, fd)) return s.refuse(-EBADF, "fd %d is not open", fd);
        switch (rec->type) {
        case QV_QUERY_ADAPTER_INFO:
            if (!rec->value) return s.refuse(-EFAULT, "no adapter-information destination");
            *reinterpret_cast<QV_ADAPTER_INFO*>(uintptr_t(rec->value)) = s.adapter;
            return 0;
        case QV_QUERY_SEGMENT_FREE_SIZE:
            if (const uint64_t total = segmentBytes(s, rec->argument)) {
                // One address space stands behind every segment: each
                // answers its size less all that is in use. Callers read
                // the answer as a signed 32-bit word, where a negative
                // value means "no such segment": stay below 2 GB.
                const uint64_t used = s.addressSpace.bytesInUse();
                const uint64_t free = total > used ? total - used : 0;
                rec->value = free < kMaxSegmentAnswer ? free : kMaxSegmentAnswer;
            } else {
                rec->value = ~0ull;  // read as a negative word: no such segment
            }
            return 0;
        case QV_QUERY_ALLOCATION_INFO: {
            if (!rec->value) return s.refuse(-EFAULT, "no allocation-information destination");
            const Allocation* a = s.visibleAllocation(rec->argument, fd);
            if (!a) return s.refuse(-ENOENT, "allocation %u unknown on fd %d", rec->argument, fd);
            QV_ALLOCATION_INFO& info = *reinterpret_cast<QV_ALLOCATION_INFO*>(uintptr_t(rec->value));
            info.handle = a->bo.handle;
            info.size = a->bo.size;
            info.alignment = a->bo.alignment;
            info.width = a->bo.width;
            info.height = a->bo.height;
            info.bitCount = a->bo.bitsPerPixel;
            info.pitch = a->bo.pitch;
            // Host memory stands in for every segment: paged and CPU visible
            // wherever it lies.
            info.flags = uint8_t((a->segment == kSegmentLocal ? QV_ALLOCATION_LOCAL : 0) | QV_ALLOCATION_HAS_PAGES |
                                 QV_ALLOCATION_CPU_VISIBLE);
            info.compression = a->bo.compressFormat;
            info.hwFormat = a->bo.format;
            info.segment = a->segment;
            info.gpuVirtualAddress = a->bo.gpuAddress;
            return 0;
        }
        case QV_QUERY_VENDOR_ID: rec->value = s.adapter.vendorId; return 0;
        case QV_QUERY_DEVICE_ID: rec->value = s.adapter.deviceId; return 0;
        case QV_QUERY_PAGE_SWIZZLE: rec->value = kPageSwizzle; return 0;
        case QV_QUERY_CLOCK_RATE: rec->value = kClockRate; return 0;
        case QV_QUERY_GPU_TIMESTAMP: rec->value = readGpuClock(); return 0;
        case QV_QUERY_DEVICE_WORD: rec->value = kDeviceWord; return 0;
        case QV_QUERY_GPU_COUNT: rec->value = kGpuCount; return 0;
        case QV_QUERY_REGISTER_WRITE: s.registers[rec->argument] = uint32_t(rec->value); return 0;
        case QV_QUERY_CONTEXT_FAULTS: {
            auto ctx = s.contexts.find(rec->argument);
            if (ctx == s.contexts.end()) return s.refuse(-ENOENT, "context %u unknown", rec->argument);
            auto dev = s.devices.find(ctx->second.device);
            if (dev == s.devices.end() || dev->second.fd != fd)
                return s.refuse(-ENOENT, "context %u is not on fd %d", rec->argument, fd);
            rec->value = ctx->second.faults;
            return 0;
        }
        case QV_QUERY_REGISTER_READ: {
            auto it = s.registers.find(rec->argument);
            rec->value = it == s.registers.end() ? 0 : it->second;
            return 0;
        }
        default: {
            int status = 0;
            if (answerVideoQuery(s, fd, *rec, &status)) return status;
            return s.refuse(-EINVAL, "unknown query type %u", rec->type);
        }
        }
    });
}

int createDevice(int fd, uint32_t* device) {
    return call("qvCreateDevice", [&](State& s) {
        if (!device) return s.refuse(-EFAULT, "no handle destination");
        if (!isOpenFd(fd)) return s.refuse(-EBADF, "fd %d is not open", fd);
        const uint32_t handle = s.newHandle();
        s.devices.emplace(handle, Device{fd});
        *device = handle;
        return 0;
    });
}

int destroyDevice(int fd, uint32_t device) {
    return call("qvDestroyDevice", [&](State& s) {
        if (!deviceOn(s, device, fd)) return s.refuse(-ENOENT, "device %u unknown on fd %d", device, fd);
        s.devices.erase(device);
        // Its registers go with it: a process that makes and destroys
        // devices in a loop would otherwise keep every one's.
        forgetComputeDevice(device);
        return 0;
    });
}

int sendPerfEvent(int fd, const QV_PERF_EVENT* event) {
    return call("qvSendPerfEvent", [&](State& s) {
        if (!event) return s.refuse(-EFAULT, "no event");
        if (!isOpenDeviceFd(s, fd)) return s.refuse(-EBADF, "fd %d is not open", fd);
        if (event->size != 24 && event->size != 28 && event->size != 32)
            return s.refuse(-EINVAL, "event size %u", event->size);
        if (s.recording) s.perfEvents.push(SimPerfEventRecord{fd, *event});
        return 0;
    });
}

int getPerfStatus(int fd, uint32_t status[2]) {
    return call("qvGetPerfStatus", [&](State& s) {
        if (!status) return s.refuse(-EFAULT, "no status destination");
        if (!isOpenDeviceFd(s, fd)) return s.refuse(-EBADF, "fd %d is not open", fd);
        status[0] = 0;  // profiling off
        status[1] = 0;  // MIU profiling off
        return 0;
    });
}

int createContext(int fd, QV_CREATE_CONTEXT* rec) {
    return call("qvCreateContext", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!deviceOn(s, rec->device, fd)) return s.refuse(-ENOENT, "device %u unknown on fd %d", rec->device, fd);
        if (rec->engine >= s.engineCount)
            return s.refuse(-EINVAL, "engine %u (the device has %u)", rec->engine, s.engineCount);
        const uint32_t handle = s.newHandle();
        s.contexts.emplace(handle, Context{rec->device, rec->engine, {}});
        rec->context = handle;
        return 0;
    });
}

int destroyContext(int fd, QV_DESTROY_CONTEXT* rec) {
    return call("qvDestroyContext", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        auto it = s.contexts.find(rec->context);
        if (it == s.contexts.end() || it->second.device != rec->device)
            return s.refuse(-ENOENT, "context %u unknown on device %u (fd %d)", rec->context, rec->device, fd);
        s.contexts.erase(it);
        return 0;
    });
}

int createSyncObject(int fd, QV_SYNC_OBJECT* rec) {
    return call("qvCreateSyncObject", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!deviceOn(s, rec->device, fd)) return s.refuse(-ENOENT, "device %u unknown on fd %d", rec->device, fd);
        const uint32_t handle = s.newHandle();
        s.syncObjects.emplace(handle, SyncObject{rec->device, rec->type, 0});
        rec->handle = handle;
        rec->value = s.syncSignalAddress;
        return 0;
    });
}

int destroySyncObject(int fd, QV_SYNC_OBJECT* rec) {
    return call("qvDestroySyncObject", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!syncObjectOf(s, rec->handle, rec->device))
            return s.refuse(-ENOENT, "sync object %u unknown on device %u (fd %d)", rec->handle, rec->device, fd);
        s.syncObjects.erase(rec->handle);
        return 0;
    });
}

int signalSyncObject(int fd, QV_SYNC_OBJECT* rec) {
    return call("qvSignalSyncObject", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        SyncObject* o = syncObjectOf(s, rec->handle, rec->device);
        if (!o) return s.refuse(-ENOENT, "sync object %u unknown on device %u (fd %d)", rec->handle, rec->device, fd);
        ++o->value;
        releaseHeldWork(s);
        return 0;
    });
}

int waitSyncObject(int fd, QV_WAIT_SYNC_OBJECT* rec, uint32_t context, uint32_t, void*) {
    return call("qvWaitSyncObject", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        auto it = s.syncObjects.find(rec->handle);
        if (it == s.syncObjects.end()) return s.refuse(-ENOENT, "sync object %u unknown (fd %d)", rec->handle, fd);
        if (it->second.value >= rec->value) {
            rec->status = QV_WAIT_STATUS_SIGNALED;
            return 0;
        }
        // A wait queued on the GPU (mode 1) holds the context's ring: what
        // the context submits after it runs once a submission of another
        // context or a signal from the CPU reaches the value. It stays
        // pending. A wait
        // on the CPU has nothing in flight to wait for: a value not reached
        // now is never reached.
        rec->status = QV_WAIT_STATUS_TIMEOUT;
        if (rec->mode != kGpuSideWait) return 0;
        const uint32_t waiting = rec->context ? rec->context : context;
        auto ctx = s.contexts.find(waiting);
        if (ctx == s.contexts.end()) return s.refuse(-ENOENT, "GPU-side wait on unknown context %u", rec->context);
        HeldWork w;
        w.syncObject = rec->handle;
        w.value = rec->value;
        w.fd = fd;
        s.held[heldKey(waiting, ctx->second)].push_back(std::move(w));
        return 0;
    });
}

int syncObjectFenceValue(int fd, QV_SYNC_OBJECT_FENCE_VALUE* rec) {
    return call("qvSyncObjectFenceValue", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        SyncObject* o = syncObjectOf(s, rec->handle, rec->device);
        if (!o) return s.refuse(-ENOENT, "sync object %u unknown on device %u (fd %d)", rec->handle, rec->device, fd);
        switch (rec->operation) {
        case QV_FENCE_VALUE_SET:
            o->value = rec->value;
            releaseHeldWork(s);
            break;
        case QV_FENCE_VALUE_GET: rec->value = o->value; break;
        default: return s.refuse(-EINVAL, "operation %u", rec->operation);
        }
        rec->kernelWord[0] = rec->kernelWord[1] = 0;
        return 0;
    });
}

int createFenceFd(int fd, QV_CREATE_FENCE_FD* rec) {
    return call("qvCreateFenceFd", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!deviceOn(s, rec->device, fd)) return s.refuse(-ENOENT, "device %u unknown on fd %d", rec->device, fd);
        const int fence = newFenceFd();
        if (fence < 0) return s.refuse(-errno, "no descriptor for the fence");
        rec->fenceFd = fence;
        rec->handle = s.newHandle();  // names the fence only; it is no sync object
        rec->value = 1;
        return 0;
    });
}

int waitFenceFd(int fenceFd, QV_WAIT_FENCE_FD* rec, uint32_t, uint32_t) {
    return call("qvWaitFenceFd", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!isOpenFd(fenceFd)) return s.refuse(-EBADF, "fence fd %d is not open", fenceFd);
        rec->result = 0;  // born signalled
        return 0;
    });
}

int createDiContext(int fd, QV_DI_CONTEXT* rec, uint32_t) {
    return call("qvCreateDiContext", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!deviceOn(s, rec->device, fd)) return s.refuse(-ENOENT, "device %u unknown on fd %d", rec->device, fd);
        bool used[kMaxDiContexts] = {};
        for (const auto& [handle, d] : s.diContexts)
            if (d.device == rec->device) used[d.index] = true;
        uint32_t index = 0;
        while (index < kMaxDiContexts && used[index]) ++index;
        if (index == kMaxDiContexts) return s.refuse(-EBUSY, "device %u has %u DI contexts", rec->device, index);
        const uint32_t handle = s.newHandle();
        s.diContexts.emplace(handle, DiContext{rec->device, index});
        rec->index = index;
        rec->handle = handle;
        return 0;
    });
}

int destroyDiContext(int fd, QV_DI_CONTEXT* rec) {
    return call("qvDestroyDiContext", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        auto it = s.diContexts.find(rec->deviceOrHandle);
        if (it == s.diContexts.end() || it->second.device != rec->device)
            return s.refuse(-ENOENT, "DI context %u unknown on device %u (fd %d)", rec->deviceOrHandle, rec->device,
                            fd);
        s.diContexts.erase(it);
        return 0;
    });
}

// Buffer fences: the simulated kernel only remembers that a fence was
// attached; since fences are born signalled, asking for one hands out a new
// signalled descriptor.
template <bool Write>
int getBufferFenceFd(const char* operation, int bufferFd, int* fenceFd) {
    return call(operation, [&](State& s) {
        if (!fenceFd) return s.refuse(-EFAULT, "no descriptor destination");
        *fenceFd = -1;
        Allocation* a = s.allocation(dmabufHandle(s, bufferFd));
        if (!a) return s.refuse(-EBADF, "fd %d is no buffer of this device", bufferFd);
        if (!(Write ? a->writeFence : a->readFence)) return 0;
        *fenceFd = newFenceFd();
        return *fenceFd < 0 ? s.refuse(-errno, "no descriptor for the fence") : 0;
    });
}

template <bool Write>
int setBufferFence(const char* operation, int bufferFd, const QV_BUFFER_FENCE* rec) {
    return call(operation, [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        Allocation* a = s.allocation(dmabufHandle(s, bufferFd));
        if (!a) return s.refuse(-EBADF, "fd %d is no buffer of this device", bufferFd);
        if (!isOpenFd(rec->fenceFd)) return s.refuse(-EBADF, "fence fd %d is not open", rec->fenceFd);
        (Write ? a->writeFence : a->readFence) = true;
        return 0;
    });
}

int getBufferReadFenceFd(int bufferFd, int* fenceFd) {
    return getBufferFenceFd<false>("qvGetBufferReadFenceFd", bufferFd, fenceFd);
}
int getBufferWriteFenceFd(int bufferFd, int* fenceFd) {
    return getBufferFenceFd<true>("qvGetBufferWriteFenceFd", bufferFd, fenceFd);
}
int setBufferWriteFence(int bufferFd, const QV_BUFFER_FENCE* rec) {
    return setBufferFence<true>("qvSetBufferWriteFence", bufferFd, rec);
}
int setBufferReadFence(int bufferFd, const QV_BUFFER_FENCE* rec) {
    return setBufferFence<false>("qvSetBufferReadFence", bufferFd, rec);
}

Context* contextOf(State& s, const QV_HW_CONTEXT_BUFFER& rec, int fd) {
    auto it = s.contexts.find(rec.context);
    if (it == s.contexts.end() || it->second.device != rec.device || !deviceOn(s, rec.device, fd)) return nullptr;
    return &it->second;
}

int addHwCtxBuffer(int fd, QV_HW_CONTEXT_BUFFER* rec, uint32_t, uint32_t, void*) {
    return call("qvAddHwCtxBuffer", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        Context* c = contextOf(s, *rec, fd);
        if (!c) return s.refuse(-ENOENT, "context %u unknown on device %u (fd %d)", rec->context, rec->device, fd);
        c->hwContextBuffers.insert(rec->buffer);
        return 0;
    });
}

int removeHwCtxBuffer(int fd, QV_HW_CONTEXT_BUFFER* rec, uint32_t, uint32_t, void*) {
    return call("qvRemoveHwCtxBuffer", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        Context* c = contextOf(s, *rec, fd);
        if (!c) return s.refuse(-ENOENT, "context %u unknown on device %u (fd %d)", rec->context, rec->device, fd);
        if (!c->hwContextBuffers.erase(rec->buffer))
            return s.refuse(-ENOENT, "buffer 0x%llx is not on context %u", (unsigned long long)rec->buffer,
                            rec->context);
        return 0;
    });
}

int escape(int fd, QV_ESCAPE* rec) {
    return call("qvEscape", [&](State& s) {
        if (!rec) return s.refuse(-EFAULT, "no record");
        if (!deviceOn(s, rec->device, fd)) return s.refuse(-ENOENT, "device %u unknown on fd %d", rec->device, fd);
        switch (rec->escClass) {
        case QV_ESCAPE_CLASS_CHIP: return answerChipEscape(s, *rec);
        case QV_ESCAPE_CLASS_INTERFACE: {
            int status = 0;
            if (answerVideoEscape(s, *rec, &status)) return status;
            rec->output = 0;
            return 0;
        }
        default: return s.refuse(-EINVAL, "escape class %u", rec->escClass);
        }
    });
}

// A slot that carries no operation: say so loudly rather than do anything.
template <int Offset>
int reservedSlot() {
    return call("kinterface_v2tovi reserved slot", [](State&) {
        fprintf(stderr, "simgpu: kinterface_v2tovi has no operation at byte %d\n", Offset);
        return -ENOSYS;
    });
}

constexpr QV_KINTERFACE_V2 kTable = {
    querySubDeviceIndex,
    reservedSlot<8>,
    waitAllocationIdle,
    queryInfo,
    createDevice,
    destroyDevice,
    {reservedSlot<48>, reservedSlot<56>, reservedSlot<64>},
    sendPerfEvent,
    getPerfStatus,
    {reservedSlot<88>, reservedSlot<96>, reservedSlot<104>, reservedSlot<112>, reservedSlot<120>, reservedSlot<128>,
     reservedSlot<136>},
    createContext,
    destroyContext,
    render,
    createSyncObject,
    destroySyncObject,
    waitSyncObject,
    syncObjectFenceValue,
    createFenceFd,
    waitFenceFd,
    signalSyncObject,
    createDiContext,
    destroyDiContext,
    getBufferReadFenceFd,
    setBufferWriteFence,
    getBufferWriteFenceFd,
    setBufferReadFence,
    addHwCtxBuffer,
    removeHwCtxBuffer,
    escape,
};

}  // namespace
}  // namespace simgpu

extern "C" {
CORE_EXPORT const QV_KINTERFACE_V2* kinterface_v2tovi = &simgpu::kTable;
}
