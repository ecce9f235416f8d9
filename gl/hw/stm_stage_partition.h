// The on-chip storage the geometry-side stages share (the constant-register
// windows of their constant-buffer registers): before a draw each bound
// stage gets a part of it sized by what its current instance declares,
// stacked vertex (or compute), hull, domain, geometry; the pixel stage has
// a storage of its own. The layout is kept in the server and laid
// out again only when a stage needs more room than its part has, so that a
// stage that shrinks keeps its place.
#pragma once

#include <cstdint>

struct CIL2Server_v7q;
struct HwShader;

// Index of the stages in the changed flags.
enum : uint32_t {
    kPartitionStage0 = 0,  // vertex, or compute in compute mode
    kPartitionHull = 1,
    kPartitionDomain = 2,
    kPartitionGeometry = 3,
    kPartitionStages = 4,
};

// A stage's need in units of four dwords: its instance's constant size
// (the same count the stage's constant-count write gives the chip); 0
// without a shader or instance.
uint32_t stmStagePartitionNeed(const HwShader* shader);

// Writes the partition registers at *pos (17 words at most) for the bound
// shaders (each may be null). 1 when the layout was laid out again, with
// changed[i] set for each stage whose offset or size moved (the caller
// writes that stage's state again); 0 when only the sizes were written, the
// flags then untouched. changed may be null.
uint32_t stmPartitionStageResources_v7q(CIL2Server_v7q* server, const HwShader* vertex, const HwShader* hull,
                                        const HwShader* domain, const HwShader* geometry, const HwShader* pixel,
                                        uint8_t changed[kPartitionStages], uint32_t** pos);

// Most words one call writes.
constexpr uint32_t kStagePartitionMaxWords = 17;
