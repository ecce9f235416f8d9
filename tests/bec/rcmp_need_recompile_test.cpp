// The recompile check through the exported entry, on compiled shaders: the
// driver's state record becomes the back end's key, the check picks the
// patches, sizes the copy and hands the key back with what cannot matter
// cleared; and the keys themselves.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/ir/ir_memory.h"
#include "bec/recompile/recompile_services.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_status.h"
#include "core/services/options_block.h"
#include "gl_compile.h"
#include "glsl_frontend_fixture.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "token_streams.h"

extern "C" uint32_t scmNeedRecompile(ScmInstanceRequest*, ScmCreateRequest*);
extern "C" uint32_t scmRecompile(ScmInstanceRequest*, ScmCreateRequest*);

namespace {

using namespace bectest;

TEST(RcmpStateKey, TheKeyTakesTheFieldsTheBackEndReads) {
    // Vertex: bit 15 of the state word is dropped and bits 16-30 move down.
    ScmVertexState v{};
    v.state = 0x00008000u | 0x00010000u | 0x80000000u | 0x7F;  // bit 15, spare bit 16, bit 31, planes
    v.state2 = 0xFFFFFFFF;
    v.legacySamplerMask = 0x0003;
    v.srgbDecodeMask = 0x5;
    RcmpVertexKey k{};
    std::memset(&k, 0xEE, sizeof k);
    rcmpKeyFromState(RCMP_STAGE_VERTEX, &k, &v);
    EXPECT_EQ(k.state, 0x00008000u | 0x7F);    // S bit 16 is key bit 15; S bits 15 and 31 gone
    for (uint8_t z : k.zero) EXPECT_EQ(z, 0);  // the second word is not taken
    EXPECT_EQ(k.inputMasks[5], 0x0003);
    EXPECT_EQ(k.srgbDecodeMask, 0x5u);
    // Back: bits 7-15 of the driver's word stay the driver's.
    ScmVertexState out{};
    out.state = 0x0000FF80u;
    k.state = 0x3FFFFFFF;
    rcmpKeyToState(RCMP_STAGE_VERTEX, &out, &k);
    EXPECT_EQ(out.state, 0x7FFF0000u | 0x0000FF80u | 0x7F);

    // Compute: seven bits of one byte.
    ScmComputeState c{0xFF, {1, 2, 3}};
    ScmComputeState ck{};
    std::memset(&ck, 0xEE, sizeof ck);
    rcmpKeyFromState(RCMP_STAGE_COMPUTE, &ck, &c);
    EXPECT_EQ(ck.state, 0x7F);
    EXPECT_EQ(ck.reserved[0] | ck.reserved[1] | ck.reserved[2], 0);

    // Pixel: the driver-only bytes stay 0 in the key and are kept on the way back.
    ScmPixelState p{};
    std::memset(&p, 0x5A, sizeof p);
    ScmPixelState pk{};
    rcmpKeyFromState(RCMP_STAGE_PIXEL, &pk, &p);
    for (uint8_t b : pk.driverOnly) EXPECT_EQ(b, 0);
    EXPECT_EQ(pk.clipState, 0x5A5A & 0x7FF);
    EXPECT_EQ(pk.stateBits, 0x5A5A5A5Au & 0x3FFFFFF);
    ScmPixelState back = p;
    pk.clipState = 0;
    rcmpKeyToState(RCMP_STAGE_PIXEL, &back, &pk);
    EXPECT_EQ(back.clipState, 0x5A5A & ~0x7FF);
    EXPECT_EQ(std::memcmp(back.driverOnly, p.driverOnly, sizeof p.driverOnly), 0);

    EXPECT_EQ(rcmpStageOf(0xFFFE0300), RCMP_STAGE_VERTEX);
    EXPECT_EQ(rcmpStageOf(0xFFFA0500), RCMP_STAGE_COMPUTE);
    EXPECT_EQ(rcmpStageOf(0x00010000), -1);
}

// One check through the export: the state record, what the shader and the
// client contribute, and what comes back.
struct CheckRow {
    const char* name;
    const char* stream;
    bool vertex;
    uint32_t clientKind;
    std::function<void(ScmVertexState&, ScmPixelState&, ScmDataStruct&, ScmClientInfo&)> set;
    uint32_t result;
    uint64_t mask;
    uint32_t extraWords;  // estimate beyond the base code
    uint32_t entries;
    std::function<void(const ScmVertexState&, const ScmPixelState&)> resolved;
};

// Plane 0 set, plane 3 all zero (five floats a plane, the first unused).
const float kPlanes[6 * 5] = {0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void runCheck(const CheckRow& r) {
    SCOPED_TRACE(r.name);
    GlCompile c(streamWords(r.stream), r.vertex, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    ScmVertexState vs{};
    ScmPixelState ps{};
    c.client.clientKind = r.clientKind;
    r.set(vs, ps, *c.ds, c.client);
    ScmVertexState vsOut{};
    ScmPixelState psOut{};
    ScmInstanceRequest req{};
    req.recompileParam = const_cast<float*>(kPlanes);
    req.stateRecord = r.vertex ? static_cast<const void*>(&vs) : &ps;
    req.keyOut = r.vertex ? static_cast<void*>(&vsOut) : &psOut;
    req.instanceInfo = &c.info;
    c.ds->recompile.patchMask = 0xDEAD;
    EXPECT_EQ(scmNeedRecompile(&req, &c.request), r.result);
    if (r.result) {
        EXPECT_EQ(c.ds->recompile.patchMask, r.mask);
        EXPECT_EQ(c.ds->recompile.sizeEstimate, c.codeWords() + r.extraWords);
        EXPECT_EQ(c.ds->recompile.extraPatchEntries, r.entries);
    } else {
        EXPECT_EQ(c.ds->recompile.patchMask, 0xDEADu);  // written only when a patch is needed
    }
    if (r.resolved) r.resolved(vsOut, psOut);
    EXPECT_EQ(c.ds->context, nullptr);    // the export's context is gone with it
    c.client.clientKind = SCM_CLIENT_GL;  // released as compiled
}

TEST(RcmpNeedRecompile, PatchesEstimatesAndResolvedKeys) {
    constexpr uint32_t kActive = 1u << 6;
    const CheckRow rows[] = {
        {"vertex clip planes 0 and 3, plane 3 all zero: plane 0 kept", "vs20_transform", true, SCM_CLIENT_GL,
         [](ScmVertexState& v, ScmPixelState&, ScmDataStruct&, ScmClientInfo&) { v.state = kActive | 0x9; }, 1, 0x1,
         16 + 1, 4, [](const ScmVertexState& v, const ScmPixelState&) { EXPECT_EQ(v.state & 0x7F, kActive | 0x1); }},
        {"the same for a shader whose stage computes no user planes: nothing, no plane bits", "vs20_transform", true,
         SCM_CLIENT_GL,
         [](ScmVertexState& v, ScmPixelState&, ScmDataStruct& ds, ScmClientInfo&) {
             v.state = kActive | 0x9 | 0x180;  // and clip distances 0 and 1
             ds.noUserClipPlanes = 1;
         },
         0, 0, 0, 0, [](const ScmVertexState& v, const ScmPixelState&) { EXPECT_EQ(v.state & 0x7F, 0u); }},
        {"integer inputs and forward semantic 15, any client; cube LOD samples only for GL", "vs20_transform", true,
         0x10001,
         [](ScmVertexState& v, ScmPixelState&, ScmDataStruct&, ScmClientInfo&) {
             v.state = (0x02u | 0x04u | 0x08u | 0x20u) << 17;
         },
         1, 0xC, 32 + 2, 0, nullptr},
        {"the vertex id of copies for a shader that reads no id: nothing, the bit dropped", "vs20_transform", true,
         SCM_CLIENT_GL, [](ScmVertexState& v, ScmPixelState&, ScmDataStruct&, ScmClientInfo&) { v.state = 1u << 16; },
         0, 0, 0, 0, [](const ScmVertexState& v, const ScmPixelState&) { EXPECT_EQ(v.state & 1u << 16, 0u); }},
        {"a shader from pre-assembled code while the client refuses to patch it", "vs20_transform", true, SCM_CLIENT_GL,
         [](ScmVertexState& v, ScmPixelState&, ScmDataStruct& ds, ScmClientInfo& client) {
             v.state = 0x02u << 17;
             ds.recompileFlags |= 0x10;
             client.optionValues[8] = 1;
         },
         0, 0, 0, 0, nullptr},
        {"an sRGB mask of a slot the shader never samples: nothing, mask cleared", "ps20_texld", false, SCM_CLIENT_GL,
         [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) { p.srgbDecodeMask = 0x6; }, 0, 0, 0, 0,
         [](const ScmVertexState&, const ScmPixelState& p) { EXPECT_EQ(p.srgbDecodeMask, 0u); }},
        {"sRGB decode of the sampled slot 0: two conversions a sample", "ps20_texld", false, SCM_CLIENT_GL,
         [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) { p.srgbDecodeMask = 0x3; }, 1,
         1ull << 19, 1 * 2 * 20, 0,
         [](const ScmVertexState&, const ScmPixelState& p) { EXPECT_EQ(p.srgbDecodeMask, 0x1u); }},
        {"alpha test and linear fog: the alpha reference and three fog constants", "ps20_texld", false, SCM_CLIENT_GL,
         [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) { p.alphaFog = 0x01 | 1 << 5; }, 1,
         0x2 | 0x8, 12 + 32, 1 + 3, nullptr},
        {"blending of two targets: the GL client's fixed cost", "ps20_texld", false, SCM_CLIENT_GL,
         [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) { p.stateBits = 0x3u << 9; }, 1,
         1ull << 22, 80, 0, nullptr},
        {"blending of two targets for another client: per target; GL-only flags ignored", "ps20_texld", false, 0x10001,
         [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) {
             p.stateBits = 0x3u << 9 | 0xFEu << 16;
             p.flagsB = 0x3;
         },
         1, 1ull << 22, 40, 0, nullptr},
        {"targets keeping GL's alpha in red (0) and in green (2): the alpha moves, a group each", "ps20_texld", false,
         SCM_CLIENT_GL,
         [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) {
             p.alphaInRedTargets = 0x1;
             p.alphaInGreenTargets = 0x4;
         },
         1, 1ull << 23, 4 * 2 + 4, 0,
         [](const ScmVertexState&, const ScmPixelState& p) {
             EXPECT_EQ(p.alphaInRedTargets, 0x1);
             EXPECT_EQ(p.alphaInGreenTargets, 0x4);
         }},
        {"clip distances of the stage before, distance 0 enabled: the kill patch", "ps20_texld", false, SCM_CLIENT_GL,
         [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) { p.stateBits = 1u << 8 | 0x1; }, 1,
         1ull << 4, 68, 0,
         [](const ScmVertexState&, const ScmPixelState& p) { EXPECT_EQ(p.stateBits & 0x1FF, 0x101u); }},
        {"flat colour inputs without the compile's permission: bit dropped from the key", "ps20_texld", false,
         SCM_CLIENT_GL, [](ScmVertexState&, ScmPixelState& p, ScmDataStruct&, ScmClientInfo&) { p.clipState = 0x2; }, 0,
         0, 0, 0, [](const ScmVertexState&, const ScmPixelState& p) { EXPECT_EQ(p.clipState & 0x2, 0); }},
    };
    const size_t before = outstanding();
    for (const CheckRow& r : rows) runCheck(r);
    EXPECT_EQ(outstanding(), before);  // keys and compiles given back
}

// Two states that differ only where the shader cannot notice resolve to one
// key, so the driver's instance cache serves both from one instance; a
// difference that matters keeps the keys apart.
TEST(RcmpNeedRecompile, StatesDifferingInBitsThatCannotMatterShareAKey) {
    constexpr uint32_t kActive = 1u << 6;
    struct Pair {
        const char* name;
        const char* stream;
        bool vertex;
        std::function<void(ScmVertexState&, ScmPixelState&)> a, b;
        bool same;
    };
    const Pair pairs[] = {
        {"a plane enabled with all-zero coefficients", "vs20_transform", true,
         [](ScmVertexState& v, ScmPixelState&) { v.state = kActive | 0x1; },
         [](ScmVertexState& v, ScmPixelState&) { v.state = kActive | 0x9; }, true},
        {"a second plane that is set", "vs20_transform", true,
         [](ScmVertexState& v, ScmPixelState&) { v.state = kActive | 0x1; },
         [](ScmVertexState& v, ScmPixelState&) { v.state = kActive | 0x3; }, false},
        {"clip planes that are not computed by the shader", "vs20_transform", true,
         [](ScmVertexState& v, ScmPixelState&) { v.state = 0; },
         [](ScmVertexState& v, ScmPixelState&) { v.state = 0x3F; }, true},
        {"sRGB of a slot never sampled", "ps20_texld", false,
         [](ScmVertexState&, ScmPixelState& p) { p.srgbDecodeMask = 0x1; },
         [](ScmVertexState&, ScmPixelState& p) { p.srgbDecodeMask = 0x5; }, true},
        {"sRGB of the sampled slot", "ps20_texld", false, [](ScmVertexState&, ScmPixelState&) {},
         [](ScmVertexState&, ScmPixelState& p) { p.srgbDecodeMask = 0x1; }, false},
        {"flat colours the compile does not allow", "ps20_texld", false, [](ScmVertexState&, ScmPixelState&) {},
         [](ScmVertexState&, ScmPixelState& p) { p.clipState = 0x2; }, true},
        {"YUV of a slot never sampled", "ps20_texld", false, [](ScmVertexState&, ScmPixelState&) {},
         [](ScmVertexState&, ScmPixelState& p) { p.yuvSamplerMask = 0x8; }, true},
    };
    // Planes 0 and 1 set, plane 3 all zero.
    float planes[6 * 5] = {};
    planes[1] = 1;
    planes[5 + 3] = 2;
    for (const Pair& pr : pairs) {
        SCOPED_TRACE(pr.name);
        GlCompile c(streamWords(pr.stream), pr.vertex, kGlDefaults);
        ASSERT_EQ(c.result, 1u);
        ScmVertexState vs[2]{}, vsOut[2]{};
        ScmPixelState ps[2]{}, psOut[2]{};
        pr.a(vs[0], ps[0]);
        pr.b(vs[1], ps[1]);
        for (int i = 0; i < 2; ++i) {
            ScmInstanceRequest req{};
            req.recompileParam = planes;
            req.stateRecord = pr.vertex ? static_cast<const void*>(&vs[i]) : &ps[i];
            req.keyOut = pr.vertex ? static_cast<void*>(&vsOut[i]) : &psOut[i];
            req.instanceInfo = &c.info;
            scmNeedRecompile(&req, &c.request);
        }
        const bool same = pr.vertex ? std::memcmp(&vsOut[0], &vsOut[1], sizeof vsOut[0]) == 0
                                    : std::memcmp(&psOut[0], &psOut[1], sizeof psOut[0]) == 0;
        EXPECT_EQ(same, pr.same);
    }
}

TEST(RcmpNeedRecompile, ComputeAsksOnlyForHeapSelection) {
    GlCompile c(streamWords("vs20_transform"), true, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    ScmDataStruct* ds = c.attach();
    ds->versionToken = 0xFFFA0500;
    ds->shaderInfo = &c.info;
    for (const uint8_t state : {uint8_t(0x7E), uint8_t(0x01)}) {
        ScmComputeState key{state, {}}, resolved{state, {}};
        ScmRecompileArgs args{};
        args.context = ds->context;
        args.currentKeys[RCMP_STAGE_COMPUTE] = &key;
        args.resolvedKeys[RCMP_STAGE_COMPUTE] = &resolved;
        EXPECT_EQ(scmNeedRecompile_v7q(&args, ds), state & 1u) << int(state);
    }
    EXPECT_EQ(ds->recompile.patchMask, 1u);
    ds->context = nullptr;
}

// A rebuild whose handler refuses fails and leaves the description as it
// was; one without handlers describes the copy.
TEST(RcmpNeedRecompile, TheRebuildExport) {
    GlCompile c(streamWords("ps20_texld"), false, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    for (const bool blend : {true, false}) {
        SCOPED_TRACE(blend ? "a blend equation code past the advanced ones: its handler refuses" : "nothing to patch");
        ScmPixelState ps{};
        if (blend) {
            ps.stateBits = 1u << 9;
            ps.blendTargets[3] = 20;  // names no equation
        }
        ScmShaderInfo copy{};
        ScmShaderDesc desc{}, target{};
        std::memset(&desc, 0xA5, sizeof desc);
        ScmCreateRequest request = c.request;
        request.shaderDesc = &desc;
        ScmInstanceRequest req{};
        req.stateRecord = &ps;
        req.targetInfo = &c.info;
        req.instanceInfo = &copy;
        req.targetDesc = &target;
        c.ds->recompile.patchMask = blend ? 1ull << 22 : 0;
        c.ds->recompile.sizeEstimate = c.codeWords() + 80;
        c.ds->recompile.extraPatchEntries = 0;
        const uint32_t r = scmRecompile(&req, &request);
        EXPECT_EQ(r, blend ? 0u : 1u);
        EXPECT_EQ(copy.dataStruct, c.ds.get());
        if (blend) {
            EXPECT_EQ(desc.recompileFlags, 0xA5);  // not touched
            EXPECT_EQ(copy.code, nullptr);
        } else {
            EXPECT_EQ(copy.codeSize, c.info.codeSize);
            EXPECT_EQ(desc.codeSize, c.info.codeSize);
            EXPECT_EQ(desc.recompileFlags & 0x3, 0x3);  // nothing changed the interface
        }
        ScmReleaseRequest rel{&c.client, blend ? nullptr : &desc, nullptr, &copy};
        scmDeleteInstanceInfo(&rel);
        c.ds->shaderInfo = &c.info;
    }
}

// The alpha test through both exports, as the GL driver calls them: the
// check asks for a patch, the rebuild gives an instance whose code carries
// the test, and the reference entry names the move it is to fill, also after
// the final-code pass added its waits and delays.
TEST(RcmpNeedRecompile, AnAlphaTestGetsARebuiltInstance) {
    GlCompile c(streamWords("ps20_texld"), false, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    ScmPixelState ps{}, psOut{};
    ps.alphaFog = 1 | 5 << 1;  // enabled, greater
    ScmInstanceRequest req{};
    req.stateRecord = &ps;
    req.keyOut = &psOut;
    req.instanceInfo = &c.info;
    ASSERT_EQ(scmNeedRecompile(&req, &c.request), 1u);
    EXPECT_EQ(c.ds->recompile.patchMask, 1ull << 1);

    ScmShaderInfo copy{};
    ScmShaderDesc desc{}, target{};
    ScmCreateRequest request = c.request;
    request.shaderDesc = &desc;
    req.targetInfo = &c.info;
    req.instanceInfo = &copy;
    req.targetDesc = &target;
    ASSERT_EQ(scmRecompile(&req, &request), 1u);
    EXPECT_GT(copy.codeSize, c.info.codeSize);
    ASSERT_EQ(copy.extraCount, 1u);
    const auto& entry = static_cast<const ScmConstPatchRecord*>(copy.extraTable)[0];
    EXPECT_EQ(entry.kind, 4u);
    EXPECT_EQ(desc.extraCount, 1u);

    // The entry's code word and place in it hold the reference move.
    ScmDataStruct* ds = c.attach();
    std::vector<uint64_t> words(copy.codeSize / 16 * 3 + 3);
    uint32_t count = 0;
    ASSERT_EQ(euUnpackCode(ds, copy.code, copy.codeSize / 16, words.data(), &count), 0);
    uint32_t group = 0, place = 0;
    bool found = false;
    for (uint32_t n = 0; n < count && !found; ++n) {
        if (group == entry.bundleIndex && place == ((entry.patchFlags & SCM_PATCH_SECOND_IN_GROUP) ? 1u : 0u)) {
            EXPECT_EQ(euField(words[n], 32, 8), 0x60u) << "word " << n;  // MOVIMM
            EXPECT_EQ(euField(words[n], 0, 32), 0u);                     // the driver fills it
            found = true;
        }
        ++place;
        if (euLinkOf(words[n]) == EU_LINK_LAST) {
            ++group;
            place = 0;
        }
    }
    EXPECT_TRUE(found);
    ds->context = nullptr;
    ScmReleaseRequest rel{&c.client, &desc, nullptr, &copy};
    scmDeleteInstanceInfo(&rel);
    c.ds->shaderInfo = &c.info;
}

// A geometry program writes its outputs at every vertex it emits, not once:
// the clamp of its colours saturates each of those writes, and the copy
// must have room for all of them. Four colours at each of three vertices,
// written out (no loop), overran the room the check gave by output vector
// count, and the failed rebuild left the draw without its geometry stage.
class VertexLog : public simgpu::EuGeometryStage {
public:
    explicit VertexLog(std::vector<uint32_t>& log) : log_(log) {}
    bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out, std::string& message) override {
        return placedTriangleInput(vertex, slot, component, out, message);
    }
    void emitVertex(uint32_t, const uint32_t* outputs) override { log_.insert(log_.end(), outputs, outputs + 32 * 4); }
    void cut(uint32_t) override {}

private:
    std::vector<uint32_t>& log_;
};

std::vector<uint32_t> emittedVertices(const GlCompile& c, const void* code, uint32_t codeWords) {
    std::vector<uint32_t> constants(1024);
    placeImmediates(c, constants);
    std::vector<uint32_t> outputs(32 * 4), log;
    VertexLog geometry(log);
    simgpu::EuGroupSetup g;
    g.code = static_cast<const uint8_t*>(code);
    g.codeWords = codeWords;
    g.constants = constants.data();
    g.constantCount = uint32_t(constants.size());
    g.outputs = outputs.data();
    g.outputSlots = 32;
    g.geometry = &geometry;
    simgpu::EuInvocation inv;
    inv.p[simgpu::kEuEntryPredicate] = true;
    uint64_t budget = 100000;
    std::string message;
    EXPECT_EQ(simgpu::euRunInvocation(g, inv, budget, message), simgpu::EuStatus::Ended) << message;
    return log;
}

TEST(RcmpNeedRecompile, ClampedColoursOfEveryEmittedVertexFitTheRebuiltCopy) {
    std::string source =
        "#version 150 compatibility\n"
        "layout(triangles) in;\n"
        "layout(triangle_strip, max_vertices = 3) out;\n"
        "void main() {\n";
    for (const char* v : {"0", "1", "2"})
        source += std::string("    gl_Position = gl_in[") + v +
                  "].gl_Position;\n"
                  "    gl_FrontColor = vec4(1.5, -0.5, 0.25, 2.0);\n"
                  "    gl_BackColor = vec4(-1.0, 0.5, 3.0, 0.0);\n"
                  "    gl_FrontSecondaryColor = vec4(0.0, 1.25, -0.25, 1.0);\n"
                  "    gl_BackSecondaryColor = vec4(0.75, 0.0, 4.0, -2.0);\n"
                  "    EmitVertex();\n";
    source += "}\n";
    glsltest::StagedProgram program({{glsltest::kVertex,
                                      "#version 150 compatibility\n"
                                      "void main() { gl_Position = gl_Vertex; }\n"},
                                     {glsltest::kGeometry, source},
                                     {glsltest::kFragment,
                                      "#version 150 compatibility\n"
                                      "uniform bool secondary;\n"
                                      "void main() {\n"
                                      "    gl_FragColor = secondary ? gl_SecondaryColor : gl_Color;\n"
                                      "}\n"}});
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    GlCompile c(program.streams[3], false, kGlDefaults, kVertexRequestFlags, kCompilerOptionDefault);
    ASSERT_EQ(c.result, 1u);
    // The four colours, and the slots they are written to.
    uint64_t colours = 0;
    for (uint32_t k = 0; k < c.info.outputTable.count; ++k)
        if (c.info.outputTable.entries[k].semantic != 0) colours |= 1ull << c.info.outputTable.entries[k].slot;
    ASSERT_EQ(__builtin_popcountll(colours), 4);

    ScmGeometryState gs{}, gsOut{};
    gs.clampOutputMask = colours;
    ScmInstanceRequest req{};
    req.stateRecord = &gs;
    req.keyOut = &gsOut;
    req.instanceInfo = &c.info;
    ASSERT_EQ(scmNeedRecompile(&req, &c.request), 1u);
    ScmShaderInfo copy{};
    ScmShaderDesc desc{}, target{};
    ScmCreateRequest request = c.request;
    request.shaderDesc = &desc;
    req.targetInfo = &c.info;
    req.instanceInfo = &copy;
    req.targetDesc = &target;
    ASSERT_EQ(scmRecompile(&req, &request), 1u);

    // Each vertex of the copy is the base's vertex with its colours clamped.
    std::vector<uint32_t> want = emittedVertices(c, c.info.code, c.codeWords());
    const std::vector<uint32_t> got = emittedVertices(c, copy.code, copy.codeSize / 16);
    ASSERT_EQ(want.size(), 3u * 32 * 4);
    for (size_t k = 0; k < want.size(); ++k) {
        if (!((colours >> (k % 128 / 4)) & 1)) continue;
        float v;
        std::memcpy(&v, &want[k], 4);
        v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        std::memcpy(&want[k], &v, 4);
    }
    EXPECT_EQ(got, want);
    ScmReleaseRequest rel{&c.client, &desc, nullptr, &copy};
    scmDeleteInstanceInfo(&rel);
    c.ds->shaderInfo = &c.info;
}

// A model 4 vertex program that ends in three places (no GLSL program does:
// the front end leaves one return) exports every output at each end, the
// packed clip and cull results too. The mask of those results goes in
// front of each export; the fixed room of one left the third no room, the
// rebuild failed and the draws of the stage went without it.
std::vector<uint32_t> threeEndsProgram() {
    using namespace tokens;
    constexpr uint32_t kInput = 1, kOutput = 2, kPosition = 1, kClip = 2, kCull = 3;
    const auto out = [](uint32_t mask, uint32_t reg) {
        return std::vector<uint32_t>{sm4Operand(2, 0, mask, kOutput, 1), reg};
    };
    // mov o1.xy, l(clip, cull, 0, 0)
    const auto distances = [&](float clip, float cull) {
        uint32_t a, b;
        std::memcpy(&a, &clip, 4);
        std::memcpy(&b, &cull, 4);
        std::vector<uint32_t> w{sm4Op(0x36, 8)};
        for (uint32_t t : out(0x3, 1)) w.push_back(t);
        for (uint32_t t : {sm4Imm4(), a, b, 0u, 0u}) w.push_back(t);
        return w;
    };
    // if_nz v1.<component>
    const auto ifNonZero = [](uint32_t component) {
        return std::vector<uint32_t>{sm4Op(0x1F, 3, 1u << 7), sm4Operand(2, 2, component, kInput, 1), 1};
    };
    const uint32_t ret = sm4Op(0x3E, 1), endif = sm4Op(0x15, 1);
    std::vector<uint32_t> body = {
        sm4Op(0x5F, 3),
        sm4Operand(2, 0, 0xF, kInput, 1),
        0,  // dcl_input v0
        sm4Op(0x5F, 3),
        sm4Operand(2, 0, 0x3, kInput, 1),
        1,  // dcl_input v1.xy
        sm4Op(0x67, 4),
        sm4Operand(2, 0, 0xF, kOutput, 1),
        0,
        kPosition,  // dcl_output_siv o0, position
        sm4Op(0x67, 4),
        sm4Operand(2, 0, 0x1, kOutput, 1),
        1,
        kClip,  // dcl_output_siv o1.x, clip distance
        sm4Op(0x67, 4),
        sm4Operand(2, 0, 0x2, kOutput, 1),
        1,
        kCull,  // dcl_output_siv o1.y, cull distance
        sm4Op(0x36, 5),
        sm4Operand(2, 0, 0xF, kOutput, 1),
        0,
        sm4Operand(2, 1, kSwizzleXyzw, kInput, 1),
        0,  // mov o0, v0
    };
    const auto add = [&](const std::vector<uint32_t>& w) { body.insert(body.end(), w.begin(), w.end()); };
    add(ifNonZero(0));
    add(distances(-1.0f, 2.0f));  // clipped, not culled
    body.push_back(ret);
    body.push_back(endif);
    add(ifNonZero(1));
    add(distances(2.0f, -1.0f));  // culled
    body.push_back(ret);
    body.push_back(endif);
    add(distances(3.0f, 4.0f));
    body.push_back(ret);
    return sm4Program(sm4Version(kSm4Vertex, 4, 0), body);
}

// The program compiled for the GL client, checked and rebuilt for a
// vertex state through the exports, with the copy's words unpacked.
struct ThreeEnds {
    GlCompile c{threeEndsProgram(), true, kGlDefaults};
    ScmShaderInfo copy{};
    ScmShaderDesc desc{}, target{};
    std::vector<uint64_t> words;

    ~ThreeEnds() {
        ScmReleaseRequest rel{&c.client, &desc, nullptr, &copy};
        scmDeleteInstanceInfo(&rel);
        c.ds->shaderInfo = &c.info;
    }
    uint32_t slotOf(uint32_t semantic, const ScmShaderInfo& info) const {
        for (uint32_t k = 0; k < info.outputTable.count; ++k)
            if (info.outputTable.entries[k].semantic == semantic) return info.outputTable.entries[k].slot;
        return 64;
    }
    // The patches the check chose; the rebuild's result.
    uint64_t check(ScmVertexState vs) {
        ScmVertexState vsOut{};
        ScmInstanceRequest req{};
        req.recompileParam = const_cast<float*>(kPlanes);
        req.stateRecord = &vs;
        req.keyOut = &vsOut;
        req.instanceInfo = &c.info;
        if (!scmNeedRecompile(&req, &c.request)) return 0;
        return c.ds->recompile.patchMask;
    }
    bool rebuild(ScmVertexState vs) {
        ScmInstanceRequest req{};
        req.recompileParam = const_cast<float*>(kPlanes);
        req.stateRecord = &vs;
        req.targetInfo = &c.info;
        req.instanceInfo = &copy;
        req.targetDesc = &target;
        ScmCreateRequest request = c.request;
        request.shaderDesc = &desc;
        if (scmRecompile(&req, &request) != 1) return false;
        ScmDataStruct* ds = c.attach();
        words.assign(copy.codeSize / 16 * 3 + 3, 0);
        uint32_t count = 0;
        const bool unpacked = euUnpackCode(ds, copy.code, copy.codeSize / 16, words.data(), &count) == 0;
        ds->context = nullptr;
        words.resize(count);
        return unpacked;
    }
    bool isWord(uint32_t k, uint32_t op) const {
        uint64_t w = words[k];
        return euLinkOf(w) != EU_LINK_EXTENSION && disDecodeOpcodeKey(&w) == (op >> 20);
    }
    uint32_t reg(uint32_t k, uint32_t at) const { return uint32_t(euField(words[k], at, 8)); }
    // The positions of the copy's exports to an output slot.
    std::vector<uint32_t> exportsTo(uint32_t slot) const {
        std::vector<uint32_t> at;
        for (uint32_t k = 0; k < words.size(); ++k)
            if (isWord(k, EU_EMIT) && (reg(k, 40) & 63) == slot) at.push_back(k);
        return at;
    }
};

TEST(RcmpNeedRecompile, EveryEndOfAVertexProgramKeepsItsMaskedDistances) {
    ThreeEnds t;
    ASSERT_EQ(t.c.result, 1u);
    const uint32_t packed = t.slotOf(63, t.c.info);
    ASSERT_LT(packed, 16u);
    ASSERT_EQ(scmOutputSlotWrites(t.c.ds.get(), packed), 3u);  // one export at each end

    // Clip distance 0 disabled: the mask goes in front of the three exports.
    ASSERT_EQ(t.check(ScmVertexState{}), 1ull << 12);
    ASSERT_TRUE(t.rebuild(ScmVertexState{}));

    // Each export of the packed word in the copy reads it masked: an AND
    // with a move of the bits kept, the cull distance's (bit 1) alone, as
    // clip distance 0 is disabled.
    const std::vector<uint32_t> exports = t.exportsTo(packed);
    EXPECT_EQ(exports.size(), 3u);
    for (uint32_t k : exports) {
        SCOPED_TRACE(testing::Message() << "export at word " << k);
        ASSERT_GE(k, 2u);
        ASSERT_TRUE(t.isWord(k - 1, EU_AND) && t.isWord(k - 2, EU_MOVIMM));
        EXPECT_EQ(t.reg(k, 0), t.reg(k - 1, 40));       // the export reads the AND
        EXPECT_EQ(t.reg(k - 1, 12), t.reg(k - 2, 40));  // which reads the move
        EXPECT_EQ(euField(t.words[k - 2], 0, 32), 0x2u);
    }

    // Each end on the simulated GPU's interpreter, base and copy: bit 0 the
    // clip distance not below zero, bit 1 the cull distance's, bit 8 the
    // clip distance not a number. A lane that returned keeps its end's word.
    std::vector<uint32_t> constants(1024);
    placeImmediates(t.c, constants);
    const struct {
        uint32_t first, second;  // v1.x, v1.y: the ifs that return
        uint32_t base, rebuilt;
    } ends[] = {
        {1, 0, 0x2, 0x2},  // clip -1, cull 2
        {0, 1, 0x1, 0x0},  // clip 2, cull -1
        {0, 0, 0x3, 0x2},  // clip 3, cull 4
    };
    const ScmShaderInfo kept = t.c.info;
    for (const auto& e : ends) {
        SCOPED_TRACE(testing::Message() << "v1 = (" << e.first << ", " << e.second << ")");
        std::vector<uint32_t> inputs(16, 0);
        inputs[4] = e.first;
        inputs[5] = e.second;
        const std::vector<uint32_t> base = runVertexProgram(t.c, constants, inputs);
        ASSERT_FALSE(base.empty());
        EXPECT_EQ(base[packed * 4], e.base);
        t.c.info.code = t.copy.code;
        t.c.info.codeSize = t.copy.codeSize;
        const std::vector<uint32_t> rebuilt = runVertexProgram(t.c, constants, inputs);
        t.c.info.code = kept.code;
        t.c.info.codeSize = kept.codeSize;
        ASSERT_FALSE(rebuilt.empty());
        EXPECT_EQ(rebuilt[packed * 4], e.rebuilt);
    }
}

// The user clip planes go in front of every export of the position, and
// each end of the program has one: the copy must hold the planes' code
// three times, where the room of one left it none.
TEST(RcmpNeedRecompile, UserClipPlanesAtEveryEndOfAVertexProgramFitTheRebuiltCopy) {
    ThreeEnds t;
    ASSERT_EQ(t.c.result, 1u);
    const uint32_t position = t.slotOf(0, t.c.info);
    ASSERT_EQ(scmOutputSlotWrites(t.c.ds.get(), position), 3u);
    // Plane 0 (its coefficients set in the table), the two distances the
    // program writes enabled.
    ScmVertexState vs{};
    vs.state = 1u << 6 | 0x1 | 0x3u << 7;
    ASSERT_EQ(t.check(vs), 1ull << 0);
    EXPECT_EQ(t.c.ds->recompile.extraPatchEntries, 4u * 3);  // each coefficient move at each end
    ASSERT_TRUE(t.rebuild(vs));
    // The plane's distance is exported in front of each position export,
    // and the driver finds every coefficient move of the three.
    uint32_t distance = 64;
    for (uint32_t k = 0; k < t.copy.outputTable.count; ++k)
        if (t.copy.outputTable.entries[k].semantic == 20 && t.copy.outputTable.entries[k].flags == 0x05)
            distance = t.copy.outputTable.entries[k].slot;
    ASSERT_LT(distance, 64u);
    const std::vector<uint32_t> exports = t.exportsTo(distance), positions = t.exportsTo(position);
    ASSERT_EQ(exports.size(), 3u);
    ASSERT_EQ(positions.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_LT(exports[k], positions[k]);
    uint32_t moves = 0;
    for (uint32_t k = 0; k < t.copy.extraCount; ++k)
        moves += static_cast<const ScmConstPatchRecord*>(t.copy.extraTable)[k].kind == 5;
    EXPECT_EQ(moves, 4u * 3);
}

// A vertex program may read sixteen attributes, and each normalized 32-bit
// integer one is converted and scaled in the prologue: two code words an
// attribute and the scale's move, 33 where the fixed room held 32.
TEST(RcmpNeedRecompile, SixteenNormalizedIntegerAttributesFitTheRebuiltCopy) {
    std::string source = "#version 130\n";
    for (int a = 0; a < 16; ++a) source += "in vec4 a" + std::to_string(a) + ";\n";
    source += "void main() {\n    gl_Position = a0";
    for (int a = 1; a < 16; ++a) source += " + a" + std::to_string(a);
    source += ";\n}\n";
    glsltest::StagedProgram program({{glsltest::kVertex, source},
                                     {glsltest::kFragment,
                                      "#version 130\n"
                                      "void main() { gl_FragColor = vec4(1.0); }\n"}});
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    GlCompile c(program.streams[0], true, kGlDefaults);
    ASSERT_EQ(c.result, 1u);
    uint32_t slots = 0;
    for (uint32_t k = 0; k < c.info.inputTable.count; ++k) slots |= 1u << c.info.inputTable.entries[k].slot;
    ASSERT_EQ(slots, 0xFFFFu);

    // Every attribute unsigned normalized.
    ScmVertexState vs{}, vsOut{};
    vs.state = 0x02u << 17;
    vs.unsignedNormInputs = 0xFFFF;
    ScmInstanceRequest req{};
    req.stateRecord = &vs;
    req.keyOut = &vsOut;
    req.instanceInfo = &c.info;
    ASSERT_EQ(scmNeedRecompile(&req, &c.request), 1u);
    EXPECT_EQ(c.ds->recompile.patchMask, 1ull << 2);
    ScmShaderInfo copy{};
    ScmShaderDesc desc{}, target{};
    ScmCreateRequest request = c.request;
    request.shaderDesc = &desc;
    req.targetInfo = &c.info;
    req.instanceInfo = &copy;
    req.targetDesc = &target;
    ASSERT_EQ(scmRecompile(&req, &request), 1u);

    // Each attribute (2^31, 2^30, 0, 2^32 - 1) as fetched, raw: the copy
    // sums sixteen (0.5, 0.25, 0, 1).
    const uint32_t raw[4] = {0x80000000u, 0x40000000u, 0u, 0xFFFFFFFFu};
    std::vector<uint32_t> inputs(64, 0);
    for (uint32_t k = 0; k < c.info.inputTable.count; ++k) {
        const ScmComponentEntry& e = c.info.inputTable.entries[k];
        if (e.reg < inputs.size()) inputs[e.reg] = raw[e.component & 3];
    }
    std::vector<uint32_t> constants(1024);
    placeImmediates(c, constants);
    const ScmShaderInfo kept = c.info;
    c.info.code = copy.code;
    c.info.codeSize = copy.codeSize;
    const std::vector<uint32_t> out = runVertexProgram(c, constants, inputs);
    c.info.code = kept.code;
    c.info.codeSize = kept.codeSize;
    ASSERT_FALSE(out.empty());
    uint32_t position = 64;
    for (uint32_t k = 0; k < c.info.outputTable.count; ++k)
        if (c.info.outputTable.entries[k].semantic == 0) position = c.info.outputTable.entries[k].slot;
    ASSERT_LT(position, 16u);
    const float want[4] = {8.0f, 4.0f, 0.0f, 16.0f};
    for (uint32_t k = 0; k < 4; ++k) {
        float v;
        std::memcpy(&v, &out[position * 4 + k], 4);
        EXPECT_EQ(v, want[k]) << k;
    }
    ScmReleaseRequest rel{&c.client, &desc, nullptr, &copy};
    scmDeleteInstanceInfo(&rel);
    c.ds->shaderInfo = &c.info;
}

}  // namespace
