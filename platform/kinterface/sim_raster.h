// The fixed-function back half of a draw on the simulated GPU: primitive
// assembly of the vertices the vertex stage left, the viewport transform,
// the scissor, rasterization, interpolation of the vertex outputs into the
// pixel stage's inputs, the pixel stage's EU code per pixel, and the output
// merger into the render-target and depth allocations.
//
// The draw reads its state from the device's register words (the viewport,
// rasteriser, output-merger, depth/stencil, blend, render-target, texture
// and sampler words) through a SimPipeView, so that it stays apart from the
// walk that found the draw packet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kinterface/sim_eu_interp.h"

namespace simgpu {

// One vertex as the vertex stage leaves it: its clip-space position and the
// output slots its invocation wrote with EMIT, four 32-bit components a slot.
struct SimVertexOut {
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint32_t> slots;  // 4 words a slot, slot 0 first
};

// How a draw's vertices make primitives. Strips, loops and fans are taken
// apart here; the vertices come in draw order (indices already resolved).
enum class SimTopology : uint32_t {
    Points,
    Lines,
    LineStrip,
    LineLoop,
    Triangles,
    TriangleStrip,
    TriangleFan,
    LinesAdjacency,
    LineStripAdjacency,
    TrianglesAdjacency,
    TriangleStripAdjacency,
};

// What the draw reads of its device.
class SimPipeView {
public:
    virtual ~SimPipeView() = default;
    // The last value written to a register of a block (0 when never written);
    // register writes loaded from memory count as written.
    virtual uint32_t reg(uint32_t block, uint32_t reg) const = 0;
    // The GPU address the patch list put into the word that wrote a register,
    // or 0 when no patch named that word.
    virtual uint64_t address(uint32_t block, uint32_t reg) const = 0;
    // The bytes from a GPU address to the end of its allocation (null when
    // the address lies in no allocation).
    virtual EuBuffer memory(uint64_t gpuAddress) const = 0;
};

// Rasterizes the primitives of a draw's vertices into the render targets
// the pipe's words bind. Every instruction of the pixel stage takes one from
// budget. False when the draw stopped: message says why (what it wrote so
// far stays written).
bool simRasterizeDraw(const SimPipeView& pipe, SimTopology topology, const SimVertexOut* vertices, uint32_t count,
                      uint64_t& budget, std::string& message);

}  // namespace simgpu
