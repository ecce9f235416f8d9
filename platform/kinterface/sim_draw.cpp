#include "platform/kinterface/sim_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/kinterface/sim_blit_escape.h"
#include "core/chip/hw_registers.h"
#include "platform/kinterface/sim_eu_interp.h"
#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_tess.h"
#include "platform/kinterface/sim_threads.h"
#include "platform/kinterface/sim_vertex_fetch.h"

namespace simgpu {

namespace {

// Header bits of the draw packet.
constexpr uint32_t kPredicate = 1u << 0, kIndirect = 1u << 1, kInstances = 1u << 5, kStarts = 1u << 6;
constexpr uint32_t kBaseVertices = 1u << 7, kBaseInstance = 1u << 8, kCountBuffer = 1u << 14;
constexpr uint32_t kSourceSequential = 0, kSourceStreamOutput = 4;

// Hardware primitive codes.
enum Primitive : uint32_t {
    kPoints = 0,
    kLines = 1,
    kLineStrip = 2,
    kTriangles = 3,
    kTriangleStrip = 4,
    kLinesAdjacency = 5,
    kLineStripAdjacency = 6,
    kTrianglesAdjacency = 7,
    kTriangleStripAdjacency = 8,
    kLineLoop = 9,
    kFanLast = 10,
    kFanFirst = 11,
    kPatches = 12,
    kQuads = 13,
    kQuadStrip = 14,
    kPolygon = 15,
};

// Register blocks and registers the front half reads.
constexpr uint32_t kStreamInputBlock = 1, kVertexBlock = 3, kSetupBlock = 4, kFetchBlock = 10, kStreamOutBlock = 21;
// The command block's primitive restart: the enable (register 0x39 bit 0)
// and the index (register 0x33).
constexpr uint32_t kCommandBlock = 0, kCommandMisc = 0x39, kRestartOn = 1u << 0, kRestartIndex = 0x33;
constexpr uint32_t kRasteriserControl = 0, kProvokingLast = 1u << 14;                       // block 4
constexpr uint32_t kFeedbackOffset = 0x34, kFeedbackStride = 0x35, kFeedbackFilled = 0x36;  // block 0
constexpr uint32_t kInputCountRegister = 0x0B, kCodeAddress = 0x56, kCodeWords = 0x58, kConstantConfig = 0x62;
constexpr uint32_t kConstantRegister = 256, kConstantWords = 1024;
// Reg_Eu_Fe_Glb: configuration bits 2 (tessellation) and 3 (geometry).
constexpr uint32_t kPipelineConfig = 0x02, kLaterStages = 0xC, kGeometryStage = 0x8, kTessStages = 0x4;
// A draw of patches gives its patch size in bits 16-21 of the header.
constexpr uint32_t kPatchSizeShift = 16, kPatchSizeMask = 0x3F;
// The geometry stage (block 3): instance count in bits 8-13 of 0x11, code
// address at 0x5F and 0x60 and code words at 0x61, the maximum output vertex
// count in bits 6-16 of 0x13 with line (bit 26) or triangle (bit 27) strips
// out, points otherwise; its constants from 256 + 4 x the base at 0x65.
constexpr uint32_t kGsConfig = 0x11, kGsOutput = 0x13, kGsCodeAddress = 0x5F, kGsCodeWords = 0x61;
constexpr uint32_t kGsConstantConfig = 0x65, kGsLineOutput = 1u << 26, kGsTriangleOutput = 1u << 27;
// The texture unit of the geometry stages (block 10): the descriptor windows
// of the vertex stage at 0x12 and 0x13, of the geometry stage at 0x18 and
// 0x19.
constexpr uint32_t kTextureBlock = 10, kVertexTextureWindow = 0x12, kGeometryTextureWindow = 0x18;
// System values the vertex stage reads ahead of its fetched inputs: with
// the first group (block 3 register 0x0B bit 18: the vertex id, the draw's
// index or its base vertex) or the instance id (bit 19) asked for, the
// first input group holds the vertex id, the instance id, the draw's index
// in its packet and its base vertex (0 in an array draw, which has none);
// with the second (bit 20) a second group holds the base instance in its
// first component. The fetched elements follow them.
constexpr uint32_t kVertexIdBit = 1u << 18, kInstanceIdBit = 1u << 19, kBaseInstanceBit = 1u << 20;
constexpr uint32_t kElementRegister = 0xA0, kDivisorRegister = 0xC0, kElements = 32;
// Reg_Pre_Setup_Ctrl (block 4 register 2) bit 10: each vertex's edge flag is
// fetched at input slot 17 (one unsigned byte, nonzero: the edge shows) and
// hides the edges of triangles, quads and polygons that start at a vertex
// whose flag is 0 in the line and point polygon modes.
constexpr uint32_t kPreSetupControl = 2, kEdgeFlagsOn = 1u << 10, kEdgeFlagElement = 17;
constexpr uint32_t kBufferAddress = 0x10, kBufferBase = 0x22, kBufferStride = 0x23;
constexpr uint32_t kOutputSlotRegister = 0x21, kOutputMaskRegister = 0x30;
constexpr uint32_t kOutputSlots = 64, kCapturedRegisters = 48, kStreamOutBuffers = 4;
constexpr uint32_t soAddress(uint32_t d) { return 8 + 12 * d; }
constexpr uint32_t soSize(uint32_t d) { return 10 + 12 * d; }
constexpr uint32_t soStride(uint32_t d) { return 11 + 12 * d; }
constexpr uint32_t soOffset(uint32_t d) { return 12 + 12 * d; }
// The component entries of stream s (two words a slot), the stream-buffer
// pairs (bit 4 s + d: stream s writes buffer d).
constexpr uint32_t kStreams = 4, kStreamBufferPairs = 3;
constexpr uint32_t componentEntries(uint32_t s) { return 72 + 96 * s; }
// The counts the query packets copy: primitives generated (counter 8 of a
// graphics cluster's statistics; all are counted in cluster 0's group) and,
// per vertex stream, the primitives written by stream output and those it
// was handed, each a 64-bit count in two registers.
constexpr HwRegister kPrimitivesGenerated = hwreg::Gpc_Counters.next(8);
// The occlusion count: samples past the depth and stencil tests.
constexpr HwRegister kSamplesPassed = hwreg::Csp_Samples_Passed;
constexpr HwRegister streamWritten(uint32_t stream) { return hwreg::Xfb_Stream_Counters.at(stream); }
constexpr HwRegister streamNeeded(uint32_t stream) { return hwreg::Xfb_Stream_Counters.at(stream).next(2); }
// Vertices a draw may make before it stops: a guard against garbage counts.
constexpr uint64_t kMostVertices = 1u << 24;

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// ---- The packet.

struct SubDraw {
    uint32_t count = 0;
    int64_t first = 0;  // first vertex, or base vertex of an indexed draw
    uint32_t instances = 1;
    uint32_t baseInstance = 0;
    // Indexed draws: the indices' bytes (what lies in the buffer).
    const uint8_t* indices = nullptr;
    uint64_t indexBytes = 0;
};

uint32_t indexSize(uint32_t source) { return source == 1 ? 1 : source == 2 ? 2 : 4; }

uint32_t readWord(const EuBuffer& b, uint64_t at) {
    uint32_t v = 0;
    if (b.bytes && at + 4 <= b.size) std::memcpy(&v, b.bytes + at, 4);
    return v;
}

// A vertex element: where and how each vertex's input is fetched.
struct Element {
    bool used = false;
    uint32_t format = 0;
    uint32_t offset = 0;
    bool instanced = false;
    uint32_t divisor = 0;
    EuBuffer buffer;
    uint32_t base = 0;
    uint32_t stride = 0;
};

// What the draw before left of its storage: its vertex outputs (each
// vertex's slots), storage views, textures and constants. The next draw
// writes its own into the same storage, so that a draw like the one before
// allocates nothing; the storage views stay as they were decoded while the
// stamp of their block does. Kept until the library unloads, as the decoded
// state is (a driver may still submit while the process's static objects
// go).
struct DrawStorage {
    std::vector<SimVertexOut> vertices;
    // The tessellator's vertices and the words of the geometry stage's
    // vertices for the rasterizer, a stream each.
    std::vector<SimVertexOut> tessVertices;
    std::vector<uint32_t> geometryWords[kStreams];
    std::vector<EuBuffer> uavs;
    std::vector<EuImage> images;
    uint64_t uavStamp = 0;  // the stamp the storage views were decoded at
    std::vector<SimTexture> textures;
    std::vector<SimSampler> samplers;
    uint64_t textureStamp = 0;  // the stamp the vertex stage's textures were decoded at
    std::vector<uint32_t> constants;
    uint64_t constantStamp = 0;  // the vertex block's stamp the constants were read at
    // The vertex elements and the stamps of the vertex and fetch blocks they
    // were decoded at.
    std::vector<Element> elements;
    Element edgeFlags;  // the edge flag's element, whether or not the stage reads it
    uint32_t inputs = 0, systemGroups = 0;
    uint64_t elementStamps[2] = {};
    // The packet's sub-draws and a sub-draw's runs between restarts (first
    // and count), refilled by every draw.
    std::vector<SubDraw> subDraws;
    std::vector<std::pair<uint32_t, uint32_t>> runs;

    void swap(DrawStorage& other) {
        vertices.swap(other.vertices);
        tessVertices.swap(other.tessVertices);
        for (uint32_t k = 0; k < kStreams; ++k) geometryWords[k].swap(other.geometryWords[k]);
        subDraws.swap(other.subDraws);
        runs.swap(other.runs);
        uavs.swap(other.uavs);
        images.swap(other.images);
        std::swap(uavStamp, other.uavStamp);
        textures.swap(other.textures);
        samplers.swap(other.samplers);
        std::swap(textureStamp, other.textureStamp);
        constants.swap(other.constants);
        std::swap(constantStamp, other.constantStamp);
        elements.swap(other.elements);
        std::swap(inputs, other.inputs);
        std::swap(systemGroups, other.systemGroups);
        std::swap(elementStamps, other.elementStamps);
    }
};
DrawStorage* g_keptStorage = nullptr;

__attribute__((destructor(101))) void freeKeptStorageAtUnload() {
    delete g_keptStorage;
    g_keptStorage = nullptr;
}

class Draw {
public:
    Draw(SimDrawPipe& pipe, uint64_t& budget, std::string& message) : pipe_(pipe), budget_(budget), message_(message) {
        global_.pipe = &pipe_;
        if (g_keptStorage) own_.swap(*g_keptStorage);
    }
    ~Draw() {
        if (!g_keptStorage) g_keptStorage = new DrawStorage;
        g_keptStorage->swap(own_);
    }
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;

    bool run(const uint32_t* w, size_t words) {
        // The 3D blit's draws run the kernel's own shaders and vertex
        // buffer, which lie outside GPU memory (sim_raster.h).
        const uint32_t h = w[0];
        primitive_ = (h >> 9) & 0x1F;
        source_ = (h >> 2) & 7;
        patchSize_ = (h >> kPatchSizeShift) & kPatchSizeMask;
        std::vector<SubDraw>& draws = own_.subDraws;
        draws.clear();
        if (blitCode()) {
            if (!decode(w, words, draws)) return false;
            for (const SubDraw& d : draws)
                if (!simRunBlitDraw(pipe_, d.count, budget_, message_)) return false;
            return true;
        }
        (void)kPredicate;
        if (!decode(w, words, draws)) return false;
        if (!setUp()) return false;
        const uint64_t quadsBefore = simCoveredQuads();
        for (uint32_t i = 0; i < draws.size(); ++i)
            if (!runSubDraw(draws[i], i)) return false;
        // Nothing but the vertex stage and the rasterizer ran (the pipeline
        // configuration names no later stage), the vertex code cannot write
        // memory and no quad was covered: the draw wrote nothing.
        wroteNothing_ = !(pipe_.reg(kVertexBlock, kPipelineConfig) & kLaterStages) && !capture_ && !geometry_ &&
                        program_ && !euProgramMayWriteMemory(*program_) && simCoveredQuads() == quadsBefore;
        return true;
    }

    // After run(): the draw changed no memory (only the counters).
    bool wroteNothing() const { return wroteNothing_; }

private:
    // The sub-draws of a packet.
    bool decode(const uint32_t* w, size_t words, std::vector<SubDraw>& draws) {
        const uint32_t h = w[0];
        const uint32_t drawCount = int32_t(w[1]) > 0 ? w[1] : 0;
        size_t k = 2;
        if (source_ == kSourceStreamOutput) {
            SubDraw d;
            d.instances = (h & kInstances) && k < words ? std::max<uint32_t>(w[k], 1) : 1;
            const uint32_t stride = pipe_.reg(0, kFeedbackStride), offset = pipe_.reg(0, kFeedbackOffset);
            const uint32_t filled = pipe_.reg(0, kFeedbackFilled);
            d.count = stride && filled > offset ? (filled - offset) / stride : 0;
            for (uint32_t i = 0; i < drawCount && i < words; ++i) draws.push_back(d);
            return true;
        }
        if (h & kIndirect) return decodeIndirect(w, words, drawCount, draws);
        uint32_t baseInstance = 0, instances = 1;
        if (h & kBaseInstance) baseInstance = k < words ? w[k++] : 0;
        if (h & kInstances) instances = k < words ? std::max<uint32_t>(w[k++], 1) : 1;
        // Each sub-draw's words lie inside the packet: a count past them
        // (a packet of another kind read as a draw) stops at its end.
        const size_t perDraw =
            1 + (source_ == kSourceSequential ? ((h & kStarts) ? 1 : 0) : 4 + ((h & kBaseVertices) ? 1 : 0));
        for (uint32_t i = 0; i < drawCount && k + perDraw <= words; ++i) {
            SubDraw d;
            d.instances = instances;
            d.baseInstance = baseInstance;
            d.count = w[k++];
            if (source_ == kSourceSequential) {
                if (h & kStarts) d.first = w[k++];
            } else {
                const uint64_t address = addressAt(w, k);
                const uint32_t offset = w[k + 2], size = w[k + 3];
                k += 4;
                if (h & kBaseVertices) d.first = int32_t(w[k++]);
                indices(d, address, offset, size);
            }
            draws.push_back(d);
        }
        return true;
    }

    bool decodeIndirect(const uint32_t* w, size_t words, uint32_t maxDraws, std::vector<SubDraw>& draws) {
        size_t k = 2;
        // The count buffer's address, the index buffer's four words and the
        // records' address and stride lie inside the packet.
        const size_t needed = k + ((w[0] & kCountBuffer) ? 2 : 0) + (source_ != kSourceSequential ? 4 : 0) + 3;
        if (needed > words) {
            message_ = "an indirect draw packet shorter than its words";
            return false;
        }
        uint32_t drawCount = maxDraws;
        if (w[0] & kCountBuffer) {
            drawCount = std::min(drawCount, readWord(pipe_.memory(addressAt(w, k)), 0));
            k += 2;
        }
        uint64_t indexAddress = 0;
        uint32_t indexOffset = 0, indexBufferSize = 0;
        const bool indexed = source_ != kSourceSequential;
        if (indexed) {
            indexAddress = addressAt(w, k);
            indexOffset = w[k + 2];
            indexBufferSize = w[k + 3];
            k += 4;
        }
        const EuBuffer records = pipe_.memory(addressAt(w, k));
        const uint32_t stride = w[k + 2];
        for (uint32_t i = 0; i < drawCount; ++i) {
            const uint64_t at = uint64_t(i) * stride;
            SubDraw d;
            d.count = readWord(records, at);
            d.instances = readWord(records, at + 4);
            if (indexed) {
                const uint32_t firstIndex = readWord(records, at + 8);
                d.first = int32_t(readWord(records, at + 12));
                d.baseInstance = readWord(records, at + 16);
                const uint64_t offset = uint64_t(indexOffset) + uint64_t(firstIndex) * indexSize(source_);
                indices(d, indexAddress, uint32_t(std::min<uint64_t>(offset, UINT32_MAX)), indexBufferSize);
            } else {
                d.first = readWord(records, at + 8);
                d.baseInstance = readWord(records, at + 12);
            }
            if (d.instances) draws.push_back(d);
            if (!stride) break;
        }
        return true;
    }

    uint64_t addressAt(const uint32_t* w, size_t k) const {
        const uint64_t patched = pipe_.packetAddress(k);
        return patched ? patched : uint64_t(w[k]) | uint64_t(w[k + 1] & 0xFF) << 32;
    }

    void indices(SubDraw& d, uint64_t address, uint32_t offset, uint32_t bufferSize) {
        const EuBuffer b = pipe_.memory(address);
        if (!b.bytes || offset >= std::min<uint64_t>(b.size, bufferSize)) return;
        d.indices = b.bytes + offset;
        d.indexBytes = std::min<uint64_t>(b.size, bufferSize) - offset;
    }

    uint64_t codeAddress() const {
        // The code address is a patched word, or written as it is.
        const uint64_t patched = pipe_.address(kVertexBlock, kCodeAddress);
        if (patched) return patched;
        return uint64_t(pipe_.reg(kVertexBlock, kCodeAddress)) |
               uint64_t(pipe_.reg(kVertexBlock, kCodeAddress + 1) & 0xFF) << 32;
    }

    bool blitCode() const {
        const uint64_t a = codeAddress();
        return a >= blitShaderAddress(0) && a <= blitShaderAddress(kBlitShaderEntries - 1);
    }

    // What every vertex of the draw shares: the code, the constants, the
    // element and buffer words, the stream-output state.
    bool setUp() {
        // The pipeline configuration names the stages after the vertex
        // stage: the tessellation stages (sim_tess.h) and the geometry stage.
        const uint32_t stages = pipe_.reg(kVertexBlock, kPipelineConfig) & kLaterStages;
        if (stages & kTessStages) {
            if (primitive_ != kPatches) {
                message_ = "a draw through the tessellation stages that is not of patches";
                return false;
            }
            tess_ = std::make_unique<SimTessellation>();
            if (!tess_->setUp(pipe_, &global_, uavs_, images_, message_)) return false;
            const SimTopology t = tess_->topology();
            tessPrimitive_ = t == SimTopology::Points ? kPoints : t == SimTopology::Lines ? kLines : kTriangles;
        }
        if ((stages & kGeometryStage) && !geometrySetUp()) return false;
        codeWords_ = pipe_.reg(kVertexBlock, kCodeWords) & 0xFFFF;
        const EuBuffer code = pipe_.memory(codeAddress());
        if (!code.bytes || code.size < 16ull * codeWords_ || !codeWords_) {
            message_ = "the vertex stage's code is not in GPU memory";

            return false;
        }
        code_ = code.bytes;
        keepDenormals_ = simKeepsDenormals(pipe_);
        program_ = euCachedProgram(code_, codeWords_, keepDenormals_);
        simDecodeUavs(pipe_, uavs_, images_, &own_.uavStamp);
        simDecodeStageScratch(pipe_, SimScratchStage::Vertex, scratch_, privateBytes_);
        simDecodeStageTextures(pipe_, kTextureBlock, kVertexTextureWindow, textures_, samplers_, &own_.textureStamp);
        textureUnit_ = simMakeTextureUnit(textures_, samplers_);
        // The constants and the elements are read again only when their
        // blocks changed (a stamp of 0 keeps none).
        const uint64_t vertexStamp = pipe_.stamp(kVertexBlock), fetchStamp = pipe_.stamp(kFetchBlock);
        if (!vertexStamp || vertexStamp != own_.constantStamp || constants_.size() != kConstantWords) {
            const uint32_t base = kConstantRegister + 4 * (pipe_.reg(kVertexBlock, kConstantConfig) & 0x1FF);
            constants_.resize(kConstantWords);
            pipe_.regs(kVertexBlock, base, kConstantWords, constants_.data());
            own_.constantStamp = vertexStamp;
        }
        if (!vertexStamp || !fetchStamp || vertexStamp != own_.elementStamps[0] ||
            fetchStamp != own_.elementStamps[1]) {
            decodeElements();
            own_.elementStamps[0] = vertexStamp;
            own_.elementStamps[1] = fetchStamp;
        }
        systemGroups_ = own_.systemGroups;
        inputs_ = own_.inputs;
        edgeFlags_ = (pipe_.reg(kSetupBlock, kPreSetupControl) & kEdgeFlagsOn) && own_.edgeFlags.used;
        (void)kStreamInputBlock;
        // A vertex stream's enable (bits 1-4): the capture pass. Without a
        // geometry stage only stream 0 has vertices.
        capture_ = (pipe_.reg(kStreamOutBlock, 0) & (geometry_ ? 0x1E : 2)) != 0;
        if (capture_) captureSetUp();
        // The rasterizer, the geometry stage and the hull stage read a slot
        // no vertex has as 0: each vertex keeps the slots its program's
        // output writes reach (a draw of a million points through a
        // geometry stage kept a gigabyte of zeros). Stream output reads
        // them all.
        outputSlots_ = capture_ ? kOutputSlots : std::max(1u, euOutputSlotsWritten(*program_, kOutputSlots));
        // What every vertex's invocation shares.
        EuGroupSetup& g = vertexSetup_;
        g.code = code_;
        g.codeWords = codeWords_;
        g.program = program_.get();
        g.keepDenormals = keepDenormals_;
        g.constants = constants_.data();
        g.constantCount = kConstantWords;
        g.outputSlots = outputSlots_;
        g.uavs = uavs_.data();
        g.images = images_.data();
        g.uavCount = uint32_t(std::min(uavs_.size(), images_.size()));
        g.textures = textureUnit_.get();
        g.global = &global_;
        g.scratch = scratch_;
        g.privateBytes = privateBytes_;
        return true;
    }

    // The vertex elements, from the input count of the vertex block and the
    // element words of the fetch block.
    void decodeElements() {
        const uint32_t inputWord = pipe_.reg(kVertexBlock, kInputCountRegister);
        own_.systemGroups = (inputWord & kBaseInstanceBit) ? 2 : (inputWord & (kVertexIdBit | kInstanceIdBit)) ? 1 : 0;
        const uint32_t registers = std::min((inputWord >> 6) & 0x3F, kEuCommonRegisters / 4);
        own_.inputs = std::min(registers > own_.systemGroups ? registers - own_.systemGroups : 0, kElements);
        own_.elements.resize(kElements);
        for (uint32_t e = 0; e < own_.inputs; ++e) own_.elements[e] = decodeElement(e);
        own_.edgeFlags = decodeElement(kEdgeFlagElement);
    }

    Element decodeElement(uint32_t e) const {
        Element el;
        const uint32_t word = pipe_.reg(kFetchBlock, kElementRegister + e);
        el.used = word != 0;
        el.format = word & 0x1FF;
        el.offset = (word >> 10) & 0x7FF;
        const uint32_t b = (word >> 21) & 0x1F;
        el.instanced = (word >> 26) & 1;
        el.divisor = pipe_.reg(kFetchBlock, kDivisorRegister + e);
        el.buffer = pipe_.memory(pipe_.address(kFetchBlock, kBufferAddress + 4 * b));
        el.base = pipe_.reg(kFetchBlock, kBufferBase + 4 * b);
        el.stride = pipe_.reg(kFetchBlock, kBufferStride + 4 * b) & 0xFFF;
        return el;
    }

    // The edge flag of vertex `index`: shown unless its fetched byte is 0.
    bool edgeFlagOf(int64_t index) const {
        const Element& el = own_.edgeFlags;
        const uint64_t at = uint64_t(el.base) + uint64_t(index) * el.stride + el.offset;
        if (index < 0 || !el.buffer.bytes || at >= el.buffer.size) return true;
        return el.buffer.bytes[at] != 0;
    }

    // The geometry stage's code, constants and primitive types.
    bool geometrySetUp() {
        geometry_ = true;
        const uint64_t patched = pipe_.address(kVertexBlock, kGsCodeAddress);
        const uint64_t address = patched ? patched
                                         : uint64_t(pipe_.reg(kVertexBlock, kGsCodeAddress)) |
                                               uint64_t(pipe_.reg(kVertexBlock, kGsCodeAddress + 1) & 0xFF) << 32;
        gsCodeWords_ = pipe_.reg(kVertexBlock, kGsCodeWords) & 0xFFFF;
        const EuBuffer code = pipe_.memory(address);
        if (!code.bytes || code.size < 16ull * gsCodeWords_ || !gsCodeWords_) {
            message_ = "the geometry stage's code is not in GPU memory";
            return false;
        }
        gsCode_ = code.bytes;
        gsProgram_ = euCachedProgram(gsCode_, gsCodeWords_, simKeepsDenormals(pipe_));
        simDecodeStageTextures(pipe_, kTextureBlock, kGeometryTextureWindow, gsTextures_, gsSamplers_);
        gsTextureUnit_ = simMakeTextureUnit(gsTextures_, gsSamplers_);
        simDecodeStageScratch(pipe_, SimScratchStage::Geometry, gsScratch_, gsPrivateBytes_);
        const uint32_t base = kConstantRegister + 4 * (pipe_.reg(kVertexBlock, kGsConstantConfig) & 0x1FF);
        gsConstants_.resize(kConstantWords);
        pipe_.regs(kVertexBlock, base, kConstantWords, gsConstants_.data());
        gsInstances_ = std::max<uint32_t>((pipe_.reg(kVertexBlock, kGsConfig) >> 8) & 0x3F, 1);
        const uint32_t output = pipe_.reg(kVertexBlock, kGsOutput);
        gsMaxVertices_ = std::max<uint32_t>((output >> 6) & 0x7FF, 1);
        gsOutput_ = (output & kGsTriangleOutput) ? SimTopology::Triangles
                    : (output & kGsLineOutput)   ? SimTopology::Lines
                                                 : SimTopology::Points;
        return true;
    }

    void captureSetUp() {
        const uint32_t enables = pipe_.reg(kStreamOutBlock, 0);
        for (uint32_t d = 0; d < kStreamOutBuffers; ++d) {
            Target& t = targets_[d];
            t.on = (enables >> (5 + d)) & 1;
            if (!t.on) continue;
            t.memory = pipe_.memory(pipe_.address(kStreamOutBlock, soAddress(d)));
            t.size = pipe_.reg(kStreamOutBlock, soSize(d));
            t.stride = pipe_.reg(kStreamOutBlock, soStride(d));
            t.offset = pipe_.reg(kStreamOutBlock, soOffset(d));
        }
        // Each captured output register's slot and, for each enabled
        // stream, the slots' entries; the buffers each stream writes.
        const uint32_t pairs = pipe_.reg(kStreamOutBlock, kStreamBufferPairs);
        for (uint32_t s = 0; s < kStreams; ++s) {
            streamBuffers_[s] = (enables >> (1 + s)) & 1 ? (pairs >> (4 * s)) & 0xF : 0;
            if (!streamBuffers_[s]) continue;
            for (uint32_t r = 0; r < kCapturedRegisters; ++r) {
                const uint32_t mask = (pipe_.reg(kVertexBlock, kOutputMaskRegister + r / 8) >> (4 * (r % 8))) & 0xF;
                if (!mask) continue;
                const uint32_t slot = (pipe_.reg(kVertexBlock, kOutputSlotRegister + r / 4) >> (8 * (r % 4))) & 0x3F;
                if (slot >= kCapturedRegisters) continue;
                for (uint32_t c = 0; c < 4; ++c) {
                    const uint32_t entry =
                        (pipe_.reg(kStreamOutBlock, componentEntries(s) + 2 * slot + c / 2) >> (16 * (c % 2))) & 0xFFFF;
                    if (!(entry & 1)) continue;
                    const uint32_t buffer = (entry >> 1) & 3;
                    streamBuffers_[s] |= 1u << buffer;
                    captured_[s].push_back({r * 4 + c, buffer, (entry >> 3) & 0xFF});
                }
            }
        }
    }

    // Runs one sub-draw, instance by instance.
    bool runSubDraw(const SubDraw& d, uint32_t drawIndex) {
        DrawCounts& counts = drawCounts();
        if (d.count == 0 || !primitiveCount(d.count)) return true;
        if (uint64_t(d.count) * d.instances > kMostVertices) {
            message_ = "a draw of more than 2^24 vertices";
            return false;
        }
        if (capture_ && !capturable()) return false;
        const uint32_t size = indexSize(source_);
        auto indexAt = [&](uint32_t i) {
            uint32_t v = 0;
            if (uint64_t(i + 1) * size <= d.indexBytes) std::memcpy(&v, d.indices + uint64_t(i) * size, size);
            return v;
        };
        // An indexed draw with primitive restart on (block 0 register 0x39
        // bit 0) ends its primitives at each index equal to the restart
        // index (register 0x33) and starts them again after it: the runs
        // between restarts are assembled one by one.
        std::vector<std::pair<uint32_t, uint32_t>>& runs = own_.runs;  // first and count
        runs.clear();
        const bool restart = d.indices && (pipe_.reg(kCommandBlock, kCommandMisc) & kRestartOn);
        const uint32_t restartIndex = pipe_.reg(kCommandBlock, kRestartIndex);
        uint32_t from = 0;
        for (uint32_t i = 0; restart && i < d.count; ++i)
            if (indexAt(i) == restartIndex) {
                if (i > from) runs.emplace_back(from, i - from);
                from = i + 1;
            }
        if (d.count > from) runs.emplace_back(from, d.count - from);
        // The vertices keep the storage of the draw before (each run sets
        // the output slots it writes).
        std::vector<SimVertexOut>& vertices = own_.vertices;
        Repeat repeat;
        for (uint32_t instance = 0; instance < d.instances; ++instance) {
            gsPrimitive_ = 0;
            for (const auto& [first, count] : runs) {
                vertices.resize(count);
                auto indexOf = [&, first = first](uint32_t i) {
                    return d.indices ? d.first + int64_t(indexAt(first + i)) : d.first + first + i;
                };
                if (!runVertices(count, indexOf, d, drawIndex, instance, vertices)) return false;
                counts.vertices += count;
                // Tessellated patches go on as the tessellator's primitives.
                const std::vector<SimVertexOut>* out = &vertices;
                uint64_t generated = primitiveCount(count);
                const uint32_t front = primitive_;
                if (tess_) {
                    if (!tess_->run(vertices, patchSize_, budget_, message_, tessVertices_, capture_ && !geometry_))
                        return false;
                    out = &tessVertices_;
                    generated = tess_->primitives();
                    primitive_ = tessPrimitive_;
                }
                bool ok = true;
                if (capture_ && geometry_) {
                    ok = captureGeometry(*out);
                } else if (capture_) {
                    countPrimitives(streamNeeded(0), generated);
                    countPrimitives(streamWritten(0), captureVertices(*out));
                } else {
                    // Through a geometry stage: the primitives it emits.
                    if (!geometry_) countPrimitives(kPrimitivesGenerated, generated);
                    ok = d.instances > 1 && runs.size() == 1 && !geometry_ && !tess_ ? rasterizeInstance(*out, repeat)
                                                                                     : rasterize(*out);
                }
                primitive_ = front;
                if (!ok) return false;
            }
        }
        ++counts.draws;
        return true;
    }

    // The vertices of one run of a sub-draw, the first ones on this thread;
    // the rest in shares of lanes on several threads once what the ones run so
    // far cost says that is worth it, and where it cannot change what they
    // give: the vertex code writes no memory, has no atomic and no private
    // memory, and every word is decoded. The cost is the mean so far, not
    // the first vertex's alone: code whose loops a vertex's inputs bound
    // (the first may end at once) would otherwise run every vertex on one
    // thread. Each share spread runs with the whole budget left; they are
    // then counted in order as one thread running them would: the first
    // that stopped, or whose count would take the sum past the budget,
    // stops the draw there with its message.
    template <typename IndexOf>
    bool runVertices(uint32_t count, const IndexOf& indexOf, const SubDraw& d, uint32_t drawIndex, uint32_t instance,
                     std::vector<SimVertexOut>& vertices) {
        if (!count) return true;
        constexpr uint64_t kSpreadWork = 500000;
        const uint64_t before = budget_;
        if (!runVertex(indexOf(0), d, drawIndex, instance, vertices[0], vertexSetup_, budget_, message_)) return false;
        const uint32_t workers = count > 1 ? simThreads() : 1;
        const bool spreadable = workers >= 2 && codeWords_ <= kSimSpreadCodeWords &&
                                !euProgramMayWriteMemory(*program_) && euProgramGroupsIndependent(*program_);
        if (!spreadable) {
            // Private memory is one share for every vertex: those run one
            // after another.
            if (!(scratch_.bytes && privateBytes_))
                return runVertexLanes(1, count - 1, indexOf, d, drawIndex, instance, vertices, vertexSetup_, budget_,
                                      message_);
            for (uint32_t i = 1; i < count; ++i)
                if (!runVertex(indexOf(i), d, drawIndex, instance, vertices[i], vertexSetup_, budget_, message_))
                    return false;
            return true;
        }
        uint32_t next = 1;
        for (; next < count; ++next) {
            const uint64_t spent = before - budget_;
            const uint64_t work = spent / next * (count - next);
            if (work >= kSpreadWork && work <= budget_ / 2) break;
            if (!runVertex(indexOf(next), d, drawIndex, instance, vertices[next], vertexSetup_, budget_, message_))
                return false;
        }
        if (next == count) return true;
        struct Worker {
            EuGroupSetup setup;
            std::unique_ptr<EuTextureUnit> textures;
        };
        std::vector<Worker> own(workers);
        for (Worker& w : own) {
            w.setup = vertexSetup_;
            w.textures = simMakeTextureUnit(textures_, samplers_);
            w.setup.textures = w.textures.get();
        }
        // An item is a share of the vertices that go on together as lanes,
        // as they do on one thread: one vertex at a time costs two to three
        // times the lanes' per vertex, so two threads spreading single
        // vertices were slower than one thread of lanes. Code that keeps
        // private memory (it only reads it here) has no lanes: one vertex an
        // item.
        const bool lanes = !(scratch_.bytes && privateBytes_);
        const uint32_t left = count - next;
        const uint32_t share = lanes ? std::min(kVertexLanes, (left + workers - 1) / workers) : 1;
        const uint32_t n = (left + share - 1) / share;
        std::vector<uint64_t> cost(n, 0);
        std::vector<uint8_t> ok(n, 1);
        std::vector<std::string> messages(n);
        const uint64_t budget = budget_;
        simSpread(n, workers, [&](uint32_t worker, uint32_t item) {
            uint64_t itemBudget = budget;
            const uint32_t at = next + item * share;
            const bool ran = lanes ? runVertexLanes(at, std::min(share, count - at), indexOf, d, drawIndex, instance,
                                                    vertices, own[worker].setup, itemBudget, messages[item])
                                   : runVertex(indexOf(at), d, drawIndex, instance, vertices[at], own[worker].setup,
                                               itemBudget, messages[item]);
            ok[item] = ran ? 1 : 0;
            cost[item] = budget - itemBudget;
            return ran;
        });
        for (uint32_t i = 0; i < n; ++i) {
            if (cost[i] > budget_) {
                budget_ = 0;
                message_ = "the instruction limit was reached";
                return false;
            }
            budget_ -= cost[i];
            if (!ok[i]) {
                message_ = messages[i];
                return false;
            }
        }
        return true;
    }

    bool runVertex(int64_t index, const SubDraw& d, uint32_t drawIndex, uint32_t instance, SimVertexOut& out,
                   EuGroupSetup& g, uint64_t& budget, std::string& message) {
        EuInvocation inv{EuUnclearedRegisters{}};
        if (!loadVertex(index, d, drawIndex, instance, inv, true, message)) return false;
        out.slots.assign(outputSlots_ * 4, 0);
        return finishVertex(index, out, g, inv, budget, message);
    }

    // Vertices run side by side as lanes (euRunVertexLanes), this many at
    // a time (16 side by side, the widest of the lanes' fixed loops, up to
    // where they part, then the sets of any of them that stand alike at one
    // word), each then taken on alone from where its lanes left it. Many at
    // a time: the vertices of a loop whose trip count differs from vertex to
    // vertex keep filling sets of lanes while enough of them are left in it.
    static constexpr uint32_t kVertexLanes = 1024;

    // Vertices first to first + count of the sub-draw's run, in lanes side by
    // side, then each to its end in order: false at the first that stops.
    template <typename IndexOf>
    bool runVertexLanes(uint32_t first, uint32_t count, const IndexOf& indexOf, const SubDraw& d, uint32_t drawIndex,
                        uint32_t instance, std::vector<SimVertexOut>& vertices, EuGroupSetup& g, uint64_t& budget,
                        std::string& message) {
        std::vector<EuInvocation> invs;
        std::vector<uint32_t*> outputs;
        for (uint32_t at = first; at < first + count; at += kVertexLanes) {
            const uint32_t n = std::min(kVertexLanes, first + count - at);
            invs.assign(n, EuInvocation{EuUnclearedRegisters{}});
            // Every vertex's inputs load before any runs: a fetch that
            // fails stops the draw at its vertex as the vertex alone would,
            // the vertices before it run to their ends first.
            uint32_t loaded = 0;
            std::string failed;
            for (; loaded < n; ++loaded)
                if (!loadVertex(indexOf(at + loaded), d, drawIndex, instance, invs[loaded], false, failed)) break;
            if (loaded == n) {
                outputs.resize(n);
                for (uint32_t i = 0; i < n; ++i) {
                    vertices[at + i].slots.assign(outputSlots_ * 4, 0);
                    outputs[i] = vertices[at + i].slots.data();
                }
                euRunVertexLanes(g, invs.data(), outputs.data(), n, budget);
            }
            for (uint32_t i = 0; i < loaded; ++i) {
                if (loaded < n) vertices[at + i].slots.assign(outputSlots_ * 4, 0);
                if (!finishVertex(indexOf(at + i), vertices[at + i], g, invs[i], budget, message)) return false;
            }
            if (loaded < n) {
                message = failed;
                return false;
            }
        }
        return true;
    }

    // The registers the inputs fill (a double attribute's second group
    // included) are cleared here, the rest as the code reaches them.
    // ownScratch: the vertex takes the first invocation's share of the
    // scratch space.
    bool loadVertex(int64_t index, const SubDraw& d, uint32_t drawIndex, uint32_t instance, EuInvocation& inv,
                    bool ownScratch, std::string& message) {
        const uint32_t baseInstance = d.baseInstance;
        inv.cleared = std::min(kEuCommonRegisters, 4 * (systemGroups_ + inputs_ + 1));
        std::memset(inv.r, 0, 4ull * inv.cleared);
        // Vertices run one after another, each in the first invocation's
        // share of the scratch space.
        if (ownScratch && scratch_.bytes && privateBytes_ && privateBytes_ <= scratch_.size) {
            inv.privateMemory = scratch_.bytes;
            inv.privateBytes = privateBytes_;
        }
        if (systemGroups_) {
            inv.r[0] = uint32_t(index);
            inv.r[1] = instance;
            inv.r[2] = drawIndex;
            inv.r[3] = d.indices ? uint32_t(d.first) : 0;
            if (systemGroups_ > 1) inv.r[4] = baseInstance;
        }
        const uint32_t firstGroup = systemGroups_;
        // The input a double attribute of three or four components fills
        // besides its own.
        uint32_t wideUntil = 0;
        for (uint32_t e = 0; e < inputs_; ++e) {
            const Element& el = elements_[e];
            uint32_t* r = &inv.r[4 * (firstGroup + e)];
            if (!el.used && e < wideUntil) continue;
            if (!el.used) {
                r[0] = r[1] = r[2] = 0;
                r[3] = floatBits(1.0f);
                continue;
            }
            const uint64_t element =
                el.instanced ? uint64_t(baseInstance) + (el.divisor ? instance / el.divisor : 0) : uint64_t(index);
            const uint64_t at = uint64_t(el.base) + element * el.stride + el.offset;
            const bool inside = index >= 0 && el.buffer.bytes && at < el.buffer.size;
            uint32_t doubles[8];
            if (const uint32_t words = simFetchDoubles(el.format, inside ? el.buffer.bytes + at : nullptr,
                                                       inside ? el.buffer.size - at : 0, doubles)) {
                const uint32_t held = std::min(words, 4 * (kEuCommonRegisters / 4 - firstGroup - e));
                std::memcpy(r, doubles, 4ull * held);
                wideUntil = e + words / 4;
                continue;
            }
            if (!simFetchAttribute(el.format, inside ? el.buffer.bytes + at : nullptr, inside ? el.buffer.size - at : 0,
                                   r, message))
                return false;
        }
        inv.p[kEuEntryPredicate] = true;
        return true;
    }

    // Vertex `index` from where inv stands (done: the lanes ran it to its
    // end) into out, whose output slots hold what it wrote so far.
    bool finishVertex(int64_t index, SimVertexOut& out, EuGroupSetup& g, EuInvocation& inv, uint64_t& budget,
                      std::string& message) {
        g.outputs = out.slots.data();
        const EuStatus status = inv.done ? EuStatus::Ended : euRunInvocation(g, inv, budget, message);
        if (status == EuStatus::Stopped) return false;
        if (status == EuStatus::Barrier) {
            message = "a barrier in the vertex stage";
            return false;
        }
        for (uint32_t c = 0; c < 4; ++c) std::memcpy(&out.position[c], &out.slots[c], 4);
        out.edge = !edgeFlags_ || edgeFlagOf(index);
        return true;
    }

    // Complete primitives of n vertices (points, lines and triangles as
    // stream output writes them).
    uint32_t primitiveCount(uint32_t n) const {
        switch (primitive_) {
        case kPoints: return n;
        case kLines: return n / 2;
        case kLineStrip: return n >= 2 ? n - 1 : 0;
        case kLineLoop: return n >= 2 ? n : 0;
        case kTriangles: return n / 3;
        case kTriangleStrip:
        case kFanLast:
        case kFanFirst:
        case kPolygon: return n >= 3 ? n - 2 : 0;
        case kQuads: return n / 4 * 2;
        case kQuadStrip: return n >= 4 ? (n - 2) / 2 * 2 : 0;
        case kLinesAdjacency: return n / 4;
        case kLineStripAdjacency: return n >= 4 ? n - 3 : 0;
        case kTrianglesAdjacency: return n / 6;
        case kTriangleStripAdjacency: return n >= 6 ? (n - 4) / 2 : 0;
        default: return n;  // patches
        }
    }

    bool capturable() {
        if (tess_ || geometry_) return true;
        if (primitive_ <= kTriangleStrip || (primitive_ >= kLineLoop && primitive_ <= kFanFirst) ||
            primitive_ >= kQuads)
            return true;
        message_ = "stream output of adjacency primitives without a geometry stage is not carried out";
        return false;
    }

    // The vertices of each primitive in the order stream output writes them:
    // strips and fans taken apart into independent lines and triangles.
    std::vector<uint32_t> assemble(uint32_t n, uint32_t& perPrimitive) const {
        std::vector<uint32_t> v;
        auto tri = [&v](uint32_t a, uint32_t b, uint32_t c) { v.insert(v.end(), {a, b, c}); };
        perPrimitive = 3;
        switch (primitive_) {
        case kPoints:
            perPrimitive = 1;
            for (uint32_t i = 0; i < n; ++i) v.push_back(i);
            break;
        case kLines:
            perPrimitive = 2;
            for (uint32_t i = 0; i + 1 < n; i += 2) v.insert(v.end(), {i, i + 1});
            break;
        case kLineStrip:
        case kLineLoop:
            perPrimitive = 2;
            for (uint32_t i = 0; i + 1 < n; ++i) v.insert(v.end(), {i, i + 1});
            if (primitive_ == kLineLoop && n >= 2) v.insert(v.end(), {n - 1, 0});
            break;
        case kTriangles:
            for (uint32_t i = 0; i + 2 < n; i += 3) tri(i, i + 1, i + 2);
            break;
        case kTriangleStrip: {
            // Odd triangles keep the strip's winding and the provoking
            // vertex where the convention looks for it, as the rasteriser
            // draws them: the last two vertices swapped under the
            // first-vertex convention (the first stays first), the first two
            // under the last-vertex one (the last stays last).
            const bool last = (pipe_.reg(kSetupBlock, kRasteriserControl) & kProvokingLast) != 0;
            for (uint32_t i = 0; i + 2 < n; ++i) {
                if (i % 2 == 0)
                    tri(i, i + 1, i + 2);
                else if (last)
                    tri(i + 1, i, i + 2);
                else
                    tri(i, i + 2, i + 1);
            }
            break;
        }
        case kFanLast:
        case kPolygon:
            for (uint32_t i = 1; i + 1 < n; ++i) tri(0, i, i + 1);
            break;
        case kFanFirst:
            for (uint32_t i = 1; i + 1 < n; ++i) tri(i, i + 1, 0);
            break;
        case kQuads:
            for (uint32_t i = 0; i + 3 < n; i += 4) tri(i, i + 1, i + 3), tri(i + 1, i + 2, i + 3);
            break;
        case kQuadStrip:
            for (uint32_t i = 0; i + 3 < n; i += 2) tri(i, i + 1, i + 3), tri(i, i + 3, i + 2);
            break;
        default: break;
        }
        return v;
    }

    // Quads, quad strips and polygons as triangles for the back half: a
    // quad's provoking vertex is its last under the last-vertex convention
    // (rasteriser word bit 14) and its first otherwise, a polygon's always
    // its first; each triangle keeps the winding and has that vertex last or
    // first accordingly.
    // Each triangle's boundary edges go to `edges` (bit k: the edge from its
    // vertex k to the next is an edge of the quad or polygon), so that the
    // line and point modes leave the inner edges out.
    std::vector<uint32_t> splitForRaster(uint32_t n, std::vector<uint8_t>& edges) const {
        const bool last = (pipe_.reg(kSetupBlock, kRasteriserControl) & kProvokingLast) != 0;
        std::vector<uint32_t> v;
        auto tri = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t boundary) {
            v.insert(v.end(), {a, b, c});
            edges.push_back(uint8_t(boundary));
        };
        if (primitive_ == kQuads) {
            for (uint32_t i = 0; i + 3 < n; i += 4) {
                if (last)
                    tri(i, i + 1, i + 3, 0b101), tri(i + 1, i + 2, i + 3, 0b011);
                else
                    tri(i, i + 1, i + 2, 0b011), tri(i, i + 2, i + 3, 0b110);
            }
        } else if (primitive_ == kQuadStrip) {
            // Quad j is 2j, 2j + 1, 2j + 3, 2j + 2 in winding order; its
            // provoking vertex 2j + 3 (last) or 2j (first).
            for (uint32_t i = 0; i + 3 < n; i += 2) {
                if (last)
                    tri(i, i + 1, i + 3, 0b011), tri(i + 2, i, i + 3, 0b101);
                else
                    tri(i, i + 1, i + 3, 0b011), tri(i, i + 3, i + 2, 0b110);
            }
        } else {
            // The fan's first and last triangles hold the polygon's edges at
            // its first vertex.
            for (uint32_t i = 1; i + 1 < n; ++i) {
                const uint32_t first = i == 1, closing = i + 2 == n;
                if (last)
                    tri(i, i + 1, 0, 1u | closing << 1 | first << 2);
                else
                    tri(0, i, i + 1, first | 2u | closing << 2);
            }
        }
        return v;
    }

    // The statistics are counted by the draws with stream output off: the
    // driver runs such a pass for an active query even when it rasterises
    // nothing, and a capture pass follows the drawing pass of the same GL
    // draw, which counting both would count twice.
    static void countPrimitives(const HwRegister& counter, uint64_t n) {
        if (n) addToCounter(counter.block, counter.offset, n);
    }

    // Writes whole primitives of a stream while every buffer it writes has
    // room for one; the primitives written.
    uint32_t captureVertices(const std::vector<SimVertexOut>& vertices, uint32_t stream = 0) {
        uint32_t per = 0, written = 0;
        const std::vector<uint32_t> order = assemble(uint32_t(vertices.size()), per);
        const uint32_t buffers = streamBuffers_[stream];
        for (size_t p = 0; per && p + per <= order.size(); p += per) {
            for (uint32_t d = 0; d < kStreamOutBuffers; ++d) {
                const Target& t = targets_[d];
                if (t.on && (buffers >> d & 1) && uint64_t(t.offset) + uint64_t(per) * t.stride > t.size)
                    return written;
            }
            for (uint32_t k = 0; k < per; ++k) {
                const SimVertexOut& v = vertices[order[p + k]];
                for (const Captured& c : captured_[stream]) {
                    const Target& t = targets_[c.buffer];
                    if (!t.on) continue;
                    const uint64_t at = uint64_t(t.offset) + uint64_t(k) * t.stride + 4ull * c.position;
                    if (t.memory.bytes && at + 4 <= t.memory.size && at + 4 <= t.size)
                        std::memcpy(t.memory.bytes + at, &v.slots[c.component], 4);
                }
            }
            for (uint32_t d = 0; d < kStreamOutBuffers; ++d) {
                Target& t = targets_[d];
                if (!t.on || !(buffers >> d & 1)) continue;
                t.offset += per * t.stride;
                pipe_.setReg(kStreamOutBlock, soOffset(d), t.offset);
            }
            drawCounts().captured += per;
            ++written;
        }
        return written;
    }

    // What an instance's drawing cost and counted, kept where drawing its
    // vertices again would change nothing (simLastDrawRepeatsAlike).
    struct Repeat {
        bool kept = false;
        std::vector<SimVertexOut> vertices;
        uint64_t instructions = 0, samplesPassed = 0, quads = 0;
    };

    static bool sameVertices(const std::vector<SimVertexOut>& a, const std::vector<SimVertexOut>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp(a[i].position, b[i].position, sizeof a[i].position) != 0 || a[i].slots != b[i].slots ||
                a[i].edge != b[i].edge)
                return false;
        return true;
    }

    // The primitives of an instance of a draw without geometry or
    // tessellation stages. An instance whose vertices are bit for bit those
    // of the instance before it, drawn where the same primitives drawn again
    // change no surface, is counted as that one was (its instructions
    // against the budget, the samples passed, the quads) instead of drawn
    // again: what every surface holds is the same.
    bool rasterizeInstance(const std::vector<SimVertexOut>& vertices, Repeat& repeat) {
        if (repeat.kept && budget_ >= repeat.instructions && sameVertices(vertices, repeat.vertices)) {
            budget_ -= repeat.instructions;
            countPrimitives(kSamplesPassed, repeat.samplesPassed);
            simAddCoveredQuads(repeat.quads);
            return true;
        }
        const uint64_t before = budget_, quadsBefore = simCoveredQuads();
        lastSamplesPassed_ = 0;
        const bool ok = rasterize(vertices);
        repeat.kept = ok && simLastDrawRepeatsAlike();
        if (repeat.kept) {
            repeat.vertices = vertices;
            repeat.instructions = before - budget_;
            repeat.samplesPassed = lastSamplesPassed_;
            repeat.quads = simCoveredQuads() - quadsBefore;
        }
        return ok;
    }

    bool rasterize(const std::vector<SimVertexOut>& vertices) {
        if (geometry_) return runGeometry(vertices);
        SimTopology topology;
        std::vector<SimVertexOut> list;
        std::vector<uint32_t> order;
        bool ordered = false;  // order names the vertices drawn
        std::vector<uint8_t> edges;
        const std::vector<SimVertexOut>* hand = &vertices;
        uint32_t trianglesPerPrimitive = 1;
        switch (primitive_) {
        case kPoints: topology = SimTopology::Points; break;
        case kLines: topology = SimTopology::Lines; break;
        case kLineStrip: topology = SimTopology::LineStrip; break;
        case kLineLoop: topology = SimTopology::LineLoop; break;
        case kTriangles:
            topology = SimTopology::Triangles;
            // A triangle's edge starting at a vertex whose flag is 0 is not
            // a boundary edge.
            for (uint32_t i = 0; edgeFlags_ && i + 2 < vertices.size(); i += 3)
                edges.push_back(uint8_t(vertices[i].edge | vertices[i + 1].edge << 1 | vertices[i + 2].edge << 2));
            break;
        case kTriangleStrip: topology = SimTopology::TriangleStrip; break;
        case kFanLast:
        case kFanFirst: topology = SimTopology::TriangleFan; break;
        case kLinesAdjacency:
        case kLineStripAdjacency:
        case kTrianglesAdjacency:
        case kTriangleStripAdjacency: {
            // Without a geometry stage the adjacent vertices are left out:
            // the lines and triangles between the others, each with the
            // provoking vertex where the convention looks for it.
            const bool last = (pipe_.reg(kSetupBlock, kRasteriserControl) & kProvokingLast) != 0;
            uint32_t per = 0;
            const std::vector<uint32_t> order = geometryInputs(uint32_t(vertices.size()), per);
            for (size_t p = 0; p + per <= order.size(); p += per) {
                const uint32_t* v = &order[p];
                if (per == 4) {
                    list.insert(list.end(), {vertices[v[1]], vertices[v[2]]});
                    continue;
                }
                // Corners 0, 2, 4 of the six; an odd triangle of a strip has
                // its first two swapped (corner 2 is its first vertex).
                const bool swapped = primitive_ == kTriangleStripAdjacency && (p / per) % 2 == 1;
                if (swapped && !last)
                    list.insert(list.end(), {vertices[v[2]], vertices[v[4]], vertices[v[0]]});
                else
                    list.insert(list.end(), {vertices[v[0]], vertices[v[2]], vertices[v[4]]});
            }
            topology = per == 4 ? SimTopology::Lines : SimTopology::Triangles;
            hand = &list;
            break;
        }
        case kQuads:
        case kQuadStrip:
        case kPolygon: {
            // Quads and polygons reach the back half as their triangles,
            // each with the provoking vertex of its quad or polygon where
            // the convention looks for it.
            // The triangles name the vertices they share by their places:
            // a polygon of n vertices makes 3 (n - 2) corners, and copying
            // each corner's outputs cost more than drawing it.
            order = splitForRaster(uint32_t(vertices.size()), edges);
            ordered = true;
            // Each boundary edge of a triangle starts at the vertex of the
            // quad or polygon it came from: that vertex's flag hides it.
            // Quad strips have no edge flags.
            for (size_t t = 0; edgeFlags_ && primitive_ != kQuadStrip && t < edges.size(); ++t)
                for (uint32_t k = 0; k < 3; ++k)
                    if (!vertices[order[3 * t + k]].edge) edges[t] = uint8_t(edges[t] & ~(1u << k));
            topology = SimTopology::Triangles;
            // A quad's two triangles, or all of a polygon's, are one
            // primitive: they share its primitive id.
            trianglesPerPrimitive = primitive_ == kPolygon ? UINT32_MAX : 2;
            break;
        }
        default: message_ = "draws of patches are not carried out"; return false;
        }
        uint64_t samplesPassed = 0;
        // Tessellated primitives take the id of their patch.
        const uint32_t* ids = tess_ && !ordered && hand == &tessVertices_ && !tess_->primitivePatches().empty()
                                  ? tess_->primitivePatches().data()
                                  : nullptr;
        const bool ok =
            simRasterizeDraw(pipe_, topology, hand->data(), ordered ? uint32_t(order.size()) : uint32_t(hand->size()),
                             budget_, message_, &samplesPassed, edges.empty() ? nullptr : edges.data(),
                             trianglesPerPrimitive, ids, ordered ? order.data() : nullptr);
        countPrimitives(kSamplesPassed, samplesPassed);
        lastSamplesPassed_ = samplesPassed;
        return ok;
    }

    // The input primitives of the geometry stage: each primitive's vertices
    // in the order the stage sees them, or empty (message set) for a type it
    // does not take.
    std::vector<uint32_t> geometryInputs(uint32_t n, uint32_t& per) {
        std::vector<uint32_t> v;
        per = 3;
        switch (primitive_) {
        case kPoints:
            per = 1;
            for (uint32_t i = 0; i < n; ++i) v.push_back(i);
            break;
        case kLines:
        case kLineStrip:
        case kLineLoop: {
            uint32_t order = 0;
            per = 2;
            return assemble(n, order);
        }
        case kTriangles:
            for (uint32_t i = 0; i + 2 < n; i += 3) v.insert(v.end(), {i, i + 1, i + 2});
            break;
        case kTriangleStrip:
            // Odd triangles take their first two vertices the other way
            // round, keeping the winding.
            for (uint32_t i = 0; i + 2 < n; ++i)
                i % 2 ? v.insert(v.end(), {i + 1, i, i + 2}) : v.insert(v.end(), {i, i + 1, i + 2});
            break;
        case kFanLast:
        case kFanFirst:
            for (uint32_t i = 1; i + 1 < n; ++i) v.insert(v.end(), {0, i, i + 1});
            break;
        case kLinesAdjacency:
            per = 4;
            for (uint32_t i = 0; i + 3 < n; i += 4) v.insert(v.end(), {i, i + 1, i + 2, i + 3});
            break;
        case kLineStripAdjacency:
            per = 4;
            for (uint32_t i = 0; i + 3 < n; ++i) v.insert(v.end(), {i, i + 1, i + 2, i + 3});
            break;
        case kTrianglesAdjacency:
            per = 6;
            for (uint32_t i = 0; i + 5 < n; i += 6)
                for (uint32_t k = 0; k < 6; ++k) v.push_back(i + k);
            break;
        case kTriangleStripAdjacency: {
            // Triangle i of the strip: its corners 2i, 2i + 2, 2i + 4 (the
            // first two the other way round in odd triangles), each edge's
            // neighbour after the corner it starts from; the first and the
            // last triangle take the neighbours at the strip's ends.
            per = 6;
            const uint32_t count = n >= 6 ? (n - 4) / 2 : 0;
            for (uint32_t i = 0; i < count; ++i) {
                const uint32_t a = 2 * i, last = i + 1 == count;
                const uint32_t before = i == 0 ? a + 1 : a - 2;  // across the edge 2i, 2i + 2
                const uint32_t after = last ? a + 5 : a + 6;     // across the edge 2i + 2, 2i + 4
                const uint32_t inner = a + 3;                    // across the edge 2i + 4, 2i
                if (i % 2 == 0)
                    v.insert(v.end(), {a, before, a + 2, after, a + 4, inner});
                else
                    v.insert(v.end(), {a + 2, before, a, inner, a + 4, after});
            }
            break;
        }
        default: message_ = "this primitive type into the geometry stage is not carried out"; break;
        }
        return v;
    }

    class GeometryRun;
    // Runs the geometry stage over the draw's input primitives, each
    // instance of it in turn: the vertices it emits on each stream.
    bool geometryOutputs(const std::vector<SimVertexOut>& vertices, GeometryRun& run) {
        uint32_t per = 0;
        const std::vector<uint32_t> order = geometryInputs(uint32_t(vertices.size()), per);
        if (!message_.empty()) return false;
        // The primitive ids count on through restarts of the primitive.
        uint32_t& primitive = gsPrimitive_;
        // Tessellated primitives come in with the id of their patch.
        const std::vector<uint32_t>* patches =
            tess_ && &vertices == &tessVertices_ ? &tess_->primitivePatches() : nullptr;
        // The invocations go side by side as lanes, a batch at a time, in
        // the order they would run one by one.
        GeometryRun::Lane* const lanes = run.lanes();
        uint32_t batch = 0;
        for (size_t p = 0; per && p + per <= order.size(); p += per, ++primitive) {
            const size_t at = p / per;
            for (uint32_t instance = 0; instance < gsInstances_; ++instance) {
                GeometryRun::Lane& lane = lanes[batch];
                lane.primitive = &order[p];
                lane.perPrimitive = per;
                lane.primitiveId = patches && at < patches->size() ? (*patches)[at] : primitive;
                lane.instance = instance;
                if (++batch == GeometryRun::kLanes) {
                    if (!run.invoke(batch)) return false;
                    batch = 0;
                }
            }
        }
        return !batch || run.invoke(batch);
    }

    // The geometry stage's stream 0 reaches the rasterizer.
    bool runGeometry(const std::vector<SimVertexOut>& vertices) {
        GeometryRun run(*this, vertices, true);
        if (!geometryOutputs(vertices, run)) return false;
        const size_t per = gsOutput_ == SimTopology::Triangles ? 3 : gsOutput_ == SimTopology::Lines ? 2 : 1;
        SimVertexWords out;
        out.words = run.words(0).data();
        out.stride = run.stride();
        out.count = uint32_t(run.words(0).size() / out.stride);
        countPrimitives(kPrimitivesGenerated, out.count / per);
        uint64_t samplesPassed = 0;
        const bool ok = simRasterizeDraw(pipe_, gsOutput_, out, budget_, message_, &samplesPassed);
        countPrimitives(kSamplesPassed, samplesPassed);
        lastSamplesPassed_ = samplesPassed;
        return ok;
    }

    // The capture pass through the geometry stage: each stream's
    // primitives into the buffers of that stream, counted per stream.
    bool captureGeometry(const std::vector<SimVertexOut>& vertices) {
        GeometryRun run(*this, vertices);
        if (!geometryOutputs(vertices, run)) return false;
        const uint32_t front = primitive_;
        primitive_ = gsOutput_ == SimTopology::Triangles ? kTriangles
                     : gsOutput_ == SimTopology::Lines   ? kLines
                                                         : kPoints;
        const uint32_t per = primitive_ == kTriangles ? 3 : primitive_ == kLines ? 2 : 1;
        for (uint32_t stream = 0; stream < kStreams; ++stream) {
            if (!streamBuffers_[stream] && run.out[stream].empty()) continue;
            countPrimitives(streamNeeded(stream), run.out[stream].size() / per);
            if (streamBuffers_[stream])
                countPrimitives(streamWritten(stream), captureVertices(run.out[stream], stream));
        }
        primitive_ = front;
        return true;
    }

    // One draw's geometry invocations: what they read and the vertices they
    // leave, strips taken apart into the output type's primitives with the
    // provoking vertex where the convention looks for it: each stream's as
    // vertex records (out), or with `flat` their words in one array a stream
    // (words(), stride() words a vertex, in the draw's kept storage), as the
    // rasterizer takes them without a record a vertex.
    class GeometryRun : public EuGeometryStage {
    public:
        GeometryRun(Draw& draw, const std::vector<SimVertexOut>& vertices, bool flat = false)
            : d_(draw), in_(vertices), flat_(flat) {
            for (uint32_t k = 0; k < kStreams; ++k) {
                outWords_[k] = &d_.own_.geometryWords[k];
                outWords_[k]->clear();
            }
            last_ = (d_.pipe_.reg(kSetupBlock, kRasteriserControl) & kProvokingLast) != 0;
            // The rasterizer reads a slot no vertex has as 0; stream output
            // reads them all.
            kept_ = d_.capture_ ? kOutputSlots : std::max(1u, euOutputSlotsWritten(*d_.gsProgram_, kOutputSlots));
        }

        // A geometry invocation run as a lane: its primitive's inputs, and
        // what it emits and cuts kept for the run to take once it ends, in
        // the order of the invocations run one by one.
        class Lane : public EuGeometryStage {
        public:
            bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& value, std::string&) override {
                value = run->inputOf(primitive, perPrimitive, vertex, slot, component);
                return true;
            }
            void emitVertex(uint32_t stream, const uint32_t* outputs) override {
                events.push_back({stream, false});
                words.insert(words.end(), outputs, outputs + run->kept_ * 4);
            }
            void cut(uint32_t stream) override { events.push_back({stream, true}); }

            GeometryRun* run = nullptr;
            const uint32_t* primitive = nullptr;
            uint32_t perPrimitive = 0;
            struct Event {
                uint32_t stream;
                bool cut;
            };
            std::vector<Event> events;
            std::vector<uint32_t> words;  // the emitted vertices' slots (kept_ of them each), in order
            std::vector<uint32_t> slots;  // the output slots
        };
        static constexpr uint32_t kLanes = 64;
        Lane* lanes() { return lanes_; }

        // Runs the invocations of lanes()[0..n), side by side as lanes
        // where each has its own private memory or none, then each on alone from
        // where its lanes left it; what each emits is taken in their order.
        // False at the first that stops.
        bool invoke(uint32_t n) {
            EuGroupSetup g;
            g.code = d_.gsCode_;
            g.codeWords = d_.gsCodeWords_;
            g.program = d_.gsProgram_.get();
            g.keepDenormals = euProgramKeepsDenormals(*d_.gsProgram_);
            g.constants = d_.gsConstants_.data();
            g.constantCount = kConstantWords;
            g.outputSlots = kOutputSlots;
            g.uavs = d_.uavs_.data();
            g.images = d_.images_.data();
            g.uavCount = uint32_t(std::min(d_.uavs_.size(), d_.images_.size()));
            g.textures = d_.gsTextureUnit_.get();
            g.global = &d_.global_;
            g.scratch = d_.gsScratch_;
            g.privateBytes = d_.gsPrivateBytes_;
            EuGeometryStage* stages[kLanes];
            uint32_t* outputs[kLanes];
            invocations_.assign(n, EuInvocation{EuUnclearedRegisters{}});
            for (uint32_t l = 0; l < n; ++l) {
                Lane& lane = lanes_[l];
                lane.run = this;
                lane.events.clear();
                lane.words.clear();
                // The slots past those the program's output reaches (kept_)
                // stay as they started, zero.
                if (lane.slots.size() != kOutputSlots * 4) lane.slots.assign(kOutputSlots * 4, 0);
                std::fill(lane.slots.begin(), lane.slots.begin() + 4 * kept_, 0u);
                stages[l] = &lane;
                outputs[l] = lane.slots.data();
                // The registers are cleared as the code reaches them.
                EuInvocation& inv = invocations_[l];
                inv.p[kEuEntryPredicate] = true;
            }
            // With private memory, side by side only where each has a share
            // of its own; else one after another in the first share.
            const bool lanes = euGiveStageShares(invocations_.data(), n, g.scratch, g.privateBytes);
            g.geometry = stages[0];
            g.outputs = outputs[0];
            if (lanes) euRunStageLanes(g, invocations_.data(), stages, outputs, n, d_.budget_);
            for (uint32_t l = 0; l < n; ++l) {
                EuInvocation& inv = invocations_[l];
                if (!inv.done) {
                    g.geometry = stages[l];
                    g.outputs = outputs[l];
                    const EuStatus status = euRunInvocation(g, inv, d_.budget_, d_.message_);
                    if (status == EuStatus::Stopped) return false;
                    if (status == EuStatus::Barrier) {
                        d_.message_ = "a barrier in the geometry stage";
                        return false;
                    }
                }
                take(lanes_[l]);
            }
            return true;
        }

        // A vertex past the primitive's (an index computed at run time
        // that GLSL leaves undefined) reads zeros from the stage's input
        // buffer, as a slot past the vertex's own does.
        uint32_t inputOf(const uint32_t* primitive, uint32_t perPrimitive, uint32_t vertex, uint32_t slot,
                         uint32_t component) const {
            if (vertex >= perPrimitive) return 0;
            const SimVertexOut& v = in_[primitive[vertex]];
            const size_t at = size_t(slot) * 4 + component;
            return at < v.slots.size() ? v.slots[at] : 0;
        }
        // The run stands for no invocation of its own: its lanes read their
        // inputs.
        bool input(uint32_t, uint32_t, uint32_t, uint32_t& value, std::string& message) override {
            value = 0;
            message = "a geometry input read outside an invocation";
            return false;
        }

        void emitVertex(uint32_t stream, const uint32_t* outputs) override {
            // Each stream's vertices apart (only stream 0 reaches the
            // rasterizer); vertices past the declared maximum, counted over
            // the streams, are dropped.
            if (stream >= kStreams || emitted_ >= d_.gsMaxVertices_) return;
            ++emitted_;
            if (flat_) {
                stripWords_[stream].insert(stripWords_[stream].end(), outputs, outputs + kept_ * 4);
                return;
            }
            SimVertexOut v;
            v.slots.assign(outputs, outputs + kept_ * 4);
            std::memcpy(v.position, outputs, sizeof v.position);
            strip_[stream].push_back(std::move(v));
        }

        void cut(uint32_t stream) override {
            if (stream >= kStreams) return;
            if (flat_) {
                cutWords(stream);
                return;
            }
            std::vector<SimVertexOut>& strip = strip_[stream];
            std::vector<SimVertexOut>& list = out[stream];
            const size_t n = strip.size();
            switch (d_.gsOutput_) {
            case SimTopology::Points:
                for (SimVertexOut& v : strip) list.push_back(std::move(v));
                break;
            case SimTopology::Lines:
                for (size_t k = 0; k + 1 < n; ++k) list.insert(list.end(), {strip[k], strip[k + 1]});
                break;
            default:
                for (size_t k = 0; k + 2 < n; ++k) {
                    if (k % 2 == 0)
                        list.insert(list.end(), {strip[k], strip[k + 1], strip[k + 2]});
                    else if (last_)
                        list.insert(list.end(), {strip[k + 1], strip[k], strip[k + 2]});
                    else
                        list.insert(list.end(), {strip[k], strip[k + 2], strip[k + 1]});
                }
                break;
            }
            strip.clear();
        }

        std::vector<SimVertexOut> out[kStreams];  // each stream's primitives' vertices
        const std::vector<uint32_t>& words(uint32_t stream) const { return *outWords_[stream]; }
        uint32_t stride() const { return kept_ * 4; }

    private:
        // What an ended invocation's lane emitted and cut, as the invocation
        // run alone would have handed it on, its open strips cut at its end.
        void take(const Lane& lane) {
            emitted_ = 0;
            for (std::vector<SimVertexOut>& s : strip_) s.clear();
            for (std::vector<uint32_t>& s : stripWords_) s.clear();
            const uint32_t* words = lane.words.data();
            for (const Lane::Event& e : lane.events) {
                if (e.cut) {
                    cut(e.stream);
                    continue;
                }
                emitVertex(e.stream, words);
                words += kept_ * 4;
            }
            for (uint32_t s = 0; s < kStreams; ++s) cut(s);
        }

        // cut() for the flat form: the strip's vertices k, as cut() orders
        // them, copied on.
        void cutWords(uint32_t stream) {
            std::vector<uint32_t>& strip = stripWords_[stream];
            std::vector<uint32_t>& list = *outWords_[stream];
            const size_t words = stride(), n = strip.size() / words;
            auto put = [&](size_t k) { list.insert(list.end(), &strip[k * words], &strip[k * words] + words); };
            switch (d_.gsOutput_) {
            case SimTopology::Points: list.insert(list.end(), strip.begin(), strip.begin() + n * words); break;
            case SimTopology::Lines:
                for (size_t k = 0; k + 1 < n; ++k) put(k), put(k + 1);
                break;
            default:
                for (size_t k = 0; k + 2 < n; ++k) {
                    if (k % 2 == 0)
                        put(k), put(k + 1), put(k + 2);
                    else if (last_)
                        put(k + 1), put(k), put(k + 2);
                    else
                        put(k), put(k + 2), put(k + 1);
                }
                break;
            }
            strip.clear();
        }

        Draw& d_;
        const std::vector<SimVertexOut>& in_;
        bool last_ = true;
        uint32_t kept_ = kOutputSlots;  // the output slots each emitted vertex keeps
        std::vector<SimVertexOut> strip_[kStreams];
        bool flat_ = false;
        std::vector<uint32_t> stripWords_[kStreams];
        std::vector<uint32_t>* outWords_[kStreams];
        uint32_t emitted_ = 0;
        Lane lanes_[kLanes];
        std::vector<EuInvocation> invocations_;
    };

    struct Target {
        bool on = false;
        EuBuffer memory;
        uint32_t size = 0;
        uint32_t stride = 0;
        uint32_t offset = 0;
    };
    struct Captured {
        uint32_t component;  // output register x 4 + component
        uint32_t buffer;
        uint32_t position;  // 32-bit word of the buffer's vertex record
    };

    SimDrawPipe& pipe_;
    SimPipeMemory global_;  // GPU memory for the stages' global accesses
    uint64_t& budget_;
    std::string& message_;
    uint32_t primitive_ = 0;
    uint32_t source_ = 0;
    uint32_t patchSize_ = 0;
    // The tessellation stages of a draw of patches, the primitive type
    // they hand on and a run's vertices.
    std::unique_ptr<SimTessellation> tess_;
    uint32_t tessPrimitive_ = kTriangles;
    bool wroteNothing_ = false;
    const uint8_t* code_ = nullptr;
    uint32_t codeWords_ = 0;
    bool keepDenormals_ = false;  // simKeepsDenormals
    std::shared_ptr<const EuProgram> program_;
    // The storage the draw before left (the vertices, the storage views
    // the vertex and geometry stages reach, the textures and samplers of
    // the vertex stage, its constants).
    DrawStorage own_;
    std::vector<EuBuffer>& uavs_ = own_.uavs;
    std::vector<SimVertexOut>& tessVertices_ = own_.tessVertices;
    std::vector<EuImage>& images_ = own_.images;
    std::vector<SimTexture>& textures_ = own_.textures;
    std::vector<SimSampler>& samplers_ = own_.samplers;
    std::vector<uint32_t>& constants_ = own_.constants;
    // The vertex and geometry stages' scratch space (one allocation) and an
    // invocation's share of it in each.
    EuBuffer scratch_, gsScratch_;
    uint32_t privateBytes_ = 0, gsPrivateBytes_ = 0;
    // The vertex stage's texture unit.
    std::unique_ptr<EuTextureUnit> textureUnit_;
    uint32_t inputs_ = 0;
    bool edgeFlags_ = false;               // the vertices carry their edge flags
    uint32_t outputSlots_ = kOutputSlots;  // the output slots each vertex keeps
    EuGroupSetup vertexSetup_;
    uint32_t systemGroups_ = 0;  // input groups the system values take
    const std::vector<Element>& elements_ = own_.elements;
    bool capture_ = false;
    bool geometry_ = false;
    const uint8_t* gsCode_ = nullptr;
    uint32_t gsCodeWords_ = 0;
    std::shared_ptr<const EuProgram> gsProgram_;
    std::vector<uint32_t> gsConstants_;
    std::vector<SimTexture> gsTextures_;
    std::vector<SimSampler> gsSamplers_;
    std::unique_ptr<EuTextureUnit> gsTextureUnit_;
    uint32_t gsInstances_ = 1, gsMaxVertices_ = 1;
    uint64_t lastSamplesPassed_ = 0;  // what the last rasterize() counted
    uint32_t gsPrimitive_ = 0;        // the next input primitive's id in the instance
    SimTopology gsOutput_ = SimTopology::Points;
    Target targets_[kStreamOutBuffers];
    std::vector<Captured> captured_[kStreams];
    uint32_t streamBuffers_[kStreams] = {};  // bit d: the stream writes buffer d
};

}  // namespace

size_t drawPacketWords(const uint32_t* w, size_t available) {
    if (available < 2) return 0;
    const uint32_t h = w[0];
    const uint32_t source = (h >> 2) & 7;
    const uint64_t draws = int32_t(w[1]) > 0 ? w[1] : 0;
    uint64_t n = 2;
    if (source == kSourceStreamOutput) {
        n += (h & kInstances) ? 1 : 0;
    } else if (h & kIndirect) {
        n += (h & kCountBuffer) ? 2 : 0;
        n += source == kSourceSequential ? 3 : 7;
    } else {
        n += ((h & kBaseInstance) ? 1 : 0) + ((h & kInstances) ? 1 : 0);
        const uint64_t per =
            source == kSourceSequential ? 1 + ((h & kStarts) ? 1 : 0) : 5 + ((h & kBaseVertices) ? 1 : 0);
        n += draws * per;
    }
    return n <= available ? size_t(n) : 0;
}

bool runDraw(const uint32_t* packet, size_t words, SimDrawPipe& pipe, uint64_t& budget, std::string& message,
             bool* wroteNothing) {
    Draw d(pipe, budget, message);
    const bool ok = d.run(packet, words);
    if (wroteNothing) *wroteNothing = ok && d.wroteNothing();
    return ok;
}

DrawCounts& drawCounts() {
    static DrawCounts counts;
    return counts;
}

}  // namespace simgpu
