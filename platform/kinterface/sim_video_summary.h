// A summary of the video engines' submissions for tests that run a whole
// program over the simulated GPU (ffmpeg, for instance) and cannot ask the
// test interface: when VANTA_SIM_VIDEO_SUMMARY names a file, each accepted
// submission of engine 7 or 8 appends one line to it:
//   engine=7 kind=3 fetches=0:1544,1664:233
// kind is the codec kind the submission writes into register 3 (of unit 0,
// or of unit 1 for the encode jobs, which program unit 1 only), fetches the
// slice fetches in command order, each the byte offset inside the bitstream
// allocation and the byte count the engine reads. Each submission of the
// VPP (engine 9) appends its register program:
//   engine=9 regs=<269 registers in hex> patches=0:89:0,5:90:0 flush=1
// patches lists each patched register with its patch kind and the byte
// offset inside the allocation; flush says whether the compression flush
// follows the program.
#pragma once

#include <cstdint>

namespace simgpu {

struct Submission;

void recordVideoSummary(const Submission& sub);

}  // namespace simgpu
