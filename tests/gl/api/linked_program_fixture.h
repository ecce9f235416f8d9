// A program whose link information is written by the test, as the GLSL
// library would write it, in a core context of the linked driver: a table
// of uniforms of every basic type, arrays of them, samplers, an image and
// a uniform block, each used by the vertex and the fragment stage. The
// post-link builders run on it as after a real link, so the uniform
// entries, lookups and tables can be tried on every kind of uniform.
#pragma once

#include <GL/glcorearb.h>

#include <cstring>
#include <string>
#include <vector>

#include "gl/shader/program_link_info.h"
#include "gl/shader/program_post_link.h"
#include "gl/shader/shader_commands.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_storage.h"
#include "tests/gl/api/core_context_fixture.h"

namespace apitest {

// One declaration of the table: its compiler type code, the 32-bit words
// of an element, its array size (0 for none) and the 16-byte storage rows
// an element takes.
struct Declaration {
    const char* name;
    uint32_t typeCode;
    uint32_t words;
    uint32_t arraySize;
    uint32_t rowsPerElement;
};

// Storage rows from row 0 in slot 0 of both stages, locations from 0, in
// this order.
inline const std::vector<Declaration>& declarations() {
    static const std::vector<Declaration> table = {
        {"f", 8, 1, 0, 1},    {"v2", 9, 2, 0, 1},   {"v3", 10, 3, 0, 1},  {"v4", 11, 4, 0, 1},  {"i", 0, 1, 0, 1},
        {"iv3", 2, 3, 0, 1},  {"u", 21, 1, 0, 1},   {"uv4", 24, 4, 0, 1}, {"b", 4, 1, 0, 1},    {"bv4", 7, 4, 0, 1},
        {"m2", 12, 4, 0, 2},  {"m23", 15, 6, 0, 2}, {"m4", 14, 16, 0, 4}, {"fa", 8, 1, 4, 1},   {"d", 25, 2, 0, 1},
        {"dv3", 27, 6, 2, 2}, {"dm2", 29, 8, 0, 2}, {"s.f", 8, 1, 0, 1},  {"s.v", 11, 4, 0, 1},
    };
    return table;
}

constexpr uint32_t kSampler2D = 39;
constexpr uint32_t kImage2D = 83;

// The library's tables of one program, owned by the test.
struct LinkTables {
    std::vector<LinkedUniform> uniforms;
    std::vector<LinkedSampler> samplers;
    std::vector<std::vector<int32_t>> samplerUnits;
    std::vector<std::vector<uint32_t>> samplerSlots;
    std::vector<LinkedImage> images;
    std::vector<int32_t> imageUnits;
    std::vector<LinkedUniformBlock> blocks;
    uint32_t plainCount = 0;
    uint32_t rows = 0;  // storage rows of the plain uniforms
    int32_t nextLocation = 0;

    LinkedUniform& add(const Declaration& d) {
        LinkedUniform u{};
        u.name = d.name;
        u.typeCode = d.typeCode;
        u.wordsPerElement = d.words;
        u.isArray = d.arraySize ? 1 : 0;
        u.arraySize = d.arraySize ? d.arraySize : 1;
        u.blockIndex = -1;
        u.firstElement = 0;
        u.endElement = u.arraySize;
        for (int s : {0, 1}) {
            u.stageUsed[s] = 1;
            u.stageSlot[s] = 0;
            u.stageStartComponent[s] = rows * 4;
            u.stageEndComponent[s] = (rows + d.rowsPerElement * u.arraySize) * 4;
        }
        u.baseLocation = nextLocation;
        nextLocation += int32_t(u.arraySize);
        rows += d.rowsPerElement * u.arraySize;
        uniforms.push_back(u);
        return uniforms.back();
    }

    // A sampler of the type with its elements in consecutive slots of both
    // stages from `slot`.
    void sampler(const char* name, uint32_t type, uint32_t arraySize, int32_t binding, uint32_t slot) {
        const uint32_t n = arraySize ? arraySize : 1;
        samplerUnits.emplace_back(n, 0);
        std::vector<uint32_t> slots(n * 12, 0);
        for (uint32_t e = 0; e < n; ++e)
            for (int st : {0, 1}) {
                slots[e * 12 + st] = 1;
                slots[e * 12 + 6 + st] = slot + e;
            }
        samplerSlots.push_back(std::move(slots));
        LinkedSampler s{};
        s.name = name;
        s.typeCode = type;
        s.isArray = arraySize ? 1 : 0;
        s.arraySize = n;
        s.baseLocation = nextLocation;
        s.binding = binding;
        nextLocation += int32_t(n);
        samplers.push_back(s);
    }

    void build() {
        for (const Declaration& d : declarations()) add(d);
        plainCount = uint32_t(uniforms.size());
        sampler("tex", kSampler2D, 0, -1, 0);
        sampler("texs", kSampler2D, 4, 3, 1);
        LinkedImage m{};
        m.name = "img";
        m.baseLocation = nextLocation++;
        m.binding = 2;
        m.arraySize = 1;
        m.stageUsed[1] = 1;
        m.typeCode = kImage2D;
        imageUnits.assign(1, 0);
        images.push_back(m);
        LinkedUniformBlock block{};
        block.name = "Block";
        block.dataSize = 64;
        block.stageUsed[1] = 1;
        block.binding = -1;
        blocks.push_back(block);
    }

    // Writes the library's part of the program's link information.
    void fill(ProgramLinkInfo* info) {
        for (size_t k = 0; k < samplers.size(); ++k) {
            samplers[k].units = samplerUnits[k].data();
            samplers[k].stageSlots = samplerSlots[k].data();
        }
        for (LinkedImage& m : images) m.units = imageUnits.data();
        clearLibraryLinkInfo(info);
        info->uniformCount = plainCount;
        info->hiddenUniformEnd = plainCount;
        info->uniformRecordCount = uint32_t(uniforms.size());
        info->uniforms = uniforms.data();
        info->samplerCount = uint32_t(samplers.size());
        info->samplers = samplers.data();
        info->imageCount = uint32_t(images.size());
        info->images = images.data();
        info->uniformBlockCount = uint32_t(blocks.size());
        info->uniformBlocks = blocks.data();
    }
};

class LinkedProgramTest : public CoreContextTest {
protected:
    void SetUp() override {
        CoreContextTest::SetUp();
        ASSERT_NE(gl, nullptr);
        tables.build();
        name = implCreateProgram(gl);
        ASSERT_NE(name, 0u);
        program = programLookup(gl, name);
        ASSERT_NE(program, nullptr);
    }
    void TearDown() override {
        // The tables are the test's: the program must not read them again.
        if (program && program->linkInfo) clearLibraryLinkInfo(program->linkInfo);
        release();
        CoreContextTest::TearDown();
    }

    // The tables written, the link marked done and the builders run.
    bool link() {
        tables.fill(program->linkInfo);
        program->linkStatus = 1;
        program->hasVertex = program->hasFragment = 1;
        program->linkedVertex = program->linkedFragment = 1;
        return programPostLink(gl, program);
    }

    // The 32-bit word `word` of a stage's storage in slot 0.
    uint32_t stored(uint32_t stage, uint32_t word) const {
        const UniformStorageHolder* h = program->uniformHolders[stage][0];
        return h && h->storage && word < h->storage->byteSize / 4 ? h->storage->words[word] : 0xDEADBEEF;
    }
    float storedFloat(uint32_t stage, uint32_t word) const {
        const uint32_t w = stored(stage, word);
        float f;
        memcpy(&f, &w, 4);
        return f;
    }
    // The first storage word of a declaration's element 0.
    uint32_t firstWord(const char* uniform) const {
        for (const LinkedUniform& u : tables.uniforms)
            if (strcmp(u.name, uniform) == 0) return u.stageStartComponent[0];
        return ~0u;
    }
    int32_t locationOf(const char* uniform) const {
        for (const LinkedUniform& u : tables.uniforms)
            if (strcmp(u.name, uniform) == 0) return u.baseLocation;
        for (const LinkedSampler& s : tables.samplers)
            if (strcmp(s.name, uniform) == 0) return s.baseLocation;
        for (const LinkedImage& m : tables.images)
            if (strcmp(m.name, uniform) == 0) return m.baseLocation;
        return -2;
    }

    LinkTables tables;
    GLuint name = 0;
    ProgramObject* program = nullptr;
};

}  // namespace apitest
