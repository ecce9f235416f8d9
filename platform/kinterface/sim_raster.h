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
#include <memory>
#include <string>
#include <vector>

#include "platform/kinterface/sim_eu_interp.h"
#include "platform/kinterface/sim_surface.h"

namespace simgpu {

// One vertex as the vertex stage leaves it: its clip-space position and the
// output slots its invocation wrote with EMIT, four 32-bit components a slot.
struct SimVertexOut {
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint32_t> slots;  // 4 words a slot, slot 0 first
    bool edge = true;             // the edge from this vertex shows (edge flags)
};

// Vertices in one array of words, as a stage that emits many hands them on:
// vertex k's `stride` words (4 a slot, slot 0 its clip-space position) at
// words[k * stride]; their edges all show.
struct SimVertexWords {
    const uint32_t* words = nullptr;
    uint32_t count = 0, stride = 4;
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

// How a pixel input is interpolated over a primitive: the provoking vertex's
// value; linear in the window; or, for the perspective form, the linear
// interpolation of value / w, which the pixel code divides by the
// interpolated 1 / w (an InverseW input) itself.
enum class SimInterpolation : uint8_t { Flat, Linear, Perspective };

// Where one pixel-input register gets its value.
struct SimPixelInput {
    enum Kind : uint8_t {
        Attribute,       // component `component` of vertex output slot `slot`
        FragCoord,       // the window position: x, y the pixel centre, z the depth, w 1 / w
        InverseW,        // 1 / w interpolated linearly
        FrontFacing,     // 1.0 for a front-facing primitive, else 0.0
        PrimitiveId,     // the primitive's place in the draw (an integer)
        PointCoord,      // across a point: x, y from 0 to 1 over its square, z 0, w 1
        SampleIndex,     // the sample the invocation runs for (an integer; 0 at the pixel rate)
        Coverage,        // the samples of the pixel the invocation covers (an integer mask)
        SamplePosition,  // x (component 0), y (1) of the sample in the pixel, 0.5 at the pixel rate
        // The window gradients of an attribute group read at the pixel's
        // centre (`slot` names the group): quad lane i finds those of the
        // group's component i, d/dx in component 0 and d/dy in 1.
        Gradient,
    };
    Kind kind = Attribute;
    uint32_t reg = 0;
    uint32_t slot = 0, component = 0;
    SimInterpolation interpolation = SimInterpolation::Perspective;
    // Read at the centroid of the samples the primitive covers when it
    // covers only some of the pixel's (interpolation-unit code 2).
    bool centroid = false;
    // Read at the pixel's centre whatever sample the invocation runs for
    // (interpolation-unit codes 5 and 6: the base of an evaluation at an
    // offset, which adds the group's gradients).
    bool centre = false;
};

// Addressing of a texture coordinate outside [0, 1].
// Clamp: GL_CLAMP, the coordinate clamped to [0, 1], a linear footprint
// that reaches past the edge taking the border colour there.
// SeamlessCube: a cube's linear filter takes the texels past a face's edge
// from the faces beside it (elsewhere it acts as clamp to the edge).
enum class SimWrap : uint8_t {
    Repeat,
    MirroredRepeat,
    ClampToEdge,
    ClampToBorder,
    MirrorClampToEdge,
    Clamp,
    SeamlessCube
};

struct SimSampler {
    bool linearMin = false, linearMag = false;
    uint8_t mipFilter = 0;  // 0 none, 1 nearest, 2 linear
    SimWrap wrap[3] = {SimWrap::Repeat, SimWrap::Repeat, SimWrap::Repeat};
    // The border colour as the border-colour descriptor holds it: floats,
    // and converted to unsigned and signed integers (integer textures).
    float border[4] = {};
    uint32_t borderUint[4] = {}, borderSint[4] = {};
    float minLod = -1000.0f, maxLod = 1000.0f, bias = 0.0f;
    // Depth comparison of compare samples: each texel becomes 1 where the
    // reference passes `compareFunc` (the output merger's codes) against
    // it, else 0, before filtering.
    bool compare = false;
    uint8_t compareFunc = 7;
    // What a texel whose comparison fails becomes instead of 0 (word 0 bits
    // 0-7, in 255ths: GL's shadow ambient value).
    float compareFailValue = 0.0f;
    // How a depth texel's value (or comparison result) d, or a colour
    // texel's first stored channel d, fills the four channels: 0 (d, 0, 0,
    // 1; a colour texel as it is), 1 (0, 0, 0, d), 2 (d, d, d, d), 3 (d, d,
    // d, 1).
    uint8_t depthExpansion = 0;
    // Coordinates in texels, not in [0, 1] (word 0 bit 27: OpenCL's
    // samplers without normalised coordinates).
    bool unnormalized = false;
};

// One level of a texture: its surface and its size in texels; the slices
// of a volume, the layers of an array or the faces of a cube lie
// `sliceStride` bytes apart from the surface's first.
struct SimTextureLevel {
    SimSurface surface;
    uint32_t width = 0, height = 0;
    uint32_t depth = 1;  // slices, layers or faces
    uint64_t sliceStride = 0;
    // A level that keeps a one-texel border in its storage (the view's
    // border bit): texel (x, y) is stored at (x + 1, y + 1), a 1D kind's
    // rows having none; the clamped wrap modes read the border texels (x or
    // y of -1 and the size) where others read the sampler's border colour.
    bool border = false;
    bool borderRows = false;
};

// What the coordinates of a sample address: the texture descriptor's
// dimension codes.
enum class SimTextureKind : uint8_t { OneD = 1, TwoD, Volume, Cube, Array1D, Array2D, CubeArray };

struct SimTexture {
    SimTextureKind kind = SimTextureKind::TwoD;
    std::vector<SimTextureLevel> levels;  // base level first
    bool unnormalized = false;            // rectangle textures: coordinates in texels
    uint8_t swizzle[4] = {0, 1, 2, 3};    // per channel: a channel 0-3, 4 zero, 5 one
    bool null = false;                    // a descriptor without memory: samples read zeros
};

struct SimBlend {
    bool enable = false;
    uint8_t srcRgb = 1, dstRgb = 0, equationRgb = 0;  // factor and equation codes of the output merger
    uint8_t srcAlpha = 1, dstAlpha = 0, equationAlpha = 0;
};

struct SimTarget {
    bool enabled = false;
    SimSurface surface;
    // A layered target (an array, cube or volume attached whole): `layers`
    // layers from the surface's, `layerStride` bytes apart; a primitive
    // draws into the one its layer index names.
    uint32_t layers = 1;
    uint64_t layerStride = 0;
    uint8_t writeMask = 0xF;  // bit 0 red .. bit 3 alpha
    SimBlend blend;
    uint8_t rop = 0;  // logic operation code; 0 writes the source
    // Blended by the pixel code: before it runs, the target's current
    // colour is delivered into registers 4 x destinationQuad .. + 3, and
    // what the code exports is written as it stands.
    bool shaderBlend = false;
    uint8_t destinationQuad = 0;
};

struct SimStencilFace {
    uint8_t func = 7, fail = 0, depthFail = 0, depthPass = 0;  // compare and operation codes
    uint8_t reference = 0, valueMask = 0xFF, writeMask = 0xFF;
};

// Pixel stages the simulator carries out itself: the 3D blit's copy writes
// to render target 0 what texture slot 0 holds (sampler slot 0, level 0) at
// inputs R0-R2.
enum class SimBuiltinStage : uint8_t { None, BlitCopy, BlitFill };

class SimPipeView;

// GPU memory through a pipe's view, as a stage's global loads, stores and
// atomics reach it (none without a view).
class SimPipeMemory final : public EuGlobalMemory {
public:
    const SimPipeView* pipe = nullptr;
    EuBuffer find(uint64_t address) const override;
};

// Everything the back half of a draw reads, taken from the pipe's words
// (simDecodeDrawState) or made by a test.
struct SimDrawState {
    // Why the pixel code's inputs cannot be given (a layout of the
    // rasteriser's inputs other than the one drawn): the draw stops with it,
    // where the pixel stage is the draw's own code.
    std::string inputFault;
    // Viewport transform of normalized device coordinates into the window
    // (rows of the render targets), and the clip volume's z: -w..w when
    // depthMinusOne, else 0..w.
    float scale[3] = {1.0f, 1.0f, 0.5f}, offset[3] = {0.0f, 0.0f, 0.5f};
    bool depthMinusOne = true;
    // Depth clamp: nothing is clipped at the near and far planes (the
    // depths are clamped into the viewport's range as always).
    bool depthClamp = false;
    // The scissor rectangle, first and last pixel (inclusive).
    int32_t scissor[4] = {0, 0, 16383, 16383};
    // Where the stage feeding the rasteriser writes a primitive's viewport
    // index and layer: the word of the vertex's output slots (slot x 4 +
    // component) the provoking vertex holds it in, -1 where it writes
    // none. A primitive of viewport i takes viewports[i]'s transform,
    // scissor and depth range (viewport 0's are the ones above); a layer
    // past the layers of a layered target draws into its first.
    int32_t viewportWord = -1, layerWord = -1;
    // The word of the packed clip and cull distance results (bit k set
    // where the stage's distance k is not below zero), -1 where the stage
    // writes none, and the bits of it that cull: a primitive whose
    // vertices all have one of those bits clear is dropped.
    int32_t distanceWord = -1;
    uint32_t cullBits = 0;
    struct Viewport {
        float scale[3], offset[3];
        int32_t scissor[4];
        float depthMin, depthMax;
    };
    static constexpr uint32_t kViewports = 16;
    Viewport viewports[kViewports] = {};
    // Culling: the front face is the one whose window area is positive,
    // unless frontIsNegative.
    bool cull = false, cullFront = false, frontIsNegative = false;
    bool provokingLast = true;
    uint8_t frontMode = 0, backMode = 0;  // 0 fill, 1 lines, 2 points
    float pointSize = 1.0f, lineWidth = 1.0f;
    // With the set-up unit's per-vertex point size: the vertex output slot
    // whose first component holds each point's size (-1: the register's).
    int32_t pointSizeSlot = -1;
    // The rule for points. Points without sprites (GL's older points) are
    // whole pixels wide, their size rounded to the nearest whole pixel, and
    // a pixel whose centre lies on the right side of one's square belongs to
    // it, one on its left side not; sprites draw the size they are given and
    // keep the triangles' rule. Across y, a centre on the upper side belongs
    // to the point where pointTiesUpY, on the lower side where not: the
    // older points' rule for a target whose first row is its bottom, the
    // sprites' for one whose first row is its top. So GL's older points are
    // an odd size centred on the pixel the position lies in, an even one on
    // the nearest pixel corner. Multisample rasterization draws every point
    // at the size it is given.
    bool pointsWithoutSprites = false, pointTiesUpY = false;
    bool offsetFill = false, offsetLine = false, offsetPoint = false;
    float offsetUnits = 0.0f, offsetFactor = 0.0f, offsetClamp = 0.0f;  // units already in depth steps
    // Window y runs opposite to the rows (the pixel stage's y is then height - y).
    bool fragCoordInvert = false;
    // gl_FragCoord's x and y half a pixel lower: the pixel centres on
    // integers (the interpolator's pixel-centre-integer bit).
    bool pixelCenterInteger = false;
    // The target's first row is its top (a window-system framebuffer); else
    // its bottom. A quad's lanes 0 and 1 are its upper row either way.
    bool yInvert = false;
    // The point coordinate's y runs from the square's last row to its first.
    bool pointCoordFlip = false;
    uint32_t fragCoordHeight = 0;

    // Multisampling: the samples of every target, depth and stencil pixel
    // (log2, 0-4) at the standard positions (simSamplePosition);
    // multisampleRaster covers each sample at its position (else a pixel's
    // centre covers all its samples), sampleMask keeps the samples of its
    // bits, alphaToCoverage keeps as many as render target 0's alpha asks,
    // perSample runs the pixel stage once for each covered sample, its
    // inputs at that sample's position.
    uint32_t msaa = 0;
    bool multisampleRaster = false, alphaToCoverage = false, perSample = false;
    uint32_t sampleMask = 0xFFFF;
    // The blit's copy reads, for each sample it writes, the same sample of
    // its multisample source.
    bool sampleCopy = false;

    SimTarget targets[8];
    bool depthTest = false, depthWrite = false;
    uint8_t depthFunc = 1;
    float depthMin = 0.0f, depthMax = 1.0f;  // viewport 0's depth range: every depth is clamped into it
    SimSurface depth;                        // format 134 (24-bit), 145 (16-bit) or 119 (float)
    bool stencilTest = false;
    // The stencil and depth tests, with their writes and the occlusion
    // count, run before the pixel code: a sample they fail is not shaded
    // (a pixel without one runs as a helper, writing no memory), the
    // code's depth and stencil outputs are not used. postDepthCoverage:
    // the coverage input holds the samples left after the tests.
    bool earlyTests = false, postDepthCoverage = false;
    // The pixel code's float arithmetic keeps denormal sources
    // (simKeepsDenormals).
    bool keepDenormals = false;
    SimStencilFace front, back;
    SimSurface stencil;  // eight bits a pixel
    // Layered depth and stencil surfaces, as a layered target's.
    uint32_t depthLayers = 1, stencilLayers = 1;
    uint64_t depthLayerStride = 0, stencilLayerStride = 0;
    float blendConstant[4] = {};
    // The output merger's and the interpolator's enables of blending in the
    // pixel code (both must be on for a target blended there).
    bool shaderBlendEnabled = false;

    // The pixel stage: its code, or (for the 3D blit's kernel shaders, which
    // lie outside GPU memory) a stage carried out here.
    SimBuiltinStage builtin = SimBuiltinStage::None;
    const uint8_t* code = nullptr;
    uint32_t codeWords = 0;
    const uint32_t* constants = nullptr;
    uint32_t constantCount = 0;
    std::vector<SimPixelInput> inputs;
    std::vector<SimTexture> textures;  // by texture slot
    std::vector<SimSampler> samplers;  // by sampler slot
    // The storage views (UAV slots) the stages reach, as buffers and as
    // typed views.
    std::vector<EuBuffer> uavs;
    // GPU memory for the pixel stage's global accesses.
    SimPipeMemory global;
    std::vector<EuImage> images;
    // The pixel stage's scratch space and each invocation's private bytes
    // in it (simDecodeStageScratch).
    EuBuffer scratch;
    uint32_t privateBytes = 0;
};

// Where sample `sample` of a pixel of 2^msaa samples lies, in 1/16 pixel
// from the pixel's corner (x right, y along the rows): the standard
// positions, those the GL driver reports for GL_SAMPLE_POSITION; false for
// no such sample.
bool simSamplePosition(uint32_t msaa, uint32_t sample, uint32_t* x, uint32_t* y);

// Rasterizes a draw with its state made already. False when it stopped
// (message set); what it wrote so far stays written. edgeMasks, for a
// triangle list, gives per triangle its boundary edges (bit k: the edge from
// its vertex k to the next; null: all three), which the line and point
// polygon modes draw. trianglesPerPrimitive, for a triangle list split
// from quads or polygons, gives how many consecutive triangles make one
// primitive, which share its primitive id. primitiveIds, when not null,
// gives each primitive of a list its primitive id (tessellated primitives
// take their patch's). order, when not null, names the `count` vertices
// drawn by their places in `vertices` (the triangles of quads and polygons
// share their vertices, which are not copied).
bool simRasterize(const SimDrawState& state, SimTopology topology, const SimVertexOut* vertices, uint32_t count,
                  uint64_t& budget, std::string& message, uint64_t* samplesPassed = nullptr,
                  const uint8_t* edgeMasks = nullptr, uint32_t trianglesPerPrimitive = 1,
                  const uint32_t* primitiveIds = nullptr, const uint32_t* order = nullptr);

// Every quad's pixel code run alone (true), never side by side with the
// other quads of its triangle: the reference that the quads run together
// are checked against (simGpuSetQuadsApart).
void simSetQuadsApart(bool apart);

// Empties the decoded blocks the texture units keep by their bytes across
// draws, so that the next read of each block decodes it again.
void simForgetBlockDecodes();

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
    // Registers first .. first + count - 1 of a block, into out.
    virtual void regs(uint32_t block, uint32_t first, uint32_t count, uint32_t* out) const {
        for (uint32_t i = 0; i < count; ++i) out[i] = reg(block, first + i);
    }
    // What a block's registers and addresses hold, as a stamp: while a
    // view's stamp of a block stays, none of them changed and the memory
    // their addresses name is the same, so what was decoded from them
    // holds. 0: the view keeps no stamps (decode every time).
    virtual uint64_t stamp(uint32_t) const { return 0; }
    // The same of a block's addresses alone: while it stays, a change of the
    // block's stamp is a change of its register values, which the words
    // show. 0: none kept.
    virtual uint64_t addressStamp(uint32_t) const { return 0; }
};

// The textures and samplers of a stage, by slot, from the descriptors in its
// two windows of texture block `block`: the window words at registers
// `windowRegister` (textures) and `windowRegister + 1` (samplers) give each
// window's first slot (low byte) and slot count (next byte). The pixel
// stage's lie in block 20 (windows at 225), those of the vertex, geometry
// and compute stages in block 10 (vertex and compute at 18, geometry at 24).
// With `decodedStamp`, the stamp of the block the lists were last filled at
// from this window (0: never): while it holds, the lists keep their entries
// and only the samplers' border colours are read again; without it, lists
// that come with entries keep those the windows do not name.
void simDecodeStageTextures(const SimPipeView& pipe, uint32_t block, uint32_t windowRegister,
                            std::vector<SimTexture>& textures, std::vector<SimSampler>& samplers,
                            uint64_t* decodedStamp = nullptr);

// The texture unit that samples a stage's textures (kept by the caller for
// as long as the unit lives).
std::unique_ptr<EuTextureUnit> simMakeTextureUnit(const std::vector<SimTexture>& textures,
                                                  const std::vector<SimSampler>& samplers);

// The storage views of a draw's stages: UAV descriptors of eight words from
// block 8 register 24 on, one a slot (64 slots), as the bytes from each
// view's address on and as typed views. With `decodedStamp`, the stamp of
// the block the lists were last decoded at: while the block's stamp is the
// same the lists are left as they are.
void simDecodeUavs(const SimPipeView& pipe, std::vector<EuBuffer>& buffers, std::vector<EuImage>& images,
                   uint64_t* decodedStamp = nullptr);

// The stages whose scratch space the driver sizes apart: the geometry
// stages share one allocation, each with its own size request (vertex, or
// the GL driver's compute stage, in bits 0-13 of block 3 register 0x38,
// geometry in bits 14-27; hull and domain the same of 0x39), the pixel stage
// has its own allocation and request.
enum class SimScratchStage : uint32_t { Vertex, Hull, Domain, Geometry, Pixel };

// The scratch space of one stage as the driver programs it: present when
// bit 0 of the scratch configuration is set (the geometry stages' one, or
// the pixel stage's), its allocation the one the descriptor in the slot the
// scratch-slot register names (counted from the base of the stage's
// descriptor window) points at, each invocation's private bytes four times
// the stage's size request. Nothing (an empty buffer, 0 bytes) when it is
// absent.
void simDecodeStageScratch(const SimPipeView& pipe, SimScratchStage stage, EuBuffer& scratch, uint32_t& privateBytes);

// Denorm_En of the 3D stages' configuration register (Fs_Cfg, block 3
// register 8, bit 5): their float arithmetic keeps denormal sources
// (EuGroupSetup::keepDenormals); the GL driver leaves it clear.
bool simKeepsDenormals(const SimPipeView& pipe);

// Reads the draw's state from the pipe's words: the viewport, scissor and
// rasteriser words of block 4, the render-target, blend, depth and stencil
// words of block 6, the interpolation words of block 7, the pixel stage's
// code address and constants of block 9, the routing of vertex output slots
// to pixel input registers of the stage link block (blocks 3 and 22), the
// texture and sampler descriptors of the pixel stage (block 20), the storage
// views (simDecodeUavs).
// `storage` keeps the constants the state points at. False (message set)
// for words it cannot take.
bool simDecodeDrawState(const SimPipeView& pipe, SimDrawState& state, std::vector<uint32_t>& storage,
                        std::string& message);

// Carries out a draw of the 3D blit, whose shaders and vertex buffer are
// the kernel's: `count` vertices of seven floats (window x and y, z, w, then
// the source coordinates u, v, r) at the vertex buffer's address and stride
// (block 10 registers 0x20, address >> 8, and 0x23), its pixel shader named
// by the shader table entry at the pixel stage's code address, the source
// and destination as the texture, sampler, render-target and viewport words
// give them. The copy shaders (the copy, the integer resolve, the sample
// copy) and the fill are carried out; any other blit shader stops the draw.
// False (message set) when it stopped.
bool simRunBlitDraw(const SimPipeView& pipe, uint32_t count, uint64_t& budget, std::string& message);

// The quads with at least one covered sample rasterized since the library
// loaded: a draw that leaves the count as it was wrote no pixel, sample,
// depth or stencil value.
uint64_t simCoveredQuads();
// Draw states decoded in full (simDecodeDrawState) since the process started.
uint64_t simDecodedDrawStates();
// Whether the draw state of the last simRasterizeDraw that ran to its end
// makes every sample a primitive covers take values that depend on the
// primitive alone: no blending (fixed or in the pixel code), no logic
// operation, no depth or stencil test, pixel code that writes no memory,
// reads no image and samples no texture in the memory of a surface it draws
// into. Then the same primitives drawn again at once leave every surface,
// and every count but the work's, as the first drawing left them.
bool simLastDrawRepeatsAlike();
// Adds quads drawn as a repeat of the primitives before them to
// simCoveredQuads.
void simAddCoveredQuads(uint64_t quads);

// Rasterizes the primitives of a draw's vertices into the render targets
// the pipe's words bind. Every instruction of the pixel stage takes one from
// budget. False when the draw stopped: message says why (what it wrote so
// far stays written).
bool simRasterizeDraw(const SimPipeView& pipe, SimTopology topology, const SimVertexOut* vertices, uint32_t count,
                      uint64_t& budget, std::string& message, uint64_t* samplesPassed = nullptr,
                      const uint8_t* edgeMasks = nullptr, uint32_t trianglesPerPrimitive = 1,
                      const uint32_t* primitiveIds = nullptr, const uint32_t* order = nullptr);
// The same for vertices laid out in one array.
bool simRasterizeDraw(const SimPipeView& pipe, SimTopology topology, const SimVertexWords& vertices, uint64_t& budget,
                      std::string& message, uint64_t* samplesPassed = nullptr);

}  // namespace simgpu
