// The initial 3D state stream.
//
// The register partitions of the shader stages (the windows that place each
// stage's constants and inputs in the shared register file) come from the
// server's partition table, which creation fills per client kind; everything
// else depends only on the client kind and a few settings.
#include "core/chip/stm_init.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/chip/cmd_words.h"
#include "core/chip/hwm.h"
#include "core/chip/hwm_flush.h"
#include "core/server/server_v7q.h"

namespace {

// Which client the server serves, as far as the initial state cares.
enum class Client { kGL, kCL, kOther3D, kVideo, kVideoAlt, kOther };

Client clientOf(const CIL2Server_v7q* s) {
    switch (s->apiKind) {
    case CIL2_API_3D:
        if (s->subKind == CIL2_SUBKIND_GL) return Client::kGL;
        if (s->subKind == CIL2_SUBKIND_OPENCL) return Client::kCL;
        return Client::kOther;
    case CIL2_API_D3D_STYLE: return Client::kOther3D;
    case CIL2_API_VIDEO: return Client::kVideo;
    case CIL2_API_VIDEO_ALT: return Client::kVideoAlt;
    default: return Client::kOther;
    }
}

// API mode of the texture unit front and back ends (bits 7-9).
uint32_t textureApiMode(Client c) {
    switch (c) {
    case Client::kGL: return 3;
    case Client::kCL: return 5;
    case Client::kVideoAlt: return 1;
    default: return 0;
    }
}

// A window of the register file as two bytes: base, then count.
uint32_t windowWord(const CIL2_REG_PARTITION& w) { return (w.start & 0xFF) | (w.count & 0xFF) << 8; }

// Stage rows of the partition table by the order the registers expect them.
constexpr uint32_t kRowStage2 = CIL2_PART_STAGE2;
constexpr uint32_t kRowStage3 = CIL2_PART_STAGE3;
constexpr uint32_t kRowStage4 = CIL2_PART_STAGE4;
constexpr uint32_t kRowVertex = CIL2_PART_VERTEX;
constexpr uint32_t kRowPixel = CIL2_PART_PIXEL;
enum : uint32_t { kWindowA = 0, kWindowB = 1, kWindowC = 2 };

// Register writes whose value is a stage window, in stream order from word 95.
struct WindowWrite {
    HwRegister reg;
    uint32_t row, window;
};
constexpr std::array<WindowWrite, 10> kStageWindows = {{
    {hwreg::Tu_Window.at(0), kRowVertex, kWindowA},
    {hwreg::Tu_Window.at(1), kRowVertex, kWindowB},
    {hwreg::Tu_Window.at(2), kRowStage3, kWindowA},
    {hwreg::Tu_Window.at(3), kRowStage3, kWindowB},
    {hwreg::Tu_Window.at(4), kRowStage2, kWindowA},
    {hwreg::Tu_Window.at(5), kRowStage2, kWindowB},
    {hwreg::Tu_Window.at(6), kRowStage4, kWindowA},
    {hwreg::Tu_Window.at(7), kRowStage4, kWindowB},
    {hwreg::Tu_Ps_Window.at(0), kRowPixel, kWindowA},
    {hwreg::Tu_Ps_Window.at(1), kRowPixel, kWindowB},
}};
// The third windows, offset from the first partition base, from word 85.
constexpr std::array<WindowWrite, 4> kThirdWindows = {{
    {hwreg::Eu_Uav_Window.at(0), kRowVertex, kWindowC},
    {hwreg::Eu_Uav_Window.at(1), kRowStage3, kWindowC},
    {hwreg::Eu_Uav_Window.at(2), kRowStage2, kWindowC},
    {hwreg::Eu_Uav_Window.at(3), kRowStage4, kWindowC},
}};

static_assert(cmdRegWrite(hwreg::Tu_Window) == 0x45004801 && cmdRegWrite(hwreg::Tu_Ps_Window.at(1)) == 0x4A038801);
static_assert(cmdRegWrite(hwreg::Eu_Uav_Window) == 0x41814801 && cmdRegWrite(hwreg::L2_Performance) == 0x45801001);

// Cache operations the stream sends between the register blocks.
constexpr std::array<uint32_t, 4> kCacheWords = {HWM_CACHE_UNIT10, HWM_CACHE_UNIT20, HWM_CACHE_UNIT10_SEL2,
                                                 HWM_CACHE_UNIT10_SEL3};

constexpr uint32_t kDrainWord = 32;
constexpr uint32_t kDrainDwords = 12;

// Positions of the register values kept in the server, in its order.
constexpr std::array<uint32_t, STM_INIT_REG_VALUES> kKeptWords = {27, 21, 45, 23, 31, 49, 29, 47};
constexpr uint32_t kCacheModeWord = 49;

class Stream {
public:
    explicit Stream(uint32_t* words) : w_(words) { std::fill(w_, w_ + STM_INIT_HW_DWORDS, 0u); }
    void reg(uint32_t at, const HwRegister& r, uint32_t value) {
        w_[at] = cmdRegWrite(r);
        w_[at + 1] = value;
    }
    void masked(uint32_t at, const HwRegister& r, uint32_t value, uint32_t mask) {
        w_[at] = cmdRegWriteMasked(r);
        w_[at + 1] = value;
        w_[at + 2] = mask;
    }
    uint32_t* at(uint32_t i) { return w_ + i; }
    uint32_t operator[](uint32_t i) const { return w_[i]; }

private:
    uint32_t* w_;
};

// Converts a forced size setting into its code once; the flag keeps a second
// stream from reading the code as a size.
void convertForcedSize(uint32_t& option, uint32_t& forced) {
    if (option == 0 || forced) return;
    option = stmSizeToCode(option);
    forced = 1;
}

}  // namespace

uint32_t stmSizeToCode(uint32_t size) {
    uint32_t code = 0;
    while (code < 32 && (uint64_t(1) << code) < size) ++code;
    return code;
}

namespace {

// The stages' constant windows: the vertex stage's with its range, the
// others' base only, their range set per draw from the shader.
constexpr uint32_t kVertexConstants = hwreg::Vcs_Cb_Cfg_Vcs_Cb_Base.bits(STM_INIT_VERTEX_CB_BASE) |
                                      hwreg::Vcs_Cb_Cfg_Vcs_Cb_Range.bits(STM_INIT_VERTEX_CB_RANGE);
constexpr uint32_t kStageConstants = hwreg::Hs_Cb_Cfg_Hs_Cb_Base.bits(STM_INIT_STAGE_CB_BASE);
static_assert(kVertexConstants == 0x00020000 && kStageConstants == 0x100);

// Words 0-31: batch size, thread limits, the shader stages' constant
// buffers and the first register window.
void writeShaderUnits(const CIL2Server_v7q* server, Stream& s) {
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    const Client client = clientOf(server);
    const uint32_t base0 = server->partitionBase[0];
    const uint32_t subDevice = server->pHWMInfo ? server->pHWMInfo->gpcMask : 0;
    s.reg(0, hwreg::Csp_0x33, server->apiKind == CIL2_API_3D ? 0 : 0xFFFFFFFF);
    s.reg(2, hwreg::Ia_Batch_Cfg, o.CspIaBatchSize ? o.CspIaBatchSize : 64);
    s.reg(4, hwreg::Csp_0x25, 0xFFFFFFFF);
    s.reg(6, hwreg::Max_Threads_Cfg, 0x10401040);
    s.reg(8, hwreg::Eu_0x0A, 0x0002EEEE | ((subDevice & 3) == 0 ? 1u << 16 : 0));
    s.reg(10, hwreg::Vcs_Cb_Cfg, kVertexConstants);
    s.reg(12, hwreg::Hs_Cb_Cfg, kStageConstants);
    s.reg(14, hwreg::Ds_Cb_Cfg, kStageConstants);
    s.reg(16, hwreg::Gs_Cb_Cfg, kStageConstants);
    s.reg(18, hwreg::Fs_Cfg, 1);
    s.reg(20, hwreg::Fs_Cb_Cfg, STM_INIT_COMPUTE_CB_RANGE);
    s.reg(22, hwreg::Ps_Cb_Range, STM_INIT_PIXEL_CB_RANGE);
    s.reg(24, hwreg::Ps_0x01, 0x40);
    s.reg(26, hwreg::Eu_Full_Glb,
          0xB8 | (client == Client::kCL ? 0x40 : 0) | ((base0 / 8) & 0x1F) << 9 | (o.IcL2Cacheable & 1) << 20);
    s.reg(28, hwreg::Uav_Window_Base0, (base0 / 8) & 0x1F);
    s.reg(30, hwreg::Tu_0x00, server->partition[kRowVertex][kWindowA].start & 0xFF);
}

// The drain goes through a scratch buffer so that the stream keeps its
// fixed positions whatever the drain writes.
void drainPipe(CIL2Server_v7q* server, Stream& s) {
    std::array<uint32_t, 2 * kDrainDwords> drain{};
    uint32_t* drainEnd = drain.data();
    hwmDrain3DPipe(server, &drainEnd);
    const auto drainWords = std::min<ptrdiff_t>(drainEnd - drain.data(), kDrainDwords);
    std::copy(drain.data(), drain.data() + drainWords, s.at(kDrainWord));
}

// Words 44-60: the second register window, the texture cache mode and the
// set-up units, whose mode depends on the client.
void writeSecondWindowAndSetup(const CIL2Server_v7q* server, Stream& s) {
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    const Client client = clientOf(server);
    const bool highVersion = server->apiVersion >= 12;
    const uint32_t base1 = server->partitionBase[1];
    s.reg(44, hwreg::Eu_Glb_Cfg1, 0x200 | ((base1 / 8) & 0x1F));
    s.reg(46, hwreg::Uav_Window_Base1, (base1 / 8) & 0x1F);
    s.reg(48, hwreg::Tu_Cache_Mode,
          (server->partition[kRowPixel][kWindowA].start & 0xFF) |
              (o.ForceCacheMode && client == Client::kOther3D ? 0x100 : 0));
    s.reg(50, hwreg::Pre_Setup_Ctrl, 0x4C100000);

    uint32_t setupMode = 0x1;  // GL, OpenCL and the first video client
    uint32_t setupExtra = 0;
    if (client == Client::kOther3D) {
        setupMode = highVersion ? 0x03030003 : 0x02030003;
        setupExtra = highVersion ? 0x600 : 0x400;
    } else if (client == Client::kVideoAlt) {
        setupMode = 0x01030001;
        setupExtra = 0x200;
    }
    s.masked(52, hwreg::Tasfe_Ctrl, setupMode, 0x07034003);
    s.reg(55, hwreg::Iu_Ctrl_Ex, setupExtra);
    s.reg(57, hwreg::Tas_Ctrl, 0x100);
    s.reg(59, hwreg::Point_Size, 0x100);
}

// Words 61-77: the texture unit's front and back end and the depth units.
void writeTextureAndDepthUnits(const CIL2Server_v7q* server, Stream& s) {
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    const Client client = clientOf(server);
    const uint32_t apiMode = textureApiMode(client) << 7;
    s.reg(61, hwreg::Tu_Control_Fe, (o.Tu_Control_Fe_Sector_Mode & 3) | 0x4 | 0x60 | apiMode);
    uint32_t siControl = 0;
    if (client == Client::kGL)
        siControl = 0x600;
    else if (client == Client::kCL)
        siControl = 0xA00;
    else if (client == Client::kVideoAlt)
        siControl = 0x200;
    s.reg(63, hwreg::Tu_Si_Ctl, siControl);
    s.reg(65, hwreg::Tu_Control_Be, (o.Tu_Control_Be_Sector_Mode & 3) | 0x40 | apiMode);
    if (server->apiKind == CIL2_API_3D)
        s.masked(67, hwreg::Zs_Ctl, 0x10, 0x18);
    else
        s.masked(67, hwreg::Zs_Ctl, 0x01000010, 0x01000018);
    s.reg(70, hwreg::Zs_Req_Ctrl, 0);
    // Words 72-74 stay zero.
    s.masked(75, hwreg::Sg_Ctrl, 0x100, 0x100);
}

// Words 85-119: the third register window of each stage, the stages'
// windows, the L2 setting where asked.
void writeRegisterWindows(const CIL2Server_v7q* server, Stream& s) {
    const CIL2_REGOPTIONS_V7Q& o = server->options;
    const auto& part = server->partition;
    uint32_t at = 85;
    for (const WindowWrite& w : kThirdWindows) {
        const CIL2_REG_PARTITION& c = part[w.row][w.window];
        s.reg(at, w.reg, ((c.start - server->partitionBase[0]) & 0xFF) | (c.count & 0xFF) << 8);
        at += 2;
    }
    s.reg(93, hwreg::Ps_Uav_Window, part[kRowPixel][kWindowC].count & 0xFF);
    at = 95;
    for (const WindowWrite& w : kStageWindows) {
        s.reg(at, w.reg, windowWord(part[w.row][w.window]));
        at += 2;
    }
    if (o.Force_L2_Dist_Ctrl || o.Reg_L2_Performance_FD)
        s.reg(115, hwreg::L2_Performance, o.Reg_L2_Performance_FD ? o.Reg_L2_Performance_FD : 1);
    s.masked(117, hwreg::Eu_0x11, 0x40, 0x40);
}

}  // namespace

extern "C" {

uint32_t stmCalcInitHwCmdSize_v7q(CIL2Server_v7q*) { return STM_INIT_HW_DWORDS; }

void stmInitMvCfg_v7q(CIL2Server_v7q* server, uint32_t* stream) {
    (void)server;
    if (!stream) return;
    stream[STM_INIT_MV_CFG_WORD] = cmdRegWriteMasked(hwreg::Mv_Cfg);
    stream[STM_INIT_MV_CFG_WORD + 1] = 2;
    stream[STM_INIT_MV_CFG_WORD + 2] = 0x7FF;
}

void stmInitHardware_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server || !pos || !*pos) return;
    CIL2_REGOPTIONS_V7Q& o = server->options;
    convertForcedSize(o.TileSize, server->tileSizeForced);
    convertForcedSize(o.CheckBoard, server->checkBoardForced);

    Stream s(*pos);
    writeShaderUnits(server, s);
    drainPipe(server, s);
    writeSecondWindowAndSetup(server, s);
    writeTextureAndDepthUnits(server, s);
    stmInitMvCfg_v7q(server, s.at(0));
    std::copy(kCacheWords.begin(), kCacheWords.end(), s.at(81));
    writeRegisterWindows(server, s);
    for (uint32_t i = 0; i < STM_INIT_REG_VALUES; ++i) server->initRegValue[i] = s[kKeptWords[i]];
    server->cacheModeState = s[kCacheModeWord];
    *pos += STM_INIT_HW_DWORDS;
}

}  // extern "C"
