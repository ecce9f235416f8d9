// One element of the enabled arrays captured as attribute commands and
// float data, the way glArrayElement sends it: the command order with the
// vertex last, the conversions, buffer-backed arrays read through the
// buffer's mapping, and a mapped source refused.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gl/context/array_capture.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "tests/gl/dri/validation_fixture.h"
#include "gl/dlist/array_capture.h"

namespace {

using validationtest::BareContext;

struct CaptureRig {
    BareContext c{kApiCompat};
    std::unique_ptr<VertexArrayContext> arrays{new VertexArrayContext()};
    uint8_t block[kCaptureMaxDataBytes] = {};
    uint32_t commands[kCaptureMaxCommands] = {};
    uint8_t edge = 0xEE;

    CaptureRig() {
        arrays->currentVertexArray = &arrays->defaultVertexArray;
        c->modules.vertexArrays = arrays.get();
    }
    VertexArrayState& state() { return arrays->defaultVertexArray; }
    void array(int a, uint32_t size, uint32_t type, uint32_t stride, const void* pointer, bool normalized = false) {
        VertexAttribArray& v = state().attribs[a];
        v.size = size;
        v.type = type;
        v.effectiveStride = stride;
        v.elementSize = stride;
        v.pointer = pointer;
        v.normalized = normalized;
        state().enabledMask |= 1u << a;
        // A generic array reads its binding point, as the pointer command
        // leaves it.
        if (a >= kAttribGeneric0) {
            const uint32_t index = uint32_t(a - kAttribGeneric0);
            VertexBufferBinding& b = state().bindings[index];
            b.offset = int64_t(reinterpret_cast<intptr_t>(pointer));
            b.stride = stride;
            v.bindingIndex = index;
            if (index > state().maxEnabledGeneric) state().maxEnabledGeneric = index;
        }
    }
    // The commands up to the end mark, and the data bytes written.
    uint32_t run(int32_t index, std::vector<uint32_t>* codes, size_t* bytes) {
        uint8_t* cursor = block;
        const uint32_t result = captureArrayElements(c.get(), index, nullptr, &cursor, &edge, commands);
        codes->clear();
        for (uint32_t i = 0; i < kCaptureMaxCommands && commands[i]; ++i) codes->push_back(commands[i]);
        *bytes = size_t(cursor - block);
        return result;
    }
    float f(size_t i) const {
        float v;
        memcpy(&v, block + 4 * i, 4);
        return v;
    }
};

TEST(ArrayCapture, ClientArraysInCommandOrderWithTheVertexLast) {
    CaptureRig r;
    const float position[2][3] = {{1, 2, 3}, {4, 5, 6}};
    const uint8_t colour[2][4] = {{1, 2, 3, 4}, {255, 128, 0, 64}};
    const float tex[2][2] = {{0.5f, 0.25f}, {0.75f, 1}};
    const int16_t normal[2][3] = {{0, 0, 32767}, {-32768, 0, 16384}};
    const float generic[2][2] = {{7, 8}, {9, 10}};
    const uint8_t edges[2] = {1, 0};
    r.array(kAttribPosition, 3, GL_FLOAT, 12, position);
    r.array(3, 4, GL_UNSIGNED_BYTE, 4, colour, true);
    r.array(kAttribTexCoord0 + 1, 2, GL_FLOAT, 8, tex);
    r.array(2, 3, GL_SHORT, 6, normal, true);
    r.array(kAttribGeneric0 + 3, 2, GL_FLOAT, 8, generic);
    r.array(kAttribEdgeFlag, 1, GL_UNSIGNED_BYTE, 1, edges);
    std::vector<uint32_t> codes;
    size_t bytes = 0;
    ASSERT_EQ(r.run(1, &codes, &bytes), 0u);
    EXPECT_EQ(codes, (std::vector<uint32_t>{
                         1061,  // glVertexAttrib4fv, generic 3
                         1032,  // glMultiTexCoord2fv, GL_TEXTURE1
                         1029,  // glColor4ubv
                         1030,  // glNormal3fv
                         1055,  // glEdgeFlag
                         1025,  // glVertex3fv: ends the element
                     }));
    EXPECT_EQ(r.edge, 0);
    ASSERT_EQ(bytes, size_t(16 + 8 + 4 + 12 + 12));
    // Generic 3 padded to four components, w 1.
    EXPECT_EQ(r.f(0), 9);
    EXPECT_EQ(r.f(1), 10);
    EXPECT_EQ(r.f(2), 0);
    EXPECT_EQ(r.f(3), 1);
    EXPECT_EQ(r.f(4), 0.75f);
    EXPECT_EQ(r.f(5), 1);
    EXPECT_EQ(0, memcmp(r.block + 24, colour[1], 4));  // the colour bytes as they are
    EXPECT_EQ(r.f(7), -1.0f);                          // -32768 clamps to -1
    EXPECT_EQ(r.f(8), 0);
    EXPECT_NEAR(r.f(9), 16384 / 32767.0f, 1e-6);
    EXPECT_EQ(r.f(10), 4);
    EXPECT_EQ(r.f(11), 5);
    EXPECT_EQ(r.f(12), 6);
}

TEST(ArrayCapture, FormsByComponentCount) {
    const double d4[4] = {1, 2, 3, 4};
    const float f3[3] = {1, 2, 3};
    const int32_t fixed2[2] = {0x18000, -0x10000};
    struct Row {
        const char* what;
        int array;
        uint32_t size, type, stride;
        const void* data;
        uint32_t code;
        std::vector<float> values;
    } rows[] = {
        {"double vertex of four", kAttribPosition, 4, GL_DOUBLE, 32, d4, 1026, {1, 2, 3, 4}},
        {"fixed vertex of two", kAttribPosition, 2, GL_FIXED, 8, fixed2, 1024, {1.5f, -1}},
        {"float colour of three", 3, 3, GL_FLOAT, 12, f3, 1027, {1, 2, 3}},
        {"unsigned byte colour of three: floats", 3, 3, GL_UNSIGNED_BYTE, 3, "\xff\x00\xff", 1027, {1, 0, 1}},
        {"texture unit 0 of three", kAttribTexCoord0, 3, GL_FLOAT, 12, f3, 1039, {1, 2, 3}},
        {"texture unit 7 of one: two components", kAttribTexCoord0 + 7, 1, GL_FLOAT, 4, f3, 1038, {1, 0}},
        {"secondary colour", 4, 3, GL_FLOAT, 12, f3, 1056, {1, 2, 3}},
        {"fog coordinate", 5, 1, GL_FLOAT, 4, f3, 1057, {1}},
        {"generic 0 stands for the vertex", kAttribGeneric0, 3, GL_FLOAT, 12, f3, 1058, {1, 2, 3, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CaptureRig r;
        const bool normalized = row.type == GL_UNSIGNED_BYTE;
        r.array(row.array, row.size, row.type, row.stride, row.data, normalized);
        std::vector<uint32_t> codes;
        size_t bytes = 0;
        ASSERT_EQ(r.run(0, &codes, &bytes), 0u);
        EXPECT_EQ(codes, std::vector<uint32_t>{row.code});
        ASSERT_EQ(bytes, 4 * row.values.size());
        for (size_t i = 0; i < row.values.size(); ++i) EXPECT_EQ(r.f(i), row.values[i]) << i;
    }
}

// The buffer-backed arrays' bytes as the hardware layer's mapping gives them.
std::vector<uint8_t> g_bufferBytes;
int g_maps = 0, g_unmaps = 0;

TEST(ArrayCapture, BufferArraysAreReadThroughTheMappingAndAMappedSourceIsRefused) {
    CaptureRig r;
    const float vertices[3][2] = {{1, 2}, {3, 4}, {5, 6}};
    g_bufferBytes.assign(reinterpret_cast<const uint8_t*>(vertices), reinterpret_cast<const uint8_t*>(vertices) + 24);
    g_maps = g_unmaps = 0;
    r.c->hooks.MapBuffer = [](GLContext*, BufferObject*) -> void* {
        ++g_maps;
        return g_bufferBytes.data();
    };
    r.c->hooks.UnmapBuffer = [](GLContext*, BufferObject*) -> int { return ++g_unmaps, 1; };
    BufferObject buffer{};
    buffer.size = 24;
    // Vertices from offset 8 of the buffer: element 1 is the third pair.
    r.array(kAttribPosition, 2, GL_FLOAT, 8, reinterpret_cast<const void*>(uintptr_t(8)));
    r.state().bufferBackedMask = 1u << kAttribPosition;
    r.state().attribBuffers[kAttribPosition] = &buffer;
    std::vector<uint32_t> codes;
    size_t bytes = 0;
    ASSERT_EQ(r.run(1, &codes, &bytes), 0u);
    EXPECT_EQ(codes, std::vector<uint32_t>{1024});
    EXPECT_EQ(r.f(0), 5);
    EXPECT_EQ(r.f(1), 6);
    EXPECT_EQ(g_maps, 1);
    EXPECT_EQ(g_unmaps, 1);

    // An element past the buffer's end sends nothing and reads nothing.
    ASSERT_EQ(r.run(2, &codes, &bytes), 0u);
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(g_maps, 1);

    // The application holds the buffer mapped.
    buffer.mapped = 1;
    EXPECT_EQ(r.run(0, &codes, &bytes), uint32_t(GL_INVALID_OPERATION));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(g_maps, 1);
}

}  // namespace
