// Command words of the clears. Each word is encoded here once; the clear
// sequences and their tests read these encoders.
#pragma once

#include <cstdint>

#include "core/chip/cmd_words.h"
#include "core/chip/hw_cache_words.h"
#include "core/services/core_types.h"

namespace clrw {

// The four clear-value registers; their words follow.
constexpr uint32_t kClearValueBlock = cmdRegWrite(hwreg::Clear_Value, 4);
static_assert(kClearValueBlock == 0x43032004);

// Registers the 3D clear bodies write.
constexpr uint32_t kMsaaControl = cmdRegWrite(hwreg::Resolution_Ctrl);
constexpr uint32_t kSampleControl = cmdRegWrite(hwreg::Rast_Ctrl);
constexpr uint32_t kTargetFormatAndSize = cmdRegWrite(hwreg::Rt_Fmt, 2);
constexpr uint32_t kTargetFormat = cmdRegWrite(hwreg::Rt_Fmt);
constexpr uint32_t kTargetControl = cmdRegWrite(hwreg::Rt_Misc);
constexpr uint32_t kTargetCompression = cmdRegWrite(hwreg::Rt_Depth);
constexpr uint32_t kTargetAddress = cmdRegWrite(hwreg::Rt_Addr);
constexpr uint32_t kTargetSlice = cmdRegWrite(hwreg::Rt_Slice);
constexpr uint32_t kDepthAddress = cmdRegWrite(hwreg::Depth_Address);
constexpr uint32_t kStencilAddress = cmdRegWrite(hwreg::Stencil_Address);
constexpr uint32_t kDepthSize = cmdRegWrite(hwreg::Depth_Size);
constexpr uint32_t kDepthBufferInfo = cmdRegWrite(hwreg::Depth_Buffer_Info);
constexpr uint32_t kDepthSlices = cmdRegWrite(hwreg::Depth_Slices);
constexpr uint32_t kStencilSlot = cmdRegWrite(hwreg::Stencil_Slot);
constexpr uint32_t kStencilMask = cmdRegWrite(hwreg::Ff_0x05);
static_assert(kMsaaControl == 0x43001001 && kSampleControl == 0x43012001 && kTargetFormatAndSize == 0x4300C002 &&
              kTargetFormat == 0x4300C001 && kTargetControl == 0x4300C801 && kTargetCompression == 0x43006401 &&
              kTargetAddress == 0x43006001 && kTargetSlice == 0x43006801);
static_assert(kDepthAddress == 0x43002801 && kStencilAddress == 0x43002C01 && kDepthSize == 0x43002001 &&
              kDepthBufferInfo == 0x43002401 && kDepthSlices == 0x43001801 && kStencilSlot == 0x43003001 &&
              kStencilMask == 0x43001401);
// The depth and stencil clears draw through render target 0 in this format
// and with this control word.
constexpr uint32_t kDepthClearTargetFormat = 178;
constexpr uint32_t kDepthClearTargetControl = 3;
// The stencil write mask sits above bit 0; a partial mask also sets this.
constexpr uint32_t kStencilPartialMask = 0x2000;

// Clear-rectangle commands; the chip's variant bit goes to bit 22.
constexpr uint32_t kRectColorLinear = 0x9300A002;
constexpr uint32_t kRectColorTiled = 0x9301A002;
constexpr uint32_t kRectDepth = 0x93002002;
constexpr uint32_t kRectStencil = 0x93006002;
constexpr uint32_t kRectNoValueLinear = 0x9680A002;
constexpr uint32_t kRectNoValueTiled = 0x9681A002;
constexpr uint32_t kRectVariantShift = 22;

// Range fill of compression state over 512-byte blocks.
constexpr uint32_t kRange = 0x90100003;
constexpr uint32_t kRangeMaxBlocks = 0x1FFFF;
constexpr uint32_t kRangeBlockBytes = 512;
// Address pair before a range command: 1, then the patched address.
constexpr uint32_t kAddressPair = 1;

constexpr uint32_t kAutoClearStart = HWM_CACHE_BLC_FLUSH;
constexpr uint32_t kEndOfClear0 = HWM_CACHE_UNIT10;
constexpr uint32_t kEndOfClear1 = HWM_CACHE_UNIT20;
constexpr uint32_t kRenderStateRefresh = HWM_CACHE_UNIT3_INVALIDATE;

// Sync codes of the clear sync record.
constexpr uint32_t kSync3DColor = 0x2183000A;
constexpr uint32_t kSyncRange = 0x218C000D;  // fast range clear or compressed video clear
constexpr uint32_t kSync3DDepth = 0x2184000A;
constexpr uint32_t kSync3DStencil = 0x2186000A;
constexpr uint32_t kSyncDepthFlush = 0x2185000A;

constexpr uint32_t rectCommand(uint32_t base, uint32_t variantBit) {
    return base | (variantBit & 1) << kRectVariantShift;
}
// R1 and R2 of a clear rectangle (right and bottom exclusive).
constexpr uint32_t rectR1(const CIL2_RECT& r) { return uint32_t(r.right - 1) << 16 | (uint32_t(r.left) & 0xFFFF); }
constexpr uint32_t rectR2(const CIL2_RECT& r) { return uint32_t(r.bottom - 1) << 16 | (uint32_t(r.top) & 0xFFFF); }
constexpr uint32_t rangeCommand(uint32_t blocks) { return kRange | (blocks & kRangeMaxBlocks) << 3; }
constexpr uint32_t rangeValue(uint32_t fastValue) { return fastValue << 28; }

// Value words of the compression fills.
constexpr uint32_t kRangeUncompressed = 0xF0000000;  // compression state reset: the data is as stored
constexpr uint32_t kRangeVideoChroma = 0xE0000000;   // chroma of black
constexpr uint32_t kRangeVideoPattern = 0x0E000000;  // the partial luma row: a pattern word follows

// Sample masks by MSAA mode 0-4.
constexpr uint32_t kSampleMask[5] = {1, 3, 15, 255, 65535};

static_assert(rectCommand(kRectDepth, 1) == 0x93402002 && rectCommand(kRectStencil, 1) == 0x93406002);
static_assert(rangeValue(14) == 0xE0000000);

}  // namespace clrw
