// qvRender of the simulated kernel driver: copy what was submitted, check it
// the way a kernel must before it patches addresses into a command buffer,
// and record it. The caller may reuse every buffer as soon as this returns,
// so nothing is kept by reference.
#include <cerrno>
#include <cstring>

#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_state.h"

namespace simgpu {

namespace {

// Bounds on what one submission may name; far above what the core's lists
// hold, they only keep a corrupt record from making us copy gigabytes.
constexpr uint32_t kMaxCommandBytes = 64u << 20;
constexpr uint32_t kMaxListEntries = 1u << 20;

template <class T>
bool copyList(std::vector<T>& out, const T* list, uint32_t count) {
    if (count == 0) return true;
    if (!list) return false;
    out.assign(list, list + count);
    return true;
}

// Why the patch entry cannot be applied, or null when it can.
const char* checkPatch(State& s, int fd, const Submission& sub, const QV_PATCH_ENTRY& p, uint32_t* handle) {
    if (p.kernelIndex >= sub.allocations.size()) return "kernel index past the allocation list";
    *handle = sub.allocations[p.kernelIndex].hAllocation;
    const Allocation* a = s.visibleAllocation(*handle, fd);
    if (!a) return "allocation not live on this device file";
    if (p.location % 4 != 0) return "location not dword-aligned";
    if (uint64_t(p.location) + 4 > sub.view.length) return "location outside the command buffer";
    // A listed-only allocation has no address patched in; it need only be live.
    if (p.addressOffset != QV_PATCH_LIST_ONLY && p.addressOffset >= a->size) return "offset outside the allocation";
    return nullptr;
}

}  // namespace

int render(int fd, QV_SUBMIT* submit) {
    return call("qvRender", [&](State& s) {
        if (!submit) return s.refuse(-EFAULT, "no submit record");
        auto ctx = s.contexts.find(submit->context);
        if (ctx == s.contexts.end()) return s.refuse(-ENOENT, "context %u unknown", submit->context);
        auto dev = s.devices.find(ctx->second.device);
        if (dev == s.devices.end() || dev->second.fd != fd)
            return s.refuse(-ENOENT, "context %u is not on fd %d", submit->context, fd);

        const QV_COMMAND_BUFFER* cb = submit->commandBuffer;
        if (!cb || !cb->address) return s.refuse(-EFAULT, "no command buffer");
        const uint32_t length = submit->length;
        if (cb->length != length)
            return s.refuse(-EINVAL, "command length %u in the record, %u with the buffer", length, cb->length);
        if (length % 4 != 0 || length > kMaxCommandBytes) return s.refuse(-EINVAL, "command length %u", length);
        if (submit->allocationCount > kMaxListEntries || submit->patchCount > kMaxListEntries ||
            submit->syncCount > kMaxListEntries)
            return s.refuse(-EINVAL, "list counts %u/%u/%u", submit->allocationCount, submit->patchCount,
                            submit->syncCount);

        // A recorded submission is kept; one that is not needs its copy
        // only for the length of this call.
        Submission recorded;
        Submission& sub = s.recording ? recorded : s.unrecorded;
        sub.allocations.clear();
        sub.patches.clear();
        sub.syncs.clear();
        sub.view = SimGpuSubmission{};
        // The end marker sits right after the counted commands; keep it with them.
        const auto* words = reinterpret_cast<const uint32_t*>(uintptr_t(cb->address));
        sub.words.assign(words, words + length / 4 + 1);
        if (!copyList(sub.allocations, submit->allocationList, submit->allocationCount))
            return s.refuse(-EFAULT, "no kernel allocation list for %u entries", submit->allocationCount);
        if (!copyList(sub.patches, submit->patchList, submit->patchCount))
            return s.refuse(-EFAULT, "no patch list for %u entries", submit->patchCount);
        if (!copyList(sub.syncs, submit->syncList, submit->syncCount))
            return s.refuse(-EFAULT, "no sync list for %u entries", submit->syncCount);
        sub.view.length = length;

        for (uint32_t i = 0; i < sub.patches.size(); ++i) {
            const QV_PATCH_ENTRY& p = sub.patches[i];
            // Slots the command writer left free carry nothing to patch.
            if (p.kernelIndex == 0 || p.addressOffset == QV_PATCH_NO_OFFSET) continue;
            uint32_t handle = 0;
            if (const char* why = checkPatch(s, fd, sub, p, &handle))
                return s.refuse(-EINVAL, "patch %u (kernel index %u, allocation %u, location %u, offset 0x%x): %s", i,
                                p.kernelIndex, handle, p.location, p.addressOffset, why);
        }
        for (uint32_t i = 0; i < sub.syncs.size(); ++i) {
            auto o = s.syncObjects.find(sub.syncs[i].hSyncObject);
            if (o == s.syncObjects.end() || o->second.device != ctx->second.device)
                return s.refuse(-ENOENT, "sync entry %u names unknown sync object %u", i, sub.syncs[i].hSyncObject);
        }

        // Accepted. The commands are done at once, so every sync object of
        // the list reaches its value now (values never go back).
        for (const QV_SYNC_ENTRY& e : sub.syncs) {
            uint64_t& value = s.syncObjects[e.hSyncObject].value;
            if (e.value > value) value = e.value;
        }
        // Nothing is kept unless recording is on; the commands run either way.
        ++s.acceptedSubmissions;
        Submission& kept = s.recording ? s.submissions.push(std::move(sub)) : sub;
        SimGpuSubmission& v = kept.view;
        v.fd = fd;
        v.device = ctx->second.device;
        v.context = submit->context;
        v.engine = ctx->second.engine;
        v.flags = submit->flags;
        v.words = kept.words.data();
        v.wordCount = uint32_t(kept.words.size());
        v.allocations = kept.allocations.data();
        v.allocationCount = uint32_t(kept.allocations.size());
        v.patches = kept.patches.data();
        v.patchCount = uint32_t(kept.patches.size());
        v.syncs = kept.syncs.data();
        v.syncCount = uint32_t(kept.syncs.size());
        executeSubmission(s, fd, kept);
        // A submission whose work stopped is still accepted (its fences are
        // written); the fault is counted on its context for the driver.
        if (v.executionPartial) {
            auto faulted = s.contexts.find(submit->context);
            if (faulted != s.contexts.end()) ++faulted->second.faults;
        }
        return 0;
    });
}

}  // namespace simgpu
