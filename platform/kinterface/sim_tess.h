// Tessellation on the simulated GPU: the hull stage, the fixed-function
// tessellator and the domain stage of a draw of patches.
//
// The hull program runs once a patch (one invocation: the chip packs no
// patches into the lanes of a thread here; a program that asks for them, by
// ENUM, stops). It reads the patch's input control points, the vertex
// stage's output slots, with input loads of group 0, and hands its results
// on with EMIT: an EMIT marked as the end (EMIT_VE) closes a record, the
// output slots written since the last one. The first records are the output
// control points (their count in bits 0-5 of block 3 register 0x0E); what
// follows them, closed or not when the program ends, is the patch constants.
// A control-point phase that writes no outputs closes no records: a single
// record is the patch constants, the control points then all zero.
// The tessellator word (block 3 register 0x14) gives the domain (bits 6-7:
// 0 triangles, 1 quads, 2 isolines), the spacing (bits 8-9: 0 equal, 1
// power of two, 2 fractional odd, 3 fractional even) and the output (bits
// 13-14: 0 points, 1 lines, 3 clockwise and 2 counter-clockwise
// triangles); the two layout
// words at 0x15 and 0x16 where the factors lie among the patch constants
// (three slots a word: register in bits 0-5, 9-14, 18-23, component in
// bits 6-7, 15-16, 24-25, each slot present with bit 8, 17, 26): quads
// the outer levels of the edges u = 0, v = 0, u = 1, v = 1 and the inner
// levels of u and v; triangles the outer levels of the edges u = 0, v = 0,
// w = 0 and the inner level; isolines the line count and the segments of a
// line.
//
// The tessellator follows GL's rules of primitive generation: levels
// clamped and rounded by the spacing (power-of-two spacing: equal
// segments, their count the power of two at or above the level), a patch
// with an outer level of 0 or less (or NaN) discarded, concentric rings of the inner levels, the outer
// ring divided by the outer levels, fractional levels as n - 2 equal
// segments and two shorter ones, which lie on either side of the edge's
// middle; triangles wound by the output's order in the (u, v) plane.
//
// The domain program runs once for each distinct point the tessellator
// makes, its domain point (system value 3) two 16.16 fixed-point
// coordinates, the hull's output control points in input group 1 and the
// patch constants in group 2; its output slots make the vertex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/kinterface/sim_eu_interp.h"
#include "platform/kinterface/sim_raster.h"

namespace simgpu {

enum class SimTessDomain : uint32_t { Triangles, Quads, Isolines };
enum class SimTessSpacing : uint32_t { Equal, FractionalOdd, FractionalEven, PowerOfTwo };

// The chip's largest tessellation level (GL_MAX_TESS_GEN_LEVEL).
constexpr float kSimMaxTessLevel = 64.0f;

struct SimTessPatch {
    SimTessDomain domain = SimTessDomain::Triangles;
    SimTessSpacing spacing = SimTessSpacing::Equal;
    bool clockwise = false;
    bool points = false;  // point mode: each distinct point once
    float outer[4] = {};
    float inner[2] = {};
};

// The points of a tessellated patch, (u, v) each (a triangle's w is
// 1 - u - v), and its primitives: `perPrimitive` indices into the points
// each (1 points, 2 lines, 3 triangles).
struct SimTessOutput {
    std::vector<float> coords;  // u, v of point i at 2i, 2i + 1
    std::vector<uint32_t> indices;
    uint32_t perPrimitive = 3;
};

// Tessellates one patch; false when its levels discard it (out then empty).
bool simTessellate(const SimTessPatch& patch, SimTessOutput& out);

// The hull and domain stages of a draw, from the pipe's words.
class SimTessellation {
public:
    SimTessellation();
    ~SimTessellation();
    SimTessellation(const SimTessellation&) = delete;
    SimTessellation& operator=(const SimTessellation&) = delete;

    // Reads the two programs, their constants, textures and scratch, and
    // the tessellator's words. False (message set) for a set-up the
    // simulated GPU cannot run.
    bool setUp(const SimPipeView& pipe, const EuGlobalMemory* global, std::vector<EuBuffer>& uavs,
               std::vector<EuImage>& images, std::string& message);
    // Runs the patches of `patchSize` vertices each that `vertices` holds
    // (a partial patch at the end is dropped) and writes the domain
    // vertices of their primitives into `out` in place of what it held (its
    // records' buffers taken again, so that a draw like the one before
    // allocates nothing), as a list of topology(). False
    // (message set) when a stage stopped. Each domain vertex keeps every
    // output slot with allSlots (stream output reads them all), else the
    // slots the domain program's output writes reach (the geometry stage
    // and the rasterizer read a slot a vertex lacks as 0).
    bool run(const std::vector<SimVertexOut>& vertices, uint32_t patchSize, uint64_t& budget, std::string& message,
             std::vector<SimVertexOut>& out, bool allSlots = true);
    SimTopology topology() const;
    // Primitives of the last run, and the patch (its primitive id) of each.
    uint64_t primitives() const { return primitives_; }
    const std::vector<uint32_t>& primitivePatches() const { return patches_; }

private:
    struct Stage;
    class HullRun;
    class DomainRun;
    std::unique_ptr<Stage> hull_, domain_;
    const EuGlobalMemory* global_ = nullptr;
    std::vector<EuBuffer>* uavs_ = nullptr;
    std::vector<EuImage>* images_ = nullptr;
    SimTessPatch patch_;
    uint32_t factorWords_[2] = {};
    uint32_t outputPoints_ = 0;
    uint64_t primitives_ = 0;
    std::vector<uint32_t> patches_;
};

}  // namespace simgpu
