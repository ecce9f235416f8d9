// Where a linked program's interface lives in the token streams: the one
// contract that binds each stage's tokens to the link information the driver
// reads. A uniform row r is element r of constant buffer 0 (one 16-byte row
// per scalar or vector element and per matrix column); sampler slot n is
// texture and sampler register n; attribute register k is input v k; a
// varying has the same register in the vertex outputs and the fragment
// inputs; fragment output location n is output o n. Uniform block k (its
// elements in order) is constant buffer k + 1; storage blocks, then
// atomic-counter buffers, are unordered access views from u0, read and
// written as raw buffers at their members' byte offsets; image uniforms are
// typed views after them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace glslang {
class TType;
}

namespace glslfe {

// Registers of the built-in interface. The vertex position is output 0 and
// the fragment position input 0, so that generic varyings start at 1 on
// both sides.
constexpr uint32_t kPositionRegister = 0;
constexpr uint32_t kFirstVaryingRegister = 1;
// Registers after the last varying (`varyingEnd`): the point size (and the
// front-facing input of the fragment stage) at varyingEnd itself, then the
// layer, the viewport index and the primitive id a stage hands on, then the
// point coordinate the rasteriser gives the fragment stage, then the clip
// distances: distance k in component k mod 4 of the register k / 4 after
// the first, on both sides, and the cull distances in the same two
// registers from their last component down.
constexpr uint32_t kLayerAfterVaryings = 1, kViewportAfterVaryings = 2, kPrimitiveIdAfterVaryings = 3,
                   kPointCoordAfterVaryings = 4, kClipDistanceAfterVaryings = 5;
// The components of the two registers of clip and cull distances.
constexpr uint32_t kClipCullPlaces = 8;
// The fragment stage's sample inputs the rasteriser gives, after the two
// registers of clip distances: the sample index, the sample's position in
// the pixel and the coverage mask.
constexpr uint32_t kSampleIdAfterVaryings = 7, kSamplePositionAfterVaryings = 8, kSampleMaskInAfterVaryings = 9;
// The layer and the viewport index the stage feeding the rasterizer writes
// are also handed on as plain flat varyings in the registers after those,
// which the fragment stage reads: the rasterizer takes the system values
// for itself.
constexpr uint32_t kLayerCopyAfterVaryings = 10, kViewportCopyAfterVaryings = 11;
// Whether a fragment invocation is a helper of its quad, which the
// rasteriser gives in the register after the copies.
constexpr uint32_t kHelperAfterVaryings = 12;
// The colours the draw buffers hold where the pixel is (framebuffer fetch),
// which the chip delivers for the fragment stage: draw buffer k's in the
// register k after the helper's, below the back end's pixel specials.
constexpr uint32_t kTargetColourAfterVaryings = 13, kTargetColourRegistersEnd = 48, kTargetColours = 8;
// The global of the compiler's own that gl_LastFragData is read through.
constexpr const char* kLastFragDataGlobal = "glslfeLastFragData";
// The back end's input and output registers of a stage, and the end of the
// varyings that leaves room for the registers after them. Varyings that
// would pass it share registers: rows of 32-bit values of one interpolation
// each at the next components that hold it whole.
constexpr uint32_t kStageRegisters = 53, kVaryingRegistersEnd = kStageRegisters - kHelperAfterVaryings - 1;
// Where the fixed-function vertex stage writes the built-in varyings: the
// primary and secondary colours (the back colours in the register after
// each), the texture coordinates of units 0-7 and the fog coordinate. A
// program with only a fragment stage reads them there.
constexpr uint32_t kFixedColorRegister = 19, kFixedSecondaryColorRegister = 21, kFixedTexCoordRegister = 23,
                   kFixedFogRegister = 31, kFixedRegistersEnd = 32;
// The state uniform a fragment program that picks between the front and back
// colours reads: all bits set while GL_VERTEX_PROGRAM_TWO_SIDE is enabled.
constexpr const char* kTwoSideUniform = "gl_VertexProgramTwoSide";
constexpr uint32_t kTwoSideStateKind = 206;
// The clip planes (gl_ClipPlane entries, the driver's GL_MAX_CLIP_PLANES)
// a program that writes gl_ClipVertex computes a clip distance for; the
// enabled planes choose among the distances.
constexpr uint32_t kClipVertexPlanes = 8;
// Patch constants of a tessellation control shader: the four outer levels
// (the components of one register), the two inner ones (the first two of
// the next), then the program's own patch outputs.
constexpr uint32_t kOuterLevelRegister = 0, kInnerLevelRegister = 1, kFirstPatchRegister = 2;
// The patch-constant registers the back end writes and reads, the levels'
// among them.
constexpr uint32_t kPatchRegisters = 32;

// Stages of a program, in the link order.
constexpr int kLayoutStages = 6;
// The rows of uniform storage a stage's code reads directly (the constant
// registers of the chip, 1,024 components).
constexpr uint32_t kDirectUniformRows = 256;
// The bank of a stage whose uniforms take more rows than those (arrays take
// a row an element, so a stage within its 1,024 components may take up to
// 1,024 rows): past the banks of the 14 uniform blocks a stage may read.
// The back end reads the rows of such a bank past the constant file through
// the stage's constant buffer, at fixed and at run-time indices alike; rows
// of bank 0 past it it reads only at run-time indices.
constexpr uint32_t kHighUniformBank = 15;

struct BufferPlace {
    uint32_t reg = 0;    // constant buffer or unordered access view of element 0
    uint32_t count = 1;  // elements of an array of blocks
    uint32_t size = 0;   // bytes of one element
};

struct CounterPlace {
    uint32_t reg = 0;  // the buffer's unordered access view
    uint32_t offset = 0;
};

struct ProgramLayout {
    // Each stage lays out the uniforms it reads by themselves, from row 0:
    // a separable program's stage reads its uniforms at the same rows in a
    // pipeline's merged program as in the program that owns their storage.
    std::map<std::string, uint32_t> uniformRow[kLayoutStages];  // top-level uniform name to its first row
    // Scalars that share a row (where a stage's uniforms one a row would
    // pass the rows its code reads directly): the component of their row.
    std::map<std::string, uint32_t> uniformComponent[kLayoutStages];
    // Each stage numbers the samplers it reads from slot 0.
    std::map<std::string, uint32_t> samplerSlot[kLayoutStages];  // sampler uniform name to its first slot
    std::map<std::string, uint32_t> attribute;                   // vertex input name to its first input register
    std::map<std::string, uint32_t> varying;                     // varying name to its first register
    // Varyings whose rows share registers: each row's register * 4 + first
    // component.
    std::map<std::string, std::vector<uint32_t>> varyingPacked;
    std::map<std::string, uint32_t> fragmentOutput;   // fragment output name to its location
    std::map<std::string, BufferPlace> uniformBlock;  // block name to its constant buffers
    // The constant buffers of the blocks each stage reads, numbered per stage.
    std::map<std::string, BufferPlace> stageUniformBlock[kLayoutStages];
    std::map<std::string, BufferPlace> storageBlock;  // block name to its views
    std::map<std::string, CounterPlace> atomicCounter;
    // Image uniform name to the view of element 0, for each stage: the
    // driver binds a stage's images after its uniform storage slot and its
    // storage views.
    std::map<std::string, uint32_t> image[kLayoutStages];
    uint32_t firstCounterView = 0;  // the first view after the storage blocks
    uint32_t uniformRows[kLayoutStages] = {};
    // The constant bank of each stage's uniform rows: 0, or kHighUniformBank
    // where they pass the rows its code reads directly.
    uint32_t uniformBank[kLayoutStages] = {};
    uint32_t varyingEnd = kFirstVaryingRegister;   // one past the last varying register
    std::map<std::string, uint32_t> patchVarying;  // patch output name to its first patch register
    // Where the patch outputs take more registers than there are, one row
    // each, they are packed: each row's register * 4 + first component.
    std::map<std::string, std::vector<uint32_t>> patchPacked;
    // The tessellation the evaluation shader declares, which the control
    // shader's program declares too: domain, partitioning and output
    // primitive in the token codes (0 without an evaluation shader), and the
    // control points a patch hands on.
    uint32_t tessDomain = 0, tessPartitioning = 0, tessOutputPrimitive = 0;
    uint32_t tessControlPoints = 0;
    // The fragment stage's colour inputs (gl_Color, gl_SecondaryColor) that
    // no interpolation qualifier names: they, and the back colours picked
    // for them, take the context's shade model.
    std::map<std::string, bool> shadeModelColour;
    // Whether the stage that feeds the rasterizer writes gl_Layer and
    // gl_ViewportIndex: where it does not, the fragment stage reads zero.
    bool rasterLayerWritten = false, rasterViewportWritten = false;
    // The stage feeding the rasterizer writes gl_PrimitiveID: the fragment
    // stage reads that value, a flat varying, rather than the rasterizer's
    // count of primitives.
    bool rasterPrimitiveWritten = false;
    // The stage that clips by the gl_ClipVertex it writes (the last before
    // the rasterizer; -1 for none): a stage before it hands its own on as a
    // varying.
    int32_t clipVertexStage = -1;
    // Whether that stage's transform feedback captures gl_ClipVertex: it
    // then also writes it to the varying's register.
    bool clipVertexCaptured = false;
    // The stages whose code reads or writes gl_ClipDistance (bit k: link
    // stage k): the tessellation stages hand the distances on only then.
    uint32_t clipDistanceStages = 0;
    // The stages whose code names gl_CullDistance (bit k: link stage k).
    uint32_t cullDistanceStages = 0;
    // Built-in varyings the fragment stage reads that the stage feeding the
    // rasterizer (`defaultOutputStage`, -1 for none) never writes: their
    // first registers and rows, which that stage writes (0, 0, 0, 1) to.
    // Undefined in GL, they are still linked: a register group the link
    // left empty among the varyings would be the first the rasterizer fills
    // with the point coordinate, which the code then reads in the wrong
    // place where a point sprite replaces texture coordinates.
    int32_t defaultOutputStage = -1;
    std::vector<std::pair<uint32_t, uint32_t>> defaultOutputs;
};

// Rows a value of this type takes in uniform storage and in registers.
uint32_t rowsOf(const glslang::TType& type);
// The words of each of those rows (two a double), and whether they are
// wide (of doubles or 64-bit integers).
std::vector<uint32_t> rowWords(const glslang::TType& type, bool* wide);

// Whether an interface block is the built-in one (gl_PerVertex).
bool isBuiltinBlock(const glslang::TType& block);
// The fragment stage's block of the compatibility profile's built-in varyings.
bool isFragmentBuiltinBlock(const glslang::TType& block);
// The varying of a member of an interface block of the program's own:
// "Block.member", by the block's name, as both stages declare it; of an
// element of an array of blocks, "Block[element].member".
std::string memberKey(const glslang::TType& block, const glslang::TType& member, int element = -1);
// Whether a varying (or a block member) is a struct or an array of them.
bool isStructVarying(const glslang::TType& type);
// A varying of a struct type is a varying for each member that is no
// struct, named as GL names it ("s.member", "s[1].inner.x"), in the order
// of the struct's rows; an array of structs has each element's. Any other
// type is the one leaf under its own name.
void varyingLeaves(const std::string& name, const glslang::TType& type,
                   const std::function<void(const std::string&, const glslang::TType&)>& leaf);
// The leaves of a patch varying of the tessellation stages: of a block,
// each member's under the block's name ("Block.member"), as both stages
// declare it; of anything else, its varying leaves.
void patchLeaves(const std::string& name, const glslang::TType& type,
                 const std::function<void(const std::string&, const glslang::TType&)>& leaf);

}  // namespace glslfe
