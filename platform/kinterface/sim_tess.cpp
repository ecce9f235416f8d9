#include "platform/kinterface/sim_tess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <utility>

namespace simgpu {

namespace {

// ---- The tessellator.

// A level clamped as its spacing asks: equal [1, max], fractional odd
// [1, max - 1], fractional even [2, max].
double clampLevel(double f, SimTessSpacing s) {
    const double lo = s == SimTessSpacing::FractionalEven ? 2.0 : 1.0;
    const double hi = s == SimTessSpacing::FractionalOdd ? kSimMaxTessLevel - 1.0 : kSimMaxTessLevel;
    return std::min(std::max(f, lo), hi);
}

// The segments of a clamped level: the integer above it, the odd or even
// one for the fractional spacings, the power of two at or above it for
// power-of-two spacing.
uint32_t roundLevel(double f, SimTessSpacing s) {
    uint32_t n = uint32_t(std::ceil(f));
    if (s == SimTessSpacing::FractionalOdd && n % 2 == 0) ++n;
    if (s == SimTessSpacing::FractionalEven && n % 2 == 1) ++n;
    if (s == SimTessSpacing::PowerOfTwo) {
        uint32_t power = 1;
        while (power < n) power *= 2;
        n = power;
    }
    return std::max(n, 1u);
}

// The places (0 to 1) of the points that divide an edge into n segments at
// clamped level f: equal segments, or for a fractional level n - 2 of
// length 1 / f and two shorter ones of the rest, on either side of the
// middle.
std::vector<double> splits(double f, uint32_t n, SimTessSpacing s) {
    std::vector<double> t(n + 1, 0.0);
    std::vector<double> length(n, 1.0 / n);
    const bool fractional = s == SimTessSpacing::FractionalOdd || s == SimTessSpacing::FractionalEven;
    if (fractional && n >= 2 && f < double(n)) {
        const double full = 1.0 / std::max(f, double(n - 2));
        const double part = std::max(0.0, (1.0 - (n - 2) * full) / 2.0);
        const uint32_t a = n % 2 ? (n - 3) / 2 : n / 2 - 1, b = n % 2 ? (n + 1) / 2 : n / 2;
        for (uint32_t i = 0; i < n; ++i) length[i] = i == a || i == b ? part : full;
    }
    for (uint32_t i = 0; i < n; ++i) t[i + 1] = t[i] + length[i];
    t[n] = 1.0;
    return t;
}

struct Point {
    double u, v;
};

class Builder {
public:
    explicit Builder(SimTessOutput& out) : out_(out) {}

    uint32_t point(Point p) {
        const float u = float(p.u), v = float(p.v);
        uint64_t key;
        uint32_t bu, bv;
        std::memcpy(&bu, &u, 4);
        std::memcpy(&bv, &v, 4);
        key = uint64_t(bu) << 32 | bv;
        const auto found = seen_.find(key);
        if (found != seen_.end()) return found->second;
        const uint32_t index = uint32_t(out_.coords.size() / 2);
        out_.coords.push_back(u);
        out_.coords.push_back(v);
        seen_.emplace(key, index);
        return index;
    }

    // A triangle wound as the patch asks in the (u, v) plane (a triangle
    // of no area keeps its order).
    void triangle(uint32_t a, uint32_t b, uint32_t c, bool clockwise) {
        const float* p = out_.coords.data();
        const double area = (double(p[2 * b]) - p[2 * a]) * (double(p[2 * c + 1]) - p[2 * a + 1]) -
                            (double(p[2 * c]) - p[2 * a]) * (double(p[2 * b + 1]) - p[2 * a + 1]);
        if ((area < 0) != clockwise && area != 0) std::swap(b, c);
        out_.indices.insert(out_.indices.end(), {a, b, c});
    }

private:
    SimTessOutput& out_;
    std::map<uint64_t, uint32_t> seen_;
};

// A ring: its edges as lists of point indices, the end of each the start
// of the next.
using Edge = std::vector<uint32_t>;

// The triangles between an outer and an inner edge of two rings (the inner
// one may be a single point).
void stitch(Builder& b, const Edge& outer, const Edge& inner, bool clockwise) {
    const size_t a = outer.size() - 1, m = inner.size() - 1;
    size_t i = 0, j = 0;
    while (i < a || j < m) {
        const bool outerNext = j == m || (i < a && (i + 0.5) * m < (j + 0.5) * a);
        if (outerNext) {
            b.triangle(outer[i], outer[i + 1], inner[j], clockwise);
            ++i;
        } else {
            b.triangle(outer[i], inner[j + 1], inner[j], clockwise);
            ++j;
        }
    }
}

Edge edgeOf(Builder& b, Point from, Point to, const std::vector<double>& t) {
    Edge e;
    for (double x : t) e.push_back(b.point({from.u + x * (to.u - from.u), from.v + x * (to.v - from.v)}));
    return e;
}

bool discarded(const float* levels, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (!(levels[i] > 0.0f)) return true;
    return false;
}

void triangles(const SimTessPatch& p, Builder& b) {
    const SimTessSpacing s = p.spacing;
    double outer[3];
    uint32_t outerN[3];
    bool allOne = true;
    for (uint32_t k = 0; k < 3; ++k) {
        outer[k] = clampLevel(p.outer[k], s);
        outerN[k] = roundLevel(outer[k], s);
        allOne = allOne && outerN[k] == 1;
    }
    double f = clampLevel(p.inner[0], s);
    uint32_t n = roundLevel(f, s);
    // Barycentric corners as (u, v): u = 1, v = 1, w = 1.
    const Point corner[3] = {{1, 0}, {0, 1}, {0, 0}};
    if (n == 1 && allOne) {
        b.triangle(b.point(corner[0]), b.point(corner[1]), b.point(corner[2]), p.clockwise);
        return;
    }
    // An inner level of one with a greater outer level counts as a little
    // more than one.
    if (n == 1) n = s == SimTessSpacing::FractionalOdd ? 3 : 2;
    // Ring 0's edges: w = 0 (outer level 2), u = 0 (level 0), v = 0 (level 1).
    const uint32_t edgeLevel[3] = {2, 0, 1};
    std::vector<Edge> ring(3);
    for (uint32_t e = 0; e < 3; ++e) {
        const uint32_t k = edgeLevel[e];
        ring[e] = edgeOf(b, corner[e], corner[(e + 1) % 3], splits(outer[k], outerN[k], s));
    }
    const Point centre{1.0 / 3, 1.0 / 3};
    double scale = 1.0;
    for (uint32_t k = 0;; ++k) {
        const uint32_t segments = n - 2 * k;
        // Ring k + 1 lies inside the first division of ring k's edges (at
        // the inner level less 2k).
        const std::vector<double> here = splits(std::max(f - 2.0 * k, 0.0), segments, s);
        scale *= 1.0 - 2.0 * here[1];
        const uint32_t inner = segments - 2;
        Point c[3];
        for (uint32_t e = 0; e < 3; ++e)
            c[e] = {centre.u + scale * (corner[e].u - centre.u), centre.v + scale * (corner[e].v - centre.v)};
        std::vector<Edge> next(3);
        if (inner == 0) {
            const uint32_t middle = b.point(centre);
            for (Edge& e : next) e = {middle};
        } else {
            const std::vector<double> t = splits(std::max(f - 2.0 * (k + 1), 0.0), inner, s);
            for (uint32_t e = 0; e < 3; ++e) next[e] = edgeOf(b, c[e], c[(e + 1) % 3], t);
        }
        for (uint32_t e = 0; e < 3; ++e) stitch(b, ring[e], next[e], p.clockwise);
        if (inner <= 1) {
            if (inner == 1) b.triangle(next[0][0], next[1][0], next[2][0], p.clockwise);
            return;
        }
        ring.swap(next);
    }
}

void quads(const SimTessPatch& p, Builder& b) {
    const SimTessSpacing s = p.spacing;
    double outer[4];
    uint32_t outerN[4];
    bool allOne = true;
    for (uint32_t k = 0; k < 4; ++k) {
        outer[k] = clampLevel(p.outer[k], s);
        outerN[k] = roundLevel(outer[k], s);
        allOne = allOne && outerN[k] == 1;
    }
    double f[2];
    uint32_t n[2];
    for (uint32_t k = 0; k < 2; ++k) {
        f[k] = clampLevel(p.inner[k], s);
        n[k] = roundLevel(f[k], s);
    }
    const Point corner[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    if (n[0] == 1 && n[1] == 1 && allOne) {
        const uint32_t c0 = b.point(corner[0]), c1 = b.point(corner[1]), c2 = b.point(corner[2]),
                       c3 = b.point(corner[3]);
        b.triangle(c0, c1, c3, p.clockwise);
        b.triangle(c1, c2, c3, p.clockwise);
        return;
    }
    for (uint32_t k = 0; k < 2; ++k)
        if (n[k] == 1) n[k] = s == SimTessSpacing::FractionalOdd ? 3 : 2;
    // Ring 0's edges: v = 0 (outer level 1), u = 1 (2), v = 1 (3), u = 0 (0);
    // edges 0 and 2 run along u, 1 and 3 along v.
    const uint32_t edgeLevel[4] = {1, 2, 3, 0};
    std::vector<Edge> ring(4);
    for (uint32_t e = 0; e < 4; ++e) {
        const uint32_t k = edgeLevel[e];
        ring[e] = edgeOf(b, corner[e], corner[(e + 1) % 4], splits(outer[k], outerN[k], s));
    }
    double lo[2] = {0, 0};  // ring k's inset along u and along v
    for (uint32_t k = 0;; ++k) {
        uint32_t inner[2];
        std::vector<double> t[2];
        for (uint32_t d = 0; d < 2; ++d) {
            const uint32_t segments = n[d] - 2 * k;
            const std::vector<double> here = splits(std::max(f[d] - 2.0 * k, 0.0), segments, s);
            lo[d] += (1.0 - 2.0 * lo[d]) * here[1];
            inner[d] = segments - 2;
            t[d] = splits(std::max(f[d] - 2.0 * (k + 1), 0.0), inner[d], s);
        }
        const Point c[4] = {{lo[0], lo[1]}, {1 - lo[0], lo[1]}, {1 - lo[0], 1 - lo[1]}, {lo[0], 1 - lo[1]}};
        std::vector<Edge> next(4);
        for (uint32_t e = 0; e < 4; ++e) {
            const uint32_t d = e % 2;  // 0: along u, 1: along v
            if (inner[d] == 0)
                next[e] = {b.point(c[e])};
            else
                next[e] = edgeOf(b, c[e], c[(e + 1) % 4], t[d]);
        }
        // A ring of no width along one direction joins its two sides.
        if (inner[0] == 0) next[1] = edgeOf(b, c[1], c[2], t[1]), next[3] = edgeOf(b, c[3], c[0], t[1]);
        if (inner[1] == 0) next[0] = edgeOf(b, c[0], c[1], t[0]), next[2] = edgeOf(b, c[2], c[3], t[0]);
        for (uint32_t e = 0; e < 4; ++e) stitch(b, ring[e], next[e], p.clockwise);
        const uint32_t least = std::min(inner[0], inner[1]);
        if (least == 0) return;
        if (least == 1) {
            // One row of quads along the longer side fills the ring.
            const Edge& a = inner[0] == 1 ? next[1] : next[0];
            const Edge& z = inner[0] == 1 ? next[3] : next[2];
            const size_t m = a.size() - 1;
            for (size_t i = 0; i < m; ++i) {
                const uint32_t p0 = a[i], p1 = a[i + 1], q0 = z[m - i], q1 = z[m - i - 1];
                b.triangle(p0, p1, q0, p.clockwise);
                b.triangle(p1, q1, q0, p.clockwise);
            }
            return;
        }
        ring.swap(next);
    }
}

void isolines(const SimTessPatch& p, Builder& b, SimTessOutput& out) {
    // The line count takes equal spacing whatever the patch's spacing.
    const uint32_t lines = roundLevel(clampLevel(p.outer[0], SimTessSpacing::Equal), SimTessSpacing::Equal);
    const double detail = clampLevel(p.outer[1], p.spacing);
    const std::vector<double> t = splits(detail, roundLevel(detail, p.spacing), p.spacing);
    for (uint32_t l = 0; l < lines; ++l) {
        const Edge e = edgeOf(b, {0, double(l) / lines}, {1, double(l) / lines}, t);
        for (size_t i = 0; i + 1 < e.size(); ++i) out.indices.insert(out.indices.end(), {e[i], e[i + 1]});
    }
}

}  // namespace

bool simTessellate(const SimTessPatch& patch, SimTessOutput& out) {
    out = SimTessOutput{};
    const uint32_t outerLevels = patch.domain == SimTessDomain::Quads       ? 4
                                 : patch.domain == SimTessDomain::Triangles ? 3
                                                                            : 2;
    if (discarded(patch.outer, outerLevels)) return false;
    Builder b(out);
    switch (patch.domain) {
    case SimTessDomain::Triangles: triangles(patch, b); break;
    case SimTessDomain::Quads: quads(patch, b); break;
    case SimTessDomain::Isolines:
        isolines(patch, b, out);
        out.perPrimitive = 2;
        break;
    }
    if (patch.points) {
        out.indices.resize(out.coords.size() / 2);
        for (uint32_t i = 0; i < out.indices.size(); ++i) out.indices[i] = i;
        out.perPrimitive = 1;
    }
    return true;
}

// ---- The stages.

namespace {

constexpr uint32_t kStageBlock = 3, kTextureBlock = 10;
constexpr uint32_t kHullCode = 0x59, kDomainCode = 0x5C;            // address (two words), then the code words
constexpr uint32_t kHullConstants = 0x63, kDomainConstants = 0x64;  // constant base in bits 0-8
constexpr uint32_t kHullTextures = 0x14, kDomainTextures = 0x16;    // texture windows (block 10)
constexpr uint32_t kControlPoints = 0x0E;                           // output control points in bits 0-5
constexpr uint32_t kTessellator = 0x14, kFactorLayout = 0x15;
constexpr uint32_t kConstantRegister = 256, kConstantWords = 1024;
constexpr uint32_t kSlots = 64;
// The patches whose hull invocations, and the domain invocations, run as
// lanes at a time at most (euRunStageLanes).
constexpr uint32_t kPatchLanes = 64;
// Input groups of the domain stage's loads and its domain point.
constexpr uint32_t kControlPointGroup = 1, kPatchConstantGroup = 2;
constexpr uint64_t kSgvPrimitiveId = 2, kSgvDomainPoint = 3;

uint32_t bitsOf(uint32_t w, uint32_t lo, uint32_t n) { return (w >> lo) & ((1u << n) - 1); }

float floatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

}  // namespace

struct SimTessellation::Stage {
    const char* name = "";
    const uint8_t* code = nullptr;
    uint32_t codeWords = 0;
    std::shared_ptr<const EuProgram> program;
    std::vector<uint32_t> constants;
    std::vector<SimTexture> textures;
    std::vector<SimSampler> samplers;
    std::unique_ptr<EuTextureUnit> textureUnit;
    EuBuffer scratch;
    uint32_t privateBytes = 0;

    bool read(const SimPipeView& pipe, uint32_t codeRegister, uint32_t constantRegister, uint32_t window,
              SimScratchStage stage, std::string& message) {
        const uint64_t patched = pipe.address(kStageBlock, codeRegister);
        const uint64_t address = patched ? patched
                                         : uint64_t(pipe.reg(kStageBlock, codeRegister)) |
                                               uint64_t(pipe.reg(kStageBlock, codeRegister + 1) & 0xFF) << 32;
        codeWords = pipe.reg(kStageBlock, codeRegister + 2) & 0xFFFF;
        const EuBuffer memory = pipe.memory(address);
        if (!memory.bytes || !codeWords || memory.size < 16ull * codeWords) {
            message = std::string("the ") + name + " stage's code is not in GPU memory";
            return false;
        }
        code = memory.bytes;
        program = euCachedProgram(code, codeWords, simKeepsDenormals(pipe));
        const uint32_t base = kConstantRegister + 4 * (pipe.reg(kStageBlock, constantRegister) & 0x1FF);
        constants.resize(kConstantWords);
        pipe.regs(kStageBlock, base, kConstantWords, constants.data());
        simDecodeStageTextures(pipe, kTextureBlock, window, textures, samplers);
        textureUnit = simMakeTextureUnit(textures, samplers);
        simDecodeStageScratch(pipe, stage, scratch, privateBytes);
        return true;
    }

    // Runs n invocations of the stage, invocation i over ios[i] with its
    // outputs into outputs[i] (kSlots slots each): side by side as lanes
    // (euRunStageLanes) where each has its own private memory or none, then each on
    // alone, in order, from where its lanes left it; false at the first
    // that stops.
    bool invoke(EuGeometryStage* const* ios, uint32_t* const* outputs, uint32_t n, const EuGlobalMemory* global,
                std::vector<EuBuffer>& uavs, std::vector<EuImage>& images, uint64_t& budget, std::string& message) {
        EuGroupSetup g;
        g.code = code;
        g.codeWords = codeWords;
        g.program = program.get();
        g.keepDenormals = euProgramKeepsDenormals(*program);
        g.constants = constants.data();
        g.constantCount = kConstantWords;
        g.outputs = outputs[0];
        g.outputSlots = kSlots;
        g.geometry = ios[0];
        g.uavs = uavs.data();
        g.images = images.data();
        g.uavCount = uint32_t(std::min(uavs.size(), images.size()));
        g.textures = textureUnit.get();
        g.global = global;
        g.scratch = scratch;
        g.privateBytes = privateBytes;
        // The registers are cleared as the code reaches them.
        invocations.assign(n, EuInvocation{EuUnclearedRegisters{}});
        for (EuInvocation& inv : invocations) inv.p[kEuEntryPredicate] = true;
        // With private memory, side by side only where each has a share of
        // its own; else one after another in the first share.
        if (euGiveStageShares(invocations.data(), n, scratch, privateBytes))
            euRunStageLanes(g, invocations.data(), ios, outputs, n, budget);
        for (uint32_t i = 0; i < n; ++i) {
            EuInvocation& inv = invocations[i];
            if (inv.done) continue;
            g.geometry = ios[i];
            g.outputs = outputs[i];
            const EuStatus status = euRunInvocation(g, inv, budget, message);
            if (status == EuStatus::Stopped) return false;
            if (status == EuStatus::Barrier) {
                message = std::string("a barrier in the ") + name + " stage";
                return false;
            }
        }
        return true;
    }

    std::vector<EuInvocation> invocations;  // a run's, kept for the next
};

// One patch's hull invocation: its input control points and the records
// its EMITs close.
class SimTessellation::HullRun : public EuGeometryStage {
public:
    HullRun() { kind = Kind::Hull; }

    bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& value, std::string&) override {
        // A control point past the patch's (a control shader may read
        // gl_in beyond gl_PatchVerticesIn, which is undefined) reads zeros.
        if (vertex >= count) {
            value = 0;
            return true;
        }
        const SimVertexOut& v = points[vertex];
        const size_t at = size_t(slot) * 4 + component;
        value = at < v.slots.size() ? v.slots[at] : 0;
        return true;
    }
    bool groupInput(uint32_t group, uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& value,
                    std::string& message) override {
        if (group != 0) {
            message = "a hull program's load of its own outputs (input group " + std::to_string(group) +
                      ") is not carried out";
            return false;
        }
        return input(vertex, slot, component, value, message);
    }
    bool systemValue(uint64_t which, uint32_t, uint32_t& value) override {
        if (which != kSgvPrimitiveId) return false;
        value = primitiveId;
        return true;
    }
    void emitVertex(uint32_t, const uint32_t*) override {
        keep();
        clear();
    }
    void cut(uint32_t) override {}
    // The slots the program's output reaches (`words` of them) back to zero:
    // the others are never written.
    void clear() { std::fill(slots.begin(), slots.begin() + words, 0u); }
    bool anyWritten() const {
        return std::any_of(slots.begin(), slots.begin() + words, [](uint32_t w) { return w != 0; });
    }
    // The slots as they stand closed into a record (those the output
    // reaches; the domain stage reads a word past a record's as 0): a
    // patch's records take the storage of the patch's before (a draw of a
    // million patches made and freed a record's kilobyte at every close).
    void keep() {
        if (spare.empty()) {
            records.emplace_back(slots.begin(), slots.begin() + words);
            return;
        }
        spare.back().assign(slots.begin(), slots.begin() + words);
        records.push_back(std::move(spare.back()));
        spare.pop_back();
    }
    // The records of the patch before set aside for the next one's.
    void nextPatch() {
        for (std::vector<uint32_t>& r : records) spare.push_back(std::move(r));
        records.clear();
    }

    const SimVertexOut* points = nullptr;
    uint32_t count = 0;
    std::vector<uint32_t> slots = std::vector<uint32_t>(kSlots * 4, 0u);
    size_t words = kSlots * 4;
    std::vector<std::vector<uint32_t>> records;
    std::vector<std::vector<uint32_t>> spare;
};

// The domain invocations of one patch.
class SimTessellation::DomainRun : public EuGeometryStage {
public:
    DomainRun() { kind = Kind::Domain; }

    bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& value, std::string& message) override {
        return groupInput(kControlPointGroup, vertex, slot, component, value, message);
    }
    bool groupInput(uint32_t group, uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& value,
                    std::string& message) override {
        const size_t at = size_t(slot) * 4 + component;
        if (group == kPatchConstantGroup) {
            value = at < patch->size() ? (*patch)[at] : 0;
            return true;
        }
        if (group != kControlPointGroup) {
            message = "a domain program's load of input group " + std::to_string(group) + " is not carried out";
            return false;
        }
        if (vertex >= points) {
            message = "an output control point past the patch's";
            return false;
        }
        value = at < (*records)[vertex].size() ? (*records)[vertex][at] : 0;
        return true;
    }
    bool systemValue(uint64_t which, uint32_t component, uint32_t& value) override {
        if (which == kSgvPrimitiveId) {
            value = primitiveId;
            return true;
        }
        if (which != kSgvDomainPoint || component > 1) return false;
        // 16.16 fixed point.
        value = uint32_t(std::lround(double(coord[component]) * 65536.0));
        return true;
    }
    void emitVertex(uint32_t, const uint32_t*) override {}
    void cut(uint32_t) override {}

    const std::vector<std::vector<uint32_t>>* records = nullptr;
    const std::vector<uint32_t>* patch = nullptr;
    uint32_t points = 0;
    float coord[2] = {};
};

SimTessellation::SimTessellation() = default;
SimTessellation::~SimTessellation() = default;

SimTopology SimTessellation::topology() const {
    if (patch_.points) return SimTopology::Points;
    return patch_.domain == SimTessDomain::Isolines ? SimTopology::Lines : SimTopology::Triangles;
}

bool SimTessellation::setUp(const SimPipeView& pipe, const EuGlobalMemory* global, std::vector<EuBuffer>& uavs,
                            std::vector<EuImage>& images, std::string& message) {
    global_ = global;
    uavs_ = &uavs;
    images_ = &images;
    hull_ = std::make_unique<Stage>();
    domain_ = std::make_unique<Stage>();
    hull_->name = "hull";
    domain_->name = "domain";
    if (!hull_->read(pipe, kHullCode, kHullConstants, kHullTextures, SimScratchStage::Hull, message) ||
        !domain_->read(pipe, kDomainCode, kDomainConstants, kDomainTextures, SimScratchStage::Domain, message))
        return false;
    const uint32_t word = pipe.reg(kStageBlock, kTessellator);
    switch (bitsOf(word, 6, 2)) {
    case 0: patch_.domain = SimTessDomain::Triangles; break;
    case 1: patch_.domain = SimTessDomain::Quads; break;
    case 2: patch_.domain = SimTessDomain::Isolines; break;
    default: message = "the tessellator's domain 3 is not carried out"; return false;
    }
    switch (bitsOf(word, 8, 2)) {
    case 0: patch_.spacing = SimTessSpacing::Equal; break;
    case 1: patch_.spacing = SimTessSpacing::PowerOfTwo; break;
    case 2: patch_.spacing = SimTessSpacing::FractionalOdd; break;
    default: patch_.spacing = SimTessSpacing::FractionalEven; break;
    }
    const uint32_t output = bitsOf(word, 13, 2);
    patch_.points = output == 0;
    patch_.clockwise = output == 3;
    if (output == 1 && patch_.domain != SimTessDomain::Isolines) {
        message = "line output of a triangle or quad domain is not carried out";
        return false;
    }
    factorWords_[0] = pipe.reg(kStageBlock, kFactorLayout);
    factorWords_[1] = pipe.reg(kStageBlock, kFactorLayout + 1);
    // The slots each domain fills: word, slot.
    const uint32_t needed = patch_.domain == SimTessDomain::Quads       ? 6
                            : patch_.domain == SimTessDomain::Triangles ? 4
                                                                        : 2;
    for (uint32_t i = 0; i < needed; ++i)
        if (!((factorWords_[i / 3] >> (8 + 9 * (i % 3))) & 1)) {
            message = "the tessellation factors' layout words name too few factors for the domain";
            return false;
        }
    outputPoints_ = bitsOf(pipe.reg(kStageBlock, kControlPoints), 0, 6);
    if (!outputPoints_) {
        message = "a hull stage of no output control points";
        return false;
    }
    return true;
}

bool SimTessellation::run(const std::vector<SimVertexOut>& vertices, uint32_t patchSize, uint64_t& budget,
                          std::string& message, std::vector<SimVertexOut>& out, bool allSlots) {
    primitives_ = 0;
    patches_.clear();
    if (!patchSize) {
        message = "a draw of patches of no vertices";
        return false;
    }
    const size_t words = 4 * size_t(std::max(1u, euOutputSlotsWritten(*hull_->program, kSlots)));
    const uint32_t kept = allSlots ? kSlots : std::max(1u, euOutputSlotsWritten(*domain_->program, kSlots));
    // The patches go kPatchLanes at a time: their hull invocations as
    // lanes, then the domain invocations of all of them, kPatchLanes at a
    // time, then their primitives in patch order.
    std::vector<HullRun> hulls(kPatchLanes);
    std::vector<SimTessOutput> tess(kPatchLanes);
    std::vector<std::vector<SimVertexOut>> points(kPatchLanes);
    std::vector<DomainRun> domains(kPatchLanes);
    std::vector<uint32_t> slots(size_t(kPatchLanes) * kSlots * 4);
    EuGeometryStage* ios[kPatchLanes];
    uint32_t* outputs[kPatchLanes];
    uint32_t domainPatch[kPatchLanes], domainPoint[kPatchLanes];
    bool drawn[kPatchLanes];
    size_t written = 0;
    const size_t patchCount = vertices.size() / patchSize;
    for (size_t first = 0; first < patchCount; first += kPatchLanes) {
        const uint32_t count = uint32_t(std::min<size_t>(kPatchLanes, patchCount - first));
        for (uint32_t i = 0; i < count; ++i) {
            HullRun& hull = hulls[i];
            hull.words = words;
            hull.points = &vertices[(first + i) * patchSize];
            hull.count = patchSize;
            hull.primitiveId = uint32_t(first + i);
            hull.nextPatch();
            hull.clear();
            ios[i] = &hull;
            outputs[i] = hull.slots.data();
        }
        if (!hull_->invoke(ios, outputs, count, global_, *uavs_, *images_, budget, message)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            HullRun& hull = hulls[i];
            // The output control points, then the patch constants, closed or
            // left in the slots at the end. A control-point phase that writes
            // no outputs closes no records (one record: the patch constants);
            // a patch phase that writes none leaves them zero.
            if (hull.anyWritten()) hull.keep();
            const size_t closed = hull.records.size();
            if (closed == 1 && outputPoints_ > 0)
                hull.records.insert(hull.records.begin(), outputPoints_, std::vector<uint32_t>(kSlots * 4, 0u));
            else if (closed == outputPoints_ && outputPoints_ > 1)
                hull.records.emplace_back(kSlots * 4, 0u);
            if (hull.records.size() != outputPoints_ + 1) {
                message = "the hull stage closed " + std::to_string(closed) + " records for " +
                          std::to_string(outputPoints_) + " output control points";
                return false;
            }
            const std::vector<uint32_t>& constants = hull.records.back();
            auto factor = [&](uint32_t k) {
                const uint32_t w = factorWords_[k / 3], at = 9 * (k % 3);
                const size_t index = size_t(bitsOf(w, at, 6)) * 4 + bitsOf(w, at + 6, 2);
                return index < constants.size() ? floatOf(constants[index]) : 0.0f;
            };
            SimTessPatch p = patch_;
            switch (p.domain) {
            case SimTessDomain::Quads:
                for (uint32_t k = 0; k < 4; ++k) p.outer[k] = factor(k);
                p.inner[0] = factor(4);
                p.inner[1] = factor(5);
                break;
            case SimTessDomain::Triangles:
                for (uint32_t k = 0; k < 3; ++k) p.outer[k] = factor(k);
                p.inner[0] = factor(3);
                break;
            case SimTessDomain::Isolines:
                p.outer[0] = factor(0);
                p.outer[1] = factor(1);
                break;
            }
            drawn[i] = simTessellate(p, tess[i]);
            points[i].resize(drawn[i] ? tess[i].coords.size() / 2 : 0);
        }
        // The domain invocations of the patches, in patch order, a batch
        // at a time.
        uint32_t batch = 0;
        const auto runDomains = [&]() {
            for (uint32_t j = 0; j < batch; ++j) {
                // The slots past those the program's output reaches stay as
                // they started, zero.
                outputs[j] = slots.data() + size_t(j) * kSlots * 4;
                std::fill(outputs[j], outputs[j] + 4 * kept, 0u);
                ios[j] = &domains[j];
            }
            if (!domain_->invoke(ios, outputs, batch, global_, *uavs_, *images_, budget, message)) return false;
            for (uint32_t j = 0; j < batch; ++j) {
                SimVertexOut& v = points[domainPatch[j]][domainPoint[j]];
                v.slots.assign(outputs[j], outputs[j] + 4 * kept);
                for (uint32_t c = 0; c < 4; ++c) v.position[c] = floatOf(outputs[j][c]);
            }
            batch = 0;
            return true;
        };
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t k = 0; k < uint32_t(points[i].size()); ++k) {
                DomainRun& domain = domains[batch];
                domain.records = &hulls[i].records;
                domain.patch = &hulls[i].records.back();
                domain.points = outputPoints_;
                domain.primitiveId = uint32_t(first + i);
                domain.coord[0] = tess[i].coords[2 * k];
                domain.coord[1] = tess[i].coords[2 * k + 1];
                domainPatch[batch] = i;
                domainPoint[batch] = k;
                if (++batch == kPatchLanes && !runDomains()) return false;
            }
        if (batch && !runDomains()) return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!drawn[i]) continue;
            for (uint32_t index : tess[i].indices) {
                if (written == out.size()) out.emplace_back();
                SimVertexOut& v = out[written++];
                const SimVertexOut& from = points[i][index];
                v.slots.assign(from.slots.begin(), from.slots.end());
                std::copy(from.position, from.position + 4, v.position);
                v.edge = from.edge;
            }
            primitives_ += tess[i].indices.size() / tess[i].perPrimitive;
            patches_.insert(patches_.end(), tess[i].indices.size() / tess[i].perPrimitive, uint32_t(first + i));
        }
    }
    out.resize(written);
    return true;
}

}  // namespace simgpu
