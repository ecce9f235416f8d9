// Completion counters of one check type in one block. The chip keeps a
// limited number of counters per unit; a tagged producer completes the
// counter it was given, and a CHECK waits for it. Producers whose waits
// fall together share a counter, so only the last of them is tagged and one
// wait covers them all; a wait whose counter is the one already waited for
// adds nothing.
#include <cstring>

#include "bec/codegen/post_pass.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"

namespace {

// Stable order of the wait points by group; each producer moves with its
// wait point. `order` receives, for each new position, the old one.
void sortByWaitGroup(PostProducer* p, PostWaitPoint* w, uint32_t n, uint32_t* order, PostProducer* scratchP,
                     PostWaitPoint* scratchW) {
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    for (uint32_t i = 1; i < n; ++i) {
        const uint32_t moving = order[i];
        // Binary search for the first place whose group is above the moving
        // one's: equal groups keep their order.
        uint32_t lo = 0, hi = i;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (w[order[mid]].group <= w[moving].group)
                lo = mid + 1;
            else
                hi = mid;
        }
        std::memmove(order + lo + 1, order + lo, (i - lo) * sizeof(uint32_t));
        order[lo] = moving;
    }
    for (uint32_t i = 0; i < n; ++i) {
        scratchP[i] = p[order[i]];
        scratchW[i] = w[order[i]];
        scratchP[i].waitIndex = int32_t(i);
        scratchW[i].producer = int32_t(i);
    }
    std::memcpy(p, scratchP, n * sizeof(PostProducer));
    std::memcpy(w, scratchW, n * sizeof(PostWaitPoint));
}

uint64_t* rowOf(uint64_t* matrix, uint32_t words, uint32_t i) { return matrix + uint64_t(i) * words; }
bool bitOf(const uint64_t* row, uint32_t x) { return (row[x / 64] >> (x % 64)) & 1; }

// One colouring with run length L; the most counters live at once.
uint32_t colour(PostInterval* iv, uint32_t n, const uint64_t* matrix, uint32_t words, uint32_t runLength) {
    int32_t current = 0;
    iv[0].counter = 0;
    uint32_t live = 1, most = 1;
    uint32_t countdown = runLength - 1;
    for (uint32_t i = 1; i < n; ++i) {
        const uint64_t* row = matrix + uint64_t(i) * words;
        bool busy = false;
        for (uint32_t x = 0; x < i && !busy; ++x)
            busy = bitOf(row, x) && i - x <= runLength && iv[x].counter == current;
        if (busy) {
            current = (current + 1) % int32_t(POST_COUNTER_LIMIT);
            ++live;
            countdown = countdown == 0 ? runLength - 1 : countdown - 1;
        } else if (countdown > 0) {
            --countdown;
        } else {
            current = (current + 1) % int32_t(POST_COUNTER_LIMIT);
            ++live;
            countdown = runLength - 1;
        }
        iv[i].counter = current;
        // Intervals that ended before this one started free their counter
        // once the counter moved on.
        for (uint32_t x = 0; x < i; ++x)
            if (bitOf(row, x) && iv[x].end <= iv[i].start && iv[x + 1].counter != iv[x].counter && live > 0) --live;
        if (live > most) most = live;
    }
    return most;
}

}  // namespace

void postMarkNewProducers(PostProducer* p, const PostWaitPoint* w, uint32_t n) {
    if (n == 0) return;
    for (uint32_t i = 0; i < n; ++i) p[i].isNew = 0;
    p[0].isNew = 1;
    uint32_t lastNew = p[0].group;
    for (uint32_t i = 1; i < n; ++i) {
        if (p[i].group <= lastNew) continue;
        // A later producer whose wait falls on the same group takes this
        // one's counter over.
        if (i + 1 < n && w[i + 1].group == w[i].group && p[i + 1].group > p[i].group &&
            w[i + 1].group != int32_t(p[i + 1].group))
            continue;
        p[i].isNew = 1;
        lastNew = p[i].group;
    }
    if (n > 1 && w[0].group == w[1].group && p[0].group < p[1].group && w[1].group != int32_t(p[1].group))
        p[0].isNew = 0;
}

int32_t postAssignCounters(ScmDataStruct* ds, PostInterval* iv, uint32_t n) {
    if (n == 0) return SCM_OK;
    const uint32_t words = (n + 63) / 64;
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, uint64_t(n) * words * sizeof(uint64_t), &mem))) return SCM_E_OUTOFMEMORY;
    auto* matrix = static_cast<uint64_t*>(mem);
    std::memset(matrix, 0, uint64_t(n) * words * sizeof(uint64_t));
    // Row j names the intervals that ended before interval j starts.
    for (uint32_t i = 1; i < n; ++i) {
        for (uint32_t j = i; j < n; ++j) {
            if (iv[j].start < iv[i - 1].end) continue;
            rowOf(matrix, words, j)[(i - 1) / 64] |= uint64_t(1) << ((i - 1) % 64);
            break;
        }
    }
    // Longer runs share counters more; from n on the countdown never ends a
    // run by itself, so the last colouring tried is the one kept.
    for (uint32_t runLength = 1; runLength <= n; ++runLength)
        if (colour(iv, n, matrix, words, runLength) <= POST_COUNTER_LIMIT) break;
    irFree(ds->context, matrix);
    return SCM_OK;
}

void postMarkRunEnds(PostProducer* p, PostWaitPoint* w, uint32_t n) {
    int64_t lastNew = -1;
    for (uint32_t i = 0; i < n; ++i) {
        p[i].isRunEnd = 0;
        if (!p[i].isNew) continue;
        if (lastNew >= 0 && p[lastNew].counter != p[i].counter) p[lastNew].isRunEnd = 1;
        lastNew = i;
    }
    if (lastNew >= 0) p[lastNew].isRunEnd = 1;
    int32_t lastCounter = 0;
    bool seen = false;
    for (uint32_t i = 0; i < n; ++i) {
        w[i].needed = 0;
        if (w[i].group < 0) continue;
        w[i].needed = !seen || w[i].counter != lastCounter;
        lastCounter = w[i].counter;
        seen = true;
    }
}

int32_t postNumberProducers(ScmDataStruct* ds, PostProducer* p, PostWaitPoint* w, uint32_t n) {
    if (n == 0) return SCM_OK;
    // Scratch: the permutation, the new positions of the producers in group
    // order, their marks, and the copies the sort moves through.
    const uint64_t bytes = uint64_t(n) * (2 * sizeof(uint32_t) + sizeof(uint32_t) + sizeof(PostProducer) +
                                          sizeof(PostWaitPoint) + sizeof(PostInterval));
    void* mem = nullptr;
    if (scmFailed(irAlloc(ds->context, bytes, &mem))) return SCM_E_OUTOFMEMORY;
    auto* order = static_cast<uint32_t*>(mem);
    uint32_t* pos = order + n;
    uint32_t* copyNew = pos + n;
    auto* scratchP = reinterpret_cast<PostProducer*>(copyNew + n);
    auto* scratchW = reinterpret_cast<PostWaitPoint*>(scratchP + n);
    auto* iv = reinterpret_cast<PostInterval*>(scratchW + n);

    // The producers came in group order; that order is the copies' order.
    sortByWaitGroup(p, w, n, order, scratchP, scratchW);
    for (uint32_t i = 0; i < n; ++i) pos[order[i]] = i;
    postMarkNewProducers(p, w, n);
    for (uint32_t c = 0; c < n; ++c) {
        const uint32_t g = p[pos[c]].group;
        copyNew[c] = 0;
        for (uint32_t k = 0; k < n; ++k) {
            if (p[k].group != g) continue;
            copyNew[c] = p[k].isNew;
            break;
        }
    }
    uint32_t intervals = 0;
    for (uint32_t c = 0; c < n; ++c) {
        if (!copyNew[c]) continue;
        iv[intervals++] = PostInterval{-1, 0, 0, p[pos[c]].group, uint32_t(w[pos[c]].group)};
    }
    for (uint32_t i = 0; i + 1 < intervals; ++i) {
        iv[i].startGap = int32_t(iv[i + 1].start - iv[i].start);
        iv[i].endGap = int32_t(iv[i + 1].end - iv[i].end);
    }
    if (intervals <= POST_COUNTER_LIMIT) {
        for (uint32_t i = 0; i < intervals; ++i) iv[i].counter = int32_t(intervals - 1 - i);
    } else if (scmFailed(postAssignCounters(ds, iv, intervals))) {
        irFree(ds->context, mem);
        return SCM_E_OUTOFMEMORY;
    }
    // Each producer takes the counter of the nearest new producer at or
    // after it in group order.
    uint32_t next = intervals;
    for (uint32_t c = n; c-- > 0;) {
        if (copyNew[c]) --next;
        const int32_t counter = next < intervals ? iv[next].counter : -1;
        p[pos[c]].counter = counter;
        w[pos[c]].counter = counter;
    }
    // The wait points are in group order already, so ordering them within
    // each run of one counter changes nothing.
    postMarkRunEnds(p, w, n);
    irFree(ds->context, mem);
    return SCM_OK;
}
