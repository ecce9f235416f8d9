// The vertex binding layout of array draws: which attributes share a
// binding, stream order and offsets, rebasing past the hardware's offset
// limit, the fetch answers of a recording format hook, reuse, and the index
// description of element draws.
#include <GL/glcorearb.h>

#include <vector>

#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/state/state_validation.h"
#include "gl/context/draw_description.h"
#include "gl/state/state_validation.h"
#include "platform/heapfault/heapfault.h"
#include "tests/gl/dri/validation_fixture.h"
#include "gl/draw/vertex_array.h"

namespace {

using validationtest::BareContext;

std::vector<uint32_t> g_asked;  // attribute indices EncodeVertexFormat saw
uint32_t g_refuse = ~0u;        // attribute the hook refuses
uint8_t recordFormat(GLContext*, const VertexAttribArray*, uint32_t index) {
    g_asked.push_back(index);
    return index == g_refuse ? 1 : 0;
}

struct Attrib {
    uint32_t index;
    int buffer;  // 0: client memory, else buffer 1 or 2
    uint64_t offset;
    uint32_t stride;
    uint32_t divisor;
    int32_t components;
    uint32_t type;
    uint8_t isLong;
};

// One stream of the expected layout.
struct Stream {
    uint32_t binding;
    uint32_t attrib;
    uint64_t offset;
    int32_t size;
    uint32_t type;
};

struct Arrays {
    explicit Arrays(BareContext& c) : context(c) {
        state.currentVertexArray = &state.defaultVertexArray;
        c->modules.vertexArrays = &state;
        for (int i = 0; i < 2; ++i) {
            buffers[i].size = 4096;
            buffers[i].hardware = &hardware[i];
        }
    }
    ~Arrays() { context->modules.vertexArrays = nullptr; }
    void set(const Attrib& a) {
        VertexAttribArray& r = state.defaultVertexArray.attribs[a.index];
        state.defaultVertexArray.attribBuffers[a.index] = a.buffer ? &buffers[a.buffer - 1] : nullptr;
        r.pointer = reinterpret_cast<const void*>(uintptr_t(a.offset));
        r.stride = r.effectiveStride = a.stride;
        r.cachedDivisor = a.divisor;
        r.size = uint32_t(a.components);
        r.type = a.type;
        r.elementSize = vertexAttribElementSize(r.size, r.type);
        r.isLong = a.isLong;
        state.defaultVertexArray.enabledMask |= 1u << a.index;
    }
    BareContext& context;
    VertexArrayContext state{};
    BufferObject buffers[2]{};
    int hardware[2]{};
};

TEST(VertexLayout, BindingsByApi) {
    struct Row {
        const char* what;
        int32_t api;
        uint64_t options;
        std::vector<Attrib> attribs;
        std::vector<Stream> streams;
        std::vector<uint32_t> relativeBases;  // per binding
        uint32_t status;
    };
    constexpr uint32_t F = GL_FLOAT;
    const Row rows[] = {
        {"two floats interleaved with stride 24 at 12 and 0",
         kApiCore,
         0,
         {{16, 1, 12, 24, 0, 3, F, 0}, {17, 1, 0, 24, 0, 3, F, 0}},
         {{0, 17, 0, 12, F}, {0, 16, 12, 12, F}},
         {0},
         0},
        {"the same with different divisors",
         kApiCore,
         0,
         {{16, 1, 12, 24, 0, 3, F, 0}, {17, 1, 0, 24, 1, 3, F, 0}},
         {{0, 16, 12, 12, F}, {1, 17, 0, 12, F}},
         {0, 0},
         0},
        {"offsets a stride or more apart",
         kApiCore,
         0,
         {{16, 1, 0, 16, 0, 4, F, 0}, {17, 1, 16, 16, 0, 4, F, 0}},
         {{0, 16, 0, 16, F}, {1, 17, 16, 16, F}},
         {0, 0},
         0},
        {"two buffers",
         kApiGles2,
         0,
         {{16, 1, 0, 8, 0, 2, F, 0}, {17, 2, 0, 8, 0, 2, F, 0}},
         {{0, 16, 0, 8, F}, {1, 17, 0, 8, F}},
         {0, 0},
         0},
        {"core, conventional arrays only",
         kApiCore,
         0,
         {{0, 1, 0, 12, 0, 3, F, 0}, {3, 1, 0, 16, 0, 4, F, 0}},
         {},
         {},
         0},
        {"compatibility, the vertex array and generic 0",
         kApiCompat,
         0,
         {{0, 1, 0, 12, 0, 3, F, 0}, {16, 1, 64, 12, 0, 3, F, 0}},
         {{0, 16, 64, 12, F}},
         {0},
         0},
        {"a double attribute", kApiCore, 0, {{18, 1, 0, 24, 0, 3, GL_DOUBLE, 1}}, {{0, 18, 0, 24, GL_DOUBLE}}, {0}, 0},
        {"GL ES 1.1 without arrays", kApiGles1, 0, {}, {}, {}, kCtxStatusNoVertexArrays},
        // The limit is 2047: the second attribute lies above it.
        {"rebasing binding 0",
         kApiCore,
         1ull << 32,
         {{16, 1, 2040, 64, 0, 4, F, 0}, {17, 1, 2056, 64, 0, 4, F, 0}},
         {{0, 16, 0, 16, F}, {0, 17, 16, 16, F}},
         {2040},
         0},
        {"no rebasing without the option",
         kApiCore,
         0,
         {{16, 1, 2040, 64, 0, 4, F, 0}, {17, 1, 2056, 64, 0, 4, F, 0}},
         {{0, 16, 2040, 16, F}, {0, 17, 2056, 16, F}},
         {0},
         0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(r.api);
        Arrays arrays(c);
        for (const Attrib& a : r.attribs) arrays.set(a);
        static uint64_t s_options;
        s_options = r.options;
        c->hooks.GetDriverFlags = [](GLContext*, uint64_t* flags) { *flags = s_options; };
        const bool ok = r.api == kApiCore    ? validateDrawProgramsCore(c.get())
                        : r.api == kApiGles2 ? validateDrawProgramsEs(c.get())
                                             : validateDrawProgramsCompat(c.get());
        ASSERT_TRUE(ok);
        const DrawDescription& d = c->draw;
        EXPECT_EQ(d.layoutKind, kDrawLayoutArrays);
        EXPECT_EQ(d.bindingCount, r.relativeBases.size());
        size_t n = 0;
        for (uint32_t b = 0; b < d.bindingCount; ++b) {
            const VertexBinding& binding = d.bindings[b];
            EXPECT_EQ(binding.relativeOffsetBase, r.relativeBases[b]);
            EXPECT_EQ(binding.base, 0u) << "buffer bindings have no base";
            for (uint32_t i = 0; i < binding.elementCount; ++i, ++n) {
                ASSERT_LT(n, r.streams.size());
                const Stream& e = r.streams[n];
                const DrawStream& s = binding.elements[i];
                EXPECT_EQ(b, e.binding);
                EXPECT_EQ(s.bindingIndex, e.binding);
                EXPECT_EQ(s.attribIndex, e.attrib);
                EXPECT_EQ(s.offset, e.offset);
                EXPECT_EQ(s.size, e.size);
                EXPECT_EQ(s.type, e.type);
            }
        }
        EXPECT_EQ(n, r.streams.size());
        EXPECT_EQ(c->status, r.status);
    }
}

TEST(VertexLayout, OnlyBindingsZeroToSevenAreRebased) {
    BareContext c(kApiCore);
    Arrays arrays(c);
    // Nine attributes a stride apart: nine bindings; the ninth lies past the
    // offset limit.
    for (uint32_t i = 0; i < 9; ++i) arrays.set({16 + i, 1, i == 8 ? 4000u : i * 16u, 16, 0, 4, GL_FLOAT, 0});
    c->hooks.GetDriverFlags = [](GLContext*, uint64_t* flags) { *flags = 1ull << 32; };
    ASSERT_TRUE(validateDrawProgramsCore(c.get()));
    ASSERT_EQ(c->draw.bindingCount, 9u);
    EXPECT_EQ(c->draw.bindings[8].relativeOffsetBase, 0u);
    EXPECT_EQ(c->draw.bindings[8].elements[0].offset, 4000u) << "left absolute";
}

TEST(VertexLayout, DirectFetchByApi) {
    struct Row {
        const char* what;
        int32_t api;
        int buffer;
        std::vector<uint32_t> asked;
        uint8_t direct;
    };
    const Row rows[] = {
        {"core asks for every attribute", kApiCore, 1, {16, 17}, 0},
        {"GL ES asks for buffer attributes", kApiGles2, 1, {16, 17}, 0},
        {"GL ES counts client memory as not direct", kApiGles2, 0, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(r.api);
        Arrays arrays(c);
        arrays.set({16, r.buffer, 0, 16, 0, 4, GL_FLOAT, 0});
        arrays.set({17, r.buffer, 0x1000, 16, 0, 4, GL_FLOAT, 0});
        c->hooks.EncodeVertexFormat = recordFormat;
        g_asked.clear();
        g_refuse = 17;
        if (r.api == kApiCore)
            validateDrawProgramsCore(c.get());
        else
            validateDrawProgramsEs(c.get());
        EXPECT_EQ(g_asked, r.asked);
        EXPECT_EQ(c->draw.formatsDirect, r.direct);
        if (!r.buffer) {
            // Client memory: the binding keeps the first pointer as its base
            // and its streams are relative to it.
            ASSERT_EQ(c->draw.bindingCount, 2u);
            EXPECT_EQ(c->draw.bindings[1].base, 0x1000u);
            EXPECT_EQ(c->draw.bindings[1].elements[0].offset, 0u);
        }
    }
}

TEST(VertexLayout, ReuseRefreshesBuffersAndRebuildsAClientBinding) {
    BareContext c(kApiGles2);
    Arrays arrays(c);
    arrays.set({16, 1, 0, 16, 0, 4, GL_FLOAT, 0});
    ASSERT_TRUE(validateDrawProgramsEs(c.get()));
    DrawDescription& d = c->draw;
    ASSERT_EQ(d.bindingCount, 1u);
    EXPECT_EQ(d.bindings[0].buffer, &arrays.hardware[0]);
    // Unchanged arrays whose buffer got a new hardware record: refreshed in
    // place.
    arrays.state.arraysStable = 1;
    arrays.buffers[0].hardware = &arrays.hardware[1];
    ASSERT_TRUE(validateDrawProgramsEs(c.get()));
    EXPECT_EQ(d.bindings[0].buffer, &arrays.hardware[1]);
    EXPECT_EQ(arrays.state.arraysStable, 1);
    // A client-memory attribute at pointer 0 reported unchanged has no buffer
    // to refresh from: the layout is built afresh.
    arrays.state.defaultVertexArray.attribBuffers[16] = nullptr;
    ASSERT_TRUE(validateDrawProgramsEs(c.get()));
    EXPECT_EQ(arrays.state.arraysStable, 0);
    EXPECT_EQ(d.bindings[0].buffer, nullptr);
}

TEST(VertexLayout, IndexDescriptionOfElementDraws) {
    BareContext c(kApiCore);
    Arrays arrays(c);
    arrays.set({16, 1, 0, 16, 0, 4, GL_FLOAT, 0});
    const int32_t counts[3] = {3, 6, 3};
    static const uint16_t indices[12] = {};
    const uint64_t clientIndices[3] = {uint64_t(uintptr_t(&indices[0])), uint64_t(uintptr_t(&indices[3])),
                                       uint64_t(uintptr_t(&indices[9]))};
    DrawDescription& d = c->draw;
    d.subDrawCount = 3;
    d.elementType = GL_UNSIGNED_SHORT;
    d.counts = counts;
    d.elementOffsets = clientIndices;
    ASSERT_TRUE(validateDrawProgramsCore(c.get()));
    EXPECT_EQ(d.indexCountPtr, counts);
    EXPECT_EQ(d.indexType, uint32_t(GL_UNSIGNED_SHORT));
    EXPECT_EQ(d.indices, &indices[0]);
    EXPECT_EQ(d.indexBuffer, nullptr);
    EXPECT_EQ(d.subDrawCount, 3);
    EXPECT_EQ(d.indexOffsets[1], 6u) << "bytes from the first sub-draw's indices";
    EXPECT_EQ(d.indexOffsets[2], 18u);

    // With an element buffer the offsets are the draw's own.
    arrays.state.defaultVertexArray.elementBuffer = &arrays.buffers[1];
    const uint64_t offsets[3] = {8, 32, 64};
    d.elementOffsets = offsets;
    ASSERT_TRUE(validateDrawProgramsCore(c.get()));
    EXPECT_EQ(d.indices, nullptr);
    EXPECT_EQ(d.indexBuffer, &arrays.hardware[1]);
    EXPECT_EQ(d.indexOffsets[2], 64u);

    // An array draw names no element offsets: no index description.
    d.elementOffsets = nullptr;
    ASSERT_TRUE(validateDrawProgramsCore(c.get()));
    EXPECT_EQ(d.indexCountPtr, nullptr);
    drawDescriptionFree(c.get());
}

TEST(VertexLayout, AnOffsetsArrayThatCannotGrowEndsTheDraw) {
    BareContext c(kApiCore);
    Arrays arrays(c);
    arrays.set({16, 1, 0, 16, 0, 4, GL_FLOAT, 0});
    const int32_t counts[4] = {3, 3, 3, 3};
    const uint64_t offsets[4] = {};
    DrawDescription& d = c->draw;
    d.subDrawCount = 4;
    d.elementType = GL_UNSIGNED_INT;
    d.counts = counts;
    d.elementOffsets = offsets;
    vantaHeapReset();
    vantaHeapFailAlloc(1);
    EXPECT_FALSE(validateDrawProgramsCore(c.get()));
    EXPECT_EQ(c->pendingError, uint32_t(GL_OUT_OF_MEMORY));
    EXPECT_EQ(d.indexOffsets, nullptr);
    vantaHeapFailAlloc(0);
    // The next draw gets its array.
    EXPECT_TRUE(validateDrawProgramsCore(c.get()));
    EXPECT_NE(d.indexOffsets, nullptr);
    drawDescriptionFree(c.get());
    EXPECT_EQ(vantaHeapLiveBlocks(), 0u);
}

}  // namespace
