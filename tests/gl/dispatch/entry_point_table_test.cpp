// The GLEntryPointTable as the dispatch library receives it.
#include <set>
#include <string>

#include "dispatch_fixture.h"

namespace {

std::vector<std::string> namesOfSlot(int slot) {
    std::vector<std::string> names;
    const GLEntryPointTable& table = glEntryPointTable();
    for (int i = 0; i < table.count; ++i)
        if (recordSlot(i) == slot) names.push_back(table.records[i].names[0]);
    return names;
}

TEST(EntryPointTable, RecordsOneNameEachInSlotOrder) {
    const GLEntryPointTable& table = glEntryPointTable();
    ASSERT_EQ(table.count, 2194);
    std::set<std::string> names;
    std::set<DispatchEntry> entries;
    std::set<int> slots;
    int previousSlot = -1;
    for (int i = 0; i < table.count; ++i) {
        const GLEntryPoint& record = table.records[i];
        ASSERT_NE(record.names[0], nullptr) << "record " << i;
        for (int n = 1; n < 8; ++n) EXPECT_EQ(record.names[n], nullptr) << record.names[0];
        const int slot = recordSlot(i);
        ASSERT_GE(slot, previousSlot) << record.names[0] << " breaks the slot order";
        previousSlot = slot;
        names.insert(record.names[0]);
        entries.insert(record.entry);
        slots.insert(slot);
    }
    EXPECT_EQ(names.size(), 2192u);
    EXPECT_EQ(entries.size(), 1529u);
    EXPECT_EQ(slots.size(), 1529u);
    EXPECT_EQ(slots.count(1081), 0u) << "slot 1081 has no entry point";
}

TEST(EntryPointTable, AliasListsInTableOrder) {
    struct Case {
        int slot;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, {"glNewList"}},
        {329, {"glGetPointerv", "glGetPointervKHR", "glGetPointervEXT"}},
        // Listed under glGetProgramiv although the table names glGetProgramivARB first.
        {503, {"glGetProgramivARB", "glGetProgramivNV", "glGetProgramiv"}},
        {1099, {"glGetProgramivARB"}},
        {1101, {"glIsProgramARB"}},
        {1080, {"glMultiDrawElementsIndirectCountARB", "glMultiDrawElementsIndirectCount"}},
        {1297, {"glVDPAUUnmapSurfacesNV"}},
        // The dispatch library's one function under the GL 3.0 and the
        // direct-state-access names.
        {586, {"glEnablei", "glEnableiEXT", "glEnableiOES", "glEnableIndexedEXT"}},
        {1336, {"glMatrixLoadfEXT"}},
        {1524, {"glGetFramebufferParameterivEXT"}},
    };
    for (const Case& c : cases) EXPECT_EQ(namesOfSlot(c.slot), c.names) << "slot " << c.slot;
    EXPECT_EQ(glslot::glGetProgramiv, 503);
    EXPECT_EQ(glslot::glVertexAttribArrayObject, 1287);
}

TEST(EntryPointTable, SlotsWithSeveralNames) {
    const GLEntryPointTable& table = glEntryPointTable();
    std::map<int, int> perSlot;
    for (int i = 0; i < table.count; ++i) ++perSlot[recordSlot(i)];
    int slotsWithSeveral = 0, namesInThem = 0;
    for (const auto& [slot, count] : perSlot) {
        if (count > 1) {
            ++slotsWithSeveral;
            namesInThem += count;
        }
    }
    // With the GL_EXT_direct_state_access names the dispatch library knows
    // as one function with another: 18 slots more, 42 names more; and the
    // compiler-thread bound under its KHR and ARB names; glMemoryBarrier
    // under its EXT name too (GL_EXT_shader_image_load_store).
    EXPECT_EQ(slotsWithSeveral, 513);
    EXPECT_EQ(namesInThem, 1178);
}

}  // namespace
