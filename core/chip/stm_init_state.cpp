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
#include "core/services/server_v7q.h"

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
    uint32_t block, reg, row, window;
};
constexpr std::array<WindowWrite, 10> kStageWindows = {{
    {10, 0x12, kRowVertex, kWindowA},
    {10, 0x13, kRowVertex, kWindowB},
    {10, 0x14, kRowStage3, kWindowA},
    {10, 0x15, kRowStage3, kWindowB},
    {10, 0x16, kRowStage2, kWindowA},
    {10, 0x17, kRowStage2, kWindowB},
    {10, 0x18, kRowStage4, kWindowA},
    {10, 0x19, kRowStage4, kWindowB},
    {20, 0xE1, kRowPixel, kWindowA},
    {20, 0xE2, kRowPixel, kWindowB},
}};
// The third windows, offset from the first partition base, from word 85.
constexpr std::array<WindowWrite, 4> kThirdWindows = {{
    {3, 0x52, kRowVertex, kWindowC},
    {3, 0x53, kRowStage3, kWindowC},
    {3, 0x54, kRowStage2, kWindowC},
    {3, 0x55, kRowStage4, kWindowC},
}};

static_assert(cmdRegWrite(10, 0x12, 1) == 0x45004801 && cmdRegWrite(20, 0xE2, 1) == 0x4A038801);
static_assert(cmdRegWrite(3, 0x52, 1) == 0x41814801 && cmdRegWrite(11, 0x04, 1) == 0x45801001);

// Cache operations the stream sends between the register blocks.
constexpr std::array<uint32_t, 4> kCacheWords = {0x95000000, 0x9A004000, 0x95008000, 0x9500C000};

constexpr uint32_t kDrainWord = 32;
constexpr uint32_t kDrainDwords = 12;

// Positions of the register values kept in the server, in its order.
constexpr std::array<uint32_t, STM_INIT_REG_VALUES> kKeptWords = {27, 21, 45, 23, 31, 49, 29, 47};
constexpr uint32_t kCacheModeWord = 49;

class Stream {
public:
    explicit Stream(uint32_t* words) : w_(words) { std::fill(w_, w_ + STM_INIT_HW_DWORDS, 0u); }
    void reg(uint32_t at, uint32_t block, uint32_t r, uint32_t value) {
        w_[at] = cmdRegWrite(block, r, 1);
        w_[at + 1] = value;
    }
    void masked(uint32_t at, uint32_t block, uint32_t r, uint32_t value, uint32_t mask) {
        w_[at] = cmdRegWriteMasked(block, r);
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

extern "C" {

void stmInitMvCfg_v7q(CIL2Server_v7q* server, uint32_t* stream) {
    (void)server;
    if (!stream) return;
    stream[STM_INIT_MV_CFG_WORD] = cmdRegWriteMasked(3, 0x03);
    stream[STM_INIT_MV_CFG_WORD + 1] = 2;
    stream[STM_INIT_MV_CFG_WORD + 2] = 0x7FF;
}

void stmInitHardware_v7q(CIL2Server_v7q* server, uint32_t** pos) {
    if (!server || !pos || !*pos) return;
    CIL2_REGOPTIONS_V7Q& o = server->options;
    convertForcedSize(o.TileSize, server->tileSizeForced);
    convertForcedSize(o.CheckBoard, server->checkBoardForced);

    const Client client = clientOf(server);
    const bool kind3D = server->apiKind == CIL2_API_3D;
    const bool highVersion = server->apiVersion >= 12;
    const uint32_t base0 = server->partitionBase[0];
    const uint32_t base1 = server->partitionBase[1];
    const auto& part = server->partition;
    const uint32_t subDevice = server->pHWMInfo ? server->pHWMInfo->gpcMask : 0;

    Stream s(*pos);
    s.reg(0, 0, 0x33, kind3D ? 0 : 0xFFFFFFFF);
    s.reg(2, 0, 0x37, o.CspIaBatchSize ? o.CspIaBatchSize : 64);
    s.reg(4, 0, 0x25, 0xFFFFFFFF);
    s.reg(6, 3, 0x09, 0x10401040);
    s.reg(8, 3, 0x0A, 0x0002EEEE | ((subDevice & 3) == 0 ? 1u << 16 : 0));
    s.reg(10, 3, 0x62, 0x00020000);
    s.reg(12, 3, 0x63, 0x100);
    s.reg(14, 3, 0x64, 0x100);
    s.reg(16, 3, 0x65, 0x100);
    s.reg(18, 3, 0x08, 1);
    s.reg(20, 3, 0x66, 0x100);
    s.reg(22, 9, 0x19, 0x100);
    s.reg(24, 9, 0x01, 0x40);
    s.reg(26, 3, 0x00,
          0xB8 | (client == Client::kCL ? 0x40 : 0) | ((base0 / 8) & 0x1F) << 9 | (o.IcL2Cacheable & 1) << 20);
    s.reg(28, 8, 0x00, (base0 / 8) & 0x1F);
    s.reg(30, 10, 0x00, part[kRowVertex][kWindowA].start & 0xFF);

    // The drain goes through a scratch buffer so that the stream keeps its
    // fixed positions whatever the drain writes.
    std::array<uint32_t, 2 * kDrainDwords> drain{};
    uint32_t* drainEnd = drain.data();
    hwmDrain3DPipe(server, &drainEnd);
    const auto drainWords = std::min<ptrdiff_t>(drainEnd - drain.data(), kDrainDwords);
    std::copy(drain.data(), drain.data() + drainWords, s.at(kDrainWord));

    s.reg(44, 3, 0x01, 0x200 | ((base1 / 8) & 0x1F));
    s.reg(46, 8, 0x01, (base1 / 8) & 0x1F);
    s.reg(48, 10, 0x01,
          (part[kRowPixel][kWindowA].start & 0xFF) | (o.ForceCacheMode && client == Client::kOther3D ? 0x100 : 0));
    s.reg(50, 4, 0x02, 0x4C100000);

    uint32_t setupMode = 0x1;  // GL, OpenCL and the first video client
    uint32_t setupExtra = 0;
    if (client == Client::kOther3D) {
        setupMode = highVersion ? 0x03030003 : 0x02030003;
        setupExtra = highVersion ? 0x600 : 0x400;
    } else if (client == Client::kVideoAlt) {
        setupMode = 0x01030001;
        setupExtra = 0x200;
    }
    s.masked(52, 4, 0x00, setupMode, 0x07034003);
    s.reg(55, 7, 0x01, setupExtra);
    s.reg(57, 4, 0xB4, 0x100);
    s.reg(59, 4, 0xB3, 0x100);

    const uint32_t apiMode = textureApiMode(client) << 7;
    s.reg(61, 10, 0x10, (o.Tu_Control_Fe_Sector_Mode & 3) | 0x4 | 0x60 | apiMode);
    uint32_t siControl = 0;
    if (client == Client::kGL) siControl = 0x600;
    else if (client == Client::kCL) siControl = 0xA00;
    else if (client == Client::kVideoAlt) siControl = 0x200;
    s.reg(63, 10, 0x11, siControl);
    s.reg(65, 20, 0xE0, (o.Tu_Control_Be_Sector_Mode & 3) | 0x40 | apiMode);
    if (kind3D) s.masked(67, 6, 0x4B, 0x10, 0x18);
    else s.masked(67, 6, 0x4B, 0x01000010, 0x01000018);
    s.reg(70, 6, 0x4A, 0);
    // Words 72-74 stay zero.
    s.masked(75, 6, 0x49, 0x100, 0x100);
    stmInitMvCfg_v7q(server, s.at(0));
    std::copy(kCacheWords.begin(), kCacheWords.end(), s.at(81));

    uint32_t at = 85;
    for (const WindowWrite& w : kThirdWindows) {
        const CIL2_REG_PARTITION& c = part[w.row][w.window];
        s.reg(at, w.block, w.reg, ((c.start - base0) & 0xFF) | (c.count & 0xFF) << 8);
        at += 2;
    }
    s.reg(93, 9, 0x15, part[kRowPixel][kWindowC].count & 0xFF);
    at = 95;
    for (const WindowWrite& w : kStageWindows) {
        s.reg(at, w.block, w.reg, windowWord(part[w.row][w.window]));
        at += 2;
    }
    if (o.Force_L2_Dist_Ctrl || o.Reg_L2_Performance_FD)
        s.reg(115, 11, 0x04, o.Reg_L2_Performance_FD ? o.Reg_L2_Performance_FD : 1);
    s.masked(117, 3, 0x11, 0x40, 0x40);

    for (uint32_t i = 0; i < STM_INIT_REG_VALUES; ++i) server->initRegValue[i] = s[kKeptWords[i]];
    server->cacheModeState = s[kCacheModeWord];
    *pos += STM_INIT_HW_DWORDS;
}

}  // extern "C"
