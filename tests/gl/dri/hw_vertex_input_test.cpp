// Vertex input words: element words and divisors, buffer addresses and
// words, the element count, and the cache maintenance of the first buffer.
#include <vector>

#include "gl/hw/hw_buffer.h"
#include "gl/hw/hw_draw_state.h"
#include "gl/hw/hw_vertex_input.h"
#include "tests/gl/dri/hw_emit_rig.h"

namespace {

using dritest::EmitRig;

TEST(HwVertexInput, ElementsBuffersAndCounts) {
    {
        EmitRig rig;
        HwDrawState& d = rig.hw->draw;
        d.vertexElements[0] = {2, 0x8023, 12, 0};
        d.vertexElements[3] = {0x21, 0x1FF, 0xFFF, 5};  // buffer and offset cut to their fields
        rig.hw->dirty.vertexElementsDirty = 0x9;
        hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
        const std::vector<uint32_t> expect = {
            0x45000000 | 160 << 10 | 1,
            0x23 | 1 << 9 | 12 << 10 | 2 << 21,  // Reg_Tu_Ve of element 0: format, flag, offset, buffer
            0x45000000 | 192 << 10 | 1,
            0,  // its divisor
            0x40800001,
            0,  // the front end's copy
            0x45000000 | 163 << 10 | 1,
            0x1FF | 0x7FF << 10 | 1 << 21 | 1 << 26,  // element 3, instanced
            0x45000000 | 195 << 10 | 1,
            5,
            0x40800001 | 3 << 10,
            5,
            0x40808202,
            0x8,
            0x8,  // block 1 register 32: element 3 is instanced
        };
        EXPECT_EQ(rig.words(), expect);
    }
    {
        // Without an instanced element no mask write follows.
        EmitRig rig;
        rig.hw->draw.vertexElements[1] = {0, 0x10, 0, 0};
        rig.hw->dirty.vertexElementsDirty = 0x2;
        hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
        EXPECT_EQ(rig.words().size(), 6u);
    }
    {
        // A buffer slot without a buffer, the two word masks and the count.
        EmitRig rig;
        HwDrawState& d = rig.hw->draw;
        d.vertexBufferBase[1] = 0x1FFFFFFF;
        d.vertexBufferBindings[5].binding = 0x12345;
        d.vertexElementCount = 0x85;
        rig.hw->dirty.vertexBuffersDirty = 0x4;
        rig.hw->dirty.vertexBufferWordsADirty = 0x2;
        rig.hw->dirty.vertexBufferWordsBDirty = 0x20;
        rig.hw->dirty.vertexCountDirty = 1;
        hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
        const std::vector<uint32_t> expect = {
            0x45006001,
            0,  // block 10 register 16 + 4 x 2: no buffer, address 0
            0x45000000 | 38 << 10 | 1,
            0xFFFFFFF,  // register 34 + 4: the base word of buffer 1
            0x45000000 | 55 << 10 | 1,
            0x345,  // register 35 + 20: the binding word of buffer 5
            0x45004602,
            0x05,
            0x7F,  // Reg_Tu_Si_Ctl: seven bits of element count
        };
        EXPECT_EQ(rig.words(), expect);
    }
    EmitRig rig;
    hwEmitVertexInputState(rig.gl.get(), rig.hw.get());
    EXPECT_TRUE(rig.words().empty()) << "nothing dirty";
}

}  // namespace
