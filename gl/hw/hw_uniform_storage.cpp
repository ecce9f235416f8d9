// Uniform storage resources: a linear buffer of exactly the storage's size,
// bound as a uniform buffer.
#include "gl/hw/hw_uniform_storage.h"

#include <cstdlib>

#include "core/chip/hw_format_table.h"
#include "core/chip/rm_resource.h"
#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_device.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_resource_views.h"

namespace {

constexpr uint64_t kMiscBuffer = 1ull << 25;
constexpr uint64_t kBindUniform = 1ull << 7;
// The device's placement class for uniform storage (its third default).
constexpr int kUniformPlacementDefault = 2;

uint32_t placementOf(const HwContext* hw) {
    const GLDevice* device = hw->part.device;
    return device && device->hw ? uint32_t(device->hw->defaults[kUniformPlacementDefault]) : 1;
}

}  // namespace

uint64_t hwCreateUniformStorage(GLContext* context, uint64_t bytes) {
    auto* record = static_cast<UniformStorageHw*>(calloc(1, sizeof(UniformStorageHw)));
    if (!record) return 0;
    const uint64_t handle = uint64_t(reinterpret_cast<uintptr_t>(record));
    HwContext* hw = hwctxOf(context);
    if (!hw || bytes > UINT32_MAX) return handle;
    const uint32_t size = uint32_t(bytes);
    RMARG_CALC_V7Q calc{};
    calc.Flags = kMiscBuffer;
    calc.Usage = kBindUniform;
    calc.SubResourceCount = 1;
    calc.Depth = 1;
    calc.Dimension = RESOURCE_DIMENSION_BUFFER;
    calc.Format = kHwBufferFormat;
    HwResourceBlock* block = hwAllocResourceBlock(&hw->part, &calc);
    if (!block) {
        free(record);
        return 0;
    }
    RM_RESOURCE_V7Q* r = block->resource;
    r->Dimension = RESOURCE_DIMENSION_BUFFER;
    r->Width = size;
    r->Height = r->Depth = r->MipLevels = r->ArraySize = r->SubResourceCount = r->SampleCount = 1;
    r->Format = Hw_Surf_Format(0);
    r->Flags = kMiscBuffer;
    r->Usage = kBindUniform;
    r->Pool = hwMemoryPoolCode(placementOf(hw));
    RMARG_CREATERESOURCE_V7Q create{};
    create.pResource = r;
    if (rmCreateResource_v7q(&hw->part.server, &create) != CORE_OK) {
        // A half-built resource is taken apart before its block goes.
        hwDestroyResourceBlock(&hw->part, block);
        return handle;
    }
    record->resource = block;
    record->size = size;
    return handle;
}

void hwFreeUniformStorage(GLContext* context, uint64_t handle) {
    UniformStorageHw* record = hwUniformStorageRecord(handle);
    if (!record) return;
    if (record->resource) {
        HwContext* hw = hwctxOf(context);
        hwDestroyResourceBlock(hw ? &hw->part : nullptr, record->resource);
    }
    free(record);
}

void hwFillUniformStorageHooks(DriverHookTable* table) {
    table->AllocUniformStorage = hwCreateUniformStorage;
    table->FreeUniformStorage = hwFreeUniformStorage;
}
