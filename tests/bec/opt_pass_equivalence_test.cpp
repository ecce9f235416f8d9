// Every pass of the optimiser and the scheduler computes what the code
// without them computes: each real stream of tests/bec/streams and each
// token-stream fuzz seed that compiles is compiled with option word 0, with
// each pass bit alone, with the product's default word and with every bit
// on, and run on the simulated GPU; the vertex outputs and pixel values must
// be those of option word 0. Every pair of the passes that rename or move
// registers is compiled in the nightly run (tools/run_nightly.sh runs the
// DISABLED_ suites here).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bec/codegen/eu_encode.h"
#include "bec/codegen/eu_isa_table.h"
#include "core/services/options_block.h"
#include "fuzz/bec/token_stream_compile.h"
#include "gl_compile.h"
#include "platform/kinterface/sim_eu_decode.h"
#include "glsl_frontend_fixture.h"
#include "token_streams.h"

extern "C" uint32_t scmGetImmediateConstants(const ScmDataStruct*, ScmImmediateConstant*, uint32_t);

namespace {

using namespace bectest;

// The bits the data struct keeps of the client's option word.
constexpr uint64_t kKeptOptionBits = 0x6DDAFF72DE7FFEull;

// Web renaming, result forwarding (SFWDD, IFWD), local and global copy
// propagation with scalar-move propagation, scalar merging, local copy
// coalescing, memory-operation scheduling, vector-product factoring, move
// coalescing and input-load hoisting.
constexpr uint32_t kRegisterPasses[] = {2, 5, 6, 7, 11, 12, 43, 44, 48, 50, 51};

// Every run: each pass bit alone, the words that once went wrong, what the
// product runs without a setting (alone and with each pass it leaves off)
// and every bit.
std::vector<uint64_t> optionWords() {
    std::vector<uint64_t> words;
    for (uint32_t b = 0; b < 64; ++b)
        if ((kKeptOptionBits >> b) & 1) words.push_back(1ull << b);
    // Web renaming, dead code, copy and scalar-move propagation and scalar
    // merging together: a vector group read from its x component once took a
    // placement that ran into the next register.
    words.push_back(0x894);
    // Dead code with global copy propagation: a sample's parameters read
    // through copies of pixel inputs.
    words.push_back(0x90);
    words.push_back(kCompilerOptionDefault);
    for (uint32_t b = 0; b < 64; ++b)
        if (((kKeptOptionBits & ~kCompilerOptionDefault) >> b) & 1) words.push_back(kCompilerOptionDefault | 1ull << b);
    if (kCompilerOptionDefault != ~0ull) words.push_back(~0ull);
    return words;
}

// The nightly run adds every pair of the passes that rename or move
// registers.
std::vector<uint64_t> pairWords() {
    std::vector<uint64_t> words;
    for (size_t i = 0; i < std::size(kRegisterPasses); ++i)
        for (size_t j = i + 1; j < std::size(kRegisterPasses); ++j)
            words.push_back(1ull << kRegisterPasses[i] | 1ull << kRegisterPasses[j]);
    return words;
}

enum class Stage { Vertex, Pixel, Geometry, Hull, Other };

struct Program {
    std::string name;
    std::vector<uint32_t> words;
    Stage stage;
};

Stage stageOf(uint32_t version) {
    if ((version >> 16) == 0xFFFE || (version >> 16) == 1) return Stage::Vertex;
    if ((version >> 16) == 0xFFFF || (version >> 16) == 0) return Stage::Pixel;
    if ((version >> 16) == 0xFFFD || (version >> 16) == 2) return Stage::Geometry;
    return Stage::Other;
}

std::vector<uint32_t> fileWords(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The real streams, then the seeds of the two token-stream fuzz targets
// (their first word replaced by the version token the target gives it) that
// are not one of the streams already. Nothing is compiled here, while the
// tests are registered: the first compile of the process sets the back end's
// process-wide allocator, which the tests of the default client kind watch.
std::vector<Program> corpus() {
    namespace fs = std::filesystem;
    std::vector<Program> out;
    std::set<std::vector<uint32_t>> seen;
    auto add = [&](Program p) {
        if (p.words.empty() || seen.count(p.words)) return;
        seen.insert(p.words);
        out.push_back(std::move(p));
    };
    auto sorted = [](const fs::path& dir) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename() != "README.md") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    };
    const fs::path root(VANTA_SOURCE_DIR);
    for (const fs::path& f : sorted(root / "tests/bec/streams")) {
        if (f.extension() != ".bin") continue;
        std::vector<uint32_t> words = fileWords(f);
        if (words.empty()) continue;
        const Stage stage = stageOf(words[0]);
        add({f.stem().string(), std::move(words), stage});
    }
    for (const bool model4 : {false, true}) {
        for (const fs::path& f :
             sorted(root / (model4 ? "fuzz/corpus/sm4_token_stream" : "fuzz/corpus/sm3_token_stream"))) {
            std::vector<uint32_t> words = fileWords(f);
            if (words.empty()) continue;
            words[0] = model4 ? fuzzbec::sm4Version(uint8_t(words[0])) : fuzzbec::sm3Version(uint8_t(words[0]));
            const Stage stage = stageOf(words[0]);
            add({(model4 ? "sm4_" : "sm3_") + f.filename().string(), std::move(words), stage});
        }
    }
    return out;
}

const std::vector<Program>& programs() {
    static const std::vector<Program> all = corpus();
    return all;
}

// Samples answer a value made from their slots and parameters, so that a
// sample of other coordinates gives another result.
class HashTextures : public simgpu::EuTextureUnit {
public:
    bool sample(const simgpu::EuSampleRequest& r, uint32_t out[4], std::string&) override {
        uint32_t h = 0x811C9DC5u ^ (r.texture * 131 + r.sampler * 7 + uint32_t(r.kind));
        for (uint32_t k = 0; k < r.count && k < 12; ++k) h = (h ^ r.params[k]) * 0x01000193u;
        for (uint32_t c = 0; c < 4; ++c) {
            // A float in [0, 1) from the hash, a different one per component.
            const uint32_t bits = 0x3F800000u | ((h >> (c * 3)) & 0x7FFFFF);
            float v;
            std::memcpy(&v, &bits, 4);
            v -= 1.0f;
            std::memcpy(&out[c], &v, 4);
        }
        return true;
    }
};

// Every output slot the simulated GPU keeps: a compatibility program's
// colours sit past the first 16, where a narrower view saw none of them.
constexpr uint32_t kOutputSlots = 64;

// A triangle of three vertices whose inputs are made from their places;
// the emitted vertices and the cuts are kept in order.
class RecordingGeometry : public simgpu::EuGeometryStage {
public:
    explicit RecordingGeometry(std::vector<uint32_t>& log) : log_(log) {}
    bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out, std::string& message) override {
        return placedTriangleInput(vertex, slot, component, out, message);
    }
    void emitVertex(uint32_t stream, const uint32_t* outputs) override {
        log_.push_back(stream);
        log_.insert(log_.end(), outputs, outputs + kOutputSlots * 4);
    }
    void cut(uint32_t stream) override { log_.push_back(0xC0C00000 + stream); }

private:
    std::vector<uint32_t>& log_;
};

struct Outcome {
    bool ended = false;
    std::string message;
    std::vector<uint32_t> values;  // output slots, or the pixel's colours, masks, alpha, depth and discard
    uint64_t executed = 0;         // instructions run, of all invocations
};

// `integers`: the constants are small integers of both signs rather than
// floats, for programs of integer arithmetic.
// A run that has not ended after `budget` instructions of an invocation stops.
constexpr uint64_t kBudget = 800000;

// `laneInputs`: when given, every input register of lane l holds
// laneInputs[l] (a vertex invocation is lane 0), so that lanes part at a
// comparison of an input.
Outcome run(GlCompile& c, Stage stage, bool integers = false, uint64_t budgetOf = kBudget,
            const uint32_t* laneInputs = nullptr) {
    Outcome out;
    std::vector<uint32_t> constants(1024);
    for (uint32_t k = 0; k < constants.size(); ++k)
        constants[k] =
            integers ? uint32_t(k % 2 ? -int32_t(k * 5 + 9) : int32_t(k * 3 + 12)) : 0x3F800000 + (k % 97) * 0x10000;
    // The immediates the back end placed in constant slots, written as the
    // GL driver writes them with the stage's constants.
    ScmImmediateConstant placed[SCM_IMMEDIATE_SLOTS];
    const uint32_t n = std::min(scmGetImmediateConstants(c.ds.get(), placed, SCM_IMMEDIATE_SLOTS), SCM_IMMEDIATE_SLOTS);
    for (uint32_t k = 0; k < n; ++k)
        if (placed[k].slot < constants.size()) constants[placed[k].slot] = placed[k].value;
    std::vector<uint32_t> outputs(kOutputSlots * 4, 0xFFFFFFFF);
    HashTextures textures;
    simgpu::EuGroupSetup g;
    g.code = static_cast<const uint8_t*>(c.info.code);
    g.codeWords = c.codeWords();
    g.constants = constants.data();
    g.constantCount = uint32_t(constants.size());
    g.outputs = outputs.data();
    g.outputSlots = kOutputSlots;
    g.textures = &textures;
    // Private memory of the invocations (arrays too large for registers,
    // spills): a quad's four lanes, 64 KiB each.
    std::vector<uint8_t> scratch(4u << 16);
    auto privateOf = [&](simgpu::EuInvocation& v, uint32_t lane) {
        v.privateMemory = scratch.data() + (lane << 16);
        v.privateBytes = 1u << 16;
    };
    uint64_t budget = budgetOf;
    std::vector<uint32_t> emitted;
    RecordingGeometry geometry(emitted);
    if (stage == Stage::Hull) geometry.kind = simgpu::EuGeometryStage::Kind::Hull;
    if (stage == Stage::Geometry || stage == Stage::Hull) g.geometry = &geometry;
    if (stage != Stage::Pixel) {
        simgpu::EuInvocation inv;
        for (uint32_t k = 0; k < 64; ++k) inv.r[k] = laneInputs ? laneInputs[0] : 0x3F000000 + k * 0x80000;
        inv.p[simgpu::kEuEntryPredicate] = true;
        privateOf(inv, 0);
        out.ended = simgpu::euRunInvocation(g, inv, budget, out.message) == simgpu::EuStatus::Ended;
        out.values = stage == Stage::Geometry || stage == Stage::Hull ? emitted : outputs;
        out.executed = budgetOf - budget;
        return out;
    }
    // Pixels run as a quad, as the raster runs them, so that derivatives
    // (the lane exchanges) are computed; each lane has inputs of its own.
    g.quadSampling = true;
    simgpu::EuInvocation quad[4];
    simgpu::EuPixelOutputs pixel[4];
    for (uint32_t l = 0; l < 4; ++l) {
        for (uint32_t k = 0; k < 64; ++k)
            quad[l].r[k] = laneInputs ? laneInputs[l] : 0x3F000000 + k * 0x80000 + l * 0x3000;
        quad[l].p[simgpu::kEuEntryPredicate] = true;
        quad[l].quadLane = l;
        quad[l].pixel = &pixel[l];
        privateOf(quad[l], l);
    }
    out.ended = true;
    for (bool more = true; more && out.ended;) {
        for (simgpu::EuInvocation& v : quad)
            if (!v.done && !v.exchangePending && !v.samplePending &&
                simgpu::euRunInvocation(g, v, budget, out.message) == simgpu::EuStatus::Stopped)
                out.ended = false;
        bool sampling = false, exchanging = false;
        for (simgpu::EuInvocation& v : quad) {
            if (v.samplePending && out.ended) {
                sampling = true;
                if (!textures.sample(v.sample, v.sampleResult, out.message)) out.ended = false;
                v.samplePending = false;
                v.sampleReady = true;
            }
            exchanging = exchanging || v.exchangePending;
        }
        if (exchanging && !sampling) simgpu::euResolveLaneExchanges(quad);
        more = sampling || exchanging;
    }
    for (const simgpu::EuPixelOutputs& px : pixel) {
        for (uint32_t t = 0; t < 8; ++t) {
            for (uint32_t k = 0; k < 4; ++k) out.values.push_back((px.written[t] >> k) & 1 ? px.colour[t][k] : 0);
            out.values.push_back(px.written[t]);
        }
        out.values.push_back(px.alphaWritten ? px.alpha : 0);
        out.values.push_back(px.depthWritten ? px.depth : 0);
        out.values.push_back(px.discarded);
    }
    out.executed = budgetOf - budget;
    return out;
}

// ps40_sample's loop has no exit (its compiler dropped the break;
// ps40_sample_break is the stream with it): no code of it may end, which a
// short run shows as well as a long one.
constexpr uint64_t kEndlessBudget = 20000;

void compareWords(const Program& p, const std::vector<uint64_t>& words) {
    SCOPED_TRACE(p.name);
    GlCompile plain(p.words, p.stage == Stage::Vertex, kGlDefaults);
    // Seeds the readers refuse (they are there for the fuzzer's error
    // paths) have no code to compare.
    if (p.name.rfind("sm", 0) == 0 && plain.result != 1) GTEST_SKIP() << "refused with option word 0";
    ASSERT_EQ(plain.result, 1u);
    const bool endless = p.name == "ps40_sample";
    const uint64_t budget = endless ? kEndlessBudget : kBudget;
    const Outcome want = p.stage == Stage::Other ? Outcome{} : run(plain, p.stage, false, budget);
    if (p.stage != Stage::Other) {
        EXPECT_EQ(want.ended, !endless) << want.message;
    }
    for (const uint64_t word : words) {
        SCOPED_TRACE(testing::Message() << "option word 0x" << std::hex << word);
        GlCompile c(p.words, p.stage == Stage::Vertex, kGlDefaults, 0, word);
        ASSERT_EQ(c.result, 1u);
        EXPECT_TRUE(c.roundTrips());
        if (p.stage == Stage::Other) continue;
        const Outcome got = run(c, p.stage, false, budget);
        EXPECT_EQ(got.ended, want.ended) << got.message;
        if (want.ended) {
            EXPECT_EQ(got.values, want.values);
        }
    }
}

class PassEquivalence : public ::testing::TestWithParam<size_t> {};
class DISABLED_PassPairEquivalence : public ::testing::TestWithParam<size_t> {};

TEST_P(PassEquivalence, EveryPassComputesWhatOptionWordZeroComputes) {
    compareWords(programs()[GetParam()], optionWords());
}

TEST_P(DISABLED_PassPairEquivalence, EveryPairComputesWhatOptionWordZeroComputes) {
    compareWords(programs()[GetParam()], pairWords());
}

// Programs as the GL driver hands them over, from the GLSL front end: each
// stage of each is compiled with every option word above and run as the
// streams are.
struct GlslProgram {
    const char* name;
    const char* vertex;
    const char* fragment;
    const char* geometry = nullptr;
    bool integers = false;  // constants of integers (see run)
    // A program whose compiles take long runs with the passes it judges
    // only: each alone, with the default word and with every bit.
    std::vector<uint64_t> words = {};
};

const GlslProgram kGlslPrograms[] = {
    // The two parameters of a 1D shadow sample are two pixel inputs divided
    // by w; read through the copies that gathered them, allocation gave both
    // one register.
    {"shadow_1d_projected",
     "#version 110\n"
     "varying vec4 t;\n"
     "void main() { gl_Position = gl_Vertex; t = gl_Vertex * 0.5 + 0.5; }\n",
     "#version 110\n"
     "uniform sampler1DShadow s;\n"
     "varying vec4 t;\n"
     "void main() { gl_FragColor = shadow1D(s, vec3(t.x, 0.0, t.y)); }\n"},
    // An if whose then part is long enough for flattening to jump over it
    // when no lane runs it; the else part's lanes are an AND of the then
    // part's predicate, negated.
    {"jump_over_then_part",
     "#version 150\n"
     "in vec4 p;\n"
     "void main() { gl_Position = p; }\n",
     "#version 150\n"
     "#extension GL_ARB_gpu_shader5 : require\n"
     "uniform b { vec4 v; } k[4];\n"
     "uniform int i, j;\n"
     "out vec4 o;\n"
     "void main() {\n"
     "    if ((int(gl_FragCoord.x) & 3) == 2) o = k[j].v; else o = k[i].v * 0.5;\n"
     "}\n"},
    // A negated uniform vector read through its copies: the FADD of two
    // constants takes one of them through a MOV, which applies no sign.
    {"ceil_of_fragment_position",
     "#version 110\n"
     "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
     "#version 110\n"
     "void main() {\n"
     "    float x = gl_FragCoord.x / 10.0;\n"
     "    gl_FragColor = vec4(ceil(x) / 25.0, -ceil(-x) / 25.0, 0.0, 1.0);\n"
     "}\n"},
    // Four divisions of gl_VertexID by 6 whose quotient corrections local
    // copy propagation turns into a group of predicate moves, which move
    // pairing makes an AND and a SEL by the predicate that always holds;
    // the vertex ID given is a multiple of 6, where the correction counts.
    {"quadrants_of_the_vertex_id",
     "#version 330\n"
     "flat out highp int frag_quadrant_id;\n"
     "void main() {\n"
     "    highp int quadPhase = gl_VertexID % 6;\n"
     "    highp int quadXcoord = int(quadPhase == 1 || quadPhase == 4 || quadPhase == 5);\n"
     "    highp int quadYcoord = int(quadPhase == 2 || quadPhase == 3 || quadPhase == 5);\n"
     "    highp int quadOriginX = (gl_VertexID / 6) % 2;\n"
     "    highp int quadOriginY = (gl_VertexID / 6) / 2;\n"
     "    frag_quadrant_id = gl_VertexID / 6;\n"
     "    gl_Position = vec4(float(quadOriginX + quadXcoord - 1), float(quadOriginY + quadYcoord - 1), 0.0, 1.0);\n"
     "}\n",
     "#version 330\n"
     "flat in highp int frag_quadrant_id;\n"
     "out mediump vec4 o_color;\n"
     "void main() { o_color = vec4(float(frag_quadrant_id)); }\n"},
    {"negated_uniform_distance",
     "#version 110\n"
     "varying vec4 color;\n"
     "uniform vec4 arg0;\n"
     "uniform float tolerance;\n"
     "uniform vec4 expected;\n"
     "void main() {\n"
     "    gl_Position = gl_Vertex;\n"
     "    vec4 result = -arg0;\n"
     "    color = distance(result, expected) <= tolerance ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);\n"
     "}\n",
     "#version 110\n"
     "varying vec4 color;\n"
     "void main() { gl_FragColor = color; }\n"},
    // A geometry program that emits four vertices of constants: the moves
    // that gather each position were paired with its emit.
    {"four_vertices_of_constants",
     "#version 150\n"
     "void main() { }\n",
     "#version 150\n"
     "out vec4 color;\n"
     "void main() { color = vec4(0.0, 1.0, 0.0, 1.0); }\n",
     "#version 150\n"
     "layout(triangles) in;\n"
     "layout(triangle_strip, max_vertices = 4) out;\n"
     "void main() {\n"
     "    gl_Position = vec4(-1, -1, 0, 1); EmitVertex();\n"
     "    gl_Position = vec4(-1, 1, 0, 1); EmitVertex();\n"
     "    gl_Position = vec4(1, -1, 0, 1); EmitVertex();\n"
     "    gl_Position = vec4(1, 1, 0, 1); EmitVertex();\n"
     "}\n"},
    // Point sizes and positions read from the inputs.
    {"geometry_reading_its_inputs",
     "#version 150\n"
     "in vec4 p;\n"
     "out vec4 c;\n"
     "void main() { gl_Position = p; c = p * 0.5; }\n",
     "#version 150\n"
     "in vec4 d;\n"
     "out vec4 color;\n"
     "void main() { color = d; }\n",
     "#version 150\n"
     "layout(triangles) in;\n"
     "layout(points, max_vertices = 3) out;\n"
     "in vec4 c[];\n"
     "out vec4 d;\n"
     "void main() {\n"
     "    for (int i = 0; i < 3; ++i) {\n"
     "        gl_Position = gl_in[i].gl_Position.wzyx;\n"
     "        gl_PointSize = c[i].x + 2.0;\n"
     "        d = c[i] * gl_in[i].gl_Position.x;\n"
     "        EmitVertex();\n"
     "    }\n"
     "}\n"},
    // A supersampled resolve: counted loops of rectangle samples whose
    // coordinates are merged runs once unrolled.
    {"resolve_of_four_samples",
     "#version 120\n"
     "attribute vec2 pos;\n"
     "attribute vec2 texCoord;\n"
     "varying vec2 texCoordVarying;\n"
     "void main() { gl_Position = vec4(pos, 0.0, 1.0); texCoordVarying = texCoord; }\n",
     "#version 120\n"
     "#extension GL_ARB_texture_rectangle : require\n"
     "uniform sampler2DRect samp;\n"
     "varying vec2 texCoordVarying;\n"
     "void main() {\n"
     "    int supersample_factor = 2;\n"
     "    vec4 sum = vec4(0.0);\n"
     "    vec2 pixel = floor(texCoordVarying);\n"
     "    for (int i = 0; i < supersample_factor; ++i)\n"
     "        for (int j = 0; j < supersample_factor; ++j)\n"
     "            sum += texture2DRect(samp, pixel * float(supersample_factor) + vec2(i, j));\n"
     "    gl_FragColor = sum / float(supersample_factor * supersample_factor);\n"
     "}\n"},
    // The downsampling of a 16 x 16 supersampled image: loops too long to
    // unroll, whose rectangle coordinates scale by the texture's size
    // converted and inverted, the same on every iteration.
    {"resolve_of_sixteen_samples_a_side",
     "#version 120\n"
     "attribute vec2 pos;\n"
     "attribute vec2 texCoord;\n"
     "varying vec2 texCoordVarying;\n"
     "void main() { gl_Position = vec4(pos, 0.0, 1.0); texCoordVarying = texCoord; }\n",
     "#version 120\n"
     "uniform sampler2DRect samp;\n"
     "varying vec2 texCoordVarying;\n"
     "void main() {\n"
     "    int supersample_factor = 16;\n"
     "    vec4 sum = vec4(0.0);\n"
     "    vec2 pixel = floor(texCoordVarying);\n"
     "    for (int i = 0; i < supersample_factor; ++i)\n"
     "        for (int j = 0; j < supersample_factor; ++j)\n"
     "            sum += texture2DRect(samp, pixel * float(supersample_factor) + vec2(i, j));\n"
     "    gl_FragColor = sum / float(supersample_factor * supersample_factor);\n"
     "}\n"},
    // Counted loops as our front end writes them (the count copied before
    // the update, one move back into the counter, the limit a constant
    // variable): the inner loop's limit changes between its entries, so only
    // the loop over k may become copies; j is read after its loop.
    {"inner_loops_of_changing_limits",
     "#version 130\n"
     "in vec4 p;\n"
     "out vec4 t;\n"
     "void main() { gl_Position = p; t = p; }\n",
     "#version 130\n"
     "in vec4 t;\n"
     "out vec4 o;\n"
     "void main() {\n"
     "    const int kCount = 5;\n"
     "    int limit = 3;\n"
     "    float s = 0.0, r = 0.0;\n"
     "    int j;\n"
     "    for (int i = 0; i < 3; ++i) {\n"
     "        for (j = 0; j < limit; ++j) s += t.x * float(j + i);\n"
     "        limit = limit + 2;\n"
     "    }\n"
     "    int n = 4;\n"
     "    for (int k = 0; k < n; ++k) r += t.y * float(k * kCount);\n"
     "    o = vec4(s, r, float(j), float(limit));\n"
     "}\n"},
    // The same samples in a loop whose count comes from an input, which
    // stays a loop.
    {"resolve_of_a_varying_count",
     "#version 120\n"
     "attribute vec2 pos;\n"
     "attribute vec2 texCoord;\n"
     "varying vec2 texCoordVarying;\n"
     "void main() { gl_Position = vec4(pos, 0.0, 1.0); texCoordVarying = texCoord; }\n",
     "#version 120\n"
     "uniform sampler2DRect samp;\n"
     "varying vec2 texCoordVarying;\n"
     "void main() {\n"
     "    vec4 sum = vec4(0.0);\n"
     "    vec2 pixel = floor(texCoordVarying);\n"
     "    int n = int(texCoordVarying.x) + 12;\n"
     "    for (int i = 0; i < n; ++i)\n"
     "        sum += texture2DRect(samp, pixel * 16.0 + vec2(i, 0));\n"
     "    gl_FragColor = sum / float(n);\n"
     "}\n"},
    // Loops whose bounds come from an input. y is written in the inner
    // loop only, from what that loop does not change, and read in the outer
    // one before it: the inner loop does not run when i is 1, so the y read
    // at i = 2 is the one made at i = 0, which a copy placed in front of the
    // inner loop would have replaced. a reads b, which the loop writes after
    // it.
    {"invariant_values_of_an_earlier_entry",
     "#version 130\n"
     "in vec4 p;\n"
     "out vec4 t;\n"
     "void main() { gl_Position = p; t = p; }\n",
     "#version 130\n"
     "uniform vec4 u;\n"
     "in vec4 t;\n"
     "out vec4 o;\n"
     "void main() {\n"
     "    int n = int(t.x * 4.0) + 3;\n"
     "    float y;\n"
     "    float s = 0.0, a = 0.0, b = t.y;\n"
     "    for (int i = 0; i < n; ++i) {\n"
     "        if (i > 0) s += y;\n"
     "        int m = i == 1 ? 0 : 2;\n"
     "        for (int j = 0; j < m; ++j) y = u.x * float(i) + 0.25;\n"
     "        a += u.z * b;\n"
     "        b = b * 0.5 + u.w;\n"
     "    }\n"
     "    o = vec4(s, a, b, float(n));\n"
     "}\n"},
    {"derivative_of_a_swizzle",
     "#version 110\n"
     "varying vec4 var;\n"
     "void main() { gl_Position = gl_Vertex; var = gl_Vertex.x * vec4(2, 4, 3, 1) * 20.0; }\n",
     "#version 110\n"
     "varying vec4 var;\n"
     "void main() { gl_FragColor = dFdx(var.ywxz); }\n"},
    {"int64_division",
     "#version 400\n"
     "in vec4 piglit_vertex;\n"
     "void main() { gl_Position = piglit_vertex; }\n",
     "#version 400\n"
     "#extension GL_ARB_gpu_shader_int64 : require\n"
     "uniform i64vec3 arg0;\n"
     "uniform i64vec3 arg1;\n"
     "uniform i64vec3 expected;\n"
     "void main() {\n"
     "    i64vec3 result = arg0 / arg1;\n"
     "    gl_FragColor = result == expected ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(float(result.x), float(result.y), "
     "float(result.z), 1.0);\n"
     "}\n"},
    // An array written in a loop and at indices known only at run time,
    // then read back: its elements are selected by comparisons of the index,
    // which value numbering keeps for the reads, more predicates than the 64
    // virtual numbers.
    {"array_at_run_time_indices",
     "#version 330\n"
     "uniform int k;\n"
     "in vec4 p;\n"
     "out vec4 c0, c1;\n"
     "void main() {\n"
     "    vec4 a[20];\n"
     "    for (int i = 0; i < 20; ++i) a[i] = vec4(i, 2 * i, 3 * i, 4 * i) + p.x * 1000.0;\n"
     "    a[k + 1].y = -1.0;\n"
     "    a[k + 2].zw = vec2(-2.0, -3.0);\n"
     "    c0 = vec4(a[k].xy, a[k + 1].yz);\n"
     "    c1 = a[k + 2];\n"
     "    gl_Position = p;\n"
     "}\n",
     "#version 330\n"
     "in vec4 c0, c1;\n"
     "out vec4 o;\n"
     "void main() { o = c0 + c1; }\n",
     nullptr,
     true,
     {1ull << 6, 1ull << 11, kCompilerOptionDefault}},
    // The same with an array of 64: its selects and the values they choose
    // from do not fit the registers, and spill. Its compiles take long: it
    // runs with the default word, with IFWD forwarding alone (the spilled
    // selects once counted their definitions in the predicate class), with
    // scalar merging alone (a spilled component of a vector read whole was
    // stored from another staging register than its definition wrote) and
    // with scalar merging, dead code and local copy propagation (0x850: a
    // component read alone was reloaded into one staging register and read
    // from another, and a register borrowed for two components of one
    // instruction was saved a second time after the first was reloaded into
    // it).
    {"private_array_at_run_time_indices",
     "#version 330\n"
     "uniform int k;\n"
     "in vec4 p;\n"
     "out vec4 c0, c1;\n"
     "void main() {\n"
     "    vec4 a[64];\n"
     "    for (int i = 0; i < 64; ++i) a[i] = vec4(i, 2 * i, 3 * i, 4 * i) + p.x * 1000.0;\n"
     "    a[k + 1].y = -1.0;\n"
     "    a[k + 2].zw = vec2(-2.0, -3.0);\n"
     "    vec2 yz = a[k + 1].yz;\n"
     "    c0 = vec4(a[k].xy, yz);\n"
     "    c1 = a[k + 2];\n"
     "    gl_Position = p;\n"
     "}\n",
     "#version 330\n"
     "in vec4 c0, c1;\n"
     "out vec4 o;\n"
     "void main() { o = c0 + c1; }\n",
     nullptr,
     true,
     {1ull << 11, 1ull << 12, 0x850, kCompilerOptionDefault}},
    // The same array read and written at its last elements, which the
    // colouring leaves to private memory, with IFWD forwarding: the select
    // that reads an element's earlier value and the move of its new value
    // issue together and stage the element in one borrowed quad (the
    // reader's restore came ahead of the move's store: with dead code, local
    // copies and self-move removal, 0x81850); the read of the earlier value
    // is another web of the register the move defines (the move's store took
    // the read's staging register: with scalar merging, 0x1800); a component
    // read alone from a quad the group staged kept the quad's first register
    // with the save slot of its own (with local copies, 0x1840), and a
    // definition nothing reads was left without a register. k is the first
    // constant, 12: n is 61.
    {"private_array_at_its_last_elements",
     "#version 330\n"
     "uniform int k;\n"
     "in vec4 p;\n"
     "out vec4 c0, c1;\n"
     "void main() {\n"
     "    int n = k + 49;\n"
     "    vec4 a[64];\n"
     "    for (int i = 0; i < 64; ++i) a[i] = vec4(i, 2 * i, 3 * i, 4 * i) + p.x * 1000.0;\n"
     "    a[n + 1].y = -1.0;\n"
     "    a[n + 2].zw = vec2(-2.0, -3.0);\n"
     "    vec2 yz = a[n + 1].yz;\n"
     "    c0 = vec4(a[n].xy, yz);\n"
     "    c1 = a[n + 2];\n"
     "    gl_Position = p;\n"
     "}\n",
     "#version 330\n"
     "in vec4 c0, c1;\n"
     "out vec4 o;\n"
     "void main() { o = c0 + c1; }\n",
     nullptr,
     true,
     {0x81850, 0x1800, 0x1840, kCompilerOptionDefault}},
    // A vertex transform whose four multiply-adds scalar merging makes one
    // each: the input each reads in all four steps goes through a copy of
    // four components, which the reader must read in steps (source B of an
    // FMAD has no bit for one component read by all) and the allocator keep
    // whole.
    {"transform_beside_boolean_sums",
     "#version 110\n"
     "varying vec4 color;\n"
     "struct s { bool x, y, z, w; };\n"
     "void main() {\n"
     "    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;\n"
     "    s t = s(true, bool(42.0), gl_Vertex.x > -20000.0, bool(111));\n"
     "    float r = float(all(bvec4(!t.x, t.y, t.z, t.w))) + float(all(bvec4(t.x, !t.y, t.z, t.w)));\n"
     "    color = vec4(r, float(all(bvec4(t.x, t.y, t.z, t.w))), 0.0, 1.0);\n"
     "}\n",
     "#version 110\n"
     "varying vec4 color;\n"
     "void main() { gl_FragColor = color; }\n"},
    // Counted loops inside a do-while(false) in the arm of an if, the other
    // arm a plain write, once for an arm taken and once for one not taken:
    // the arms' predicates are moved into place in pairs, and the second of
    // two predicate moves, read as a complement, once lost the complement
    // (the else arm ran where the first did and the first where it did).
    {"loops_in_a_do_while_in_an_if_arm",
     "#version 330\n"
     "uniform int x, y, n;\n"
     "in vec4 p;\n"
     "out vec4 c;\n"
     "void main() {\n"
     "    int a = 0, b = 0;\n"
     "    if (x >= 16) { do { for (int i = 0; i < n; i++) a += y; } while (false); } else { a = 5; }\n"
     "    if (y >= 16) { do { for (int i = 0; i < n; i++) b += x; } while (false); } else { b = 7; }\n"
     "    c = vec4(a, b, 0.0, 1.0);\n"
     "    gl_Position = p;\n"
     "}\n",
     "#version 330\n"
     "uniform int x, y, n;\n"
     "in vec4 c;\n"
     "out vec4 o;\n"
     "void main() {\n"
     "    float a = c.x, b = c.y;\n"
     "    if (x >= 16) { do { for (int i = 0; i < n; i++) a += 0.5; } while (false); } else { a = 0.25; }\n"
     "    if (y >= 16) { do { for (int i = 0; i < n; i++) b += 0.5; } while (false); } else { b = 0.75; }\n"
     "    o = vec4(a, b, c.zw);\n"
     "}\n",
     nullptr, true},
    // An integer OR of a NOT of an absolute value, in a pixel program and a
    // geometry program.
    {"or_of_a_not_of_an_absolute_value",
     "#version 330\n"
     "in vec4 piglit_vertex;\n"
     "void main() { gl_Position = piglit_vertex; }\n",
     "#version 330\n"
     "uniform int arg0;\n"
     "uniform ivec2 arg1;\n"
     "out vec4 o;\n"
     "void main() {\n"
     "    ivec2 result = arg0 | ~abs(arg1);\n"
     "    o = vec4(intBitsToFloat(result), intBitsToFloat(abs(arg1)));\n"
     "}\n",
     "#version 330\n"
     "layout(triangles) in;\n"
     "layout(points, max_vertices = 1) out;\n"
     "uniform ivec3 g0;\n"
     "uniform int g1;\n"
     "out vec4 color;\n"
     "void main() {\n"
     "    ivec3 result = g0 | ~abs(g1);\n"
     "    gl_Position = gl_in[0].gl_Position;\n"
     "    color = vec4(intBitsToFloat(result), 1.0);\n"
     "    EmitVertex();\n"
     "}\n",
     true},
};

// Each stage of one program compiled with the words given and run against
// option word 0.
void compareGlslProgram(const GlslProgram& g, const std::vector<uint64_t>& optionWordsToRun) {
    SCOPED_TRACE(g.name);
    std::vector<std::pair<uint32_t, std::string>> sources{{glsltest::kVertex, g.vertex},
                                                          {glsltest::kFragment, g.fragment}};
    if (g.geometry) sources.push_back({glsltest::kGeometry, g.geometry});
    glsltest::StagedProgram program(sources);
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    for (const Stage stage : {Stage::Vertex, Stage::Pixel, Stage::Geometry}) {
        if (stage == Stage::Geometry && !g.geometry) continue;
        SCOPED_TRACE(stage == Stage::Vertex ? "vertex" : stage == Stage::Pixel ? "fragment" : "geometry");
        const bool vertex = stage == Stage::Vertex;
        const std::vector<uint32_t>& words = program.streams[vertex ? 0 : stage == Stage::Pixel ? 1 : 3];
        GlCompile plain(words, vertex, kGlDefaults);
        ASSERT_EQ(plain.result, 1u);
        const Outcome want = run(plain, stage, g.integers);
        ASSERT_TRUE(want.ended) << want.message;
        for (const uint64_t word : optionWordsToRun) {
            SCOPED_TRACE(testing::Message() << "option word 0x" << std::hex << word);
            GlCompile c(words, vertex, kGlDefaults, 0, word);
            ASSERT_EQ(c.result, 1u);
            const Outcome got = run(c, stage, g.integers);
            EXPECT_TRUE(got.ended) << got.message;
            EXPECT_EQ(got.values, want.values);
        }
    }
}

void compareGlslPrograms(bool pairs) {
    for (const GlslProgram& g : kGlslPrograms) {
        // A program of its own words runs them in the every-run test only.
        if (pairs && !g.words.empty()) continue;
        compareGlslProgram(g, pairs ? pairWords() : g.words.empty() ? optionWords() : g.words);
    }
}

TEST(PassEquivalence, GlslProgramsComputeWhatOptionWordZeroComputes) { compareGlslPrograms(false); }

TEST(DISABLED_PassPairEquivalence, GlslProgramsComputeWhatOptionWordZeroComputes) { compareGlslPrograms(true); }

// The resolve's inner loop of 16 samples becomes 16 copies, its outer loop
// stays a loop (copies of it held so many samples that they spilled): about
// 1540 instructions a lane, where the loops ran about 4000 and the outer
// loop's copies 4600.
TEST(LoopInvariants, TheResolveOfSixteenSamplesASideRunsItsSamplesInARow) {
    const GlslProgram* resolve = nullptr;
    for (const GlslProgram& g : kGlslPrograms)
        if (std::string(g.name) == "resolve_of_sixteen_samples_a_side") resolve = &g;
    ASSERT_NE(resolve, nullptr);
    glsltest::StagedProgram program({{glsltest::kVertex, resolve->vertex}, {glsltest::kFragment, resolve->fragment}});
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    GlCompile c(program.streams[1], false, kGlDefaults, 0, kCompilerOptionDefault);
    ASSERT_EQ(c.result, 1u);
    const Outcome got = run(c, Stage::Pixel);
    ASSERT_TRUE(got.ended) << got.message;
    EXPECT_LE(got.executed, 4u * 2000);
}

// A resolve's loop keeps only the work of its own iteration: the texture
// size's conversions and reciprocals leave it (net of the moves allocation
// adds, at least two instructions of each of its at least 12 runs a lane).
TEST(LoopInvariants, TheResolveLoopRunsItsInvariantWorkOncePerEntry) {
    const GlslProgram* resolve = nullptr;
    for (const GlslProgram& g : kGlslPrograms)
        if (std::string(g.name) == "resolve_of_a_varying_count") resolve = &g;
    ASSERT_NE(resolve, nullptr);
    glsltest::StagedProgram program({{glsltest::kVertex, resolve->vertex}, {glsltest::kFragment, resolve->fragment}});
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    constexpr uint64_t kHoisting = 1ull << 53;
    GlCompile kept(program.streams[1], false, kGlDefaults, 0, kCompilerOptionDefault & ~kHoisting);
    GlCompile hoisted(program.streams[1], false, kGlDefaults, 0, kCompilerOptionDefault);
    ASSERT_EQ(kept.result, 1u);
    ASSERT_EQ(hoisted.result, 1u);
    const Outcome before = run(kept, Stage::Pixel), after = run(hoisted, Stage::Pixel);
    ASSERT_TRUE(before.ended) << before.message;
    ASSERT_TRUE(after.ended) << after.message;
    EXPECT_EQ(after.values, before.values);
    EXPECT_LE(after.executed + 4 * 12 * 2, before.executed);
}

// IFWD forwarding (off by default) with self-move removal, memory-operation
// scheduling and local copy propagation pairs the guarded definition of a
// spilled value with the move that writes the complement of its guard, which
// the predicate colouring put in the guard's register: the spill store after
// the pair must not run under the complement.
TEST(IfwdForwarding, TheSpilledArrayWithSelfMovesMemoryOpsAndLocalCopies) {
    for (const GlslProgram& g : kGlslPrograms)
        if (std::string(g.name) == "private_array_at_run_time_indices") compareGlslProgram(g, {0x100000081040ull});
}

// ---- Uniform branches: dead-code elimination with option bit 39 turns the
// ifs whose conditions are the same in every lane into branches that
// flattening keeps; an if whose lanes may part stays predicated code.

constexpr uint64_t kRelabelling = 1ull << 39 | 1ull << 4;

// Lanes whose inputs all hold 0.25 or 1.5: a comparison of an input with
// 1.0 parts them.
constexpr uint32_t kPartingLanes[4] = {0x3E800000, 0x3FC00000, 0x3E800000, 0x3FC00000};

// B instructions in the final code (each code word holds two instructions).
uint32_t plainBranches(const GlCompile& c) {
    uint32_t n = 0;
    for (uint32_t k = 0; k < 2 * c.codeWords(); ++k) n += disDecodeOpcodeKey(c.code() + k) == EU_B >> 20;
    return n;
}

namespace sm3 {
constexpr uint32_t kMov = 1, kAdd = 2, kMul = 5, kDcl = 31, kIf = 40, kIfc = 41, kElse = 42, kEndif = 43, kSetp = 94;
constexpr uint32_t kInput = 1, kConst = 2, kRastOut = 4, kBoolConst = 14, kPredicate = 19;
constexpr uint32_t kGreater = 1, kModNot = 13, kX = 0x00, kY = 0x55;

// dcl v0; mov r0, v0; body; mov oPos, r0.
std::vector<uint32_t> vertex(const std::vector<uint32_t>& body, uint32_t version = tokens::vs(2, 1)) {
    using namespace tokens;
    std::vector<uint32_t> s{version,        sm3Op(kDcl, 2), 0x80000000u,      sm3Dst(kInput, 0),
                            sm3Op(kMov, 2), sm3Dst(0, 0),   sm3Src(kInput, 0)};
    s.insert(s.end(), body.begin(), body.end());
    for (uint32_t w : {sm3Op(kMov, 2), sm3Dst(kRastOut, 0), sm3Src(0, 0), kSm3End}) s.push_back(w);
    return s;
}
}  // namespace sm3

struct BranchCase {
    const char* name;
    std::vector<uint32_t> stream;
    uint32_t relabelled;  // plain branches left with the relabelling on (with the jumps over else parts)
};

std::vector<BranchCase> sm3BranchCases() {
    using namespace tokens;
    using namespace sm3;
    return {
        // An if on a predicate set from the input, beside an if_gt on the
        // input (which makes the program one flattening takes): both part
        // the lanes, neither may jump for all of them. (From model 2 on the
        // reader makes predicated code of an if on a predicate; in a model 1
        // stream it is a branch of its own.)
        {"if_on_a_predicate_of_the_input",
         vertex({sm3Op(kSetp, 3, kGreater),
                 sm3Dst(kPredicate, 0),
                 sm3Src(0, 0, kX),
                 sm3Src(kConst, 0, kX),
                 sm3Op(kIf, 1),
                 sm3Src(kPredicate, 0, kX),
                 sm3Op(kAdd, 3),
                 sm3Dst(0, 0),
                 sm3Src(0, 0),
                 sm3Src(kConst, 1),
                 sm3Op(kElse),
                 sm3Op(kMul, 3),
                 sm3Dst(0, 0),
                 sm3Src(0, 0),
                 sm3Src(kConst, 2),
                 sm3Op(kEndif),
                 sm3Op(kIfc, 2, kGreater),
                 sm3Src(0, 0, kY),
                 sm3Src(kConst, 3, kX),
                 sm3Op(kAdd, 3),
                 sm3Dst(0, 0),
                 sm3Src(0, 0),
                 sm3Src(kConst, 3),
                 sm3Op(kEndif)},
                vs(1, 1)),
         0},
        // Ifs on boolean constants, one negated, and an if_gt of two
        // constants: every lane takes the same way.
        {"ifs_on_constants", vertex({sm3Op(kIf, 1),         sm3Src(kBoolConst, 0, kX),
                                     sm3Op(kAdd, 3),        sm3Dst(0, 0),
                                     sm3Src(0, 0),          sm3Src(kConst, 1),
                                     sm3Op(kElse),          sm3Op(kMul, 3),
                                     sm3Dst(0, 0),          sm3Src(0, 0),
                                     sm3Src(kConst, 2),     sm3Op(kEndif),
                                     sm3Op(kIf, 1),         sm3Src(kBoolConst, 1, kX, kModNot),
                                     sm3Op(kAdd, 3),        sm3Dst(0, 0),
                                     sm3Src(0, 0),          sm3Src(kConst, 3),
                                     sm3Op(kEndif),         sm3Op(kIfc, 2, kGreater),
                                     sm3Src(kConst, 2, kX), sm3Src(kConst, 3, kY),
                                     sm3Op(kMul, 3),        sm3Dst(0, 0),
                                     sm3Src(0, 0),          sm3Src(kConst, 4),
                                     sm3Op(kEndif)}),
         4},
    };
}

// Each case compiled with option word 0 and with the relabelling (alone
// and with the default word) and run for both inputs: the same values, and
// plain branches exactly where the conditions are uniform.
TEST(UniformBranches, OnlyUniformConditionsBecomeBranchesAndEveryLaneComputesTheSame) {
    for (const BranchCase& b : sm3BranchCases()) {
        SCOPED_TRACE(b.name);
        GlCompile plain(b.stream, true, kGlDefaults);
        ASSERT_EQ(plain.result, 1u);
        EXPECT_EQ(plainBranches(plain), 0u) << "flattening made predicated code";
        for (const uint64_t word : {kRelabelling, kCompilerOptionDefault}) {
            SCOPED_TRACE(testing::Message() << "option word 0x" << std::hex << word);
            GlCompile c(b.stream, true, kGlDefaults, 0, word);
            ASSERT_EQ(c.result, 1u);
            EXPECT_EQ(plainBranches(c), b.relabelled);
            for (const uint32_t input : {kPartingLanes[0], kPartingLanes[1]}) {
                const Outcome want = run(plain, Stage::Vertex, false, kBudget, &input);
                const Outcome got = run(c, Stage::Vertex, false, kBudget, &input);
                ASSERT_TRUE(want.ended) << want.message;
                EXPECT_TRUE(got.ended) << got.message;
                EXPECT_EQ(got.values, want.values) << "input 0x" << std::hex << input;
            }
        }
    }
}

// The same rules for programs of the GLSL front end (ifs of model 4), run
// as a quad whose lanes part.
TEST(UniformBranches, GlslIfsOnUniformsBranchAndIfsOnInputsStayPredicated) {
    struct Case {
        const char* name;
        const char* fragment;
        uint32_t relabelled;
    };
    const Case cases[] = {
        {"if_on_an_input",
         "#version 130\n"
         "flat in vec4 c;\n"
         "out vec4 o;\n"
         "void main() { vec4 a = c; if (c.x > 1.0) a = a * 2.0; else a = a - 0.5; o = a; }\n",
         0},
        {"ifs_on_uniforms",
         "#version 130\n"
         "uniform int u;\n"
         "uniform float w;\n"
         "flat in vec4 c;\n"
         "out vec4 o;\n"
         "void main() {\n"
         "    vec4 a = c;\n"
         "    if (u > 3) a = a * 2.0 + w; else a = a - 0.5;\n"
         "    if (w * 2.0 < float(u)) a.y = 7.0;\n"
         "    o = a;\n"
         "}\n",
         3},
        // A loop in an arm: flattening sets up the loop's predicates where a
        // jump over the arm would skip them, so the if stays predicated.
        {"if_on_a_uniform_around_a_loop",
         "#version 130\n"
         "uniform int u;\n"
         "flat in vec4 c;\n"
         "out vec4 o;\n"
         "void main() {\n"
         "    vec4 a = c;\n"
         "    if (u > 3) { for (int i = 0; i < u; ++i) a.x += 0.5; } else a = a - 0.5;\n"
         "    o = a;\n"
         "}\n",
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        glsltest::StagedProgram program({{glsltest::kVertex,
                                          "#version 130\n"
                                          "in vec4 p;\n"
                                          "flat out vec4 c;\n"
                                          "void main() { gl_Position = p; c = p; }\n"},
                                         {glsltest::kFragment, k.fragment}});
        ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
        const std::vector<uint32_t>& words = program.streams[1];
        GlCompile plain(words, false, kGlDefaults);
        ASSERT_EQ(plain.result, 1u);
        const Outcome want = run(plain, Stage::Pixel, true, kBudget, kPartingLanes);
        ASSERT_TRUE(want.ended) << want.message;
        if (std::string(k.name) == "if_on_an_input") {
            // The lanes did part: 0.25 - 0.5 in lanes 0 and 2, 1.5 * 2 in
            // lanes 1 and 3 (each lane's first colour component).
            constexpr size_t kLaneValues = 8 * 5 + 3;
            ASSERT_EQ(want.values.size(), 4 * kLaneValues);
            for (size_t l = 0; l < 4; ++l) EXPECT_EQ(want.values[l * kLaneValues], l & 1 ? 0x40400000u : 0xBE800000u);
        }
        for (const uint64_t word : {kRelabelling, kCompilerOptionDefault}) {
            SCOPED_TRACE(testing::Message() << "option word 0x" << std::hex << word);
            GlCompile c(words, false, kGlDefaults, 0, word);
            ASSERT_EQ(c.result, 1u);
            EXPECT_EQ(plainBranches(c), k.relabelled);
            const Outcome got = run(c, Stage::Pixel, true, kBudget, kPartingLanes);
            EXPECT_TRUE(got.ended) << got.message;
            EXPECT_EQ(got.values, want.values);
        }
    }
}

// A control shader runs its phases as loops over their instances, a patch
// to a lane: every lane counts the same instances, so the test that leaves
// the control points' loop is a uniform branch and stays a jump through
// flattening (the phases are subroutines). The records the program emits
// are those of option word 0 either way.
TEST(UniformBranches, TheControlPointLoopOfAHullProgramLeavesByAJump) {
    glsltest::StagedProgram program(
        {{glsltest::kVertex,
          "#version 400\n"
          "in vec4 p;\n"
          "out vec4 v;\n"
          "void main() { gl_Position = p; v = p; }\n"},
         {glsltest::kTessControl,
          "#version 400\n"
          "layout(vertices = 3) out;\n"
          "in vec4 v[];\n"
          "out vec4 w[];\n"
          "patch out vec4 q;\n"
          "void main() {\n"
          "    w[gl_InvocationID] = v[gl_InvocationID] * float(gl_InvocationID + 1);\n"
          "    q = v[0] + v[2];\n"
          "    gl_TessLevelOuter = float[4](1.0, 2.0, 3.0, 4.0);\n"
          "    gl_TessLevelInner = float[2](5.0, 6.0);\n"
          "}\n"},
         {glsltest::kTessEvaluation,
          "#version 400\n"
          "layout(triangles) in;\n"
          "in vec4 w[];\n"
          "patch in vec4 q;\n"
          "void main() { gl_Position = w[0] * gl_TessCoord.x + w[1] * gl_TessCoord.y + q; }\n"},
         {glsltest::kFragment,
          "#version 400\n"
          "out vec4 c;\n"
          "void main() { c = vec4(1.0); }\n"}});
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    const std::vector<uint32_t>& words = program.streams[4];
    GlCompile plain(words, false, kGlDefaults);
    ASSERT_EQ(plain.result, 1u);
    const Outcome want = run(plain, Stage::Hull);
    ASSERT_TRUE(want.ended) << want.message;
    ASSERT_FALSE(want.values.empty());
    const uint32_t before = plainBranches(plain);
    for (const uint64_t word : {kRelabelling, kCompilerOptionDefault}) {
        SCOPED_TRACE(testing::Message() << "option word 0x" << std::hex << word);
        GlCompile c(words, false, kGlDefaults, 0, word);
        ASSERT_EQ(c.result, 1u);
        // The loop's exit stays a branch where flattening made it predicated.
        EXPECT_EQ(plainBranches(c), before + 1);
        const Outcome got = run(c, Stage::Hull);
        EXPECT_TRUE(got.ended) << got.message;
        EXPECT_EQ(got.values, want.values);
    }
}

// Patches packed into the lanes of a thread: each lane of a patch has an
// instance id of its own, and at the loop's last pass some lanes of a patch
// leave while others stay. That exit stays predicated.
TEST(UniformBranches, TheControlPointLoopOfPackedPatchesStaysPredicated) {
    // 32 control points of eight registers each: sixteen lanes a patch on
    // threads of 32 lanes, which take the 32 points in two passes.
    std::string outputs, writes;
    for (char c = 'a'; c <= 'h'; ++c) {
        outputs += std::string("out vec4 ") + c + "[];\n";
        writes += std::string("    ") + c + "[gl_InvocationID] = v[gl_InvocationID] + float(" +
                  std::to_string(c - 'a') + ");\n";
    }
    glsltest::StagedProgram program(
        {{glsltest::kVertex, "#version 400\nin vec4 p;\nout vec4 v;\nvoid main() { gl_Position = p; v = p; }\n"},
         {glsltest::kTessControl, "#version 400\nlayout(vertices = 32) out;\nin vec4 v[];\n" + outputs +
                                      "void main() {\n" + writes +
                                      "    gl_TessLevelOuter = float[4](1.0, 2.0, 3.0, 4.0);\n"
                                      "    gl_TessLevelInner = float[2](5.0, 6.0);\n}\n"},
         {glsltest::kTessEvaluation,
          "#version 400\nlayout(triangles) in;\nin vec4 a[];\nvoid main() { gl_Position = a[0] * gl_TessCoord.x; }\n"},
         {glsltest::kFragment, "#version 400\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"}});
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    const std::vector<uint32_t>& words = program.streams[4];
    constexpr uint32_t kLaneLog = 5;
    GlCompile plain(words, false, kGlDefaults, 0, 0, 0, kLaneLog);
    ASSERT_EQ(plain.result, 1u);
    for (const uint64_t word : {kRelabelling, kCompilerOptionDefault}) {
        SCOPED_TRACE(testing::Message() << "option word 0x" << std::hex << word);
        GlCompile c(words, false, kGlDefaults, 0, word, 0, kLaneLog);
        ASSERT_EQ(c.result, 1u);
        EXPECT_EQ(plainBranches(c), plainBranches(plain));
    }
}

std::string programName(const ::testing::TestParamInfo<size_t>& info) {
    std::string n = programs()[info.param].name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Corpus, PassEquivalence, ::testing::Range<size_t>(0, programs().size()), programName);
INSTANTIATE_TEST_SUITE_P(Corpus, DISABLED_PassPairEquivalence, ::testing::Range<size_t>(0, programs().size()),
                         programName);

}  // namespace

namespace {

// The unrolled writes of array_at_run_time_indices end in a group of three
// that spreads a MOVC over an output write: an immediate goes through SFWDD
// to the emit, and a move of another value takes the free fields. The
// simulated GPU takes the word apart into the three instructions (the runs
// of every word are GlslProgramsComputeWhatOptionWordZeroComputes').
TEST(PassEquivalence, AnEmitTakesASpreadMovcInTheArrayProgram) {
    const GlslProgram* g = nullptr;
    for (const GlslProgram& p : kGlslPrograms)
        if (std::string(p.name) == "array_at_run_time_indices") g = &p;
    ASSERT_NE(g, nullptr);
    glsltest::StagedProgram program({{glsltest::kVertex, g->vertex}, {glsltest::kFragment, g->fragment}});
    ASSERT_EQ(program.linkStatus, 1u) << program.compileLog << program.linkLog;
    GlCompile c(program.streams[0], true, kGlDefaults, 0, ~0ull);
    ASSERT_EQ(c.result, 1u);
    const uint8_t* code = static_cast<const uint8_t*>(c.info.code);
    uint32_t found = 0;
    for (uint32_t w = 0; w < c.codeWords(); ++w) {
        uint64_t lo, hi;
        std::memcpy(&lo, code + 16ull * w, 8);
        std::memcpy(&hi, code + 16ull * w + 8, 8);
        // Both halves in use with PM (bit 119) set: a spread triple.
        if (!euField(lo, 32, 8) || !euField(hi, 32, 8) || !euField(hi, 119 - 64, 1)) continue;
        simgpu::EuInstr in[3];
        const char* why = nullptr;
        ASSERT_EQ(simgpu::euSplitCombined(lo, hi, in, &why), 3u) << "code word " << w << ": " << (why ? why : "");
        if (std::string(in[1].name()) != "EMIT") continue;
        ++found;
        EXPECT_EQ(in[0].field(oclasm::euField("L_DST")), 245u);   // the first writes SFWDD
        EXPECT_EQ(in[1].field(oclasm::euField("H_SRC0")), 245u);  // which the emit writes out
        EXPECT_STREQ(in[2].name(), "MOVC");
    }
    EXPECT_GT(found, 0u);
}

}  // namespace
