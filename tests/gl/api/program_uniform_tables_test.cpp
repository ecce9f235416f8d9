// The tables a link leaves: uniform storages, locations and value
// addresses of every kind of uniform, sampler units, block bindings, the
// built-in state layout and the name lookups; and what the builders do
// with a library table that points outside what it describes.
#include <GL/glcorearb.h>

#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/shader/program_resource_lookup.h"
#include "gl/shader/resource_array_name.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/uniform_values.h"
#include "tests/gl/api/linked_program_fixture.h"

namespace {

using apitest::LinkedProgramTest;

// Expected per declaration: the location, and the byte offsets of element
// 0 and of the last element in the stage copy (both stages alike).
struct Expected {
    const char* name;
    int32_t location;
    int32_t firstOffset;
    int32_t lastOffset;  // of the last location of an array
};

TEST_F(LinkedProgramTest, EveryKindOfUniformGetsItsLocationsStorageAndAddresses) {
    ASSERT_TRUE(link());
    const ProgramLinkInfo* info = program->linkInfo;
    // Rows in declaration order, 16 bytes each: f v2 v3 v4 i iv3 u uv4 b bv4
    // (rows 0-9), m2 and m23 two columns each (10-13), m4 (14-17), fa[4]
    // (18-21), d (22), dv3[2] of 32 bytes an element (23-26), dm2 (27-28),
    // the struct's members s.f and s.v (29, 30).
    const Expected table[] = {
        {"f", 0, 0, 0},        {"v2", 1, 16, 16},     {"v3", 2, 32, 32},     {"v4", 3, 48, 48},
        {"i", 4, 64, 64},      {"iv3", 5, 80, 80},    {"u", 6, 96, 96},      {"uv4", 7, 112, 112},
        {"b", 8, 128, 128},    {"bv4", 9, 144, 144},  {"m2", 10, 160, 160},  {"m23", 11, 192, 192},
        {"m4", 12, 224, 224},  {"fa", 13, 288, 336},  {"d", 17, 352, 352},   {"dv3", 18, 368, 400},
        {"dm2", 20, 432, 432}, {"s.f", 21, 464, 464}, {"s.v", 22, 480, 480},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(locationOf(e.name), e.location);
        const LinkedUniform& u = info->uniforms[info->locationIndex[e.location]];
        EXPECT_STREQ(u.name, e.name);
        const UniformValueRecord& first = info->uniformValueRecords[e.location];
        ASSERT_EQ(first.stageCount, 2u);
        EXPECT_EQ(first.stageOffsets[0], e.firstOffset);
        EXPECT_EQ(first.stageOffsets[1], e.firstOffset);
        const int32_t last = e.location + int32_t(u.arraySize) - 1;
        EXPECT_EQ(info->uniformValueRecords[last].stageOffsets[0], e.lastOffset);
        EXPECT_EQ(static_cast<uint8_t*>(first.stageValues[1]) -
                      reinterpret_cast<uint8_t*>(program->uniformHolders[1][0]->storage->words),
                  e.firstOffset);
    }
    // 31 rows of 16 bytes in slot 0 of both stages, nothing elsewhere.
    for (uint32_t stage : {0u, 1u}) {
        EXPECT_EQ(program->uniformStorageBytes[stage][0], 31u * 16);
        EXPECT_EQ(program->uniformSlotCount[stage], 1u);
        ASSERT_NE(program->uniformHolders[stage][0], nullptr);
        EXPECT_EQ(program->uniformHolders[stage][0]->storage->byteSize, 31u * 16);
    }
    EXPECT_EQ(program->uniformHolders[2][0], nullptr);
    // Plain locations 0-22, then the samplers (23, 24-27) and the image (28).
    EXPECT_EQ(info->plainLocationCount, 23);
    EXPECT_EQ(info->locationCount, 29);
    EXPECT_EQ(info->samplerIndexBase, 19u);
    EXPECT_EQ(info->imageIndexBase, 21u);
    EXPECT_EQ(info->uniformResourceCount, 22u);
    EXPECT_EQ(info->locationIndex[23], 19);
    EXPECT_EQ(info->locationIndex[26], 20);
    EXPECT_EQ(info->locationIndex[28], 21);
}

TEST_F(LinkedProgramTest, SamplersImagesAndBlocksGetTheirUnitsAndBindings) {
    gl->hwDirty.textureUnitMask[0] = 0;
    ASSERT_TRUE(link());
    const ProgramLinkInfo* info = program->linkInfo;
    // No binding: unit 0; binding 3 over four elements: units 3-6.
    EXPECT_EQ(tables.samplerUnits[0], std::vector<int32_t>({0}));
    EXPECT_EQ(tables.samplerUnits[1], std::vector<int32_t>({3, 4, 5, 6}));
    for (uint32_t stage : {0u, 1u}) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(program->samplerUnits[stage][0], 0u);
        for (uint32_t e = 0; e < 4; ++e) EXPECT_EQ(program->samplerUnits[stage][1 + e], 3u + e);
        EXPECT_EQ(program->unitStageMask[stage][0], 0x79u);  // units 0, 3, 4, 5, 6
        EXPECT_EQ(info->stageSamplerSlotCount[stage], 5u);
        EXPECT_EQ(info->unitStageSlots[4][stage].count, 1);
        EXPECT_EQ(info->unitStageSlots[4][stage].slots[0], 2);
        EXPECT_EQ(program->unitUsage[4][stage].classMask, 1u << 2);  // the 2D class
    }
    EXPECT_EQ(info->unitToSamplerLocation[5], 26);
    EXPECT_EQ(gl->hwDirty.textureUnitMask[0] & 0x79u, 0x79u);
    // The image at binding 2, read by the fragment stage.
    EXPECT_EQ(tables.imageUnits[0], 2);
    EXPECT_EQ(info->imageUnitToLocation[2], 28);
    EXPECT_EQ(info->locationToImageUnit[28], 2);
    EXPECT_EQ(info->stageImageUnitMask[1], 1u << 2);
    EXPECT_EQ(info->stageImageUnitMask[0], 0u);
    // A block declared without a binding reports binding 0.
    EXPECT_EQ(tables.blocks[0].binding, 0);
}

// Every sampler and image location lies within the link's location table:
// glProgramUniform1i sets the unit of each element and glGetUniformiv reads
// it back (AddressSanitizer reports a read past the value records).
TEST_F(LinkedProgramTest, SamplerAndImageLocationsTakeTheirValues) {
    ASSERT_TRUE(link());
    const ProgramLinkInfo* info = program->linkInfo;
    auto set = proc<PFNGLPROGRAMUNIFORM1IPROC>("glProgramUniform1i");
    auto get = proc<PFNGLGETUNIFORMIVPROC>("glGetUniformiv");
    ASSERT_NE(set, nullptr);
    ASSERT_NE(get, nullptr);
    const struct {
        const char* uniform;
        int32_t elements;
    } cases[] = {{"tex", 1}, {"texs", 4}, {"img", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uniform);
        const int32_t base = locationOf(c.uniform);
        ASSERT_GE(base, 0);
        for (int32_t e = 0; e < c.elements; ++e) {
            const int32_t location = base + e;
            ASSERT_LT(location, info->locationCount);
            set(name, location, 7 - e);
            EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR)) << location;
            GLint value = -1;
            get(name, location, &value);
            EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR)) << location;
            EXPECT_EQ(value, 7 - e) << location;
        }
    }
}

TEST_F(LinkedProgramTest, InitialisersAreSpreadOverTheirRows) {
    // vec3[2] = {(1,2,3), (4,5,6)}, bvec2 = (true, false), mat2 = ((1,2),(3,4)).
    const float vectors[] = {1, 2, 3, 4, 5, 6};
    const uint32_t bools[] = {7, 0};
    const float matrix[] = {1, 2, 3, 4};
    LinkedUniform& va = tables.uniforms[3];  // v4 becomes a vec3[2] taking rows 3-4
    va.typeCode = 10;
    va.wordsPerElement = 3;
    va.isArray = 1;
    va.arraySize = 2;
    va.endElement = 2;
    va.stateKind = kUniformKindInitialised;
    va.initialValues = vectors;
    LinkedUniform& bv = tables.uniforms[9];
    bv.typeCode = 5;
    bv.wordsPerElement = 2;
    bv.stateKind = kUniformKindInitialised;
    bv.initialValues = bools;
    tables.uniforms[10].stateKind = kUniformKindInitialised;
    tables.uniforms[10].initialValues = matrix;
    // Doubles, two words each: dvec3[2] = {(1,2,3), (4,5,6)}, dmat2 = ((1,2),(3,4)).
    const double dvectors[] = {1, 2, 3, 4, 5, 6};
    const double dmatrix[] = {1, 2, 3, 4};
    for (const auto& [index, values] : {std::pair<size_t, const double*>{15, dvectors}, {16, dmatrix}}) {
        tables.uniforms[index].stateKind = kUniformKindInitialised;
        tables.uniforms[index].initialValues = values;
    }
    // The vec3[2] needs a row more: everything after it moves down one row.
    for (size_t i = 4; i < tables.uniforms.size(); ++i)
        for (int s : {0, 1}) {
            tables.uniforms[i].stageStartComponent[s] += 4;
            tables.uniforms[i].stageEndComponent[s] += 4;
        }
    for (int s : {0, 1}) tables.uniforms[3].stageEndComponent[s] += 4;
    ASSERT_TRUE(link());
    for (uint32_t stage : {0u, 1u}) {
        SCOPED_TRACE(stage);
        const uint32_t v = tables.uniforms[3].stageStartComponent[stage];
        EXPECT_EQ(storedFloat(stage, v + 0), 1.0f);
        EXPECT_EQ(storedFloat(stage, v + 2), 3.0f);
        EXPECT_EQ(storedFloat(stage, v + 4), 4.0f);  // element 1 in the next row
        EXPECT_EQ(storedFloat(stage, v + 6), 6.0f);
        const uint32_t b = tables.uniforms[9].stageStartComponent[stage];
        EXPECT_EQ(stored(stage, b), 0xFFFFFFFFu);
        EXPECT_EQ(stored(stage, b + 1), 0u);
        const uint32_t m = tables.uniforms[10].stageStartComponent[stage];
        EXPECT_EQ(storedFloat(stage, m + 1), 2.0f);
        EXPECT_EQ(storedFloat(stage, m + 4), 3.0f);  // column 1 in its own row
        const auto storedDouble = [&](uint32_t word) {
            const uint64_t bits = uint64_t(stored(stage, word + 1)) << 32 | stored(stage, word);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        };
        const uint32_t dv = tables.uniforms[15].stageStartComponent[stage];
        EXPECT_EQ(storedDouble(dv + 2), 2.0);
        EXPECT_EQ(storedDouble(dv + 4), 3.0);  // z in the element's second row
        EXPECT_EQ(storedDouble(dv + 8), 4.0);  // element 1 two rows on
        EXPECT_EQ(storedDouble(dv + 12), 6.0);
        const uint32_t dm = tables.uniforms[16].stageStartComponent[stage];
        EXPECT_EQ(storedDouble(dm + 2), 2.0);
        EXPECT_EQ(storedDouble(dm + 4), 3.0);  // column 1 in its own row
        EXPECT_EQ(storedDouble(dm + 6), 4.0);
    }
}

TEST_F(LinkedProgramTest, BuiltInStateUniformsGetTheirSlotsAndMasks) {
    // After the plain uniforms: the projection matrix (kind 10), light 2's
    // field 3 (kind 40 + 24 + 3), texture unit 1's matrix (kind 4, elements
    // 0-1 of an array over units 0-1) and a clip plane (kind 22).
    struct State {
        uint32_t kind, elements;
    };
    const State states[] = {{10, 1}, {67, 1}, {4, 2}, {22, 1}, {202, 1}};
    for (const State& st : states) {
        apitest::Declaration d{"gl_state", 11, 4, st.elements > 1 ? st.elements : 0, st.kind == 4 ? 4u : 1u};
        LinkedUniform& u = tables.add(d);
        u.stateKind = st.kind;
        u.baseLocation = -1;
    }
    ASSERT_TRUE(link());
    const StateUniformLayout& l = program->linkInfo->stateUniformLayout;
    const uint32_t first = tables.uniforms[19].stageStartComponent[0];
    EXPECT_EQ(l.stateMatrixMask, 1u << 1);
    EXPECT_EQ(l.slots[1][0], 1u);             // used by the vertex stage
    EXPECT_EQ(l.slots[1][12], first);         // its start component
    EXPECT_EQ(l.lightFieldMask[2], 1u << 3);  // light 2, field 3
    EXPECT_EQ(l.stateLightMask, 1u << 2);
    EXPECT_EQ(l.slots[14 + 36 + 3][13], first + 4);
    EXPECT_EQ(l.unitItemMask[0], 1u << 9);  // item 9 of units 0 and 1
    EXPECT_EQ(l.unitItemMask[1], 1u << 9);
    EXPECT_EQ(l.stateUnitMask, 3u);
    EXPECT_EQ(l.slots[158 + 14 + 9][12], l.slots[158 + 9][12] + 16);  // four rows further
    EXPECT_EQ(l.stateMiscMaskA, 1u << 3);                             // clip plane 0
    EXPECT_EQ(l.stateGroupMask, (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4));
}

TEST_F(LinkedProgramTest, NamesFindTheirLocations) {
    ASSERT_TRUE(link());
    const struct {
        const char* name;
        int32_t location;
    } cases[] = {
        {"f", 0},    {"fa", 13},  {"fa[0]", 13},   {"fa[3]", 16}, {"fa[4]", -1},   {"fa[01]", -1}, {"m4", 12},
        {"s.v", 22}, {"tex", 23}, {"texs[2]", 26}, {"img", 28},   {"nothing", -1}, {"dv3[1]", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(implGetUniformLocation(gl, program, c.name), c.location);
    }
    // The base-name rule: an index past a 2-element array finds nothing.
    int32_t out = 0;
    EXPECT_FALSE(findUniformLocation(gl, program, "dv3[2]", 3, 2, &out));
    EXPECT_EQ(out, -1);
}

TEST(ArrayNames, IndexSuffixesAndResourceNames) {
    char base[16] = {};
    int32_t index = 0;
    EXPECT_FALSE(parseArrayIndexSuffix("a[]", base, sizeof base, &index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(parseArrayIndexSuffix("a[7]", base, sizeof base, &index));
    EXPECT_STREQ(base, "a");
    EXPECT_EQ(index, 7);
    // More than 31 digits are refused, not copied.
    const std::string longIndex = "a[" + std::string(40, '1') + "]";
    EXPECT_FALSE(parseArrayIndexSuffix(longIndex.c_str(), base, sizeof base, &index));
    uint32_t length = 0, arrayIndex = 0;
    bool array = false;
    EXPECT_TRUE(parseResourceArrayName("light[12]", &length, &arrayIndex, &array));
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(arrayIndex, 12u);
    EXPECT_FALSE(parseResourceArrayName("a[01]", &length, &arrayIndex, &array));
}

TEST_F(LinkedProgramTest, AProgramWithoutUniformsGetsNoStorage) {
    tables.uniforms.clear();
    tables.plainCount = 0;
    tables.samplers.clear();
    tables.images.clear();
    ASSERT_TRUE(link());
    for (uint32_t stage = 0; stage < 6; ++stage) {
        EXPECT_EQ(program->uniformHolders[stage][0], nullptr);
        EXPECT_EQ(program->uniformSlotCount[stage], 0u);
    }
    EXPECT_EQ(program->linkInfo->locationCount, 0);
    EXPECT_EQ(program->linkInfo->uniformValueRecords, nullptr);
}

// A record of more than seven slots, which its three-bit count cannot
// hold, covers the slots its type and elements take: a dmat2[4] at generic
// slots 0-7 (location values two apart) and a mat2[4] at 8-15. Before, the
// count's low three bits (0) left both unfetched.
TEST_F(LinkedProgramTest, AttributesOfMoreThanSevenSlotsCoverThemAll) {
    ASSERT_TRUE(link());
    LinkedAttribute attributes[2] = {};
    const uint8_t spread = 1 | 7 << 1 | 0xF << 4;
    attributes[0] = LinkedAttribute{"m", 1, 0, 0, 0, 29, 4, 0, spread};   // dmat2
    attributes[1] = LinkedAttribute{"n", 1, 8, 8, 0, 12, 4, 16, spread};  // mat2
    ProgramLinkInfo* info = program->linkInfo;
    info->attributeCount = 2;
    info->attributes = attributes;
    program->activeAttribMask = 0;
    programBuildAttributeMaps(program);
    EXPECT_EQ(program->activeAttribMask, 0xFFFF0000u);
    for (int32_t k = 0; k < 8; ++k) {
        EXPECT_EQ(program->attribLocations[16 + k], 2 * k) << "m, slot " << k;
        EXPECT_EQ(program->attribLocations[24 + k], 16 + k) << "n, slot " << k;
    }
    info->attributes = nullptr;
    info->attributeCount = 0;
}

// Indexes and counts the library wrote are checked against the tables
// they address: a start component past the storage, a sampler binding
// past the units, an attribute index past the 32 slots and a count with
// no table behind it are passed over.
TEST_F(LinkedProgramTest, LibraryIndexesOutsideTheirTablesArePassedOver) {
    tables.uniforms[0].stageStartComponent[1] = 4096;  // f's fragment copy past the storage
    tables.samplers[1].binding = 200;
    LinkedAttribute attribute{};
    attribute.name = "far";
    attribute.kind = 1;  // generic: slots from 16
    attribute.index = 20;
    attribute.location = 20;
    attribute.flags = 1 | 2 << 1 | 3 << 4;  // two slots
    ASSERT_TRUE(link());
    ProgramLinkInfo* info = program->linkInfo;
    info->attributeCount = 1;
    info->attributes = &attribute;
    programBuildAttributeMaps(program);
    EXPECT_EQ(program->attribLocationMask, 0u);
    info->attributes = nullptr;
    info->attributeCount = 0;
    // f takes no writes; nothing else moved.
    EXPECT_EQ(info->uniformValueRecords[0].stageCount, 0u);
    EXPECT_EQ(info->uniformValueRecords[1].stageCount, 2u);
    for (uint32_t e = 0; e < 4; ++e)
        EXPECT_EQ(program->samplerUnits[1][1 + e], gl->limits.maxCombinedTextureImageUnits);
    // A count whose table the library left null.
    info->fragmentOutputCount = 3;
    info->fragmentOutputs = nullptr;
    programBuildFragDataMap(program);
    info->uniformCount = 5;
    info->uniforms = nullptr;
    info->uniformRecordCount = 5;
    EXPECT_TRUE(programAllocUniformStorage(gl, program));
    info->uniformCount = info->uniformRecordCount = 0;
}

}  // namespace
