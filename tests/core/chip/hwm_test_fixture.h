// Fixtures for the hardware manager's command writers.
//
// HwmWordsTest: a cleared server as creation leaves it (pipe state -1,
// prebuilt cache words) and a caller buffer; `written` gives the words a
// writer appended.
//
// HwmServerTest: a core server created with InitServer_v7q over a service
// record on the simulated GPU, in a simulated root (so no real settings file
// is read), for the writers that reserve their own space, allocate pool
// items or need the GPU to carry out what they wrote.
//
// MadeResources: resources the resource manager creates on such a server
// from a coretest::ResourceDesc, with their private blocks, destroyed
// together.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "core/chip/hwm.h"
#include "core/chip/hwm_cmd_space.h"
#include "core/services/cm.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_create.h"
#include "core/server/server_v7q.h"
#include "platform/kinterface/sim_exec.h"
#include "core/chip/rm_resource.h"
#include "tests/core/resource_desc.h"
#include "tests/core/services/svc_test_fixture.h"

namespace hwmtest {

using Words = std::vector<uint32_t>;

class HwmWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.reset(new CIL2Server_v7q{});
        server = server_.get();
        server->pipeState = -1;
        InitHardwareCommands_v7q(server);
    }

    // Runs the writer on the caller buffer; the words it appended.
    template <class Fn>
    Words written(Fn&& fn) {
        buffer.assign(4096, 0xCDCDCDCD);
        uint32_t* pos = buffer.data();
        fn(&pos);
        return Words(buffer.data(), pos);
    }

    std::unique_ptr<CIL2Server_v7q> server_;
    CIL2Server_v7q* server = nullptr;
    Words buffer;
};

class HwmServerTest : public svctest::SimGpuTest {
protected:
    void SetUp() override {
        SimGpuTest::SetUp();
        simGpuClearCounterRegisters();
        service = openService(2);
        ASSERT_NE(service, nullptr);
        for (uint32_t i = 0; i < 2; ++i) cmReset(service, i);
        server_.reset(new CIL2Server_v7q{});
        server = server_.get();
        CIL2_CREATESERVER_V7Q create{};
        create.apiKind = CIL2_API_3D;
        create.subKind = subKind();
        create.apiVersion = 12;
        create.pService = service;
        create.pAdapterInfo = &adapter_;
        create.clientFlag = 1;
        create.pServer = server;
        ASSERT_EQ(InitServer_v7q(&create), CORE_OK);
        created_ = true;
        // Captures left at teardown are written out: into the test's folder.
        std::snprintf(server->options.ChipImage_Command_Dump_Path, REG_OPTION_TEXT_SIZE, "%s/", root_.root().c_str());
    }

    void TearDown() override {
        for (MM_ALLOCATION_V7Q& a : allocations_) mmFree_v7q(server, &a);
        if (created_) DestroyServer_v7q(server);
        simGpuClearCounterRegisters();
        SimGpuTest::TearDown();
    }

    virtual uint32_t subKind() const { return CIL2_SUBKIND_GL; }

    // A CPU-visible allocation of the chip layer, freed by the fixture.
    MM_ALLOCATION_V7Q* newAllocation(uint32_t size = 4096) {
        allocations_.emplace_back();
        MM_ALLOCATION_V7Q* a = &allocations_.back();
        MMARG_ALLOC_V7Q arg{};
        arg.size = size;
        arg.flagsA = MM_V7Q_A_CPU_VISIBLE;
        arg.pool = 4;
        arg.usage = HWM_DRIVERID_ITEM;
        arg.allocation = a;
        arg.range = MM_RANGE_NONE;
        EXPECT_EQ(mmAlloc_v7q(server, &arg), CORE_OK);
        return a;
    }

    // The host memory the simulated GPU keeps behind the allocation.
    static uint8_t* memoryOf(const MM_ALLOCATION_V7Q* a) {
        uint64_t size = 0;
        auto* base = static_cast<uint8_t*>(simGpuAllocationMemory(mmGetKMHandle(a->hAllocation), &size));
        return base ? base + a->hAllocation->baseOffset : nullptr;
    }

    // Words written by fn into a reservation of its own making, i.e. the
    // current buffer's words from where fn started.
    template <class Fn>
    Words ownSpaceWords(Fn&& fn) {
        const uint32_t before = uint32_t(service->engine[0].writePos - service->engine[0].cmdBuffer);
        fn();
        const uint32_t after = uint32_t(service->engine[0].writePos - service->engine[0].cmdBuffer);
        return Words(service->engine[0].cmdBuffer + before, service->engine[0].cmdBuffer + after);
    }

    CORE_STATUS flush() { return cmFlush(service, 0); }

    // Writes through a reservation taken here (for writers that need the
    // caller's space), then releases what was written.
    template <class Fn>
    void inSpace(uint32_t dwords, uint32_t entries, Fn&& fn) {
        uint32_t* pos = nullptr;
        CMARG_GETSPACE get{int64_t(dwords), entries, entries, &pos, 0};
        ASSERT_EQ(cmGetSpace(service, &get), CORE_OK);
        uint32_t* start = pos;
        fn(&pos);
        CMARG_RELEASESPACE rel{0, int64_t(pos - start)};
        ASSERT_EQ(cmReleaseSpace(service, &rel), CORE_OK);
    }

    vanta::test::SimRoot root_;
    __ServiceRec* service = nullptr;
    std::unique_ptr<CIL2Server_v7q> server_;
    CIL2Server_v7q* server = nullptr;
    std::deque<MM_ALLOCATION_V7Q> allocations_;
    bool created_ = false;
};

class MadeResources {
public:
    RM_RESOURCE_V7Q* create(CIL2Server_v7q* server, const coretest::ResourceDesc& spec) {
        Made m;
        RMARG_CALC_V7Q calc{};
        calc.Flags = spec.recordFlags();
        calc.Usage = spec.usage;
        calc.SubResourceCount = spec.subresourceCount();
        calc.Depth = spec.depth;
        calc.Dimension = spec.recordDimension();
        calc.Format = spec.format;
        calc.bMultipleSubresources = calc.SubResourceCount > 1;
        m.block.assign((rmCalcPrivateResourceSize_v7q(server, &calc) + 7) / 8, 0);
        m.r = reinterpret_cast<RM_RESOURCE_V7Q*>(m.block.data());
        m.r->Pool = spec.pool;
        m.r->Dimension = spec.recordDimension();
        m.r->Width = spec.width;
        m.r->Height = spec.height;
        m.r->Depth = spec.depth;
        m.r->MipLevels = spec.mips;
        m.r->ArraySize = spec.array;
        m.r->SubResourceCount = calc.SubResourceCount;
        m.r->StructureStride = spec.stride;
        m.r->Flags = calc.Flags;
        m.r->Usage = spec.usage;
        m.r->Format = spec.format;
        RMARG_CREATERESOURCE_V7Q arg{};
        arg.pResource = m.r;
        EXPECT_EQ(rmCreateResource_v7q(server, &arg), CORE_OK);
        made_.push_back(std::move(m));
        return made_.back().r;
    }
    void destroyAll(CIL2Server_v7q* server) {
        for (Made& m : made_) rmDestroyResource_v7q(server, m.r);
        made_.clear();
    }

private:
    struct Made {
        std::vector<uint64_t> block;
        RM_RESOURCE_V7Q* r = nullptr;
    };
    std::deque<Made> made_;
};

}  // namespace hwmtest
