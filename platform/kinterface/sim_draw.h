// The front half of a draw on the simulated GPU: the draw packet (opcode 7)
// with its direct, indexed, indirect and stream-output forms; the vertex
// fetch through the element words (block 10 registers 0xA0 on: format in
// bits 0-8, offset in 10-20, buffer in 21-25, instanced in bit 26, the
// divisor at 0xC0 on) and the vertex buffers' words (block 10: the address
// at 0x10 + 4b, the byte offset at 0x22 + 4b, the stride at 0x23 + 4b); the
// vertex stage's code per vertex (block 3: code address at 0x56 and 0x57,
// code words at 0x58, input count in bits 6-11 of 0x0B, constants from
// register 256 + 4 x the constant base on), input i in registers 4i to
// 4i + 3; and the stream output of the vertices' output slots (block 21:
// enables at 0, per buffer d the address at 8 + 12d, the size at 10 + 12d,
// the stride at 11 + 12d and the write offset at 12 + 12d, the per-stream
// component entries at 72 + 96s; block 3: each output register's slot at
// 0x21 on and its component mask at 0x30 on). A draw with stream output
// on is the capture pass and rasterizes nothing; any other draw hands its
// vertices to the back half (sim_raster.h). Both count their primitives into
// the counter registers the query packets copy (sim_exec.h): the capture
// pass stream 0's primitives needed and written (block 21 from 0x38), any
// other draw the primitives-generated statistic (block 24 register 8).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/kinterface/sim_raster.h"

namespace simgpu {

// What a draw reads and changes of its device beyond the pipe view.
class SimDrawPipe : public SimPipeView {
public:
    // The GPU address the patch list put at word k of the draw packet, 0
    // when none.
    virtual uint64_t packetAddress(size_t k) const = 0;
    // A register the chip changes itself: the stream output's write offsets.
    virtual void setReg(uint32_t block, uint32_t reg, uint32_t value) = 0;
};

// Words of the draw packet whose header is w[0], or 0 when the packet runs
// past the available words.
size_t drawPacketWords(const uint32_t* w, size_t available);

// Carries out one draw packet. Every vertex-stage instruction takes one from
// budget. False when the draw stopped (message says why); what it wrote so
// far stays written. With wroteNothing, whether the draw changed no memory
// (no pixel, sample, stream output or store: only its counters), so that the
// same draw over the same state and memory would change nothing either.
bool runDraw(const uint32_t* packet, size_t words, SimDrawPipe& pipe, uint64_t& budget, std::string& message,
             bool* wroteNothing = nullptr);

// Counts of the draws carried out since the last reset (all their vertices
// run) and of the vertices captured by stream output.
struct DrawCounts {
    uint32_t draws = 0;
    uint64_t vertices = 0;
    uint64_t captured = 0;
};
DrawCounts& drawCounts();

}  // namespace simgpu
