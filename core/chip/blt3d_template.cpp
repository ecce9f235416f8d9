// The 3D blit's command template: the fixed words of one blit draw.
#include <iterator>
#include <cstring>

#include "core/chip/blt3d_template.h"
#include "core/chip/cmd_words.h"

namespace {

using namespace blt3d;

struct FixedWord {
    uint16_t word;
    uint32_t value;
};

constexpr uint32_t kMasked = 1u << 9;

// Every word the template holds before the kernel's addresses go in; the
// words not listed are 0. Slots that a pass fills (multi-GPC syncs, fence
// pairs, vertices, the flush-all sequence) stay 0 here.
constexpr FixedWord kFixedWords[] = {
    // 3D state the blit draws with; words 1-5 may take the client's values.
    {0, cmdRegWrite(3, 4, 2)}, {1, 1024},
    {3, cmdRegWrite(3, 6, 2)},
    {6, cmdRegWrite(3, 2, 1)}, {7, 0x1882},
    {8, cmdRegWrite(3, 3, 1)}, {9, 2},
    {10, cmdRegWrite(3, 8, 2) | kMasked}, {12, 24},
    {13, cmdRegWrite(9, 1, 2) | kMasked}, {15, 0x600},
    {16, cmdRegWrite(3, 19, 2) | kMasked},
    {19, cmdRegWrite(3, 15, 2) | kMasked},
    {22, cmdRegWrite(3, 11, 1)}, {23, 2 | 1u << 6 | 2u << 12 | 1u << 22 | 1u << 24},
    // The 2D engine writes the vertices into the vertex buffer: a 126 x 1
    // surface of 32-bit elements as source and destination.
    {24, cmdRegWrite(6, 27, 3)},
    {28, cmdRegWrite(6, 24, 3)},
    {32, cmdRegWrite(6, 75, 1)},
    {34, cmdRegWrite(6, 176, 3)},
    {38, cmdRegWrite(6, 74, 2) | kMasked}, {39, 0x10000000}, {40, 0x10000000},
    {41, cmdRegWrite(6, 0, 1)},
    {43, cmdRegWrite(6, 13, 1)}, {44, 0x30},
    {45, cmdRegWrite(4, 0, 1)}, {46, 0x03030003},
    {47, cmdRegWrite(6, 48, 3)}, {48, 86}, {49, 0x807E}, {50, 0x3D},
    {51, cmdRegWrite(6, 51, 3)}, {52, 86}, {53, 0x807E}, {54, 0x3D},
    {55, cmdRegWrite(6, 72, 1)}, {57, cmdRegWrite(6, 4, 1)}, {59, cmdRegWrite(6, 204, 1)},
    {61, cmdRegWrite(7, 1, 1)}, {63, cmdRegWrite(4, 1, 1)}, {64, 1},
    // Immediate 2D copy of 126 words into row 0, x 0 to 125.
    {98, 0x93003080}, {99, 0x007D0000},
    // Caches the draw wrote are flushed behind the pipes.
    {259, 0x95800000}, {260, 0x95801000},
    {266, 0x95000000}, {267, 0x9A004000}, {268, 0x91800000}, {269, 0x94804000},
    // Vertex buffer: 504 bytes, 28-byte stride.
    {270, cmdRegWrite(10, 32, 4)}, {272, 0x1F8}, {274, 0x1C},
    {281, cmdRegWrite(3, 86, 2)},
    {284, cmdRegWrite(3, 88, 1)},
    {307, cmdRegWrite(6, 204, 1)}, {308, 1},
    {309, cmdRegWrite(4, 0, 1)},
    {311, cmdRegWrite(4, 11, 1)},
    {313, cmdRegWrite(4, 27, 1)},
    {315, cmdRegWrite(7, 0, 1)}, {316, 1 | 1u << 6 | 3u << 20},
    {317, cmdRegWrite(7, 1, 1)},
    {319, cmdRegWrite(7, 20, 1)},
    {321, cmdRegWrite(7, 42, 1)},
    {323, cmdRegWrite(9, 1, 1)}, {324, 1u << 6},
    {325, cmdRegWrite(9, 2, 1)}, {326, 1 | 1u << 6},
    {327, cmdRegWrite(9, 22, 2)},
    {330, cmdRegWrite(9, 24, 1)},
    {332, cmdRegWrite(9, 8, 1)},
    {334, cmdRegWrite(9, 3, 1)},
    {339, cmdRegWrite(9, 1280, 40)},
    {380, cmdRegWrite(20, 225, 1)},
    {382, cmdRegWrite(20, 226, 1)},
    {403, cmdRegWrite(6, 74, 1)},
    {405, cmdRegWrite(6, 0, 1)},
    {407, cmdRegWrite(6, 48, 3)}, {410, 1u << 11},
    {411, cmdRegWrite(6, 24, 3)},
    {415, cmdRegWrite(6, 51, 3)},
    {419, cmdRegWrite(6, 27, 3)},
    {423, cmdRegWrite(6, 8, 1)}, {425, cmdRegWrite(6, 9, 1)}, {427, cmdRegWrite(6, 7, 1)},
    {429, cmdRegWrite(6, 6, 1)}, {431, cmdRegWrite(6, 10, 1)},
    {433, cmdRegWrite(6, 72, 1)},
    {435, cmdRegWrite(6, 4, 1)},
    {505, kDrawCommand}, {506, 1}, {507, 3},
};

static_assert(cmdRegWrite(3, 4, 2) == 0x41801002 && cmdRegWrite(6, 27, 3) == 0x43006C03 &&
              (cmdRegWrite(6, 74, 2) | kMasked) == 0x43012A02 && cmdRegWrite(10, 32, 4) == 0x45008004 &&
              cmdRegWrite(9, 1280, 40) == 0x44940028 && cmdRegWrite(20, 225, 1) == 0x4A038401 &&
              (cmdRegWrite(9, 1, 2) | kMasked) == 0x44800602);

constexpr bool wordsInOrder() {
    for (size_t i = 1; i < std::size(kFixedWords); ++i)
        if (kFixedWords[i].word <= kFixedWords[i - 1].word) return false;
    return kFixedWords[std::size(kFixedWords) - 1].word < RM_3DBLT_TEMPLATE_WORDS;
}
static_assert(wordsInOrder(), "each template word is given once, inside the template");

}  // namespace

extern "C" {

void Init3DBltCmd_v7q(uint32_t* cmd, const uint64_t* shaderAddress, const uint32_t* registerCount, uint32_t a) {
    if (!cmd || !shaderAddress || !registerCount) return;
    std::memset(cmd, 0, RM_3DBLT_TEMPLATE_WORDS * sizeof(uint32_t));
    for (const FixedWord& f : kFixedWords) cmd[f.word] = f.value;

    const uint32_t vertexBuffer = uint32_t(shaderAddress[0] >> 8);
    cmd[kWordVertexBuffer2DDst] = vertexBuffer;
    cmd[kWordVertexBuffer2DSrc] = vertexBuffer;
    cmd[kWordVertexBuffer] = vertexBuffer;
    // The vertex shader may sit above 4 GB: both halves of its address.
    cmd[kWordVsAddress] = uint32_t(shaderAddress[1]);
    cmd[kWordVsAddress + 1] = uint32_t(shaderAddress[1] >> 32);
    cmd[kWordVsRegisterCount] = setBits(cmd[kWordVsRegisterCount], 0, 15, registerCount[1] >> 4);

    // The blit's texture and sampler slots; the descriptor registers are six
    // (textures) and four (samplers) per slot.
    cmd[kWordTextureSlot] = (a & 0xFF) | 1u << 8;
    cmd[kWordSamplerSlot] = ((a + 10) & 0xFF) | 1u << 8;
    cmd[kWordTextureHeader] = cmdRegWrite(20, 6 * a + 256, 6);
    cmd[kWordSamplerHeader] = cmdRegWrite(20, 6 * a + 316, 4);
    cmd[kWordTexture2Header] = cmdRegWrite(20, 6 * a + 262, 6);
}

}  // extern "C"
