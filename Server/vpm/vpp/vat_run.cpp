// The VPP run of a register-script frame: for every surface the caller set
// up, a fresh register image from the script state, the surface's words and
// the caller's stage parameters, the register stages in order, the caller's
// overrides, the check, and one kick-off with every surface and buffer the
// image names. A small history per deinterlace index restarts temporal
// processing cleanly; one line of cycle data may go to a log named after the
// script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Server/vpm/Video/vpm_command_words.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_command.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vat_stages.h"
#include "Server/vpm/vpp/vat_state.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_line_buffer.h"
#include "Server/vpm/vpp/vpp_record.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "Server/vpm/vpp/vpp_support.h"
#include "core/server/server_v7q.h"
#include "core/services/reg_registry.h"

namespace {

constexpr uint32_t kSequenceQuery = 4;
constexpr uint32_t kKeptWord = 264;
constexpr uint32_t kPerformanceLineBit = 1u << 6;
constexpr uint32_t kNameBytes = 1024;

bool compressed(const RM_RESOURCE_V7Q* r) { return r && vppCompressFormat(r) && !vppForceUncompress(r); }

// Deinterlace indexes 0 to 3 have history and buffers; a higher index runs
// as a first frame without them.
bool hasHistory(uint32_t index) { return index < VAT_DI_INDEXES; }

const VATInputSlot* slotAt(const VATVppState& s, uint32_t k) { return k < VAT_INPUT_SLOTS ? &s.slots[k] : nullptr; }

// The per-surface record the stages start from.
VATFrameParams frameParamsOf(const VATVppState& s, uint32_t i) {
    const uint32_t* rec = s.slots[i].record;
    const uint32_t flags = rec[VAT_SLOT_SURFACE_FLAGS];
    const uint32_t fd = flags & VAT_FLAG_FILM_DETECT ? 1 : 0, di = flags & VAT_FLAG_DEINTERLACE ? 1 : 0;
    VATFrameParams f{};
    f.slot[VAT_FP_OTH_RANGE] = (s.colours[0] >> 16) & 0xff;
    f.slot[VAT_FP_SRC_RANGE] = (s.colours[0] >> 24) & 0xff;
    f.slot[VAT_FP_REF_RANGE] = s.colours[0] & 0xff;
    f.slot[VAT_FP_FILM_DETECT] = fd;
    f.slot[VAT_FP_DEINTERLACE] = di;
    f.slot[VAT_FP_THREE_FIELD] = di && (flags & VAT_FLAG_THREE_FIELD) ? 1 : 0;
    f.slot[8] = flags & VAT_FLAG_TOP_FIELD_FIRST ? 1 : 0;
    f.slot[VAT_FP_FRAME_MODE] = fd || di ? vatFrameMode(flags) : 0;
    f.slot[13] = flags & VAT_FLAG_OTHER_FIELD ? 1 : 0;
    f.slot[15] = flags & VAT_FLAG_FORCE_LCID ? 1 : 0;
    f.slot[16] = vatDiIndex(flags);
    f.slot[VAT_FP_BLT] = flags & VAT_FLAG_SKIP_SCALING ? 1 : 0;
    f.slot[18] = f.slot[19] = rec[VAT_SLOT_EXTRA] & 3;
    f.slot[20] = flags & VAT_FLAG_HDR_CURVE_SET ? 1 : 0;
    f.slot[VAT_FP_SR] = flags & VAT_FLAG_SR ? 1 : 0;
    f.slot[VAT_FP_WINDOW_START] = s.runWordP0;
    f.slot[VAT_FP_WINDOW_END] = s.runWordP1;
    f.slot[VAT_FP_COMPRESSION_PATH] = s.colours[1] >> 32;
    f.slot[VAT_FP_ROTATION] = s.runWordP3;
    return f;
}

constexpr VppFieldValue kArbiter[] = {
    {gb_vppcntout, 0},    {gb_vpparbmode, 0},   {gb_lbadiw, 0},       {gb_lbasclyuvw, 1},    {gb_lbasclaw, 3},
    {gb_lbasruvw, 7},     {gb_lbasryw, 15},     {gb_lbasraw, 31},     {gb_lbadir, 0},        {gb_lbadirefr, 1},
    {gb_lbascrr, 3},      {gb_lbasclyuvr, 231}, {gb_lbasclar, 239},   {gb_lbasruvr, 7},      {gb_lbasryr, 39},
    {gb_lbasrar, 103},    {gb_mifarb_reg, 0},   {gb_mifarb_ydiff, 1}, {gb_mifarb_ld, 3},     {gb_mifarb_cptr, 7},
    {gb_mifarb_mtdr, 15}, {gb_mifarb_mob, 31},  {gb_mifarb_mtdw, 63}, {gb_mifarb_hdrr, 127}, {gb_mifarb_hdrw, 255},
};

// A script name the log file may carry: it must stay a file in /home.
bool usableName(const char* name) { return name[0] && !strchr(name, '/') && strcmp(name, "..") != 0; }

}  // namespace

void VATTrimScaleClip(Vpp_Global_regs* regs, uint32_t enable) {
    if (!regs) return;
    const uint32_t R = regs->get(gb_sd_width_ratio), D = regs->get(gb_scl_dst_width), S = regs->get(gb_ds_24_x),
                   E = regs->get(gb_hs_error);
    const bool rotated = (regs->get(gb_rotation_mode) & 1) != 0;
    const uint32_t left = regs->get(gb_cl_left), right = regs->get(gb_cl_right);
    const uint32_t top = regs->get(gb_cl_top), bottom = regs->get(gb_cl_bottom);
    const uint32_t yuvClass = VPPYuvClass(regs->get(gb_src_fmt));
    const uint32_t n = rotated ? bottom + 1 - top : right + 1 - left;
    if (!enable) return;
    const uint32_t u = n >> S;
    uint32_t w;
    const uint32_t hscl = regs->get(gb_en_hscl), mode = regs->get(gb_scl_mode);
    if (hscl == 2) {
        w = std::min(((R * (D - 1) + E - 16384) >> 15) + 2, u);
    } else if (hscl == 3 && mode == 0) {
        const uint32_t t = E + R * D;
        w = std::max((t + 2047) / 2048, D + 1);
    } else if (hscl == 3 && mode == 1) {
        const uint32_t t = R * (D - 1) + E + 1024;
        w = std::min((t >> 11) + (t % 2048 == 1024 ? 1 : 2), u);
    } else {
        return;
    }
    if (w == u) return;
    if (yuvClass == 1 || yuvClass == 2) w = (w + 1) & ~1u;
    const uint32_t a = w << S;
    if (!rotated)
        regs->set(gb_cl_right, left + a - 1);
    else
        regs->set(gb_cl_top, bottom + 1 - a);
}

uint32_t CIL2VideoProcess9_v7q::VATRunVppFrame() {
    VppRecord<Vpp_Global_regs> regs;
    VppRecord<VPP_Kickoff_Param> kick;
    if (!regs || !kick) return VPP_ERR_OUT_OF_MEMORY;
    uint32_t status = 0, lastIndex = 0;
    // Only the 21 input slots carry surfaces.
    const uint32_t count = std::min(vat_.surfaceCount, VAT_INPUT_SLOTS);
    for (uint32_t i = 0; i < count; ++i) {
        bool stop = false;
        const uint32_t s = VATRunSurface(i, regs.get(), kick.get(), &stop);
        if (s == VPP_ERR_FAILED && stop) return s;
        if (stop) return status;
        if (s) status = s;
        lastIndex = vatDiIndex(vat_.slots[i].record[VAT_SLOT_SURFACE_FLAGS]);
    }
    if (vat_.overrides) vat_.overrides->count = 0;
    if (hasHistory(lastIndex)) ++vat_.diHistory[lastIndex];
    vat_.colours[0] = vat_.colours[1] = 0;
    return status;
}

uint32_t CIL2VideoProcess9_v7q::VATRunSurface(uint32_t i, Vpp_Global_regs* regs, VPP_Kickoff_Param* kick, bool* stop) {
    VATFrameParams frame = frameParamsOf(vat_, i);
    const uint32_t flags = vat_.slots[i].record[VAT_SLOT_SURFACE_FLAGS];
    const uint32_t index = vatDiIndex(flags);
    const bool di = frame.slot[VAT_FP_DEINTERLACE] != 0, fd = frame.slot[VAT_FP_FILM_DETECT] != 0;
    *regs = Vpp_Global_regs{};
    memset(kick, 0, sizeof *kick);
    if (vat_.resetHistory && hasHistory(index)) vat_.diHistory[index] = 0;
    vat_.outputIsScaled = 1;
    if ((di || fd) && vatFrameMode(flags) == 2) {
        vat_.outputIsScaled = 0;
        *stop = true;
        return 0;
    }
    if (!vat_.keepLsb) regs->set(gb_ds4_lsb2force, 1);
    regs->setAll(kArbiter);
    const bool skip = frame.slot[VAT_FP_BLT] != 0;
    regs->set(gb_lba_bank_mode, skip ? 0 : 1);
    MM_ALLOCATION_V7Q* ysum = nullptr;
    if (hasHistory(index) && PrepareYSumBuffer(int32_t(index)) == 0) ysum = &workBuffers_[VAT_DI_INDEXES + index];
    if (VAT_VPP_SetSurfaceInfo(regs, vat_.stage, &vat_, &frame, i, ysum, server_) != 0) {
        *stop = true;
        return VPP_ERR_FAILED;
    }
    regs->set(gb_vpp_fd_index, index & 3);
    if (!skip) VATRunStages(regs, frame, i, flags);

    // Line buffer and slices.
    const VATStageParams* p = vat_.stage;
    uint64_t multipass = 0, alignMask = 0;
    const uint32_t frameMode = uint32_t(frame.slot[VAT_FP_FRAME_MODE]);
    const uint32_t support =
        VPPCalcLineBuffer(regs, p, vat_.slots[i].primary->Format, &multipass, &alignMask, di ? 1 : 0, frameMode);
    uint32_t status = 0;
    if (!p->manualScalingOn && VAT_VPP_SetMultiPass(regs, support, p->dstSliceWidth, multipass, alignMask,
                                                    uint32_t(frame.slot[VAT_FP_DST_START]), vat_.sclDst->Format) != 0)
        status = VPP_ERR_FAILED;

    regs->set(gb_signat_sel_io, 3);
    regs->set(gb_signat_sel_oo, 2);
    if (p->signatureSelect156 == 1 && p->signatureSelect56 != 0) {
        regs->set(gb_signat_sel_io, p->signatureSelect56 & 15);
        regs->set(gb_sig_enaddr_io, p->signatureSelect56 >> 4);
        if (p->signatureSelect60 <= 2) regs->set(gb_signat_sel_oo, p->signatureSelect60);
    }
    if (VPPRegCheck(regs, di, vat_.checkArgument != 0) != 0) status = VPP_ERR_FAILED;
    VATSetHistoryFlags(regs, flags);
    VAT_VPP_ApplyRegOverrides(regs, vat_.overrides);
    // An image the slice planner or the check refused must not run.
    if (status == 0) VATKick(regs, kick, i, flags);
    return status;
}

void CIL2VideoProcess9_v7q::VATRunStages(Vpp_Global_regs* regs, const VATFrameParams& frame, uint32_t i,
                                         uint32_t flags) {
    VATStageParams* p = vat_.stage;
    const uint32_t index = vatDiIndex(flags);
    const bool di = frame.slot[VAT_FP_DEINTERLACE] != 0, fd = frame.slot[VAT_FP_FILM_DETECT] != 0;
    const RM_RESOURCE_V7Q* surface = vat_.slots[i].primary;
    if (p->manualScalingOn)
        VAT_VPP_SetManualScaling(regs, p->manualScaling, p);
    else
        VAT_VPP_SetScaling(regs, p, di ? 1 : 0);
    VATTrimScaleClip(regs, di || fd ? 1 : 0);
    VAT_VPP_SetSR(regs, flags & VAT_FLAG_SR ? 1 : 0);
    const uint32_t standard = (vat_.slots[i].record[VAT_SLOT_COLOUR] >> 4) & 15;
    VAT_VPP_SetCSC(regs, p, standard, regs->get(gb_en_sr) ? 1 : 0);
    const bool first = !hasHistory(index) || vat_.diHistory[index] == 0;
    VAT_VPP_SetCCM(regs, p, first ? 1 : 0, server_, allocations_ ? &allocations_[VPP_DEVICE_STATISTICS] : nullptr);
    VAT_VPP_SetHDR(regs, p, flags & VAT_FLAG_HDR_CURVE_SET ? 1 : 0, surface->Width, surface->Height, di ? 1 : 0,
                   nullptr);
    VAT_VPP_SetColorAdjust(regs, p);
    VAT_VPP_SetBld(regs, p);
    if ((di || fd) && hasHistory(index)) {
        if (!workBuffers_[index].hAllocation) CreateDIMTDResource(int32_t(index));
        VAT_VPP_SetDIDefaults(regs, surface->Height, workBuffers_[index].hAllocation ? &workBuffers_[index] : nullptr);
    }
}

void CIL2VideoProcess9_v7q::VATSetHistoryFlags(Vpp_Global_regs* regs, uint32_t flags) {
    const VATStageParams* p = vat_.stage;
    const uint32_t index = vatDiIndex(flags);
    const bool history = hasHistory(index);
    const bool first = !history || vat_.diHistory[index] == 0;
    const uint32_t prevM = history ? vat_.hdrPrev[index] : 0, prevN = history ? vat_.hdrCurvePrev[index] : 0;
    const uint32_t prevDI = history ? vat_.diPrevOn[index] : 0;
    uint32_t resetHdr;
    if (p->hdrEnable && !prevM)
        resetHdr = 1;
    else if (p->hdrCurveEnable)
        resetHdr = prevN ? first : 1;
    else
        resetHdr = first;
    const bool fd = (flags & VAT_FLAG_FILM_DETECT) != 0, di = (flags & VAT_FLAG_DEINTERLACE) != 0;
    uint32_t diOn = 0;
    if (di || fd) {
        regs->set(gb_di_en, 1);
        regs->set(gb_fd_en, fd ? 1 : 0);
        regs->set(gb_hqvpp_mode, 1);
        regs->set(gb_reset_hqvpp, first || !prevDI ? 1 : 0);
        diOn = 1;
    } else {
        regs->set(gb_di_en, 0);
        regs->set(gb_fd_en, 0);
        regs->set(gb_hqvpp_mode, 0);
        regs->set(gb_reset_hqvpp, first ? 1 : 0);
    }
    regs->set(gb_mtd_en, p->mtdEnable);
    regs->set(gb_two_frame_out_en, di || fd ? vatFrameMode(flags) : 0);
    regs->set(gb_di_force_lcid, flags & VAT_FLAG_FORCE_LCID ? 1 : 0);
    regs->set(gb_single_sel_oth, flags & VAT_FLAG_OTHER_FIELD ? 1 : 0);
    regs->set(gb_top_field_first, flags & VAT_FLAG_TOP_FIELD_FIRST ? 1 : 0);
    regs->set(gb_reset_hdr, resetHdr);
    if (!history) return;
    vat_.diPrevOn[index] = diOn;
    vat_.hdrPrev[index] = p->hdrEnable;
    vat_.hdrCurvePrev[index] = p->hdrCurveEnable;
}

void CIL2VideoProcess9_v7q::VATKick(Vpp_Global_regs* regs, VPP_Kickoff_Param* kick, uint32_t i, uint32_t flags) {
    const uint32_t h = VPPAddRegisterProgram(kick, regs);
    if (h >= VPP_KICKOFF_MAX_WORDS) return;
    const uint32_t index = vatDiIndex(flags);
    auto reference = [&](uint32_t reg, MM_ALLOCATION_V7Q* a, uint32_t kind, uint32_t write) {
        if (a && a->hAllocation) VPPReferenceRegister(memMan_, h, reg, a, kind, write, 0);
    };
    auto surfaceOf = [&](uint32_t k, bool second) -> MM_ALLOCATION_V7Q* {
        const VATInputSlot* s = slotAt(vat_, k);
        const RM_RESOURCE_V7Q* r = s ? (second ? s->second : s->primary) : nullptr;
        return r ? vppSubAllocation(r, 0) : nullptr;
    };
    reference(0, surfaceOf(i, false), VPP_SLOT_READ, 0);
    reference(1, surfaceOf(i + 16, false), VPP_SLOT_READ, 0);
    reference(2, surfaceOf(i + 18, false), VPP_SLOT_READ, 0);
    if ((flags & VAT_FLAG_DEINTERLACE) && (flags & VAT_FLAG_THREE_FIELD)) {
        reference(8, surfaceOf(i, true), VPP_SLOT_READ, 0);
        reference(9, surfaceOf(i + 16, true), VPP_SLOT_READ, 0);
        reference(10, surfaceOf(i + 18, true), VPP_SLOT_READ, 0);
    }
    MM_ALLOCATION_V7Q* dst = vppSubAllocation(vat_.dst, 0);
    MM_ALLOCATION_V7Q* sclDst = vppSubAllocation(vat_.sclDst, 0);
    reference(4, dst, VPP_SLOT_WRITE, 1);
    reference(5, sclDst, VPP_SLOT_WRITE, 1);
    if (hasHistory(index)) {
        reference(90, &workBuffers_[index], VPP_SLOT_READ, 1);
        reference(12, &workBuffers_[VAT_DI_INDEXES + index], VPP_SLOT_WRITE, 1);
    }

    vpmi9_EscapeVideoQuery(server_, kSequenceQuery, &kickoffSequence_);
    MM_ALLOCATION_V7Q* own = allocations_;
    const uint32_t ccm = regs->get(gb_ccm_en);
    const uint32_t signatureSelects = (regs->reg[22] >> 14) & 15;
    if (own) {
        kick->fenceAllocation = &own[VPP_DEVICE_FENCE];
        kick->signatureAllocation = signatureSelects || ccm ? &own[VPP_DEVICE_STATISTICS] : nullptr;
    }
    kick->scriptWords[0] = ccm;
    kick->scriptWords[1] = kickoffSequence_++;
    kick->scriptResultWords[0] = kKeptWord;
    kick->resultAllocations[0] = sclDst;
    if (vatFrameMode(flags) == 1) kick->resultAllocations[1] = dst;
    kick->compressionFlush = compressed(vat_.sclDst) ? 1 : 0;

    const uint32_t end = VPP_CMD_END;
    // The register dumps compare runs against the model's vectors: only
    // while the vector dump is asked for.
    if (server_->options.VIDEO_DXVADump & VIDEO_VECTOR_DUMP_ON) {
        DumpVPPCmd(&end);
        DumpVPPRegs(regs);
    }
    vpm9_Kickoff_v7q(server_, memMan_, kick);
    if (server_->options.VideoSigMode & kPerformanceLineBit) VATPerformanceLine();
}

void CIL2VideoProcess9_v7q::VATPerformanceLine() {
    MM_ALLOCATION_V7Q* stamps = allocations_ ? &allocations_[VPP_DEVICE_TIMESTAMPS] : nullptr;
    uint64_t begin = 0, end = 0;
    void* cpu = nullptr;
    if (stamps && memMan_->GetBuffer(stamps, &cpu, 1, 0, 0) == 0 && cpu) {
        memcpy(&begin, static_cast<const uint8_t*>(cpu) + 128, 8);
        memcpy(&end, static_cast<const uint8_t*>(cpu) + 256, 8);
        memMan_->ReleaseBuffer(stamps);
    }
    char line[kNameBytes];
    snprintf(line, sizeof line, "Frame %d:\t, VPP process Cycle:  %d\t", int(vat_.frameCounter), int32_t(end - begin));
    // The line is written once per setting of the bit.
    server_->options.VideoSigMode &= ~kPerformanceLineBit;

    char name[kNameBytes] = {};
    if (!osiReadRegistry("VYGSZ_VIDEO_VATScriptName", name, sizeof name)) name[0] = 0;
    name[sizeof name - 1] = 0;
    const size_t n = strlen(name);
    if (n && name[n - 1] == '\\') name[n - 1] = 0;
    if (const char* env = getenv("VIDEO_VATSCRIPTNAME")) snprintf(name, sizeof name, "%s", env);
    if (!usableName(name)) return;
    char path[kNameBytes + 32];
    snprintf(path, sizeof path, "/home/Perf_%s.log", name);
    // The first frame writes at the start of the file without cutting it,
    // later ones append. No link is followed and only a plain file is
    // written.
    const int mode = vat_.frameCounter == 0 ? 0 : O_APPEND;
    const int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | mode, 0644);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const ssize_t written = write(fd, line, strlen(line));
        (void)written;
    }
    close(fd);
}
