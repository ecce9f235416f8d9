// Resources for the copy tests, laid out by the resource manager's own
// layout steps and backed by host memory (no GPU allocation): what the CPU
// copies need to address pixels exactly as the chip does. A resource is
// described by a coretest::ResourceDesc, which says tiled() or linear().
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/chip/rm_resource_layout.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"
#include "tests/core/resource_desc.h"

namespace blttest {

// A laid-out resource record with its private block and host memory in
// place of its allocation.
class HostResource {
public:
    HostResource(CIL2Server_v7q* server, const coretest::ResourceDesc& spec) {
        RMARG_CALC_V7Q calc{};
        calc.Flags = spec.recordFlags();
        calc.Usage = spec.usage;
        calc.SubResourceCount = spec.subresourceCount();
        calc.Depth = spec.depth;
        calc.Dimension = spec.recordDimension();
        calc.Format = spec.format;
        calc.bMultipleSubresources = calc.SubResourceCount > 1;
        const uint32_t size = rmCalcPrivateResourceSize_v7q(server, &calc);
        block_.assign((size + 7) / 8, 0);
        r = reinterpret_cast<RM_RESOURCE_V7Q*>(block_.data());
        r->Pool = spec.pool;
        r->Dimension = spec.recordDimension();
        r->Width = spec.width;
        r->Height = spec.height;
        r->Depth = spec.depth;
        r->MipLevels = spec.mips;
        r->ArraySize = spec.array;
        r->SubResourceCount = calc.SubResourceCount;
        r->SampleCount = spec.samples;
        r->StructureStride = spec.stride;
        r->Flags = calc.Flags;
        r->Usage = spec.usage;
        r->Format = spec.format;
        status = rmiSetupResourceStructure_v7q(server, r);
        if (!coreFailed(status)) status = rmiCreateResourceInternal_v7q(server, r);
        if (coreFailed(status)) return;
        const uint32_t bytes = r->pAllocation[0].desc.size;
        memory.assign(bytes + 64, 0);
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
