// Fixtures for the resource manager's tests.
//
// LayoutServer: a cleared server that carries only what layout and
// compression read (the tiling caps, the hardware information with its chip
// id and adapter copy, the option words at their defaults), so that records
// can be laid out without a GPU.
//
// Record: a client-allocated resource record with its private block, sized by
// rmCalcPrivateResourceSize_v7q as a client would.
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

// What a client says about a resource it wants.
struct Desc {
    uint32_t dimension = RESOURCE_DIMENSION_2D;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 1;
    uint32_t mips = 1;
    uint32_t array = 1;
    Hw_Surf_Format format = HSF_R8G8B8A8_UNORM;
    uint32_t samples = 0;
    uint64_t flags = 0;
    uint64_t usage = RM_USAGE_SHADER_RESOURCE;
    uint32_t pool = 2;
    uint32_t stride = 0;
};

class Record {
public:
    explicit Record(const Desc& d) {
        const uint32_t count = d.dimension == RESOURCE_DIMENSION_3D ? d.mips : d.mips * d.array;
        RMARG_CALC_V7Q calc{d.flags, d.usage, 0, count, d.depth, d.dimension, d.format, count > 1 ? 1u : 0u};
        const uint32_t size = rmCalcPrivateResourceSize_v7q(nullptr, &calc);
        block_.assign((size + 7) / 8 + 1, 0);
        r = reinterpret_cast<RM_RESOURCE_V7Q*>(block_.data());
        r->Pool = d.pool;
        r->Dimension = _RESOURCE_DIMENSION(d.dimension);
        r->Width = d.width;
        r->Height = d.height;
        r->Depth = d.depth;
        r->MipLevels = d.mips;
        r->ArraySize = d.array;
        r->SubResourceCount = count;
        r->SampleCount = d.samples;
        r->Flags = d.flags | (d.samples > 1 ? uint64_t(RM_FLAG_MULTISAMPLE) : 0);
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
