// The 3D blit's command template: the fixed words of one blit draw.
#include <iterator>
#include <cstring>

#include "core/chip/blt3d_template.h"
#include "core/chip/cmd_words.h"
#include "core/chip/hw_cache_words.h"

namespace {

using namespace blt3d;

struct FixedWord {
    uint16_t word;
    uint32_t value;
};

// Every word the template holds before the kernel's addresses go in; the
// words not listed are 0. Slots that a pass fills (multi-GPC syncs, fence
// pairs, vertices, the flush-all sequence) stay 0 here.
constexpr FixedWord kFixedWords[] = {
    // 3D state the blit draws with; words 1-5 may take the client's values.
    {0, cmdRegWrite(hwreg::Eu_0x04, 2)},
    {1, 1024},
    {3, cmdRegWrite(hwreg::Eu_0x06, 2)},
    {6, cmdRegWrite(hwreg::Eu_Fe_Glb)},
    {7, 0x1882},
    {8, cmdRegWrite(hwreg::Mv_Cfg)},
    {9, 2},
    {10, cmdRegWriteMasked(hwreg::Fs_Cfg)},
    {12, 24},
    {13, cmdRegWriteMasked(hwreg::Ps_0x01)},
    {15, 0x600},
    {16, cmdRegWriteMasked(hwreg::Eu_0x13)},
    {19, cmdRegWriteMasked(hwreg::Eu_0x0F)},
    {22, cmdRegWrite(hwreg::Eu_0x0B)},
    {23, 2 | 1u << 6 | 2u << 12 | 1u << 22 | 1u << 24},
    // The 2D engine writes the vertices into the vertex buffer: a 126 x 1
    // surface of 32-bit elements as source and destination.
    {24, cmdRegWrite(hwreg::Rt_Addr.at(1), 3)},
    {28, cmdRegWrite(hwreg::Rt_Addr, 3)},
    {32, cmdRegWrite(hwreg::Zs_Ctl)},
    {34, cmdRegWrite(hwreg::Bs_Blend_Ctl, 3)},
    {38, cmdRegWriteMasked(hwreg::Zs_Req_Ctrl)},
    {39, 0x10000000},
    {40, 0x10000000},
    {41, cmdRegWrite(hwreg::Ff_Glb_Ctrl)},
    {43, cmdRegWrite(hwreg::Direct_Render)},
    {44, 0x30},
    {45, cmdRegWrite(hwreg::Tasfe_Ctrl)},
    {46, 0x03030003},
    {47, cmdRegWrite(hwreg::Rt_Fmt, 3)},
    {48, 86},
    {49, 0x807E},
    {50, 0x3D},
    {51, cmdRegWrite(hwreg::Rt_Fmt.at(1), 3)},
    {52, 86},
    {53, 0x807E},
    {54, 0x3D},
    {55, cmdRegWrite(hwreg::Rast_Ctrl)},
    {57, cmdRegWrite(hwreg::Resolution_Ctrl)},
    {59, cmdRegWrite(hwreg::Ff_0xCC)},
    {61, cmdRegWrite(hwreg::Iu_Ctrl_Ex)},
    {63, cmdRegWrite(hwreg::Tasfe_Ctrl_Misc)},
    {64, 1},
    // Immediate 2D copy of 126 words into row 0, x 0 to 125.
    {98, 0x93003080},
    {99, 0x007D0000},
    // Caches the draw wrote are flushed behind the pipes.
    {259, HWM_CACHE_L2_FLUSH},
    {260, HWM_CACHE_L2_INVALIDATE},
    {266, HWM_CACHE_UNIT10},
    {267, HWM_CACHE_UNIT20},
    {268, HWM_CACHE_UNIT3},
    {269, HWM_CACHE_UNIT9},
    // Vertex buffer: 504 bytes, 28-byte stride.
    {270, cmdRegWrite(hwreg::Vertex_Buffer, 4)},
    {272, 0x1F8},
    {274, 0x1C},
    {281, cmdRegWrite(hwreg::Vs_Shader_Addr, 2)},
    {284, cmdRegWrite(hwreg::Vs_Shader_Cfg)},
    {307, cmdRegWrite(hwreg::Ff_0xCC)},
    {308, 1},
    {309, cmdRegWrite(hwreg::Tasfe_Ctrl)},
    {311, cmdRegWrite(hwreg::Viewport_X)},
    {313, cmdRegWrite(hwreg::Viewport_Y)},
    {315, cmdRegWrite(hwreg::Iu_Ctrl)},
    {316, 1 | 1u << 6 | 3u << 20},
    {317, cmdRegWrite(hwreg::Iu_Ctrl_Ex)},
    {319, cmdRegWrite(hwreg::Iu_0x14)},
    {321, cmdRegWrite(hwreg::Iu_0x2A)},
    {323, cmdRegWrite(hwreg::Ps_0x01)},
    {324, 1u << 6},
    {325, cmdRegWrite(hwreg::Ps_Out_Cfg)},
    {326, 1 | 1u << 6},
    {327, cmdRegWrite(hwreg::Ps_Shader_Addr, 2)},
    {330, cmdRegWrite(hwreg::Ps_Shader_Cfg)},
    {332, cmdRegWrite(hwreg::Ps_Output_Format)},
    {334, cmdRegWrite(hwreg::Ps_Output_Buffer)},
    {339, cmdRegWrite(hwreg::Ps_Constants, 40)},
    {380, cmdRegWrite(hwreg::Tu_Ps_Window)},
    {382, cmdRegWrite(hwreg::Tu_Ps_Window.at(1))},
    {403, cmdRegWrite(hwreg::Zs_Req_Ctrl)},
    {405, cmdRegWrite(hwreg::Ff_Glb_Ctrl)},
    {407, cmdRegWrite(hwreg::Rt_Fmt, 3)},
    {410, 1u << 11},
    {411, cmdRegWrite(hwreg::Rt_Addr, 3)},
    {415, cmdRegWrite(hwreg::Rt_Fmt.at(1), 3)},
    {419, cmdRegWrite(hwreg::Rt_Addr.at(1), 3)},
    {423, cmdRegWrite(hwreg::Depth_Size)},
    {425, cmdRegWrite(hwreg::Depth_Buffer_Info)},
    {427, cmdRegWrite(hwreg::Depth_Mip_Info)},
    {429, cmdRegWrite(hwreg::Depth_Slices)},
    {431, cmdRegWrite(hwreg::Depth_Address)},
    {433, cmdRegWrite(hwreg::Rast_Ctrl)},
    {435, cmdRegWrite(hwreg::Resolution_Ctrl)},
    {505, kDrawCommand},
    {506, 1},
    {507, 3},
};

static_assert(cmdRegWrite(hwreg::Eu_0x04, 2) == 0x41801002 && cmdRegWrite(hwreg::Rt_Addr.at(1), 3) == 0x43006C03 &&
              cmdRegWriteMasked(hwreg::Zs_Req_Ctrl) == 0x43012A02 &&
              cmdRegWrite(hwreg::Vertex_Buffer, 4) == 0x45008004 &&
              cmdRegWrite(hwreg::Ps_Constants, 40) == 0x44940028 && cmdRegWrite(hwreg::Tu_Ps_Window) == 0x4A038401 &&
              cmdRegWriteMasked(hwreg::Ps_0x01) == 0x44800602);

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
    cmd[kWordTextureHeader] = cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_PS.at(a), 6);
    cmd[kWordSamplerHeader] = cmdRegWrite(hwreg::Tu_S_Sharp_Reg0_PS.at(a), 4);
    cmd[kWordTexture2Header] = cmdRegWrite(hwreg::Tu_T_Sharp_Reg0_PS.at(a + 1), 6);
}

}  // extern "C"
