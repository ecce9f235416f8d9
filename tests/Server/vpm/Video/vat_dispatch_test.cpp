// The register-script device over the simulated GPU: escapes decoded into
// commands, the register-level VPP commands (start, surfaces filled through
// CPU buffers, parameters, colours, a frame run, the output handed back,
// finish) and the frame run's images, references, history and refusals.
// Every test runs in a fresh directory, where the run's register dumps go.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Server/vpm/Video/vpm_decode_support.h"
#include "Server/vpm/Video/vpm_memman.h"
#include "Server/vpm/vpp/vat_command.h"
#include "Server/vpm/vpp/vat_params.h"
#include "Server/vpm/vpp/vpp_device.h"
#include "Server/vpm/vpp/vpp_format.h"
#include "Server/vpm/vpp/vpp_kickoff.h"
#include "Server/vpm/vpp/vpp_regs.h"
#include "chip_device_fixture.h"
#include "core/chip/hw_format_table.h"

namespace {

constexpr VPM_GUID kScript = {0x1FF5BED1, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};
const uint32_t kNv12 = vpmFourCC("NV12"), kNv21 = vpmFourCC("NV21");

// The register images of the engine-9 submissions from submission `from` on.
std::vector<Vpp_Global_regs> images(size_t from) {
    std::vector<Vpp_Global_regs> out;
    const std::vector<SimGpuSubmission> all = simgpu::submissions();
    for (size_t i = from; i < all.size(); ++i) {
        const SimGpuSubmission& s = all[i];
        if (s.engine != 9) continue;
        for (uint32_t at = 0; at + VPP_PROGRAM_WORDS <= s.length / 4; ++at) {
            if (s.words[at] != 0x4800007F) continue;
            Vpp_Global_regs r{};
            for (uint32_t k = 0; k < VPP_REG_COUNT; ++k) r.reg[k] = s.words[at + 1 + k + k / 127];
            out.push_back(r);
            break;
        }
    }
    return out;
}

uint32_t pack(uint32_t lo, uint32_t hi) { return (lo & 0xffff) | hi << 16; }
uint32_t bits(float f) {
    uint32_t w;
    memcpy(&w, &f, 4);
    return w;
}

class VatDevice : public vpmtest::ChipDeviceTest {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vatrunXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        ChipDeviceTest::SetUp();
        VideoProcessCreateArgs args{&kScript, 256, 256, 0, 0, nullptr};
        VPM_CREATEVP_ARG arg{&args, nullptr};
        ASSERT_EQ(device->CreateVideoProcessDevice(&arg), 0u);
        vp = arg.device;
        ASSERT_NE(vp, nullptr);
        ASSERT_EQ(vp->type(), 4u);
        params.reset(new VATVppParams{});
    }
    void TearDown() override {
        if (vp) device->DestroyVideoProcessDevice(vp);
        ChipDeviceTest::TearDown();
        EXPECT_EQ(chdir(old_), 0);
        EXPECT_EQ(system(("rm -rf " + dir_).c_str()), 0);
    }
    // One escape through the chip device, as the video device layer sends it.
    uint32_t escape(const VATCommand& command, uint32_t code0 = 20, uint32_t code1 = 20) {
        const VATEscapePayload payload{&command, sizeof command};
        const VATEscapeRecord record{&payload, code0, code1};
        VPM_VIDEOPROCESSBLT_ARG arg{&record, vp};
        return device->VideoProcessBlt(&arg);
    }
    uint32_t vpp(VATVppCommand c) {
        VATCommand command{VAT_KIND_VPP, uint64_t(uintptr_t(&c)), uint64_t(uintptr_t(&info))};
        return escape(command);
    }
    static VATVppCommand op(uint32_t subOp, uint32_t slot = 0) {
        VATVppCommand c{};
        c.subOp = subOp;
        c.slot = slot;
        return c;
    }
    uint32_t start(uint32_t w, uint32_t h, uint32_t format, uint32_t paramBytes = 64) {
        VATVppCommand c = op(VAT_VPP_START, 0);
        c.width = w;
        c.height = h;
        c.format = format;
        c.surfaceFlags = 1;  // tiled
        c.dataKind = paramBytes;
        c.data = uint64_t(uintptr_t(params.get()));
        c.clearMode = 15;
        return vpp(c);
    }
    uint32_t map(uint32_t slot, uint32_t w, uint32_t h, uint32_t format, uint32_t flags = 1, uint32_t whole = 0) {
        VATVppCommand c = op(VAT_VPP_MAP_SURFACE, slot);
        c.width = w;
        c.height = h;
        c.format = format;
        c.surfaceFlags = flags;
        c.whole = whole;
        c.data = uint64_t(uintptr_t(params.get()));
        return vpp(c);
    }
    uint32_t unmap(uint32_t slot, uint32_t flags = 1, uint32_t whole = 0) {
        VATVppCommand c = op(VAT_VPP_UNMAP_SURFACE, slot);
        c.surfaceFlags = flags;
        c.whole = whole;
        return vpp(c);
    }
    // P1 to P8 of slot k: the whole source onto (0, 0)-(w, h) at scale 1.
    uint32_t surfaceParams(uint32_t k, uint32_t w, uint32_t h, uint32_t flags, uint32_t kind = 9) {
        const uint32_t words[9] = {k, 0, 0, pack(w, h), 0, bits(1.0f), bits(1.0f), flags, 0};
        VATVppCommand c = op(VAT_VPP_SET_SURFACE_PARAMS);
        c.dataKind = kind;
        c.data = uint64_t(uintptr_t(words));
        return vpp(c);
    }
    uint32_t run(uint32_t kind = VAT_VPP_PARAMS_KIND, uint32_t slot = 0) {
        VATVppCommand c = op(VAT_VPP_RUN_FRAME, slot);
        c.dataKind = kind;
        c.data = uint64_t(uintptr_t(params.get()));
        return vpp(c);
    }
    // A 64 x 64 NV12 picture in slot 0 onto a 64 x 64 NV12 output, the run
    // window the whole output.
    void oneSurfaceFrame(uint32_t flags = 0) {
        ASSERT_EQ(start(64, 64, kNv12), 0u);
        ASSERT_EQ(map(0, 64, 64, kNv12), 0u);
        ASSERT_EQ(unmap(0), 0u);
        params->runWordP0 = 0;
        params->runWordP1 = pack(64, 64);
        ASSERT_EQ(surfaceParams(0, 64, 64, flags), 0u);
    }
    const VATVppState& state() const { return vp->vatState(); }

    CIL2VideoProcess9_v7q* vp = nullptr;
    std::unique_ptr<VATVppParams> params;
    VATVppInfo info{};

private:
    std::string dir_;
    char old_[4096] = {};
};

TEST_F(VatDevice, EscapesReachTheirCommands) {
    // Both codes must be 20.
    VATCommand c{VAT_KIND_VPP, 0, 0};
    EXPECT_EQ(escape(c, 20, 19), 0x80000003u);
    EXPECT_EQ(escape(c, 19, 20), 0x80000003u);
    // A kind outside 1 to 6 and a sub-operation above 6 do nothing.
    EXPECT_EQ(escape(VATCommand{7, 0, 0}), 0u);
    EXPECT_EQ(escape(VATCommand{0, 0, 0}), 0u);
    EXPECT_EQ(vpp(op(7)), 0u);
    EXPECT_EQ(state().dst, nullptr);
    // A register-level command without its record.
    EXPECT_EQ(escape(VATCommand{VAT_KIND_VPP, 0, 0}), 0x80000003u);
    // Channel commands without their records.
    for (uint32_t kind = 1; kind <= 5; ++kind) EXPECT_EQ(escape(VATCommand{kind, 0, 0}), 0x80000003u) << kind;
    // Colours: only with their data kind.
    const uint64_t colours[2] = {0x11223344, 0x5566778899aabbccull};
    VATVppCommand set = op(VAT_VPP_SET_COLOURS);
    set.data = uint64_t(uintptr_t(colours));
    set.dataKind = 3;
    EXPECT_EQ(vpp(set), 0u);
    EXPECT_EQ(state().colours[0], 0u);
    set.dataKind = 4;
    EXPECT_EQ(vpp(set), 0u);
    EXPECT_EQ(state().colours[1], colours[1]);
}

TEST_F(VatDevice, StartMakesTheTargetsAndBuffers) {
    info.parameterBuffer = 1;
    ASSERT_EQ(start(320, 240, kNv12, 100), 0u);
    ASSERT_NE(state().dst, nullptr);
    ASSERT_NE(state().sclDst, nullptr);
    EXPECT_EQ(state().dst->Width, 320u);
    EXPECT_EQ(state().dst->Format, HSF_NV12);
    EXPECT_TRUE(vppTiled(state().dst));
    EXPECT_NE(info.parameterBuffer, 0u);
    EXPECT_EQ(info.parameterBytes, 100u);
    EXPECT_NE(info.scratch, 0u);
    EXPECT_EQ(state().frameCounter, 0u);
    EXPECT_EQ(state().clearMode, 15u);
    // The buffers are the caller's to write.
    memset(reinterpret_cast<void*>(uintptr_t(info.scratch)), 0xAB, VAT_SCRATCH_BYTES);
    memset(reinterpret_cast<void*>(uintptr_t(info.parameterBuffer)), 0xCD, 100);
    // Without a size no parameter buffer; a second start releases what the
    // first made (the leak check at the end sees it).
    ASSERT_EQ(start(64, 64, kNv12, 0), 0u);
    EXPECT_EQ(info.parameterBuffer, 0u);
    EXPECT_EQ(state().dst->Width, 64u);
    // A start naming the destination slot keeps its flag bytes nowhere.
    VATVppCommand c = op(VAT_VPP_START, VAT_SLOT_SCALED_DESTINATION);
    c.width = c.height = 32;
    c.format = kNv12;
    c.surfaceFlags = 5;
    EXPECT_EQ(vpp(c), 0u);
    // A format the VPP has no surface for.
    EXPECT_EQ(start(64, 64, 0x12345678), 1u);
    EXPECT_EQ(vpp(op(VAT_VPP_FINISH)), 0u);
    EXPECT_EQ(state().dst, nullptr);
}

TEST_F(VatDevice, SlotsKeepTheirSurfaceWhileItFits) {
    ASSERT_EQ(start(64, 64, kNv12), 0u);
    ASSERT_EQ(map(3, 64, 32, kNv12), 0u);
    const RM_RESOURCE_V7Q* first = state().slots[3].primary;
    ASSERT_NE(first, nullptr);
    const VATBufferDesc buffer = info.slots[3];
    ASSERT_NE(buffer.cpu, 0u);
    EXPECT_EQ(buffer.bytes, vppSubAllocation(first, 0)->desc.size);
    EXPECT_EQ(info.rowPitch, vppPitch(first, 0));
    EXPECT_EQ(info.bytesPerPixel, 1u);
    // Fill it: the unmap uploads the bytes into the surface.
    auto* cpu = reinterpret_cast<uint8_t*>(uintptr_t(buffer.cpu));
    for (uint64_t k = 0; k < buffer.bytes; ++k) cpu[k] = uint8_t(k * 7);
    ASSERT_EQ(unmap(3), 0u);
    EXPECT_EQ(state().slots[3].primaryCpu, nullptr);
    VPM9_MemMan_v7q mm;
    ASSERT_EQ(mm.Init(server, 0, 64, 64, 0), 0u);
    void* mapped = nullptr;
    ASSERT_EQ(mm.GetBuffer(vppSubAllocation(first, 0), &mapped, 1, 0, 0), 0u);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(mapped)[100], uint8_t(700));
    mm.ReleaseBuffer(vppSubAllocation(first, 0));
    mm.Destroy();
    // The same size, format and tiling: the same surface, a new buffer.
    ASSERT_EQ(map(3, 64, 32, kNv12), 0u);
    EXPECT_EQ(state().slots[3].primary, first);
    EXPECT_NE(state().slots[3].primaryCpu, nullptr);
    // Linear now: made anew.
    ASSERT_EQ(map(3, 64, 32, kNv12, 0), 0u);
    EXPECT_FALSE(vppTiled(state().slots[3].primary));
    // NV21 is NV12 with the chroma swapped, and says so in its code.
    ASSERT_EQ(map(4, 64, 32, kNv21), 0u);
    ASSERT_EQ(map(0, 64, 64, kNv12, 1, 1), 0u);
    const uint32_t nv12Code = info.formatCode;
    EXPECT_EQ(state().slots[4].primary->Format, HSF_NV12);
    EXPECT_TRUE(state().slots[4].primary->Flags & VPP_NV12_VU_ORDER);
    EXPECT_NE(VPPScriptFormatCode(HSF_NV12, true), nv12Code);
    // The whole output: a staging copy with the output's geometry.
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 64u);
    EXPECT_EQ(nv12Code, VPPScriptFormatCode(HSF_NV12, false));
    EXPECT_NE(info.target.cpu, 0u);
    EXPECT_EQ(unmap(0, 1, 1), 0u);
    // Slot 21 is nobody's.
    EXPECT_EQ(map(21, 64, 64, kNv12), 0u);
    // Second surfaces of a three-field slot.
    ASSERT_EQ(map(5, 64, 32, kNv12, 5), 0u);
    EXPECT_NE(state().slots[5].second, nullptr);
    EXPECT_NE(info.second[5].cpu, 0u);
    EXPECT_EQ(unmap(5, 5), 0u);
    EXPECT_EQ(state().slots[5].secondCpu, nullptr);
    // The targets, when the caller fills them itself.
    ASSERT_EQ(map(VAT_SLOT_DESTINATION, 64, 64, kNv12), 0u);
    EXPECT_EQ(state().targetsFilled, 1u);
    EXPECT_NE(info.target.cpu, 0u);
    EXPECT_EQ(unmap(VAT_SLOT_DESTINATION), 0u);
}

TEST_F(VatDevice, SurfaceParametersFillTheSlotsOfTheFrame) {
    ASSERT_EQ(start(64, 64, kNv12), 0u);
    EXPECT_EQ(surfaceParams(2, 64, 64, 0x1234, 8), 0u);
    EXPECT_EQ(state().surfaceCount, 0u);
    EXPECT_EQ(surfaceParams(2, 64, 64, 0x1234), 0u);
    EXPECT_EQ(state().surfaceCount, 1u);
    EXPECT_EQ(state().slots[2].record[VAT_SLOT_SURFACE_FLAGS], 0x1234u);
    EXPECT_EQ(state().slots[2].record[VAT_SLOT_DST_END], pack(64, 64));
    // A slot past the 21 inputs has no record: nothing stored or counted.
    EXPECT_EQ(surfaceParams(21, 64, 64, 0x1234), 0u);
    EXPECT_EQ(surfaceParams(0xFFFFFFFF, 64, 64, 0x1234), 0u);
    EXPECT_EQ(state().surfaceCount, 1u);
}

// The register dumps are written only while the vector dump asks for them.
TEST_F(VatDevice, AFrameRunWritesNoDumpUnasked) {
    oneSurfaceFrame();
    ASSERT_EQ(run(), 0u);
    EXPECT_FALSE(root_.exists("/data/vydxvaDump/VPP/reg.csv"));
}

TEST_F(VatDevice, AFrameRunKicksEverySurfaceWithItsHistory) {
    oneSurfaceFrame();
    const size_t before = simgpu::submissions().size();
    server->options.VIDEO_DXVADump |= VIDEO_VECTOR_DUMP_ON;
    ASSERT_EQ(run(), 0u);
    std::vector<Vpp_Global_regs> got = images(before);
    ASSERT_EQ(got.size(), 1u);
    const Vpp_Global_regs& r = got[0];
    EXPECT_EQ(r.get(gb_src_width), 64u);
    EXPECT_EQ(r.get(gb_scl_dst_width), 64u);
    EXPECT_EQ(r.get(gb_reset_hqvpp), 1u);  // a new index
    EXPECT_EQ(r.get(gb_reset_hdr), 1u);
    EXPECT_EQ(r.get(gb_ds4_lsb2force), 1u);
    EXPECT_EQ(r.get(gb_lba_bank_mode), 1u);
    EXPECT_EQ(r.get(gb_mifarb_hdrw), 255u);
    EXPECT_EQ(r.get(gb_signat_sel_io), 0u);  // 3, which the check turns off for a 4:2:0 output
    EXPECT_EQ(r.get(gb_signat_sel_oo), 2u);
    EXPECT_EQ(r.get(gb_cscb_en), 0u);  // NV12 to NV12
    EXPECT_NE(r.get(gb_src_sf_base), 0u);
    EXPECT_EQ(state().frameCounter, 1u);
    EXPECT_EQ(state().surfaceCount, 0u);
    EXPECT_EQ(state().diHistory[0], 1u);
    // The register dumps of the pass, which the vector dump asked for.
    std::ifstream reg(root_.hostPath("/data/vydxvaDump/VPP/reg.csv"));
    std::stringstream text;
    text << reg.rdbuf();
    EXPECT_NE(text.str().find("gb_src_width,0x40"), std::string::npos);

    // The same index again: no resets, the HDR words as they were.
    ASSERT_EQ(surfaceParams(0, 64, 64, 0), 0u);
    ASSERT_EQ(run(), 0u);
    got = images(before);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].get(gb_reset_hqvpp), 0u);
    EXPECT_EQ(got[1].get(gb_reset_hdr), 0u);
    // HDR turned on: its reset even with history.
    params->stage.hdrEnable = 1;
    ASSERT_EQ(surfaceParams(0, 64, 64, 0), 0u);
    ASSERT_EQ(run(), 0u);
    got = images(before);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].get(gb_reset_hdr), 1u);
    EXPECT_EQ(got[2].get(gb_reset_hqvpp), 0u);
    EXPECT_NE(got[2].get(gb_ysum_mem_base), 0u);  // the index's Y-sum buffer
    EXPECT_EQ(state().frameCounter, 3u);
    // Deinterlacing after frames without: hqvpp restarts.
    params->stage.hdrEnable = 0;
    ASSERT_EQ(surfaceParams(0, 64, 64, VAT_FLAG_DEINTERLACE), 0u);
    ASSERT_EQ(run(), 0u);
    got = images(before);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].get(gb_di_en), 1u);
    EXPECT_EQ(got[3].get(gb_reset_hqvpp), 1u);
    EXPECT_EQ(got[3].get(gb_md_th), 6000u);
    EXPECT_NE(got[3].get(gb_mtd_col_hist_base), 0u);
    // The reset flag restarts the index's history.
    params->resetHistory = 1;
    ASSERT_EQ(surfaceParams(0, 64, 64, VAT_FLAG_DEINTERLACE), 0u);
    ASSERT_EQ(run(), 0u);
    got = images(before);
    EXPECT_EQ(got.back().get(gb_reset_hqvpp), 1u);
    EXPECT_EQ(state().diHistory[0], 1u);
    EXPECT_EQ(vpp(op(VAT_VPP_FINISH)), 0u);
}

TEST_F(VatDevice, RunsThatKickNothing) {
    oneSurfaceFrame(VAT_FLAG_DEINTERLACE | 2u << 8);  // frame mode 2 stops the run
    const size_t before = simgpu::submissions().size();
    ASSERT_EQ(run(), 0u);
    EXPECT_TRUE(images(before).empty());
    EXPECT_EQ(state().diHistory[0], 0u);
    EXPECT_EQ(state().outputIsScaled, 0u);
    EXPECT_EQ(state().frameCounter, 1u);
    // No surface: nothing kicked, the history of index 0 advances.
    ASSERT_EQ(run(), 0u);
    EXPECT_TRUE(images(before).empty());
    EXPECT_EQ(state().diHistory[0], 1u);
    // A slot without a surface: the run fails at once.
    ASSERT_EQ(surfaceParams(0, 64, 64, 0), 0u);
    ASSERT_EQ(surfaceParams(7, 64, 64, 0), 0u);
    ASSERT_EQ(surfaceParams(1, 64, 64, 0), 0u);
    EXPECT_EQ(run(), 0x80000008u);
    EXPECT_EQ(images(before).size(), 1u);  // slot 0 went out
    EXPECT_EQ(state().diHistory[0], 1u);
}

TEST_F(VatDevice, RunWordsWithoutAParameterBlock) {
    oneSurfaceFrame(VAT_FLAG_SKIP_SCALING);
    // Two words: the window, no overrides.
    params->overrides.count = 1;
    snprintf(params->overrides.entries[0].name, VAT_REG_NAME_BYTES, "gb_vppcntout");
    params->overrides.entries[0].value = 5;
    const uint32_t window[2] = {pack(0, 0), pack(32, 32)};
    VATVppCommand c = op(VAT_VPP_RUN_FRAME);
    c.dataKind = 2;
    c.data = uint64_t(uintptr_t(window));
    const size_t before = simgpu::submissions().size();
    ASSERT_EQ(vpp(c), 0u);
    std::vector<Vpp_Global_regs> got = images(before);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].get(gb_lba_bank_mode), 0u);  // skip scaling
    EXPECT_EQ(got[0].get(gb_vppcntout), 0u);
    EXPECT_EQ(state().runWordP1, pack(32, 32));
    EXPECT_EQ(params->overrides.count, 1);
    // With the block: the override applies, and its count is spent.
    ASSERT_EQ(surfaceParams(0, 64, 64, VAT_FLAG_SKIP_SCALING), 0u);
    params->runWordP1 = pack(64, 64);
    ASSERT_EQ(run(), 0u);
    got = images(before);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].get(gb_vppcntout), 5u);
    EXPECT_EQ(params->overrides.count, 0);
}

TEST_F(VatDevice, OneCycleLinePerSettingOfTheBit) {
    const std::string name = "vattest" + std::to_string(getpid());
    const std::string path = "/home/Perf_" + name + ".log";
    unlink(path.c_str());
    setenv("VIDEO_VATSCRIPTNAME", name.c_str(), 1);
    auto read = [&] {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    oneSurfaceFrame();
    server->options.VideoSigMode |= 1u << 6;
    ASSERT_EQ(run(), 0u);
    EXPECT_EQ(server->options.VideoSigMode & (1u << 6), 0u);
    EXPECT_EQ(read(), "Frame 0:\t, VPP process Cycle:  0\t");
    // Without the bit nothing is written; with it again the line is added.
    ASSERT_EQ(surfaceParams(0, 64, 64, 0), 0u);
    ASSERT_EQ(run(), 0u);
    ASSERT_EQ(surfaceParams(0, 64, 64, 0), 0u);
    server->options.VideoSigMode |= 1u << 6;
    ASSERT_EQ(run(), 0u);
    EXPECT_EQ(read(), "Frame 0:\t, VPP process Cycle:  0\tFrame 2:\t, VPP process Cycle:  0\t");
    unlink(path.c_str());
    // A name that would leave the folder writes nothing.
    setenv("VIDEO_VATSCRIPTNAME", ("../tmp/" + name).c_str(), 1);
    ASSERT_EQ(surfaceParams(0, 64, 64, 0), 0u);
    server->options.VideoSigMode |= 1u << 6;
    ASSERT_EQ(run(), 0u);
    EXPECT_EQ(server->options.VideoSigMode & (1u << 6), 0u);
    EXPECT_NE(access(("/tmp/" + name + ".log").c_str(), F_OK), 0);
    EXPECT_NE(access(("/home/Perf_../tmp/" + name + ".log").c_str(), F_OK), 0);
    unsetenv("VIDEO_VATSCRIPTNAME");
}

TEST(VatTrimScaleClip, TheClipShrinksToWhatTheScalerReads) {
    Vpp_Global_regs r{};
    r.set(gb_en_hscl, 2);
    r.set(gb_sd_width_ratio, 32768);
    r.set(gb_scl_dst_width, 100);
    r.set(gb_src_fmt, 7);
    r.set(gb_cl_left, 0);
    r.set(gb_cl_right, 299);
    VATTrimScaleClip(&r, 0);
    EXPECT_EQ(r.get(gb_cl_right), 299u);
    VATTrimScaleClip(&r, 1);
    EXPECT_EQ(r.get(gb_cl_right), 99u);
    // Rotated: the top moves.
    Vpp_Global_regs t = r;
    t.set(gb_rotation_mode, 1);
    t.set(gb_cl_top, 0);
    t.set(gb_cl_bottom, 299);
    VATTrimScaleClip(&t, 1);
    EXPECT_EQ(t.get(gb_cl_top), 200u);
    // Bicubic (mode 0): at least one more than the destination.
    Vpp_Global_regs b{};
    b.set(gb_en_hscl, 3);
    b.set(gb_scl_mode, 0);
    b.set(gb_sd_width_ratio, 2048);
    b.set(gb_scl_dst_width, 101);
    b.set(gb_src_fmt, 7);
    b.set(gb_cl_right, 399);
    VATTrimScaleClip(&b, 1);
    EXPECT_EQ(b.get(gb_cl_right), 101u);  // 102 pixels, even already
}

}  // namespace
