// A command-manager client over the simulated GPU: a service record with
// created engines and the client's hooks, which write recognisable words
// (header, trailer, fence, closing commands) as a driver would; allocations
// with their memory-manager records; a look at what the stand-in received.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "core/services/cm.h"
#include "core/services/mm.h"
#include "core/services/os.h"
#include "core/services/svc_sync.h"
#include "svc_test_fixture.h"

namespace cmtest {

// Words of the test client's hooks. The header's fourth word has bits of its
// own outside the ones the core fills (0, 3-22, 30).
constexpr uint32_t kHeader[4] = {0x1EAD0001, 0x1EAD0002, 0x1EAD0003, 0xA0000002};
constexpr uint32_t kClose[2] = {0xC105E001, 0xC105E002};
constexpr uint32_t kTrailer[2] = {0x7A11E001, 0x7A11E002};
constexpr uint32_t kTrailerDwords = 2;
constexpr uint32_t kFenceWord = 0xFE0CE000;  // | engine id, then the value's two words
constexpr uint32_t kFenceDwords = 3;
constexpr uint32_t kHeaderDwords = 4;
constexpr uint32_t kBufferDwords = SVC_CMD_BUFFER_DWORDS;
// What an opened buffer offers to reservations.
constexpr uint32_t kOpenSpace = kBufferDwords - CM_CORE_RESERVE_DWORDS - kTrailerDwords - kHeaderDwords;

// The header's fourth word as the flush leaves it for a buffer of length bytes.
inline uint32_t headerWordFor(uint32_t lengthBytes, uint32_t contentBits = 0) {
    return kHeader[3] | (lengthBytes << CM_HEADER_LENGTH_SHIFT) | contentBits;
}

// A fence record of the test client: the sync object the fence signals.
struct FenceRecord {
    uint32_t syncObject;
};

// The test client's state, reached by its hooks (one client at a time).
struct Client {
    bool openFails = false;
    bool closeFails = false;
    std::vector<std::string> calls;         // hook names, in call order
    std::vector<uint32_t> closeSpaceGiven;  // space left handed to the close hook
    // Registered by the fence hook (set: an address patch of the fence write).
    __SvcAllocation* fenceTarget = nullptr;

    static Client*& current() {
        static Client* c = nullptr;
        return c;
    }

    static uint32_t bufferHook(__ServiceRec* service, __SvcCmdBufferHookRec* rec) {
        Client& c = *current();
        auto* pos = reinterpret_cast<uint32_t*>(uintptr_t(rec->writePos));
        if (rec->kind == 0) {
            c.calls.push_back("open");
            if (c.openFails) return 0;
            for (uint32_t w : kHeader) *pos++ = w;
            rec->dwords = kHeaderDwords;
        } else {
            c.calls.push_back("close");
            c.closeSpaceGiven.push_back(uint32_t(rec->dwords));
            if (c.closeFails) return 0;
            for (uint32_t w : kClose) *pos++ = w;
            rec->dwords = 2;
        }
        (void)service;
        return 1;
    }

    static uint32_t reserveHook(void* clientContext, uint32_t** writePos) {
        if (!clientContext && !writePos) return kTrailerDwords;
        current()->calls.push_back("trailer");
        for (uint32_t w : kTrailer) *(*writePos)++ = w;
        return 0;
    }

    static uint32_t sendFenceHook(__ServiceRec* service, void* fenceRecord, uint64_t value, uint32_t, uint32_t,
                                  uint32_t** writePos) {
        Client& c = *current();
        c.calls.push_back("fence");
        const auto* record = static_cast<const FenceRecord*>(fenceRecord);
        uint32_t* pos = *writePos;
        pos[0] = kFenceWord | service->currentEngine;
        pos[1] = uint32_t(value);
        pos[2] = uint32_t(value >> 32);
        if (c.fenceTarget) {
            CMARG_ADDALLOCATION arg{c.fenceTarget, CM_ALLOCATION_WRITE, 7, 1, 0, &pos[1]};
            cmAddAllocation(service, &arg);
        }
        if (record->syncObject) cmAddSyncObject2(service, record->syncObject, &pos[1], value);
        *writePos = pos + kFenceDwords;
        return 0;
    }

    static void preSubmitHook(__ServiceRec*) { current()->calls.push_back("presubmit"); }
    static void openCLHook0(__ServiceRec*) { current()->calls.push_back("cl0"); }
    static void openCLHook1(__ServiceRec*) { current()->calls.push_back("cl1"); }
    static void openCLHook2(__ServiceRec*) { current()->calls.push_back("cl2"); }
};

class CmTest : public svctest::SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        Client::current() = &client;
        ASSERT_TRUE(createDevice(clientKind()));
        s = makeService(engineCount());
        ASSERT_EQ(svcCreateContext(s), 1);
        contextsMade_ = true;
        s->bufferHook = Client::bufferHook;
        s->reserveHook = Client::reserveHook;
        s->sendFenceHook = Client::sendFenceHook;
        s->preSubmitHook = Client::preSubmitHook;
        for (uint32_t i = 0; i < engineCount(); ++i) {
            s->fenceRecord[i] = &fences[i];
            cmReset(s, i);
        }
    }

    void TearDown() override {
        for (uint32_t h : syncObjects) {
            __SvcDestroySyncObjectInfoRec rec{h};
            svcDestroySyncObject2(s, &rec);
        }
        for (const auto& [a, handle] : owned) {
            destroyAllocation(handle);
            osFreeMem(a);
        }
        owned.clear();
        Client::current() = nullptr;
        SimGpuTest::TearDown();
    }

    virtual uint32_t engineCount() const { return 2; }
    virtual uint32_t clientKind() const { return SVC_CLIENT_GL; }

    // A kernel allocation with its memory-manager record; the fixture frees
    // it unless the test hands it over (handOver).
    __SvcAllocation* newAllocation(uint32_t size = 4096, uint32_t baseOffset = 0) {
        descs.emplace_back();
        const uint32_t h = makeAllocation(&descs.back(), size);
        EXPECT_NE(h, 0u);
        void* p = nullptr;
        EXPECT_EQ(osAllocMem(sizeof(__SvcAllocation), coreTag("DVYI"), &p), 0u);
        auto* a = static_cast<__SvcAllocation*>(p);
        a->link.prev = a->link.next = &a->link;
        a->id = a->hKernel = h;
        a->baseOffset = baseOffset;
        a->pKernelPositions = a->kernelPositions;
        for (int i = 0; i < 4; ++i) a->kernelPositions[i] = a->allocListPositions[i] = -1;
        a->dmaBufFd = -1;
        owned[a] = h;
        return a;
    }

    // The memory manager takes over the allocation (a deferred free).
    void handOver(__SvcAllocation* a) { owned.erase(a); }

    uint32_t newSyncObject() {
        __SvcCreateSyncObjectInfoRec rec{};
        EXPECT_EQ(svcCreateSyncObject2(s, &rec), 1);
        syncObjects.push_back(rec.handle);
        return rec.handle;
    }

    // Reserves n dwords on the current engine; the write position or null.
    uint32_t* reserve(int64_t n, uint32_t kernelEntries = 0, uint32_t patchEntries = 0, uint8_t flags = 0,
                      CORE_STATUS* status = nullptr) {
        uint32_t* pos = reinterpret_cast<uint32_t*>(uintptr_t(1));
        CMARG_GETSPACE arg{n, kernelEntries, patchEntries, &pos, flags};
        const CORE_STATUS st = cmGetSpace(s, &arg);
        if (status) *status = st;
        return pos;
    }

    CORE_STATUS release(int64_t n, uint32_t engine = 0) {
        CMARG_RELEASESPACE arg{engine, n};
        return cmReleaseSpace(s, &arg);
    }

    CORE_STATUS add(__SvcAllocation* a, void* location, uint8_t flags = 0, uint64_t offset = 0, uint32_t slot = 1,
                    uint32_t kind = 2) {
        CMARG_ADDALLOCATION arg{a, flags, slot, kind, offset, location};
        return cmAddAllocation(s, &arg);
    }

    // Writes words as one reservation, each word i in patched registered for
    // allocation patched[i].
    void writePacket(const std::vector<uint32_t>& words,
                     const std::vector<std::pair<uint32_t, __SvcAllocation*>>& patched = {}) {
        uint32_t* pos = reserve(int64_t(words.size()), uint32_t(patched.size()), uint32_t(patched.size()));
        ASSERT_NE(pos, nullptr);
        for (size_t i = 0; i < words.size(); ++i) pos[i] = words[i];
        for (const auto& [index, a] : patched) ASSERT_EQ(add(a, &pos[index]), CORE_OK);
        ASSERT_EQ(release(int64_t(words.size())), CORE_OK);
    }

    __SvcEngineRec& engine(uint32_t i) { return s->engine[i]; }

    // The words of a submission, end marker included.
    static std::vector<uint32_t> words(const SimGpuSubmission& sub) {
        return std::vector<uint32_t>(sub.words, sub.words + sub.wordCount);
    }

    Client client;
    __ServiceRec* s = nullptr;
    FenceRecord fences[SVC_MAX_ENGINES] = {};
    std::deque<MM_ALLOCATION_DESC> descs;
    std::map<__SvcAllocation*, uint32_t> owned;  // record -> its kernel allocation
    std::vector<uint32_t> syncObjects;
};

}  // namespace cmtest
