// qvRender of the simulated kernel driver: copy what was submitted, check it
// the way a kernel must before it patches addresses into a command buffer,
// and record it. The caller may reuse every buffer as soon as this returns,
// so nothing is kept by reference.
#include <cerrno>
#include <cstdio>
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

// The allocation of each list entry of a submission as this device file
// sees it, looked up once: many patches name one entry.
class VisibleEntries {
public:
    VisibleEntries(State& s, int fd, const Submission& sub)
        : s_(s), fd_(fd), sub_(sub), entries_(sub.allocations.size(), nullptr), looked_(sub.allocations.size(), 0) {}
    const Allocation* at(uint32_t index) {
        if (!looked_[index]) {
            entries_[index] = s_.visibleAllocation(sub_.allocations[index].hAllocation, fd_);
            looked_[index] = 1;
        }
        return entries_[index];
    }

private:
    State& s_;
    int fd_;
    const Submission& sub_;
    std::vector<const Allocation*> entries_;
    std::vector<uint8_t> looked_;
};

// Why the patch entry cannot be applied, or null when it can.
const char* checkPatch(VisibleEntries& visible, const Submission& sub, const QV_PATCH_ENTRY& p, uint32_t* handle) {
    if (p.kernelIndex >= sub.allocations.size()) return "kernel index past the allocation list";
    *handle = sub.allocations[p.kernelIndex].hAllocation;
    const Allocation* a = visible.at(p.kernelIndex);
    if (!a) return "allocation not live on this device file";
    if (p.location % 4 != 0) return "location not dword-aligned";
    if (uint64_t(p.location) + 4 > sub.view.length) return "location outside the command buffer";
    // A listed-only allocation has no address patched in; it need only be live.
    if (p.addressOffset != QV_PATCH_LIST_ONLY && p.addressOffset >= a->size) return "offset outside the allocation";
    return nullptr;
}

// The views of a submission's lists point at its own copies.
void pointViews(Submission& sub) {
    SimGpuSubmission& v = sub.view;
    v.words = sub.words.data();
    v.wordCount = uint32_t(sub.words.size());
    v.allocations = sub.allocations.data();
    v.allocationCount = uint32_t(sub.allocations.size());
    v.patches = sub.patches.data();
    v.patchCount = uint32_t(sub.patches.size());
    v.syncs = sub.syncs.data();
    v.syncCount = uint32_t(sub.syncs.size());
}

// Carries out an accepted submission: its commands, then its sync list.
void runSubmission(State& s, int fd, Submission& sub) {
    for (const QV_SYNC_ENTRY& e : sub.syncs) {
        auto o = s.syncObjects.find(e.hSyncObject);
        if (o != s.syncObjects.end() && e.value > o->second.value) o->second.value = e.value;
    }
    pointViews(sub);
    executeSubmission(s, fd, sub);
    // A submission whose work stopped is still accepted (its fences are
    // written); the fault is counted on its context for the driver.
    if (sub.view.executionPartial) {
        auto faulted = s.contexts.find(sub.view.context);
        if (faulted != s.contexts.end()) ++faulted->second.faults;
    }
}

// A submission held behind a wait keeps every allocation its list names
// (as this device file sees them) until it has run or been dropped.
void keepListed(State& s, HeldWork& w) {
    for (const QV_ALLOCATION_LIST_ENTRY& e : w.submission.allocations)
        if (Allocation* a = s.visibleAllocation(e.hAllocation, w.fd)) {
            ++a->queuedJobs;
            w.kept.push_back(e.hAllocation);
        }
}

void releaseListed(State& s, const HeldWork& w) {
    for (uint32_t handle : w.kept) {
        Allocation* a = s.allocation(handle);
        if (!a || a->queuedJobs == 0) continue;
        --a->queuedJobs;
        s.releaseIfUnused(handle);
    }
}

}  // namespace

void releaseHeldWork(State& s) {
    for (bool moved = true; moved;) {
        moved = false;
        for (auto& [ring, queue] : s.held) {
            while (!queue.empty()) {
                HeldWork& front = queue.front();
                if (front.syncObject) {
                    auto o = s.syncObjects.find(front.syncObject);
                    if (o == s.syncObjects.end() || o->second.value < front.value) break;
                    queue.pop_front();
                    moved = true;
                    continue;
                }
                HeldWork w = std::move(front);
                queue.pop_front();
                runSubmission(s, w.fd, w.submission);
                releaseListed(s, w);
                moved = true;
            }
        }
    }
}

void reportHeldWork(State& s) {
    for (auto& [ring, queue] : s.held) {
        size_t waiting = 0;
        for (const HeldWork& w : queue) waiting += w.syncObject ? 0 : 1;
        if (queue.empty()) continue;
        const HeldWork& front = queue.front();
        auto o = s.syncObjects.find(front.syncObject);
        if (o == s.syncObjects.end())
            std::fprintf(stderr,
                         "simgpu: context %u on engine %u of device %u waits for sync object %u, destroyed, to "
                         "reach %llu: %zu submission(s) behind the wait never ran\n",
                         unsigned(uint32_t(ring)), unsigned((ring >> 32) & 0xFF), unsigned(ring >> 40),
                         front.syncObject, (unsigned long long)front.value, waiting);
        else
            std::fprintf(stderr,
                         "simgpu: context %u on engine %u of device %u waits for sync object %u to reach %llu (it "
                         "holds %llu): %zu submission(s) behind the wait never ran\n",
                         unsigned(uint32_t(ring)), unsigned((ring >> 32) & 0xFF), unsigned(ring >> 40),
                         front.syncObject, (unsigned long long)front.value, (unsigned long long)o->second.value,
                         waiting);
    }
    for (auto& [ring, queue] : s.held)
        for (const HeldWork& w : queue) releaseListed(s, w);
    s.held.clear();
}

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

        VisibleEntries visible(s, fd, sub);
        for (uint32_t i = 0; i < sub.patches.size(); ++i) {
            const QV_PATCH_ENTRY& p = sub.patches[i];
            // Slots the command writer left free carry nothing to patch.
            if (p.kernelIndex == 0 || p.addressOffset == QV_PATCH_NO_OFFSET) continue;
            uint32_t handle = 0;
            if (const char* why = checkPatch(visible, sub, p, &handle))
                return s.refuse(-EINVAL, "patch %u (kernel index %u, allocation %u, location %u, offset 0x%x): %s", i,
                                p.kernelIndex, handle, p.location, p.addressOffset, why);
        }
        for (uint32_t i = 0; i < sub.syncs.size(); ++i) {
            auto o = s.syncObjects.find(sub.syncs[i].hSyncObject);
            if (o == s.syncObjects.end() || o->second.device != ctx->second.device)
                return s.refuse(-ENOENT, "sync entry %u names unknown sync object %u", i, sub.syncs[i].hSyncObject);
        }

        // Accepted. A context whose ring holds a GPU-side wait not yet
        // reached keeps the submission behind it; otherwise the commands are done at
        // once, so every sync object of the list reaches its value now
        // (values never go back).
        ++s.acceptedSubmissions;
        sub.view.fd = fd;
        sub.view.device = ctx->second.device;
        sub.view.context = submit->context;
        sub.view.engine = ctx->second.engine;
        sub.view.flags = submit->flags;
        auto queue = s.held.find(heldKey(submit->context, ctx->second));
        if (queue != s.held.end() && !queue->second.empty()) {
            HeldWork w;
            w.fd = fd;
            w.submission = sub;
            keepListed(s, w);
            queue->second.push_back(std::move(w));
            if (s.recording) s.submissions.push(std::move(sub));
            return 0;
        }
        // Nothing is kept unless recording is on; the commands run either way.
        Submission& kept = s.recording ? s.submissions.push(std::move(sub)) : sub;
        runSubmission(s, fd, kept);
        releaseHeldWork(s);
        return 0;
    });
}

}  // namespace simgpu
