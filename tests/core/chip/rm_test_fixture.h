// Fixtures for the resource manager's tests.
//
// LayoutServer: a cleared server that carries only what layout and
// compression read (the tiling caps, the hardware information with its chip
// id and adapter copy, the option words at their defaults), so that records
// can be laid out without a GPU.
//
// Record: a client-allocated resource record with its private block, sized by
// rmCalcPrivateResourceSize_v7q as a client would, from a
// coretest::ResourceDesc.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/chip/hwm.h"
#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/services/kinterface.h"
#include "core/server/server_v7q.h"
#include "tests/core/resource_desc.h"

namespace rmtest {

struct LayoutServer {
    LayoutServer() : server_(new CIL2Server_v7q{}), info_(new CIL2_HWM_INFO_V7Q{}) {
        server = server_.get();
        hwmSetCaps_v7q(&caps_);
        server->pCapsInfo = &caps_;
        server->pHWMInfo = info_.get();
        info_->chipId = HWM_CHIP_ID_MULTI_GPC;
        server->apiKind = CIL2_API_3D;
        CIL2_REGOPTIONS_V7Q& o = server->options;
        o.DCompression = o.DAutoClear = o.ZCompression = o.ZAutoClear = o.SCompression = o.SAutoClear = 1;
        o.TexCompression = o.UAVCompression = o.VideoCompression = o.UavL2Cacheable = 1;
        o.DISABLE_SMALL_RES_COMPRESSION = 1;
    }
    void setChip(uint32_t chip) { info_->chipId = chip; }
    void setAdapterFlags(uint32_t flags) {
        std::memcpy(info_->adapterInfo + offsetof(QV_ADAPTER_INFO, flags), &flags, sizeof flags);
    }

    CIL2Server_v7q* server = nullptr;

private:
    std::unique_ptr<CIL2Server_v7q> server_;
    std::unique_ptr<CIL2_HWM_INFO_V7Q> info_;
    CIL2_HWM_CAPS_INFO_V7Q caps_{};
};

class Record {
public:
    explicit Record(const coretest::ResourceDesc& d) {
        const uint32_t count = d.subresourceCount();
        RMARG_CALC_V7Q calc{d.flags, d.usage, 0, count, d.depth, d.dimension, d.format, count > 1 ? 1u : 0u};
        const uint32_t size = rmCalcPrivateResourceSize_v7q(nullptr, &calc);
        block_.assign((size + 7) / 8 + 1, 0);
        r = reinterpret_cast<RM_RESOURCE_V7Q*>(block_.data());
        r->Pool = d.pool;
        r->Dimension = d.recordDimension();
        r->Width = d.width;
        r->Height = d.height;
        r->Depth = d.depth;
        r->MipLevels = d.mips;
        r->ArraySize = d.array;
        r->SubResourceCount = count;
        r->SampleCount = d.samples;
        r->Flags = d.recordFlags();
        r->Usage = d.usage;
        r->Format = d.format;
        r->StructureStride = d.stride;
    }
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    // Lays the record out as creation does, without allocating.
    CORE_STATUS layOut(CIL2Server_v7q* server) {
        const CORE_STATUS status = rmiSetupResourceStructure_v7q(server, r);
        if (status != CORE_OK) return status;
        return rmiCreateResourceInternal_v7q(server, r);
    }
    uint32_t size() const { return r->pAllocation[0].desc.size; }
    const RM_SUBRESOURCEINFO_V7Q& sub(uint32_t i) const { return r->pSubResourceInfo[i]; }

    RM_RESOURCE_V7Q* r = nullptr;

private:
    std::vector<uint64_t> block_;
};

}  // namespace rmtest
