// The scaler of a VPP pass (per direction off, up or down, bicubic or
// bilinear, the 2x/4x pre-downscaler, ratios and initial phases) and the
// super-resolution detail enhancement.
#pragma once

#include <cstdint>

struct VPP_BLT_INFO;
struct Vpp_Global_regs;

// What the scaler of an image is asked for, whichever path builds the
// image: the pre-downscale levels and bicubic wish before the scaler's own
// corrections, and the initial phases of the register-script path.
struct VppScalerRequest {
    uint32_t levelX, levelY;
    bool bicubic;
    bool deinterlace;
    // The register-script path: messages without the blit prefix on the
    // driver's message stream, phases from hsErrorInit / vsErrorInit, and
    // a pre-downscale level that lands on the destination kept.
    bool script;
    uint32_t hsErrorInit, vsErrorInit;
    // Report a vertical bicubic upscale from too few lines.
    bool checkUpscaleHeight;
};
// Programs directions, levels, ratios, phases, steps and the redundant edge
// from the clip and destination size already in the image.
void VPPProgramScaler(Vpp_Global_regs* regs, const VppScalerRequest& request);
// The detail enhancement after the scaler: 0, or 0x80000008 when the
// destination is too small (the blit path then turns it off; the
// register-script path leaves it on, as its script asked).
uint32_t VPPProgramSR(Vpp_Global_regs* regs, bool requested, bool script);

// Always 0: what the scaler cannot do is resolved with a message.
uint32_t SetVPPScaling(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
// 0, or 0x80000008 when the destination is too small for the detail
// filter (it is then left off).
uint32_t SetVPPSR(Vpp_Global_regs* regs, VPP_BLT_INFO* blit);
