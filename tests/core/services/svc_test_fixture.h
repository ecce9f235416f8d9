// A service record over the simulated GPU, for the service-layer tests: a
// device opened on a descriptor the test owns, a service record with a chosen
// number of engines, and the simulated GPU's leak check at the end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/services/svc_allocation.h"
#include "core/services/svc_context.h"
#include "core/services/svc_device.h"
#include "core/services/svc_service.h"
#include "platform/drmshim/drmshim.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace svctest {

// Injected failures are negative like the kernel's own.
constexpr int kInjected = -5;

class SimGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        simGpuReset(nullptr, 0);
        vantaDrmShimResetDevices();
        ASSERT_EQ(svcInitialization(), 1);
    }

    void TearDown() override {
        releaseAll();
        svcDeInitialization();
        vantaDrmShimResetDevices();
        EXPECT_EQ(simgpu::resetAndReport(), "") << "the core left kernel objects behind";
    }

    // Opens a descriptor standing for the render node, as a client that found
    // the device itself would; the test closes it.
    int openNode() {
        const int fd = open(dir_.file("renderD128").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        return fd;
    }

    // Creates the device on an own descriptor (the client-given fd road).
    bool createDevice(uint32_t clientKind = SVC_CLIENT_GL) {
        nodeFd_ = openNode();
        __SvcCreateDeviceInfoRec info{};
        info.clientKind = clientKind;
        info.device = &device_;
        info.adapterInfo = &adapter_;
        info.fd = nodeFd_;
        return svcCreateDevice(&info) == 1;
    }

    // A zeroed service record on the device with count engines (0 = all).
    __ServiceRec* makeService(uint32_t count, uint32_t wanted = 0) {
        service_.reset(new __ServiceRec{});
        service_->engineCount = count;
        service_->engineMask = wanted;
        service_->device = &device_;
        return service_.get();
    }

    // Device and service record with created contexts, ready for traffic.
    __ServiceRec* openService(uint32_t engines = 2) {
        if (!createDevice()) return nullptr;
        __ServiceRec* s = makeService(engines);
        if (svcCreateContext(s) != 1) return nullptr;
        contextsMade_ = true;
        return s;
    }

    // One kernel allocation of size bytes described by desc (kept by the
    // caller while the allocation lives); its kernel handle, or 0.
    uint32_t makeAllocation(MM_ALLOCATION_DESC* desc, uint32_t size = 4096) {
        desc->size = size;
        desc->alignment = 256;
        MMARG_ALLOC_ENTRY entry{};
        entry.desc = desc;
        MMARG_ALLOC alloc{};
        alloc.count = 1;
        alloc.entries = &entry;
        __SvcCreateAllocationRetInfoRec ret{};
        if (__svcCreateAllocation(service_.get(), &alloc, &ret) != 0) return 0;
        return ret.hAllocations[0];
    }

    int destroyAllocation(uint32_t handle) {
        const __SvcDestroyAllocationInfoRec arg{0, 1, &handle, 0};
        return __svcDestroyAllocation(service_.get(), &arg);
    }

    // A dma-buf descriptor of the allocation, as another API would share it;
    // the caller closes it.
    int exportAllocation(uint32_t handle) {
        int fd = -1;
        QV_BO* bo = bufmgr_interface_v2->qvBoLookup(device_.hBufmgr, handle);
        if (!bo || bufmgr_interface_v2->qvHandleToFd(bo, &fd) != 0) return -1;
        return fd;
    }

    void releaseAll() {
        if (contextsMade_) svcDestroyContext(service_.get());
        contextsMade_ = false;
        if (device_.created) svcDestroyDevice(&device_);
        if (nodeFd_ >= 0) close(nodeFd_);
        nodeFd_ = -1;
    }

    vanta::test::TempDir dir_;
    __SvcDeviceInfoRec device_{};
    QV_ADAPTER_INFO adapter_{};
    std::unique_ptr<__ServiceRec> service_;
    int nodeFd_ = -1;
    bool contextsMade_ = false;
};

// Puts recorders in front of some kernel-interface operations for the scope,
// to see the records the core hands over byte for byte (the simulated GPU
// answers as before). Only one tap at a time.
class KernelTap {
public:
    KernelTap() : realK_(kinterface_v2tovi), realB_(bufmgr_interface_v2), k_(*realK_), b_(*realB_) {
        state() = State{};
        state().realK = realK_;
        state().realB = realB_;
        k_.qvEscape = [](int fd, QV_ESCAPE* rec) {
            state().escapes.push_back(*rec);
            if (state().escape) return state().escape(rec);
            return state().realK->qvEscape(fd, rec);
        };
        k_.qvQueryInfo = [](int fd, QV_QUERY_INFO* rec) {
            state().queries.push_back(*rec);
            if (state().query) return state().query(rec);
            return state().realK->qvQueryInfo(fd, rec);
        };
        k_.qvSendPerfEvent = [](int fd, const QV_PERF_EVENT* event) {
            state().events.push_back(*event);
            return state().realK->qvSendPerfEvent(fd, event);
        };
        b_.qvBoMap = [](QV_BO* bo, QV_BO_MAP* map) {
            state().maps.push_back(*map);
            return state().realB->qvBoMap(bo, map);
        };
        b_.qvCreateAllocation = [](QV_BUFMGR* mgr, uint32_t device, uint32_t count, QV_CREATE_ALLOCATION_DESC* descs,
                                   uint64_t privateData, uint32_t privateSize, uint32_t shared, uint32_t* resource) {
            state().creates.emplace_back(descs, descs + count);
            state().shared.push_back(shared);
            return state().realB->qvCreateAllocation(mgr, device, count, descs, privateData, privateSize, shared,
                                                     resource);
        };
        kinterface_v2tovi = &k_;
        bufmgr_interface_v2 = &b_;
    }
    ~KernelTap() {
        kinterface_v2tovi = realK_;
        bufmgr_interface_v2 = realB_;
    }
    KernelTap(const KernelTap&) = delete;
    KernelTap& operator=(const KernelTap&) = delete;

    struct State {
        const QV_KINTERFACE_V2* realK = nullptr;
        const QV_BUFMGR_INTERFACE_V2* realB = nullptr;
        std::vector<QV_ESCAPE> escapes;
        std::vector<QV_QUERY_INFO> queries;
        std::vector<QV_PERF_EVENT> events;
        std::vector<QV_BO_MAP> maps;
        std::vector<std::vector<QV_CREATE_ALLOCATION_DESC>> creates;
        std::vector<uint32_t> shared;
        // When set, answer instead of the simulated GPU.
        std::function<int(QV_ESCAPE*)> escape;
        std::function<int(QV_QUERY_INFO*)> query;
    };
    static State& state() {
        static State s;
        return s;
    }

private:
    const QV_KINTERFACE_V2* realK_;
    const QV_BUFMGR_INTERFACE_V2* realB_;
    QV_KINTERFACE_V2 k_;
    QV_BUFMGR_INTERFACE_V2 b_;
};

inline bool isOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

}  // namespace svctest
