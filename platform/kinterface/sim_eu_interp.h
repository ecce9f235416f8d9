// The interpreter of EU code in the simulated GPU: it runs the invocations of
// one work-group, each as a scalar thread with its own registers, one code
// word (16 bytes) at a time. The instructions come from sim_eu_decode.h.
//
// What an invocation sees:
//   - common registers R0-R207 (32 bits, zero at start), predicates P0-P15
//     (an instruction whose predicate field is 0 and not negated always runs),
//     the forwarding registers, the predefined constants and the constant
//     words CB[n] of the dispatch;
//   - ILD_SGV loads its group id (GroupID) or local id (LocalID) as three
//     consecutive registers, or its global id (GlobalID_Thread0,
//     GlobalID_Lane0: one invocation is one lane here), and ENUM, the lane's
//     place in its thread, is 0;
//   - LDU, STU and REDUU reach the buffer of a UAV slot at the byte offset
//     their address register holds; LDT, STT and REDUT the texel of a typed
//     view (EuImage) at the ADDRN + 1 integer coordinates from their address
//     register on (x, then y or the layer, then the layer or depth), LDT
//     writing CHN + 1 components of the texel as the shader sees it (floats,
//     or integers for integer formats), STT storing CHN + 1 components from
//     its stored register, converted to the view's format, REDUT working on a
//     32-bit texel; a texel outside the view reads 0 and takes no write;
//     SM_RD, SM_WR and SM_REDU the group's local
//     memory at a dword index; accesses outside the buffer read 0 and write
//     nothing, as the robust buffer access of the chip; the stores and
//     atomics of a quad's helper invocation (EuInvocation::helper) write
//     nothing;
//   - SYNC is the work-group barrier: invocations of a group run in order of
//     their flat local id, each up to its next barrier or its end, so that a
//     run is deterministic;
//   - B branches by its signed instruction offset when its predicate holds
//     and its source 0 (VOID: always) is not zero; BL does the same and
//     keeps the code word after it in link register BR_LINK (LINK0-LINK3,
//     addresses 228-231, which code may read and write); BR and BRL branch
//     to the code word their link register holds, BRL keeping the word
//     after it there; BI, BLI, IFANYI and IFALLI branch by the signed
//     offset source 0 holds when source 1 (VOID: always) is not zero, BLI
//     linking as BL does. A target outside the code stops the invocation;
//   - FORK opens a level of structured flow and JOIN closes it: each
//     invocation keeps its own levels (a lane of the chip), nested at most
//     kEuFlowDepth deep; a FORK past that depth, or a JOIN without its
//     FORK, stops the invocation;
//   - GM_LD, GM_ST and GM_REDU reach GPU memory at the 64-bit address of
//     two registers from their address register on (low word first; one
//     register, zero-extended, when ADDRN is 0), CHN + 1 components of the
//     word's format (CFMT: 8- and 16-bit integers extended as the format's
//     sign says, fp16 widened to fp32, uint64 two registers a component),
//     an atomic on 32 or 64 bits. The allocation the address falls in bounds
//     the access (EuGlobalMemory): an access outside every allocation, or
//     past the end of its own, stops the invocation with a message naming
//     the address and the instruction, never a host fault;
//   - PM_RD and PM_WR reach the invocation's private memory, its share of
//     the dispatch's scratch space (EuGroupSetup::scratch, privateBytes an
//     invocation): CHN + 1 words from the byte address the address register
//     holds, or from the word index of the immediate; PM_WR stores from the
//     register its destination fields name. An access past the
//     invocation's share (a call stack grown too deep) stops it;
//   - a half-precision operand (its HP bit set) is a half register: half n
//     is the low (n even) or high half of R n/2; float forms read and write
//     it as an IEEE half, the others as a 16-bit integer (sign-extended
//     when the instruction is signed); a half constant stops;
//   - FCLAMP, DCLAMP, ICLAMP and ICLAMPI clamp source 0 to [0, source 1];
//     BFE extracts source 0's field at offset source 1, width source 2 (BFE
//     .s sign-extends it), BFMSK makes source 0 ones from bit source 1 on,
//     BFI puts source 0 at bit OFFSET5_26 above source 1's lower bits, PACK
//     puts source 0's low byte (16 bits with BT) into source 1 at byte
//     DPOS, UNPACK writes NUM fields from byte SPOS on into consecutive
//     registers; FREXP writes the mantissa and then the exponent; LPCMP
//     compares loop counter LP_LPC (LP_OP 1 steps it by CNTR_INC6 first,
//     2 after, 3 sets it to 0 first); REPL and MOVQLN from another lane
//     than the invocation's own stop;
//   - FMAC multiplies source 0 by source 1 at each repeat step and adds the
//     products (from 0) into its one destination, which does not advance;
//     FMADC and IMAC, IMAC24 do the same with a multiply-add and integer
//     products. A repeated instruction whose destination is a forwarding
//     register (IFWD, SFWDD, ACC) forwards each step's result to the same
//     step of the instruction that reads it;
//   - EMIT writes H_RPT + 1 components from its source register on into its
//     output slot (EMIT_OUTPUT) from its start channel (ST_CHN) on; JUMP, which
//     closes a shader stage's code, ends the invocation;
//   - a geometry invocation (EuGroupSetup::geometry set) reads its input
//     primitive with ILD_IV (vertex from a register) and ILD (vertex given
//     in the word): CHN + 1 components of input slot OFFSET; ILD_SGV V1 is
//     its instance, V2 its primitive's id; an EMIT or EMITCUT marked as the
//     end of the vertex (EMIT_VE) hands the output slots on as a vertex of
//     stream EMIT_GRP, an EMITCUT so marked, or one without a register
//     source, ends the strip; ILD_IO and ILD_IVO take the slot from the
//     register OFFSET names, EMIT_IO and EMITCUT_IO the output slot from
//     the register EMIT_INDIR names; a hull or domain invocation reads
//     through the same interface, its loads naming their group (ILD_GRP),
//     ILD_SGV the stage's system values, a hull's EMIT marked as an end
//     closing its record, and either's EMIT of a constant writing it;
//     ENUM in a hull invocation (patches packed into lanes) stops;
//   - a double is two consecutive registers (or constant words), low word
//     first; the double forms (DADD, DMUL, DFMA, DMAX, DMIN, DCMP, DROUND)
//     and the conversions (DPTFP, FPTDP, DPTFX, FXTDP) read and write such
//     pairs, step k of a repeat the pair at 2k; IADDC adds word by word with
//     the carry of each step going into the next;
//   - the instructions of a combined word run in issue order (sim_eu_decode.h),
//     IFWD reading the result of the one before;
//   - a pixel invocation (EuInvocation::pixel set) starts with the entry
//     predicate set and its inputs in the registers the raster put there;
//     EMITCLR writes H_RPT + 1 colour components of render target EMIT_RT
//     from ST_CHN on, EMITZ the depth, EMITMSK discards the pixel when its
//     predicate source is clear, EMITALPHA (the alpha the fixed-function
//     tests would read) is kept, EMITSTL the pixel's stencil reference
//     (an integer); IFANY and IFALL branch as B does, a pixel
//     being one lane;
//   - DEALI exchanges values between the four pixels of a quad: lane L
//     (EuInvocation::quadLane) receives source 0 of the lane that bits
//     2L-2L+1 of LANE_QD_SWIZZLE name; SUB_SELECTION's 2-bit fields name
//     the quad of the thread each quad reads, and a thread here is one
//     quad, quad 0 (a first field other than 0 names a quad that does not
//     exist here and stops);
//     QD marks the first of a derivative's pair and changes nothing. MOVLN
//     moves source 0 of lane LANE_6. A quad's invocations meet at the
//     exchange as at a sample (EuStatus::Sample, EuInvocation::exchange),
//     in a combined word too (the rerun goes on from the exchange);
//     outside a quad only the invocation's own lane (0) may be read;
//   - the sample instructions (SAMPLE, SAMPLE_B, SAMPLE_L, SAMPLE_LZ,
//     SAMPLE_LD, SAMPLE_LD_LZ) read SMP_COORD + 1 parameter registers from
//     source 0 (the coordinates; for SAMPLE_B and SAMPLE_L then the bias or
//     level; with SMP_CMP set the depth reference as a float; an array's
//     layer, last, behind them all) and
//     write SMP_CHN + 1 result components from the destination on, through
//     the group's texture unit (EuTextureUnit); with SMP_PO the parameters
//     also carry texel offsets, one signed integer an axis (an array's layer
//     has none) after the coordinates and a bias or level, before a compare's
//     reference, which move the texels read by whole texels of the level. A quad of pixel invocations
//     run together samples in step: the invocation stops at the sample
//     (EuStatus::Sample) with its parameters in EuInvocation::sample, the
//     quad gives it the result, and the rerun of the instruction writes it;
//   - SAMPLE_GTH gathers component SMP_CID of the four texels of a bilinear
//     footprint in the order (i0, j1), (i1, j1), (i1, j0), (i0, j0), its
//     parameters the coordinates (without an array's layer), with SMP_PO one
//     offset of 6-bit signed fields (u from bit 0, v from bit 6), with
//     SMP_CMP the depth reference, then an array's layer; SAMPLE_GTH_SPO
//     reads texel (i0, j0) of four footprints moved by four offsets, the
//     u offsets in 4-bit fields of one parameter and the v offsets in the
//     next, footprint k written where the texel (i0, j0), (i1, j0), (i0, j1),
//     (i1, j1) of the plain gather goes; SAMPLE_LOD writes the level a sample
//     would pick, clamped, in unsigned 4.8 fixed point, then the level
//     before clamping in signed 10.8 fixed point, its low 16 bits and then
//     its top two bits, then 0;
// An instruction or operand form it does not carry out stops the whole
// dispatch with a message naming it, never a silent wrong result.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/kinterface/sim_surface.h"

namespace simgpu {

struct EuBuffer {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
};

// GPU memory as the global loads, stores and atomics reach it.
class EuGlobalMemory {
public:
    virtual ~EuGlobalMemory() = default;
    // The bytes from a GPU address to the end of the allocation it falls
    // in; empty outside every allocation.
    virtual EuBuffer find(uint64_t address) const = 0;
};

// Levels of structured flow (FORK ... JOIN) an invocation may open.
constexpr uint32_t kEuFlowDepth = 16;

// A UAV slot's typed view (an image): its texels as the typed loads, stores
// and atomics address them. A raw or structured view, or an empty slot, is
// not typed.
struct EuImage {
    bool typed = false;
    uint32_t format = 0;     // the view's surface format
    uint32_t dimension = 0;  // the descriptor's code: 0 buffer, 1 1-D, 2 2-D, 3 volume, 5 1-D array, 6 2-D array
    uint32_t width = 0, height = 0;  // texels of the view's level (height 1 for 1-D and buffers)
    uint32_t layers = 0;             // layers (or depth slices) the coordinates reach
    uint32_t firstLayer = 0;         // the slice layer 0 of the view is
    SimSurface surface;              // slice 0 of the view's level
    uint64_t sliceStride = 0;        // bytes from one slice to the next
    // simPlainTexelWords of plainFormat (the format the view was decoded
    // with): the texel words loads and stores copy, 0 when they convert.
    uint32_t plainWords = 0;
    uint32_t plainFormat = 0;
    uint32_t alphaOne = 0;  // what alpha reads where the format has none
    // Where each column, then each row, of a slice lies from its first byte
    // (simSurfaceAxes: surface.width columns, surface.height rows), made
    // with the view for views without samples of up to kEuImageAxes of
    // them; null for others.
    std::shared_ptr<const std::vector<uint64_t>> axes;
};
constexpr uint32_t kEuImageAxes = 4096;

// The UAV descriptor (eight words as the driver writes them, word 0 the
// address >> 8) of a typed view, over `memory`, the bytes from the address on.
// Word 3: level 0's width and height (15 bits each); word 4: the array size,
// a volume's depth or a buffer's element bytes; word 5: the first layer,
// depth slice or element; word 6: the layer or element count; word 7: the
// dimension (bits 1-4), tiled (bit 5), the format (bits 8-16), several
// levels (bit 17), the level (bits 18-21) and the samples of a multisample
// image's pixels (bits 24-25, log2; the sample is the coordinate after the
// others). Raw and structured views (dimension 11) give an untyped image.
EuImage euDecodeTypedView(const uint32_t words[8], const EuBuffer& memory);
// The memory a buffer view's raw loads, stores and atomics reach: from its
// first element on (the element count and size in words 5 and 4 of the GL
// view record); all of it for other views.
EuBuffer euRawViewMemory(const uint32_t words[8], const EuBuffer& memory);

// Code words decoded once for every invocation that runs them (each when an
// invocation first reaches it).
struct EuProgram;
// keepDenormals: the float arithmetic keeps denormal sources (the stage's
// Denorm_En); otherwise it reads them as zeros of their sign.
std::shared_ptr<const EuProgram> euDecodeProgram(const uint8_t* code, uint32_t codeWords, bool keepDenormals = true);
// The same, decoded once for every dispatch and draw that runs the code at
// this place and size: a program found again keeps the words it decoded as
// long as the code still holds them (code rewritten in place is decoded
// anew from the first word that changed). The code must be live memory.
std::shared_ptr<const EuProgram> euCachedProgram(const uint8_t* code, uint32_t codeWords, bool keepDenormals = true);
// The setting the program was decoded with (its setups take the same).
bool euProgramKeepsDenormals(const EuProgram& program);
// The output slots the program's output writes (EMIT, EMITCUT) can reach, at
// most `slots`: one past the highest slot they name, or `slots` when one
// takes its slot from a register or a word of the code is not decoded. The
// whole program is decoded.
uint32_t euOutputSlotsWritten(const EuProgram& program, uint32_t slots);
// Whether any word of the program may write memory: a store or an atomic
// (UAV, typed, local, global or private memory), or a word the interpreter
// does not carry out or decode (taken to write).
bool euProgramMayWriteMemory(const EuProgram& program);
// The same but for private memory: whether a word may write memory that
// another invocation can read.
bool euProgramMayWriteSharedMemory(const EuProgram& program);
// Whether any word of the program may give what the pixel's depth and
// stencil tests read or keep: its depth, its stencil reference, its sample
// mask or a discard (EMITZ, EMITSTL, EMITMSK), or a word the interpreter
// does not carry out or decode.
bool euProgramMayWriteTestOutputs(const EuProgram& program);
// Whether any word of the program may read a texture (a sample, fetch,
// gather or level query), or is a word the interpreter does not carry out or
// decode.
bool euProgramMaySample(const EuProgram& program);
// Whether a pixel's code reads nothing of the other lanes of its quad nor of
// its primitive but the inputs loaded before it runs: no sample (its
// differences come from the quad's other lanes), lane move or exchange,
// system value or input load, lane count, barrier, or word the interpreter
// does not carry out or decode. Such a pixel's lane leaves the same outputs
// beside any other pixels' lanes, its quad's helpers or none.
bool euProgramPixelsApart(const EuProgram& program);
// Whether the code reads nothing but its registers, constant words and its
// quad's lanes and writes nothing but registers and a pixel's outputs (no
// memory, sample, system value, barrier or lane move): a quad of the same
// registers and helpers leaves the same outputs (euPixelLanesRemember).
bool euProgramReadsOnlyRegisters(const EuProgram& program);
// Whether a run of the program from its first word may read general
// register `reg` before writing it: true for every register where the code
// may branch or a word before its end is one the interpreter carries out
// only on its general path. Its quads' outputs do not depend on the
// registers it never reads so. The whole program is decoded.
bool euProgramMayReadAtEntry(const EuProgram& program, uint32_t reg);
// Whether the groups of a dispatch of the program can run side by side on
// several threads with what one thread running them in order gives: no
// atomic on memory other groups reach (UAV, typed or global memory), no
// private memory (every group's invocations own the same bytes of the
// scratch space), every word decoded. Groups that read what another group
// of the same dispatch writes without atomics race on the chip too. The
// whole program is decoded and its runs made, so that invocations on
// several threads only read it.
bool euProgramGroupsIndependent(const EuProgram& program);

// What the invocations of one work-group share.
// One texture read of a sample instruction.
struct EuSampleRequest {
    // FetchSample reads one sample of a multisample texel, named right after
    // the coordinates (an array's layer behind it). Gather returns one component of the
    // four texels a bilinear filter of a level (`level`, the base level
    // unless a four-texel fetch names another) reads, GatherOffsets
    // the texel at (i0, j0) of four such footprints, each moved by its own
    // offset; Lod the levels a sample at the coordinates would pick.
    enum Kind : uint32_t {
        Implicit,
        Bias,
        Level,
        LevelZero,
        Fetch,
        FetchLevelZero,
        FetchSample,
        Gather,
        GatherOffsets,
        Lod
    };
    Kind kind = Implicit;
    uint32_t texture = 0, sampler = 0;
    // Gather: the component gathered; the packed texel offsets follow the
    // coordinates (one parameter for Gather, two for GatherOffsets).
    uint32_t component = 0;
    bool offsets = false;
    uint32_t params[12] = {};  // the parameter registers, as bits
    uint32_t count = 0;        // how many there are
    bool compare = false;      // the last parameter is a depth reference
    float level = 0.0f;        // Gather: the level read (the nearest to it that the sampler allows)
    // How the coordinates change to the next pixel in x and in y (the quad's
    // differences; 0 outside a quad).
    float ddx[4] = {}, ddy[4] = {};
};

// The textures a stage samples.
class EuTextureUnit {
public:
    virtual ~EuTextureUnit() = default;
    // Four result components as bits; false (message set) when the texture
    // or sampler cannot be read.
    virtual bool sample(const EuSampleRequest& request, uint32_t out[4], std::string& message) = 0;
    // One sample instruction of n lanes side by side (n a multiple of 4,
    // each four a quad: lanes 0 and 1 its upper row, 0 and 2 its left
    // column), `shape` its request but for the parameters: parameter k of
    // lane l is params[k * n + l]. Each lane's request goes with the
    // differences from its coordinates to those of the other lane of its
    // row and of its column (laneRequest); the lanes are asked in order, and
    // the first one refused ends the call (false, message set). A unit that
    // does the work a draw's samples share once for all of them overrides
    // it; its results are those of sample() lane by lane.
    virtual bool sampleLanes(const EuSampleRequest& shape, const uint32_t* params, uint32_t n, uint32_t (*out)[4],
                             std::string& message);
    // Lane l's request of a sampleLanes call.
    static void laneRequest(const EuSampleRequest& shape, const uint32_t* params, uint32_t n, uint32_t l,
                            EuSampleRequest& q);
};

// What a geometry invocation reads of its input primitive and where its
// vertices go.
// The hull and domain stages of a tessellated draw read and write through
// the same interface: input loads name their group (ILD_GRP), ILD_SGV its
// system value, and the end mark of an EMIT closes the hull's record.
class EuGeometryStage {
public:
    enum class Kind { Geometry, Hull, Domain };
    virtual ~EuGeometryStage() = default;
    // Component `component` of input slot `slot` of the primitive's vertex
    // `vertex`; false (message set) for a vertex or slot it does not have.
    virtual bool input(uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out, std::string& message) = 0;
    // The same of input group `group` (the geometry stage has group 0 only).
    virtual bool groupInput(uint32_t group, uint32_t vertex, uint32_t slot, uint32_t component, uint32_t& out,
                            std::string& message) {
        if (group != 0) {
            message = "an input load of group " + std::to_string(group) + " in a geometry invocation";
            return false;
        }
        return input(vertex, slot, component, out, message);
    }
    // Component `component` of system value `which` (ILD_SGV's OFFSET);
    // false for one the stage does not have. The geometry stage's: 1 its
    // instance, 2 its primitive's id.
    virtual bool systemValue(uint64_t which, uint32_t, uint32_t& out) {
        if (which != 1 && which != 2) return false;
        out = which == 2 ? primitiveId : instance;
        return true;
    }
    Kind kind = Kind::Geometry;
    // The output slots as they stand make a vertex of stream `stream`.
    virtual void emitVertex(uint32_t stream, const uint32_t* outputs) = 0;
    // The strip of stream `stream` ends.
    virtual void cut(uint32_t stream) = 0;
    uint32_t primitiveId = 0;
    uint32_t instance = 0;
};

// What a pixel invocation writes.
struct EuPixelOutputs {
    uint32_t colour[8][4] = {};
    uint8_t written[8] = {};  // components written per render target, bit per component
    uint32_t alpha = 0;
    bool alphaWritten = false;
    uint32_t depth = 0;  // float bits
    bool depthWritten = false;
    // The stencil reference the pixel gives its stencil test and operations
    // in place of the face's (EMITSTL: an integer, its low 8 bits).
    uint32_t stencil = 0;
    bool stencilWritten = false;
    // The samples the pixel keeps (EMITMSK of a register: the code's own
    // sample mask, which the output merger ANDs with the coverage).
    uint32_t coverage = 0;
    bool coverageWritten = false;
    bool discarded = false;
};

struct EuGroupSetup {
    const uint8_t* code = nullptr;  // 16-byte code words
    uint32_t codeWords = 0;
    const EuProgram* program = nullptr;  // the code decoded, or null to decode it here
    const uint32_t* constants = nullptr;
    uint32_t constantCount = 0;
    const EuBuffer* uavs = nullptr;
    const EuImage* images = nullptr;  // the typed view of each UAV slot, or null for none
    uint32_t uavCount = 0;
    uint8_t* local = nullptr;
    uint32_t localBytes = 0;
    uint32_t groupId[3] = {0, 0, 0};
    uint32_t localSize[3] = {1, 1, 1};
    uint32_t globalOffset[3] = {0, 0, 0};
    // A vertex invocation's output slots, four 32-bit components each, that
    // EMIT writes; null for compute work.
    uint32_t* outputs = nullptr;
    uint32_t outputSlots = 0;
    // The textures the stage samples (pixel, vertex, geometry or compute
    // stage), or null when it has none: a sample then stops the dispatch.
    EuTextureUnit* textures = nullptr;
    // A geometry invocation's input primitive and vertex sink, or null.
    EuGeometryStage* geometry = nullptr;
    // Pixel invocations run as quads: a sample stops the invocation
    // (EuStatus::Sample) for the quad to give the result.
    bool quadSampling = false;
    // GPU memory for the global loads, stores and atomics, or null: they
    // then stop the dispatch.
    const EuGlobalMemory* global = nullptr;
    // The dispatch's scratch space and the private bytes of each invocation
    // in it: invocation k of a group (by flat local id) owns bytes
    // k * privateBytes on. No scratch space: private memory stops the
    // dispatch.
    EuBuffer scratch;
    uint32_t privateBytes = 0;
    // Denorm_En of the stage's configuration register: the float
    // arithmetic (FADD, FMUL, FMAD, FMA, FMAX, FMIN, FCLAMP, FCMP, FRC,
    // ROUND and the transcendental unit but SIN and COS) keeps denormal
    // sources; without it each reads them as zeros of their sign (results
    // are never flushed; moves and conversions keep every bit). A program
    // handed in is decoded with the same setting.
    bool keepDenormals = true;
    // Compute code of a shader stage (the GL driver's, not a kernel's) is
    // guarded by the entry predicate, as vertex code is: each invocation
    // starts with it set.
    bool entryPredicate = false;
    // A typed access (LDT, STT, REDUT) to a slot that holds no typed image
    // stops the invocation, where a GL program's unbound image unit would
    // read zeros and drop the store.
    bool typedSlotsBound = false;
    // Every word through the general path, reading its fields as it runs:
    // no decoded form, and invocations never run side by side as lanes. The
    // reference that the decoded forms and the lanes are checked against.
    bool generalPathOnly = false;
};

// The hardware predicate a vertex program's code is guarded by: set when an
// invocation of the vertex stage starts.
constexpr uint32_t kEuEntryPredicate = 7;

constexpr uint32_t kEuCommonRegisters = 208;
constexpr uint32_t kEuPredicates = 16;

// An invocation made with its registers not cleared yet: the interpreter
// clears them as the words it runs reach them, each register before its
// first use (the registers an invocation sees are 0 until written either
// way). Whoever writes registers before the run clears and writes them
// first, and raises `cleared` over them.
struct EuUnclearedRegisters {};

struct EuInvocation {
    EuInvocation() { std::memset(r, 0, sizeof r); }
    explicit EuInvocation(EuUnclearedRegisters) : cleared(0) {}
    uint32_t r[kEuCommonRegisters];
    // Registers from `cleared` on are still to be cleared.
    uint32_t cleared = kEuCommonRegisters;
    uint32_t forward[8] = {};  // the void, accumulator and forwarding addresses 240-247
    // The loop counters and scale registers (224-227) and the link
    // registers (228-231).
    uint32_t special[8] = {};
    bool p[kEuPredicates] = {};
    // The levels of structured flow open.
    uint32_t flowDepth = 0;
    // The invocation's private memory (null when the dispatch has none).
    uint8_t* privateMemory = nullptr;
    uint32_t privateBytes = 0;
    uint32_t pc = 0;  // code word
    uint32_t localId[3] = {0, 0, 0};
    bool done = false;
    bool atBarrier = false;
    // A pixel invocation's outputs, or null for other stages.
    EuPixelOutputs* pixel = nullptr;
    // A helper of a quad (a pixel the primitive does not cover): it runs for
    // its neighbours' differences, and its stores and atomics leave memory
    // as it was.
    bool helper = false;
    // The sample a quad invocation waits at, and its result once given.
    EuSampleRequest sample;
    bool samplePending = false;
    bool sampleReady = false;
    uint32_t sampleResult[4] = {};
    // A quad invocation's place in its quad (0 and 1 the upper row, 0 and 2
    // the left column), which the lane exchanges read by.
    uint32_t quadLane = 0;
    // The lane exchange (DEALI, MOVLN) a quad invocation waits at: its
    // source for each repeat step, which the other lanes read, and the lane
    // each of its own steps reads; then the result once given.
    struct LaneExchange {
        uint32_t values[4] = {};
        uint32_t from = 0;
        uint32_t steps = 0;
    } exchange;
    bool exchangePending = false;
    bool exchangeReady = false;
    // Which instruction of its code word the invocation waits at (a word
    // may hold two samples or lane exchanges).
    uint32_t waitingInstruction = 0;
    uint32_t exchangeResult[4] = {};
    // What the instruction before pc wrote (which IFWD reads), kept when
    // the invocation ran so far as a lane beside others
    // (euRunQuadLanes, a group): the run that takes it on starts from it.
    uint32_t lastWritten[4] = {};
    bool lastWrittenKept = false;
};

// Gives each invocation of a quad waiting at a lane exchange what its lane
// reads: the value of the lane it names when that lane waits at the same
// exchange. A lane that does not reach it (the quad diverged, where
// derivatives are undefined) gives the reader its own value, a difference
// of 0.
void euResolveLaneExchanges(EuInvocation quad[4]);

// Runs the four invocations of a quad, each at its first word with its
// inputs in its registers (the same registers cleared in each), side by side
// as the lanes of one instruction stream while they stay together (straight
// runs, branches all four take the same way, the colour and alpha emits, the
// closing JUMP): they end there (done set, their outputs written; their
// registers are not handed back) or each is left where they part, its
// registers as they stand, for euRunInvocation to go on from. It never stops an invocation: a word it
// does not run together is left to euRunInvocation. A quad whose four
// invocations wait at the same sample with their results given
// (sampleReady), the sample closing its word, goes on from there the same
// way, the results written as the word's rerun writes them; so does a quad
// the lanes of several quads handed back (below) where they parted. Quads
// of another form are left as they are.
void euRunQuadLanes(const EuGroupSetup& g, EuInvocation quad[4], uint64_t& budget);

// The quads run side by side at most by the overload below.
constexpr uint32_t kEuQuadsTogether = 8;

// The same for `quads` quads of one primitive (4 * quads invocations, quad q
// at quad[4q]), all their lanes side by side: they end together, or where
// any of them parts from the others every invocation is left as it stands
// (its registers handed back and what its last instruction wrote kept), and
// each quad goes on alone from there (the one-quad form takes such a quad on
// side by side). The lanes leave every word that loads or stores to the
// quads alone, so that memory sees the accesses quad after quad.
void euRunQuadLanes(const EuGroupSetup& g, EuInvocation* quad, uint32_t quads, uint64_t& budget);

// The lanes of up to kEuQuadsTogether quads of one primitive with their
// inputs written straight into the lanes' registers, so that quads that end
// together never have an invocation record each. Whoever fills them writes
// register k of lane l (lane l % 4 of quad l / 4) at row(k)[l], for every
// register the code may read before writing it (those not an input hold
// 0), and gives each lane its pixel's outputs and whether it is a helper.
struct EuPixelMemo;
struct EuPixelLanes {
    static constexpr uint32_t kLanes = 4 * kEuQuadsTogether;
    uint32_t* row(uint32_t k) { return words + size_t(k) * kLanes; }
    EuPixelOutputs* pixels[kLanes] = {};
    uint8_t helper[kLanes] = {};
    // The registers, then what the last instruction wrote, the local ids,
    // four rows of working space and the forwarding registers; the
    // predicates.
    alignas(16) uint32_t words[size_t(kEuCommonRegisters + 4 + 3 + 4 + 8) * kLanes];
    alignas(16) uint8_t flags[size_t(kEuPredicates) * kLanes];
    // Where the last run left the lanes (euTakePixelLane reads them).
    uint32_t lanes = 0, pc = 0, cleared = 0;
    bool forwardKept = false;
    // The quads of the draw run so far, where euPixelLanesRemember made it.
    std::shared_ptr<EuPixelMemo> memo;
};

// Makes the lanes remember, for the rest of one draw (one program, its
// constants and input registers), what each quad that ended in the lanes
// left: its pixels' outputs and the instructions it counted. A later quad
// whose input registers and helpers are those of one remembered takes them
// without running, where the code reads only registers
// (euProgramReadsOnlyRegisters, which the caller asks first: the lanes of
// a draw spread over threads only read what it found), so flat-shaded and
// constant pixels run a few times a draw. The memory is kept small and
// given up in a draw where it finds nothing.
void euPixelLanesRemember(EuPixelLanes& lanes);
// The quads the lanes' memory has found so far (0 without one).
uint64_t euPixelLanesRemembered(const EuPixelLanes& lanes);

// The byte of the scratch space at which lane l of `lanes` pixel lanes has
// its private memory, each of privateBytes: its own share where the space
// holds one for every lane, else its quad's place (quads that run one after
// another take the first four shares). The invocation that takes the lane
// on takes the same share.
inline uint64_t euPixelLaneShare(uint64_t scratchBytes, uint32_t privateBytes, uint32_t lanes, uint32_t l) {
    // Shares a multiple of 4 KiB long would put every lane's word of a
    // loop over its array into one set of the host's first-level cache
    // (lanes side by side store the same place of their shares in turn):
    // each share starts a cache line further on where the space holds that.
    const uint64_t skewed = uint64_t(privateBytes) + 64;
    if (uint64_t(lanes) * skewed <= scratchBytes) return l * skewed;
    return uint64_t(uint64_t(lanes) * privateBytes <= scratchBytes ? l : l & 3) * privateBytes;
}

// Runs `quads` quads of `lanes` from the first code word side by side, as
// euRunQuadLanes runs as many fresh quads whose invocations hold the same
// first `registers` registers. True when they all ended so (their outputs
// written); otherwise every lane is to be taken on by an invocation of its
// own (euTakePixelLane), from where the lanes stand.
bool euRunPixelLanes(const EuGroupSetup& g, EuPixelLanes& lanes, uint32_t quads, uint32_t registers, uint64_t& budget);

// Lane l of the lanes a run of euRunPixelLanes left, into invocation v (made
// with its registers not cleared, its pixel, helper mark, place in the quad
// and private memory set): its registers, predicates, forwarding registers,
// place in the code and what its last instruction wrote, as euRunQuadLanes
// hands back the invocations of quads that part.
void euTakePixelLane(const EuPixelLanes& lanes, uint32_t l, EuInvocation& v);

// Runs the n invocations of v (vertices: each at its first word with its
// inputs in its registers, the same registers cleared in each, no private
// memory) side by side as lanes, 16 at a time, while they stay together,
// each lane's output writes into outputs[lane] (g.outputSlots slots); where
// they part at a branch, the lanes on each side of it go on side by side as
// sets of their own, those of all n that stand alike at the same word
// together (up to 16 lanes a set). Each invocation is left done (where its set ran to the closing word)
// or where its set stood, its registers handed back, for euRunInvocation to
// go on from (with its outputs as g.outputs). It never stops an invocation:
// a word the lanes do not run is left to euRunInvocation. The lanes' memory
// accesses go each word's in lane order, as a group's.
void euRunVertexLanes(const EuGroupSetup& g, EuInvocation* v, uint32_t* const* outputs, uint32_t n, uint64_t& budget);

// The same for n (at least 4) geometry, hull or domain invocations of one stage
// (each at its first word, with no private memory or each with a share of
// its own, as euGiveStageShares gives them): lane l's input loads read
// stages[l], its output writes go into outputs[l] (g.outputSlots slots) and
// its vertex ends to stages[l]. Each invocation left short of its end goes
// on through euRunInvocation with stages[l] as g.geometry and outputs[l] as
// g.outputs. A load a lane's stage refuses is left to the invocations.
void euRunStageLanes(const EuGroupSetup& g, EuInvocation* v, EuGeometryStage* const* stages, uint32_t* const* outputs,
                     uint32_t n, uint64_t& budget);

// Gives each of the n invocations of one stage its private memory from the
// stage's scratch, privateBytes each: a share of its own where the scratch
// holds n of them, else all the first share (they can then only run one
// after another, never as lanes: false). True, nothing given, where the
// code has no private memory or the scratch cannot hold one share.
bool euGiveStageShares(EuInvocation* v, uint32_t n, const EuBuffer& scratch, uint32_t privateBytes);

enum class EuStatus { Ended, Barrier, Sample, Stopped };

// Runs one invocation from its pc to its end (past the last code word, or the
// closing word of all ones the assembler puts after a kernel's code) or its
// next barrier or, in a quad, its next sample or lane exchange. Every executed instruction takes one from budget; at 0 the
// invocation stops. Stopped: message says why.
EuStatus euRunInvocation(const EuGroupSetup& g, EuInvocation& inv, uint64_t& budget, std::string& message);

// Runs every invocation of the group. False when one stopped (message set).
bool euRunGroup(const EuGroupSetup& g, uint64_t& budget, std::string& message);

}  // namespace simgpu
