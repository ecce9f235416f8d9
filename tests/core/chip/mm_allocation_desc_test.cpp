// The chip layer's allocation descriptor: type, pool, alignment, priority and
// memory attributes by usage, resource and server options; the patch-slot
// bases and the address merge of command dwords.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/chip/rm_resource.h"
#include "core/services/apm_patch.h"
#include "core/chip/mm_chip.h"
#include "core/server/server_v7q.h"

namespace {

struct Server {
    std::unique_ptr<CIL2Server_v7q> record = std::make_unique<CIL2Server_v7q>();
    CIL2Server_v7q* operator->() { return record.get(); }
    CIL2Server_v7q* get() { return record.get(); }
};

MMARG_ALLOC_V7Q request(uint32_t usage, uint32_t pool = 2, uint32_t size = 100) {
    MMARG_ALLOC_V7Q arg{};
    arg.size = size;
    arg.pool = pool;
    arg.usage = usage;
    arg.range = MM_RANGE_NONE;
    return arg;
}

uint32_t poolOf(const MM_ALLOCATION_DESC& d) {
    return (uint32_t(d.flagBytes[4]) | uint32_t(d.flagBytes[5]) << 8) >> 7 & 7;
}
uint32_t attributeCode(const MM_ALLOCATION_DESC& d) { return d.memoryAttributes[4] & 0x1F; }
uint32_t attributeField(const MM_ALLOCATION_DESC& d) {
    return (uint32_t(d.memoryAttributes[4]) | uint32_t(d.memoryAttributes[5]) << 8) >> 6 & 0x1F;
}

// ---- Usage ids without a resource, requested in pool 2.

struct UsageCase {
    uint32_t usage;
    uint32_t type, pool, alignment, priority;
};

class UsageTable : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageTable, GivesTypePoolAlignmentAndPriority) {
    const UsageCase& c = GetParam();
    Server server;
    MMARG_ALLOC_V7Q arg = request(c.usage);
    MM_ALLOCATION_DESC d;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.allocationType, c.type);
    EXPECT_EQ(poolOf(d), c.pool);
    EXPECT_EQ(d.alignment, c.alignment);
    EXPECT_EQ(d.priority, c.priority);
    EXPECT_EQ(d.size % c.alignment, 0u);
    EXPECT_GE(d.size, 100u);
    EXPECT_EQ(d.word52, 2u);
    EXPECT_EQ(d.replaceLimit, 64u);  // the allocation manager's replacement limit
}

INSTANTIATE_TEST_SUITE_P(
    Usages, UsageTable,
    ::testing::Values(
        UsageCase{1, 25, 2, 256, 0x78000000}, UsageCase{2, 25, 2, 256, 0x78000000}, UsageCase{3, 1, 2, 256, 0x28000000},
        UsageCase{4, 2, 2, 256, 0x28000000}, UsageCase{5, 16, 2, 4, 0x28000000},
        UsageCase{6, 0, 4, 0x8000, 0x28000000},  // type 0 goes non-local unless the pool is kept
        UsageCase{7, 18, 2, 256, 0xA0000000}, UsageCase{8, 4, 2, 256, 0x78000000}, UsageCase{9, 5, 4, 256, 0x28000000},
        UsageCase{10, 6, 4, 256, 0x28000000}, UsageCase{11, 7, 2, 4, 0xA0000000}, UsageCase{26, 7, 2, 4, 0xA0000000},
        UsageCase{27, 19, 2, 256, 0xA0000000}, UsageCase{28, 4, 2, 256, 0x78000000},
        UsageCase{32, 10, 2, 256, 0xA0000000}, UsageCase{33, 12, 2, 256, 0xC8000000},
        UsageCase{34, 14, 2, 256, 0xC8000000}, UsageCase{35, 20, 2, 4, 0xC8000000},
        UsageCase{36, 3, 4, 256, 0xA0000000}, UsageCase{39, 0, 4, 0x8000, 0x28000000},
        UsageCase{44, 10, 2, 256, 0xA0000000}, UsageCase{54, 22, 2, 4, 0xC8000000}, UsageCase{55, 23, 2, 4, 0x28000000},
        UsageCase{57, 37, 2, 256, 0x28000000}, UsageCase{61, 17, 2, 64, 0x78000000},
        UsageCase{63, 24, 2, 64, 0x28000000}, UsageCase{64, 1, 2, 256, 0x28000000},
        UsageCase{65, 38, 2, 0x10000, 0x28000000}, UsageCase{66, 36, 2, 0x10000, 0x28000000},
        UsageCase{67, 26, 2, 4096, 0xC8000000}, UsageCase{102, 0, 4, 0x8000, 0x28000000},
        UsageCase{103, 31, 2, 256, 0x28000000}, UsageCase{104, 32, 2, 4, 0xC8000000},
        UsageCase{105, 33, 2, 256, 0xC8000000}, UsageCase{106, 34, 2, 8, 0x28000000},
        UsageCase{107, 35, 2, 256, 0x28000000}, UsageCase{108, 0, 4, 0x8000, 0x28000000},  // outside the table
        UsageCase{0, 0, 4, 0x8000, 0x28000000}),                                           // no usage, no resource
    [](const ::testing::TestParamInfo<UsageCase>& info) { return "usage" + std::to_string(info.param.usage); });

TEST(AllocationTypes, TypesBeyondTheTablesTakeTheDefaults) {
    EXPECT_EQ(mmGetAllocationAlignment_v7q(40, nullptr), 4u);
    EXPECT_EQ(mmGetAllocationPriority_v7q(40), 0x28000000u);
    EXPECT_EQ(mmGetAllocationPriority_v7q(2), 0x28000000u);
    EXPECT_EQ(mmGetAllocationType_v7q(0xFFFFFFFF, nullptr), 0u);
}

// ---- Resources.

TEST(ResourceDescriptor, UsageFlagsGiveTheTypeAndSurfacesTheirAlignment) {
    struct Case {
        uint64_t usage, flags;
        uint32_t compress;
        uint32_t type, alignment;
    };
    const Case cases[] = {
        {RM_USAGE_RENDER_TARGET, RM_FLAG_TILED, 0, 10, 0x10000},  // 64 KB tiles
        {RM_USAGE_RENDER_TARGET, 0, 3, 10, 0x8000},               // compressed, linear
        {RM_USAGE_RENDER_TARGET, 0, 0, 10, 256},
        {0, RM_FLAG_UAV, 0, 10, 256},
        {RM_USAGE_DEPTH | RM_USAGE_STENCIL, 0, 0, 12, 256},
        {RM_USAGE_STENCIL, RM_FLAG_TILED, 0, 14, 0x10000},
        {RM_USAGE_SHADER_RESOURCE, 0, 5, 4, 0x8000},
        {RM_USAGE_6, 0, 0, 2, 256},
        {RM_USAGE_5, 0, 0, 1, 256},
        {RM_USAGE_COUNTER, 0, 0, 16, 4},
        {0, 0, 0, 0, 0x8000},
        // Further kinds, in the order they are tested.
        {RM_USAGE_MM_ALLOC_FLAG | RM_USAGE_RENDER_TARGET, 0, 0, 21, 0x8000},  // reserved memory first
        {RM_USAGE_RENDER_TARGET, RM_FLAG_MULTISAMPLE, 0, 8, 256},
        {RM_USAGE_DEPTH, RM_FLAG_MULTISAMPLE, 0, 9, 256},
        {RM_USAGE_STENCIL, RM_FLAG_MULTISAMPLE | RM_FLAG_TILED, 0, 9, 0x10000},
        {RM_USAGE_PERSISTENT_MAP | RM_USAGE_5, 0, 0, 3, 256},
        {RM_USAGE_VIDEO, 0, 0, 27, 0x8000},
        {0, RM_FLAG_VIDEO, 0, 27, 0x8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "usage 0x" << std::hex << c.usage << " flags 0x" << c.flags);
        Server server;
        RM_RESOURCE_V7Q resource{};
        resource.Pool = 2;
        resource.Usage = c.usage;
        resource.Flags = c.flags;
        resource.HwCompressFormat = c.compress;
        resource.Format = Hw_Surf_Format(26);
        resource.Width = 64, resource.Height = 32, resource.Depth = 1;
        MMARG_ALLOC_V7Q arg = request(0, 2, 1000);
        arg.resource = &resource;
        MM_ALLOCATION_DESC d;
        ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
        EXPECT_EQ(d.allocationType, c.type);
        EXPECT_EQ(d.alignment, c.alignment);
        EXPECT_EQ(d.compressFormat, c.compress);  // read by the 2D engine
        EXPECT_EQ(d.format, 26u);
        EXPECT_EQ(d.width, 64u);
        EXPECT_EQ(d.height, 32u);
        EXPECT_EQ(d.flagBytes[0] & MM_DESC_TILED, (c.flags & RM_FLAG_TILED) ? MM_DESC_TILED : 0);
    }
}

// Buffers without any usage flag: small, structured and raw buffers.
TEST(ResourceDescriptor, BuffersWithoutUsageByTheirKind) {
    struct Case {
        uint64_t usage, flags;
        uint32_t dimension, type, alignment;
    };
    const Case cases[] = {
        {RM_USAGE_SMALL_BUFFER | RM_USAGE_ENLARGED, 0, RESOURCE_DIMENSION_BUFFER, 18, 256},
        {RM_USAGE_SMALL_BUFFER, 0, RESOURCE_DIMENSION_BUFFER, 0, 0x8000},  // not enlarged: non-local like any buffer
        {0, RM_FLAG_STRUCTURED, RESOURCE_DIMENSION_BUFFER, 19, 256},
        {0, RM_FLAG_RAW_VIEW, RESOURCE_DIMENSION_BUFFER, 39, 0x8000},
        {0, 0, RESOURCE_DIMENSION_BUFFER, 0, 0x8000},
        {0, RM_FLAG_STRUCTURED, RESOURCE_DIMENSION_2D, 0, 0x8000},  // only buffers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        RM_RESOURCE_V7Q resource{};
        resource.Usage = c.usage;
        resource.Flags = c.flags;
        resource.Dimension = _RESOURCE_DIMENSION(c.dimension);
        EXPECT_EQ(mmGetAllocationType_v7q(0, &resource), c.type);
        EXPECT_EQ(mmGetAllocationAlignment_v7q(c.type, &resource), c.alignment);
    }
}

TEST(ResourceDescriptor, SystemMemoryResourcesGoNonLocalAndCpuVisible) {
    Server server;
    RM_RESOURCE_V7Q resource{};
    resource.Pool = RM_POOL_SYSTEM;
    resource.Usage = RM_USAGE_SHADER_RESOURCE;
    MMARG_ALLOC_V7Q arg = request(28, RM_POOL_SYSTEM);
    arg.resource = &resource;
    MM_ALLOCATION_DESC d;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(poolOf(d), 4u);
    EXPECT_EQ(d.flagBytes[0] & MM_DESC_CPU_VISIBLE, MM_DESC_CPU_VISIBLE);
}

TEST(ResourceDescriptor, AccessClassComesFromTheCacheMode) {
    Server server;
    RM_RESOURCE_V7Q resource{};
    resource.MiscFlags = uint64_t(2) << RM_MISC_CACHE_MODE_SHIFT;
    MMARG_ALLOC_V7Q arg = request(28, 4);
    arg.resource = &resource;
    MM_ALLOCATION_DESC d;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.flagBytes[5] >> 2 & 3, 2);  // access class in bits 2-3 of byte 65
    EXPECT_EQ(attributeCode(d), 2u);        // pool 4, class 2
    EXPECT_EQ(d.attributeCode[0], 2u);
}

// ---- Pool choice.

TEST(PoolChoice, ServerOptionsAndForcedTypes) {
    struct Case {
        const char* what;
        uint32_t type, pool;
        void (*setup)(CIL2Server_v7q*);
        uint32_t expected;
    };
    const Case cases[] = {
        {"default settings 1 makes local", 4, 4, [](CIL2Server_v7q* s) { s->options.DefaultPoolSettings = 1; }, 2},
        {"default settings 2 makes non-local", 4, 2, [](CIL2Server_v7q* s) { s->options.DefaultPoolSettings = 2; }, 4},
        {"force-pool word", 4, 2, [](CIL2Server_v7q* s) { s->options.mmForcePool = 1; }, 4},
        {"force-local wins over default settings", 4, 2,
         [](CIL2Server_v7q* s) { s->options.mmForceLocal = 1, s->options.DefaultPoolSettings = 1; }, 4},
        {"forced type 24 ignores default settings", 24, 4,
         [](CIL2Server_v7q* s) { s->options.DefaultPoolSettings = 2; }, 2},
        {"video servers use video memory", 4, 2, [](CIL2Server_v7q* s) { s->apiKind = CIL2_API_VIDEO; }, 6},
        {"forced types stay local on video servers", 24, 2, [](CIL2Server_v7q* s) { s->apiKind = CIL2_API_VIDEO_ALT; },
         2},
        {"video memory of type 28 is made local", 28, 6, [](CIL2Server_v7q*) {}, 2},
        {"video memory of other types stays", 4, 6, [](CIL2Server_v7q*) {}, 6},
        {"model's force-to-local", 4, 4,
         [](CIL2Server_v7q* s) { s->options.cmodel.BOOL_ENABLE_FORCE_MEMORY_TO_LOCAL = 1; }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        c.setup(server.get());
        MMARG_ALLOC_V7Q arg = request(0, c.pool);
        EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, c.type), c.expected);
    }
}

TEST(PoolChoice, ForcedTypesTwentyOneAndSixtySeven) {
    Server server;
    server->options.DefaultPoolSettings = 2;
    MMARG_ALLOC_V7Q arg = request(0, 4);
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 21), 2u);  // always local
    arg.pool = 6;
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 67), 2u);  // video memory made local
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 27), 2u);
    arg.pool = 4;
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 27), 4u);  // forced: the settings do not move it
}

// The resource's own pool bits: the exemption keeps a video server's local
// request local, the force-pool-2 bit wins at the end, and the non-local
// class goes non-local except for some applications and formats, where a
// further bit chooses.
TEST(PoolChoice, ResourcePoolBits) {
    struct Case {
        const char* what;
        uint32_t apiKind, record, format, pool;
        uint64_t misc;
        uint32_t expected;
    };
    const Case cases[] = {
        {"video server: local becomes video memory", CIL2_API_VIDEO, 0, 26, 2, 0, 6},
        {"... not with the exemption bit", CIL2_API_VIDEO, 0, 26, 2, RM_MISC_POOL_EXEMPT, 2},
        {"... not with the force-pool-2 bit", CIL2_API_VIDEO, 0, 26, 2, RM_MISC_FORCE_POOL_2, 2},
        {"force-pool-2 wins over system memory", CIL2_API_3D, 0, 26, 1, RM_MISC_FORCE_POOL_2, 2},
        {"non-local class", CIL2_API_3D, 0, 26, 2, RM_MISC_NONLOCAL_CLASS, 4},
        {"non-local class, exempt", CIL2_API_3D, 0, 26, 2, RM_MISC_NONLOCAL_CLASS | RM_MISC_POOL_EXEMPT, 2},
        {"application 69 without the local bit", CIL2_API_3D, 69, 26, 2, RM_MISC_NONLOCAL_CLASS, 4},
        {"application 69 with the local bit", CIL2_API_3D, 69, 26, 4,
         RM_MISC_NONLOCAL_CLASS | RM_MISC_NONLOCAL_CLASS_LOCAL, 2},
        {"application 72 is not among them", CIL2_API_3D, 72, 26, 4,
         RM_MISC_NONLOCAL_CLASS | RM_MISC_NONLOCAL_CLASS_LOCAL, 4},
        {"format 89 with the local bit", CIL2_API_3D, 0, 89, 4, RM_MISC_NONLOCAL_CLASS | RM_MISC_NONLOCAL_CLASS_LOCAL,
         2},
        {"the class is forced: default settings do not move it", CIL2_API_3D, 76, 86, 4,
         RM_MISC_NONLOCAL_CLASS | RM_MISC_NONLOCAL_CLASS_LOCAL, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        server->apiKind = c.apiKind;
        // Non-local unless the choice was forced.
        if (std::string(c.what).find("forced") != std::string::npos) server->options.DefaultPoolSettings = 2;
        APM_PATCH_HEADER patch{};
        patch.recordNumber = c.record;
        server->pAppPatch = &patch;
        RM_RESOURCE_V7Q resource{};
        resource.Pool = c.pool;
        resource.Format = Hw_Surf_Format(c.format);
        resource.MiscFlags = c.misc;
        MMARG_ALLOC_V7Q arg = request(0, c.pool);
        arg.resource = &resource;
        EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 4), c.expected);
    }
}

// The shadows the CPU reaches a resource through (internal resources of the
// CPU-reached allocation types) stay non-local when the default pool
// setting 1 makes every other allocation local: a local shadow lost what
// every lock and linear copy through it carried.
TEST(PoolChoice, DefaultSettingOneLeavesTheCpusShadowsNonLocal) {
    struct Case {
        const char* what;
        uint32_t type, resourcePool, expected;
    };
    const Case cases[] = {
        {"a shadow of the CPU-reached type 0", 0, RM_POOL_INTERNAL, 4},
        {"a shadow of type 5", 5, RM_POOL_INTERNAL, 4},
        {"a plain type-0 resource goes local", 0, 2, 2},
        {"a shadow of another type goes local", 4, RM_POOL_INTERNAL, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server server;
        server->options.DefaultPoolSettings = 1;
        RM_RESOURCE_V7Q resource{};
        resource.Pool = c.resourcePool;
        resource.Format = Hw_Surf_Format(26);
        MMARG_ALLOC_V7Q arg = request(0, 4);
        arg.resource = &resource;
        EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, c.type), c.expected);
    }
}

TEST(PoolChoice, ApplicationRecordsSixtyAndSixtyOneKeepTypeOneLocal) {
    Server server;
    APM_PATCH_HEADER patch{};
    patch.recordNumber = 61;
    server->pAppPatch = &patch;
    server->options.DefaultPoolSettings = 2;  // not forced: still applies afterwards
    MMARG_ALLOC_V7Q arg = request(3, 4);
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 1), 4u);
    server->options.DefaultPoolSettings = 0;
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 1), 2u);
    patch.recordNumber = 62;
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 1), 4u);
}

TEST(PoolChoice, KeepPoolFlagKeepsTypeZeroWhereAsked) {
    Server server;
    MMARG_ALLOC_V7Q arg = request(6, 2);
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 0), 4u);
    arg.flagsA = MM_V7Q_A_KEEP_POOL;
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 0), 2u);
}

TEST(PoolChoice, ReservedMemoryRequestWithoutReservedMemory) {
    Server server;
    RM_RESOURCE_V7Q resource{};
    resource.Usage = RM_USAGE_MM_ALLOC_FLAG;
    MMARG_ALLOC_V7Q arg = request(28, 4);
    arg.resource = &resource;
    // Local memory, forced, and the request is kept.
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 4), 2u);
    EXPECT_TRUE(resource.Usage & RM_USAGE_MM_ALLOC_FLAG);
    // Sent elsewhere by the force-local word, the request is dropped.
    server->options.mmForceLocal = 1;
    EXPECT_EQ(mmGetAllocationPoolType_v7q(server.get(), &arg, 4), 4u);
    EXPECT_FALSE(resource.Usage & RM_USAGE_MM_ALLOC_FLAG);
}

// ---- Memory attributes.

TEST(MemoryAttributes, ByPoolAndAccessClass) {
    struct Case {
        uint32_t pool, c;
        uint32_t code, field, words;
    };
    const Case cases[] = {
        {2, 0, 1, 0, 1}, {2, 1, 1, 0, 1}, {2, 2, 1, 0, 1},  // local: any class
        {4, 1, 3, 0, 4}, {4, 2, 2, 0, 2}, {4, 0, 2, 3, 6}, {4, 3, 2, 3, 6},
        {6, 1, 3, 0, 4}, {6, 2, 1, 2, 3}, {6, 0, 1, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pool " << c.pool << " class " << c.c);
        Server server;
        MMARG_ALLOC_V7Q arg = request(28, c.pool);
        arg.flagsB = uint8_t(c.c & 1);
        RM_RESOURCE_V7Q resource{};
        if (c.c > 1) {
            resource.MiscFlags = uint64_t(c.c) << RM_MISC_CACHE_MODE_SHIFT;
            resource.Pool = c.pool;
            arg.resource = &resource;
        }
        MM_ALLOCATION_DESC d;
        ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
        ASSERT_EQ(poolOf(d), c.pool);
        EXPECT_EQ(attributeCode(d), c.code);
        EXPECT_EQ(attributeField(d), c.field);
        EXPECT_EQ(d.attributeCode[0], c.words);
        EXPECT_EQ(d.attributeCode[1], c.words);
    }
}

TEST(MemoryAttributes, AttributeBitMarksThreeBytes) {
    Server server;
    MMARG_ALLOC_V7Q arg = request(28, 6);
    arg.flagsA = MM_V7Q_A_ATTRIBUTE;
    MM_ALLOCATION_DESC d;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.memoryAttributes[4], 0xA1);         // byte 40: code 1, bit 5, field 2
    EXPECT_EQ(d.memoryAttributes[5] & 0x08, 0x08);  // byte 41 bit 3
    EXPECT_EQ(d.memoryAttributes[0], 0x80);         // byte 36 bit 7
    // Pool 4 with another class than 1 marks byte 37 instead.
    arg.pool = 4;
    arg.usage = 28;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.memoryAttributes[0], 0);
    EXPECT_EQ(d.memoryAttributes[1], 0x80);
}

TEST(MemoryAttributes, HighMemoryBitFollowsTheModelAndTheOneShotWord) {
    Server server;
    server->options.cmodel.BOOL_ALLOC_LOC_FROM_HIGH = 1;
    MMARG_ALLOC_V7Q arg = request(28, 2);
    MM_ALLOCATION_DESC d;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.memoryAttributes[0], 0x80);
    // The one-shot word takes the bit away once, then is spent.
    server->options.mmClearHighOnce = 1;
    arg.flagsA = MM_V7Q_A_ATTRIBUTE;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.memoryAttributes[0], 0);
    EXPECT_EQ(server->options.mmClearHighOnce, 0u);
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.memoryAttributes[0], 0x80);
    // Non-local memory of class 1 is not in the high-memory rows.
    arg = request(28, 4);
    arg.flagsB = MM_V7Q_B_ACCESS_CLASS;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.memoryAttributes[0], 0);
}

TEST(MemoryAttributes, RangeNumberReplacesBothAttributeWords) {
    struct Case {
        int32_t range;
        uint32_t words;
    };
    for (const Case& c : {Case{MM_RANGE_NONE, 1}, Case{0, 1}, Case{5, 8}, Case{30, 1}, Case{28, 31}}) {
        Server server;
        MMARG_ALLOC_V7Q arg = request(28, 2);
        arg.range = c.range;
        MM_ALLOCATION_DESC d;
        ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
        EXPECT_EQ(d.attributeCode[0], c.words) << "range " << c.range;
        EXPECT_EQ(d.attributeCode[1], c.words) << "range " << c.range;
    }
}

TEST(Descriptor, FlagBytesWithoutAResourceComeFromTheRequest) {
    Server server;
    MMARG_ALLOC_V7Q arg = request(55, 2);
    arg.flagsA = MM_V7Q_A_CPU_VISIBLE | 0xD0;
    arg.flagsB = MM_V7Q_B_KERNEL_FENCE;
    MM_ALLOCATION_DESC d;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.flagBytes[0] & MM_DESC_CPU_VISIBLE, MM_DESC_CPU_VISIBLE);
    EXPECT_EQ(d.flagBytes[3], 0xD1);  // the caller's bits 4, 6, 7 and the kernel-fence bit
}

TEST(Descriptor, SizeIsRoundedAndAnOverflowRefused) {
    Server server;
    MMARG_ALLOC_V7Q arg = request(63, 2, 1);
    MM_ALLOCATION_DESC d;
    ASSERT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_OK);
    EXPECT_EQ(d.size, 64u);
    arg = request(6, 2, 0xFFFFFFF0u);  // 32 KB alignment: past 4 GB
    EXPECT_EQ(mmCreateAllocationDesc_v7q(server.get(), &arg, &d), CORE_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(mmCreateAllocationDesc_v7q(nullptr, &arg, &d), CORE_ERR_REFUSED);
}

// ---- Slot bases and command dwords.

TEST(SlotBase, RunningSumOfSlotKindWidths) {
    mmInitSlotID_v7q();
    EXPECT_EQ(SlotBase[0], 0u);
    EXPECT_EQ(SlotBase[1], 1u);
    EXPECT_EQ(SlotBase[3], 3u);
    EXPECT_EQ(SlotBase[4], 35u);  // kind 4 is 32 wide
    EXPECT_EQ(SlotBase[6], 40u);  // 36 + 4
    EXPECT_EQ(SlotBase[8], 42u);
    EXPECT_EQ(SlotBase[9], 172u);  // + 130
    EXPECT_EQ(SlotBase[10], 302u);
    EXPECT_EQ(SlotBase[12], 319u);  // 303 + 16
    EXPECT_EQ(SlotBase[110], 1675u);
    for (uint32_t n = 1; n < MM_SLOT_KINDS; ++n) EXPECT_GT(SlotBase[n], SlotBase[n - 1]);
}

TEST(CommandWords, AddressMergeByKind) {
    const uint64_t address = 0x12345678A7ull;
    const uint32_t dword = 0xAB00FFFFu;
    struct Case {
        uint32_t kind, expected;
    };
    const Case cases[] = {
        {1, 0xAB000000u | 0x12345678u},
        {34, 0xAB000000u | 0x12345678u},
        {53, 0xAB000000u | 0x12345678u},
        {4, 0x345678A7u},
        {109, 0x345678A7u},
        {93, 0x345678A7u},
        {35, uint32_t(address >> 5)},
        {36, 0x345678A4u},
        {54, 0x345678A4u},
        {63, uint32_t(address >> 9)},
        {0, dword},
        {9, dword},
        {110, dword},
        {0xFFFFFFFF, dword},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program_allocation_v7q_helper(dword, c.kind, address), c.expected) << "kind " << c.kind;
}

}  // namespace
