// What the chip supports for multisampling: the sample counts of a format
// on a target (glGetInternalformativ, and the driver's own limits for
// multisample renderbuffers, textures and framebuffer completeness) and the
// fixed position of each sample of the chip's patterns (glGetMultisamplefv).
// The answers follow the format's description, the context's API, version
// and sample limits, and the shared-exponent extension only.
#pragma once

#include <cstdint>

struct DriverHookTable;
struct GLContext;

// GL_SAMPLES: up to count sample counts, largest first; GL_NUM_SAMPLE_COUNTS:
// how many there are. The other pnames of the internal-format query write
// nothing (the GL side answers them); any other records GL_INVALID_ENUM.
void hwQueryInternalFormat(GLContext* context, uint32_t target, uint32_t formatIndex, uint32_t pname, int32_t count,
                           int64_t* results);
// The same answers in 32-bit words, without GL ES 3.1's integer-format
// limit. No GL command reaches it.
void hwGetFormatSampleCounts(GLContext* context, uint32_t target, uint32_t formatIndex, uint32_t pname, int32_t count,
                             int32_t* results);
// x then y of sample index of a samples-sample pattern (1, 2, 4, 8, 16), in
// pixel units; nothing for other counts or an index past the pattern.
void hwGetSamplePosition(GLContext* context, uint32_t index, float* position, int32_t samples);

void hwFillFormatQueryHooks(DriverHookTable* table);
