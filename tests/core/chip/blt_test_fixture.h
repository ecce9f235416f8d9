// Resources for the copy tests, laid out by the resource manager's own
// layout steps and backed by host memory (no GPU allocation): what the CPU
// copies need to address pixels exactly as the chip does.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/services/mm.h"
#include "core/server/server_v7q.h"

namespace blttest {

struct ResourceSpec {
    _RESOURCE_DIMENSION dimension = RESOURCE_DIMENSION_2D;
    Hw_Surf_Format format = HSF_R8G8B8A8_UNORM;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipLevels = 1, arraySize = 1;
    bool tiled = true;
    uint32_t sampleCount = 0;
    uint64_t usage = RM_USAGE_SHADER_RESOURCE;
    uint32_t pool = 2;
    uint32_t structureStride = 0;
    uint64_t extraFlags = 0;
};

// A laid-out resource record with its private block and host memory in
// place of its allocation.
class HostResource {
public:
    HostResource(CIL2Server_v7q* server, const ResourceSpec& spec) {
        RMARG_CALC_V7Q calc{};
        calc.Flags = flagsOf(spec);
        calc.Usage = spec.usage;
        calc.SubResourceCount = subCount(spec);
        calc.Depth = spec.depth;
        calc.Dimension = spec.dimension;
        calc.Format = spec.format;
        calc.bMultipleSubresources = calc.SubResourceCount > 1;
        const uint32_t size = rmCalcPrivateResourceSize_v7q(server, &calc);
        block_.assign((size + 7) / 8, 0);
        r = reinterpret_cast<RM_RESOURCE_V7Q*>(block_.data());
        r->Pool = spec.pool;
        r->Dimension = spec.dimension;
        r->Width = spec.width;
        r->Height = spec.height;
        r->Depth = spec.depth;
        r->MipLevels = spec.mipLevels;
        r->ArraySize = spec.arraySize;
        r->SubResourceCount = calc.SubResourceCount;
        r->SampleCount = spec.sampleCount;
        r->StructureStride = spec.structureStride;
        r->Flags = calc.Flags;
        r->Usage = spec.usage;
        r->Format = spec.format;
        status = rmiSetupResourceStructure_v7q(server, r);
        if (!coreFailed(status)) status = rmiCreateResourceInternal_v7q(server, r);
        if (coreFailed(status)) return;
        const uint32_t bytes = r->pAllocation[0].desc.size;
        memory.assign(bytes + 64, 0);
    }

    static uint64_t flagsOf(const ResourceSpec& s) {
        uint64_t f = s.extraFlags;
        f |= s.tiled ? RM_FLAG_TILED : RM_FLAG_KEEP_LINEAR;
        if (s.sampleCount > 1) f |= RM_FLAG_MULTISAMPLE;
        return f;
    }
    static uint32_t subCount(const ResourceSpec& s) {
        return s.dimension == RESOURCE_DIMENSION_3D ? s.mipLevels : s.mipLevels * s.arraySize;
    }

    const RM_SUBRESOURCEINFO_V7Q& sub(uint32_t i) const { return r->pSubResourceInfo[i]; }
    // Host address of the first slice of subresource i.
    uint8_t* slice(uint32_t i, uint32_t k = 0) { return memory.data() + sub(i).pSliceInfo[k].SliceOffset; }

    // The host memory as the resource's client memory, reached by the CPU
    // directly (what a lock of a system-memory resource hands out).
    void asClientMemory() {
        r->MiscFlags |= RM_MISC_CPU_VISIBLE;
        for (uint32_t i = 0; i < r->SubResourceCount; ++i) {
            RM_SUBRESOURCEINFO_V7Q& s = r->pSubResourceInfo[i];
            const uint32_t slices = std::max<uint32_t>(s.SliceCount, 1);
            for (uint32_t k = 0; k < slices; ++k)
                s.pSliceInfo[k].SliceCpuAddress = uint64_t(uintptr_t(memory.data() + s.pSliceInfo[k].SliceOffset));
        }
    }

    void fillRandom(uint32_t seed) {
        std::mt19937 gen(seed);
        for (auto& b : memory) b = uint8_t(gen());
    }

    RM_RESOURCE_V7Q* r = nullptr;
    CORE_STATUS status = CORE_ERR_FAILED;
    std::vector<uint8_t> memory;

private:
    std::vector<uint64_t> block_;
};

// A server as creation leaves it before any option is read: enough for the
// layout rules and the path tests.
inline std::unique_ptr<CIL2Server_v7q> bareServer() {
    std::unique_ptr<CIL2Server_v7q> s(new CIL2Server_v7q{});
    s->pipeState = -1;
    return s;
}

}  // namespace blttest
