// The writer walks the linked tree of one stage and writes model 4 tokens.
//
// Values are kept as rows of up to four components (a scalar or vector is
// one row, a matrix one row per column, structs and arrays their members'
// rows in order), each row a register with a swizzle. Symbols evaluate to
// the registers that hold them, so reads cost no copy: uniforms are
// elements of constant buffer 0, attributes and varyings input registers,
// locals and outputs temporaries (outputs are copied to their output
// registers before the program ends, since outputs cannot be read), local
// arrays indexable temporaries. Functions are inlined at every call.
// Booleans are 0 or all bits set, the form the comparisons produce and the
// driver stores.
#include "platform/glslfrontend/glsl_token_writer.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "platform/glslfrontend/glsl_buffer_layout.h"
#include "platform/glslfrontend/sm4_encoding.h"

namespace glslfe {

using namespace glslang;

// The front and back colours of the two-sided pick, by their varying names.
constexpr const char* kPrimaryColours[2] = {"gl_Color", "gl_BackColor"};
constexpr const char* kSecondaryColours[2] = {"gl_SecondaryColor", "gl_BackSecondaryColor"};

// Doubles and 64-bit integers take two words a component.
bool isWide(TBasicType t) { return t == EbtDouble || t == EbtInt64 || t == EbtUint64; }
bool is64BitInteger(TBasicType t) { return t == EbtInt64 || t == EbtUint64; }

uint32_t rowsOf(const TType& type) {
    if (type.isArray()) {
        // One dimension at a time: the element of an array of arrays is an
        // array itself.
        TType element(type, 0);
        return uint32_t(std::max(1, type.getOuterArraySize())) * rowsOf(element);
    }
    if (type.isStruct()) {
        uint32_t n = 0;
        for (const TTypeLoc& m : *type.getStruct()) n += rowsOf(*m.type);
        return n;
    }
    if (type.isMatrix() && type.getBasicType() == EbtDouble)
        return uint32_t(type.getMatrixCols()) * (type.getMatrixRows() > 2 ? 2 : 1);
    if (type.isMatrix()) return uint32_t(type.getMatrixCols());
    // A dvec3 or dvec4 (or i64vec3, u64vec4 ...) takes two registers.
    if (isWide(type.getBasicType()) && type.getVectorSize() > 2) return 2;
    return 1;
}

bool isBuiltinBlock(const TType& block) { return block.getTypeName() == "gl_PerVertex"; }

bool isFragmentBuiltinBlock(const TType& block) { return block.getTypeName() == "gl_PerFragment"; }

std::string memberKey(const TType& block, const TType& member, int element) {
    std::string key = block.getTypeName().c_str();
    if (element >= 0) key += "[" + std::to_string(element) + "]";
    return key + "." + member.getFieldName().c_str();
}

bool isStructVarying(const TType& type) { return type.getBasicType() == EbtStruct; }

void varyingLeaves(const std::string& name, const TType& type,
                   const std::function<void(const std::string&, const TType&)>& leaf) {
    if (!isStructVarying(type)) {
        leaf(name, type);
        return;
    }
    if (type.isArray()) {
        const TType element(type, 0);
        for (int k = 0; k < std::max(1, type.getOuterArraySize()); ++k)
            varyingLeaves(name + "[" + std::to_string(k) + "]", element, leaf);
        return;
    }
    for (const TTypeLoc& m : *type.getStruct())
        varyingLeaves(name + "." + m.type->getFieldName().c_str(), *m.type, leaf);
}

void patchLeaves(const std::string& name, const TType& type,
                 const std::function<void(const std::string&, const TType&)>& leaf) {
    if (type.getBasicType() != EbtBlock) {
        varyingLeaves(name, type, leaf);
        return;
    }
    for (const TTypeLoc& m : *type.getStruct()) varyingLeaves(memberKey(type, *m.type), *m.type, leaf);
}

namespace {

using namespace sm4;

// Thrown inside the walk for a construct this writer does not translate;
// caught at the entry, never past it.
struct Unsupported {
    std::string what;
};
[[noreturn]] void unsupported(const std::string& what) { throw Unsupported{what}; }

// The most elements of an array in temporaries that an index computed at
// run time may pick (each access is a test per element).
constexpr uint32_t kMostElementsPickedByTests = 1024;

// The most code words a stage's calls may have written when another call
// is inlined: every call is inlined, so calls that each make two calls of
// the next function double the code at each level, and such a shader would
// fill the memory before it ended. Six times the longest program piglit's
// tests give (the constant tests of the packing built-ins: 630,000 words).
constexpr size_t kMostInlinedWords = size_t(1) << 22;
// Arrays of more elements live in an indexable temporary addressed at the
// run-time index itself: a test per element made the back end keep a flag
// for each at once, past the chip's predicates.
constexpr uint32_t kMostElementsInTemporaries = 8;
// Such an array is declared with at least this many elements: no stage's
// register budget holds that many (about fifty at most), so the back end
// keeps it in private memory, the road it carries out for every size.
constexpr uint32_t kLeastElementsDeclaredInMemory = 64;
// The most elements of an input read at a run-time index that a test of
// each index picks; more are picked by the index's bits.
constexpr uint32_t kMostElementsPickedInTurn = 8;
// The registers of such arrays a stage keeps in private memory: the chip
// gives an invocation 65,532 bytes of it, 16 a register, and the back end's
// spilled registers take what the arrays leave.
constexpr size_t kMostPrivateRows = 3840;

bool hasSideEffects(TIntermNode* n);

struct Reg {
    uint32_t type = kTemp;
    uint32_t bank = 0;   // first index of constant buffers, indexable temps and per-vertex inputs
    uint32_t index = 0;  // the register or element
    bool relative = false;
    uint32_t relTemp = 0;
    uint8_t relComp = 0;
    bool perVertex = false;  // an input of one vertex of the primitive: bank is the vertex
    bool bankRelative = false;
    uint32_t bankRelTemp = 0;
    uint8_t bankRelComp = 0;
    uint32_t imm[4] = {0, 0, 0, 0};
    // A sampler chosen at run time (relative set): the slots it may name;
    // relTemp holds the one it names.
    std::vector<uint32_t> choices;
};

// The slot of a sampler member that names no texture (an element of a
// uniform array of structs that no code reads has none).
constexpr uint32_t kNoSamplerSlot = ~0u;

// Whether a type is or holds a sampler (not an image), at any depth.
bool holdsSamplers(const TType& type) {
    if (type.isStruct()) {
        for (const TTypeLoc& m : *type.getStruct())
            if (holdsSamplers(*m.type)) return true;
        return false;
    }
    return type.getBasicType() == EbtSampler && !type.isImage();
}

struct Row {
    Reg reg;
    uint8_t swz[4] = {0, 1, 2, 3};
    uint32_t n = 4;
    bool neg = false, abs = false;
};

struct Val {
    std::vector<Row> rows;
    TBasicType basic = EbtFloat;
};

// A typed view's dimension: cube images are arrays of their faces.
uint32_t viewDimension(const TSampler& s) {
    switch (s.dim) {
    case EsdBuffer: return kBuffer;
    case Esd1D: return s.arrayed ? kTexture1DArray : kTexture1D;
    case Esd3D: return kTexture3D;
    case EsdCube: return kTexture2DArray;
    default:
        if (s.isMultiSample()) return s.arrayed ? kTexture2DMSArray : kTexture2DMS;
        return s.arrayed ? kTexture2DArray : kTexture2D;
    }
}

uint32_t returnTypeOf(const TSampler& s) {
    return s.type == EbtInt ? kReturnSint : s.type == EbtUint ? kReturnUint : kReturnFloat;
}

bool twoDimensional(const Reg& r) { return r.type == kConstantBuffer || r.type == kIndexableTemp || r.perVertex; }

// System values read as one component.
bool oneComponent(uint32_t type) {
    return type == kPrimitiveId || type == kThreadIdInGroupFlattened || type == kGsInstanceId ||
           type == kOutputControlPointId || type == kPatchVerticesIn;
}

// Bytes of one component of a vector or matrix of this type in memory.
uint32_t wordBytes(const TType& t) { return isWide(t.getBasicType()) ? 8 : 4; }

uint32_t floatBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

Row immediate(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t n) {
    Row r;
    r.reg.type = kImmediate;
    r.reg.imm[0] = a;
    r.reg.imm[1] = b;
    r.reg.imm[2] = c;
    r.reg.imm[3] = d;
    r.n = n;
    return r;
}
Row scalarImm(uint32_t v) { return immediate(v, v, v, v, 1); }
// The row naming a resource or sampler slot as an operand.
Row slotRow(uint32_t type, uint32_t slot) {
    Row r;
    r.reg.type = type;
    r.reg.index = slot;
    return r;
}
Row floatImm(float f) { return scalarImm(floatBits(f)); }
void doubleWords(double d, uint32_t* low, uint32_t* high) {
    uint64_t u;
    std::memcpy(&u, &d, 8);
    *low = uint32_t(u);
    *high = uint32_t(u >> 32);
}
Row doubleImm(double d) {
    uint32_t lo, hi;
    doubleWords(d, &lo, &hi);
    return immediate(lo, hi, lo, hi, 2);
}
// A row of one double read as two (the same pair twice).
Row pairTwice(const Row& r) {
    Row x = r;
    if (r.n == 2) {
        x.swz[2] = r.swz[0];
        x.swz[3] = r.swz[1];
        x.n = 4;
    }
    return x;
}

// Row layout of a type: basic type and components of each row.
void typeRows(const TType& type, std::vector<std::pair<TBasicType, uint32_t>>* out) {
    if (type.isArray()) {
        // One dimension at a time: the element of an array of arrays is an
        // array itself.
        TType element(type, 0);
        const int n = type.getOuterArraySize();
        for (int k = 0; k < n; ++k) typeRows(element, out);
        return;
    }
    if (type.isStruct()) {
        for (const TTypeLoc& m : *type.getStruct()) typeRows(*m.type, out);
        return;
    }
    if (isWide(type.getBasicType())) {
        // Two words a double: a row holds a double or a dvec2, a dvec3 or
        // dvec4 takes a second row for z and w. A matrix: each column so.
        // 64-bit integers are held the same way, low word first.
        const uint32_t n = uint32_t(type.isMatrix() ? type.getMatrixRows() : type.getVectorSize());
        for (int c = 0; c < (type.isMatrix() ? type.getMatrixCols() : 1); ++c) {
            out->push_back({type.getBasicType(), 2 * std::min(n, 2u)});
            if (n > 2) out->push_back({type.getBasicType(), 2 * (n - 2)});
        }
        return;
    }
    if (type.isMatrix()) {
        for (int c = 0; c < type.getMatrixCols(); ++c)
            out->push_back({type.getBasicType(), uint32_t(type.getMatrixRows())});
        return;
    }
    out->push_back({type.getBasicType(), uint32_t(type.getVectorSize())});
}

}  // namespace

std::vector<uint32_t> rowWords(const TType& type, bool* wide) {
    std::vector<std::pair<TBasicType, uint32_t>> rows;
    typeRows(type, &rows);
    std::vector<uint32_t> words;
    *wide = false;
    for (const auto& r : rows) {
        words.push_back(r.second);
        *wide = *wide || isWide(r.first);
    }
    return words;
}

namespace {

bool isFloat(TBasicType t) { return t == EbtFloat; }
bool isUint(TBasicType t) { return t == EbtUint; }
bool isIntegral(TBasicType t) { return t == EbtInt || t == EbtUint || t == EbtBool; }

uint32_t maskOf(uint32_t n) { return (1u << n) - 1; }

// The system value of a draw parameter of the vertex stage, 0 for any other
// built-in.
uint32_t drawParameter(TBuiltInVariable b) {
    switch (b) {
    case EbvDrawId: return kSvDrawId;
    case EbvBaseVertex: return kSvBaseVertex;
    case EbvBaseInstance: return kSvBaseInstance;
    default: return 0;
    }
}

struct InputDecl {
    uint32_t mask = 0;
    uint32_t interpolation = kLinear;
    uint32_t systemValue = 0;  // 0 none
    bool shadeModel = false;   // a fixed colour: the context's shade model chooses its form
};

struct OutputCopy {
    uint32_t temp;  // the shadow temporary (the element of `indexable`)
    uint32_t reg;   // output register (or the depth output)
    uint32_t mask;
    uint32_t systemValue = 0;
    bool depth = false;
    int32_t indexable = -1;  // an indexable temporary's id: an array indexed at run time
    uint32_t component = 0;  // the register's component the temporary's first one goes to
};

struct SamplerDecl {
    uint32_t dimension;
    uint32_t returnType;
    bool shadow;
};

struct LoopFrame {
    TIntermTyped* test;
    TIntermTyped* terminal;
    bool testFirst;
    bool isSwitch = false;  // the one-pass loop a switch statement runs in
    // A switch with a continue of the loop around it: the temporary a
    // continue sets (all ones) before it leaves the switch; -1 without.
    int32_t continued = -1;
};

struct FunctionFrame {
    Val* result;   // null for void
    bool wrapped;  // the body runs in a one-pass loop that a return leaves
    size_t loops;  // loops open when the body started
    // Set (all ones) by a return inside a loop of the body, which leaves
    // its loops one at a time; -1 when no return is in a loop.
    int64_t returned = -1;
};

// Rows [first, first + count) of a value.
Val slice(const Val& v, uint32_t first, uint32_t count) {
    if (uint64_t(first) + count > v.rows.size()) unsupported("a member or element outside the registers of its value");
    Val out;
    out.basic = v.basic;
    out.rows.assign(v.rows.begin() + first, v.rows.begin() + first + count);
    return out;
}

class Writer {
public:
    Writer(const TIntermediate& tree, Stage stage, const ProgramLayout& layout)
        : tree_(tree), stage_(stage), layout_(layout) {}

    void run(std::vector<uint32_t>* out);

private:
    const TIntermediate& tree_;
    Stage stage_;
    const ProgramLayout& layout_;
    std::vector<uint32_t> body_;
    uint32_t tempCount_ = 0;
    std::vector<uint32_t> freeTemps_;
    std::vector<uint32_t> scratch_;
    std::map<long long, Val> places_;
    std::map<TString, TIntermAggregate*> functions_;
    std::set<TString> active_;  // functions being inlined
    std::map<uint32_t, InputDecl> inputs_;
    std::vector<OutputCopy> outputs_;
    std::set<uint32_t> written_;
    std::map<uint32_t, SamplerDecl> samplers_;
    std::map<uint32_t, uint32_t> indexable_;  // id to size
    std::set<uint32_t> memoryArrays_;         // the indexable temporaries addressed at run time
    // An element picked at run time out of registers the back end addresses
    // only by constant numbers (temporaries, indexable temporaries, the
    // components of a vector): the temporary holding the picked row, the
    // index, and that row in every element, so that a write to the picked
    // row goes back to the element the index names.
    struct Selection {
        Row index;
        std::vector<Row> elements;
    };
    std::map<uint32_t, Selection> selections_;  // by the picked row's temporary
    // The run-time index of the element an assignment is about to write
    // whole (the target is that element itself, no part of it).
    const TIntermTyped* overwritten_ = nullptr;
    std::map<std::vector<uint32_t>, Val> inputCopies_;  // input rows copied to private memory, by their registers
    bool constantsRelative_ = false;
    bool usesConstants_ = false;
    std::vector<LoopFrame> loops_;
    std::vector<FunctionFrame> frames_;
    std::set<uint32_t> views_;  // unordered access views read or written
    struct ImageView {
        uint32_t dimension, returnType;
        bool coherent;
    };
    std::map<uint32_t, ImageView> images_;  // typed views of image uniforms
    // The slot of the element of a sampler array that the sampling being
    // written reads, while each element is tried in turn (an array indexed
    // at run time); -1 otherwise.
    int64_t samplerElementSlot_ = -1;
    // The texture() being read is the argument of kSpreadShadowFunction.
    bool spreadShadow_ = false;
    std::map<uint32_t, uint32_t> blockBuffers_;  // constant buffers of uniform blocks read, to their elements
    std::set<uint32_t> relativeBuffers_;         // ... of them, those indexed at run time
    std::map<long long, uint32_t> shared_;       // shared variable to its memory register
    std::vector<uint32_t> sharedBytes_;          // bytes of each shared memory register
    std::map<uint32_t, uint32_t> systemValues_;  // system-value operand types read, to their masks
    std::set<uint32_t> streams_;                 // geometry output streams
    uint32_t inputVertices_ = 0;                 // vertices of a geometry shader's input primitive
    bool usesModel5_ = false;
    // A tessellation control shader is written twice: once for each
    // control point (its per-vertex outputs) and once for the patch (its
    // patch outputs), the second time once per output vertex when the
    // shader reads gl_InvocationID, with that vertex's number for it.
    enum class Phase { None, ControlPoint, Patch };
    Phase phase_ = Phase::None;
    uint32_t patchInvocation_ = 0;
    bool readsInvocation_ = false;
    std::set<long long> vertexOutputs_;     // the control shader's per-vertex outputs
    Val tessCoord_;                         // gl_TessCoord, copied at the start
    Val levels_[2];                         // the patch phase's outer and inner levels
    bool levelsWritten_ = false;            // the phase's code names the levels
    std::map<long long, Val> patchPlaces_;  // the patch phase's patch outputs, kept from pass to pass
    // What each control point has written of its per-vertex outputs when it
    // reaches barrier(), for code after it that reads another control
    // point's: the code before the barrier run again for every control
    // point (index k) with gl_InvocationID k, into temporaries of its own.
    std::vector<std::map<long long, Val>> pointCopies_;
    bool copying_ = false;
    // The rows of the block member being read (`index` the run-time index
    // of the block's element): a read of another control point's block
    // through the copies picks those rows alone and says so (`taken`).
    struct RowWindow {
        const TIntermTyped* index = nullptr;
        uint32_t first = 0, count = 0;
        bool taken = false;
    };
    RowWindow memberRows_;
    // What the patch phase leaves out of main: statements whose only effects
    // are writes of the control point's own per-vertex outputs and memory
    // operations (the control points' phase did them), and the outputs that
    // only such statements write, which the patch phase reads back from the
    // output control points.
    std::set<const TIntermNode*> patchSkipped_;
    std::set<long long> patchDropped_;
    void planPatchPhase(TIntermAggregate* mainFn);
    // Statements of main that only assign patch outputs values of atomic
    // operations (no other code reads those outputs, and the shader has no
    // other atomic operations): the patch phase runs them, once for each
    // output vertex, and the control points' phase leaves them out, so each
    // invocation's operations still run once and in order.
    std::set<const TIntermNode*> patchAtomics_;
    bool inPatchAtomic_ = false;
    void planPatchAtomics(TIntermAggregate* mainFn);
    std::map<uint32_t, uint32_t> levelInputs_;  // levels read: register * 4 + component to its system value
    // The levels the patch phase writes out, zero until a pass sets them;
    // `copied` false: the control-point phase's levels, which it does not
    // write out. Both phases keep them in the same indexable temporaries
    // (the first two, four outer and two inner levels), so that the
    // temporaries of one number have one size in both.
    void levelStorage(bool copied = true) {
        for (uint32_t inner = 0; inner < 2; ++inner) {
            const uint32_t count = inner ? 2 : 4, id = uint32_t(indexable_.size());
            indexable_[id] = count;
            Val& v = levels_[inner];
            v.rows.clear();
            v.basic = EbtFloat;
            for (uint32_t k = 0; k < count; ++k) {
                Row r;
                r.reg.type = kIndexableTemp;
                r.reg.bank = id;
                r.reg.index = k;
                r.n = 1;
                v.rows.push_back(r);
                if (!copied) continue;
                move(r, floatImm(0.0f));
                OutputCopy o{k, inner ? kInnerLevelRegister : kOuterLevelRegister, 1,
                             levelSystemValue(layout_.tessDomain, inner != 0, k)};
                o.indexable = int32_t(id);
                o.component = k;
                outputs_.push_back(o);
            }
        }
    }

    // ---- Buffers and shared memory.
    enum class Memory { Uniform, Storage, Shared };
    struct Access {
        Memory memory = Memory::Uniform;
        uint32_t reg = 0;       // constant buffer, view or shared memory register
        uint32_t count = 1;     // elements of an array of blocks (of arrays, flattened)
        uint32_t blockEnd = 0;  // the register after an array of blocks' last element
        Packing packing = Packing::Std140;
        bool rowMajor = false;
        uint32_t offset = 0;  // bytes
        uint32_t step = 0;    // a column of a row-major matrix: bytes between its components
        bool dynamic = false;
        Row dyn;  // the run-time part: bytes, or 16-byte elements of a constant buffer
        bool blockDynamic = false;
        Row block;  // the element of an array of blocks chosen at run time
        const TType* type = nullptr;
    };
    TIntermSymbol* memoryRoot(TIntermTyped* n) const;
    bool indexedAtRunTime(TIntermTyped* n) const;
    Access access(TIntermTyped* n);
    void addDynamic(Access* a, TIntermTyped* indexNode, uint32_t stride);
    std::vector<LeafRow> leaves(const Access& a) const;
    Row address(const Access& a, uint32_t offset);
    Row loadWords(const Access& a, uint32_t offset, uint32_t n);
    Row loadDouble(const Access& a, uint32_t offset);
    Val load(const Access& a);
    void storeWords(const Access& a, uint32_t offset, const Row& value, uint32_t n);
    void store(const Access& a, const Val& v);
    bool storeToMemory(TIntermTyped* l, const Val& v);
    Val evalAtomic(TIntermAggregate* n);
    Val evalCounter(TIntermUnary* n);
    Val evalCounterOp(TIntermAggregate* n);
    void counterAccess(TIntermTyped* x, Access* a);
    // The counters passed to the parameters of the functions being inlined:
    // a parameter names its argument's counter, with the argument's offset
    // and run-time index taken at the call.
    std::map<long long, Access> counterParams_;
    Val evalImage(TIntermAggregate* n);
    Val arrayLength(TIntermTyped* array);
    Row atomicOp(uint32_t opcode, const Reg& memory, const Row& addr, const std::vector<Row>& values);
    template <typename Body>
    Val eachBlock(const Access& a, Val result, Body body);
    Reg memoryReg(const Access& a) {
        Reg r;
        r.type = a.memory == Memory::Shared ? kSharedMemory : kUav;
        r.index = a.reg;
        if (a.memory == Memory::Storage) views_.insert(a.reg);
        usesModel5_ = usesModel5_ || a.memory == Memory::Storage;
        return r;
    }
    Val systemValue(const TType& type, uint32_t operandType) {
        Val v;
        v.basic = type.getBasicType();
        Row r;
        r.reg.type = operandType;
        r.n = uint32_t(type.getVectorSize());
        v.rows.push_back(r);
        systemValues_[operandType] |= maskOf(r.n);
        return v;
    }
    void copyOutputs();
    void emitOp(TOperator o, TIntermTyped* stream);
    void geometryDeclarations(std::vector<uint32_t>& out);

    // ---- Registers.
    // A variable first met inside a loop takes a register of its own: one
    // given back by an earlier statement of the loop is written again by
    // that statement in the next pass, over what the variable carries from
    // this one.
    uint32_t allocTemp(bool permanent) {
        uint32_t t;
        if (!freeTemps_.empty() && !(permanent && !loops_.empty())) {
            t = freeTemps_.back();
            freeTemps_.pop_back();
        } else {
            t = tempCount_++;
        }
        if (!permanent) scratch_.push_back(t);
        return t;
    }
    void releaseScratch(size_t mark) {
        while (scratch_.size() > mark) {
            freeTemps_.push_back(scratch_.back());
            selections_.erase(scratch_.back());
            scratch_.pop_back();
        }
    }
    Row newRow(uint32_t n, bool permanent = false) {
        Row r;
        r.reg.index = allocTemp(permanent);
        r.n = n;
        return r;
    }

    // ---- Operand encoding.
    void operandIndices(const Reg& r, std::vector<uint32_t>& out) {
        if (unindexed(r.type)) return;
        if (twoDimensional(r)) {
            out.push_back(r.bank);
            if (r.bankRelative) {
                out.push_back(operandToken(kFourComponents, kModeSelect1, r.bankRelComp, kTemp, 1));
                out.push_back(r.bankRelTemp);
            }
        }
        out.push_back(r.index);
        if (r.relative) {
            out.push_back(operandToken(kFourComponents, kModeSelect1, r.relComp, kTemp, 1));
            out.push_back(r.relTemp);
        }
    }
    uint32_t dims(const Reg& r) const {
        if (unindexed(r.type)) return 0;
        return twoDimensional(r) ? 2 : 1;
    }
    uint32_t reps(const Reg& r, uint32_t* rep1) const {
        const uint32_t rep = r.relative ? kIndexImmediatePlusRelative : kIndexImmediate;
        if (twoDimensional(r)) {
            *rep1 = rep;
            return r.bankRelative ? kIndexImmediatePlusRelative : kIndexImmediate;
        }
        *rep1 = 0;
        return rep;
    }
    void dstOperand(const Reg& r, uint32_t mask, std::vector<uint32_t>& out) {
        if (r.type == kNull) {
            out.push_back(operandToken(kNoComponents, 0, 0, kNull, 0));
            return;
        }
        if (r.type == kOutputDepth) {
            out.push_back(operandToken(kOneComponent, 0, 0, kOutputDepth, 0));
            return;
        }
        if (r.type == kTemp) written_.insert(r.index);
        uint32_t rep1;
        const uint32_t rep0 = reps(r, &rep1);
        out.push_back(operandToken(kFourComponents, kModeMask, mask, r.type, dims(r), rep0, rep1));
        operandIndices(r, out);
    }
    // A source read through a swizzle of four register components.
    void srcOperand(const Row& s, const uint8_t sw[4], std::vector<uint32_t>& out) {
        const uint32_t modifier = (s.neg ? 1 : 0) | (s.abs ? 2 : 0);
        if (s.reg.type == kImmediate) {
            out.push_back(operandToken(kFourComponents, 0, 0, kImmediate, 0) | (modifier ? kExtendedOperand : 0));
            if (modifier) out.push_back(modifierToken(modifier));
            for (int c = 0; c < 4; ++c) out.push_back(s.reg.imm[sw[c]]);
            return;
        }
        uint32_t rep1;
        const uint32_t rep0 = reps(s.reg, &rep1);
        if (s.reg.type == kSampler) {
            out.push_back(operandToken(kNoComponents, 0, 0, kSampler, 1));
            out.push_back(s.reg.index);
            return;
        }
        if (oneComponent(s.reg.type)) {
            out.push_back(operandToken(kOneComponent, 0, 0, s.reg.type, 0) | (modifier ? kExtendedOperand : 0));
            if (modifier) out.push_back(modifierToken(modifier));
            return;
        }
        // A geometry shader declares the inputs it reads.
        if (s.reg.perVertex) inputs_[inputKey(s.reg)].mask |= 1u << sw[0] | 1u << sw[1] | 1u << sw[2] | 1u << sw[3];
        const uint32_t selection = sw[0] | sw[1] << 2 | sw[2] << 4 | sw[3] << 6;
        out.push_back(operandToken(kFourComponents, kModeSwizzle, selection, s.reg.type, dims(s.reg), rep0, rep1) |
                      (modifier ? kExtendedOperand : 0));
        if (modifier) out.push_back(modifierToken(modifier));
        if (s.reg.type == kConstantBuffer && s.reg.bank == uniformBank()) usesConstants_ = true;
        if (s.reg.type == kConstantBuffer && s.reg.bank == uniformBank() && s.reg.relative) constantsRelative_ = true;
        operandIndices(s.reg, out);
    }
    // The swizzle that feeds destination lanes `lanes` (value order) from s.
    static void laneSwizzle(const Row& s, const uint8_t* lanes, uint32_t n, uint8_t sw[4]) {
        for (uint32_t c = 0; c < 4; ++c) sw[c] = s.swz[0];
        for (uint32_t k = 0; k < n; ++k) sw[lanes[k]] = s.swz[s.n == 1 ? 0 : (k < s.n ? k : s.n - 1)];
    }
    static void identitySwizzle(const Row& s, uint32_t n, uint8_t sw[4]) {
        for (uint32_t c = 0; c < 4; ++c) sw[c] = s.swz[std::min(c, std::min(n, s.n) - 1)];
    }

    // if_nz (or if_z) on the first component of c.
    void ifTest(const Row& c, bool nonZero) {
        std::vector<uint32_t> ops;
        const uint8_t sw[4] = {c.swz[0], c.swz[0], c.swz[0], c.swz[0]};
        srcOperand(c, sw, ops);
        instruction(kIf, ops, nonZero ? kTestNonZero : 0);
    }

    // `extended`: an extended opcode token after the opcode token (0: none).
    void instruction(uint32_t opcode, const std::vector<uint32_t>& operands, uint32_t control = 0,
                     uint32_t extended = 0) {
        const uint32_t length = uint32_t(operands.size() + 1 + (extended ? 1 : 0));
        body_.push_back(opcodeToken(opcode, length, control) | (extended ? kExtendedOpcode : 0));
        if (extended) body_.push_back(extended);
        body_.insert(body_.end(), operands.begin(), operands.end());
    }

    // dst.lanes = op(srcs), component-wise.
    void emitTo(uint32_t opcode, const Row& dst, const std::vector<Row>& srcs, uint32_t control = 0) {
        std::vector<uint32_t> ops;
        uint32_t mask = 0;
        for (uint32_t k = 0; k < dst.n; ++k) mask |= 1u << dst.swz[k];
        dstOperand(dst.reg, mask, ops);
        for (const Row& s : srcs) {
            uint8_t sw[4];
            laneSwizzle(s, dst.swz, dst.n, sw);
            srcOperand(s, sw, ops);
        }
        instruction(opcode, ops, control);
    }
    Row op(uint32_t opcode, uint32_t n, const std::vector<Row>& srcs, uint32_t control = 0) {
        Row d = newRow(n);
        emitTo(opcode, d, srcs, control);
        return d;
    }
    // Two-destination opcodes (sincos, udiv, imul): one result wanted.
    Row op2(uint32_t opcode, bool first, uint32_t n, const std::vector<Row>& srcs) {
        Row d = newRow(n);
        std::vector<uint32_t> ops;
        Reg null;
        null.type = kNull;
        dstOperand(first ? d.reg : null, maskOf(n), ops);
        dstOperand(first ? null : d.reg, maskOf(n), ops);
        for (const Row& s : srcs) {
            uint8_t sw[4];
            laneSwizzle(s, d.swz, n, sw);
            srcOperand(s, sw, ops);
        }
        instruction(opcode, ops);
        return d;
    }
    Row dot(const Row& a, const Row& b, uint32_t n) {
        if (n == 1) return op(kMul, 1, {a, b});
        Row d = newRow(1);
        std::vector<uint32_t> ops;
        dstOperand(d.reg, 1, ops);
        for (const Row* s : {&a, &b}) {
            uint8_t sw[4];
            identitySwizzle(*s, n, sw);
            srcOperand(*s, sw, ops);
        }
        instruction(n == 2 ? kDp2 : n == 3 ? kDp3 : kDp4, ops);
        return d;
    }
    Row component(const Row& r, uint32_t c) {
        Row x = r;
        x.swz[0] = r.swz[r.n == 1 ? 0 : c];
        x.n = 1;
        return x;
    }
    Row negate(Row r, TBasicType t) {
        if (t == EbtDouble) return doubleNegate(r);
        if (is64BitInteger(t)) return negate64(r);
        if (isFloat(t)) {
            r.neg = !r.neg;
            return r;
        }
        return op(kIneg, r.n, {r});
    }
    void move(const Row& dst, const Row& src) { emitTo(kMov, dst, {src}); }
    Row copy(const Row& r, uint32_t n) { return op(kMov, n, {r}); }
    // dst = src, and through a row picked at run time into the element its
    // index names: each element keeps its value unless the index is its own.
    void store(const Row& dst, const Row& src) {
        move(dst, src);
        if (dst.reg.type != kTemp || dst.reg.relative) return;
        const auto it = selections_.find(dst.reg.index);
        if (it == selections_.end()) return;
        const Selection sel = it->second;
        for (uint32_t k = 0; k < sel.elements.size(); ++k) {
            const Row& e = sel.elements[k];
            Row lanes = e;
            lanes.n = dst.n;
            for (uint32_t c = 0; c < dst.n; ++c) lanes.swz[c] = e.swz[e.n == 1 ? 0 : dst.swz[c]];
            const Row test = op(kIeq, 1, {sel.index, scalarImm(k)});
            // An element that is itself no picked row takes the pick in place.
            if (lanes.reg.type == kTemp && !lanes.reg.relative && !selections_.count(lanes.reg.index))
                emitTo(kMovc, lanes, {test, dst, lanes});
            else
                store(lanes, op(kMovc, dst.n, {test, dst, lanes}));
        }
    }
    // The element idx names among many, picked by its bits from the lowest
    // up (a test of each bit, and a move per pair at each level), element 0
    // for an index past them, as the test of each index gives: a test per
    // element made the back end keep a flag for each one at once, past the
    // chip's predicates.
    Row pickByIndexBits(const std::vector<Row>& elements, const Row& idx, uint32_t n) {
        std::vector<Row> level = elements;
        for (uint32_t bit = 0; level.size() > 1; ++bit) {
            const Row set = op(kAnd, 1, {idx, scalarImm(1u << bit)});
            std::vector<Row> next;
            for (size_t k = 0; k < level.size(); k += 2)
                next.push_back(k + 1 < level.size() ? op(kMovc, n, {set, level[k + 1], level[k]}) : level[k]);
            level = std::move(next);
        }
        const Row inside = op(kUlt, 1, {idx, scalarImm(uint32_t(elements.size()))});
        return op(kMovc, n, {inside, level[0], elements[0]});
    }
    // The row j of every element, picked by idx: element 0 when none
    // matches, as an index out of range may give any element. An element
    // that an assignment overwrites whole is not read first: the picked
    // rows only carry the value written into the element.
    Val select(const std::vector<Val>& elements, const Row& idx, bool overwritten = false) {
        Val out;
        out.basic = elements[0].basic;
        for (size_t j = 0; j < elements[0].rows.size(); ++j) {
            const uint32_t n = elements[0].rows[j].n;
            Selection sel{idx, {}};
            for (const Val& e : elements) sel.elements.push_back(e.rows[j]);
            Row picked = overwritten ? newRow(n) : copy(sel.elements[0], n);
            for (uint32_t k = 1; !overwritten && k < sel.elements.size(); ++k)
                emitTo(kMovc, picked, {op(kIeq, 1, {idx, scalarImm(k)}), sel.elements[k], picked});
            selections_[picked.reg.index] = sel;
            out.rows.push_back(picked);
        }
        return out;
    }
    Val copyVal(const Val& v) {
        Val out;
        out.basic = v.basic;
        for (const Row& r : v.rows) {
            // An image is its view.
            if (r.reg.type == kUav) {
                out.rows.push_back(r);
                continue;
            }
            if (r.reg.type != kSampler) {
                out.rows.push_back(copy(r, r.n));
                continue;
            }
            // A sampler is its slot: one chosen at run time keeps the slot
            // it names now.
            Row named = r;
            if (r.reg.relative) {
                const Row slot = copy(chosenSlot(r), 1);
                named.reg.relTemp = slot.reg.index;
                named.reg.relComp = slot.swz[0];
            }
            out.rows.push_back(named);
        }
        return out;
    }
    // The temporary component holding the slot a sampler chosen at run
    // time names.
    static Row chosenSlot(const Row& sampler) {
        Row slot;
        slot.reg.index = sampler.reg.relTemp;
        slot.swz[0] = sampler.reg.relComp;
        slot.n = 1;
        return slot;
    }
    // The sampler a value names, refused where it names none.
    static Row samplerOf(const Val& v) {
        if (v.rows.empty() || v.rows[0].reg.type != kSampler) unsupported("a sampler that is not a uniform");
        if (!v.rows[0].reg.relative && v.rows[0].reg.index == kNoSamplerSlot)
            unsupported("a sampler without a texture slot");
        return v.rows[0];
    }
    // The one-row value `at` gives for the slot of a sampler: at once for
    // a fixed slot; for one chosen at run time, for each slot it may name
    // behind a test of the slot it names (zero when none matches).
    template <class F>
    Val eachSlot(const Row& sampler, F at) {
        if (!sampler.reg.relative) return at(sampler.reg.index);
        if (sampler.reg.choices.empty()) unsupported("a sampler without a texture slot");
        Val result;
        Row out = newRow(4);
        move(out, scalarImm(0));
        const Row slot = chosenSlot(sampler);
        uint32_t width = 4;
        for (const uint32_t c : sampler.reg.choices) {
            ifTest(op(kIeq, 1, {slot, scalarImm(c)}), true);
            const Val v = at(c);
            if (v.rows.size() != 1) unsupported("a sampler chosen at run time");
            Row lanes = out;
            lanes.n = width = v.rows[0].n;
            move(lanes, v.rows[0]);
            result.basic = v.basic;
            instruction(kEndif, {});
        }
        out.n = width;
        result.rows.push_back(out);
        return result;
    }

    // ---- Storage of symbols.
    Val tempsFor(const TType& type, bool permanent) {
        Val v;
        v.basic = type.getBasicType();
        std::vector<std::pair<TBasicType, uint32_t>> rows;
        typeRows(type, &rows);
        for (auto& r : rows) v.rows.push_back(newRow(r.second, permanent));
        return v;
    }
    Val indexableFor(const TType& type) {
        const uint32_t id = uint32_t(indexable_.size());
        Val v;
        v.basic = type.getBasicType();
        std::vector<std::pair<TBasicType, uint32_t>> rows;
        typeRows(type, &rows);
        indexable_[id] = uint32_t(rows.size());
        for (uint32_t k = 0; k < rows.size(); ++k) {
            Row r;
            r.reg.type = kIndexableTemp;
            r.reg.bank = id;
            r.reg.index = k;
            r.n = rows[k].second;
            v.rows.push_back(r);
        }
        return v;
    }
    // A variable array of more than a few elements lives in an indexable
    // temporary that an index computed at run time addresses (declared
    // large enough that the back end keeps it in the invocation's private
    // memory).
    static bool inMemory(const TType& type) {
        return type.isArray() && uint32_t(std::max(0, type.getOuterArraySize())) > kMostElementsInTemporaries;
    }
    Val memoryArrayFor(const TType& type) {
        Val v = indexableFor(type);
        keepInMemory(v.rows[0].reg.bank);
        return v;
    }
    uint32_t declaredSize(uint32_t bank) const {
        const uint32_t size = indexable_.at(bank);
        return memoryArrays_.count(bank) ? std::max(size, kLeastElementsDeclaredInMemory) : size;
    }
    void keepInMemory(uint32_t bank) {
        memoryArrays_.insert(bank);
        size_t rows = 0;
        for (const uint32_t b : memoryArrays_) rows += declaredSize(b);
        if (rows > kMostPrivateRows)
            unsupported("local arrays of " + std::to_string(rows) + " registers in private memory (at most " +
                        std::to_string(kMostPrivateRows) + ")");
    }
    // An input array read at run-time indices: a copy of its rows in an
    // indexable temporary kept in private memory, made before the rest of
    // the program (the first read may be inside a branch or a loop) and
    // shared by every read of the same rows.
    Val inputInMemory(const Val& rows) {
        std::vector<uint32_t> key;
        for (const Row& r : rows.rows) {
            key.insert(key.end(), {r.reg.type, r.reg.index, r.n, r.swz[0], r.swz[1], r.swz[2], r.swz[3]});
            if (r.reg.relative || r.reg.bankRelative || r.neg || r.abs) unsupported("dynamic indexing of this input");
        }
        auto it = inputCopies_.find(key);
        if (it != inputCopies_.end()) return it->second;
        Val v;
        v.basic = rows.basic;
        const uint32_t id = uint32_t(indexable_.size());
        indexable_[id] = uint32_t(rows.rows.size());
        keepInMemory(id);
        std::vector<uint32_t> rest;
        rest.swap(body_);
        for (uint32_t k = 0; k < rows.rows.size(); ++k) {
            Row r;
            r.reg.type = kIndexableTemp;
            r.reg.bank = id;
            r.reg.index = k;
            r.n = rows.rows[k].n;
            move(r, rows.rows[k]);
            v.rows.push_back(r);
        }
        body_.insert(body_.end(), rest.begin(), rest.end());
        inputCopies_[key] = v;
        return v;
    }
    // An output array of many elements: its shadow temporaries become the
    // elements of an indexable temporary, which the copies out read.
    // Outputs whose rows are no plain temporaries of their own keep them.
    void outputArrayInMemory(const TType& type, Val& v) {
        if (!inMemory(type) || v.rows.empty()) return;
        std::vector<size_t> copies;
        for (const Row& r : v.rows) {
            if (r.reg.type != kTemp || r.reg.relative) return;
            for (uint32_t c = 0; c < r.n; ++c)
                if (r.swz[c] != c) return;
            size_t found = outputs_.size();
            for (size_t k = 0; k < outputs_.size(); ++k)
                if (outputs_[k].indexable < 0 && outputs_[k].temp == r.reg.index) {
                    if (found != outputs_.size()) return;
                    found = k;
                }
            if (found == outputs_.size()) return;
            copies.push_back(found);
        }
        const uint32_t id = uint32_t(indexable_.size());
        indexable_[id] = uint32_t(v.rows.size());
        keepInMemory(id);
        for (uint32_t k = 0; k < v.rows.size(); ++k) {
            OutputCopy& o = outputs_[copies[k]];
            o.indexable = int32_t(id);
            o.temp = k;
            Row& r = v.rows[k];
            r.reg = Reg{};
            r.reg.type = kIndexableTemp;
            r.reg.bank = id;
            r.reg.index = k;
        }
    }
    // The bank of the stage's default-block uniforms.
    uint32_t uniformBank() const { return layout_.uniformBank[int(stage_)]; }
    Val registersFor(const TType& type, uint32_t regType, uint32_t first, uint32_t bank = 0) {
        Val v;
        v.basic = type.getBasicType();
        std::vector<std::pair<TBasicType, uint32_t>> rows;
        typeRows(type, &rows);
        for (uint32_t k = 0; k < rows.size(); ++k) {
            Row r;
            r.reg.type = regType;
            r.reg.bank = bank;
            r.reg.index = first + k;
            r.n = rows[k].second;
            v.rows.push_back(r);
        }
        return v;
    }
    // The columns and elements of a double vertex input start two registers
    // apart, a dvec2 or double one leaving the second register unused: the
    // registers to declare, the unused ones too.
    static Val spreadDoubleColumns(const TType& type, Val* v) {
        const int size = type.isMatrix() ? type.getMatrixRows() : type.getVectorSize();
        const uint32_t perColumn = size > 2 ? 2 : 1;
        Val declared = *v;
        if (v->rows.empty() || perColumn == 2 || v->rows.size() < 2) return declared;
        const uint32_t first = v->rows[0].reg.index;
        declared.rows.clear();
        for (uint32_t k = 0; k < v->rows.size(); ++k) {
            v->rows[k].reg.index = first + 2 * k;
            declared.rows.push_back(v->rows[k]);
            declared.rows.push_back(v->rows[k]);
            declared.rows.back().reg.index = first + 2 * k + 1;
        }
        return declared;
    }
    // The sampler members of a uniform struct (at any depth, in arrays of
    // structs too), from row *at of v on, named by the texture slots the
    // link gave them (GL's names: "s.tex", "s[1].maps"); their storage
    // rows are never read.
    void samplerMembers(const TType& type, const std::string& name, Val* v, size_t* at) {
        if (type.getBasicType() == EbtSampler && !type.isImage()) {
            const auto& slots = layout_.samplerSlot[int(stage_)];
            const auto it = slots.find(name);
            const uint32_t count = rowsOf(type);
            if (*at + count > v->rows.size()) unsupported("the sampler member " + name);
            for (uint32_t k = 0; k < count; ++k) {
                Row r;
                r.reg.type = kSampler;
                r.reg.index = it == slots.end() ? kNoSamplerSlot : it->second + k;
                r.n = 1;
                v->rows[*at + k] = r;
            }
            *at += count;
        } else if (type.isArray()) {
            const TType element(type, 0);
            for (int k = 0; k < std::max(1, type.getOuterArraySize()); ++k)
                samplerMembers(element, name + "[" + std::to_string(k) + "]", v, at);
        } else if (type.isStruct()) {
            for (const TTypeLoc& m : *type.getStruct())
                samplerMembers(*m.type, name + "." + m.type->getFieldName().c_str(), v, at);
        } else {
            *at += rowsOf(type);
        }
    }
    uint32_t lookup(const std::map<std::string, uint32_t>& m, const TString& name, const char* what) {
        auto it = m.find(std::string(name.c_str()));
        if (it == m.end()) unsupported(std::string(what) + " " + name.c_str());
        return it->second;
    }
    // Inputs are declared by operand type and register.
    static uint32_t inputKey(const Reg& r) { return r.type << 16 | r.index; }
    // The cull distances' inputs of a register the clip distances share.
    static constexpr uint32_t kCullInputKey = 0x8000;
    void declareInputs(const Val& v, uint32_t interpolation, uint32_t systemValue = 0, bool shadeModel = false) {
        for (const Row& r : v.rows) {
            InputDecl& d = inputs_[inputKey(r.reg)];
            d.mask |= maskOf(r.n);
            d.interpolation = interpolation;
            d.systemValue = systemValue;
            d.shadeModel = shadeModel;
        }
    }
    // Whether a fragment input is a fixed colour that no interpolation
    // qualifier names, so that the shade model chooses its form.
    bool followsShadeModel(const TString& name) const {
        if (stage_ != Stage::Fragment || (name != kPrimaryColours[0] && name != kSecondaryColours[0])) return false;
        auto it = layout_.shadeModelColour.find(name.c_str());
        return it == layout_.shadeModelColour.end() || it->second;
    }
    // The colour draw buffer `target` holds where the pixel is, which the
    // chip delivers into registers of the fragment stage.
    Row targetColour(uint32_t target, TBasicType basic, uint32_t n) {
        if (target >= kTargetColours)
            unsupported("framebuffer fetch of draw buffer " + std::to_string(target) + " (the chip delivers " +
                        std::to_string(kTargetColours) + ")");
        const uint32_t reg = layout_.varyingEnd + kTargetColourAfterVaryings + target;
        if (reg >= kTargetColourRegistersEnd)
            unsupported("framebuffer fetch of draw buffer " + std::to_string(target) + " beside " +
                        std::to_string(layout_.varyingEnd) + " varying registers");
        Val v = registersFor(TType(basic, EvqTemporary, int(n)), kInput, reg);
        declareInputs(v, kConstant, kSvTargetColour0 + target);
        return v.rows[0];
    }
    // An inout output's rows take their draw buffers' colours (placed
    // before the rest of the program by writeMain).
    void readBack(const Val& v, uint32_t location) {
        for (uint32_t k = 0; k < v.rows.size(); ++k) {
            const TBasicType basic = v.basic == EbtInt || v.basic == EbtUint ? v.basic : EbtFloat;
            move(v.rows[k], targetColour(location + k, basic, v.rows[k].n));
        }
    }
    // Outputs are written to temporaries and copied out at the end.
    Val shadowOutput(const TType& type, uint32_t first, uint32_t systemValue = 0, bool depth = false) {
        Val v = tempsFor(type, true);
        for (uint32_t k = 0; k < v.rows.size(); ++k)
            outputs_.push_back({v.rows[k].reg.index, first + k, maskOf(v.rows[k].n), systemValue, depth});
        return v;
    }
    // The clip distances: element k in component k mod 4 of the register
    // k / 4 after the first.
    uint32_t clipDistanceRegister() const { return layout_.varyingEnd + kClipDistanceAfterVaryings; }
    // A control shader's are control points, which carry no system value.
    Val clipDistanceOutput(const TType& type, bool named = true) {
        Val v = tempsFor(type, true);
        for (uint32_t k = 0; k < v.rows.size(); ++k) {
            OutputCopy o{v.rows[k].reg.index, clipDistanceRegister() + k / 4, 1, named ? kSvClipDistance : 0u};
            o.component = k % 4;
            outputs_.push_back(o);
        }
        return v;
    }
    // gl_ClipVertex: in the stage that clips by it, a temporary that each
    // output copy turns into the clip distances of all planes, distance k
    // in component k mod 4 of clip register k / 4; in a stage before, the
    // varying the next stage reads.
    Val clipVertexOutput(const TType& type) {
        if (int(stage_) != layout_.clipVertexStage) {
            if (!layout_.varying.count("gl_ClipVertex")) return tempsFor(type, true);
            return varyingRows(type, std::string("gl_ClipVertex"),
                               [&](const TType& leaf, uint32_t reg) { return shadowOutput(leaf, reg); });
        }
        if (stage_ == Stage::Fragment || stage_ == Stage::TessControl ||
            !layout_.uniformRow[int(stage_)].count("gl_ClipPlane"))
            unsupported("gl_ClipVertex in this stage");
        Val v = tempsFor(type, true);
        clipVertex_ = v;
        if (layout_.clipVertexCaptured) {
            auto it = layout_.varying.find("gl_ClipVertex");
            if (it == layout_.varying.end()) unsupported("the captured gl_ClipVertex");
            for (uint32_t k = 0; k < v.rows.size(); ++k)
                outputs_.push_back({v.rows[k].reg.index, it->second + k, maskOf(v.rows[k].n), 0, false});
        }
        const TType distance(EbtFloat, EvqTemporary, 1);
        for (uint32_t k = 0; k < kClipVertexPlanes; ++k) {
            const Val d = tempsFor(distance, true);
            OutputCopy o{d.rows[0].reg.index, clipDistanceRegister() + k / 4, 1, kSvClipDistance};
            o.component = k % 4;
            outputs_.push_back(o);
            clipVertexDistances_.push_back(d.rows[0]);
        }
        return v;
    }
    // The cull distances share the clip distances' two registers from the
    // other end: element k at place 7 - k (component place mod 4 of the
    // register place / 4 after the first). The two arrays hold at most
    // eight elements between them, so they never meet, whatever size each
    // stage declares for either.
    static uint32_t cullDistancePlace(uint32_t k) { return kClipCullPlaces - 1 - k; }
    Val cullDistanceOutput(const TType& type, bool named = true) {
        Val v = tempsFor(type, true);
        for (uint32_t k = 0; k < v.rows.size(); ++k) {
            const uint32_t place = cullDistancePlace(k);
            OutputCopy o{v.rows[k].reg.index, clipDistanceRegister() + place / 4, 1, named ? kSvCullDistance : 0u};
            o.component = place % 4;
            outputs_.push_back(o);
        }
        return v;
    }
    // The rows of the distances of one vertex of the stage before (clip or
    // cull), each element where that stage writes it.
    Val distanceInputs(const TType& type, bool cull, uint32_t registerType) const {
        Val v;
        v.basic = EbtFloat;
        const uint32_t n = uint32_t(std::max(1, type.getCumulativeArraySize()));
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t place = cull ? cullDistancePlace(k) : k;
            Row r;
            r.reg.type = registerType;
            r.reg.index = clipDistanceRegister() + place / 4;
            r.swz[0] = uint8_t(place % 4);
            r.n = 1;
            v.rows.push_back(r);
        }
        return v;
    }
    // The fragment stage's cull distances: interpolated as the clip
    // distances are, declared apart from them (a system value of their
    // own in the registers the two share).
    Val cullDistanceInput(const TType& type) {
        Val v = distanceInputs(type, true, kInput);
        for (const Row& r : v.rows) {
            InputDecl& d = inputs_[inputKey(r.reg) | kCullInputKey];
            d.mask |= 1u << r.swz[0];
            d.interpolation = kLinear;
            d.systemValue = kSvCullDistance;
        }
        return v;
    }
    // The fragment stage's: interpolated in the perspective form.
    Val clipDistanceInput(const TType& type) {
        Val v;
        v.basic = EbtFloat;
        const uint32_t n = uint32_t(std::max(1, type.getCumulativeArraySize()));
        for (uint32_t k = 0; k < n; ++k) {
            Row r;
            r.reg.type = kInput;
            r.reg.index = clipDistanceRegister() + k / 4;
            r.swz[0] = uint8_t(k % 4);
            r.n = 1;
            InputDecl& d = inputs_[inputKey(r.reg)];
            d.mask |= 1u << (k % 4);
            d.interpolation = kLinear;
            d.systemValue = kSvClipDistance;
            v.rows.push_back(r);
        }
        return v;
    }
    uint32_t interpolationOf(const TQualifier& q, const TType& type) const {
        if (q.flat || !isFloat(type.getBasicType())) return kConstant;
        if (q.centroid && !q.sample) return q.nopersp ? kLinearNoPerspectiveCentroid : kLinearCentroid;
        return q.nopersp ? kLinearNoPerspective : kLinear;
    }
    // The key under which a built-in varying is shared by both stages.
    static std::string varyingKey(const TString& name) {
        if (name == "gl_FrontColor") return "gl_Color";
        if (name == "gl_FrontSecondaryColor") return "gl_SecondaryColor";
        return name.c_str();
    }
    uint32_t varyingRegister(const TString& name) {
        auto it = layout_.varying.find(varyingKey(name));
        if (it == layout_.varying.end()) unsupported(std::string("varying ") + name.c_str());
        return it->second;
    }
    // A varying's rows: of a struct (or an array of them), each leaf's in
    // order, at the registers the link gave it; `part` makes the rows of a
    // leaf of this type at that register.
    Val varyingRows(const TType& type, const std::string& key, const std::function<Val(const TType&, uint32_t)>& part) {
        Val v;
        v.basic = type.getBasicType();
        varyingLeaves(key, type, [&](const std::string& leafKey, const TType& leaf) {
            auto it = layout_.varying.find(leafKey);
            if (it == layout_.varying.end()) unsupported("varying " + leafKey);
            auto packed = layout_.varyingPacked.find(leafKey);
            const Val p = packed == layout_.varyingPacked.end() ? part(leaf, it->second)
                                                                : packedVarying(leaf, packed->second, part);
            v.rows.insert(v.rows.end(), p.rows.begin(), p.rows.end());
        });
        return v;
    }
    // A varying whose rows share registers: each row of 32-bit values made
    // by `part` as a value of its own at its register, then moved to its
    // components (the reads' swizzles, the inputs declared, the outputs'
    // copies); rows of 64-bit values keep registers of their own, one after
    // another.
    Val packedVarying(const TType& leaf, const std::vector<uint32_t>& places,
                      const std::function<Val(const TType&, uint32_t)>& part) {
        std::vector<std::pair<TBasicType, uint32_t>> rows;
        typeRows(leaf, &rows);
        if (rows.size() != places.size()) unsupported("the packed varying's rows");
        if (!rows.empty() && isWide(rows[0].first)) return part(leaf, places[0] / 4);
        Val v;
        v.basic = leaf.getBasicType();
        for (size_t k = 0; k < rows.size(); ++k) {
            const uint32_t reg = places[k] / 4, first = places[k] % 4, n = rows[k].second;
            const TType row(rows[k].first, EvqTemporary, int(n));
            // What `part` declares of the inputs, declared at the row's
            // components beside the others of the register.
            std::map<uint32_t, InputDecl> declared = std::move(inputs_);
            inputs_.clear();
            const size_t copies = outputs_.size();
            Val p = part(row, reg);
            for (Row& r : p.rows) {
                if (r.reg.type == kTemp) continue;
                for (uint32_t c = 0; c < 4; ++c) r.swz[c] = uint8_t(std::min(first + r.swz[c], 3u));
            }
            for (const auto& [at, d] : inputs_) {
                auto was = declared.find(at);
                const uint32_t mask = (was != declared.end() ? was->second.mask : 0u) | maskOf(n) << first;
                declared[at] = d;
                declared[at].mask = mask;
            }
            inputs_ = std::move(declared);
            for (size_t c = copies; c < outputs_.size(); ++c) outputs_[c].component = first;
            v.rows.insert(v.rows.end(), p.rows.begin(), p.rows.end());
        }
        return v;
    }
    Val varyingRows(const TType& type, const TString& name, const std::function<Val(const TType&, uint32_t)>& part) {
        return varyingRows(type, varyingKey(name), part);
    }

    // The built-in blocks of the newer versions (gl_PerVertex and the
    // compatibility members beside it): the position, the point size and
    // the built-in varyings both stages know; any other member fails when
    // it is used.
    // Members of the program's own blocks are varyings by their block's
    // name and their own.
    // The element of an array of blocks (of arrays) an index chain names,
    // flattened with the last index running fastest; any index chosen at
    // run time stands for 0.
    int flatBlockElement(TIntermBinary* e) {
        int element = 0, stride = 1;
        while (e && (e->getOp() == EOpIndexDirect || e->getOp() == EOpIndexIndirect) &&
               e->getLeft()->getType().isArray()) {
            element += std::max(0, constantIndex(e->getRight())) * stride;
            stride *= std::max(1, e->getLeft()->getType().getOuterArraySize());
            e = e->getLeft()->getAsBinaryNode();
        }
        return element;
    }
    std::string blockMemberName(const TType& block, const TType& m, int element = -1) const {
        const bool builtin = isBuiltinBlock(block) || (stage_ == Stage::Fragment && isFragmentBuiltinBlock(block));
        return builtin ? varyingKey(m.getFieldName()) : memberKey(block, m, element);
    }
    bool blockMemberKnown(const TType& block, const TType& m, int element = -1) const {
        const TBuiltInVariable b = m.getQualifier().builtIn;
        if (b == EbvPosition || b == EbvPointSize) return true;
        if (b == EbvClipDistance && clipDistancesHandedOn()) return true;
        if (b == EbvCullDistance && cullDistancesHandedOn()) return true;
        if (b == EbvClipVertex && stage_ != Stage::Fragment &&
            (layout_.varying.count("gl_ClipVertex") || int(stage_) == layout_.clipVertexStage))
            return true;
        // A struct member is known by its leaves, all or none; a patch
        // block's members are patch varyings.
        bool known = false;
        if (block.getQualifier().patch) {
            varyingLeaves(memberKey(block, m), m, [&](const std::string& key, const TType&) {
                known = known || layout_.patchVarying.count(key);
            });
            return known;
        }
        varyingLeaves(blockMemberName(block, m, element), m,
                      [&](const std::string& key, const TType&) { known = known || layout_.varying.count(key); });
        return known;
    }
    // Whether the stage reads and writes the clip distances of its block of
    // built-ins: the vertex and geometry stages always, the tessellation
    // stages where their code names them.
    bool clipDistancesHandedOn() const {
        if (stage_ == Stage::Vertex || stage_ == Stage::Geometry) return true;
        return (stage_ == Stage::TessControl || stage_ == Stage::TessEvaluation) &&
               (layout_.clipDistanceStages >> int(stage_) & 1);
    }
    // Whether the stage hands on the cull distances of its block of
    // built-ins: where its code names them (the block of a stage that
    // names none keeps its registers free).
    bool cullDistancesHandedOn() const {
        return stage_ != Stage::Fragment && (layout_.cullDistanceStages >> int(stage_) & 1);
    }
    // Whether an array of this storage is one element a vertex: the inputs
    // of the stages that read by vertex, the control shader's outputs.
    bool perVertexArray(TStorageQualifier storage) const {
        return (storage == EvqVaryingIn && perVertexStage()) ||
               (storage == EvqVaryingOut && stage_ == Stage::TessControl);
    }
    // Stages that read their inputs by vertex.
    bool perVertexStage() const {
        return stage_ == Stage::Geometry || stage_ == Stage::TessControl || stage_ == Stage::TessEvaluation;
    }
    // The operand type of a vertex's inputs: a control shader's patch phase
    // and an evaluation shader read the patch's control points.
    uint32_t vertexInputType() const {
        return stage_ == Stage::TessEvaluation || phase_ == Phase::Patch ? kInputControlPoint : kInput;
    }
    // Element of an array of blocks: the element's own varyings.
    Val builtinBlock(const TType& type, bool output, int element = -1) {
        Val v;
        // A control shader's outputs are the control points, which carry
        // no system value.
        const bool named = stage_ != Stage::TessControl;
        for (const TTypeLoc& member : *type.getStruct()) {
            const TType& m = *member.type;
            const TBuiltInVariable b = m.getQualifier().builtIn;
            Val part;
            if (output && b == EbvPosition && stage_ != Stage::Fragment) {
                part = shadowOutput(m, kPositionRegister, named ? uint32_t(kSvPosition) : 0u);
            } else if (output && b == EbvPointSize && stage_ != Stage::Fragment) {
                part = shadowOutput(m, layout_.varyingEnd, named ? uint32_t(kSvPointSize) : 0u);
            } else if (output && b == EbvClipVertex && stage_ != Stage::Fragment) {
                part = clipVertexOutput(m);
            } else if (!output && b == EbvClipVertex && !layout_.varying.count("gl_ClipVertex")) {
                // No stage before writes it.
                part = tempsFor(m, true);
            } else if (output && b == EbvClipDistance && clipDistancesHandedOn()) {
                part = clipDistanceOutput(m, named);
            } else if (output && b == EbvCullDistance && cullDistancesHandedOn()) {
                part = cullDistanceOutput(m, named);
            } else if (!output && perVertexStage() &&
                       ((b == EbvClipDistance && clipDistancesHandedOn()) ||
                        (b == EbvCullDistance && cullDistancesHandedOn()))) {
                // The distances each vertex of the primitive carries, where
                // the stage before writes them.
                part = distanceInputs(m, b == EbvCullDistance, vertexInputType());
            } else if (!output && (b == EbvPosition || b == EbvPointSize) && perVertexStage()) {
                // The vertices a geometry or tessellation shader reads,
                // declared as they are read.
                part = registersFor(m, vertexInputType(), b == EbvPosition ? kPositionRegister : layout_.varyingEnd);
            } else if (blockMemberKnown(type, m, element)) {
                part = varyingRows(m, blockMemberName(type, m, element), [&](const TType& leaf, uint32_t reg) {
                    if (output) return shadowOutput(leaf, reg);
                    Val p = registersFor(leaf, perVertexStage() ? vertexInputType() : kInput, reg);
                    // Per-vertex inputs are declared as they are read.
                    if (!perVertexStage()) {
                        TQualifier q = m.getQualifier();
                        q.flat = q.flat || type.getQualifier().flat;
                        q.nopersp = q.nopersp || type.getQualifier().nopersp;
                        declareInputs(p, interpolationOf(q, leaf));
                    }
                    return p;
                });
            } else {
                part = tempsFor(m, true);
            }
            v.rows.insert(v.rows.end(), part.rows.begin(), part.rows.end());
        }
        return v;
    }

    // The inputs of every vertex of a geometry shader's primitive: the
    // vertex is the first index of the input registers.
    Val perVertexInputs(const TType& type, const TString& name) {
        if (!type.isArray()) unsupported(std::string("the per-vertex input ") + name.c_str());
        const TType element(type, 0);
        const uint32_t vertices = uint32_t(std::max(1, type.getOuterArraySize()));
        inputVertices_ = std::max(inputVertices_, vertices);
        Val v;
        v.basic = element.getBasicType();
        for (uint32_t k = 0; k < vertices; ++k) {
            Val e;
            if (element.getBasicType() == EbtBlock) {
                e = builtinBlock(element, false);
            } else {
                e = varyingRows(element, name, [&](const TType& leaf, uint32_t reg) {
                    return registersFor(leaf, vertexInputType(), reg);
                });
            }
            for (Row& r : e.rows) {
                if (r.reg.type != vertexInputType()) continue;
                r.reg.perVertex = true;
                r.reg.bank = k;
            }
            v.rows.insert(v.rows.end(), e.rows.begin(), e.rows.end());
        }
        return v;
    }
    // Built-in inputs that are system values of the stage rather than
    // varyings; an empty value for any other input.
    Val systemInput(const TType& type, TBuiltInVariable b) {
        switch (b) {
        case EbvGlobalInvocationId: return systemValue(type, kThreadId);
        case EbvWorkGroupId: return systemValue(type, kThreadGroupId);
        case EbvLocalInvocationId: return systemValue(type, kThreadIdInGroup);
        case EbvLocalInvocationIndex: return systemValue(type, kThreadIdInGroupFlattened);
        case EbvNumWorkGroups: return systemValue(type, kNumWorkGroups);
        case EbvPrimitiveId:
            if (stage_ == Stage::Fragment)
                return fragmentSystemInput(type, kPrimitiveIdAfterVaryings,
                                           layout_.rasterPrimitiveWritten ? 0u : uint32_t(kSvPrimitiveId));
            if (stage_ == Stage::Vertex || stage_ == Stage::Compute) unsupported("gl_PrimitiveID in this stage");
            return systemValue(type, kPrimitiveId);
        // Where the stage feeding the rasterizer does not write them, the
        // layer and the viewport index read zero (no register holds them).
        case EbvLayer:
            if (stage_ != Stage::Fragment) unsupported("the input gl_Layer in this stage");
            if (!layout_.rasterLayerWritten) return zeroOf(type);
            return fragmentSystemInput(type, kLayerCopyAfterVaryings, 0);
        case EbvViewportIndex:
            if (stage_ != Stage::Fragment) unsupported("the input gl_ViewportIndex in this stage");
            if (!layout_.rasterViewportWritten) return zeroOf(type);
            return fragmentSystemInput(type, kViewportCopyAfterVaryings, 0);

        case EbvInvocationId:
            if (stage_ == Stage::TessControl) {
                readsInvocation_ = true;
                if (phase_ == Phase::Patch) {
                    Val v;
                    v.basic = type.getBasicType();
                    v.rows.push_back(scalarImm(patchInvocation_));
                    return v;
                }
                return systemValue(type, kOutputControlPointId);
            }
            if (stage_ != Stage::Geometry) unsupported("gl_InvocationID in this stage");
            usesModel5_ = true;
            return systemValue(type, kGsInstanceId);
        case EbvSampleId:
        case EbvSamplePosition:
        case EbvSampleMask: {
            if (stage_ != Stage::Fragment) unsupported("a sample input outside the fragment stage");
            // Reading the sample index or position runs the shader once per
            // sample: the index is declared for either.
            if (b != EbvSampleMask) {
                Val id = declareSampleIndex();
                if (b == EbvSampleId) return id;
                return fragmentSystemInput(type, kSamplePositionAfterVaryings, kSvSamplePosition);
            }
            // gl_SampleMaskIn[1]: one register's first component.
            return fragmentSystemInput(type, kSampleMaskInAfterVaryings, kSvCoverage);
        }
        case EbvHelperInvocation:
            if (stage_ != Stage::Fragment) unsupported("gl_HelperInvocation outside the fragment stage");
            return fragmentSystemInput(type, kHelperAfterVaryings, kSvHelperInvocation);
        case EbvTessCoord:
            if (tessCoord_.rows.empty()) unsupported("gl_TessCoord in this stage");
            return tessCoord_;
        case EbvPatchVertices: {
            // The control stage reads the draw's patch size, the evaluation
            // stage the control stage's output patch size; without a
            // control shader in the program that size is not known here.
            if (stage_ == Stage::TessEvaluation && !layout_.tessControlPoints)
                unsupported("gl_PatchVerticesIn in an evaluation shader linked without a control shader");
            if (stage_ != Stage::TessControl && stage_ != Stage::TessEvaluation)
                unsupported("gl_PatchVerticesIn in this stage");
            Val v;
            v.basic = type.getBasicType();
            Row r;
            r.reg.type = kPatchVerticesIn;
            r.n = 1;
            v.rows.push_back(r);
            return v;
        }
        default: return Val();
        }
    }
    // The sample index input, which runs the fragment stage per sample.
    Val declareSampleIndex() {
        Val id = registersFor(TType(EbtInt, EvqTemporary, 1), kInput, layout_.varyingEnd + kSampleIdAfterVaryings);
        declareInputs(id, kConstant, kSvSampleIndex);
        return id;
    }
    // A built-in input of the fragment stage that a system value fills: the
    // register after the varyings where a geometry shader writes it.
    Val fragmentSystemInput(const TType& type, uint32_t afterVaryings, uint32_t systemValue) {
        Val v = registersFor(type, kInput, layout_.varyingEnd + afterVaryings);
        declareInputs(v, kConstant, systemValue);
        return v;
    }
    // The patch constants an evaluation shader reads: the tessellation
    // levels (their system values where the domain has them) and the
    // control shader's patch outputs.
    static uint32_t levelSystemValue(uint32_t domain, bool inner, uint32_t k) {
        if (domain == kDomainQuad) return inner ? (k < 2 ? kSvQuadInside0 + k : 0) : (k < 4 ? kSvQuadEdge0 + k : 0);
        if (domain == kDomainTriangle)
            return inner ? (k == 0 ? uint32_t(kSvTriInside) : 0u) : (k < 3 ? kSvTriEdge0 + k : 0u);
        if (domain == kDomainIsoline && !inner)
            return k == 0 ? uint32_t(kSvLineDensity) : k == 1 ? uint32_t(kSvLineDetail) : 0u;
        return 0;
    }
    Val patchInput(const TType& type, const TString& name) {
        const TBuiltInVariable b = type.getQualifier().builtIn;
        if (b == EbvTessLevelOuter || b == EbvTessLevelInner) {
            const bool inner = b == EbvTessLevelInner;
            // Each level a component of the level register, declared with
            // its own system value.
            Val v = registersFor(type, kInputPatchConstant, inner ? kInnerLevelRegister : kOuterLevelRegister);
            for (uint32_t k = 0; k < v.rows.size(); ++k) {
                Row& r = v.rows[k];
                r.reg.index = inner ? kInnerLevelRegister : kOuterLevelRegister;
                r.swz[0] = uint8_t(k);
                levelInputs_[r.reg.index * 4 + k] = levelSystemValue(layout_.tessDomain, inner, k);
            }
            return v;
        }
        return patchRows(type, name, [&](const TType& leaf, uint32_t reg) {
            Val p = registersFor(leaf, kInputPatchConstant, reg);
            declareInputs(p, 0);
            return p;
        });
    }
    // A patch varying's rows: each leaf's (of a struct or a block) at the
    // patch register the link gave it.
    Val patchRows(const TType& type, const TString& name, const std::function<Val(const TType&, uint32_t)>& part) {
        Val v;
        v.basic = type.getBasicType();
        patchLeaves(varyingKey(name), type, [&](const std::string& key, const TType& leaf) {
            auto it = layout_.patchVarying.find(key);
            if (it == layout_.patchVarying.end()) unsupported("the patch varying " + key);
            auto packed = layout_.patchPacked.find(key);
            const Val p =
                packed == layout_.patchPacked.end() ? part(leaf, it->second) : packedPatch(leaf, packed->second);
            v.rows.insert(v.rows.end(), p.rows.begin(), p.rows.end());
        });
        return v;
    }
    // A patch varying whose rows share registers: the evaluation shader
    // reads each at its components, the control shader's patch phase
    // writes each from a temporary of its own into them.
    Val packedPatch(const TType& leaf, const std::vector<uint32_t>& places) {
        Val v;
        v.basic = leaf.getBasicType();
        std::vector<std::pair<TBasicType, uint32_t>> rows;
        typeRows(leaf, &rows);
        if (rows.size() != places.size()) unsupported("the packed patch varying's rows");
        for (size_t k = 0; k < rows.size(); ++k) {
            const uint32_t reg = places[k] / 4, first = places[k] % 4, n = rows[k].second;
            if (stage_ == Stage::TessEvaluation) {
                Row r;
                r.reg.type = kInputPatchConstant;
                r.reg.index = reg;
                r.n = n;
                for (uint32_t c = 0; c < 4; ++c) r.swz[c] = uint8_t(std::min(first + c, 3u));
                inputs_[inputKey(r.reg)].mask |= maskOf(n) << first;
                v.rows.push_back(r);
            } else {
                Row r = newRow(n, true);
                OutputCopy o{r.reg.index, reg, maskOf(n)};
                o.component = first;
                outputs_.push_back(o);
                v.rows.push_back(r);
            }
        }
        return v;
    }
    // What a control shader writes of the patch: the tessellation levels
    // and its patch outputs, kept in temporaries for each control point and
    // written out by the patch phase.
    Val patchOutput(const TType& type, const TString& name) {
        // The levels are arrays, often set in a loop: indexable
        // temporaries, copied out element by element.
        const TBuiltInVariable b = type.getQualifier().builtIn;
        const bool level = b == EbvTessLevelOuter || b == EbvTessLevelInner;
        // What a control point's copy writes of the patch is thrown away.
        if (copying_) return type.isArray() ? indexableFor(type) : tempsFor(type, true);
        if (level) {
            levelsWritten_ = true;
            return levels_[b == EbvTessLevelInner ? 1 : 0];
        }
        if (phase_ != Phase::Patch) return type.isArray() ? indexableFor(type) : tempsFor(type, true);
        return patchRows(type, name, [&](const TType& leaf, uint32_t reg) { return shadowOutput(leaf, reg); });
    }
    // One control point of a control shader's per-vertex output: its
    // output registers for each control point, temporaries for the patch.
    Val vertexOutput(const TType& type, const TString& name) {
        if (!type.isArray()) unsupported(std::string("the per-vertex output ") + name.c_str());
        const TType element(type, 0);
        if (phase_ == Phase::Patch) return tempsFor(element, true);
        if (element.getBasicType() == EbtBlock) return builtinBlock(element, true);
        return varyingRows(element, name, [&](const TType& leaf, uint32_t reg) { return shadowOutput(leaf, reg); });
    }
    // Another control point's outputs, read by the patch phase.
    // `point` >= 0: that control point's outputs as the control points'
    // phase wrote them (copies of the code before a barrier aside).
    Val otherVertexOutput(TIntermSymbol* s, TIntermTyped* indexNode, int point = -1) {
        const TType element(s->getType(), 0);
        if (!copying_ && !pointCopies_.empty() && point < 0) {
            const bool window = memberRows_.index == indexNode;
            if (window) memberRows_.taken = true;
            std::vector<Val> elements;
            for (const std::map<long long, Val>& c : pointCopies_) {
                auto it = c.find(s->getId());
                // Not written before the barrier: undefined.
                const Val e = it != c.end() ? it->second : tempsFor(element, true);
                elements.push_back(window ? slice(e, memberRows_.first, memberRows_.count) : e);
            }
            const int k = constantIndex(indexNode);
            if (k >= 0) return elements[size_t(k) < elements.size() ? size_t(k) : 0];
            return select(elements, copy(eval(indexNode).rows[0], 1));
        }
        if (phase_ != Phase::Patch)
            unsupported("a tessellation control shader reading the outputs of another invocation");
        Val v;
        if (element.getBasicType() == EbtBlock) {
            v.basic = EbtBlock;
            for (const TTypeLoc& member : *element.getStruct()) {
                const TType& m = *member.type;
                const TBuiltInVariable b = m.getQualifier().builtIn;
                Val part;
                if (b == EbvPosition || b == EbvPointSize)
                    part =
                        registersFor(m, kOutputControlPoint, b == EbvPosition ? kPositionRegister : layout_.varyingEnd);
                else if (blockMemberKnown(element, m))
                    part = varyingRows(m, blockMemberName(element, m), [&](const TType& leaf, uint32_t reg) {
                        return registersFor(leaf, kOutputControlPoint, reg);
                    });
                else
                    part = tempsFor(m, false);
                v.rows.insert(v.rows.end(), part.rows.begin(), part.rows.end());
            }
        } else {
            v = varyingRows(element, s->getName(), [&](const TType& leaf, uint32_t reg) {
                return registersFor(leaf, kOutputControlPoint, reg);
            });
        }
        const int k = point >= 0 ? point : constantIndex(indexNode);
        Row idx;
        if (k < 0) {
            idx = eval(indexNode).rows[0];
            if (idx.reg.type != kTemp) idx = copy(idx, 1);
        }
        for (Row& r : v.rows) {
            if (r.reg.type != kOutputControlPoint) continue;
            r.reg.perVertex = true;
            r.reg.bank = k < 0 ? 0 : uint32_t(k);
            if (k < 0) {
                r.reg.bankRelative = true;
                r.reg.bankRelTemp = idx.reg.index;
                r.reg.bankRelComp = idx.swz[0];
            }
        }
        return v;
    }

    Val place(TIntermSymbol* s) {
        auto it = places_.find(s->getId());
        if (it != places_.end()) return it->second;
        const TType& type = s->getType();
        const TQualifier& q = type.getQualifier();
        const TString& name = s->getName();
        Val v;
        if (q.storage == EvqVaryingIn && stage_ == Stage::Fragment && pickColour(name, q, &v))
            return places_[s->getId()] = v;
        if (q.storage == EvqVaryingIn) {
            v = systemInput(type, q.builtIn);
            if (!v.rows.empty()) {
                places_[s->getId()] = v;
                return v;
            }
            if (stage_ == Stage::TessEvaluation &&
                (q.patch || q.builtIn == EbvTessLevelOuter || q.builtIn == EbvTessLevelInner)) {
                v = patchInput(type, name);
                places_[s->getId()] = v;
                return v;
            }
            if (perVertexStage()) {
                v = perVertexInputs(type, name);
                places_[s->getId()] = v;
                return v;
            }
        }
        if (q.storage == EvqVaryingOut && stage_ != Stage::Fragment && q.builtIn == EbvClipDistance &&
            stage_ != Stage::TessControl) {
            v = clipDistanceOutput(type);
            places_[s->getId()] = v;
            return v;
        }
        if (q.storage == EvqVaryingIn && stage_ == Stage::Fragment && q.builtIn == EbvClipDistance) {
            v = clipDistanceInput(type);
            places_[s->getId()] = v;
            return v;
        }
        if (q.storage == EvqVaryingOut && stage_ != Stage::Fragment && q.builtIn == EbvCullDistance &&
            stage_ != Stage::TessControl) {
            v = cullDistanceOutput(type);
            places_[s->getId()] = v;
            return v;
        }
        if (q.storage == EvqVaryingIn && stage_ == Stage::Fragment && q.builtIn == EbvCullDistance) {
            v = cullDistanceInput(type);
            places_[s->getId()] = v;
            return v;
        }
        if (q.storage == EvqVaryingOut && stage_ != Stage::Fragment) {
            const uint32_t after = q.builtIn == EbvLayer           ? kLayerAfterVaryings
                                   : q.builtIn == EbvViewportIndex ? kViewportAfterVaryings
                                   : q.builtIn == EbvPrimitiveId   ? kPrimitiveIdAfterVaryings
                                                                   : 0;
            if (after) {
                // A primitive id written for the fragment stage is a plain
                // flat varying there.
                const uint32_t sv = q.builtIn == EbvLayer           ? kSvRenderTargetArrayIndex
                                    : q.builtIn == EbvViewportIndex ? kSvViewportArrayIndex
                                                                    : 0u;
                v = shadowOutput(type, layout_.varyingEnd + after, sv);
                if (q.builtIn == EbvLayer || q.builtIn == EbvViewportIndex)
                    outputs_.push_back({v.rows[0].reg.index,
                                        layout_.varyingEnd + (q.builtIn == EbvLayer ? kLayerCopyAfterVaryings
                                                                                    : kViewportCopyAfterVaryings),
                                        1});
            } else if (stage_ == Stage::TessControl &&
                       (q.patch || q.builtIn == EbvTessLevelOuter || q.builtIn == EbvTessLevelInner)) {
                // The patch phase's passes share the patch: each pass
                // writes into what the one before left.
                if (phase_ == Phase::Patch) {
                    auto kept = patchPlaces_.find(s->getId());
                    v = kept != patchPlaces_.end() ? kept->second
                                                   : (patchPlaces_[s->getId()] = patchOutput(type, name));
                } else {
                    v = patchOutput(type, name);
                }
            } else if (stage_ == Stage::TessControl) {
                v = vertexOutput(type, name);
                vertexOutputs_.insert(s->getId());
            }
            if (!v.rows.empty()) {
                places_[s->getId()] = v;
                return v;
            }
        }
        if (type.getBasicType() == EbtAtomicUint)
            unsupported(std::string("the atomic counter ") + name.c_str() + " outside the atomic counter functions");
        switch (q.storage) {
        case EvqUniform:
            if (type.isImage()) {
                v = registersFor(type, kUav, lookup(layout_.image[int(stage_)], name, "image"));
                v.basic = EbtSampler;
                const TSampler& sampler = type.getSampler();
                for (const Row& r : v.rows)
                    images_[r.reg.index] = {viewDimension(sampler), returnTypeOf(sampler), q.coherent || q.volatil};
                usesModel5_ = true;
            } else if (type.getBasicType() == EbtSampler) {
                v = registersFor(type, kSampler, lookup(layout_.samplerSlot[int(stage_)], name, "sampler"));
                v.basic = EbtSampler;
            } else {
                if (type.getBasicType() == EbtBlock) unsupported("uniform block " + std::string(name.c_str()));
                v = registersFor(type, kConstantBuffer, lookup(layout_.uniformRow[int(stage_)], name, "uniform"),
                                 uniformBank());
                // A scalar sharing its row reads its component of it.
                const auto shared = layout_.uniformComponent[int(stage_)].find(name.c_str());
                if (shared != layout_.uniformComponent[int(stage_)].end())
                    for (Row& r : v.rows) std::fill(std::begin(r.swz), std::end(r.swz), uint8_t(shared->second));
                if (holdsSamplers(type)) {
                    size_t at = 0;
                    samplerMembers(type, name.c_str(), &v, &at);
                }
            }
            break;
        case EvqVaryingIn:
        case EvqVaryingOut:
            if (type.getBasicType() == EbtBlock) {
                if (!type.isArray()) {
                    v = builtinBlock(type, q.storage == EvqVaryingOut);
                    break;
                }
                // An array of blocks (of arrays, flattened, the last index
                // running fastest): the elements' rows one after another.
                if (isBuiltinBlock(type)) unsupported(std::string("the interface block array ") + name.c_str());
                TType element;
                element.shallowCopy(type);
                while (element.isArray()) {
                    const TType inner(element, 0);
                    element.shallowCopy(inner);
                }
                v.basic = EbtBlock;
                for (int k = 0; k < std::max(1, type.getCumulativeArraySize()); ++k) {
                    const Val e = builtinBlock(element, q.storage == EvqVaryingOut, k);
                    v.rows.insert(v.rows.end(), e.rows.begin(), e.rows.end());
                }
                break;
            }
            if (q.storage == EvqVaryingOut) {
                // A back colour the link found no reader for (the fragment
                // shader reads no colour) goes nowhere.
                if (stage_ != Stage::Fragment && (name == "gl_BackColor" || name == "gl_BackSecondaryColor") &&
                    !layout_.varying.count(name.c_str()))
                    v = tempsFor(type, true);
                else if (stage_ != Stage::Fragment) {
                    v = varyingRows(type, name,
                                    [&](const TType& leaf, uint32_t reg) { return shadowOutput(leaf, reg); });
                    if (stage_ != Stage::TessControl) outputArrayInMemory(type, v);
                } else if (q.builtIn == EbvSampleMask)
                    // The coverage the shader keeps: its register declared
                    // as the coverage output.
                    v = shadowOutput(type, lookup(layout_.fragmentOutput, name, "fragment output"), kSvCoverage);
                else {
                    const size_t copies = outputs_.size();
                    const uint32_t location = lookup(layout_.fragmentOutput, name, "fragment output");
                    v = shadowOutput(type, location);
                    // An output declared inout starts as the colour its
                    // draw buffers hold.
                    if (q.coherent) readBack(v, location);
                    // An output at a later component of its location
                    // (GL_ARB_enhanced_layouts) is written from there on.
                    if (q.hasComponent())
                        for (size_t k = copies; k < outputs_.size(); ++k) outputs_[k].component = q.layoutComponent;
                }
                break;
            }
            if (stage_ == Stage::Vertex && drawParameter(q.builtIn)) {
                v = registersFor(type, kInput, lookup(layout_.attribute, name, "vertex input"));
                declareInputs(v, 0, drawParameter(q.builtIn));
            } else if (stage_ == Stage::Vertex) {
                v = registersFor(type, kInput, lookup(layout_.attribute, name, "attribute"));
                // An input at a later component of its location
                // (GL_ARB_enhanced_layouts) is read from there on, in each
                // location an array or matrix of it takes.
                if (q.hasComponent() && type.getBasicType() != EbtDouble)
                    for (Row& r : v.rows)
                        for (uint32_t c = 0; c < 4; ++c) r.swz[c] = uint8_t(std::min(3u, q.layoutComponent + c));
                const Val declared = type.getBasicType() == EbtDouble ? spreadDoubleColumns(type, &v) : v;
                declareInputs(declared, 0);
                if (q.hasComponent() && type.getBasicType() != EbtDouble)
                    for (const Row& r : declared.rows)
                        inputs_[inputKey(r.reg)].mask |= (maskOf(r.n) << q.layoutComponent) & 0xFu;
                // The chip gives the registers a vertex program reads
                // consecutive inputs: each register of an input of several
                // is read once, those the program leaves unread too, so the
                // inputs after it stay where the driver fetches them.
                if (declared.rows.size() > 1)
                    for (const Row& r : declared.rows) copy(r, r.n);
            } else if (stage_ != Stage::Fragment) {
                unsupported(std::string("the input ") + name.c_str());
            } else {
                const bool shadeModel = followsShadeModel(name);
                v = varyingRows(type, name, [&](const TType& leaf, uint32_t reg) {
                    Val p = registersFor(leaf, kInput, reg);
                    declareInputs(p, interpolationOf(q, leaf), 0, shadeModel);
                    return p;
                });
                // An input read per sample runs the shader once per sample,
                // as reading the sample index does.
                if (q.sample) declareSampleIndex();
            }
            break;
        case EvqPosition: v = shadowOutput(type, kPositionRegister, kSvPosition); break;
        case EvqClipVertex: v = clipVertexOutput(type); break;
        case EvqPointSize: v = shadowOutput(type, layout_.varyingEnd, kSvPointSize); break;
        case EvqFragColor: v = shadowOutput(type, 0); break;
        case EvqFragDepth: v = shadowOutput(type, 0, 0, true); break;
        case EvqFragCoord:
            v = registersFor(type, kInput, kPositionRegister);
            declareInputs(v, kLinearNoPerspective, kSvPosition);
            break;
        case EvqFace:
            v = registersFor(type, kInput, layout_.varyingEnd);
            declareInputs(v, kConstant, kSvFrontFace);
            break;
        case EvqPointCoord:
            v = registersFor(type, kInput, layout_.varyingEnd + kPointCoordAfterVaryings);
            declareInputs(v, kLinearNoPerspective, kSvPointCoord);
            break;
        case EvqVertexId:
        case EvqInstanceId:
            v = registersFor(type, kInput, lookup(layout_.attribute, name, "vertex input"));
            declareInputs(v, 0, q.storage == EvqVertexId ? kSvVertexId : kSvInstanceId);
            break;
        case EvqTemporary:
        case EvqGlobal:
            if (stage_ == Stage::Fragment && name == kLastFragDataGlobal) {
                // gl_LastFragData: the delivered colours themselves, read
                // only; the chip has eight draw buffers, the elements past
                // them (where the limits give more) read zeros.
                v.basic = EbtFloat;
                for (uint32_t k = 0; k < std::max(1u, uint32_t(type.getOuterArraySize())); ++k)
                    v.rows.push_back(k < kTargetColours ? targetColour(k, EbtFloat, 4) : immediate(0, 0, 0, 0, 4));
                break;
            }
            v = inMemory(type) ? memoryArrayFor(type) : tempsFor(type, true);
            break;
        case EvqConst:
        case EvqConstReadOnly:
        case EvqIn:
        case EvqOut:
        case EvqInOut: v = tempsFor(type, true); break;
        default: unsupported(std::string("the variable ") + name.c_str());
        }
        places_[s->getId()] = v;
        return v;
    }

    // ---- Constants.
    Val zeroOf(const TType& type) {
        TConstUnionArray zeros(type.computeNumComponents());
        for (int k = 0; k < zeros.size(); ++k) zeros[k].setIConst(0);
        return constant(type, zeros);
    }
    Val constant(const TType& type, const TConstUnionArray& values) {
        std::vector<std::pair<TBasicType, uint32_t>> rows;
        typeRows(type, &rows);
        Val v;
        v.basic = type.getBasicType();
        int at = 0;
        if (isWide(v.basic)) {
            for (auto& r : rows) {
                uint32_t w[4] = {0, 0, 0, 0};
                for (uint32_t c = 0; c < r.second / 2; ++c, ++at) {
                    const TConstUnion& u = values[at];
                    uint64_t bits = 0;
                    if (u.getType() == EbtDouble) {
                        doubleWords(u.getDConst(), &w[2 * c], &w[2 * c + 1]);
                        continue;
                    }
                    if (u.getType() == EbtInt64)
                        bits = uint64_t(u.getI64Const());
                    else if (u.getType() == EbtUint64)
                        bits = u.getU64Const();
                    else
                        unsupported("a constant of this type");
                    w[2 * c] = uint32_t(bits);
                    w[2 * c + 1] = uint32_t(bits >> 32);
                }
                if (r.second == 2) {
                    w[2] = w[0];
                    w[3] = w[1];
                }
                v.rows.push_back(immediate(w[0], w[1], w[2], w[3], r.second));
            }
            return v;
        }
        for (auto& r : rows) {
            uint32_t w[4] = {0, 0, 0, 0};
            for (uint32_t c = 0; c < r.second; ++c, ++at) {
                const TConstUnion& u = values[at];
                switch (u.getType()) {
                case EbtFloat:
                case EbtDouble: w[c] = floatBits(float(u.getDConst())); break;
                case EbtInt: w[c] = uint32_t(u.getIConst()); break;
                case EbtUint: w[c] = u.getUConst(); break;
                case EbtBool: w[c] = u.getBConst() ? ~0u : 0u; break;
                default: unsupported("a constant of this type");
                }
            }
            v.rows.push_back(immediate(w[0], w[1], w[2], w[3], r.second));
        }
        return v;
    }
    int constantIndex(TIntermTyped* n) {
        TIntermConstantUnion* c = n->getAsConstantUnion();
        if (!c) return -1;
        return c->getConstArray()[0].getType() == EbtUint ? int(c->getConstArray()[0].getUConst())
                                                          : c->getConstArray()[0].getIConst();
    }

    // ---- Expressions.
    Val eval(TIntermTyped* n);
    Val evalBinary(TIntermBinary* n);
    Val evalUnary(TIntermUnary* n);
    Val evalAggregate(TIntermAggregate* n);
    Val evalSelection(TIntermSelection* n);
    Val evalCall(TIntermAggregate* n);
    Val evalTexture(TIntermAggregate* n);
    Val evalGather(TIntermAggregate* n, uint32_t slot, uint32_t address, bool shadow, const Row& coords);
    Row gatherOnce(uint32_t slot, uint32_t address, bool shadow, const Row& coords, const Row& ref, uint32_t comp,
                   const Row* offsetRow);
    Val evalTextureQuery(TOperator o, TIntermTyped* samplerNode, TIntermTyped* lodNode, const TType& type);
    Val textureQueryAt(TOperator o, const TSampler& sampler, uint32_t slot, const Row& level, const TType& type);
    Val evalSampleCount(TIntermTyped* samplerNode);
    Val sampleCountOf(const Row& source);
    Val evalLevelOfDetail(TIntermAggregate* n);
    Val evalImageSize(TIntermTyped* imageNode, const TType& type);
    Val construct(TIntermAggregate* n);
    // An element of base; `vertices`: base is a per-vertex array itself,
    // whose index picks the vertex.
    Val index(const Val& base, const TType& baseType, TIntermTyped* indexNode, bool vertices = false);
    Val indexSamplers(const Val& base, const TType& baseType, TIntermTyped* indexNode);
    Val arith(TOperator o, const Val& a, const Val& b, TBasicType t, const TType& result);
    Row compare(TOperator o, const Row& a, const Row& b, TBasicType t, uint32_t n);
    Val convert(const Val& v, TBasicType to);
    Val convertTyped(const Val& v, const TType& type, TBasicType to);
    Val builtin(TOperator o, const std::vector<Val>& args, const TType& result, TBasicType argType);
    std::optional<Row> angleBuiltin(TOperator o, const std::vector<Val>& args, uint32_t n);
    std::optional<Row> hyperbolicBuiltin(TOperator o, const Row& x, uint32_t n);
    std::optional<Row> packingBuiltin(TOperator o, const Row& x);
    Row halfOf(const Row& x);
    Val floatFrexp(const Row& x, TIntermTyped* exponentOut);
    Val interpolateAt(TOperator o, TIntermTyped* interpolant, TIntermTyped* where);
    Row floatOfHalf(const Row& h);
    std::optional<Row> commonBuiltin(TOperator o, const std::vector<Val>& args, TBasicType t, uint32_t n);
    std::optional<Row> geometricBuiltin(TOperator o, const std::vector<Val>& args, uint32_t n);
    std::optional<Row> integerBuiltin(TOperator o, const std::vector<Val>& args, TBasicType t, uint32_t n);
    std::optional<Row> relationalBuiltin(TOperator o, const std::vector<Val>& args, TBasicType t, uint32_t n);
    Val matrixBuiltin(TOperator o, const std::vector<Val>& args, const TType& result);
    Val squareMatrixBuiltin(TOperator o, const Val& m, bool isDouble);
    Val doubleGeometric(TOperator o, const std::vector<Val>& args);
    void assign(const Val& dst, const Val& src);
    Row reduce(uint32_t opcode, const Row& r);
    Row mulMatVec(const Val& m, const Row& v, uint32_t rows);
    Row mulVecMat(const Row& v, const Val& m);
    Row intDivide(const Row& a, const Row& b, uint32_t n, bool remainder);
    // ---- 64-bit integers, held as doubles are: two words each, the low
    // word first, one or two a row. The operations work on the low and the
    // high words as 32-bit lanes, a lane a 64-bit integer, and join them
    // again.
    static Row wordsOf(const Row& r, uint32_t high) {
        Row x = r;
        x.n = std::max(1u, r.n / 2);
        for (uint32_t c = 0; c < x.n; ++c) x.swz[c] = r.swz[std::min(r.n - 1, 2 * c + high)];
        return x;
    }
    static Row lowWords(const Row& r) { return wordsOf(r, 0); }
    static Row highWords(const Row& r) { return wordsOf(r, 1); }
    // Low and high lanes joined into the words of as many 64-bit integers.
    Row joinWords(const Row& lo, const Row& hi) {
        const uint32_t n = std::max(lo.n, hi.n);
        Row d = newRow(2 * n);
        Row lanes = d;
        lanes.n = n;
        for (uint32_t c = 0; c < n; ++c) lanes.swz[c] = uint8_t(2 * c);
        move(lanes, lo);
        for (uint32_t c = 0; c < n; ++c) lanes.swz[c] = uint8_t(2 * c + 1);
        move(lanes, hi);
        return d;
    }
    static Row int64Imm(uint64_t v) {
        return immediate(uint32_t(v), uint32_t(v >> 32), uint32_t(v), uint32_t(v >> 32), 2);
    }
    static uint32_t lanesOf(const Row& x, const Row& y) { return std::max(x.n, y.n) / 2; }
    // x + y, or x - y: the carry (borrow) of the low words is an unsigned
    // compare of the sum with an operand.
    Row add64(const Row& x, const Row& y, bool subtract) {
        const uint32_t m = lanesOf(x, y);
        const Row xl = lowWords(x), yl = lowWords(y);
        if (!subtract) {
            const Row lo = op(kIadd, m, {xl, yl});
            const Row carry = op(kAnd, m, {op(kUlt, m, {lo, xl}), scalarImm(1)});
            return joinWords(lo, op(kIadd, m, {op(kIadd, m, {highWords(x), highWords(y)}), carry}));
        }
        const Row lo = op(kIadd, m, {xl, op(kIneg, yl.n, {yl})});
        const Row borrow = op(kUlt, m, {xl, yl});  // all ones: minus one
        const Row hi = op(kIadd, m, {highWords(x), op(kIneg, m, {highWords(y)})});
        return joinWords(lo, op(kIadd, m, {hi, borrow}));
    }
    Row negate64(const Row& x) { return add64(int64Imm(0), x, true); }
    // The low 64 bits of x * y: the full product of the low words and the
    // low halves of the two cross products.
    Row mul64(const Row& x, const Row& y) {
        const uint32_t m = lanesOf(x, y);
        const Row xl = lowWords(x), yl = lowWords(y);
        const Row lo = op2(kUmul, false, m, {xl, yl});
        Row hi = op2(kUmul, true, m, {xl, yl});
        hi = op(kIadd, m, {hi, op2(kImul, false, m, {xl, highWords(y)})});
        hi = op(kIadd, m, {hi, op2(kImul, false, m, {highWords(x), yl})});
        return joinWords(lo, hi);
    }
    // One lane a 64-bit integer: all ones where x < y.
    Row less64(const Row& x, const Row& y, bool isSigned) {
        const uint32_t m = lanesOf(x, y);
        const Row xh = highWords(x), yh = highWords(y);
        const Row highLess = op(isSigned ? kIlt : kUlt, m, {xh, yh});
        const Row lowLess = op(kAnd, m, {op(kIeq, m, {xh, yh}), op(kUlt, m, {lowWords(x), lowWords(y)})});
        return op(kOr, m, {highLess, lowLess});
    }
    Row compare64(TOperator o, const Row& x, const Row& y, bool isSigned) {
        const uint32_t m = lanesOf(x, y);
        switch (o) {
        case EOpLessThan: return less64(x, y, isSigned);
        case EOpGreaterThan: return less64(y, x, isSigned);
        case EOpLessThanEqual: return op(kNot, m, {less64(y, x, isSigned)});
        case EOpGreaterThanEqual: return op(kNot, m, {less64(x, y, isSigned)});
        case EOpEqual:
        case EOpVectorEqual:
            return op(kAnd, m, {op(kIeq, m, {lowWords(x), lowWords(y)}), op(kIeq, m, {highWords(x), highWords(y)})});
        default:
            return op(kOr, m, {op(kIne, m, {lowWords(x), lowWords(y)}), op(kIne, m, {highWords(x), highWords(y)})});
        }
    }
    // Words of y where the lane selector is set, else of x.
    Row select64(const Row& sel, const Row& y, const Row& x) {
        const uint32_t w = std::max(x.n, y.n);
        return op(kMovc, w, {wordsSelector(sel, w), y.n < w ? pairTwice(y) : y, x.n < w ? pairTwice(x) : x});
    }
    // x shifted by s (a lane an amount, taken modulo 64).
    Row shift64(const Row& x, const Row& amount, bool left, bool isSigned) {
        const uint32_t m = std::max(x.n / 2, amount.n);
        const Row s = op(kAnd, m, {amount, scalarImm(63)});
        const Row small = op(kUlt, m, {s, scalarImm(32)});
        const Row t = op(kAnd, m, {s, scalarImm(31)});
        const Row back = op(kXor, m, {t, scalarImm(31)});  // 31 - t
        const Row lo = lowWords(x), hi = highWords(x);
        Row newLo, newHi;
        if (left) {
            // The bits leaving the low word: (lo >> 1) >> (31 - t), none when t is 0.
            const Row carried = op(kUshr, m, {op(kUshr, m, {lo, scalarImm(1)}), back});
            const Row shiftedLo = op(kIshl, m, {lo, t});
            newLo = op(kMovc, m, {small, shiftedLo, scalarImm(0)});
            newHi = op(kMovc, m, {small, op(kOr, m, {op(kIshl, m, {hi, t}), carried}), shiftedLo});
        } else {
            const Row carried = op(kIshl, m, {op(kIshl, m, {hi, scalarImm(1)}), back});
            const Row shiftedHi = op(isSigned ? kIshr : kUshr, m, {hi, t});
            newLo = op(kMovc, m, {small, op(kOr, m, {op(kUshr, m, {lo, t}), carried}), shiftedHi});
            newHi = op(kMovc, m, {small, shiftedHi, isSigned ? op(kIshr, m, {hi, scalarImm(31)}) : scalarImm(0)});
        }
        return joinWords(newLo, newHi);
    }
    Row abs64(const Row& x) { return select64(op(kIlt, x.n / 2, {highWords(x), scalarImm(0)}), negate64(x), x); }
    // Quotient or remainder of x / y, unsigned, one bit a pass of a loop
    // of 64; x / 0 gives all ones and x % 0 gives x.
    Row divide64(const Row& x, const Row& y, bool remainder) {
        const uint32_t m = lanesOf(x, y), w = 2 * m;
        const Row d = copy(y.n < w ? pairTwice(y) : y, w);
        Row n = copy(x.n < w ? pairTwice(x) : x, w);
        Row r = copy(int64Imm(0), w);
        Row count = copy(scalarImm(64), 1);
        instruction(kLoop, {});
        {
            std::vector<uint32_t> ops;
            const uint8_t sw[4] = {count.swz[0], count.swz[0], count.swz[0], count.swz[0]};
            srcOperand(count, sw, ops);
            instruction(kBreakc, ops, 0);  // when the count is zero
        }
        const Row top = op(kUshr, m, {highWords(n), scalarImm(31)});
        move(r, shift64(r, scalarImm(1), true, false));
        Row rLow = r;
        rLow.n = m;
        for (uint32_t c = 0; c < m; ++c) rLow.swz[c] = uint8_t(2 * c);
        move(rLow, op(kOr, m, {lowWords(r), top}));
        move(n, shift64(n, scalarImm(1), true, false));
        const Row fits = op(kNot, m, {less64(r, d, false)});
        move(r, select64(fits, add64(r, d, true), r));
        Row nLow = rLow;
        nLow.reg = n.reg;
        move(nLow, op(kOr, m, {lowWords(n), op(kAnd, m, {fits, scalarImm(1)})}));
        move(count, op(kIadd, 1, {count, scalarImm(~0u)}));
        instruction(kEndloop, {});
        return remainder ? r : n;
    }
    // Signed: the quotient of the magnitudes negated where the signs
    // differ, the remainder takes the dividend's sign.
    Row divideSigned64(const Row& x, const Row& y, bool remainder) {
        const uint32_t m = lanesOf(x, y);
        const Row xNeg = op(kIlt, m, {highWords(x), scalarImm(0)});
        const Row yNeg = op(kIlt, m, {highWords(y), scalarImm(0)});
        const Row r = divide64(abs64(x), abs64(y), remainder);
        const Row flip = remainder ? xNeg : op(kXor, m, {xNeg, yNeg});
        return select64(flip, negate64(r), r);
    }
    // Each 64-bit integer of a row as a double: high word times 2^32 plus
    // the low word, rounded once.
    Row int64ToDouble(const Row& x, bool isSigned) {
        const Row lo = lanesToDouble(kUtod, lowWords(x));
        const Row hi = lanesToDouble(isSigned ? kItod : kUtod, highWords(x));
        return doubleOp(kDfma, x.n, {hi, doubleImm(4294967296.0), lo});
    }
    // Each double of a row truncated to a 64-bit integer: the high word
    // the floor of t / 2^32, the low word what remains (exact).
    Row doubleToInt64(const Row& d, bool isSigned) {
        const Row t = doubleOp(kDroundZ, d.n, {d});
        const Row hiD = doubleOp(kDroundNi, d.n, {doubleOp(kDmul, d.n, {t, doubleImm(1.0 / 4294967296.0)})});
        const Row loD = doubleOp(kDfma, d.n, {hiD, doubleImm(-4294967296.0), t});
        const Row hi = doubleToLanes(isSigned ? kDtoi : kDtou, {hiD}, d.n);
        const Row lo = doubleToLanes(kDtou, {loD}, d.n);
        return joinWords(lo, hi);
    }
    Val convert64(const Val& v, TBasicType to);
    Val int64Arith(TOperator o, const Val& a, const Val& b, const TType& result);
    Val int64Builtin(TOperator o, const std::vector<Val>& args, const TType& result, TBasicType t);
    // ---- Doubles. A double row holds the words of one or two doubles; the
    // double opcodes read them in pairs and write one pair a double, the
    // compares and conversions one 32-bit component a double.
    static void wordSwizzle(const Row& s, uint8_t sw[4]) {
        const Row w = pairTwice(s);
        for (uint32_t c = 0; c < 4; ++c) sw[c] = w.swz[c];
    }
    Row doubleOp(uint32_t opcode, uint32_t words, std::vector<Row> srcs) {
        usesModel5_ = true;
        for (Row& s : srcs)
            if (s.n < words) s = pairTwice(s);
        return op(opcode, words, srcs);
    }
    // One 32-bit component a double of the sources.
    Row doubleToLanes(uint32_t opcode, const std::vector<Row>& srcs, uint32_t words) {
        usesModel5_ = true;
        Row d = newRow(words / 2);
        std::vector<uint32_t> ops;
        dstOperand(d.reg, maskOf(words / 2), ops);
        for (const Row& s : srcs) {
            uint8_t sw[4];
            wordSwizzle(s.n < words ? pairTwice(s) : s, sw);
            srcOperand(s, sw, ops);
        }
        instruction(opcode, ops);
        return d;
    }
    // A double from each 32-bit component of s (one or two of them).
    Row lanesToDouble(uint32_t opcode, Row s) {
        usesModel5_ = true;
        // The conversion takes its components in register order.
        Row d = newRow(2 * s.n);
        std::vector<uint32_t> ops;
        dstOperand(d.reg, maskOf(2 * s.n), ops);
        const uint8_t sw[4] = {s.swz[0], s.swz[s.n - 1], s.swz[s.n - 1], s.swz[s.n - 1]};
        srcOperand(s, sw, ops);
        instruction(opcode, ops);
        return d;
    }
    Row doubleCompare(TOperator o, const Row& a, const Row& b) {
        const uint32_t words = std::max(a.n, b.n);
        switch (o) {
        case EOpLessThan: return doubleToLanes(kDlt, {a, b}, words);
        case EOpGreaterThan: return doubleToLanes(kDlt, {b, a}, words);
        case EOpLessThanEqual: return doubleToLanes(kDge, {b, a}, words);
        case EOpGreaterThanEqual: return doubleToLanes(kDge, {a, b}, words);
        case EOpEqual:
        case EOpVectorEqual: return doubleToLanes(kDeq, {a, b}, words);
        default: return doubleToLanes(kDne, {a, b}, words);
        }
    }
    // Each 32-bit component of s as a double: one or two rows.
    std::vector<Row> lanesToDoubles(uint32_t opcode, const Row& s) {
        if (s.n <= 2) return {lanesToDouble(opcode, s)};
        Row high = s;
        high.n = s.n - 2;
        high.swz[0] = s.swz[2];
        high.swz[1] = s.swz[s.n - 1];
        Row low = s;
        low.n = 2;
        return {lanesToDouble(opcode, low), lanesToDouble(opcode, high)};
    }
    // The doubles of a value, each a row of its two words.
    static std::vector<Row> doublesOf(const Val& v) {
        std::vector<Row> out;
        for (const Row& r : v.rows)
            for (uint32_t c = 0; c < r.n / 2; ++c) {
                Row x = r;
                x.swz[0] = r.swz[2 * c];
                x.swz[1] = r.swz[2 * c + 1];
                x.n = 2;
                out.push_back(x);
            }
        return out;
    }
    // Doubles gathered into rows of two.
    Val gatherDoubles(const std::vector<Row>& doubles, TBasicType basic = EbtDouble) {
        Val v;
        v.basic = basic;
        for (size_t k = 0; k < doubles.size(); k += 2) {
            const uint32_t count = doubles.size() - k >= 2 ? 2 : 1;
            Row d = newRow(2 * count);
            for (uint32_t j = 0; j < count; ++j) {
                Row lane = d;
                lane.swz[0] = uint8_t(2 * j);
                lane.swz[1] = uint8_t(2 * j + 1);
                lane.n = 2;
                move(lane, doubles[k + j]);
            }
            v.rows.push_back(d);
        }
        return v;
    }
    // 32-bit rows joined into one.
    Row joinLanes(const std::vector<Row>& parts) {
        if (parts.size() == 1) return parts[0];
        uint32_t n = 0;
        for (const Row& p : parts) n += p.n;
        Row d = newRow(n);
        uint32_t at = 0;
        for (const Row& p : parts) {
            Row lane = d;
            lane.n = p.n;
            for (uint32_t c = 0; c < p.n; ++c) lane.swz[c] = uint8_t(at + c);
            move(lane, p);
            at += p.n;
        }
        return d;
    }
    Row doubleNegate(const Row& r) { return doubleOp(kDmul, r.n, {r, doubleImm(-1.0)}); }
    // The sign bit of each high word cleared: max(x, -x) would leave -0
    // for +0 (the two compare equal).
    Row doubleAbs(const Row& r) {
        return op(kAnd, r.n, {r, immediate(0xFFFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFFu, r.n)});
    }
    // A one-component selector read for both words of a double.
    static Row pairSelector(const Row& sel) {
        Row p = sel;
        p.n = 2;
        p.swz[1] = p.swz[0];
        return p;
    }
    // A selector of one component a double read for both of its words.
    static Row wordsSelector(const Row& lanes, uint32_t words) {
        Row p = lanes;
        p.n = words;
        for (uint32_t c = 0; c < words; ++c) p.swz[c] = lanes.swz[lanes.n == 1 ? 0 : c / 2];
        return p;
    }
    // x / y in double precision: the single-precision reciprocal refined
    // by two Newton steps and the quotient by one correction; where that
    // gives NaN (a zero or infinite operand) the plain product stands.
    Row doubleDivide(const Row& x, const Row& y, uint32_t w) {
        const Row r0 = doubleOp(kDdiv, w, {doubleImm(1.0), y});
        const Row minusY = doubleNegate(y);
        Row r = r0;
        for (int k = 0; k < 2; ++k) r = doubleOp(kDfma, w, {r, doubleOp(kDfma, w, {minusY, r, doubleImm(1.0)}), r});
        const Row q = doubleOp(kDmul, w, {x, r});
        const Row refined = doubleOp(kDfma, w, {doubleOp(kDfma, w, {minusY, q, x}), r, q});
        const Row nan = doubleToLanes(kIsDNan, {refined}, w);
        return op(kMovc, w, {wordsSelector(nan, w), doubleOp(kDmul, w, {x, r0}), refined});
    }
    // 2^e as a double, for e in [-1022, 1023] (one component).
    Row powerOfTwo(const Row& e) {
        return joinLanes({scalarImm(0), op(kIshl, 1, {op(kIadd, 1, {e, scalarImm(1023)}), scalarImm(20)})});
    }
    // x * 2^e for one double and one integer component: e is clamped to
    // the range four normal powers of two reach (past any double's own
    // exponent range either way, so that the result still overflows or
    // underflows to zero) and applied as three quarters q and the rest.
    Row doubleLdexp(const Row& x, const Row& e) {
        const Row c = op(kImin, 1, {op(kImax, 1, {e, scalarImm(uint32_t(-4088))}), scalarImm(4089)});
        const Row q = op(kIshr, 1, {c, scalarImm(2)});
        const Row rest = op(kIadd, 1, {c, op2(kImul, false, 1, {q, scalarImm(uint32_t(-3))})});
        const Row quarter = powerOfTwo(q);
        Row r = x;
        for (int k = 0; k < 3; ++k) r = doubleOp(kDmul, 2, {r, quarter});
        return doubleOp(kDmul, 2, {r, powerOfTwo(rest)});
    }
    // The significand in [0.5, 1) of one double, its exponent in *exponent
    // (one component); zero gives itself and 0. Subnormals are scaled by
    // 2^54 first.
    Row doubleFrexp(const Row& x, Row* exponent) {
        auto field = [&](const Row& d) {
            return op(kAnd, 1, {op(kUshr, 1, {component(d, 1), scalarImm(20)}), scalarImm(0x7FF)});
        };
        const Row subnormal = op(kIeq, 1, {field(x), scalarImm(0)});
        const Row s = op(kMovc, 2, {pairSelector(subnormal), doubleOp(kDmul, 2, {x, doubleImm(0x1p54)}), x});
        const Row zero = doubleCompare(EOpEqual, doubleAbs(x), doubleImm(0.0));
        const Row e = op(
            kIadd, 1,
            {op(kIadd, 1, {field(s), scalarImm(uint32_t(-1022))}), op(kAnd, 1, {subnormal, scalarImm(uint32_t(-54))})});
        *exponent = op(kMovc, 1, {zero, scalarImm(0), e});
        const Row high = op(kOr, 1, {op(kAnd, 1, {component(s, 1), scalarImm(0x800FFFFFu)}), scalarImm(0x3FE00000u)});
        return op(kMovc, 2, {pairSelector(zero), x, joinLanes({component(s, 0), high})});
    }
    Val doubleArith(TOperator o, const Val& a, const Val& b, const TType& result);
    // The columns of a double matrix, each a value of its rows.
    static std::vector<Val> doubleColumns(const Val& m, uint32_t cols) {
        std::vector<Val> out;
        const size_t per = m.rows.size() / cols;
        for (uint32_t c = 0; c < cols; ++c) {
            Val col;
            col.basic = EbtDouble;
            col.rows.assign(m.rows.begin() + c * per, m.rows.begin() + (c + 1) * per);
            out.push_back(col);
        }
        return out;
    }
    // Sum over columns of column c times double c of the vector.
    Val doubleMatVec(const Val& m, uint32_t cols, const Val& v) {
        const std::vector<Val> columns = doubleColumns(m, cols);
        const std::vector<Row> d = doublesOf(v);
        Val acc;
        acc.basic = EbtDouble;
        for (uint32_t c = 0; c < cols; ++c)
            for (size_t k = 0; k < columns[c].rows.size(); ++k) {
                const Row& col = columns[c].rows[k];
                const Row p = doubleOp(kDmul, col.n, {col, d[c]});
                if (c == 0)
                    acc.rows.push_back(p);
                else
                    acc.rows[k] = doubleOp(kDadd, col.n, {acc.rows[k], p});
            }
        return acc;
    }
    // The dot product of two double vectors, a double.
    Row doubleDot(const Val& a, const Val& b) {
        std::vector<Row> products;
        for (size_t k = 0; k < a.rows.size(); ++k) {
            const Row p = doubleOp(kDmul, a.rows[k].n, {a.rows[k], b.rows[k]});
            Val pv;
            pv.rows.push_back(p);
            for (const Row& d : doublesOf(pv)) products.push_back(d);
        }
        Row sum = products[0];
        for (size_t k = 1; k < products.size(); ++k) sum = doubleOp(kDadd, 2, {sum, products[k]});
        return sum;
    }
    Val doubleBuiltin(TOperator o, const std::vector<Val>& args, const TType& result);

    Row oneMinusSquare(const Row& x, uint32_t n) {
        Row nx = x;
        nx.neg = !nx.neg;
        return op(kMad, n, {nx, x, floatImm(1.0f)});
    }
    Row atan2(const Row& y, const Row& x, uint32_t n);

    // ---- Statements.
    void statement(TIntermNode* n);
    // The patch phase of a control shader would run an atomic operation a
    // second time for its value.
    void patchAtomic() {
        if (phase_ == Phase::Patch && !inPatchAtomic_)
            unsupported(
                "the value of an atomic operation in a tessellation control shader (the patch phase would "
                "run it again)");
    }
    void loop(TIntermLoop* n);
    void switchStatement(TIntermSwitch* n);
    void branch(TIntermBranch* n);
    void inlineBody(TIntermAggregate* fn, Val* result);
    void breakIfReturned(const FunctionFrame& f);
    // A continue of the innermost loop (from inside a switch: the switch
    // left, marked to continue the loop around it).
    void continueLoop();
    void epilogue();
    void declarations(std::vector<uint32_t>& out);
    void globalDeclarations(std::vector<uint32_t>& out);
    void ioDeclarations(std::vector<uint32_t>& out);
    void tessellationDeclarations(std::vector<uint32_t>& out);
    void writeMain(TIntermAggregate* mainFn, const std::vector<TIntermNode*>& globals);
    void copyControlPoints(const std::vector<TIntermNode*>& globals, const std::vector<TIntermNode*>& before);
    void runControlShader(TIntermAggregate* mainFn, const std::vector<TIntermNode*>& globals,
                          std::vector<uint32_t>* out);
    void copyTessCoord();
    bool pickColour(const TString& name, const TQualifier& q, Val* v);
    void clipVertexDistances();
    // gl_ClipVertex and the clip distances computed from it.
    Val clipVertex_;
    std::vector<Row> clipVertexDistances_;
};

// ---- Expressions.

Val Writer::eval(TIntermTyped* n) {
    if (TIntermConstantUnion* c = n->getAsConstantUnion()) return constant(c->getType(), c->getConstArray());
    const TBasicType b = n->getType().getBasicType();
    if (memoryRoot(n)) return load(access(n));
    if (TIntermSymbol* s = n->getAsSymbolNode()) {
        const TStorageQualifier q = s->getQualifier().storage;
        // Doubles come into vertex programs as attributes and pass between
        // the stages word by word; a fragment program has no double
        // outputs.
        if (b == EbtDouble && q == EvqVaryingOut && stage_ == Stage::Fragment)
            unsupported("double outputs of a fragment program");
        if (s->getQualifier().storage == EvqConst && !s->getConstArray().empty())
            return constant(s->getType(), s->getConstArray());
        if (q == EvqFace) {
            // The front-facing input holds 1.0 or 0.0: as a boolean, all
            // bits set or none.
            Val v = place(s);
            v.rows[0] = op(kNe, 1, {v.rows[0], floatImm(0.0f)});
            return v;
        }
        if (q == EvqVaryingIn && s->getQualifier().builtIn == EbvHelperInvocation) {
            // The helper input holds 1 or 0: as a boolean, all bits set or
            // none.
            Val v = place(s);
            v.rows[0] = op(kIne, 1, {v.rows[0], scalarImm(0)});
            return v;
        }
        return place(s);
    }
    if (TIntermBinary* b = n->getAsBinaryNode()) return evalBinary(b);
    if (TIntermUnary* u = n->getAsUnaryNode()) return evalUnary(u);
    if (TIntermAggregate* a = n->getAsAggregate()) return evalAggregate(a);
    if (TIntermSelection* s = n->getAsSelectionNode()) return evalSelection(s);
    unsupported("an expression of this kind");
}

Val Writer::index(const Val& base, const TType& baseType, TIntermTyped* indexNode, bool vertices) {
    const int k = constantIndex(indexNode);
    if (baseType.isArray() || baseType.isMatrix()) {
        TType element(baseType, 0);
        const uint32_t rows = rowsOf(element);
        if (k >= 0) return slice(base, uint32_t(k) * rows, rows);
        if (baseType.isArray() && holdsSamplers(element)) return indexSamplers(base, baseType, indexNode);
        // A dynamic index: relative addressing of the first element's rows.
        const Reg& r = base.rows[0].reg;
        if (r.perVertex && !r.bankRelative && baseType.isArray() && vertices) {
            // The vertex of a geometry shader's input.
            Row idx = eval(indexNode).rows[0];
            if (idx.reg.type != kTemp) idx = copy(idx, 1);
            Val out = slice(base, 0, rows);
            for (Row& row : out.rows) {
                if (!row.reg.perVertex) continue;
                row.reg.bankRelative = true;
                row.reg.bankRelTemp = idx.reg.index;
                row.reg.bankRelComp = idx.swz[0];
            }
            return out;
        }
        // Patch inputs that share registers are no array of registers.
        bool packed = false;
        for (size_t j = 0; r.type == kInputPatchConstant && j < base.rows.size(); ++j)
            packed = packed || base.rows[j].swz[0] != 0 || (j && base.rows[j].reg.index == base.rows[j - 1].reg.index);
        // An array inside a vertex's input is no array of vertices.
        const bool vertexInput = r.perVertex && !vertices && r.type != kTemp && r.type != kIndexableTemp;
        if ((r.type == kInput || packed || vertexInput) && (!r.perVertex || vertexInput) && !r.relative) {
            // An input indexed at run time (it is never written): each
            // element behind a test of the index, the first one when none
            // matches.
            const uint32_t count = baseType.isArray() ? uint32_t(std::max(1, baseType.getOuterArraySize()))
                                                      : uint32_t(baseType.getMatrixCols());
            if (base.rows.size() < size_t(count) * rows) unsupported("dynamic indexing of this input");
            if (count > kMostElementsInTemporaries && r.type == kInput && !r.perVertex && !packed) {
                // Copied whole into private memory before the rest of the
                // program (once for all reads), then read at the index:
                // element 0 for an index past them, as the tests of each
                // index give.
                const Val copied = inputInMemory(slice(base, 0, count * rows));
                const Row i = eval(indexNode).rows[0];
                Row at = op(kMovc, 1, {op(kUlt, 1, {i, scalarImm(count)}), i, scalarImm(0)});
                if (rows > 1) at = op2(kImul, false, 1, {at, scalarImm(rows)});
                Val out = slice(copied, 0, rows);
                for (Row& row : out.rows) {
                    row.reg.relative = true;
                    row.reg.relTemp = at.reg.index;
                    row.reg.relComp = at.swz[0];
                }
                return out;
            }
            const Row idx = eval(indexNode).rows[0];
            Val out;
            out.basic = base.basic;
            for (uint32_t j = 0; j < rows; ++j) {
                const uint32_t n = base.rows[j].n;
                std::vector<Row> elements;
                for (uint32_t k = 0; k < count; ++k) elements.push_back(base.rows[k * rows + j]);
                if (count > kMostElementsPickedInTurn) {
                    out.rows.push_back(pickByIndexBits(elements, idx, n));
                    continue;
                }
                Row picked = copy(elements[0], n);
                for (uint32_t k = 1; k < count; ++k)
                    picked = op(kMovc, n, {op(kIeq, 1, {idx, scalarImm(k)}), elements[k], picked});
                out.rows.push_back(picked);
            }
            return out;
        }
        const bool memoryArray = r.type == kIndexableTemp && memoryArrays_.count(r.bank);
        if (!memoryArray && (r.type == kTemp || r.type == kIndexableTemp || r.type == kImmediate)) {
            // The back end numbers temporaries and private arrays only by
            // constants, and a constant array is a row of immediates each:
            // the element is picked by tests of the index.
            const uint32_t count = baseType.isArray() ? uint32_t(std::max(1, baseType.getOuterArraySize()))
                                                      : uint32_t(baseType.getMatrixCols());
            if (base.rows.size() < size_t(count) * rows) unsupported("dynamic indexing of this variable");
            // Every access tests the index against each element: past a
            // thousand elements a loop over the array outruns the chip's
            // instruction budget, so the link refuses it rather than the
            // draw stopping part-way.
            if (count > kMostElementsPickedByTests)
                unsupported("dynamic indexing of a local array of " + std::to_string(count) + " elements (at most " +
                            std::to_string(kMostElementsPickedByTests) + ")");
            std::vector<Val> elements;
            for (uint32_t e = 0; e < count; ++e) elements.push_back(slice(base, e * rows, rows));
            const bool overwritten = overwritten_ == indexNode;
            return select(elements, copy(eval(indexNode).rows[0], 1), overwritten);
        }
        if (r.type != kConstantBuffer && r.type != kInputPatchConstant && !memoryArray)
            unsupported("dynamic indexing of this variable");
        Val i = eval(indexNode);
        Row idx = i.rows[0];
        if (rows > 1)
            idx = op2(kImul, false, 1, {i.rows[0], scalarImm(rows)});
        else if (idx.reg.type != kTemp)
            idx = copy(idx, 1);
        if (r.relative) {
            // An element already chosen at run time (a column of a matrix
            // in an array of them, both indices run-time values): the two
            // offsets add up in one index register.
            Row outer;
            outer.reg.index = r.relTemp;
            outer.swz[0] = r.relComp;
            outer.n = 1;
            idx = op(kIadd, 1, {outer, idx});
        }
        Val out = slice(base, 0, rows);
        for (Row& row : out.rows) {
            row.reg.relative = true;
            row.reg.relTemp = idx.reg.index;
            row.reg.relComp = idx.swz[0];
        }
        return out;
    }
    if (isWide(base.basic)) {
        if (k >= 0) {
            Val out;
            out.basic = base.basic;
            out.rows.push_back(doublesOf(base)[size_t(k)]);
            return out;
        }
        // A double picked at run time: both of its words behind the tests
        // of the index, as a component of any other vector. Rows read at a
        // run-time index themselves are read once first.
        Val v = base;
        for (Row& r : v.rows)
            if (r.reg.relative || r.reg.bankRelative) r = copy(r, r.n);
        std::vector<Val> elements;
        for (const Row& d : doublesOf(v)) {
            Val e;
            e.basic = base.basic;
            e.rows.push_back(d);
            elements.push_back(e);
        }
        return select(elements, copy(eval(indexNode).rows[0], 1));
    }
    if (k < 0) {
        // A row read at a run-time index itself (a column of a uniform
        // matrix array) is read once; its components are then picked.
        const Row v = base.rows[0].reg.relative || base.rows[0].reg.bankRelative ? copy(base.rows[0], base.rows[0].n)
                                                                                 : base.rows[0];
        std::vector<Val> elements;
        for (uint32_t c = 0; c < v.n; ++c) {
            Val e;
            e.basic = base.basic;
            e.rows.push_back(component(v, c));
            elements.push_back(e);
        }
        return select(elements, copy(eval(indexNode).rows[0], 1));
    }
    Val out = base;
    out.rows[0] = component(base.rows[0], uint32_t(k));
    return out;
}

// An element chosen at run time of an array that holds samplers (an array
// of them, or of structs with sampler members): each sampler row of the
// element names the slot of the element the index names, out of the slots
// of all elements (the first element's when none matches); the element's
// other rows are read as those of any array are.
Val Writer::indexSamplers(const Val& base, const TType& baseType, TIntermTyped* indexNode) {
    const TType element(baseType, 0);
    const uint32_t rows = rowsOf(element);
    const uint32_t count = uint32_t(std::max(1, baseType.getOuterArraySize()));
    if (base.rows.size() < size_t(count) * rows) unsupported("dynamic indexing of samplers");
    const Row idx = copy(component(eval(indexNode).rows[0], 0), 1);
    Val out = slice(base, 0, rows);
    Row scaled;
    bool haveScaled = false;
    for (uint32_t j = 0; j < rows; ++j) {
        const Row& first = base.rows[j];
        if (first.reg.type == kSampler) {
            Row picked = newRow(1);
            std::vector<uint32_t> choices;
            bool any = false;
            for (uint32_t e = 0; e < count; ++e) {
                const Row& r = base.rows[e * rows + j];
                if (r.reg.type != kSampler) unsupported("dynamic indexing of samplers");
                if (!r.reg.relative && r.reg.index == kNoSamplerSlot) continue;
                const Row value = r.reg.relative ? chosenSlot(r) : scalarImm(r.reg.index);
                if (!any)
                    move(picked, value);
                else
                    emitTo(kMovc, picked, {op(kIeq, 1, {idx, scalarImm(e)}), value, picked});
                any = true;
                const std::vector<uint32_t> named = r.reg.relative ? r.reg.choices : std::vector<uint32_t>{r.reg.index};
                for (const uint32_t c : named)
                    if (std::find(choices.begin(), choices.end(), c) == choices.end()) choices.push_back(c);
            }
            if (!any) unsupported("a sampler without a texture slot");
            Row& o = out.rows[j];
            o = Row{};
            o.reg.type = kSampler;
            o.reg.index = choices[0];
            o.reg.relative = true;
            o.reg.relTemp = picked.reg.index;
            o.reg.relComp = picked.swz[0];
            o.reg.choices = choices;
            o.n = 1;
        } else if (first.reg.type == kConstantBuffer) {
            // A uniform struct's other members: relative addressing.
            if (!haveScaled) {
                scaled = rows > 1 ? op2(kImul, false, 1, {idx, scalarImm(rows)}) : idx;
                haveScaled = true;
            }
            Row at = scaled;
            if (first.reg.relative) at = op(kIadd, 1, {chosenSlot(first), scaled});
            Row& o = out.rows[j];
            o.reg.relative = true;
            o.reg.relTemp = at.reg.index;
            o.reg.relComp = at.swz[0];
        } else if (first.reg.type == kTemp || first.reg.type == kIndexableTemp || first.reg.type == kImmediate) {
            // A parameter's other members: picked by tests of the index,
            // written back through the selection.
            Selection sel{idx, {}};
            for (uint32_t e = 0; e < count; ++e) sel.elements.push_back(base.rows[e * rows + j]);
            Row picked = copy(sel.elements[0], first.n);
            for (uint32_t e = 1; e < count; ++e)
                emitTo(kMovc, picked, {op(kIeq, 1, {idx, scalarImm(e)}), sel.elements[e], picked});
            selections_[picked.reg.index] = sel;
            out.rows[j] = picked;
        } else {
            unsupported("dynamic indexing of this variable");
        }
    }
    return out;
}

Val Writer::evalBinary(TIntermBinary* n) {
    const TOperator o = n->getOp();
    TIntermTyped* l = n->getLeft();
    TIntermTyped* r = n->getRight();
    switch (o) {
    case EOpIndexDirect:
    case EOpIndexIndirect: {
        // A control shader's per-vertex output: its own control point's
        // by gl_InvocationID, another's only in the patch phase.
        TIntermSymbol* ls = l->getAsSymbolNode();
        if (stage_ == Stage::TessControl && ls && ls->getQualifier().storage == EvqVaryingOut) {
            Val own = eval(l);
            if (vertexOutputs_.count(ls->getId())) {
                TIntermSymbol* rs = r->getAsSymbolNode();
                // An output the patch phase does not compute again is what
                // the control points' phase wrote.
                const bool dropped = phase_ == Phase::Patch && !copying_ && patchDropped_.count(ls->getId());
                if (rs && rs->getQualifier().builtIn == EbvInvocationId) {
                    readsInvocation_ = true;
                    return dropped ? otherVertexOutput(ls, r, int(patchInvocation_)) : own;
                }
                if (phase_ == Phase::Patch && constantIndex(r) == int(patchInvocation_))
                    return dropped ? otherVertexOutput(ls, r, int(patchInvocation_)) : own;
                return otherVertexOutput(ls, r);
            }
        }
        return index(eval(l), l->getType(), r, ls && perVertexArray(ls->getQualifier().storage));
    }
    case EOpIndexDirectStruct: {
        const TTypeList& members = *l->getType().getStruct();
        const int m = constantIndex(r);
        // An element of an array of blocks has varyings of its own (the
        // first element's stand for an element chosen at run time).
        int element = -1;
        if (TIntermBinary* e = l->getAsBinaryNode())
            if ((e->getOp() == EOpIndexDirect || e->getOp() == EOpIndexIndirect) &&
                e->getLeft()->getBasicType() == EbtBlock && e->getLeft()->getType().isArray() &&
                !perVertexArray(e->getLeft()->getQualifier().storage))
                element = flatBlockElement(e);
        if (l->getType().getBasicType() == EbtBlock && !blockMemberKnown(l->getType(), *members[m].type, element))
            unsupported(std::string(isBuiltinBlock(l->getType()) ? "the built-in " : "the block member ") +
                        members[m].type->getFieldName().c_str());
        uint32_t first = 0;
        for (int k = 0; k < m; ++k) first += rowsOf(*members[k].type);
        const uint32_t count = rowsOf(*members[m].type);
        // Another control point's block read through the copies picks
        // the copy for the member's rows alone.
        const RowWindow outer = memberRows_;
        TIntermBinary* e = l->getAsBinaryNode();
        memberRows_ = {e && e->getOp() == EOpIndexIndirect ? e->getRight() : nullptr, first, count, false};
        Val whole = eval(l);
        const bool taken = memberRows_.taken;
        memberRows_ = outer;
        Val member = taken ? whole : slice(whole, first, count);
        member.basic = members[m].type->getBasicType();
        return member;
    }
    case EOpVectorSwizzle: {
        Val base = eval(l);
        Row in = base.rows[0];
        Row out = in;
        TIntermSequence& s = r->getAsAggregate()->getSequence();
        out.n = uint32_t(s.size());
        if (isWide(base.basic) && (s.size() > 2 || base.rows.size() > 1)) {
            const std::vector<Row> doubles = doublesOf(base);
            std::vector<Row> picked;
            for (TIntermNode* c : s) picked.push_back(doubles[size_t(constantIndex(c->getAsTyped()))]);
            // Two doubles of one row stay a view of it (a swizzle written
            // to, as in v.zw++, writes the vector itself); pairs from two
            // rows are gathered into a new one.
            Val v;
            v.basic = base.basic;
            for (size_t k = 0; k < picked.size(); k += 2) {
                if (k + 1 == picked.size()) {
                    v.rows.push_back(picked[k]);
                    continue;
                }
                const Row &a = picked[k], &b = picked[k + 1];
                if (a.reg.type == b.reg.type && a.reg.index == b.reg.index && a.reg.bank == b.reg.bank &&
                    !a.reg.relative && !b.reg.relative && !a.reg.bankRelative && !b.reg.bankRelative &&
                    a.reg.type != kImmediate && !a.neg && !b.neg && !a.abs && !b.abs) {
                    Row row = a;
                    row.n = 4;
                    row.swz[2] = b.swz[0];
                    row.swz[3] = b.swz[1];
                    v.rows.push_back(row);
                } else {
                    v.rows.push_back(gatherDoubles({a, b}, base.basic).rows[0]);
                }
            }
            return v;
        }
        if (isWide(base.basic)) {
            out.n = 2 * uint32_t(s.size());
            for (uint32_t k = 0; k < s.size(); ++k) {
                const int c = constantIndex(s[k]->getAsTyped());
                out.swz[2 * k] = in.swz[2 * c];
                out.swz[2 * k + 1] = in.swz[2 * c + 1];
            }
            base.rows[0] = out;
            return base;
        }
        for (uint32_t k = 0; k < s.size(); ++k) out.swz[k] = in.swz[in.n == 1 ? 0 : constantIndex(s[k]->getAsTyped())];
        base.rows[0] = out;
        return base;
    }
    case EOpAssign: {
        Val src = eval(r);
        if (storeToMemory(l, src)) return src;
        TIntermBinary* target = l->getAsBinaryNode();
        overwritten_ = target && target->getOp() == EOpIndexIndirect ? target->getRight() : nullptr;
        Val dst = eval(l);
        overwritten_ = nullptr;
        assign(dst, src);
        return dst;
    }
    case EOpAddAssign:
    case EOpSubAssign:
    case EOpMulAssign:
    case EOpDivAssign:
    case EOpModAssign:
    case EOpAndAssign:
    case EOpInclusiveOrAssign:
    case EOpExclusiveOrAssign:
    case EOpLeftShiftAssign:
    case EOpRightShiftAssign:
    case EOpVectorTimesMatrixAssign:
    case EOpVectorTimesScalarAssign:
    case EOpMatrixTimesScalarAssign:
    case EOpMatrixTimesMatrixAssign: {
        static const std::map<TOperator, TOperator> kBase = {
            {EOpAddAssign, EOpAdd},
            {EOpSubAssign, EOpSub},
            {EOpMulAssign, EOpMul},
            {EOpDivAssign, EOpDiv},
            {EOpModAssign, EOpMod},
            {EOpAndAssign, EOpAnd},
            {EOpInclusiveOrAssign, EOpInclusiveOr},
            {EOpExclusiveOrAssign, EOpExclusiveOr},
            {EOpLeftShiftAssign, EOpLeftShift},
            {EOpRightShiftAssign, EOpRightShift},
            {EOpVectorTimesMatrixAssign, EOpVectorTimesMatrix},
            {EOpVectorTimesScalarAssign, EOpVectorTimesScalar},
            {EOpMatrixTimesScalarAssign, EOpMatrixTimesScalar},
            {EOpMatrixTimesMatrixAssign, EOpMatrixTimesMatrix},
        };
        Val rv = eval(r);
        Val dst = eval(l);
        Val value = arith(kBase.at(o), dst, rv, l->getType().getBasicType(), l->getType());
        if (storeToMemory(l, value)) return value;
        assign(dst, value);
        return dst;
    }
    case EOpLogicalAnd:
    case EOpLogicalOr:
        // The right side runs only when the left does not decide; a side
        // without effects is simply computed.
        if (hasSideEffects(r)) {
            Row a = eval(l).rows[0];
            Row result = newRow(1);
            move(result, a);
            ifTest(result, o == EOpLogicalAnd);
            move(result, eval(r).rows[0]);
            instruction(kEndif, {});
            Val v;
            v.basic = EbtBool;
            v.rows.push_back(result);
            return v;
        }
        [[fallthrough]];
    case EOpLogicalXor: {
        Row a = eval(l).rows[0], b = eval(r).rows[0];
        Val v;
        v.basic = EbtBool;
        v.rows.push_back(op(o == EOpLogicalAnd ? kAnd : o == EOpLogicalOr ? kOr : kXor, 1, {a, b}));
        return v;
    }
    case EOpComma: eval(l); return eval(r);
    default: break;
    }
    Val a = eval(l), b = eval(r);
    return arith(o, a, b, l->getType().getBasicType(), n->getType());
}

Row Writer::compare(TOperator o, const Row& a, const Row& b, TBasicType t, uint32_t n) {
    const bool f = isFloat(t), u = isUint(t);
    switch (o) {
    case EOpLessThan: return op(f ? kLt : u ? kUlt : kIlt, n, {a, b});
    case EOpGreaterThan: return op(f ? kLt : u ? kUlt : kIlt, n, {b, a});
    case EOpLessThanEqual: return op(f ? kGe : u ? kUge : kIge, n, {b, a});
    case EOpGreaterThanEqual: return op(f ? kGe : u ? kUge : kIge, n, {a, b});
    case EOpEqual:
    case EOpVectorEqual: return op(f ? kEq : kIeq, n, {a, b});
    default: return op(f ? kNe : kIne, n, {a, b});
    }
}

Row Writer::reduce(uint32_t opcode, const Row& r) {
    if (r.n == 1) return r;
    Row acc = op(opcode, 1, {component(r, 0), component(r, 1)});
    for (uint32_t c = 2; c < r.n; ++c) acc = op(opcode, 1, {acc, component(r, c)});
    return acc;
}

Row Writer::mulMatVec(const Val& m, const Row& v, uint32_t rows) {
    // Sum of column c times component c of the vector.
    Row acc = op(kMul, rows, {m.rows[0], component(v, 0)});
    for (uint32_t c = 1; c < m.rows.size(); ++c) acc = op(kMad, rows, {m.rows[c], component(v, c), acc});
    return acc;
}

Row Writer::mulVecMat(const Row& v, const Val& m) {
    // Component c is the dot product of the vector with column c.
    Row d = newRow(uint32_t(m.rows.size()));
    for (uint32_t c = 0; c < m.rows.size(); ++c) {
        Row r = dot(v, m.rows[c], v.n);
        Row lane = d;
        lane.swz[0] = uint8_t(c);
        lane.n = 1;
        move(lane, r);
    }
    return d;
}

Row Writer::intDivide(const Row& a, const Row& b, uint32_t n, bool remainder) {
    // Signed division through the unsigned one on magnitudes; the quotient
    // is negative when the signs differ, the remainder takes a's sign.
    Row ma = op(kImax, n, {a, op(kIneg, n, {a})});
    Row mb = op(kImax, n, {b, op(kIneg, n, {b})});
    Row q = op2(kUdiv, !remainder, n, {ma, mb});
    Row sign = op(kIlt, n, {remainder ? a : op(kXor, n, {a, b}), scalarImm(0)});
    return op(kMovc, n, {sign, op(kIneg, n, {q}), q});
}

// atan(y, x) from a polynomial of the ratio of the smaller to the larger
// magnitude (error below 1e-5 rad), moved into the right octant.
Row Writer::atan2(const Row& y, const Row& x, uint32_t n) {
    Row ax = x, ay = y;
    ax.abs = ay.abs = true;
    ax.neg = ay.neg = false;
    Row big = op(kMax, n, {ax, ay});
    Row t = op(kDiv, n, {op(kMin, n, {ax, ay}), big});
    Row s2 = op(kMul, n, {t, t});
    static const float kCoefficients[] = {-0.0117212f, 0.05265332f,  -0.11643287f,
                                          0.19354346f, -0.33262347f, 0.99997723f};
    Row p = floatImm(kCoefficients[0]);
    for (int k = 1; k < 6; ++k) p = op(kMad, n, {p, s2, floatImm(kCoefficients[k])});
    Row r = op(kMul, n, {t, p});
    Row nr = r;
    nr.neg = true;
    r = op(kMovc, n, {op(kLt, n, {ax, ay}), op(kAdd, n, {nr, floatImm(1.57079633f)}), r});
    nr = r;
    nr.neg = true;
    r = op(kMovc, n, {op(kLt, n, {x, scalarImm(0)}), op(kAdd, n, {nr, floatImm(3.14159265f)}), r});
    // A zero x and y give 0 rather than the division's NaN.
    r = op(kMovc, n, {op(kEq, n, {big, scalarImm(0)}), scalarImm(0), r});
    nr = r;
    nr.neg = true;
    return op(kMovc, n, {op(kLt, n, {y, scalarImm(0)}), nr, r});
}

Val Writer::doubleArith(TOperator o, const Val& a, const Val& b, const TType& result) {
    Val v;
    v.basic = result.getBasicType();
    // Row by row; a double on one side goes with every row of the other.
    const size_t rows = std::max(a.rows.size(), b.rows.size());
    auto each = [&](auto&& f) {
        for (size_t k = 0; k < rows; ++k) {
            const Row& x = a.rows[a.rows.size() == 1 ? 0 : k];
            const Row& y = b.rows[b.rows.size() == 1 ? 0 : k];
            v.rows.push_back(f(x, y, std::max(x.n, y.n)));
        }
        return v;
    };
    switch (o) {
    case EOpAdd: return each([&](const Row& x, const Row& y, uint32_t w) { return doubleOp(kDadd, w, {x, y}); });
    case EOpSub:
        return each([&](const Row& x, const Row& y, uint32_t w) { return doubleOp(kDadd, w, {x, doubleNegate(y)}); });
    case EOpMul:
    case EOpVectorTimesScalar:
    case EOpMatrixTimesScalar:
        return each([&](const Row& x, const Row& y, uint32_t w) { return doubleOp(kDmul, w, {x, y}); });
    // The left matrix has as many columns as the vector on its right, or
    // as the right matrix has rows.
    case EOpMatrixTimesVector: return doubleMatVec(a, uint32_t(doublesOf(b).size()), b);
    case EOpVectorTimesMatrix: {
        const uint32_t cols = uint32_t(result.getVectorSize());
        std::vector<Row> out;
        for (const Val& col : doubleColumns(b, cols)) out.push_back(doubleDot(a, col));
        return gatherDoubles(out);
    }
    case EOpMatrixTimesMatrix: {
        const uint32_t cols = uint32_t(result.getMatrixCols());
        const uint32_t inner = uint32_t(doublesOf(b).size()) / cols;
        for (const Val& col : doubleColumns(b, cols))
            for (const Row& r : doubleMatVec(a, inner, col).rows) v.rows.push_back(r);
        return v;
    }
    case EOpDiv: return each([&](const Row& x, const Row& y, uint32_t w) { return doubleDivide(x, y, w); });
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual: {
        std::vector<Row> parts;
        for (size_t k = 0; k < rows; ++k)
            parts.push_back(doubleCompare(o, a.rows[a.rows.size() == 1 ? 0 : k], b.rows[b.rows.size() == 1 ? 0 : k]));
        v.rows.push_back(joinLanes(parts));
        return v;
    }
    case EOpEqual:
    case EOpNotEqual: {
        Row acc;
        for (size_t k = 0; k < a.rows.size(); ++k) {
            Row c = reduce(o == EOpEqual ? kAnd : kOr, doubleCompare(o, a.rows[k], b.rows[k]));
            acc = k == 0 ? c : op(o == EOpEqual ? kAnd : kOr, 1, {acc, c});
        }
        v.rows.push_back(acc);
        return v;
    }
    default: unsupported("the double operator " + std::to_string(int(o)));
    }
}

// The lanes of a 32-bit row that go with row k of a value of 64-bit
// integers (two lanes a row); a scalar goes with every row.
static Row lanesForRow(const Row& r, size_t k) {
    if (r.n == 1) return r;
    Row x = r;
    x.n = std::min(2u, r.n - uint32_t(2 * k));
    x.swz[0] = r.swz[2 * k];
    x.swz[1] = r.swz[std::min(r.n - 1, uint32_t(2 * k + 1))];
    return x;
}

Val Writer::int64Arith(TOperator o, const Val& a, const Val& b, const TType& result) {
    Val v;
    v.basic = result.getBasicType();
    const bool isSigned = (is64BitInteger(a.basic) ? a.basic : b.basic) == EbtInt64;
    const size_t rows = std::max(a.rows.size(), b.rows.size());
    auto each = [&](auto&& f) {
        for (size_t k = 0; k < rows; ++k) {
            const Row& x = a.rows[a.rows.size() == 1 ? 0 : k];
            const Row& y = b.rows[b.rows.size() == 1 ? 0 : k];
            v.rows.push_back(f(x, y));
        }
        return v;
    };
    auto words = [&](uint32_t opcode) {
        return each([&](const Row& x, const Row& y) {
            const uint32_t w = std::max(x.n, y.n);
            return op(opcode, w, {x.n < w ? pairTwice(x) : x, y.n < w ? pairTwice(y) : y});
        });
    };
    switch (o) {
    case EOpAdd: return each([&](const Row& x, const Row& y) { return add64(x, y, false); });
    case EOpSub: return each([&](const Row& x, const Row& y) { return add64(x, y, true); });
    case EOpMul:
    case EOpVectorTimesScalar: return each([&](const Row& x, const Row& y) { return mul64(x, y); });
    case EOpDiv:
    case EOpMod:
        return each([&](const Row& x, const Row& y) {
            return isSigned ? divideSigned64(x, y, o == EOpMod) : divide64(x, y, o == EOpMod);
        });
    case EOpAnd: return words(kAnd);
    case EOpInclusiveOr: return words(kOr);
    case EOpExclusiveOr: return words(kXor);
    case EOpLeftShift:
    case EOpRightShift: {
        // The amount: 64-bit integers (their low words) or 32-bit lanes.
        const bool leftSigned = a.basic == EbtInt64;
        for (size_t k = 0; k < a.rows.size(); ++k) {
            const Row amount =
                is64BitInteger(b.basic) ? lowWords(b.rows[b.rows.size() == 1 ? 0 : k]) : lanesForRow(b.rows[0], k);
            v.rows.push_back(shift64(a.rows[k], amount, o == EOpLeftShift, leftSigned));
        }
        return v;
    }
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual: {
        std::vector<Row> parts;
        for (size_t k = 0; k < rows; ++k)
            parts.push_back(
                compare64(o, a.rows[a.rows.size() == 1 ? 0 : k], b.rows[b.rows.size() == 1 ? 0 : k], isSigned));
        v.rows.push_back(joinLanes(parts));
        return v;
    }
    case EOpEqual:
    case EOpNotEqual: {
        Row acc;
        for (size_t k = 0; k < a.rows.size(); ++k) {
            Row c = reduce(o == EOpEqual ? kAnd : kOr, compare64(o, a.rows[k], b.rows[k], isSigned));
            acc = k == 0 ? c : op(o == EOpEqual ? kAnd : kOr, 1, {acc, c});
        }
        v.rows.push_back(acc);
        return v;
    }
    default: unsupported("the 64-bit integer operator " + std::to_string(int(o)));
    }
}

Val Writer::arith(TOperator o, const Val& a, const Val& b, TBasicType t, const TType& result) {
    if (is64BitInteger(a.basic) || is64BitInteger(b.basic)) return int64Arith(o, a, b, result);
    if (t == EbtDouble) return doubleArith(o, a, b, result);
    Val v;
    v.basic = result.getBasicType();
    const bool f = isFloat(t), u = isUint(t);
    auto each = [&](uint32_t opcode) {
        const size_t rows = std::max(a.rows.size(), b.rows.size());
        for (size_t k = 0; k < rows; ++k) {
            const Row& x = a.rows[a.rows.size() == 1 ? 0 : k];
            const Row& y = b.rows[b.rows.size() == 1 ? 0 : k];
            v.rows.push_back(op(opcode, std::max(x.n, y.n), {x, y}));
        }
        return v;
    };
    switch (o) {
    case EOpAdd: return each(f ? kAdd : kIadd);
    case EOpSub: {
        const size_t rows = std::max(a.rows.size(), b.rows.size());
        for (size_t k = 0; k < rows; ++k) {
            const Row& x = a.rows[a.rows.size() == 1 ? 0 : k];
            const Row& y = b.rows[b.rows.size() == 1 ? 0 : k];
            v.rows.push_back(op(f ? kAdd : kIadd, std::max(x.n, y.n), {x, negate(y, t)}));
        }
        return v;
    }
    case EOpMul:
    case EOpVectorTimesScalar:
    case EOpMatrixTimesScalar:
        if (f) return each(kMul);
        {
            const size_t rows = std::max(a.rows.size(), b.rows.size());
            for (size_t k = 0; k < rows; ++k) {
                const Row& x = a.rows[a.rows.size() == 1 ? 0 : k];
                const Row& y = b.rows[b.rows.size() == 1 ? 0 : k];
                v.rows.push_back(op2(kImul, false, std::max(x.n, y.n), {x, y}));
            }
        }
        return v;
    case EOpDiv:
        if (f) return each(kDiv);
        for (size_t k = 0; k < std::max(a.rows.size(), b.rows.size()); ++k) {
            const Row& x = a.rows[a.rows.size() == 1 ? 0 : k];
            const Row& y = b.rows[b.rows.size() == 1 ? 0 : k];
            const uint32_t n = std::max(x.n, y.n);
            v.rows.push_back(u ? op2(kUdiv, true, n, {x, y}) : intDivide(x, y, n, false));
        }
        return v;
    case EOpMod:
        for (size_t k = 0; k < std::max(a.rows.size(), b.rows.size()); ++k) {
            const Row& x = a.rows[a.rows.size() == 1 ? 0 : k];
            const Row& y = b.rows[b.rows.size() == 1 ? 0 : k];
            const uint32_t n = std::max(x.n, y.n);
            if (f) {
                Row q = op(kRoundNi, n, {op(kDiv, n, {x, y})});
                Row p = op(kMul, n, {y, q});
                p.neg = true;
                v.rows.push_back(op(kAdd, n, {x, p}));
            } else {
                v.rows.push_back(u ? op2(kUdiv, false, n, {x, y}) : intDivide(x, y, n, true));
            }
        }
        return v;
    case EOpAnd: return each(kAnd);
    case EOpInclusiveOr: return each(kOr);
    case EOpExclusiveOr: return each(kXor);
    case EOpLeftShift: return each(kIshl);
    case EOpRightShift: return each(u ? kUshr : kIshr);
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual:
        v.rows.push_back(compare(o, a.rows[0], b.rows[0], t, std::max(a.rows[0].n, b.rows[0].n)));
        return v;
    case EOpEqual:
    case EOpNotEqual: {
        // Whole values: every component equal, or any different.
        Row acc;
        for (size_t k = 0; k < a.rows.size(); ++k) {
            Row c = reduce(o == EOpEqual ? kAnd : kOr, compare(o, a.rows[k], b.rows[k], a.basic, a.rows[k].n));
            acc = k == 0 ? c : op(o == EOpEqual ? kAnd : kOr, 1, {acc, c});
        }
        v.rows.push_back(acc);
        return v;
    }
    case EOpMatrixTimesVector: v.rows.push_back(mulMatVec(a, b.rows[0], a.rows[0].n)); return v;
    case EOpVectorTimesMatrix: v.rows.push_back(mulVecMat(a.rows[0], b)); return v;
    case EOpMatrixTimesMatrix:
        for (const Row& column : b.rows) v.rows.push_back(mulMatVec(a, column, a.rows[0].n));
        return v;
    default: unsupported("the binary operator " + std::to_string(int(o)));
    }
}

Val Writer::convert64(const Val& v, TBasicType to) {
    Val out;
    out.basic = to;
    const TBasicType from = v.basic;
    if (is64BitInteger(from) && is64BitInteger(to)) {
        out.rows = v.rows;
        return out;
    }
    if (is64BitInteger(from)) {
        std::vector<Row> parts;
        for (const Row& r : v.rows) {
            if (to == EbtDouble) {
                out.rows.push_back(int64ToDouble(r, from == EbtInt64));
                continue;
            }
            const uint32_t m = r.n / 2;
            if (to == EbtBool)
                parts.push_back(op(kIne, m, {op(kOr, m, {lowWords(r), highWords(r)}), scalarImm(0)}));
            else if (to == EbtFloat)
                parts.push_back(doubleToLanes(kDtof, {int64ToDouble(r, from == EbtInt64)}, r.n));
            else if (to == EbtInt || to == EbtUint)
                parts.push_back(lowWords(r));
            else
                unsupported("a conversion of 64-bit integers to this type");
        }
        if (!parts.empty()) out.rows.push_back(joinLanes(parts));
        return out;
    }
    if (from == EbtDouble || from == EbtFloat) {
        const Val d = from == EbtFloat ? convert(v, EbtDouble) : v;
        for (const Row& r : d.rows) out.rows.push_back(doubleToInt64(r, to == EbtInt64));
        return out;
    }
    if (from != EbtInt && from != EbtUint && from != EbtBool)
        unsupported("a conversion of this type to 64-bit integers");
    // Two lanes a row: the low words the values, the high words their sign.
    for (const Row& r : v.rows)
        for (uint32_t k = 0; 2 * k < r.n; ++k) {
            Row lo = lanesForRow(r, k);
            if (from == EbtBool) lo = op(kAnd, lo.n, {lo, scalarImm(1)});
            out.rows.push_back(joinWords(lo, from == EbtInt ? op(kIshr, lo.n, {lo, scalarImm(31)}) : scalarImm(0)));
        }
    return out;
}

Val Writer::convert(const Val& v, TBasicType to) {
    if (v.basic != to && (is64BitInteger(v.basic) || is64BitInteger(to))) return convert64(v, to);
    Val out;
    out.basic = to;
    const TBasicType from = v.basic;
    for (const Row& r : v.rows) {
        if (from != to && from == EbtDouble) {
            // A dvec3 or dvec4 converts into one row.
            const uint32_t opcode = to == EbtFloat ? kDtof : to == EbtInt ? kDtoi : to == EbtUint ? kDtou : kDne;
            std::vector<Row> parts;
            for (const Row& d : v.rows)
                parts.push_back(opcode == kDne ? doubleToLanes(kDne, {d, doubleImm(0.0)}, d.n)
                                               : doubleToLanes(opcode, {d}, d.n));
            out.rows.push_back(joinLanes(parts));
            return out;
        } else if (from != to && to == EbtDouble) {
            const Row s = from == EbtBool ? op(kAnd, r.n, {r, scalarImm(floatBits(1.0f))}) : r;
            const uint32_t opcode = from == EbtFloat || from == EbtBool ? kFtod : from == EbtUint ? kUtod : kItod;
            for (const Row& d : lanesToDoubles(opcode, s)) out.rows.push_back(d);
        } else if (from == to || (isIntegral(from) && isIntegral(to) && to != EbtBool && from != EbtBool)) {
            out.rows.push_back(r);
        } else if (to == EbtBool) {
            out.rows.push_back(op(isFloat(from) ? kNe : kIne, r.n, {r, scalarImm(0)}));
        } else if (from == EbtBool) {
            out.rows.push_back(op(kAnd, r.n, {r, scalarImm(isFloat(to) ? floatBits(1.0f) : 1u)}));
        } else if (isFloat(to)) {
            out.rows.push_back(op(isUint(from) ? kUtof : kItof, r.n, {r}));
        } else {
            out.rows.push_back(op(isUint(to) ? kFtou : kFtoi, r.n, {r}));
        }
    }
    return out;
}

// A double matrix converts column by column (each column one row of the
// result); other values as a whole.
Val Writer::convertTyped(const Val& v, const TType& type, TBasicType to) {
    if (v.basic != EbtDouble || to == EbtDouble || !type.isMatrix() || type.isArray()) return convert(v, to);
    Val out;
    out.basic = to;
    for (const Val& column : doubleColumns(v, uint32_t(type.getMatrixCols())))
        out.rows.push_back(convert(column, to).rows[0]);
    return out;
}

Val Writer::evalUnary(TIntermUnary* n) {
    const TOperator o = n->getOp();
    TIntermTyped* x = n->getOperand();
    const TBasicType t = x->getType().getBasicType();
    if (o >= EOpConvInt8ToBool && o <= EOpConvDoubleToFloat) {
        return convertTyped(eval(x), x->getType(), n->getType().getBasicType());
    }
    switch (o) {
    case EOpTextureQuerySize:
    case EOpTextureQueryLevels: return evalTextureQuery(o, x, nullptr, n->getType());
    case EOpTextureQuerySamples:
    case EOpImageQuerySamples: return evalSampleCount(x);
    case EOpImageQuerySize: return evalImageSize(x, n->getType());
    // The noise functions answer zero, as GL drivers do (GLSL lets them;
    // their argument is still evaluated).
    case EOpNoise: {
        eval(x);
        Val v;
        v.basic = EbtFloat;
        Row zero = scalarImm(0);
        zero.n = uint32_t(n->getType().getVectorSize());
        v.rows.push_back(copy(zero, zero.n));
        return v;
    }
    // The votes of a group (glslang's unary form): a group of invocations
    // is one invocation here, as in their aggregate form below.
    case EOpAnyInvocation:
    case EOpAllInvocations: return eval(x);
    case EOpAllInvocationsEqual: {
        Val v;
        v.basic = EbtBool;
        v.rows.push_back(copy(scalarImm(~0u), 1));
        return v;
    }
    case EOpAtomicCounter:
    case EOpAtomicCounterIncrement:
    case EOpAtomicCounterDecrement: return evalCounter(n);
    case EOpArrayLength: return arrayLength(x);
    case EOpInterpolateAtCentroid: return interpolateAt(o, x, nullptr);
    case EOpEmitStreamVertex:
    case EOpEndStreamPrimitive: emitOp(o, x); return Val();
    case EOpNegative: {
        Val v = eval(x);
        for (Row& r : v.rows) r = negate(r, t);
        return v;
    }
    case EOpLogicalNot:
    case EOpVectorLogicalNot:
    case EOpBitwiseNot: {
        Val v = eval(x);
        for (Row& r : v.rows) r = op(kNot, r.n, {r});
        return v;
    }
    case EOpPreIncrement:
    case EOpPreDecrement:
    case EOpPostIncrement:
    case EOpPostDecrement: {
        Val place = eval(x);
        Val old = copyVal(place);
        Val one;
        one.basic = t;
        if (t == EbtDouble)
            one.rows.push_back(doubleImm(o == EOpPreIncrement || o == EOpPostIncrement ? 1.0 : -1.0));
        else if (is64BitInteger(t))
            one.rows.push_back(int64Imm(o == EOpPreIncrement || o == EOpPostIncrement ? 1 : ~uint64_t(0)));
        else
            one.rows.push_back(isFloat(t) ? floatImm(o == EOpPreIncrement || o == EOpPostIncrement ? 1.0f : -1.0f)
                                          : scalarImm(o == EOpPreIncrement || o == EOpPostIncrement ? 1u : ~0u));
        Val next = arith(EOpAdd, old, one, t, x->getType());
        if (!storeToMemory(x, next)) assign(place, next);
        return o == EOpPostIncrement || o == EOpPostDecrement ? old : next;
    }
    default: break;
    }
    return builtin(o, {eval(x)}, n->getType(), t);
}

void Writer::assign(const Val& dst, const Val& src) {
    if (dst.rows.size() != src.rows.size()) unsupported("an assignment between differently shaped values");
    for (size_t k = 0; k < dst.rows.size(); ++k) {
        const Row& d = dst.rows[k];
        if (d.reg.type == kConstantBuffer || d.reg.type == kInput || d.reg.type == kImmediate)
            unsupported("a write to a read-only variable");
        store(d, src.rows[k]);
    }
}

Val Writer::evalSelection(TIntermSelection* n) {
    Row c = eval(n->getCondition()).rows[0];
    TIntermTyped* yes = n->getTrueBlock()->getAsTyped();
    TIntermTyped* no = n->getFalseBlock()->getAsTyped();
    if (hasSideEffects(yes) || hasSideEffects(no)) {
        // Only the chosen side may run.
        Val v = tempsFor(n->getType(), false);
        ifTest(c, true);
        assign(v, eval(yes));
        instruction(kElse, {});
        assign(v, eval(no));
        instruction(kEndif, {});
        return v;
    }
    Val a = eval(n->getTrueBlock()->getAsTyped());
    Val b = eval(n->getFalseBlock()->getAsTyped());
    Val v;
    v.basic = a.basic;
    for (size_t k = 0; k < a.rows.size(); ++k)
        v.rows.push_back(op(kMovc, a.rows[k].n, {component(c, 0), a.rows[k], b.rows[k]}));
    return v;
}

Val Writer::construct(TIntermAggregate* n) {
    const TType& type = n->getType();
    std::vector<std::pair<TBasicType, uint32_t>> shape;
    typeRows(type, &shape);
    const TBasicType to = type.getBasicType();
    // Every argument converted to the result's type, as a list of scalars
    // (or rows for structs and arrays).
    std::vector<Val> args;
    for (TIntermNode* a : n->getSequence()) {
        Val v = eval(a->getAsTyped());
        args.push_back(to == EbtStruct ? v : convertTyped(v, a->getAsTyped()->getType(), to));
    }
    Val v;
    v.basic = to;
    if (type.isStruct() || type.isArray()) {
        for (Val& a : args)
            for (Row& r : a.rows) v.rows.push_back(copy(r, r.n));
        return v;
    }
    // A matrix from one matrix: the overlap copied, the rest from identity.
    if (type.isMatrix() && to != EbtDouble && args.size() == 1 &&
        n->getSequence()[0]->getAsTyped()->getType().isMatrix()) {
        const Val& m = args[0];
        for (uint32_t c = 0; c < shape.size(); ++c) {
            Row d = newRow(shape[c].second);
            uint32_t w[4] = {0, 0, 0, 0};
            if (c < 4) w[c] = floatBits(1.0f);
            move(d, immediate(w[0], w[1], w[2], w[3], shape[c].second));
            if (c < m.rows.size()) {
                Row lane = d;
                lane.n = std::min(shape[c].second, m.rows[c].n);
                move(lane, m.rows[c]);
            }
            v.rows.push_back(d);
        }
        return v;
    }
    if (to == EbtDouble && type.isMatrix()) {
        // Doubles column by column: the diagonal from one double, the
        // overlap of one matrix (the rest from identity), or the
        // arguments' doubles in order.
        const uint32_t cols = uint32_t(type.getMatrixCols()), rows = uint32_t(type.getMatrixRows());
        const TType& first = n->getSequence()[0]->getAsTyped()->getType();
        const bool fromMatrix = args.size() == 1 && first.isMatrix();
        const bool diagonal = args.size() == 1 && !fromMatrix && args[0].rows.size() == 1 && args[0].rows[0].n == 2;
        std::vector<Row> given;
        for (const Val& a : args)
            for (const Row& d : doublesOf(a)) given.push_back(d);
        const uint32_t fromRows = fromMatrix ? uint32_t(first.getMatrixRows()) : rows;
        const uint32_t fromCols = fromMatrix ? uint32_t(first.getMatrixCols()) : cols;
        for (uint32_t c = 0; c < cols; ++c) {
            std::vector<Row> column;
            for (uint32_t r = 0; r < rows; ++r) {
                const size_t at = size_t(c) * fromRows + r;
                if (diagonal)
                    column.push_back(r == c ? given[0] : doubleImm(0.0));
                else if (c < fromCols && r < fromRows && at < given.size())
                    column.push_back(given[at]);
                else
                    column.push_back(doubleImm(fromMatrix && r == c ? 1.0 : 0.0));
            }
            for (const Row& x : gatherDoubles(column).rows) v.rows.push_back(x);
        }
        return v;
    }
    // One double (or 64-bit integer) fills both of a dvec2.
    if (isWide(to) && !type.isArray() && args.size() == 1 && args[0].rows.size() == 1 && args[0].rows[0].n == 2 &&
        type.getVectorSize() > 1) {
        for (auto& r : shape) v.rows.push_back(copy(pairTwice(args[0].rows[0]), r.second));
        return v;
    }
    // One scalar: a vector fills every component, a matrix its diagonal.
    if (args.size() == 1 && args[0].rows.size() == 1 && args[0].rows[0].n == 1) {
        const Row s = args[0].rows[0];
        if (!type.isMatrix()) {
            v.rows.push_back(copy(s, shape[0].second));
            return v;
        }
        for (uint32_t c = 0; c < shape.size(); ++c) {
            Row d = newRow(shape[c].second);
            move(d, scalarImm(0));
            if (c < shape[c].second) {
                Row lane = d;
                lane.swz[0] = uint8_t(c);
                lane.n = 1;
                move(lane, s);
            }
            v.rows.push_back(d);
        }
        return v;
    }
    // Otherwise components are consumed in order.
    std::vector<Row> scalars;
    for (Val& a : args)
        for (Row& r : a.rows)
            for (uint32_t c = 0; c < r.n; ++c) scalars.push_back(component(r, c));
    size_t at = 0;
    for (auto& s : shape) {
        Row d = newRow(s.second);
        for (uint32_t c = 0; c < s.second && at < scalars.size(); ++c, ++at) {
            Row lane = d;
            lane.swz[0] = uint8_t(c);
            lane.n = 1;
            move(lane, scalars[at]);
        }
        v.rows.push_back(d);
    }
    return v;
}

Val Writer::evalAggregate(TIntermAggregate* n) {
    const TOperator o = n->getOp();
    if (o >= EOpConstructGuardStart && o <= EOpConstructGuardEnd) return construct(n);
    if (o == EOpFunctionCall) return evalCall(n);
    if (o > EOpSamplingGuardBegin && o < EOpSamplingGuardEnd) return evalTexture(n);
    if (o == EOpTextureQueryLod) return evalLevelOfDetail(n);
    if (o == EOpTextureQuerySize || o == EOpTextureQueryLevels) {
        TIntermSequence& args = n->getSequence();
        return evalTextureQuery(o, args[0]->getAsTyped(), args.size() > 1 ? args[1]->getAsTyped() : nullptr,
                                n->getType());
    }
    if (o == EOpComma || o == EOpSequence) {
        // A call whose out arguments need a conversion is a call on
        // temporaries followed by the arguments' assignments from them:
        // an argument's run-time index is taken before the call (the
        // function may change it), as it is for an argument written
        // directly.
        const TIntermSequence& seq = n->getSequence();
        auto isCall = [](TIntermNode* c) {
            TIntermAggregate* a = c ? c->getAsAggregate() : nullptr;
            return a && a->getOp() == EOpFunctionCall;
        };
        TIntermBinary* first = seq.empty() ? nullptr : seq[0]->getAsBinaryNode();
        const bool call =
            !seq.empty() && (isCall(seq[0]) || (first && first->getOp() == EOpAssign && isCall(first->getRight())));
        std::map<size_t, Val> before;
        for (size_t k = 1; call && k < seq.size(); ++k) {
            TIntermBinary* b = seq[k]->getAsBinaryNode();
            if (!b || b->getOp() != EOpAssign || memoryRoot(b->getLeft()) || !indexedAtRunTime(b->getLeft())) continue;
            Val dst = eval(b->getLeft());
            for (const Row& r : dst.rows) {
                auto sel = selections_.find(r.reg.index);
                if (r.reg.type == kTemp && !r.reg.relative && sel != selections_.end())
                    sel->second.index = copy(sel->second.index, 1);
            }
            before[k] = dst;
        }
        Val last;
        for (size_t k = 0; k < seq.size(); ++k) {
            auto it = before.find(k);
            if (it == before.end()) {
                last = eval(seq[k]->getAsTyped());
                continue;
            }
            assign(it->second, eval(seq[k]->getAsBinaryNode()->getRight()));
            last = it->second;
        }
        return last;
    }
    switch (o) {
    case EOpAtomicAdd:
    case EOpAtomicMin:
    case EOpAtomicMax:
    case EOpAtomicAnd:
    case EOpAtomicOr:
    case EOpAtomicXor:
    case EOpAtomicExchange:
    case EOpAtomicCompSwap: return evalAtomic(n);
    case EOpAtomicCounterAdd:
    case EOpAtomicCounterSubtract:
    case EOpAtomicCounterMin:
    case EOpAtomicCounterMax:
    case EOpAtomicCounterAnd:
    case EOpAtomicCounterOr:
    case EOpAtomicCounterXor:
    case EOpAtomicCounterExchange:
    case EOpAtomicCounterCompSwap: return evalCounterOp(n);
    case EOpImageLoad:
    case EOpImageStore:
    case EOpImageAtomicAdd:
    case EOpImageAtomicMin:
    case EOpImageAtomicMax:
    case EOpImageAtomicAnd:
    case EOpImageAtomicOr:
    case EOpImageAtomicXor:
    case EOpImageAtomicExchange:
    case EOpImageAtomicCompSwap: return evalImage(n);
    case EOpFrexp: {
        // The exponents go to the second argument, an output.
        TIntermTyped* x = n->getSequence()[0]->getAsTyped();
        TIntermTyped* out = n->getSequence()[1]->getAsTyped();
        if (x->getType().getBasicType() != EbtDouble) return floatFrexp(eval(x).rows[0], out);
        const std::vector<Row> xs = doublesOf(eval(x));
        std::vector<Row> significands, exponents(xs.size());
        for (size_t k = 0; k < xs.size(); ++k) significands.push_back(doubleFrexp(xs[k], &exponents[k]));
        Val e;
        e.basic = EbtInt;
        e.rows.push_back(joinLanes(exponents));
        if (!storeToMemory(out, e)) assign(eval(out), e);
        return gatherDoubles(significands);
    }
    case EOpUMulExtended:
    case EOpIMulExtended: {
        // The high and low words of the products go to the third and
        // fourth arguments, outputs.
        const Row x = eval(n->getSequence()[0]->getAsTyped()).rows[0];
        const Row y = eval(n->getSequence()[1]->getAsTyped()).rows[0];
        const uint32_t opcode = o == EOpUMulExtended ? kUmul : kImul;
        for (uint32_t k = 0; k < 2; ++k) {
            Val word;
            word.basic = o == EOpUMulExtended ? EbtUint : EbtInt;
            word.rows.push_back(op2(opcode, k == 0, x.n, {x, y}));
            TIntermTyped* out = n->getSequence()[2 + k]->getAsTyped();
            if (!storeToMemory(out, word)) assign(eval(out), word);
        }
        return Val();
    }
    case EOpAddCarry:
    case EOpSubBorrow: {
        // The carry (or borrow) goes to the third argument, an output, as 1
        // or 0: the sum is below an addend where the addition wrapped, and
        // a subtraction wraps where the first is below the second.
        const Row x = eval(n->getSequence()[0]->getAsTyped()).rows[0];
        const Row y = eval(n->getSequence()[1]->getAsTyped()).rows[0];
        Val result, carry;
        result.basic = carry.basic = EbtUint;
        const Row r = o == EOpAddCarry ? op(kIadd, x.n, {x, y}) : op(kIadd, x.n, {x, op(kIneg, x.n, {y})});
        const Row wrapped = o == EOpAddCarry ? op(kUlt, x.n, {r, x}) : op(kUlt, x.n, {x, y});
        result.rows.push_back(r);
        carry.rows.push_back(op(kAnd, x.n, {wrapped, scalarImm(1)}));
        TIntermTyped* out = n->getSequence()[2]->getAsTyped();
        if (!storeToMemory(out, carry)) assign(eval(out), carry);
        return result;
    }
    case EOpInterpolateAtCentroid:
    case EOpInterpolateAtSample:
    case EOpInterpolateAtOffset:
        return interpolateAt(o, n->getSequence()[0]->getAsTyped(),
                             n->getSequence().size() > 1 ? n->getSequence()[1]->getAsTyped() : nullptr);
    // A group of invocations is one invocation here: what one holds is
    // what all of its group hold.
    case EOpAnyInvocation:
    case EOpAllInvocations: return eval(n->getSequence()[0]->getAsTyped());
    case EOpAllInvocationsEqual: {
        Val v;
        v.basic = EbtBool;
        v.rows.push_back(copy(scalarImm(~0u), 1));
        return v;
    }
    case EOpModf: {
        // The whole part (toward zero) goes to the second argument, an
        // output; the fraction is what is left of x.
        TIntermTyped* x = n->getSequence()[0]->getAsTyped();
        TIntermTyped* out = n->getSequence()[1]->getAsTyped();
        const Val xv = eval(x);
        Val whole, fraction;
        whole.basic = fraction.basic = xv.basic;
        for (const Row& r : xv.rows) {
            const bool isDouble = xv.basic == EbtDouble;
            const Row w = isDouble ? doubleOp(kDroundZ, r.n, {r}) : op(kRoundZ, r.n, {r});
            Row minusW = w;
            minusW.neg = true;
            whole.rows.push_back(w);
            fraction.rows.push_back(isDouble ? doubleOp(kDadd, r.n, {r, doubleNegate(w)}) : op(kAdd, r.n, {r, minusW}));
        }
        if (!storeToMemory(out, whole)) assign(eval(out), whole);
        return fraction;
    }
    case EOpEmitVertex:
    case EOpEndPrimitive:
    case EOpEmitStreamVertex:
    case EOpEndStreamPrimitive:
        emitOp(o, n->getSequence().empty() ? nullptr : n->getSequence()[0]->getAsTyped());
        return Val();
    case EOpBarrier:
    case EOpMemoryBarrier:
    case EOpMemoryBarrierAtomicCounter:
    case EOpMemoryBarrierBuffer:
    case EOpMemoryBarrierImage:
    case EOpMemoryBarrierShared:
    case EOpGroupMemoryBarrier: {
        // The control points' phase reads other invocations' outputs from
        // copies and the patch phase runs after all of them: a control
        // shader's barrier orders nothing more. Its memory barriers are
        // left out too: the back end takes every sync of a hull program for
        // a split of the control points' loop (one inside a loop of the
        // shader's own would cut it), and the control points of a patch run
        // one after another, each seeing the others' stores in order.
        if (stage_ == Stage::TessControl) return Val();
        uint32_t flags = kSyncGlobalMemory;
        if (o == EOpBarrier) flags = stage_ == Stage::Compute ? kSyncThreads | kSyncSharedMemory : kSyncThreads;
        if (o == EOpMemoryBarrierShared) flags = kSyncSharedMemory;
        if (o == EOpGroupMemoryBarrier) flags = kSyncSharedMemory | kSyncGroupMemory;
        if (stage_ != Stage::Compute) flags &= ~kSyncSharedMemory;
        usesModel5_ = true;
        instruction(kSync, {}, flags);
        return Val();
    }
    default: break;
    }
    std::vector<Val> args;
    for (TIntermNode* a : n->getSequence()) args.push_back(eval(a->getAsTyped()));
    const TBasicType t =
        n->getSequence().empty() ? EbtFloat : n->getSequence()[0]->getAsTyped()->getType().getBasicType();
    return builtin(o, args, n->getType(), t);
}

// Angle, trigonometry, exponential and logarithm built-ins (GLSL's own
// chapter order); no row when o is not one of them.
std::optional<Row> Writer::angleBuiltin(TOperator o, const std::vector<Val>& args, uint32_t n) {
    auto a = [&](size_t k) -> const Row& { return args[k].rows[0]; };
    constexpr float kPi = 3.14159265358979f;
    switch (o) {
    case EOpRadians: return op(kMul, n, {a(0), floatImm(kPi / 180.0f)});
    case EOpDegrees: return op(kMul, n, {a(0), floatImm(180.0f / kPi)});
    case EOpSin: return op2(kSincos, true, n, {a(0)});
    case EOpCos: return op2(kSincos, false, n, {a(0)});
    case EOpTan: return op(kDiv, n, {op2(kSincos, true, n, {a(0)}), op2(kSincos, false, n, {a(0)})});
    case EOpAtan:
        if (args.size() == 2) return atan2(a(0), a(1), n);
        return atan2(a(0), floatImm(1.0f), n);
    case EOpAsin: return atan2(a(0), op(kSqrt, n, {oneMinusSquare(a(0), n)}), n);
    case EOpAcos: return atan2(op(kSqrt, n, {oneMinusSquare(a(0), n)}), a(0), n);
    case EOpPow: return op(kExp, n, {op(kMul, n, {op(kLog, n, {a(0)}), a(1)})});
    case EOpExp: return op(kExp, n, {op(kMul, n, {a(0), floatImm(1.44269504f)})});
    case EOpLog: return op(kMul, n, {op(kLog, n, {a(0)}), floatImm(0.69314718f)});
    case EOpExp2: return op(kExp, n, {a(0)});
    case EOpLog2: return op(kLog, n, {a(0)});
    case EOpSqrt: return op(kSqrt, n, {a(0)});
    case EOpInverseSqrt: return op(kRsq, n, {a(0)});
    default: return args.empty() ? std::nullopt : hyperbolicBuiltin(o, a(0), n);
    }
}

// The hyperbolic functions and their inverses, through exp2 and log2.
std::optional<Row> Writer::hyperbolicBuiltin(TOperator o, const Row& x, uint32_t n) {
    constexpr float kLog2E = 1.44269504f, kLn2 = 0.69314718f;
    auto ln = [&](const Row& r) { return op(kMul, n, {op(kLog, n, {r}), floatImm(kLn2)}); };
    auto expOf = [&](const Row& r, float scale) { return op(kExp, n, {op(kMul, n, {r, floatImm(scale * kLog2E)})}); };
    switch (o) {
    case EOpSinh:
    case EOpCosh: {
        Row down = expOf(x, -1.0f);
        if (o == EOpSinh) down.neg = true;
        return op(kMul, n, {op(kAdd, n, {expOf(x, 1.0f), down}), floatImm(0.5f)});
    }
    case EOpTanh: {
        // (e^2x - 1) / (e^2x + 1), x kept where e^2x stays finite: tanh is
        // 1.0 to single precision from 9.1 on.
        const Row kept = op(kMin, n, {op(kMax, n, {x, floatImm(-10.0f)}), floatImm(10.0f)});
        const Row e = expOf(kept, 2.0f);
        return op(kDiv, n, {op(kAdd, n, {e, floatImm(-1.0f)}), op(kAdd, n, {e, floatImm(1.0f)})});
    }
    case EOpAsinh: {
        // sign(x) ln(|x| + sqrt(x^2 + 1)): the logarithm of a sum, never
        // of a difference near zero.
        Row ax = x;
        ax.abs = true;
        ax.neg = false;
        const Row r = ln(op(kAdd, n, {ax, op(kSqrt, n, {op(kMad, n, {x, x, floatImm(1.0f)})})}));
        return op(kMovc, n, {op(kLt, n, {x, scalarImm(0)}), op(kMul, n, {r, floatImm(-1.0f)}), r});
    }
    case EOpAcosh: return ln(op(kAdd, n, {x, op(kSqrt, n, {op(kMad, n, {x, x, floatImm(-1.0f)})})}));
    case EOpAtanh: {
        Row nx = x;
        nx.neg = !nx.neg;
        const Row q = op(kDiv, n, {op(kAdd, n, {floatImm(1.0f), x}), op(kAdd, n, {floatImm(1.0f), nx})});
        return op(kMul, n, {ln(q), floatImm(0.5f)});
    }
    default: return std::nullopt;
    }
}

// The common functions: abs, sign, rounding, min and max, mix, step.
std::optional<Row> Writer::commonBuiltin(TOperator o, const std::vector<Val>& args, TBasicType t, uint32_t n) {
    const bool f = isFloat(t), u = isUint(t);
    auto a = [&](size_t k) -> const Row& { return args[k].rows[0]; };
    switch (o) {
    case EOpAbs: {
        if (!f) return op(kImax, n, {a(0), op(kIneg, n, {a(0)})});
        Row r = a(0);
        r.abs = true;
        r.neg = false;
        return copy(r, n);
    }
    case EOpSign: {
        if (f) {
            Row pos = op(kAnd, n, {op(kLt, n, {scalarImm(0), a(0)}), floatImm(1.0f)});
            Row neg = op(kAnd, n, {op(kLt, n, {a(0), scalarImm(0)}), floatImm(1.0f)});
            neg.neg = true;
            return op(kAdd, n, {pos, neg});
        }
        return op(kIadd, n, {op(kIlt, n, {a(0), scalarImm(0)}), op(kIneg, n, {op(kIlt, n, {scalarImm(0), a(0)})})});
    }
    case EOpFloor: return op(kRoundNi, n, {a(0)});
    case EOpCeil: return op(kRoundPi, n, {a(0)});
    case EOpTrunc: return op(kRoundZ, n, {a(0)});
    case EOpRound:
    case EOpRoundEven: return op(kRoundNe, n, {a(0)});
    case EOpFract: return op(kFrc, n, {a(0)});
    case EOpMin: return op(f ? kMin : u ? kUmin : kImin, n, {a(0), a(1)});
    case EOpMax: return op(f ? kMax : u ? kUmax : kImax, n, {a(0), a(1)});
    case EOpClamp:
        return op(f ? kMin : u ? kUmin : kImin, n, {op(f ? kMax : u ? kUmax : kImax, n, {a(0), a(1)}), a(2)});
    // The three-operand forms by pairs; the middle value is the larger of
    // the lower of the first two and the lower of their larger and the third.
    case EOpMin3: return op(f ? kMin : u ? kUmin : kImin, n, {op(f ? kMin : u ? kUmin : kImin, n, {a(0), a(1)}), a(2)});
    case EOpMax3: return op(f ? kMax : u ? kUmax : kImax, n, {op(f ? kMax : u ? kUmax : kImax, n, {a(0), a(1)}), a(2)});
    case EOpMid3: {
        const uint32_t lo = f ? kMin : u ? kUmin : kImin, hi = f ? kMax : u ? kUmax : kImax;
        return op(hi, n, {op(lo, n, {a(0), a(1)}), op(lo, n, {op(hi, n, {a(0), a(1)}), a(2)})});
    }
    case EOpMix:
        if (args[2].basic == EbtBool) return op(kMovc, n, {a(2), a(1), a(0)});
        {
            Row x = a(0);
            x.neg = !x.neg;
            return op(kMad, n, {op(kAdd, n, {a(1), x}), a(2), a(0)});
        }
    case EOpFma: return op(kMad, n, {a(0), a(1), a(2)});
    // Read from the bits: an exponent of all ones with a fraction (NaN) or
    // without (infinity). A compare of x with itself could be folded away.
    case EOpIsNan: return op(kUlt, n, {scalarImm(0x7F800000u), op(kAnd, n, {a(0), scalarImm(0x7FFFFFFFu)})});
    case EOpIsInf: return op(kIeq, n, {op(kAnd, n, {a(0), scalarImm(0x7FFFFFFFu)}), scalarImm(0x7F800000u)});
    case EOpLdexp: {
        // x 2^h 2^(e-h), h = e/2: each power is built from its exponent
        // bits, exact, and e may reach twice the single exponent range.
        auto power = [&](const Row& e) { return op(kIshl, n, {op(kIadd, n, {e, scalarImm(127)}), scalarImm(23)}); };
        const Row h = op(kIshr, n, {a(1), scalarImm(1)});
        const Row rest = op(kIadd, n, {a(1), op(kIneg, n, {h})});
        const Row r = op(kMul, n, {op(kMul, n, {a(0), power(h)}), power(rest)});
        // A result below the normal range is zero with x's sign, as GLSL
        // lets it be and as clients expect of single precision.
        const Row tiny = op(kUlt, n, {op(kAnd, n, {r, scalarImm(0x7FFFFFFFu)}), scalarImm(0x00800000u)});
        return op(kMovc, n, {tiny, op(kAnd, n, {r, scalarImm(0x80000000u)}), r});
    }
    case EOpStep: return op(kAnd, n, {op(kGe, n, {a(1), a(0)}), floatImm(1.0f)});
    case EOpSmoothStep: {
        Row e0 = a(0);
        e0.neg = !e0.neg;
        Row t0 = op(kDiv, n, {op(kAdd, n, {a(2), e0}), op(kAdd, n, {a(1), e0})}, kSaturate);
        Row poly = op(kMad, n, {t0, floatImm(-2.0f), floatImm(3.0f)});
        return op(kMul, n, {op(kMul, n, {t0, t0}), poly});
    }
    default: return std::nullopt;
    }
}

// The integer functions: bit fields, bit counts and the reinterpretations
// of floating-point bits.
std::optional<Row> Writer::integerBuiltin(TOperator o, const std::vector<Val>& args, TBasicType t, uint32_t n) {
    auto a = [&](size_t k) -> const Row& { return args[k].rows[0]; };
    switch (o) {
    // The bits of a float read with a negation or an absolute value (folded
    // into the source as modifiers, which only float operations apply) are
    // those of the value a float move gives.
    case EOpFloatBitsToInt:
    case EOpFloatBitsToUint: return a(0).neg || a(0).abs ? copy(a(0), n) : a(0);
    case EOpIntBitsToFloat:
    case EOpUintBitsToFloat: return a(0);
    // The field's width before its offset, and the value (and the base of
    // an insert) after them.
    // The opcodes keep a width's low five bits: a field of all 32 bits is
    // the whole value (of an insert, the inserted one).
    case EOpBitfieldExtract:
        return op(kMovc, n,
                  {op(kIeq, 1, {a(2), scalarImm(32)}), a(0), op(t == EbtInt ? kIbfe : kUbfe, n, {a(2), a(1), a(0)})});
    case EOpBitfieldInsert:
        return op(kMovc, n, {op(kIeq, 1, {a(3), scalarImm(32)}), a(1), op(kBfi, n, {a(3), a(2), a(1), a(0)})});
    case EOpBitFieldReverse: return op(kBfrev, n, {a(0)});
    case EOpBitCount: return op(kCountbits, n, {a(0)});
    case EOpFindLSB: return op(kFirstbitLo, n, {a(0)});
    case EOpFindMSB: {
        // The highest bit counted from the top; GLSL counts from bit 0,
        // and both give -1 where there is none.
        Row top = op(t == EbtInt ? kFirstbitShi : kFirstbitHi, n, {a(0)});
        Row none = op(kIeq, n, {top, scalarImm(~0u)});
        return op(kMovc, n, {none, scalarImm(~0u), op(kIadd, n, {op(kIneg, n, {top}), scalarImm(31)})});
    }
    default: return std::nullopt;
    }
}

// The packing functions: normalized values of 16 or 8 bits and halves,
// the lanes of one word from the lowest up.
std::optional<Row> Writer::packingBuiltin(TOperator o, const Row& x) {
    struct Normalized {
        TOperator pack, unpack;
        uint32_t lanes;
        bool isSigned;
    };
    static constexpr Normalized kForms[] = {
        {EOpPackUnorm2x16, EOpUnpackUnorm2x16, 2, false},
        {EOpPackSnorm2x16, EOpUnpackSnorm2x16, 2, true},
        {EOpPackUnorm4x8, EOpUnpackUnorm4x8, 4, false},
        {EOpPackSnorm4x8, EOpUnpackSnorm4x8, 4, true},
    };
    for (const Normalized& f : kForms) {
        const uint32_t bits = 32 / f.lanes, laneMask = (1u << bits) - 1;
        const float scale = float(f.isSigned ? laneMask >> 1 : laneMask);
        if (o == f.pack) {
            // round(clamp(v, lo, 1) * scale), each lane's low bits in turn.
            const Row c =
                op(kMin, f.lanes, {op(kMax, f.lanes, {x, floatImm(f.isSigned ? -1.0f : 0.0f)}), floatImm(1.0f)});
            const Row q = op(f.isSigned ? kFtoi : kFtou, f.lanes,
                             {op(kRoundNe, f.lanes, {op(kMul, f.lanes, {c, floatImm(scale)})})});
            Row word = op(kAnd, 1, {component(q, 0), scalarImm(laneMask)});
            for (uint32_t k = 1; k < f.lanes; ++k) {
                Row lane = op(kAnd, 1, {component(q, k), scalarImm(laneMask)});
                word = op(kOr, 1, {word, op(kIshl, 1, {lane, scalarImm(k * bits)})});
            }
            return word;
        }
        if (o == f.unpack) {
            // Each lane shifted to the top and back, with its sign when
            // signed; -1.0 for the lowest signed value as for the next.
            std::vector<Row> lanes;
            for (uint32_t k = 0; k < f.lanes; ++k) {
                const Row top = op(kIshl, 1, {x, scalarImm(32 - (k + 1) * bits)});
                lanes.push_back(op(f.isSigned ? kIshr : kUshr, 1, {top, scalarImm(32 - bits)}));
            }
            const Row v =
                op(kDiv, f.lanes, {op(f.isSigned ? kItof : kUtof, f.lanes, {joinLanes(lanes)}), floatImm(scale)});
            return f.isSigned ? op(kMax, f.lanes, {v, floatImm(-1.0f)}) : v;
        }
    }
    if (o == EOpPackHalf2x16)
        return op(kOr, 1, {halfOf(component(x, 0)), op(kIshl, 1, {halfOf(component(x, 1)), scalarImm(16)})});
    if (o == EOpUnpackHalf2x16)
        return joinLanes(
            {floatOfHalf(op(kAnd, 1, {x, scalarImm(0xFFFFu)})), floatOfHalf(op(kUshr, 1, {x, scalarImm(16)}))});
    return std::nullopt;
}

// A fragment input evaluated at the centroid, at a sample or at an offset
// from the pixel's centre, in sixteenths of a pixel as the chip snaps it
// (-8 to 7).
// (glslang writes the centroid form, of one argument, as a unary node.)
Val Writer::interpolateAt(TOperator o, TIntermTyped* interpolant, TIntermTyped* at) {
    Row where;
    if (o == EOpInterpolateAtSample && at) where = eval(at).rows[0];
    if (o == EOpInterpolateAtOffset && at) {
        const Row offset = eval(at).rows[0];
        const Row steps = op(kFtoi, 2, {op(kRoundNi, 2, {op(kMul, 2, {offset, floatImm(16.0f)})})});
        where = op(kImin, 2, {op(kImax, 2, {steps, scalarImm(uint32_t(-8))}), scalarImm(7)});
    }
    // An element or a component picked at run time (an input array's
    // element, an element of an array of arrays, a vector's component):
    // the whole of what it is picked from is interpolated and the part the
    // index names kept (the first when none matches, as an index out of
    // range may give any).
    std::function<Val(TIntermTyped*)> interpolated = [&](TIntermTyped* node) {
        TIntermBinary* picked = node->getAsBinaryNode();
        if (picked && picked->getOp() == EOpIndexIndirect) {
            const TType& from = picked->getLeft()->getType();
            const Val whole = interpolated(picked->getLeft());
            const Row index = copy(eval(picked->getRight()).rows[0], 1);
            Val out;
            out.basic = whole.basic;
            if (!from.isArray() && !from.isMatrix()) {
                if (whole.rows.size() != 1) unsupported("interpolation of this component");
                Row c = component(whole.rows[0], 0);
                for (uint32_t k = 1; k < whole.rows[0].n; ++k)
                    c = op(kMovc, 1, {op(kIeq, 1, {index, scalarImm(k)}), component(whole.rows[0], k), c});
                out.rows.push_back(c);
                return out;
            }
            const uint32_t count =
                from.isArray() ? uint32_t(std::max(1, from.getOuterArraySize())) : uint32_t(from.getMatrixCols());
            if (whole.rows.empty() || whole.rows.size() % count) unsupported("interpolation of this element");
            const uint32_t rows = uint32_t(whole.rows.size() / count);
            for (uint32_t j = 0; j < rows; ++j) {
                Row e = whole.rows[j];
                for (uint32_t k = 1; k < count; ++k)
                    e = op(kMovc, e.n, {op(kIeq, 1, {index, scalarImm(k)}), whole.rows[k * rows + j], e});
                out.rows.push_back(e);
            }
            return out;
        }
        const Val v = eval(node);
        Val out;
        out.basic = v.basic;
        for (const Row& r : v.rows) {
            if (r.reg.type != kInput || r.reg.relative || r.reg.perVertex)
                unsupported("interpolation of a value that is not a fragment input read as it stands");
            usesModel5_ = true;
            if (o == EOpInterpolateAtCentroid)
                out.rows.push_back(op(kEvalCentroid, r.n, {r}));
            else
                out.rows.push_back(op(o == EOpInterpolateAtSample ? kEvalSampleIndex : kEvalSnapped, r.n, {r, where}));
        }
        return out;
    };
    return interpolated(interpolant);
}

// frexp of floats: the significand in [0.5, 1) with x's sign, and the
// exponent to the output argument; zero gives zero and 0. Read from the
// bits: the exponent field less 126, the field replaced by that of 0.5.
Val Writer::floatFrexp(const Row& x, TIntermTyped* exponentOut) {
    const uint32_t n = x.n;
    const Row zero = op(kIeq, n, {op(kAnd, n, {x, scalarImm(0x7FFFFFFFu)}), scalarImm(0)});
    const Row field = op(kAnd, n, {op(kUshr, n, {x, scalarImm(23)}), scalarImm(0xFFu)});
    Val e, significand;
    e.basic = EbtInt;
    significand.basic = EbtFloat;
    e.rows.push_back(op(kMovc, n, {zero, scalarImm(0), op(kIadd, n, {field, scalarImm(uint32_t(-126))})}));
    const Row replaced = op(kOr, n, {op(kAnd, n, {x, scalarImm(0x807FFFFFu)}), scalarImm(0x3F000000u)});
    significand.rows.push_back(op(kMovc, n, {zero, x, replaced}));
    if (!storeToMemory(exponentOut, e)) assign(eval(exponentOut), e);
    return significand;
}

// The half of one float, rounded to the nearest (ties to even), in the
// word's low 16 bits: a normal half from the float's bits, a subnormal one
// (and zero) as the integer |x| 2^24, infinity past the largest half, NaN
// kept NaN.
Row Writer::halfOf(const Row& x) {
    const Row magnitude = op(kAnd, 1, {x, scalarImm(0x7FFFFFFFu)});
    const Row sign = op(kAnd, 1, {op(kUshr, 1, {x, scalarImm(16)}), scalarImm(0x8000u)});
    // (|x| bits - (112 << 23) + 0xFFF + the lowest kept bit) >> 13.
    const Row odd = op(kAnd, 1, {op(kUshr, 1, {magnitude, scalarImm(13)}), scalarImm(1)});
    const Row biased = op(kIadd, 1, {op(kIadd, 1, {magnitude, scalarImm(0xC8000FFFu)}), odd});
    const Row normal = op(kUmin, 1, {op(kUshr, 1, {biased, scalarImm(13)}), scalarImm(0x7C00u)});
    Row ax = x;
    ax.abs = true;
    ax.neg = false;
    const Row small = op(kFtou, 1, {op(kRoundNe, 1, {op(kMul, 1, {ax, floatImm(16777216.0f)})})});
    Row h = op(kMovc, 1, {op(kUlt, 1, {magnitude, scalarImm(0x38800000u)}), small, normal});
    h = op(kMovc, 1, {op(kUlt, 1, {scalarImm(0x7F800000u), magnitude}), scalarImm(0x7E00u), h});
    return op(kOr, 1, {h, sign});
}

// The float of a half in a word's low 16 bits (the rest zero).
Row Writer::floatOfHalf(const Row& h) {
    const Row sign = op(kIshl, 1, {op(kAnd, 1, {h, scalarImm(0x8000u)}), scalarImm(16)});
    const Row rest = op(kIshl, 1, {op(kAnd, 1, {h, scalarImm(0x7FFFu)}), scalarImm(13)});
    const Row exponent = op(kAnd, 1, {h, scalarImm(0x7C00u)});
    // A normal half moves its exponent up by 127 - 15; the largest exponent
    // (infinity and NaN) becomes the float's; a subnormal is m 2^-24.
    const Row normal = op(kIadd, 1, {rest, scalarImm(0x38000000u)});
    const Row special = op(kOr, 1, {rest, scalarImm(0x7F800000u)});
    const Row subnormal =
        op(kMul, 1, {op(kUtof, 1, {op(kAnd, 1, {h, scalarImm(0x3FFu)})}), floatImm(5.9604644775390625e-8f)});
    Row bits = op(kMovc, 1, {op(kIeq, 1, {exponent, scalarImm(0x7C00u)}), special, normal});
    bits = op(kMovc, 1, {op(kIeq, 1, {exponent, scalarImm(0)}), subnormal, bits});
    return op(kOr, 1, {bits, sign});
}

// The geometric functions over vectors.
std::optional<Row> Writer::geometricBuiltin(TOperator o, const std::vector<Val>& args, uint32_t n) {
    auto a = [&](size_t k) -> const Row& { return args[k].rows[0]; };
    switch (o) {
    case EOpLength: return op(kSqrt, 1, {dot(a(0), a(0), a(0).n)});
    case EOpDistance: {
        Row b = a(1);
        b.neg = !b.neg;
        Row d = op(kAdd, a(0).n, {a(0), b});
        return op(kSqrt, 1, {dot(d, d, d.n)});
    }
    case EOpDot: return dot(a(0), a(1), a(0).n);
    case EOpCross: {
        auto sw = [&](const Row& r, uint8_t x, uint8_t y, uint8_t z) {
            Row s = r;
            s.swz[0] = r.swz[x];
            s.swz[1] = r.swz[y];
            s.swz[2] = r.swz[z];
            return s;
        };
        Row p = op(kMul, 3, {sw(a(0), 2, 0, 1), sw(a(1), 1, 2, 0)});
        p.neg = true;
        return op(kMad, 3, {sw(a(0), 1, 2, 0), sw(a(1), 2, 0, 1), p});
    }
    case EOpNormalize: {
        // A scalar's sign: 1.0 above zero, -1.0 below.
        if (a(0).n == 1)
            return op(kAdd, 1,
                      {op(kAnd, 1, {op(kLt, 1, {scalarImm(0), a(0)}), floatImm(1.0f)}),
                       op(kAnd, 1, {op(kLt, 1, {a(0), scalarImm(0)}), floatImm(-1.0f)})});
        return op(kMul, n, {a(0), op(kRsq, 1, {dot(a(0), a(0), a(0).n)})});
    }
    case EOpFaceForward: {
        Row nn = a(0);
        nn.neg = !nn.neg;
        return op(kMovc, n, {op(kLt, 1, {dot(a(2), a(1), n), scalarImm(0)}), a(0), nn});
    }
    case EOpReflect: {
        Row d = op(kMul, 1, {dot(a(1), a(0), n), floatImm(-2.0f)});
        return op(kMad, n, {d, a(1), a(0)});
    }
    case EOpRefract: {
        Row d = dot(a(1), a(0), n);
        Row eta = a(2);
        Row d2 = op(kMad, 1, {d, d, floatImm(-1.0f)});                       // d^2 - 1
        Row k = op(kMad, 1, {op(kMul, 1, {eta, eta}), d2, floatImm(1.0f)});  // 1 - eta^2 (1 - d^2)
        Row s = op(kMad, 1, {eta, d, op(kSqrt, 1, {k})});
        s.neg = true;
        Row r = op(kMad, n, {s, a(1), op(kMul, n, {eta, a(0)})});
        return op(kMovc, n, {op(kLt, 1, {k, scalarImm(0)}), scalarImm(0), r});
    }
    default: return std::nullopt;
    }
}

// The vector relational functions and the derivatives.
std::optional<Row> Writer::relationalBuiltin(TOperator o, const std::vector<Val>& args, TBasicType t, uint32_t n) {
    auto a = [&](size_t k) -> const Row& { return args[k].rows[0]; };
    switch (o) {
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual: return compare(o, a(0), a(1), t, n);
    case EOpAny: return reduce(kOr, a(0));
    case EOpAll: return reduce(kAnd, a(0));
    case EOpDPdx:
    case EOpDPdxFine:
    case EOpDPdxCoarse: return op(kDerivRtx, n, {a(0)});
    case EOpDPdy:
    case EOpDPdyFine:
    case EOpDPdyCoarse: return op(kDerivRty, n, {a(0)});
    case EOpFwidth:
    case EOpFwidthFine:
    case EOpFwidthCoarse: {
        Row x = op(kDerivRtx, n, {a(0)}), y = op(kDerivRty, n, {a(0)});
        x.abs = y.abs = true;
        return op(kAdd, n, {x, y});
    }
    default: return std::nullopt;
    }
}

// matrixCompMult and transpose: a row per column of the result.
Val Writer::matrixBuiltin(TOperator o, const std::vector<Val>& args, const TType& result) {
    Val v;
    v.basic = result.getBasicType();
    switch (o) {
    case EOpMul: {  // matrixCompMult
        for (size_t k = 0; k < args[0].rows.size(); ++k)
            v.rows.push_back(op(kMul, args[0].rows[k].n, {args[0].rows[k], args[1].rows[k]}));
        return v;
    }
    case EOpTranspose: {
        const Val& m = args[0];
        for (uint32_t c = 0; c < uint32_t(result.getMatrixCols()); ++c) {
            Row d = newRow(uint32_t(result.getMatrixRows()));
            for (uint32_t r = 0; r < d.n; ++r) {
                Row lane = d;
                lane.swz[0] = uint8_t(r);
                lane.n = 1;
                move(lane, component(m.rows[r], c));
            }
            v.rows.push_back(d);
        }
        return v;
    }
    default: unsupported("the built-in operation " + std::to_string(int(o)));
    }
}

// The determinant and the inverse of a square matrix, over its elements
// (float components or doubles): cofactor expansion along the first column,
// and the adjugate over the determinant.
Val Writer::squareMatrixBuiltin(TOperator o, const Val& m, bool isDouble) {
    std::vector<std::vector<Row>> e;  // e[column][row]
    if (isDouble) {
        const size_t count = doublesOf(m).size();
        const uint32_t order = count >= 16 ? 4 : count >= 9 ? 3 : 2;
        for (const Val& column : doubleColumns(m, order)) e.push_back(doublesOf(column));
    } else {
        for (const Row& column : m.rows) {
            e.emplace_back();
            for (uint32_t r = 0; r < column.n; ++r) e.back().push_back(component(column, r));
        }
    }
    const uint32_t size = uint32_t(e.size());
    auto negated = [&](const Row& x) {
        if (isDouble) return doubleNegate(x);
        Row y = x;
        y.neg = !y.neg;
        return y;
    };
    auto mul = [&](const Row& a, const Row& b) { return isDouble ? doubleOp(kDmul, 2, {a, b}) : op(kMul, 1, {a, b}); };
    auto add = [&](const Row& a, const Row& b) { return isDouble ? doubleOp(kDadd, 2, {a, b}) : op(kAdd, 1, {a, b}); };
    std::function<Row(const std::vector<uint32_t>&, const std::vector<uint32_t>&)> det =
        [&](const std::vector<uint32_t>& rows, const std::vector<uint32_t>& cols) -> Row {
        if (rows.size() == 1) return e[cols[0]][rows[0]];
        if (rows.size() == 2)
            return add(mul(e[cols[0]][rows[0]], e[cols[1]][rows[1]]),
                       negated(mul(e[cols[1]][rows[0]], e[cols[0]][rows[1]])));
        const std::vector<uint32_t> rest(cols.begin() + 1, cols.end());
        Row sum;
        for (size_t i = 0; i < rows.size(); ++i) {
            std::vector<uint32_t> minor = rows;
            minor.erase(minor.begin() + long(i));
            const Row term = mul(e[cols[0]][rows[i]], det(minor, rest));
            sum = i == 0 ? term : add(sum, i % 2 ? negated(term) : term);
        }
        return sum;
    };
    std::vector<uint32_t> all;
    for (uint32_t k = 0; k < size; ++k) all.push_back(k);
    const Row d = det(all, all);
    Val v;
    v.basic = isDouble ? EbtDouble : EbtFloat;
    if (o == EOpDeterminant) {
        v.rows.push_back(d);
        return v;
    }
    const Row inv = isDouble ? doubleDivide(doubleImm(1.0), d, 2) : op(kDiv, 1, {floatImm(1.0f), d});
    for (uint32_t c = 0; c < size; ++c) {
        std::vector<Row> column;
        for (uint32_t r = 0; r < size; ++r) {
            // Element (c, r) of the inverse: the cofactor of row c, column r.
            std::vector<uint32_t> rows = all, cols = all;
            rows.erase(rows.begin() + c);
            cols.erase(cols.begin() + r);
            const Row cof = mul(det(rows, cols), inv);
            column.push_back((r + c) % 2 ? negated(cof) : cof);
        }
        if (isDouble) {
            for (const Row& x : gatherDoubles(column).rows) v.rows.push_back(x);
        } else {
            v.rows.push_back(joinLanes(column));
        }
    }
    return v;
}

// The geometric functions of double vectors: each double a row of two.
Val Writer::doubleGeometric(TOperator o, const std::vector<Val>& args) {
    auto dot = [&](const std::vector<Row>& a, const std::vector<Row>& b) {
        Row sum = doubleOp(kDmul, 2, {a[0], b[0]});
        for (size_t k = 1; k < a.size(); ++k) sum = doubleOp(kDfma, 2, {a[k], b[k], sum});
        return sum;
    };
    const std::vector<Row> a = doublesOf(args[0]);
    std::vector<Row> out;
    switch (o) {
    case EOpCross: {
        const std::vector<Row> b = doublesOf(args[1]);
        for (uint32_t k = 0; k < 3; ++k) {
            const uint32_t i = (k + 1) % 3, j = (k + 2) % 3;
            out.push_back(doubleOp(kDfma, 2, {a[i], b[j], doubleNegate(doubleOp(kDmul, 2, {a[j], b[i]}))}));
        }
        break;
    }
    case EOpNormalize: {
        const Row length = doubleOp(kDsqrt, 2, {dot(a, a)});
        for (const Row& x : a) out.push_back(doubleDivide(x, length, 2));
        break;
    }
    case EOpFaceForward: {
        // N where dot(Nref, I) < 0, else -N.
        const Row less = doubleToLanes(kDlt, {dot(doublesOf(args[2]), doublesOf(args[1])), doubleImm(0.0)}, 2);
        for (const Row& x : a) out.push_back(op(kMovc, 2, {pairSelector(less), x, doubleNegate(x)}));
        break;
    }
    case EOpReflect: {
        // I - 2 dot(N, I) N
        const std::vector<Row> n = doublesOf(args[1]);
        const Row twice = doubleOp(kDmul, 2, {dot(n, a), doubleImm(-2.0)});
        for (size_t k = 0; k < a.size(); ++k) out.push_back(doubleOp(kDfma, 2, {twice, n[k], a[k]}));
        break;
    }
    case EOpRefract: {
        // k = 1 - eta^2 (1 - dot(N, I)^2); 0 where k < 0, else
        // eta I - (eta dot(N, I) + sqrt(k)) N.
        const std::vector<Row> n = doublesOf(args[1]);
        const Row eta = doublesOf(args[2])[0];
        const Row d = dot(n, a);
        const Row oneMinus = doubleOp(kDfma, 2, {doubleNegate(d), d, doubleImm(1.0)});
        const Row k = doubleOp(kDfma, 2, {doubleNegate(doubleOp(kDmul, 2, {eta, eta})), oneMinus, doubleImm(1.0)});
        const Row negative = doubleToLanes(kDlt, {k, doubleImm(0.0)}, 2);
        const Row root = doubleOp(kDsqrt, 2, {doubleOp(kDmax, 2, {k, doubleImm(0.0)})});
        const Row factor = doubleOp(kDfma, 2, {eta, d, root});
        for (size_t j = 0; j < a.size(); ++j) {
            const Row r = doubleOp(kDfma, 2, {eta, a[j], doubleNegate(doubleOp(kDmul, 2, {factor, n[j]}))});
            out.push_back(op(kMovc, 2, {pairSelector(negative), doubleImm(0.0), r}));
        }
        break;
    }
    case EOpOuterProduct: {
        // Column j: the first vector times double j of the second.
        Val v;
        v.basic = EbtDouble;
        for (const Row& r : doublesOf(args[1]))
            for (const Row& x : args[0].rows) v.rows.push_back(doubleOp(kDmul, x.n, {x, r}));
        return v;
    }
    default: unsupported("the double built-in operation " + std::to_string(int(o)));
    }
    return gatherDoubles(out);
}

Val Writer::doubleBuiltin(TOperator o, const std::vector<Val>& args, const TType& result) {
    Val v;
    v.basic = result.getBasicType();
    const Row& x0 = args[0].rows[0];
    // Argument j's row k (a double goes with every row).
    auto arg = [&](size_t j, size_t k) -> const Row& { return args[j].rows[args[j].rows.size() == 1 ? 0 : k]; };
    auto each = [&](auto&& f) {
        for (size_t k = 0; k < args[0].rows.size(); ++k) v.rows.push_back(f(arg(0, k), k, arg(0, k).n));
        return v;
    };
    switch (o) {
    case EOpAbs: return each([&](const Row& x, size_t, uint32_t) { return doubleAbs(x); });
    case EOpMin: return each([&](const Row& x, size_t k, uint32_t w) { return doubleOp(kDmin, w, {x, arg(1, k)}); });
    case EOpMax: return each([&](const Row& x, size_t k, uint32_t w) { return doubleOp(kDmax, w, {x, arg(1, k)}); });
    case EOpClamp:
        return each([&](const Row& x, size_t k, uint32_t w) {
            return doubleOp(kDmin, w, {doubleOp(kDmax, w, {x, arg(1, k)}), arg(2, k)});
        });
    case EOpSqrt: return each([&](const Row& x, size_t, uint32_t w) { return doubleOp(kDsqrt, w, {x}); });
    // The reciprocal square root and the sign go through single precision.
    case EOpInverseSqrt: return each([&](const Row& x, size_t, uint32_t w) { return doubleOp(kDrsq, w, {x}); });
    case EOpSign: return each([&](const Row& x, size_t, uint32_t w) { return doubleOp(kDsign, w, {x}); });
    case EOpFloor: return each([&](const Row& x, size_t, uint32_t w) { return doubleOp(kDroundNi, w, {x}); });
    case EOpCeil: return each([&](const Row& x, size_t, uint32_t w) { return doubleOp(kDroundPi, w, {x}); });
    case EOpTrunc: return each([&](const Row& x, size_t, uint32_t w) { return doubleOp(kDroundZ, w, {x}); });
    case EOpRound:
    case EOpRoundEven: return each([&](const Row& x, size_t, uint32_t w) { return doubleOp(kDroundNe, w, {x}); });
    case EOpFract:
        return each([&](const Row& x, size_t, uint32_t w) {
            return doubleOp(kDadd, w, {x, doubleNegate(doubleOp(kDroundNi, w, {x}))});
        });
    case EOpMod: return each([&](const Row& x, size_t k, uint32_t w) { return doubleOp(kDmod, w, {x, arg(1, k)}); });
    case EOpIsNan: {
        std::vector<Row> parts;
        for (const Row& d : args[0].rows) parts.push_back(doubleToLanes(kIsDNan, {d}, d.n));
        v.rows.push_back(joinLanes(parts));
        return v;
    }
    case EOpCross:
    case EOpNormalize:
    case EOpFaceForward:
    case EOpReflect:
    case EOpRefract:
    case EOpOuterProduct: return doubleGeometric(o, args);
    case EOpLdexp: {
        const std::vector<Row> xs = doublesOf(args[0]);
        std::vector<Row> out;
        for (size_t k = 0; k < xs.size(); ++k)
            out.push_back(doubleLdexp(xs[k], component(args[1].rows[0], uint32_t(k))));
        return gatherDoubles(out);
    }
    // Infinite: the magnitude equals +inf (NaN equals nothing).
    case EOpIsInf: {
        std::vector<Row> parts;
        for (const Row& d : args[0].rows)
            parts.push_back(doubleCompare(EOpEqual, doubleAbs(d), doubleImm(std::numeric_limits<double>::infinity())));
        v.rows.push_back(joinLanes(parts));
        return v;
    }
    // 1.0 where x is at least the edge, else 0.0 (x the second argument).
    case EOpStep:
        for (size_t k = 0; k < args[1].rows.size(); ++k) {
            const Row& x = args[1].rows[k];
            const Row ge = doubleCompare(EOpGreaterThanEqual, x, arg(0, k));
            v.rows.push_back(
                op(kMovc, x.n, {wordsSelector(ge, x.n), pairTwice(doubleImm(1.0)), pairTwice(doubleImm(0.0))}));
        }
        return v;
    // t * t * (3 - 2t) of t = (x - e0) / (e1 - e0) clamped to [0, 1].
    case EOpSmoothStep:
        for (size_t k = 0; k < args[2].rows.size(); ++k) {
            const Row& x = args[2].rows[k];
            const uint32_t w = x.n;
            const Row minusE0 = doubleNegate(arg(0, k));
            const Row t = doubleDivide(doubleOp(kDadd, w, {x, minusE0}), doubleOp(kDadd, w, {arg(1, k), minusE0}), w);
            const Row c = doubleOp(kDmin, w, {doubleOp(kDmax, w, {t, doubleImm(0.0)}), doubleImm(1.0)});
            const Row poly = doubleOp(kDfma, w, {c, doubleImm(-2.0), doubleImm(3.0)});
            v.rows.push_back(doubleOp(kDmul, w, {doubleOp(kDmul, w, {c, c}), poly}));
        }
        return v;
    case EOpDot: v.rows.push_back(doubleDot(args[0], args[1])); return v;
    case EOpLength: v.rows.push_back(doubleOp(kDsqrt, 2, {doubleDot(args[0], args[0])})); return v;
    case EOpDistance: {
        Val d;
        d.basic = EbtDouble;
        for (size_t k = 0; k < args[0].rows.size(); ++k)
            d.rows.push_back(doubleOp(kDadd, arg(0, k).n, {arg(0, k), doubleNegate(arg(1, k))}));
        v.rows.push_back(doubleOp(kDsqrt, 2, {doubleDot(d, d)}));
        return v;
    }
    case EOpMul:  // matrixCompMult
        return each([&](const Row& x, size_t k, uint32_t w) { return doubleOp(kDmul, w, {x, arg(1, k)}); });
    case EOpTranspose: {
        const uint32_t cols = uint32_t(result.getMatrixCols()), rows = uint32_t(result.getMatrixRows());
        const std::vector<Row> d = doublesOf(args[0]);  // `cols` doubles a column of the argument
        for (uint32_t c = 0; c < cols; ++c) {
            std::vector<Row> column;
            for (uint32_t r = 0; r < rows; ++r) column.push_back(d[size_t(r) * cols + c]);
            for (const Row& x : gatherDoubles(column).rows) v.rows.push_back(x);
        }
        return v;
    }
    case EOpFma:
        return each([&](const Row& x, size_t k, uint32_t w) { return doubleOp(kDfma, w, {x, arg(1, k), arg(2, k)}); });
    case EOpMix:
        if (args[2].basic == EbtBool) {
            // Each double from y where the selector is set.
            const Row sel = args[2].rows[0];
            return each([&](const Row& x, size_t k, uint32_t w) {
                Row pairs = sel;
                pairs.n = w;
                for (uint32_t c = 0; c < w; ++c) pairs.swz[c] = sel.swz[sel.n == 1 ? 0 : 2 * k + c / 2];
                return op(kMovc, w, {pairs, arg(1, k), x});
            });
        }
        return each([&](const Row& x, size_t k, uint32_t w) {
            const Row d = doubleOp(kDadd, w, {arg(1, k), doubleNegate(x)});
            return doubleOp(kDfma, w, {d, arg(2, k), x});
        });
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual: {
        std::vector<Row> parts;
        for (size_t k = 0; k < args[0].rows.size(); ++k) parts.push_back(doubleCompare(o, arg(0, k), arg(1, k)));
        v.rows.push_back(joinLanes(parts));
        return v;
    }
    // The two words of a double are its halves as they stand.
    case EOpPackDouble2x32:
    case EOpUnpackDouble2x32: v.rows.push_back(copy(x0, x0.n)); return v;
    default: unsupported("the double built-in operation " + std::to_string(int(o)));
    }
}

Val Writer::int64Builtin(TOperator o, const std::vector<Val>& args, const TType& result, TBasicType t) {
    Val v;
    v.basic = result.getBasicType();
    const bool isSigned = t == EbtInt64;
    auto arg = [&](size_t j, size_t k) -> const Row& { return args[j].rows[args[j].rows.size() == 1 ? 0 : k]; };
    auto each = [&](auto&& f) {
        for (size_t k = 0; k < args[0].rows.size(); ++k) v.rows.push_back(f(arg(0, k), k));
        return v;
    };
    switch (o) {
    // The words of a 64-bit integer are its halves as they stand, and
    // the bits of a double.
    case EOpPackInt2x32:
    case EOpPackUint2x32:
    case EOpUnpackInt2x32:
    case EOpUnpackUint2x32:
    case EOpDoubleBitsToInt64:
    case EOpDoubleBitsToUint64:
    case EOpInt64BitsToDouble:
    case EOpUint64BitsToDouble:
        for (const Row& r : args[0].rows) v.rows.push_back(copy(r, r.n));
        return v;
    case EOpAbs: return each([&](const Row& x, size_t) { return isSigned ? abs64(x) : x; });
    case EOpSign:
        return each([&](const Row& x, size_t) {
            const uint32_t m = x.n / 2;
            const Row negative = op(kIlt, m, {highWords(x), scalarImm(0)});
            const Row zero = compare64(EOpEqual, x, int64Imm(0), true);
            // The values as wide as the row: a row of two elements takes
            // each value twice (one-element immediates would leave the
            // second element's words unwritten).
            const auto wide = [&](uint64_t value) { return x.n == 4 ? pairTwice(int64Imm(value)) : int64Imm(value); };
            return select64(negative, wide(~uint64_t(0)), select64(zero, wide(0), wide(1)));
        });
    case EOpMin:
        return each([&](const Row& x, size_t k) { return select64(less64(arg(1, k), x, isSigned), arg(1, k), x); });
    case EOpMax:
        return each([&](const Row& x, size_t k) { return select64(less64(x, arg(1, k), isSigned), arg(1, k), x); });
    case EOpClamp:
        return each([&](const Row& x, size_t k) {
            const Row low = select64(less64(x, arg(1, k), isSigned), arg(1, k), x);
            return select64(less64(arg(2, k), low, isSigned), arg(2, k), low);
        });
    case EOpMix:
        if (args[2].basic != EbtBool) break;
        return each([&](const Row& x, size_t k) {
            const Row sel = args[2].rows[0];
            const uint32_t w = std::max(x.n, arg(1, k).n);
            Row pairs = sel;
            pairs.n = w;
            for (uint32_t c = 0; c < w; ++c) pairs.swz[c] = sel.swz[sel.n == 1 ? 0 : 2 * k + c / 2];
            return op(kMovc, w,
                      {pairs, arg(1, k).n < w ? pairTwice(arg(1, k)) : arg(1, k), x.n < w ? pairTwice(x) : x});
        });
    case EOpLessThan:
    case EOpGreaterThan:
    case EOpLessThanEqual:
    case EOpGreaterThanEqual:
    case EOpVectorEqual:
    case EOpVectorNotEqual: {
        std::vector<Row> parts;
        for (size_t k = 0; k < args[0].rows.size(); ++k) parts.push_back(compare64(o, arg(0, k), arg(1, k), isSigned));
        v.rows.push_back(joinLanes(parts));
        return v;
    }
    default: break;
    }
    unsupported("the 64-bit integer built-in operation " + std::to_string(int(o)));
}

Val Writer::builtin(TOperator o, const std::vector<Val>& args, const TType& result, TBasicType t) {
    if (is64BitInteger(t) || is64BitInteger(result.getBasicType())) return int64Builtin(o, args, result, t);
    if (o == EOpDeterminant || o == EOpMatrixInverse) return squareMatrixBuiltin(o, args[0], t == EbtDouble);
    if (t == EbtDouble || result.getBasicType() == EbtDouble) return doubleBuiltin(o, args, result);
    if (o == EOpMul || o == EOpTranspose) return matrixBuiltin(o, args, result);
    if (o == EOpOuterProduct) {
        // Column j: the first vector times component j of the second.
        Val v;
        v.basic = EbtFloat;
        const Row& c = args[0].rows[0];
        for (uint32_t j = 0; j < args[1].rows[0].n; ++j)
            v.rows.push_back(op(kMul, c.n, {c, component(args[1].rows[0], j)}));
        return v;
    }
    if (o == EOpMod) return arith(o, args[0], args[1], t, result);
    const uint32_t n = result.isMatrix() ? uint32_t(result.getMatrixRows()) : uint32_t(result.getVectorSize());
    std::optional<Row> row = angleBuiltin(o, args, n);
    if (!row) row = commonBuiltin(o, args, t, n);
    if (!row) row = integerBuiltin(o, args, t, n);
    if (!row) row = geometricBuiltin(o, args, n);
    if (!row) row = relationalBuiltin(o, args, t, n);
    if (!row && !args.empty()) row = packingBuiltin(o, args[0].rows[0]);
    if (!row) unsupported("the built-in operation " + std::to_string(int(o)));
    Val v;
    v.basic = result.getBasicType();
    v.rows.push_back(*row);
    return v;
}

// The resource dimension of a sampler type and the components of its
// address.
std::pair<uint32_t, uint32_t> resourceShape(const TSampler& sampler) {
    static const std::map<std::pair<int, bool>, std::pair<uint32_t, uint32_t>> kDims = {
        // (dimension, arrayed) to the resource dimension and the address components.
        {{Esd1D, false}, {kTexture1D, 1}},          {{Esd1D, true}, {kTexture1DArray, 2}},
        {{Esd2D, false}, {kTexture2D, 2}},          {{Esd2D, true}, {kTexture2DArray, 3}},
        {{Esd3D, false}, {kTexture3D, 3}},          {{EsdCube, false}, {kTextureCube, 3}},
        {{EsdCube, true}, {kTextureCubeArray, 4}},  {{EsdBuffer, false}, {kBuffer, 1}},
        {{EsdRect, false}, {kTextureRectangle, 2}},
    };
    // Multisample textures are read one sample at a time by texelFetch.
    static const std::map<bool, std::pair<uint32_t, uint32_t>> kMultisampleDims = {
        {false, {kTexture2DMS, 2}},
        {true, {kTexture2DMSArray, 3}},
    };
    if (sampler.isMultiSample()) {
        if (sampler.dim != Esd2D) unsupported("this sampler type");
        return kMultisampleDims.at(bool(sampler.arrayed));
    }
    auto dim = kDims.find({int(sampler.dim), bool(sampler.arrayed)});
    if (dim == kDims.end()) unsupported("this sampler type");
    return dim->second;
}

namespace {

// The texture function an offset form adds its texel offset to, and the
// argument that holds the offset (-1: the function takes none).
TOperator withoutOffset(TOperator o, const TIntermSequence& s, int* offsetArg) {
    switch (o) {
    case EOpTextureOffset: *offsetArg = 2; return EOpTexture;
    case EOpTextureProjOffset: *offsetArg = 2; return EOpTextureProj;
    case EOpTextureLodOffset: *offsetArg = 3; return EOpTextureLod;
    case EOpTextureProjLodOffset: *offsetArg = 3; return EOpTextureProjLod;
    case EOpTextureGradOffset: *offsetArg = 4; return EOpTextureGrad;
    case EOpTextureProjGradOffset: *offsetArg = 4; return EOpTextureProjGrad;
    // Rectangle and buffer fetches take no level before the offset.
    case EOpTextureFetchOffset: *offsetArg = s.size() > 3 ? 3 : 2; return EOpTextureFetch;
    default: *offsetArg = -1; return o;
    }
}

}  // namespace

Val Writer::evalTexture(TIntermAggregate* n) {
    const bool spreadWanted = spreadShadow_;
    spreadShadow_ = false;
    TIntermSequence& s = n->getSequence();
    int offsetArg = -1;
    const TOperator o = withoutOffset(n->getOp(), s, &offsetArg);
    // The offset, a constant expression, rides on the instruction.
    uint32_t offsetToken = 0;
    if (offsetArg >= 0) {
        const TIntermConstantUnion* c = s[size_t(offsetArg)]->getAsConstantUnion();
        if (!c) unsupported("a texel offset that is not a constant");
        int32_t k[3] = {0, 0, 0};
        for (int i = 0; i < c->getType().getVectorSize() && i < 3; ++i) {
            k[i] = c->getConstArray()[i].getIConst();
            if (k[i] < kMinTexelOffset || k[i] > kMaxTexelOffset) unsupported("a texel offset out of range");
        }
        offsetToken = texelOffsetToken(k[0], k[1], k[2]);
    }
    const TType& samplerType = s[0]->getAsTyped()->getType();
    const TSampler& sampler = samplerType.getSampler();
    // A sampler chosen at run time (an element of an array, a member of an
    // element of an array of structs): the plain, compare, level, gradient
    // and bias forms without offsets name the resource by the chosen slot,
    // and the back end tests it against each slot of the resource's
    // dimension; any other form samples each slot the sampler may name
    // behind a test of the one it names, as for images.
    const std::pair<uint32_t, uint32_t> found = resourceShape(sampler);
    const bool levelledForm = o == EOpTextureLod || o == EOpTextureProjLod;
    const bool gradedForm = o == EOpTextureGrad || o == EOpTextureProjGrad;
    const bool biasedForm = (o == EOpTexture || o == EOpTextureProj) && found.second != 4 && s.size() > 2;
    const bool backEndPicks =
        offsetArg < 0 && !sampler.isMultiSample() && sampler.dim != EsdBuffer &&
        (o == EOpTexture || o == EOpTextureProj || levelledForm || gradedForm) &&
        !(sampler.shadow && (levelledForm || gradedForm || (biasedForm && stage_ == Stage::Fragment)));
    uint32_t slot = 0;
    Row pickedSlot;
    bool picked = false;
    if (samplerElementSlot_ >= 0) {
        slot = uint32_t(samplerElementSlot_);
        samplerElementSlot_ = -1;  // a sampling inside the arguments names its own
    } else {
        const Row named = samplerOf(eval(s[0]->getAsTyped()));
        if (named.reg.relative && !backEndPicks)
            return eachSlot(named, [&](uint32_t c) {
                samplerElementSlot_ = int64_t(c);
                spreadShadow_ = spreadWanted;
                return evalTexture(n);
            });
        if (named.reg.relative) {
            if (named.reg.choices.empty()) unsupported("a sampler without a texture slot");
            pickedSlot = chosenSlot(named);
            picked = true;
            slot = named.reg.choices[0];
            const uint32_t ret = returnTypeOf(sampler);
            for (const uint32_t c : named.reg.choices) samplers_[c] = {found.first, ret, sampler.shadow};
        } else {
            slot = named.reg.index;
        }
    }
    const bool multisample = sampler.isMultiSample();
    if (!sampler.isCombined()) unsupported("this sampler type");
    // Buffer and multisample textures have no levels and no filtering.
    if ((multisample || sampler.dim == EsdBuffer) && o != EOpTextureFetch)
        unsupported("a read of a buffer or multisample texture other than texelFetch");
    const uint32_t address = found.second;
    const bool shadow = sampler.shadow;
    const uint32_t ret = sampler.type == EbtInt ? kReturnSint : sampler.type == EbtUint ? kReturnUint : kReturnFloat;
    samplers_[slot] = {found.first, ret, shadow};
    Row coords = eval(s[1]->getAsTyped()).rows[0];
    Row ref;
    bool hasRef = false;
    if (o == EOpTextureProj || o == EOpTextureProjLod || o == EOpTextureProjGrad) {
        // Divide by the last component; a shadow reference is divided too.
        Row q = component(coords, coords.n - 1);
        coords = op(kDiv, coords.n - 1, {coords, q});
    }
    if (o == EOpTextureGather || o == EOpTextureGatherOffset || o == EOpTextureGatherOffsets)
        return evalGather(n, slot, address, shadow, coords);
    if (shadow) {
        if (s.size() > 2 && address == 4 && o == EOpTexture) {
            ref = eval(s[2]->getAsTyped()).rows[0];
        } else {
            ref = component(coords, address == 4 ? 3 : std::max(address, 2u));
        }
        hasRef = true;
    }
    Row addr = coords;
    addr.n = address;
    Row resource = slotRow(kResource, slot);
    const Row samplerRow = slotRow(kSampler, slot);
    uint32_t extendedToken = offsetToken;
    if (picked) {
        // t[slot]: the picked slot as the relative part of the resource's
        // index, the dimension in an extended opcode token.
        resource = slotRow(kResource, 0);
        resource.reg.relative = true;
        resource.reg.relTemp = pickedSlot.reg.index;
        resource.reg.relComp = pickedSlot.swz[0];
        extendedToken = resourceDimensionToken(found.first);
    }
    const uint32_t n4 = 4;
    Row d = newRow(n4);
    std::vector<uint32_t> ops;
    // The old shadow functions (shadow2D and its kin) answer a vec4: the
    // comparison result as the texture's depth mode spreads it (luminance,
    // intensity, alpha), which the sampler gives in all four components.
    const bool spreadCompare = hasRef && (n->getType().getVectorSize() == 4 || spreadWanted);
    dstOperand(d.reg, hasRef && !spreadCompare ? 1 : 0xF, ops);
    uint8_t identity[4] = {0, 1, 2, 3};
    auto addSrc = [&](const Row& r) {
        uint8_t sw[4];
        identitySwizzle(r, r.n, sw);
        srcOperand(r, sw, ops);
    };
    uint32_t opcode = kSample;
    const bool levelled = o == EOpTextureLod || o == EOpTextureProjLod;
    const bool graded = o == EOpTextureGrad || o == EOpTextureProjGrad;
    // A bias follows the coordinates, or the offset where there is one.
    const bool biased =
        (o == EOpTexture || o == EOpTextureProj) && address != 4 && s.size() > (offsetArg >= 0 ? 3u : 2u);
    if (hasRef && (levelled || graded || (biased && stage_ == Stage::Fragment))) {
        // A depth compare at its own level, with a bias or with gradients:
        // the reference after the coordinates in the address operand (and,
        // with a bias, after the bias too).
        Row a = newRow(4);
        Row lanes = a;
        lanes.n = address;
        move(lanes, coords);
        for (uint32_t c = address; c < 4; ++c) {
            Row lane = a;
            lane.swz[0] = uint8_t(c);
            lane.n = 1;
            move(lane, c == std::max(address, 2u) ? ref : scalarImm(0));
        }
        addSrc(a);
        srcOperand(resource, identity, ops);
        srcOperand(samplerRow, identity, ops);
        if (graded) {
            addSrc(eval(s[2]->getAsTyped()).rows[0]);
            addSrc(eval(s[3]->getAsTyped()).rows[0]);
        } else {
            Row x = eval(s[levelled || offsetArg < 0 ? 2 : 3]->getAsTyped()).rows[0];
            uint8_t sw[4] = {x.swz[0], x.swz[0], x.swz[0], x.swz[0]};
            srcOperand(x, sw, ops);
            if (!levelled) {
                uint8_t rs[4] = {ref.swz[0], ref.swz[0], ref.swz[0], ref.swz[0]};
                srcOperand(ref, rs, ops);
            }
        }
        instruction(graded ? kSampleCD : levelled ? kSampleCL : kSampleCB, ops, 0, offsetToken);
    } else if (o == EOpTextureFetch) {
        // Integer address with the level in w.
        Row a = newRow(4);
        Row lanes = a;
        lanes.n = address;
        move(lanes, coords);
        // The lanes the address leaves read as zero.
        for (uint32_t c = address; c < 3; ++c) {
            Row zero = a;
            zero.swz[0] = uint8_t(c);
            zero.n = 1;
            move(zero, scalarImm(0));
        }
        Row w = a;
        w.swz[0] = 3;
        w.n = 1;
        // A multisample read's third argument is the sample, its own operand.
        const bool level = s.size() > 2 && !multisample && offsetArg != 2;
        move(w, level ? eval(s[2]->getAsTyped()).rows[0] : scalarImm(0));
        addSrc(a);
        srcOperand(resource, identity, ops);
        if (multisample) {
            Row sample = eval(s[2]->getAsTyped()).rows[0];
            uint8_t sw[4] = {sample.swz[0], sample.swz[0], sample.swz[0], sample.swz[0]};
            srcOperand(sample, sw, ops);
        }
        instruction(multisample ? kLdMs : kLd, ops, 0, offsetToken);
    } else {
        // An integer texture samples as any other: the chip takes the nearest
        // texel through the wrap and returns its integers as they are (GL
        // gives an integer texture no filtering).
        addSrc(addr);
        srcOperand(resource, identity, ops);
        srcOperand(samplerRow, identity, ops);
        if (hasRef) {
            opcode = (o == EOpTextureLod || o == EOpTextureProjLod) ? kSampleCLz : kSampleC;
            if (opcode == kSampleC && stage_ != Stage::Fragment) opcode = kSampleCLz;
            uint8_t sw[4] = {ref.swz[0], ref.swz[0], ref.swz[0], ref.swz[0]};
            srcOperand(ref, sw, ops);
        } else if (o == EOpTextureLod || o == EOpTextureProjLod) {
            opcode = kSampleL;
            Row lod = eval(s[2]->getAsTyped()).rows[0];
            uint8_t sw[4] = {lod.swz[0], lod.swz[0], lod.swz[0], lod.swz[0]};
            srcOperand(lod, sw, ops);
        } else if (o == EOpTextureGrad || o == EOpTextureProjGrad) {
            opcode = kSampleD;
            addSrc(eval(s[2]->getAsTyped()).rows[0]);
            addSrc(eval(s[3]->getAsTyped()).rows[0]);
        } else if ((o == EOpTexture || o == EOpTextureProj) && s.size() > (offsetArg >= 0 ? 3u : 2u)) {
            opcode = kSampleB;
            Row bias = eval(s[offsetArg >= 0 ? 3 : 2]->getAsTyped()).rows[0];
            uint8_t sw[4] = {bias.swz[0], bias.swz[0], bias.swz[0], bias.swz[0]};
            srcOperand(bias, sw, ops);
        } else if (o != EOpTexture && o != EOpTextureProj) {
            unsupported("this texture function");
        } else if (stage_ != Stage::Fragment) {
            // No derivatives outside fragment shaders: the base level.
            opcode = kSampleL;
            srcOperand(floatImm(0.0f), identity, ops);
        }
        instruction(opcode, ops, 0, extendedToken);
    }
    Val v;
    v.basic = n->getType().getBasicType();
    const uint32_t want = uint32_t(n->getType().getVectorSize());
    if (hasRef && !spreadCompare) {
        Row x = d;
        x.n = 1;
        v.rows.push_back(want == 1 ? x : copy(x, want));
    } else if (spreadCompare) {
        d.n = 4;
        v.rows.push_back(d);
    } else {
        d.n = want;
        v.rows.push_back(d);
    }
    return v;
}

// textureGather and textureGatherOffset: gather4 of the component the
// sampler operand's first selector names (a constant argument, else x),
// gather4_c of a shadow sampler with its reference (component x compared);
// an offset, constant or not, goes as the offset operand of gather4_po
// after the resource and sampler (and the reference), as the back end
// reads the GL forms. textureGatherOffsets gathers once per offset and
// keeps texel (i0, j0) of each.
Val Writer::evalGather(TIntermAggregate* n, uint32_t slot, uint32_t address, bool shadow, const Row& coords) {
    TIntermSequence& s = n->getSequence();
    const bool spread = n->getOp() == EOpTextureGatherOffsets;
    const bool withOffset = n->getOp() == EOpTextureGatherOffset || spread;
    size_t next = 2;
    Row ref;
    if (shadow) ref = eval(s[next++]->getAsTyped()).rows[0];
    Row offset;
    std::vector<Row> offsets;
    if (spread) {
        offsets = eval(s[next++]->getAsTyped()).rows;
        if (offsets.size() != 4) unsupported("textureGatherOffsets without four offsets");
    } else if (withOffset) {
        offset = eval(s[next++]->getAsTyped()).rows[0];
    }
    uint32_t comp = 0;
    if (!shadow && next < s.size()) {
        TIntermConstantUnion* c = s[next]->getAsTyped()->getAsConstantUnion();
        if (!c) unsupported("a gather component that is not a constant");
        comp = uint32_t(c->getConstArray()[0].getIConst()) & 3;
    }
    if (spread) {
        // Texel (i0, j0) of the footprint each offset moves: component w of
        // a gather with that offset.
        Val v;
        v.basic = n->getType().getBasicType();
        v.rows.push_back(newRow(4));
        for (uint32_t k = 0; k < 4; ++k) {
            const Row one = gatherOnce(slot, address, shadow, coords, ref, comp, &offsets[k]);
            Row lane = v.rows[0];
            lane.swz[0] = uint8_t(k);
            lane.n = 1;
            move(lane, component(one, 3));
        }
        return v;
    }
    Val v;
    v.basic = n->getType().getBasicType();
    v.rows.push_back(gatherOnce(slot, address, shadow, coords, ref, comp, withOffset ? &offset : nullptr));
    return v;
}

Row Writer::gatherOnce(uint32_t slot, uint32_t address, bool shadow, const Row& coords, const Row& ref, uint32_t comp,
                       const Row* offsetRow) {
    const bool withOffset = offsetRow != nullptr;
    uint8_t sw[4];
    Row addr = coords;
    addr.n = address;
    const Row resource = slotRow(kResource, slot);
    Row d = newRow(4);
    std::vector<uint32_t> ops;
    dstOperand(d.reg, 0xF, ops);
    identitySwizzle(addr, addr.n, sw);
    srcOperand(addr, sw, ops);
    const uint8_t identity[4] = {0, 1, 2, 3};
    srcOperand(resource, identity, ops);
    // The sampler operand with four components, each selecting the
    // gathered one.
    const uint32_t selection = comp | comp << 2 | comp << 4 | comp << 6;
    ops.push_back(operandToken(kFourComponents, kModeSwizzle, selection, kSampler, 1));
    ops.push_back(slot);
    if (shadow) {
        const uint8_t r[4] = {ref.swz[0], ref.swz[0], ref.swz[0], ref.swz[0]};
        srcOperand(ref, r, ops);
    }
    if (withOffset) {
        identitySwizzle(*offsetRow, offsetRow->n, sw);
        srcOperand(*offsetRow, sw, ops);
        usesModel5_ = true;
    }
    if (shadow && !withOffset) usesModel5_ = true;
    instruction(withOffset ? (shadow ? kGather4PoC : kGather4Po) : (shadow ? kGather4C : kGather4), ops);
    d.n = 4;
    return d;
}

// textureSize and textureQueryLevels: resinfo of the level (0 for the
// textures without levels), its unsigned result read as the integers GLSL
// returns: the sizes in x, y and z (layers of arrays), the level count in w.
// A buffer texture has one size, its texel count, and no levels.
Val Writer::evalTextureQuery(TOperator o, TIntermTyped* samplerNode, TIntermTyped* lodNode, const TType& type) {
    const TSampler& sampler = samplerNode->getType().getSampler();
    if (!sampler.isCombined()) unsupported("this sampler type");
    const Row named = samplerOf(eval(samplerNode));
    const Row level = lodNode && sampler.dim != EsdBuffer ? copy(component(eval(lodNode).rows[0], 0), 1) : scalarImm(0);
    return eachSlot(named, [&](uint32_t slot) { return textureQueryAt(o, sampler, slot, level, type); });
}

Val Writer::textureQueryAt(TOperator o, const TSampler& sampler, uint32_t slot, const Row& level, const TType& type) {
    if (!samplers_.count(slot)) samplers_[slot] = {resourceShape(sampler).first, returnTypeOf(sampler), sampler.shadow};
    const Row resource = slotRow(kResource, slot);
    Row d = newRow(4);
    std::vector<uint32_t> ops;
    dstOperand(d.reg, 0xF, ops);
    const uint8_t levelSwizzle[4] = {level.swz[0], level.swz[0], level.swz[0], level.swz[0]};
    srcOperand(level, levelSwizzle, ops);
    const uint8_t identity[4] = {0, 1, 2, 3};
    srcOperand(resource, identity, ops);
    instruction(kResinfo, ops, kResinfoUint);
    Val v;
    v.basic = type.getBasicType();
    if (o == EOpTextureQueryLevels) {
        v.rows.push_back(component(d, 3));
    } else {
        d.n = uint32_t(type.getVectorSize());
        v.rows.push_back(d);
    }
    return v;
}

// textureQueryLOD: lod of the coordinates, the level the sampler would
// read (its range and mip filter applied) in x, the level the coordinates'
// derivatives give (with the sampler's bias) in y.
Val Writer::evalLevelOfDetail(TIntermAggregate* n) {
    TIntermSequence& s = n->getSequence();
    const TSampler& sampler = s[0]->getAsTyped()->getType().getSampler();
    if (!sampler.isCombined() || sampler.isMultiSample() || sampler.dim == EsdBuffer || sampler.dim == EsdRect)
        unsupported("the level of detail of this sampler type");
    if (stage_ != Stage::Fragment) unsupported("the level of detail outside fragment shaders");
    const Row named = samplerOf(eval(s[0]->getAsTyped()));
    const Row coords = eval(s[1]->getAsTyped()).rows[0];
    return eachSlot(named, [&](uint32_t slot) {
        if (!samplers_.count(slot))
            samplers_[slot] = {resourceShape(sampler).first, returnTypeOf(sampler), sampler.shadow};
        Row d = newRow(2);
        std::vector<uint32_t> ops;
        dstOperand(d.reg, 0x3, ops);
        uint8_t sw[4];
        identitySwizzle(coords, coords.n, sw);
        srcOperand(coords, sw, ops);
        const uint8_t identity[4] = {0, 1, 2, 3};
        srcOperand(slotRow(kResource, slot), identity, ops);
        srcOperand(slotRow(kSampler, slot), identity, ops);
        instruction(kLod, ops);
        Val v;
        v.basic = EbtFloat;
        v.rows.push_back(d);
        return v;
    });
}

// textureSamples and imageSamples: the sample count of the texture slot or
// image view, as an unsigned integer.
Val Writer::evalSampleCount(TIntermTyped* samplerNode) {
    const TType& type = samplerNode->getType();
    const TSampler& sampler = type.getSampler();
    Val sv = eval(samplerNode);
    if (sv.rows.empty()) unsupported("dynamic indexing of samplers");
    if (!type.isImage()) {
        if (!sampler.isCombined()) unsupported("this sampler type");
        return eachSlot(samplerOf(sv), [&](uint32_t slot) {
            if (!samplers_.count(slot))
                samplers_[slot] = {resourceShape(sampler).first, returnTypeOf(sampler), sampler.shadow};
            return sampleCountOf(slotRow(kResource, slot));
        });
    }
    if (sv.rows[0].reg.relative) unsupported("dynamic indexing of images");
    Row source;
    source.reg = sv.rows[0].reg;
    return sampleCountOf(source);
}

Val Writer::sampleCountOf(const Row& source) {
    Row d = newRow(1);
    std::vector<uint32_t> ops;
    dstOperand(d.reg, 0x1, ops);
    const uint8_t identity[4] = {0, 1, 2, 3};
    srcOperand(source, identity, ops);
    instruction(kSampleInfo, ops, kSampleInfoUint);
    usesModel5_ = true;
    Val v;
    v.basic = EbtInt;
    v.rows.push_back(d);
    return v;
}

// imageSize: the image view's size (width, height, then the depth or the
// layers; the cubes of a cube array) as signed integers, as many as the
// result has.
Val Writer::evalImageSize(TIntermTyped* imageNode, const TType& type) {
    Val iv = eval(imageNode);
    if (iv.rows.empty() || iv.rows[0].reg.relative) unsupported("dynamic indexing of images");
    Row view;
    view.reg = iv.rows[0].reg;
    Row d = newRow(4);
    std::vector<uint32_t> ops;
    dstOperand(d.reg, 0xF, ops);
    const uint8_t zero[4] = {0, 0, 0, 0};
    srcOperand(scalarImm(0), zero, ops);
    const uint8_t identity[4] = {0, 1, 2, 3};
    srcOperand(view, identity, ops);
    instruction(kResinfo, ops, kResinfoUint);
    Val v;
    v.basic = EbtInt;
    d.n = uint32_t(type.getVectorSize());
    v.rows.push_back(d);
    return v;
}

Val Writer::evalCall(TIntermAggregate* n) {
    // The spread of a shadow comparison: the sample itself answers it.
    const std::string spread = std::string(kSpreadShadowFunction) + "(";
    if (n->getName().compare(0, spread.size(), spread.c_str()) == 0 && n->getSequence().size() == 1) {
        TIntermAggregate* sample = n->getSequence()[0]->getAsAggregate();
        if (sample && sample->getOp() == EOpTexture) {
            spreadShadow_ = true;
            Val v = eval(sample);
            spreadShadow_ = false;
            v.basic = EbtFloat;
            return v;
        }
    }
    auto it = functions_.find(n->getName());
    if (it == functions_.end()) unsupported("a call of a function without a body");
    if (active_.count(n->getName())) unsupported("recursion");
    if (body_.size() > kMostInlinedWords)
        unsupported("calls inlined past " + std::to_string(kMostInlinedWords) + " code words");
    TIntermAggregate* fn = it->second;
    TIntermAggregate* params = fn->getSequence()[0]->getAsAggregate();
    TIntermSequence& args = n->getSequence();
    // Arguments are evaluated before any parameter is written, since a
    // nested call of the same function shares its parameter registers.
    std::vector<Val> values(args.size());
    std::vector<Val> outs(args.size());
    std::vector<std::pair<long long, Access>> counters;
    for (size_t k = 0; k < args.size(); ++k) {
        const TStorageQualifier q = params->getSequence()[k]->getAsTyped()->getQualifier().storage;
        if (args[k]->getAsTyped()->getBasicType() == EbtAtomicUint) {
            Access c;
            c.memory = Memory::Storage;
            counterAccess(args[k]->getAsTyped(), &c);
            if (c.dynamic) c.dyn = copy(c.dyn, 1);
            counters.emplace_back(params->getSequence()[k]->getAsSymbolNode()->getId(), c);
            continue;
        }
        Val a = eval(args[k]->getAsTyped());
        if (q == EvqOut || q == EvqInOut) outs[k] = a;
        if (q != EvqOut) values[k] = copyVal(a);
    }
    for (size_t k = 0; k < args.size(); ++k) {
        TIntermSymbol* p = params->getSequence()[k]->getAsSymbolNode();
        if (values[k].rows.empty()) continue;
        // An image parameter names the argument's views.
        if (p->getType().isImage()) {
            for (const Row& r : values[k].rows)
                if (r.reg.type != kUav || r.reg.relative) unsupported("an image chosen at run time");
            places_[p->getId()] = values[k];
            continue;
        }
        if (!holdsSamplers(p->getType())) {
            assign(place(p), values[k]);
            continue;
        }
        // A parameter that is or holds samplers names the argument's: its
        // other members are copied.
        Val param = place(p);
        if (param.rows.size() != values[k].rows.size()) unsupported("an assignment between differently shaped values");
        for (size_t j = 0; j < param.rows.size(); ++j) {
            if (values[k].rows[j].reg.type == kSampler)
                param.rows[j] = values[k].rows[j];
            else
                store(param.rows[j], values[k].rows[j]);
        }
        places_[p->getId()] = param;
    }
    Val result;
    const bool isVoid = n->getType().getBasicType() == EbtVoid;
    if (!isVoid) result = tempsFor(n->getType(), false);
    active_.insert(n->getName());
    for (const auto& c : counters) counterParams_[c.first] = c.second;
    inlineBody(fn, isVoid ? nullptr : &result);
    active_.erase(n->getName());
    for (size_t k = 0; k < args.size(); ++k)
        if (!outs[k].rows.empty()) {
            Val value = place(params->getSequence()[k]->getAsSymbolNode());
            if (!storeToMemory(args[k]->getAsTyped(), value)) assign(outs[k], value);
        }
    return result;
}

// ---- Buffers and shared memory.

// Whether an access chain (elements, members, swizzles) indexes at run
// time anywhere.
bool Writer::indexedAtRunTime(TIntermTyped* n) const {
    while (TIntermBinary* b = n->getAsBinaryNode()) {
        if (b->getOp() == EOpIndexIndirect) return true;
        n = b->getLeft();
    }
    return false;
}

// The block or shared variable an access chain (members and elements, no
// swizzle) starts from; null for any other chain.
TIntermSymbol* Writer::memoryRoot(TIntermTyped* n) const {
    while (TIntermBinary* b = n->getAsBinaryNode()) {
        const TOperator o = b->getOp();
        if (o != EOpIndexDirect && o != EOpIndexIndirect && o != EOpIndexDirectStruct) return nullptr;
        n = b->getLeft();
    }
    TIntermSymbol* s = n->getAsSymbolNode();
    if (!s) return nullptr;
    const TStorageQualifier q = s->getQualifier().storage;
    if (q == EvqShared) return s;
    if ((q == EvqUniform || q == EvqBuffer) && s->getBasicType() == EbtBlock) return s;
    return nullptr;
}

void Writer::addDynamic(Access* a, TIntermTyped* indexNode, uint32_t stride) {
    Row i = eval(indexNode).rows[0];
    i = component(i, 0);
    if (a->memory == Memory::Uniform) {
        // Constant buffers are indexed by 16-byte elements, which std140
        // strides of arrays and matrix columns always are.
        if (stride % 16)
            unsupported("a uniform block member indexed at run time with a stride of " + std::to_string(stride) +
                        " bytes");
        stride /= 16;
    }
    Row term = stride == 1 ? copy(i, 1) : op2(kImul, false, 1, {i, scalarImm(stride)});
    a->dyn = a->dynamic ? op(kIadd, 1, {a->dyn, term}) : term;
    a->dynamic = true;
}

Writer::Access Writer::access(TIntermTyped* n) {
    if (TIntermSymbol* s = n->getAsSymbolNode()) {
        Access a;
        const TType& type = s->getType();
        const TQualifier& q = type.getQualifier();
        a.type = &type;
        if (q.storage == EvqShared) {
            a.memory = Memory::Shared;
            a.packing = Packing::Std430;
            auto it = shared_.find(s->getId());
            if (it == shared_.end()) {
                it = shared_.emplace(s->getId(), uint32_t(sharedBytes_.size())).first;
                sharedBytes_.push_back(layoutOf(type, Packing::Std430, false).size);
            }
            a.reg = it->second;
            return a;
        }
        const std::string block = type.getTypeName().c_str();
        const std::map<std::string, BufferPlace>& places =
            q.storage == EvqBuffer ? layout_.storageBlock : layout_.stageUniformBlock[int(stage_)];
        auto it = places.find(block);
        if (it == places.end()) unsupported("the block " + block);
        a.memory = q.storage == EvqBuffer ? Memory::Storage : Memory::Uniform;
        a.reg = it->second.reg;
        a.count = it->second.count;
        a.blockEnd = a.reg + a.count;
        a.packing = packingOf(q);
        a.rowMajor = q.layoutMatrix == ElmRowMajor;
        if (a.memory == Memory::Uniform && !type.isArray()) blockBuffers_[a.reg] = (it->second.size + 15) / 16;
        if (a.memory == Memory::Uniform && type.isArray())
            for (uint32_t k = 0; k < a.count; ++k) blockBuffers_[a.reg + k] = (it->second.size + 15) / 16;
        return a;
    }
    TIntermBinary* b = n->getAsBinaryNode();
    TIntermTyped* l = b->getLeft();
    const TType& lt = l->getType();
    Access a = access(l);
    if (b->getOp() == EOpIndexDirectStruct) {
        const int m = constantIndex(b->getRight());
        const TType& member = *(*lt.getStruct())[size_t(m)].type;
        a.offset += memberOffsets(lt, a.packing, a.rowMajor)[size_t(m)];
        a.rowMajor = rowMajorOf(member, a.rowMajor);
    } else {
        const int k = constantIndex(b->getRight());
        if (lt.getBasicType() == EbtBlock && lt.isArray()) {
            // An element of an array of blocks is a buffer of its own; the
            // elements of arrays of arrays follow one another, the last
            // index running fastest.
            const TType inner(lt, 0);
            const uint32_t stride = inner.isArray() ? uint32_t(std::max(1, inner.getCumulativeArraySize())) : 1;
            if (k < 0) {
                const Row i = component(eval(b->getRight()).rows[0], 0);
                const Row term = stride == 1 ? copy(i, 1) : op2(kImul, false, 1, {i, scalarImm(stride)});
                a.block = a.blockDynamic ? op(kIadd, 1, {a.block, term}) : term;
                a.blockDynamic = true;
            } else {
                if (k >= std::max(1, lt.getOuterArraySize()))
                    unsupported("an element past the end of an array of blocks");
                a.reg += uint32_t(k) * stride;
            }
        } else if (lt.isArray()) {
            const uint32_t stride = layoutOf(lt, a.packing, a.rowMajor).stride;
            if (k >= 0)
                a.offset += uint32_t(k) * stride;
            else
                addDynamic(&a, b->getRight(), stride);
        } else if (lt.isMatrix()) {
            const uint32_t stride = layoutOf(lt, a.packing, a.rowMajor).stride;
            if (a.rowMajor) {
                // Column k of a row-major matrix: one word of each row.
                if (k < 0) unsupported("a row-major matrix indexed at run time");
                a.offset += uint32_t(k) * wordBytes(lt);
                a.step = stride;
            } else if (k >= 0) {
                a.offset += uint32_t(k) * stride;
            } else {
                addDynamic(&a, b->getRight(), stride);
            }
        } else {
            if (k < 0) unsupported("a vector in a buffer indexed at run time");
            a.offset += uint32_t(k) * (a.step ? a.step : wordBytes(lt));
            a.step = 0;
        }
    }
    a.type = &n->getType();
    return a;
}

std::vector<LeafRow> Writer::leaves(const Access& a) const {
    std::vector<LeafRow> rows;
    if (a.step)
        rows.push_back({a.offset, uint32_t(a.type->getVectorSize()), a.step, a.type->getBasicType() == EbtBool,
                        isWide(a.type->getBasicType())});
    else
        leafRows(*a.type, a.packing, a.rowMajor, a.offset, &rows);
    return rows;
}

// The byte address of a word: the constant offset plus the run-time part.
Row Writer::address(const Access& a, uint32_t offset) {
    if (!a.dynamic) return scalarImm(offset);
    return offset ? op(kIadd, 1, {a.dyn, scalarImm(offset)}) : a.dyn;
}

// n consecutive words from a buffer or shared memory.
Row Writer::loadWords(const Access& a, uint32_t offset, uint32_t n) {
    Row d = newRow(n);
    std::vector<uint32_t> ops;
    dstOperand(d.reg, maskOf(n), ops);
    const Row addr = address(a, offset);
    const uint8_t x[4] = {addr.swz[0], addr.swz[0], addr.swz[0], addr.swz[0]};
    srcOperand(addr, x, ops);
    Row mem;
    mem.reg = memoryReg(a);
    const uint8_t identity[4] = {0, 1, 2, 3};
    srcOperand(mem, identity, ops);
    instruction(kLdRaw, ops);
    return d;
}

// An access to the element of an array of blocks that a run-time index
// names: each element is a buffer of its own, so the access is written for
// each behind a test of the index (an index past the end reads zeros and
// writes nothing).
template <typename Body>
Val Writer::eachBlock(const Access& a, Val result, Body body) {
    for (const Row& r : result.rows) move(r, scalarImm(0));
    for (uint32_t e = 0; a.reg + e < a.blockEnd; ++e) {
        Access one = a;
        one.blockDynamic = false;
        one.reg = a.reg + e;
        ifTest(op(kIeq, 1, {a.block, scalarImm(e)}), true);
        const Val v = body(one);
        if (!result.rows.empty()) assign(result, v);
        instruction(kEndif, {});
    }
    return result;
}

// One double (or 64-bit integer) of a buffer or shared memory, its two
// words read together.
Row Writer::loadDouble(const Access& a, uint32_t offset) {
    if (a.memory != Memory::Uniform) return loadWords(a, offset, 2);
    Row r;
    r.reg.type = kConstantBuffer;
    r.reg.bank = a.reg;
    r.reg.index = offset / 16;
    if (a.dynamic) {
        r.reg.relative = true;
        r.reg.relTemp = a.dyn.reg.index;
        r.reg.relComp = a.dyn.swz[0];
        relativeBuffers_.insert(a.reg);
    }
    const uint32_t first = (offset % 16) / 4;
    r.swz[0] = uint8_t(first);
    r.swz[1] = uint8_t(std::min(3u, first + 1));
    r.n = 2;
    return copy(r, 2);
}

Val Writer::load(const Access& a) {
    if (a.blockDynamic) return eachBlock(a, tempsFor(*a.type, false), [&](const Access& one) { return load(one); });
    Val v;
    v.basic = a.type->getBasicType();
    for (const LeafRow& leaf : leaves(a)) {
        if (leaf.wide) {
            // Each vector (or matrix column) of doubles or 64-bit integers
            // gathered into rows of two, as they are held; in a struct too.
            std::vector<Row> doubles;
            for (uint32_t c = 0; c < leaf.components; ++c)
                doubles.push_back(loadDouble(a, leaf.offset + c * leaf.step));
            for (const Row& r : gatherDoubles(doubles).rows) v.rows.push_back(r);
            continue;
        }
        Row r;
        if (a.memory == Memory::Uniform && leaf.step == 4) {
            // A vector of a constant buffer: its element, its first
            // component and a swizzle from there.
            const uint32_t first = (leaf.offset % 16) / 4;
            if (first + leaf.components > 4) unsupported("a uniform block member that crosses a 16-byte boundary");
            r.reg.type = kConstantBuffer;
            r.reg.bank = a.reg;
            r.reg.index = leaf.offset / 16;
            if (a.dynamic) {
                r.reg.relative = true;
                r.reg.relTemp = a.dyn.reg.index;
                r.reg.relComp = a.dyn.swz[0];
                relativeBuffers_.insert(a.reg);
            }
            for (uint32_t c = 0; c < 4; ++c) r.swz[c] = uint8_t(std::min(3u, first + c));
            r.n = leaf.components;
        } else if (a.memory == Memory::Uniform) {
            // A column of a row-major matrix: each component from its own
            // element.
            r = newRow(leaf.components);
            for (uint32_t c = 0; c < leaf.components; ++c) {
                Row word;
                const uint32_t at = leaf.offset + c * leaf.step;
                word.reg.type = kConstantBuffer;
                word.reg.bank = a.reg;
                word.reg.index = at / 16;
                if (a.dynamic) {
                    word.reg.relative = true;
                    word.reg.relTemp = a.dyn.reg.index;
                    word.reg.relComp = a.dyn.swz[0];
                    relativeBuffers_.insert(a.reg);
                }
                word.swz[0] = uint8_t((at % 16) / 4);
                word.n = 1;
                Row lane = r;
                lane.swz[0] = uint8_t(c);
                lane.n = 1;
                move(lane, word);
            }
        } else if (leaf.step == 4) {
            r = loadWords(a, leaf.offset, leaf.components);
        } else {
            r = newRow(leaf.components);
            for (uint32_t c = 0; c < leaf.components; ++c) {
                Row lane = r;
                lane.swz[0] = uint8_t(c);
                lane.n = 1;
                move(lane, loadWords(a, leaf.offset + c * leaf.step, 1));
            }
        }
        // Booleans are stored as 0 and 1 and held as 0 and all bits set; a
        // boolean member of a struct or array read whole is converted too.
        if (leaf.boolean) r = op(kIne, r.n, {r, scalarImm(0)});
        v.rows.push_back(r);
    }
    return v;
}

void Writer::storeWords(const Access& a, uint32_t offset, const Row& given, uint32_t n) {
    // The back end stores as many words as the highest component the
    // value's swizzle names, counted from x: a value read from further on in
    // its register (the second double of a row), or the four words of an
    // immediate, is moved to the front of a row of its own first, so that
    // the words after it are left as they are.
    bool front = given.reg.type != kImmediate || n == 4;
    for (uint32_t c = 0; c < std::min(n, given.n); ++c) front = front && given.swz[c] == c;
    const Row value = front ? given : copy(given, n);
    std::vector<uint32_t> ops;
    const Reg mem = memoryReg(a);
    dstOperand(mem, maskOf(n), ops);
    const Row addr = address(a, offset);
    const uint8_t x[4] = {addr.swz[0], addr.swz[0], addr.swz[0], addr.swz[0]};
    srcOperand(addr, x, ops);
    uint8_t sw[4];
    identitySwizzle(value, n, sw);
    srcOperand(value, sw, ops);
    instruction(kStoreRaw, ops);
}

void Writer::store(const Access& a, const Val& v) {
    if (a.memory == Memory::Uniform) unsupported("a write to a uniform block");
    if (a.blockDynamic) {
        eachBlock(a, Val(), [&](const Access& one) {
            store(one, v);
            return Val();
        });
        return;
    }
    // The value's rows in the order of the leaves: one a 32-bit vector, one
    // or two (rows of two doubles) a vector of doubles or 64-bit integers.
    size_t next = 0;
    for (const LeafRow& leaf : leaves(a)) {
        if (leaf.wide) {
            const size_t held = (leaf.components + 1) / 2;
            if (next + held > v.rows.size()) unsupported("an assignment between differently shaped values");
            Val part;
            part.rows.assign(v.rows.begin() + long(next), v.rows.begin() + long(next + held));
            next += held;
            const std::vector<Row> doubles = doublesOf(part);
            if (doubles.size() < leaf.components) unsupported("an assignment between differently shaped values");
            for (uint32_t c = 0; c < leaf.components; ++c) storeWords(a, leaf.offset + c * leaf.step, doubles[c], 2);
            continue;
        }
        if (next >= v.rows.size()) unsupported("an assignment between differently shaped values");
        Row value = v.rows[next++];
        if (leaf.boolean) value = op(kAnd, value.n, {value, scalarImm(1)});
        if (leaf.step == 4) {
            storeWords(a, leaf.offset, value, leaf.components);
            continue;
        }
        for (uint32_t c = 0; c < leaf.components; ++c)
            storeWords(a, leaf.offset + c * leaf.step, component(value, c), 1);
    }
    if (next != v.rows.size()) unsupported("an assignment between differently shaped values");
}

// A write whose target is in a buffer or in shared memory, directly or
// through a swizzle of a vector there; false for any other target.
bool Writer::storeToMemory(TIntermTyped* l, const Val& v) {
    if (memoryRoot(l)) {
        store(access(l), v);
        return true;
    }
    TIntermBinary* b = l->getAsBinaryNode();
    if (!b || b->getOp() != EOpVectorSwizzle || !memoryRoot(b->getLeft())) return false;
    const Access a = access(b->getLeft());
    if (a.memory == Memory::Uniform) unsupported("a write to a uniform block");
    if (a.blockDynamic) unsupported("a swizzled write to an array of blocks indexed at run time");
    const TIntermSequence& lanes = b->getRight()->getAsAggregate()->getSequence();
    if (isWide(a.type->getBasicType())) {
        const std::vector<Row> doubles = doublesOf(v);
        const uint32_t step = a.step ? a.step : 8;
        for (size_t k = 0; k < lanes.size() && k < doubles.size(); ++k)
            storeWords(a, a.offset + uint32_t(constantIndex(lanes[k]->getAsTyped())) * step, doubles[k], 2);
        return true;
    }
    const uint32_t step = a.step ? a.step : 4;
    for (size_t k = 0; k < lanes.size(); ++k) {
        Row value = component(v.rows[0], uint32_t(k));
        if (a.type->getBasicType() == EbtBool) value = op(kAnd, 1, {value, scalarImm(1)});
        storeWords(a, a.offset + uint32_t(constantIndex(lanes[k]->getAsTyped())) * step, value, 1);
    }
    return true;
}

// The old value at an address, changed by one of the immediate atomics.
Row Writer::atomicOp(uint32_t opcode, const Reg& memory, const Row& addr, const std::vector<Row>& values) {
    Row d = newRow(1);
    std::vector<uint32_t> ops;
    dstOperand(d.reg, 1, ops);
    dstOperand(memory, 1, ops);
    const uint8_t x[4] = {addr.swz[0], addr.swz[0], addr.swz[0], addr.swz[0]};
    srcOperand(addr, x, ops);
    for (const Row& v : values) {
        const uint8_t sw[4] = {v.swz[0], v.swz[0], v.swz[0], v.swz[0]};
        srcOperand(v, sw, ops);
    }
    instruction(opcode, ops);
    return d;
}

Val Writer::evalAtomic(TIntermAggregate* n) {
    patchAtomic();
    const TOperator o = n->getOp();
    TIntermSequence& args = n->getSequence();
    TIntermTyped* target = args[0]->getAsTyped();
    if (!memoryRoot(target)) unsupported("an atomic operation on a variable outside buffers and shared memory");
    const Access a = access(target);
    if (a.memory == Memory::Uniform) unsupported("an atomic operation on a uniform block");
    const bool isSigned = target->getType().getBasicType() == EbtInt;
    uint32_t opcode = kImmAtomicIadd;
    switch (o) {
    case EOpAtomicAdd: opcode = kImmAtomicIadd; break;
    case EOpAtomicMin: opcode = isSigned ? kImmAtomicImin : kImmAtomicUmin; break;
    case EOpAtomicMax: opcode = isSigned ? kImmAtomicImax : kImmAtomicUmax; break;
    case EOpAtomicAnd: opcode = kImmAtomicAnd; break;
    case EOpAtomicOr: opcode = kImmAtomicOr; break;
    case EOpAtomicXor: opcode = kImmAtomicXor; break;
    case EOpAtomicExchange: opcode = kImmAtomicExch; break;
    case EOpAtomicCompSwap: opcode = kImmAtomicCmpExch; break;
    default: unsupported("the atomic operation " + std::to_string(int(o)));
    }
    std::vector<Row> values;
    for (size_t k = 1; k < args.size(); ++k) values.push_back(component(eval(args[k]->getAsTyped()).rows[0], 0));
    if (values.size() != (o == EOpAtomicCompSwap ? 2u : 1u)) unsupported("an atomic operation with memory semantics");
    auto one = [&](const Access& element) {
        Val v;
        v.basic = target->getType().getBasicType();
        v.rows.push_back(atomicOp(opcode, memoryReg(element), address(element, element.offset), values));
        return v;
    };
    if (!a.blockDynamic) return one(a);
    Val result;
    result.basic = target->getType().getBasicType();
    result.rows.push_back(newRow(1));
    return eachBlock(a, result, one);
}

// A vertex of a geometry shader: its outputs as they stand, then emit (or
// the end of the strip).
void Writer::emitOp(TOperator o, TIntermTyped* streamNode) {
    if (stage_ != Stage::Geometry) unsupported("EmitVertex outside a geometry shader");
    const bool emit = o == EOpEmitVertex || o == EOpEmitStreamVertex;
    if (emit) copyOutputs();
    if (!streamNode) {
        instruction(emit ? kEmit : kCut, {});
        return;
    }
    const int stream = constantIndex(streamNode);
    if (stream < 0) unsupported("a stream chosen at run time");
    streams_.insert(uint32_t(stream));
    usesModel5_ = true;
    instruction(emit ? kEmitStream : kCutStream, {operandToken(kNoComponents, 0, 0, kStream, 1), uint32_t(stream)});
}

// Image loads, stores and atomics on the image's typed view, at integer
// coordinates (a cube's face is the third; a multisample image's sample
// follows the coordinates as the address's last component).
Val Writer::evalImage(TIntermAggregate* n) {
    const TOperator o = n->getOp();
    TIntermSequence& args = n->getSequence();
    const TSampler& sampler = args[0]->getAsTyped()->getType().getSampler();
    const bool multisample = sampler.isMultiSample();
    if (multisample && sampler.dim != Esd2D) unsupported("this image type");
    // The views: one, or each element of an image array indexed at run time
    // with the index that picks among them.
    std::vector<Reg> views;
    Row pick;
    TIntermBinary* element = args[0]->getAsTyped()->getAsBinaryNode();
    bool chosen = element && element->getOp() == EOpIndexIndirect && constantIndex(element->getRight()) < 0;
    // An array of arrays indexed at run time in any dimension: every
    // element of the whole array, picked by the flattened index.
    std::vector<TIntermTyped*> indices;  // innermost first
    TIntermTyped* root = args[0]->getAsTyped();
    bool anyDynamic = false;
    while (TIntermBinary* b = root->getAsBinaryNode()) {
        if (b->getOp() != EOpIndexDirect && b->getOp() != EOpIndexIndirect) break;
        indices.push_back(b->getRight());
        anyDynamic |= constantIndex(b->getRight()) < 0;
        root = b->getLeft();
    }
    const TArraySizes* dims = root->getType().getArraySizes();
    const bool flattened = anyDynamic && indices.size() > 1 && root->getAsSymbolNode() && dims &&
                           dims->getNumDims() == int(indices.size());
    if (flattened) chosen = true;
    const Val image = eval(flattened ? root : chosen ? element->getLeft() : args[0]->getAsTyped());
    for (const Row& r : image.rows) {
        if (r.reg.type != kUav || r.reg.relative) unsupported("an image chosen at run time");
        views.push_back(r.reg);
    }
    if (views.empty()) unsupported("an image chosen at run time");
    if (flattened) {
        // Row-major: the last index runs fastest.
        uint32_t stride = 1;
        pick = scalarImm(0);
        for (size_t d = 0; d < indices.size(); ++d) {
            const int dim = dims->getNumDims() - 1 - int(d);
            const long long k = constantIndex(indices[d]);
            const Row term = k >= 0 ? scalarImm(uint32_t(k) * stride)
                             : stride == 1
                                 ? component(eval(indices[d]).rows[0], 0)
                                 : op2(kImul, false, 1, {component(eval(indices[d]).rows[0], 0), scalarImm(stride)});
            pick = op(kIadd, 1, {pick, term});
            stride *= uint32_t(std::max(1, dims->getDimSize(dim)));
        }
        pick = copy(pick, 1);
    } else if (chosen) {
        pick = copy(component(eval(element->getRight()).rows[0], 0), 1);
    }
    Row coord = eval(args[1]->getAsTyped()).rows[0];
    if (multisample) {
        if (args.size() < 3) unsupported("a multisample image access without a sample");
        Row a = newRow(coord.n + 1);
        Row lanes = a;
        lanes.n = coord.n;
        move(lanes, coord);
        Row last = a;
        last.swz[0] = uint8_t(coord.n);
        last.n = 1;
        move(last, component(eval(args[2]->getAsTyped()).rows[0], 0));
        coord = a;
    }
    uint8_t coordSwizzle[4];
    identitySwizzle(coord, coord.n, coordSwizzle);
    const bool isSigned = sampler.type == EbtInt;
    uint32_t opcode = kImmAtomicIadd;
    switch (o) {
    case EOpImageAtomicMin: opcode = isSigned ? kImmAtomicImin : kImmAtomicUmin; break;
    case EOpImageAtomicMax: opcode = isSigned ? kImmAtomicImax : kImmAtomicUmax; break;
    case EOpImageAtomicAnd: opcode = kImmAtomicAnd; break;
    case EOpImageAtomicOr: opcode = kImmAtomicOr; break;
    case EOpImageAtomicXor: opcode = kImmAtomicXor; break;
    case EOpImageAtomicExchange: opcode = kImmAtomicExch; break;
    case EOpImageAtomicCompSwap: opcode = kImmAtomicCmpExch; break;
    default: break;
    }
    const bool atomic = o != EOpImageLoad && o != EOpImageStore;
    if (atomic) patchAtomic();
    if (atomic && sampler.type == EbtFloat && opcode != kImmAtomicExch) unsupported("a floating-point image atomic");
    std::vector<Row> values;
    for (size_t k = multisample ? 3 : 2; k < args.size(); ++k) values.push_back(eval(args[k]->getAsTyped()).rows[0]);
    if (atomic) {
        for (Row& r : values) r = component(r, 0);
        if (values.size() != (o == EOpImageAtomicCompSwap ? 2u : 1u))
            unsupported("an image atomic with memory semantics");
    }
    auto one = [&](const Reg& view) {
        Val v;
        v.basic = sampler.type;
        if (o == EOpImageLoad) {
            Row d = newRow(4);
            std::vector<uint32_t> ops;
            dstOperand(d.reg, 15, ops);
            srcOperand(coord, coordSwizzle, ops);
            Row src;
            src.reg = view;
            const uint8_t identity[4] = {0, 1, 2, 3};
            srcOperand(src, identity, ops);
            instruction(kLdUavTyped, ops);
            v.rows.push_back(d);
            return v;
        }
        if (o == EOpImageStore) {
            const Row& data = values[0];
            std::vector<uint32_t> ops;
            dstOperand(view, 15, ops);
            srcOperand(coord, coordSwizzle, ops);
            uint8_t sw[4];
            identitySwizzle(data, data.n, sw);
            srcOperand(data, sw, ops);
            instruction(kStoreUavTyped, ops);
            return Val();
        }
        // The address in a typed view is the whole coordinate.
        Row d = newRow(1);
        std::vector<uint32_t> ops;
        dstOperand(d.reg, 1, ops);
        dstOperand(view, 1, ops);
        srcOperand(coord, coordSwizzle, ops);
        for (const Row& r : values) {
            const uint8_t x[4] = {r.swz[0], r.swz[0], r.swz[0], r.swz[0]};
            srcOperand(r, x, ops);
        }
        instruction(opcode, ops);
        v.rows.push_back(d);
        return v;
    };
    if (!chosen) return one(views[0]);
    // Each element behind a test of the index, as for arrays of blocks.
    Val result;
    result.basic = sampler.type;
    if (o != EOpImageStore) {
        result.rows.push_back(newRow(o == EOpImageLoad ? 4 : 1));
        move(result.rows[0], scalarImm(0));
    }
    for (uint32_t e = 0; e < views.size(); ++e) {
        ifTest(op(kIeq, 1, {pick, scalarImm(e)}), true);
        const Val v = one(views[e]);
        if (!result.rows.empty()) assign(result, v);
        instruction(kEndif, {});
    }
    return result;
}

// An atomic counter's place: its buffer's view and the byte offset in it,
// through array elements and the parameters of inlined functions.
void Writer::counterAccess(TIntermTyped* x, Access* a) {
    if (TIntermSymbol* s = x->getAsSymbolNode()) {
        auto param = counterParams_.find(s->getId());
        if (param != counterParams_.end()) {
            const Access& p = param->second;
            a->reg = p.reg;
            a->offset += p.offset;
            if (p.dynamic) a->dyn = a->dynamic ? op(kIadd, 1, {a->dyn, p.dyn}) : p.dyn;
            a->dynamic = a->dynamic || p.dynamic;
            return;
        }
        auto it = layout_.atomicCounter.find(s->getName().c_str());
        if (it == layout_.atomicCounter.end()) unsupported(std::string("the atomic counter ") + s->getName().c_str());
        a->reg = it->second.reg;
        a->offset += it->second.offset;
        return;
    }
    TIntermBinary* b = x->getAsBinaryNode();
    if (!b || (b->getOp() != EOpIndexDirect && b->getOp() != EOpIndexIndirect))
        unsupported("an atomic counter of this form");
    // An element of an array of arrays is an array of its inner sizes' words.
    const TType& element = b->getType();
    const uint32_t stride = 4 * (element.isArray() ? uint32_t(std::max(1, element.getCumulativeArraySize())) : 1);
    const int k = constantIndex(b->getRight());
    if (k >= 0)
        a->offset += uint32_t(k) * stride;
    else
        addDynamic(a, b->getRight(), stride);
    counterAccess(b->getLeft(), a);
}

// Atomic counters: words of their buffer's view at the counter's offset.
Val Writer::evalCounter(TIntermUnary* n) {
    if (n->getOp() != EOpAtomicCounter) patchAtomic();
    Access a;
    a.memory = Memory::Storage;
    counterAccess(n->getOperand(), &a);
    Val v;
    v.basic = EbtUint;
    switch (n->getOp()) {
    case EOpAtomicCounter: v.rows.push_back(loadWords(a, a.offset, 1)); break;
    case EOpAtomicCounterIncrement:
        v.rows.push_back(atomicOp(kImmAtomicIadd, memoryReg(a), address(a, a.offset), {scalarImm(1)}));
        break;
    case EOpAtomicCounterDecrement: {
        // The value after the decrement.
        Row old = atomicOp(kImmAtomicIadd, memoryReg(a), address(a, a.offset), {scalarImm(~0u)});
        v.rows.push_back(op(kIadd, 1, {old, scalarImm(~0u)}));
        break;
    }
    default: unsupported("the atomic counter operation " + std::to_string(int(n->getOp())));
    }
    return v;
}

// The counter operations with a value (and for the swap a comparand): each
// returns what the counter held before it.
Val Writer::evalCounterOp(TIntermAggregate* n) {
    patchAtomic();
    TIntermSequence& args = n->getSequence();
    Access a;
    a.memory = Memory::Storage;
    counterAccess(args[0]->getAsTyped(), &a);
    std::vector<Row> values;
    for (size_t k = 1; k < args.size(); ++k) values.push_back(component(eval(args[k]->getAsTyped()).rows[0], 0));
    uint32_t opcode = kImmAtomicIadd;
    switch (n->getOp()) {
    case EOpAtomicCounterAdd: break;
    case EOpAtomicCounterSubtract: values[0] = op(kIneg, 1, {values[0]}); break;
    case EOpAtomicCounterMin: opcode = kImmAtomicUmin; break;
    case EOpAtomicCounterMax: opcode = kImmAtomicUmax; break;
    case EOpAtomicCounterAnd: opcode = kImmAtomicAnd; break;
    case EOpAtomicCounterOr: opcode = kImmAtomicOr; break;
    case EOpAtomicCounterXor: opcode = kImmAtomicXor; break;
    case EOpAtomicCounterExchange: opcode = kImmAtomicExch; break;
    default: opcode = kImmAtomicCmpExch; break;
    }
    if (values.size() != (opcode == kImmAtomicCmpExch ? 2u : 1u))
        unsupported("an atomic counter operation of this form");
    Val v;
    v.basic = EbtUint;
    v.rows.push_back(atomicOp(opcode, memoryReg(a), address(a, a.offset), values));
    return v;
}

// The length of a storage block's unsized last member: the bytes of the
// bound range after the member's offset, in whole elements.
Val Writer::arrayLength(TIntermTyped* array) {
    if (!memoryRoot(array)) unsupported("the length of an array sized at run time outside a storage block");
    const Access a = access(array);
    if (a.memory != Memory::Storage || a.dynamic || a.blockDynamic)
        unsupported("the length of an array sized at run time here");
    const uint32_t stride = layoutOf(*a.type, a.packing, a.rowMajor).stride;
    Row bytes = newRow(1);
    std::vector<uint32_t> ops;
    dstOperand(bytes.reg, 1, ops);
    Row view;
    view.reg = memoryReg(a);
    const uint8_t identity[4] = {0, 1, 2, 3};
    srcOperand(view, identity, ops);
    instruction(kBufinfo, ops);
    Row rest = op(kImax, 1, {op(kIadd, 1, {bytes, scalarImm(0u - a.offset)}), scalarImm(0)});
    Val v;
    v.basic = EbtInt;
    v.rows.push_back(stride == 1 ? rest : op2(kUdiv, true, 1, {rest, scalarImm(stride)}));
    return v;
}

namespace {

// Operators that write their left operand (assignments, compound ones
// included) and those that step their operand in place.
bool assigns(TOperator o) {
    return o == EOpAssign || (o >= EOpAddAssign && o <= EOpRightShiftAssign) || o == EOpVectorTimesMatrixAssign ||
           o == EOpVectorTimesScalarAssign || o == EOpMatrixTimesScalarAssign || o == EOpMatrixTimesMatrixAssign;
}

bool stepsInPlace(TOperator o) {
    return o == EOpPreIncrement || o == EOpPreDecrement || o == EOpPostIncrement || o == EOpPostDecrement;
}

}  // namespace

// Whether evaluating an expression changes anything: assignments,
// increments and calls of the program's functions.
class SideEffectFinder : public TIntermTraverser {
public:
    bool found = false;
    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TOperator o = b->getOp();
        if (assigns(o)) found = true;
        return !found;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator o = u->getOp();
        if (stepsInPlace(o)) found = true;
        return !found;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        if (a->getOp() == EOpFunctionCall) found = true;
        return !found;
    }
};

// Whether code after a control shader's barrier() matters to the control
// points: it writes a per-vertex output or memory, or calls a function
// (which might). Code that only computes patch outputs is left to the
// patch phase, where the other control points' outputs can be read.
class ControlPointWrites : public TIntermTraverser {
public:
    bool found = false;
    static TIntermSymbol* root(TIntermTyped* n) {
        while (TIntermBinary* b = n->getAsBinaryNode()) {
            const TOperator o = b->getOp();
            if (o != EOpIndexDirect && o != EOpIndexIndirect && o != EOpIndexDirectStruct && o != EOpVectorSwizzle)
                break;
            n = b->getLeft();
        }
        return n->getAsSymbolNode();
    }
    void written(TIntermTyped* n) {
        TIntermSymbol* s = root(n);
        if (!s) {
            found = true;
            return;
        }
        const TQualifier& q = s->getQualifier();
        if (q.storage == EvqBuffer || q.storage == EvqShared) found = true;
        if (q.storage == EvqVaryingOut && !q.patch && q.builtIn != EbvTessLevelOuter && q.builtIn != EbvTessLevelInner)
            found = true;
    }
    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TOperator o = b->getOp();
        if (assigns(o)) written(b->getLeft());
        return !found;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator o = u->getOp();
        if (stepsInPlace(o)) written(u->getOperand());
        if (o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap) found = true;
        return !found;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        const TOperator o = a->getOp();
        if (o == EOpFunctionCall || (o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap) ||
            (o >= EOpImageStore && o <= EOpImageAtomicStore && o != EOpImageLoadLod))
            found = true;
        return !found;
    }
};

// Whether code reads the per-vertex outputs of another control point than
// its own (gl_InvocationID's), outside the statements `skipped` names.
class OtherPointReads : public TIntermTraverser {
public:
    explicit OtherPointReads(const std::set<const TIntermNode*>& skipped) : skipped_(skipped) {}
    bool found = false;
    bool visitUnary(TVisit, TIntermUnary* u) override { return !found && !skipped_.count(u); }
    bool visitAggregate(TVisit, TIntermAggregate* a) override { return !found && !skipped_.count(a); }
    bool visitSelection(TVisit, TIntermSelection* s) override { return !found && !skipped_.count(s); }
    bool visitLoop(TVisit, TIntermLoop* l) override { return !found && !skipped_.count(l); }
    bool visitSwitch(TVisit, TIntermSwitch* s) override { return !found && !skipped_.count(s); }
    bool visitBinary(TVisit, TIntermBinary* b) override {
        if (skipped_.count(b)) return false;
        const TOperator o = b->getOp();
        if (o != EOpIndexDirect && o != EOpIndexIndirect) return !found;
        const TIntermSymbol* s = b->getLeft()->getAsSymbolNode();
        const TIntermSymbol* i = b->getRight()->getAsSymbolNode();
        if (!s || !s->getType().isArray()) return !found;
        const TQualifier& q = s->getQualifier();
        if (q.storage == EvqVaryingOut && !q.patch && q.builtIn != EbvTessLevelOuter &&
            q.builtIn != EbvTessLevelInner && !(i && i->getQualifier().builtIn == EbvInvocationId))
            found = true;
        return !found;
    }

private:
    const std::set<const TIntermNode*>& skipped_;
};

// A control shader's per-vertex output (no patch output, no level).
bool perVertexOutput(const TQualifier& q) {
    return q.storage == EvqVaryingOut && !q.patch && q.builtIn != EbvTessLevelOuter && q.builtIn != EbvTessLevelInner;
}

// The element of the per-vertex output `s` that the target `n` writes is
// gl_InvocationID's.
bool ownElement(TIntermTyped* n, const TIntermSymbol* s) {
    while (TIntermBinary* b = n->getAsBinaryNode()) {
        if (b->getLeft() == s) {
            const TIntermSymbol* i = b->getRight()->getAsSymbolNode();
            return (b->getOp() == EOpIndexDirect || b->getOp() == EOpIndexIndirect) && i &&
                   i->getQualifier().builtIn == EbvInvocationId;
        }
        n = b->getLeft();
    }
    return false;
}

// Built-ins that write arguments of theirs: those after the first are out
// parameters (modf, frexp, the carry and borrow forms, the wide multiplies)
// or may be (the sparse texture and image reads, `sparse`).
bool writesArguments(TOperator o, bool* sparse) {
    *sparse = (o >= EOpSparseTextureGuardBegin && o <= EOpSparseTextureGuardEnd) || o == EOpSparseImageLoad ||
              o == EOpSparseImageLoadLod;
    return *sparse || o == EOpModf || o == EOpFrexp || o == EOpAddCarry || o == EOpSubBorrow || o == EOpUMulExtended ||
           o == EOpIMulExtended;
}

// What one statement of a control shader's main does: `plain` when its only
// effects are writes of per-vertex outputs at gl_InvocationID's element
// (counted in `writes`) and memory operations, the functions it calls
// writing nothing but their own variables and memory.
class PatchEffects : public TIntermTraverser {
public:
    explicit PatchEffects(const std::map<TString, TIntermAggregate*>& functions) : functions_(functions) {}
    bool plain = true;
    std::map<long long, int> writes;

    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TOperator o = b->getOp();
        if (assigns(o)) written(b->getLeft());
        return plain;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator o = u->getOp();
        if (stepsInPlace(o)) written(u->getOperand());
        return plain;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        bool sparse = false;
        if (writesArguments(a->getOp(), &sparse))
            for (size_t k = 1; k < a->getSequence().size() && plain; ++k)
                if (TIntermTyped* t = a->getSequence()[k]->getAsTyped()) written(t);
        if (a->getOp() != EOpFunctionCall) return plain;
        auto it = functions_.find(a->getName());
        if (it == functions_.end() || depth_ > 16 || it->second->getSequence().size() < 2) {
            plain = false;
            return false;
        }
        // Arguments of out and inout parameters are written by the call.
        if (TIntermAggregate* params = it->second->getSequence()[0]->getAsAggregate())
            for (TIntermNode* p : params->getSequence())
                if (TIntermTyped* t = p->getAsTyped())
                    if (t->getQualifier().storage == EvqOut || t->getQualifier().storage == EvqInOut) plain = false;
        ++depth_;
        if (plain) it->second->getSequence()[1]->traverse(this);
        --depth_;
        return plain;
    }

private:
    const std::map<TString, TIntermAggregate*>& functions_;
    int depth_ = 0;

    void written(TIntermTyped* n) {
        TIntermSymbol* s = ControlPointWrites::root(n);
        if (!s) {
            plain = false;
            return;
        }
        const TQualifier& q = s->getQualifier();
        if (q.storage == EvqBuffer || q.storage == EvqShared) return;
        if (depth_ > 0) {
            // A called function's own variables and parameters.
            if (q.storage != EvqTemporary && q.storage != EvqIn && q.storage != EvqOut && q.storage != EvqInOut &&
                q.storage != EvqConstReadOnly)
                plain = false;
            return;
        }
        if (!perVertexOutput(q) || !ownElement(n, s)) {
            plain = false;
            return;
        }
        ++writes[s->getId()];
    }
};

// Every write of each per-vertex output in code, and the outputs read other
// than by an element (which a read of the output control points cannot
// stand for); `elsewhere` when a called function writes one.
class VertexOutputUse : public TIntermTraverser {
public:
    std::map<long long, int> writes;
    std::set<long long> wholeReads;
    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TOperator o = b->getOp();
        if (assigns(o)) count(b->getLeft());
        if (o == EOpIndexDirect || o == EOpIndexIndirect)
            if (TIntermSymbol* s = b->getLeft()->getAsSymbolNode()) {
                indexed_.insert(s);
                // The index itself is read as any operand.
                b->getRight()->traverse(this);
                return false;
            }
        return true;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator o = u->getOp();
        if (stepsInPlace(o)) count(u->getOperand());
        return true;
    }
    void visitSymbol(TIntermSymbol* s) override {
        if (perVertexOutput(s->getQualifier()) && !indexed_.count(s)) wholeReads.insert(s->getId());
    }

private:
    std::set<const TIntermSymbol*> indexed_;
    void count(TIntermTyped* n) {
        if (TIntermSymbol* s = ControlPointWrites::root(n))
            if (perVertexOutput(s->getQualifier())) ++writes[s->getId()];
    }
};

namespace {

// What an assignment reads: its right side and the indices of its target,
// not the variable it writes.
void traverseAssignmentReads(TIntermBinary* b, TIntermTraverser* walker) {
    TIntermTyped* target = b->getLeft();
    while (TIntermBinary* t = target->getAsBinaryNode()) {
        if (t->getOp() == EOpIndexDirect || t->getOp() == EOpIndexIndirect) t->getRight()->traverse(walker);
        target = t->getLeft();
    }
    if (!target->getAsSymbolNode()) target->traverse(walker);
    b->getRight()->traverse(walker);
}

}  // namespace

// The per-vertex outputs code reads: every use but the target of a plain
// assignment (whose indices are read), outside the statements `skipped`
// names. Calls are not followed; the called functions' bodies are read as
// code of their own.
class VertexOutputReads : public TIntermTraverser {
public:
    explicit VertexOutputReads(const std::set<const TIntermNode*>& skipped) : skipped_(skipped) {}
    std::set<long long> reads;
    std::set<long long> symbols;  // every variable read, outputs or not
    bool visitBinary(TVisit, TIntermBinary* b) override {
        if (skipped_.count(b)) return false;
        if (b->getOp() != EOpAssign) return true;
        traverseAssignmentReads(b, this);
        return false;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override { return !skipped_.count(u); }
    bool visitAggregate(TVisit, TIntermAggregate* a) override { return !skipped_.count(a); }
    bool visitSelection(TVisit, TIntermSelection* s) override { return !skipped_.count(s); }
    bool visitLoop(TVisit, TIntermLoop* l) override { return !skipped_.count(l); }
    bool visitSwitch(TVisit, TIntermSwitch* s) override { return !skipped_.count(s); }
    void visitSymbol(TIntermSymbol* s) override {
        symbols.insert(s->getId());
        if (perVertexOutput(s->getQualifier())) reads.insert(s->getId());
    }

private:
    const std::set<const TIntermNode*>& skipped_;
};

// Operations whose effects reach past the variables of main: calls of
// the shader's functions, vertex emission, barriers, atomic operations and
// image stores (image loads among them, read as though they stored).
bool effectOperation(TOperator o) {
    return o == EOpFunctionCall || (o >= EOpEmitVertex && o <= EOpGroupMemoryBarrier) ||
           (o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap) || (o >= EOpImageStore && o <= EOpImageAtomicStore);
}

// What a statement of a control shader's main does, for the patch phase's
// slice: `hard` when it does anything but write main's variables (locals,
// loop counters, globals) and its own control point's per-vertex outputs
// (an operation of effectOperation, a write of a patch output, a level or
// another control point's output, a return, or a break or continue that
// leaves it), else the variables it writes.
class SliceEffects : public TIntermTraverser {
public:
    bool hard = false;
    std::set<long long> writes;
    bool visitBinary(TVisit, TIntermBinary* b) override {
        if (assigns(b->getOp())) written(b->getLeft());
        return !hard;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        if (stepsInPlace(u->getOp())) written(u->getOperand());
        hard = hard || effectOperation(u->getOp());
        return !hard;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        bool sparse = false;
        const bool outs = writesArguments(a->getOp(), &sparse);
        hard = hard || effectOperation(a->getOp()) || sparse;
        for (size_t k = 1; outs && k < a->getSequence().size() && !hard; ++k)
            if (TIntermTyped* t = a->getSequence()[k]->getAsTyped()) written(t);
        return !hard;
    }
    bool visitBranch(TVisit, TIntermBranch* b) override {
        const TOperator o = b->getFlowOp();
        if (o == EOpBreak)
            hard = hard || loops_ + switches_ == 0;
        else if (o == EOpContinue)
            hard = hard || loops_ == 0;
        else if (o != EOpCase && o != EOpDefault)
            hard = true;
        return !hard;
    }
    bool visitLoop(TVisit, TIntermLoop* l) override {
        ++loops_;
        for (TIntermNode* part :
             {static_cast<TIntermNode*>(l->getTest()), l->getBody(), static_cast<TIntermNode*>(l->getTerminal())})
            if (part && !hard) part->traverse(this);
        --loops_;
        return false;
    }
    bool visitSwitch(TVisit, TIntermSwitch* s) override {
        s->getCondition()->traverse(this);
        ++switches_;
        if (!hard) s->getBody()->traverse(this);
        --switches_;
        return false;
    }

private:
    int loops_ = 0, switches_ = 0;
    void written(TIntermTyped* n) {
        TIntermSymbol* s = ControlPointWrites::root(n);
        const TQualifier* q = s ? &s->getQualifier() : nullptr;
        if (q && (q->storage == EvqTemporary || q->storage == EvqGlobal || (perVertexOutput(*q) && ownElement(n, s))))
            writes.insert(s->getId());
        else
            hard = true;
    }
};

// Every statement inside a body, at any depth (those that hold others
// too), but jumps and case labels.
void nestedStatements(TIntermNode* n, std::vector<TIntermNode*>& out) {
    auto add = [&](TIntermNode* s) {
        if (!s || s->getAsBranchNode()) return;
        out.push_back(s);
        nestedStatements(s, out);
    };
    if (TIntermAggregate* a = n->getAsAggregate(); a && (a->getOp() == EOpSequence || a->getOp() == EOpScope)) {
        for (TIntermNode* s : a->getSequence()) add(s);
    } else if (TIntermSelection* s = n->getAsSelectionNode(); s && s->getType().getBasicType() == EbtVoid) {
        add(s->getTrueBlock());
        add(s->getFalseBlock());
    } else if (TIntermLoop* l = n->getAsLoopNode()) {
        add(l->getBody());
    } else if (TIntermSwitch* sw = n->getAsSwitchNode(); sw && sw->getBody()) {
        // The switch runs its body's statements one by one, never the body.
        for (TIntermNode* s : sw->getBody()->getSequence()) add(s);
    }
}

// Whether code touches memory or calls a function of the shader's (which
// may): code that the patch phase must not run again.
class MemoryEffects : public TIntermTraverser {
public:
    bool found = false;
    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TOperator o = b->getOp();
        if (o == EOpAssign || (o >= EOpAddAssign && o <= EOpRightShiftAssign))
            if (TIntermSymbol* s = ControlPointWrites::root(b->getLeft()))
                found = found || s->getQualifier().storage == EvqBuffer || s->getQualifier().storage == EvqShared;
        return !found;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator o = u->getOp();
        found = found || (o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap);
        if (stepsInPlace(o))
            if (TIntermSymbol* s = ControlPointWrites::root(u->getOperand()))
                found = found || s->getQualifier().storage == EvqBuffer || s->getQualifier().storage == EvqShared;
        return !found;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        const TOperator o = a->getOp();
        found = found || o == EOpFunctionCall || (o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap) ||
                (o >= EOpImageStore && o <= EOpImageAtomicStore);
        return !found;
    }
};

// The expression statements of a body, through the statements that hold
// others (sequences, ifs, loops, switches).
void expressionStatements(TIntermNode* n, std::vector<TIntermTyped*>& out) {
    if (!n) return;
    if (TIntermAggregate* a = n->getAsAggregate(); a && (a->getOp() == EOpSequence || a->getOp() == EOpScope)) {
        for (TIntermNode* s : a->getSequence()) expressionStatements(s, out);
        return;
    }
    if (TIntermSelection* s = n->getAsSelectionNode(); s && s->getType().getBasicType() == EbtVoid) {
        expressionStatements(s->getTrueBlock(), out);
        expressionStatements(s->getFalseBlock(), out);
        return;
    }
    if (TIntermLoop* l = n->getAsLoopNode()) return expressionStatements(l->getBody(), out);
    if (TIntermSwitch* sw = n->getAsSwitchNode()) return expressionStatements(sw->getBody(), out);
    if (n->getAsBranchNode()) return;
    if (TIntermTyped* t = n->getAsTyped()) out.push_back(t);
}

// Whether code has atomic operations, which a copy would do again.
class AtomicFinder : public TIntermTraverser {
public:
    bool found = false;
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator o = u->getOp();
        if (o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap) found = true;
        return !found;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        const TOperator o = a->getOp();
        if ((o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap) ||
            (o >= EOpImageAtomicAdd && o <= EOpImageAtomicStore))
            found = true;
        return !found;
    }
};

// An atomic operation (on a buffer, shared memory, an image or a counter).
bool atomicOperation(TOperator o) {
    return (o >= EOpAtomicAdd && o <= EOpAtomicCounterCompSwap && o != EOpAtomicLoad && o != EOpAtomicCounter) ||
           (o >= EOpImageAtomicAdd && o <= EOpImageAtomicStore && o != EOpImageAtomicLoad);
}

// What one statement of a control shader's main writes: `patchOnly` when
// it writes nothing but patch outputs (and levels) and calls none of the
// shader's functions; `atomics` when it runs atomic operations.
class PatchAtomicStatement : public TIntermTraverser {
public:
    bool patchOnly = true, atomics = false;
    std::set<long long> writes;
    bool visitBinary(TVisit, TIntermBinary* b) override {
        const TOperator o = b->getOp();
        if (assigns(o)) written(b->getLeft());
        return patchOnly;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        const TOperator o = u->getOp();
        if (stepsInPlace(o)) written(u->getOperand());
        atomics = atomics || atomicOperation(o);
        return patchOnly;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        const TOperator o = a->getOp();
        atomics = atomics || atomicOperation(o);
        if (o == EOpFunctionCall || o == EOpImageStore || o == EOpImageStoreLod) patchOnly = false;
        return patchOnly;
    }

private:
    void written(TIntermTyped* n) {
        TIntermSymbol* s = ControlPointWrites::root(n);
        const bool patch = s && s->getQualifier().storage == EvqVaryingOut && !perVertexOutput(s->getQualifier());
        if (patch)
            writes.insert(s->getId());
        else
            patchOnly = false;
    }
};

// The patch outputs code reads (every use but the target of a plain
// assignment, whose indices are read) and whether it runs atomic
// operations, outside the statements `skipped` names.
class PatchOutputReads : public TIntermTraverser {
public:
    explicit PatchOutputReads(const std::set<const TIntermNode*>& skipped) : skipped_(skipped) {}
    std::set<long long> reads;
    bool atomics = false;
    bool visitBinary(TVisit, TIntermBinary* b) override {
        if (skipped_.count(b)) return false;
        if (b->getOp() != EOpAssign) return true;
        traverseAssignmentReads(b, this);
        return false;
    }
    bool visitUnary(TVisit, TIntermUnary* u) override {
        if (skipped_.count(u)) return false;
        atomics = atomics || atomicOperation(u->getOp());
        return true;
    }
    bool visitAggregate(TVisit, TIntermAggregate* a) override {
        if (skipped_.count(a)) return false;
        atomics = atomics || atomicOperation(a->getOp());
        return true;
    }
    void visitSymbol(TIntermSymbol* s) override {
        const TQualifier& q = s->getQualifier();
        if (q.storage == EvqVaryingOut && !perVertexOutput(q)) reads.insert(s->getId());
    }

private:
    const std::set<const TIntermNode*>& skipped_;
};

bool hasSideEffects(TIntermNode* n) {
    SideEffectFinder f;
    if (n) n->traverse(&f);
    return f.found;
}

// Tells whether a switch's body continues the loop around the switch (a
// continue outside the loops inside it).
class SwitchContinues : public TIntermTraverser {
public:
    bool found = false;
    bool visitBranch(TVisit, TIntermBranch* b) override {
        found |= b->getFlowOp() == EOpContinue;
        return true;
    }
    bool visitLoop(TVisit, TIntermLoop*) override { return false; }
};

// Counts the returns of a function body, and tells whether one of them is
// inside a loop.
class ReturnCounter : public TIntermTraverser {
public:
    int returns = 0;
    bool inLoop = false;
    bool visitBranch(TVisit, TIntermBranch* b) override {
        if (b->getFlowOp() == EOpReturn) ++returns;
        return true;
    }
    bool visitLoop(TVisit, TIntermLoop* l) override {
        ReturnCounter inner;
        if (l->getBody()) l->getBody()->traverse(&inner);
        returns += inner.returns;
        inLoop |= inner.returns > 0;
        return false;
    }
    // A switch runs in a loop of its own.
    bool visitSwitch(TVisit, TIntermSwitch* s) override {
        ReturnCounter inner;
        if (s->getBody()) s->getBody()->traverse(&inner);
        returns += inner.returns;
        inLoop |= inner.returns > 0;
        return false;
    }
};

void Writer::inlineBody(TIntermAggregate* fn, Val* result) {
    if (fn->getSequence().size() < 2) return;
    TIntermNode* body = fn->getSequence()[1];
    ReturnCounter counter;
    body->traverse(&counter);
    // A single return at the end needs no jump; any other return leaves a
    // one-pass loop around the body.
    bool tailOnly = false;
    if (counter.returns == 0) {
        tailOnly = true;
    } else if (counter.returns == 1) {
        TIntermAggregate* seq = body->getAsAggregate();
        TIntermBranch* last =
            seq && !seq->getSequence().empty() ? seq->getSequence().back()->getAsBranchNode() : nullptr;
        tailOnly = last && last->getFlowOp() == EOpReturn;
    }
    FunctionFrame frame{result, !tailOnly, loops_.size()};
    if (counter.inLoop) {
        const Row flag = newRow(1, true);
        emitTo(kMov, flag, {scalarImm(0)});
        frame.returned = flag.reg.index;
    }
    frames_.push_back(frame);
    if (!tailOnly) instruction(kLoop, {});
    statement(body);
    if (!tailOnly) {
        instruction(kBreak, {});
        instruction(kEndloop, {});
    }
    frames_.pop_back();
    if (frame.returned >= 0) {
        freeTemps_.push_back(uint32_t(frame.returned));
        selections_.erase(uint32_t(frame.returned));
    }
}

// ---- Statements.

namespace {

// The value of an expression of constants and of one variable whose value
// is known, as the run computes it: scalars and vectors of 32-bit words,
// floats rounded to single precision. Not known where anything else is
// read or the chip's handling of a float could differ (NaN, denormals).
struct KnownValue {
    TBasicType basic = EbtVoid;
    std::vector<double> real;     // floats
    std::vector<uint32_t> words;  // the rest
    size_t size() const { return basic == EbtFloat ? real.size() : words.size(); }
};

struct KnownVariable {
    long long id = -1;
    KnownValue value;
};

bool plainShape(const TType& t) { return !t.isArray() && !t.isMatrix() && !t.isStruct() && t.getVectorSize() <= 4; }

bool singleFloat(double d, double* out) {
    if (std::isnan(d)) return false;
    const float f = std::fabs(d) > double(std::numeric_limits<float>::max())
                        ? std::copysign(std::fabs(d) >= 0x1.ffffffp127 ? std::numeric_limits<float>::infinity()
                                                                       : std::numeric_limits<float>::max(),
                                        float(std::signbit(d) ? -1.0f : 1.0f))
                        : float(d);
    if (std::fpclassify(f) == FP_SUBNORMAL) return false;
    *out = double(f);
    return true;
}

bool constantValue(const TIntermConstantUnion* c, KnownValue* v) {
    const TType& t = c->getType();
    const TBasicType b = t.getBasicType();
    if (!plainShape(t) || (b != EbtFloat && b != EbtInt && b != EbtUint && b != EbtBool)) return false;
    const TConstUnionArray& a = c->getConstArray();
    const int n = t.getVectorSize() ? t.getVectorSize() : 1;
    if (a.size() != n) return false;
    v->basic = b;
    for (int k = 0; k < n; ++k) {
        if (b == EbtFloat) {
            double d;
            if (!singleFloat(a[k].getDConst(), &d)) return false;
            v->real.push_back(d);
        } else {
            v->words.push_back(b == EbtInt    ? uint32_t(a[k].getIConst())
                               : b == EbtUint ? a[k].getUConst()
                                              : uint32_t(a[k].getBConst()));
        }
    }
    return true;
}

bool knownValue(TIntermTyped* n, const KnownVariable& known, KnownValue* v) {
    if (!n) return false;
    if (const TIntermConstantUnion* c = n->getAsConstantUnion()) return constantValue(c, v);
    if (const TIntermSymbol* s = n->getAsSymbolNode()) {
        if (s->getId() != known.id) return false;
        *v = known.value;
        return true;
    }
    const auto truth = [](bool b) {
        KnownValue r;
        r.basic = EbtBool;
        r.words.assign(1, b);
        return r;
    };
    if (TIntermUnary* u = n->getAsUnaryNode()) {
        KnownValue x;
        if (u->getOp() != EOpLogicalNot || !knownValue(u->getOperand(), known, &x) || x.basic != EbtBool ||
            x.size() != 1)
            return false;
        *v = truth(!x.words[0]);
        return true;
    }
    TIntermBinary* b = n->getAsBinaryNode();
    if (!b) return false;
    const TOperator o = b->getOp();
    KnownValue x, y;
    if (!knownValue(b->getLeft(), known, &x) || !knownValue(b->getRight(), known, &y) || x.basic != y.basic ||
        x.size() != y.size() || x.size() == 0)
        return false;
    if (o == EOpLogicalAnd || o == EOpLogicalOr || o == EOpLogicalXor) {
        if (x.basic != EbtBool || x.size() != 1) return false;
        const bool p = x.words[0] != 0, q = y.words[0] != 0;
        *v = truth(o == EOpLogicalAnd ? p && q : o == EOpLogicalOr ? p || q : p != q);
        return true;
    }
    if (o == EOpEqual || o == EOpNotEqual) {
        bool same = true;
        for (size_t k = 0; k < x.size(); ++k)
            same = same && (x.basic == EbtFloat ? x.real[k] == y.real[k] : x.words[k] == y.words[k]);
        *v = truth(same == (o == EOpEqual));
        return true;
    }
    if (o != EOpLessThan && o != EOpGreaterThan && o != EOpLessThanEqual && o != EOpGreaterThanEqual) return false;
    if (x.size() != 1 || x.basic == EbtBool) return false;
    // -1 below, 0 equal, 1 above, in the operands' own order.
    const int order = x.basic == EbtFloat ? (x.real[0] < y.real[0]   ? -1
                                             : x.real[0] > y.real[0] ? 1
                                                                     : 0)
                      : x.basic == EbtInt
                          ? (int32_t(x.words[0]) < int32_t(y.words[0]) ? -1 : int32_t(x.words[0]) > int32_t(y.words[0]))
                          : (x.words[0] < y.words[0] ? -1 : x.words[0] > y.words[0]);
    *v = truth(o == EOpLessThan        ? order < 0
               : o == EOpGreaterThan   ? order > 0
               : o == EOpLessThanEqual ? order <= 0
                                       : order >= 0);
    return true;
}

// An if right after a constant is given to a variable, whose condition
// reads only constants and that variable (piglit's constant-expression
// tests check each value so): the outcome is known, true or false; empty
// where it is not. Nothing runs between the two statements, so the value
// is the one the condition would read.
std::optional<bool> decidedIf(TIntermNode* before, TIntermSelection* s) {
    TIntermBinary* a = before ? before->getAsBinaryNode() : nullptr;
    if (!a || a->getOp() != EOpAssign || !s->getCondition()) return std::nullopt;
    TIntermSymbol* target = a->getLeft()->getAsSymbolNode();
    TIntermConstantUnion* c = a->getRight()->getAsConstantUnion();
    if (!target || !c) return std::nullopt;
    const TStorageQualifier q = target->getQualifier().storage;
    if ((q != EvqTemporary && q != EvqGlobal) || !plainShape(target->getType()) || target->getType() != c->getType())
        return std::nullopt;
    KnownVariable known;
    known.id = target->getId();
    KnownValue v;
    if (!constantValue(c, &known.value) || !knownValue(s->getCondition(), known, &v) || v.basic != EbtBool ||
        v.size() != 1)
        return std::nullopt;
    return v.words[0] != 0;
}

}  // namespace

void Writer::statement(TIntermNode* n) {
    if (!n) return;
    // A control shader's atomic operations run in the control points'
    // phase, which keeps every statement that has them; the patch phase
    // runs main again and leaves out those whose value nothing reads (they
    // would count again). One whose value the patch phase would use fails
    // the link (patchAtomic).
    if (patchAtomics_.count(n)) {
        if (phase_ == Phase::ControlPoint || copying_) return;
        inPatchAtomic_ = true;
        eval(n->getAsTyped());
        inPatchAtomic_ = false;
        return;
    }
    if (phase_ == Phase::Patch) {
        if (TIntermOperator* o = n->getAsOperator(); o && atomicOperation(o->getOp())) return;
        if (!copying_ && patchSkipped_.count(n)) return;
    }
    const size_t mark = scratch_.size();
    if (TIntermAggregate* a = n->getAsAggregate()) {
        if (a->getOp() == EOpSequence || a->getOp() == EOpScope) {
            const TIntermSequence& body = a->getSequence();
            for (size_t k = 0; k < body.size(); ++k) {
                TIntermSelection* s = body[k] ? body[k]->getAsSelectionNode() : nullptr;
                const bool plain = s && s->getType().getBasicType() == EbtVoid && !patchAtomics_.count(s) &&
                                   !(phase_ == Phase::Patch && patchSkipped_.count(s));
                if (const std::optional<bool> taken = plain && k ? decidedIf(body[k - 1], s) : std::nullopt) {
                    statement(*taken ? s->getTrueBlock() : s->getFalseBlock());
                    continue;
                }
                statement(body[k]);
            }
            return;
        }
    }
    if (TIntermSelection* s = n->getAsSelectionNode()) {
        if (s->getType().getBasicType() == EbtVoid) {
            Row c = eval(s->getCondition()).rows[0];
            ifTest(c, true);
            releaseScratch(mark);
            statement(s->getTrueBlock());
            if (s->getFalseBlock()) {
                instruction(kElse, {});
                statement(s->getFalseBlock());
            }
            instruction(kEndif, {});
            return;
        }
    }
    if (TIntermLoop* l = n->getAsLoopNode()) return loop(l);
    if (TIntermBranch* b = n->getAsBranchNode()) return branch(b);
    if (TIntermSwitch* sw = n->getAsSwitchNode()) return switchStatement(sw);
    if (TIntermTyped* t = n->getAsTyped()) eval(t);
    releaseScratch(mark);
}

void Writer::loop(TIntermLoop* n) {
    auto breakUnless = [&](TIntermTyped* test) {
        if (!test) return;
        const size_t mark = scratch_.size();
        Row c = eval(test).rows[0];
        std::vector<uint32_t> ops;
        uint8_t sw[4] = {c.swz[0], c.swz[0], c.swz[0], c.swz[0]};
        srcOperand(c, sw, ops);
        instruction(kBreakc, ops);  // break when zero
        releaseScratch(mark);
    };
    instruction(kLoop, {});
    loops_.push_back({n->getTest(), n->getTerminal(), n->testFirst()});
    if (n->testFirst()) breakUnless(n->getTest());
    statement(n->getBody());
    if (n->getTerminal()) statement(n->getTerminal());
    if (!n->testFirst()) breakUnless(n->getTest());
    loops_.pop_back();
    instruction(kEndloop, {});
    // A return inside left this loop; it goes on leaving the loops around
    // it, up to the function's own.
    if (!frames_.empty() && frames_.back().returned >= 0 && loops_.size() >= frames_.back().loops)
        breakIfReturned(frames_.back());
}

// A switch runs as one pass of a loop, so that its breaks leave it: each
// statement runs when a label before it (with no break between) matched;
// the default label matches when no case label does.
void Writer::switchStatement(TIntermSwitch* n) {
    const size_t mark = scratch_.size();
    const Row selector = newRow(1, true), matched = newRow(1, true);
    emitTo(kMov, selector, {eval(n->getCondition()->getAsTyped()).rows[0]});
    emitTo(kMov, matched, {scalarImm(0)});
    releaseScratch(mark);
    auto labelOf = [](TIntermBranch* b, uint32_t* value) {
        TIntermConstantUnion* c = b->getExpression() ? b->getExpression()->getAsConstantUnion() : nullptr;
        if (!c || c->getConstArray().empty()) return false;
        const glslang::TConstUnion& u = c->getConstArray()[0];
        *value = u.getType() == EbtUint ? u.getUConst() : uint32_t(u.getIConst());
        return true;
    };
    const TIntermSequence empty;
    const TIntermSequence& body = n->getBody() ? n->getBody()->getSequence() : empty;
    LoopFrame frame{nullptr, nullptr, true};
    frame.isSwitch = true;
    SwitchContinues continues;
    if (n->getBody()) n->getBody()->traverse(&continues);
    Row continued;
    if (continues.found) {
        if (loops_.empty()) unsupported("continue outside a loop");
        continued = newRow(1, true);
        emitTo(kMov, continued, {scalarImm(0)});
        frame.continued = int32_t(continued.reg.index);
    }
    instruction(kLoop, {});
    loops_.push_back(frame);
    for (TIntermNode* s : body) {
        TIntermBranch* b = s->getAsBranchNode();
        const size_t m = scratch_.size();
        if (b && b->getFlowOp() == EOpCase) {
            uint32_t value = 0;
            if (!labelOf(b, &value)) unsupported("this case label");
            emitTo(kOr, matched, {matched, op(kIeq, 1, {selector, scalarImm(value)})});
        } else if (b && b->getFlowOp() == EOpDefault) {
            Row any = scalarImm(0);
            for (TIntermNode* other : body) {
                TIntermBranch* c = other->getAsBranchNode();
                uint32_t value = 0;
                if (!c || c->getFlowOp() != EOpCase || !labelOf(c, &value)) continue;
                any = op(kOr, 1, {any, op(kIeq, 1, {selector, scalarImm(value)})});
            }
            emitTo(kOr, matched, {matched, op(kIeq, 1, {any, scalarImm(0)})});
        } else {
            ifTest(matched, true);
            releaseScratch(m);
            statement(s);
            instruction(kEndif, {});
        }
        releaseScratch(m);
    }
    instruction(kBreak, {});
    loops_.pop_back();
    instruction(kEndloop, {});
    for (const Row& r : {selector, matched}) {
        freeTemps_.push_back(r.reg.index);
        selections_.erase(r.reg.index);
    }
    if (!frames_.empty() && frames_.back().returned >= 0 && loops_.size() >= frames_.back().loops)
        breakIfReturned(frames_.back());
    if (frame.continued >= 0) {
        // A continue left the switch: it continues the loop around it
        // from here (a switch around this one passes it on).
        ifTest(continued, true);
        continueLoop();
        instruction(kEndif, {});
        freeTemps_.push_back(continued.reg.index);
        selections_.erase(continued.reg.index);
    }
}

void Writer::continueLoop() {
    const LoopFrame f = loops_.back();
    if (f.isSwitch) {
        Row flag;
        flag.reg.index = uint32_t(f.continued);
        flag.n = 1;
        emitTo(kMov, flag, {scalarImm(~0u)});
        instruction(kBreak, {});
        return;
    }
    // The for-loop step and the do-while test run before the next pass.
    if (f.terminal) statement(f.terminal);
    if (!f.testFirst && f.test) {
        const size_t mark = scratch_.size();
        Row c = eval(f.test).rows[0];
        std::vector<uint32_t> ops;
        uint8_t sw[4] = {c.swz[0], c.swz[0], c.swz[0], c.swz[0]};
        srcOperand(c, sw, ops);
        instruction(kBreakc, ops);
        releaseScratch(mark);
    }
    instruction(kContinue, {});
}

void Writer::breakIfReturned(const FunctionFrame& f) {
    Row flag;
    flag.reg.index = uint32_t(f.returned);
    flag.n = 1;
    std::vector<uint32_t> ops;
    uint8_t sw[4] = {flag.swz[0], flag.swz[0], flag.swz[0], flag.swz[0]};
    srcOperand(flag, sw, ops);
    instruction(kBreakc, ops, kTestNonZero);
}

void Writer::branch(TIntermBranch* n) {
    switch (n->getFlowOp()) {
    case EOpKill: {
        std::vector<uint32_t> ops;
        uint8_t identity[4] = {0, 1, 2, 3};
        srcOperand(scalarImm(~0u), identity, ops);
        instruction(kDiscard, ops, kTestNonZero);
        return;
    }
    case EOpBreak: instruction(kBreak, {}); return;
    case EOpContinue: {
        if (loops_.empty()) unsupported("continue outside a loop");
        continueLoop();
        return;
    }
    case EOpReturn: {
        if (frames_.empty()) unsupported("return outside a function");
        // A copy: the returned expression may inline a call, whose frame
        // pushed onto frames_ can move the vector's elements.
        const FunctionFrame f = frames_.back();
        if (n->getExpression() && f.result) {
            const size_t mark = scratch_.size();
            assign(*f.result, eval(n->getExpression()));
            releaseScratch(mark);
        }
        if (f.wrapped) {
            if (loops_.size() != f.loops) {
                Row flag;
                flag.reg.index = uint32_t(f.returned);
                flag.n = 1;
                emitTo(kMov, flag, {scalarImm(~0u)});
            }
            instruction(kBreak, {});
        }
        return;
    }
    default: unsupported("this jump");
    }
}

// Outputs are written to their registers at the end of the program, and
// by a geometry shader at every vertex it emits.
void Writer::epilogue() {
    if (stage_ != Stage::Geometry) copyOutputs();
    instruction(kRet, {});
}

// distance k = dot(gl_ClipVertex, gl_ClipPlane[k]), the plane in eye space.
void Writer::clipVertexDistances() {
    if (clipVertex_.rows.empty() || !written_.count(clipVertex_.rows[0].reg.index)) return;
    const uint32_t planes = layout_.uniformRow[int(stage_)].at("gl_ClipPlane");
    const TType plane(EbtFloat, EvqTemporary, 4);
    for (uint32_t k = 0; k < clipVertexDistances_.size(); ++k)
        move(clipVertexDistances_[k],
             dot(clipVertex_.rows[0], registersFor(plane, kConstantBuffer, planes + k, uniformBank()).rows[0], 4));
}

void Writer::copyOutputs() {
    clipVertexDistances();
    for (const OutputCopy& o : outputs_) {
        if (o.indexable < 0 && !written_.count(o.temp)) continue;
        std::vector<uint32_t> ops;
        Reg d;
        d.type = o.depth ? kOutputDepth : kOutput;
        d.index = o.reg;
        dstOperand(d, o.mask << o.component, ops);
        Row s;
        s.reg.index = o.temp;
        if (o.indexable >= 0) {
            s.reg.type = kIndexableTemp;
            s.reg.bank = uint32_t(o.indexable);
        }
        // Component component + c of the register takes the temporary's c.
        uint8_t from[4];
        for (uint32_t c = 0; c < 4; ++c) from[c] = uint8_t(c < o.component ? 0 : c - o.component);
        srcOperand(s, from, ops);
        instruction(kMov, ops);
    }
}

uint32_t geometryPrimitive(TLayoutGeometry g) {
    switch (g) {
    case ElgLines: return kPrimitiveLine;
    case ElgLinesAdjacency: return kPrimitiveLineAdjacency;
    case ElgTriangles: return kPrimitiveTriangle;
    case ElgTrianglesAdjacency: return kPrimitiveTriangleAdjacency;
    default: return kPrimitivePoint;
    }
}

uint32_t geometryTopology(TLayoutGeometry g) {
    switch (g) {
    case ElgLineStrip: return kTopologyLineStrip;
    case ElgTriangleStrip: return kTopologyTriangleStrip;
    default: return kTopologyPointList;
    }
}

void Writer::geometryDeclarations(std::vector<uint32_t>& out) {
    auto put = [&](uint32_t opcode, const std::vector<uint32_t>& ops, uint32_t control = 0) {
        out.push_back(opcodeToken(opcode, uint32_t(ops.size() + 1), control));
        out.insert(out.end(), ops.begin(), ops.end());
    };
    put(kDclGsInputPrimitive, {}, geometryPrimitive(tree_.getInputPrimitive()));
    for (uint32_t stream : streams_) put(kDclStream, {operandToken(kNoComponents, 0, 0, kStream, 1), stream});
    put(kDclGsOutputPrimitiveTopology, {}, geometryTopology(tree_.getOutputPrimitive()));
    put(kDclMaxOutputVertexCount, {uint32_t(tree_.getVertices())});
    if (tree_.getInvocations() > 1) {
        usesModel5_ = true;
        put(kDclGsInstanceCount, {uint32_t(tree_.getInvocations())});
    }
}

namespace {
void put(std::vector<uint32_t>& out, uint32_t opcode, const std::vector<uint32_t>& ops, uint32_t control = 0) {
    out.push_back(opcodeToken(opcode, uint32_t(ops.size() + 1), control));
    out.insert(out.end(), ops.begin(), ops.end());
}
// The input vertices of a patch when a control shader reads none:
// gl_MaxPatchVertices, the size glslang gives its input arrays.
constexpr uint32_t kPatchVerticesWithoutInputs = 32;
}  // namespace

// What the whole program binds: buffers, samplers, views and shared memory.
void Writer::globalDeclarations(std::vector<uint32_t>& out) {
    const uint32_t uniformRows = layout_.uniformRows[int(stage_)];
    if (usesConstants_ && uniformRows)
        put(out, kDclConstantBuffer,
            {operandToken(kFourComponents, kModeSwizzle, 0xE4, kConstantBuffer, 2), uniformBank(), uniformRows},
            constantsRelative_ ? 1 : 0);
    for (auto& [bank, elements] : blockBuffers_)
        put(out, kDclConstantBuffer,
            {operandToken(kFourComponents, kModeSwizzle, 0xE4, kConstantBuffer, 2), bank, std::max(1u, elements)},
            relativeBuffers_.count(bank) ? 1 : 0);
    for (auto& [slot, s] : samplers_)
        put(out, kDclSampler, {operandToken(kNoComponents, 0, 0, kSampler, 1), slot}, s.shadow ? 1 : 0);
    for (auto& [slot, s] : samplers_)
        put(out, kDclResource,
            {operandToken(kNoComponents, 0, 0, kResource, 1), slot,
             s.returnType | s.returnType << 4 | s.returnType << 8 | s.returnType << 12},
            s.dimension);
    for (uint32_t view : views_) put(out, kDclUavRaw, {operandToken(kNoComponents, 0, 0, kUav, 1), view});
    // Typed views: the dimension, and bit 16 for the globally coherent ones.
    for (auto& [view, image] : images_)
        put(out, kDclUavTyped,
            {operandToken(kNoComponents, 0, 0, kUav, 1), view,
             image.returnType | image.returnType << 4 | image.returnType << 8 | image.returnType << 12},
            image.dimension | (image.coherent ? 1u << 5 : 0u));
    for (uint32_t g = 0; g < sharedBytes_.size(); ++g)
        put(out, kDclTgsmRaw, {operandToken(kNoComponents, 0, 0, kSharedMemory, 1), g, (sharedBytes_[g] + 3) / 4 * 4});
}

// The patch both tessellation stages declare: the control points (and for
// the control shader the input vertices), the domain, and for the control
// shader the partitioning and output primitive.
void Writer::tessellationDeclarations(std::vector<uint32_t>& out) {
    const uint32_t points = layout_.tessControlPoints ? layout_.tessControlPoints : kPatchVerticesWithoutInputs;
    if (stage_ == Stage::TessControl) {
        const uint32_t inputs = inputVertices_ ? inputVertices_ : kPatchVerticesWithoutInputs;
        put(out, kDclInputControlPointCount, {}, inputs);
        put(out, kDclOutputControlPointCount, {}, points);
        put(out, kDclTessDomain, {}, layout_.tessDomain);
        put(out, kDclTessPartitioning, {}, layout_.tessPartitioning);
        put(out, kDclTessOutputPrimitive, {}, layout_.tessOutputPrimitive);
        return;
    }
    put(out, kDclInputControlPointCount, {}, points);
    put(out, kDclTessDomain, {}, layout_.tessDomain);
}

// What one program body reads and writes: system values, inputs, outputs,
// temporaries.
void Writer::ioDeclarations(std::vector<uint32_t>& out) {
    for (auto& [type, mask] : systemValues_)
        put(out, kDclInput,
            {oneComponent(type) ? operandToken(kOneComponent, 0, 0, type, 0)
                                : operandToken(kFourComponents, kModeMask, mask, type, 0)});
    for (auto& [place, systemValue] : levelInputs_) {
        const uint32_t operand = operandToken(kFourComponents, kModeMask, 1u << (place % 4), kInputPatchConstant, 1);
        if (systemValue)
            put(out, kDclInputSiv, {operand, place / 4, systemValue});
        else
            put(out, kDclInput, {operand, place / 4});
    }
    for (auto& [key, d] : inputs_) {
        const uint32_t type = key >> 16, reg = key & 0xFFFF & ~kCullInputKey;
        const uint32_t operand = operandToken(kFourComponents, kModeMask, d.mask, type, 1);
        if (type == kInputPatchConstant) {
            if (d.systemValue)
                put(out, kDclInputSiv, {operand, reg, d.systemValue});
            else
                put(out, kDclInput, {operand, reg});
        } else if (perVertexStage()) {
            // Each vertex's registers: the vertices of the input primitive,
            // or of the patch.
            uint32_t vertices = inputVertices_;
            if (type == kOutputControlPoint || stage_ == Stage::TessEvaluation)
                vertices = layout_.tessControlPoints ? layout_.tessControlPoints : kPatchVerticesWithoutInputs;
            put(out, kDclInput, {operandToken(kFourComponents, kModeMask, d.mask, type, 2), vertices, reg});
        } else if (stage_ == Stage::Vertex) {
            if (d.systemValue)
                put(out, kDclInputSgv, {operand, reg, d.systemValue});
            else
                put(out, kDclInput, {operand, reg});
        } else if (d.systemValue == kSvPosition || d.systemValue == kSvClipDistance ||
                   d.systemValue == kSvCullDistance) {
            put(out, kDclInputPsSiv, {operand, reg, d.systemValue}, d.interpolation);
        } else if (d.systemValue) {
            put(out, kDclInputPsSgv, {operand, reg, d.systemValue}, d.interpolation);
        } else {
            put(out, kDclInputPs, {operand, reg}, d.interpolation | (d.shadeModel ? kShadeModelInput : 0));
        }
    }
    // Several outputs may share a register (the clip distances, packed
    // patch outputs): one declaration of the components they write, one for
    // each system value where they differ (the levels).
    std::map<std::pair<uint32_t, uint32_t>, std::pair<const OutputCopy*, uint32_t>> outs;
    for (const OutputCopy& o : outputs_) {
        if (o.indexable < 0 && !written_.count(o.temp)) continue;
        auto& entry = outs[{o.depth ? 0xFFFFFFFFu : o.reg, o.systemValue}];
        entry.first = &o;
        entry.second |= o.mask << o.component;
    }
    for (auto& [place, entry] : outs) {
        const uint32_t reg = place.first;
        const OutputCopy* o = entry.first;
        if (o->depth) {
            put(out, kDclOutput, {operandToken(kOneComponent, 0, 0, kOutputDepth, 0)});
            continue;
        }
        const uint32_t operand = operandToken(kFourComponents, kModeMask, entry.second, kOutput, 1);
        if (o->systemValue)
            put(out, kDclOutputSiv, {operand, reg, o->systemValue});
        else
            put(out, kDclOutput, {operand, reg});
    }
    if (tempCount_) put(out, kDclTemps, {tempCount_});
    for (const auto& entry : indexable_) put(out, kDclIndexableTemp, {entry.first, declaredSize(entry.first), 4});
}

void Writer::declarations(std::vector<uint32_t>& out) {
    if (stage_ == Stage::Fragment) {
        const uint32_t flags = (tree_.getPixelCenterInteger() ? kGlobalPixelCenterInteger : 0u) |
                               (tree_.getOriginUpperLeft() ? kGlobalOriginUpperLeft : 0u) |
                               (tree_.getEarlyFragmentTests() ? kGlobalForceEarlyTests : 0u) |
                               (tree_.getPostDepthCoverage() ? kGlobalPostDepthCoverage : 0u);
        if (flags) put(out, kDclGlobalFlags, {}, flags);
    }
    globalDeclarations(out);
    if (stage_ == Stage::Compute)
        put(out, kDclThreadGroup, {tree_.getLocalSize(0), tree_.getLocalSize(1), tree_.getLocalSize(2)});
    if (stage_ == Stage::Geometry) geometryDeclarations(out);
    if (stage_ == Stage::TessEvaluation) tessellationDeclarations(out);
    ioDeclarations(out);
}

// gl_TessCoord from the domain point: a quad's or a line's third
// coordinate is 0.
void Writer::copyTessCoord() {
    const bool triangle = layout_.tessDomain == kDomainTriangle;
    Row domain;
    domain.reg.type = kDomainPoint;
    domain.n = triangle ? 3 : 2;
    systemValues_[kDomainPoint] |= maskOf(domain.n);
    Row coord = newRow(3, true);
    Row uv = coord;
    uv.n = domain.n;
    move(uv, domain);
    if (!triangle) {
        Row w = coord;
        w.swz[0] = 2;
        w.n = 1;
        move(w, floatImm(0.0f));
    }
    tessCoord_.basic = EbtFloat;
    tessCoord_.rows = {coord};
}

// gl_Color (gl_SecondaryColor) of a fragment program whose producer writes
// gl_BackColor (gl_BackSecondaryColor): the back colour on a back face while
// the two-sided switch is on, else the front colour, both read with the
// interpolation gl_Color is declared with. The pick goes before the rest of
// the program, which may first read the colour inside a branch; none if
// the program reads no back colour.
bool Writer::pickColour(const TString& name, const TQualifier& q, Val* v) {
    const char* const* pair = name == kPrimaryColours[0]     ? kPrimaryColours
                              : name == kSecondaryColours[0] ? kSecondaryColours
                                                             : nullptr;
    if (!pair) return false;
    auto row = layout_.uniformRow[int(stage_)].find(kTwoSideUniform);
    auto front = layout_.varying.find(pair[0]), back = layout_.varying.find(pair[1]);
    if (row == layout_.uniformRow[int(stage_)].end() || front == layout_.varying.end() || back == layout_.varying.end())
        return false;
    const TType colour(EbtFloat, EvqTemporary, 4), flag(EbtInt, EvqTemporary, 1), face(EbtBool, EvqTemporary, 1);
    const uint32_t interpolation = interpolationOf(q, colour);
    const Val f = registersFor(colour, kInput, front->second), b = registersFor(colour, kInput, back->second);
    const bool shadeModel = followsShadeModel(name);
    declareInputs(f, interpolation, 0, shadeModel);
    declareInputs(b, interpolation, 0, shadeModel);
    const Val facing = registersFor(face, kInput, layout_.varyingEnd);
    declareInputs(facing, kConstant, kSvFrontFace);
    const Val on = registersFor(flag, kConstantBuffer, row->second, uniformBank());
    std::vector<uint32_t> rest;
    rest.swap(body_);
    const Row backFace = op(kAnd, 1, {op(kIeq, 1, {facing.rows[0], scalarImm(0)}), on.rows[0]});
    v->basic = EbtFloat;
    v->rows = {newRow(4, true)};
    emitTo(kMovc, v->rows[0], {backFace, b.rows[0], f.rows[0]});
    body_.insert(body_.end(), rest.begin(), rest.end());
    return true;
}

// The symbols of the outputs a fragment shader reads back (declared inout).
class ReadBackOutputs : public TIntermTraverser {
public:
    void visitSymbol(TIntermSymbol* s) override {
        if (s->getQualifier().storage == EvqVaryingOut && s->getQualifier().coherent) found.push_back(s);
    }
    std::vector<TIntermSymbol*> found;
};

void Writer::writeMain(TIntermAggregate* mainFn, const std::vector<TIntermNode*>& globals) {
    // The outputs read back take their colours first of all: their
    // temporaries are then live from the start, never a scratch register
    // that code before their first use wrote.
    if (stage_ == Stage::Fragment && tree_.getTreeRoot()) {
        ReadBackOutputs outputs;
        tree_.getTreeRoot()->traverse(&outputs);
        for (TIntermSymbol* s : outputs.found) place(s);
    }
    // Built-in varyings the fragment stage reads and this stage never
    // writes: (0, 0, 0, 1), so that every group of the varyings is linked.
    if (int(stage_) == layout_.defaultOutputStage && stage_ != Stage::TessControl)
        for (const auto& [first, rows] : layout_.defaultOutputs)
            for (uint32_t k = 0; k < rows; ++k)
                move(shadowOutput(TType(EbtFloat, EvqTemporary, 4), first + k).rows[0],
                     immediate(0, 0, 0, floatBits(1.0f), 4));
    // Global initialisers run before main.
    for (TIntermNode* g : globals) statement(g);
    active_.insert(mainFn->getName());
    // The control points' phase leaves out what follows a control
    // shader's barrier() when that only computes the patch (barrier() is a
    // statement of main itself).
    TIntermAggregate* body = mainFn->getSequence().size() > 1 ? mainFn->getSequence()[1]->getAsAggregate() : nullptr;
    TIntermSequence tail;
    if (stage_ == Stage::TessControl && body) {
        TIntermSequence& seq = body->getSequence();
        for (size_t k = 0; k < seq.size(); ++k) {
            TIntermAggregate* a = seq[k]->getAsAggregate();
            if (!a || a->getOp() != EOpBarrier) continue;
            ControlPointWrites writes;
            // What the patch phase leaves out reads no other control point.
            const std::set<const TIntermNode*> none;
            OtherPointReads others(phase_ == Phase::Patch ? patchSkipped_ : none);
            for (size_t j = k + 1; j < seq.size(); ++j) seq[j]->traverse(&writes), seq[j]->traverse(&others);
            const bool patchOnly = !writes.found;
            if (phase_ == Phase::ControlPoint && patchOnly) {
                tail.assign(seq.begin() + long(k) + 1, seq.end());
                seq.resize(k + 1);
            } else if (others.found && pointCopies_.empty()) {
                // The patch phase's passes share the copies.
                copyControlPoints(globals, std::vector<TIntermNode*>(seq.begin(), seq.begin() + long(k)));
            }
            break;
        }
    }
    inlineBody(mainFn, nullptr);
    if (!tail.empty()) body->getSequence().insert(body->getSequence().end(), tail.begin(), tail.end());
    active_.erase(mainFn->getName());
}

// Runs the code before a control shader's barrier() for every control
// point, gl_InvocationID a constant, as a patch pass does: its per-vertex
// outputs into temporaries of their own, its patch outputs thrown away.
void Writer::copyControlPoints(const std::vector<TIntermNode*>& globals, const std::vector<TIntermNode*>& before) {
    AtomicFinder atomics;
    for (TIntermNode* n : before) n->traverse(&atomics);
    if (atomics.found)
        unsupported("a tessellation control shader reading the outputs of another invocation after atomic operations");
    const std::map<long long, Val> places = places_, patchPlaces = patchPlaces_;
    const Phase phase = phase_;
    const uint32_t invocation = patchInvocation_;
    const uint32_t points = std::max(1u, layout_.tessControlPoints);
    std::vector<std::map<long long, Val>> copies;
    copying_ = true;
    phase_ = Phase::Patch;
    for (uint32_t k = 0; k < points; ++k) {
        places_.clear();
        patchPlaces_.clear();
        patchInvocation_ = k;
        for (TIntermNode* g : globals) statement(g);
        for (TIntermNode* n : before) statement(n);
        std::map<long long, Val> written;
        for (const auto& p : places_)
            if (vertexOutputs_.count(p.first)) written[p.first] = p.second;
        copies.push_back(std::move(written));
    }
    copying_ = false;
    phase_ = phase;
    patchInvocation_ = invocation;
    places_ = places;
    patchPlaces_ = patchPlaces;
    pointCopies_ = std::move(copies);
}

// The patch phase runs main again for every output vertex: a statement
// that only writes the control point's own outputs (and memory) would do
// the control points' work again, loops of image operations and all. Such
// statements are left out when every write of the outputs they write is
// one of them and no code the patch phase runs reads those outputs (it
// would read them as the statements before it left them, which the output
// control points do not hold, and the back end takes no read of those in
// the patch phase). Beside them goes whatever only feeds what is left out:
// a statement of any kind (a loop, an if, a block, a switch) whose effects
// are writes of main's variables and of the own control point's outputs,
// none of which code the patch phase keeps reads (a variable read anywhere
// by kept code counts, before the statement or after it, so no kept read
// ever sees a value the phase did not compute).
void Writer::planPatchPhase(TIntermAggregate* mainFn) {
    patchSkipped_.clear();
    patchDropped_.clear();
    TIntermNode* body = mainFn->getSequence().size() > 1 ? mainFn->getSequence()[1] : nullptr;
    if (!body) return;
    VertexOutputUse all;
    body->traverse(&all);
    for (const auto& f : functions_) {
        if (f.second == mainFn || f.second->getSequence().size() < 2) continue;
        VertexOutputUse inner;
        f.second->getSequence()[1]->traverse(&inner);
        if (!inner.writes.empty()) return;  // written where no statement of main shows it
    }
    std::vector<TIntermTyped*> statements;
    expressionStatements(body, statements);
    std::map<const TIntermNode*, std::map<long long, int>> plain;
    for (TIntermTyped* t : statements) {
        PatchEffects e(functions_);
        t->traverse(&e);
        if (e.plain && !e.writes.empty()) plain[t] = e.writes;
    }
    std::set<const TIntermNode*> skipped;
    for (const auto& p : plain) skipped.insert(p.first);
    // Outputs made by statements that touch memory stay left out even where
    // the patch phase reads them: running those again would repeat their
    // effects (the read of the output control points fails the compile).
    std::set<long long> costly;
    for (const auto& p : plain) {
        MemoryEffects m;
        const_cast<TIntermNode*>(p.first)->traverse(&m);
        if (m.found)
            for (const auto& w : p.second) costly.insert(w.first);
    }
    // What the other functions read (of the outputs, and of the globals),
    // whoever calls them.
    const std::set<const TIntermNode*> none;
    std::set<long long> readElsewhere, symbolsElsewhere;
    for (const auto& f : functions_) {
        if (f.second == mainFn || f.second->getSequence().size() < 2) continue;
        VertexOutputReads r(none);
        f.second->getSequence()[1]->traverse(&r);
        readElsewhere.insert(r.reads.begin(), r.reads.end());
        symbolsElsewhere.insert(r.symbols.begin(), r.symbols.end());
    }
    // The statements only main's variables and the own outputs come out
    // of, with what they write; all of them are left out at first.
    std::vector<TIntermNode*> nested;
    nestedStatements(body, nested);
    std::map<const TIntermNode*, std::set<long long>> sliced;
    for (TIntermNode* n : nested) {
        if (plain.count(n)) continue;
        SliceEffects e;
        n->traverse(&e);
        if (!e.hard) sliced[n] = std::move(e.writes);
    }
    std::set<const TIntermNode*> dead;
    for (const auto& n : sliced) dead.insert(n.first);
    for (bool changed = true; changed;) {
        changed = false;
        std::set<const TIntermNode*> gone = skipped;
        gone.insert(dead.begin(), dead.end());
        VertexOutputReads kept(gone);
        body->traverse(&kept);
        std::set<long long> live = symbolsElsewhere;
        live.insert(kept.symbols.begin(), kept.symbols.end());
        for (auto it = dead.begin(); it != dead.end();) {
            bool read = false;
            for (long long id : sliced[*it]) read = read || live.count(id);
            if (read) {
                it = dead.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        std::map<long long, int> skippedWrites;
        for (const TIntermNode* n : skipped)
            for (const auto& w : plain[n]) skippedWrites[w.first] += w.second;
        std::set<long long> readByKept = readElsewhere;
        readByKept.insert(kept.reads.begin(), kept.reads.end());
        patchDropped_.clear();
        for (const auto& w : all.writes)
            if (skippedWrites[w.first] == w.second && !all.wholeReads.count(w.first) &&
                (!readByKept.count(w.first) || costly.count(w.first)))
                patchDropped_.insert(w.first);
        for (auto it = skipped.begin(); it != skipped.end();) {
            bool keep = true;
            for (const auto& w : plain[*it]) keep = keep && patchDropped_.count(w.first);
            if (keep) {
                ++it;
            } else {
                it = skipped.erase(it);
                changed = true;
            }
        }
    }
    patchSkipped_ = std::move(skipped);
    patchSkipped_.insert(dead.begin(), dead.end());
}

void Writer::planPatchAtomics(TIntermAggregate* mainFn) {
    patchAtomics_.clear();
    TIntermNode* body = mainFn->getSequence().size() > 1 ? mainFn->getSequence()[1] : nullptr;
    if (!body) return;
    std::vector<TIntermTyped*> statements;
    expressionStatements(body, statements);
    std::set<long long> written;
    for (TIntermTyped* t : statements) {
        PatchAtomicStatement a;
        t->traverse(&a);
        if (a.patchOnly && a.atomics && !a.writes.empty()) {
            patchAtomics_.insert(t);
            written.insert(a.writes.begin(), a.writes.end());
        }
    }
    if (patchAtomics_.empty()) return;
    // Every other use of the outputs, and every other atomic operation, of
    // main and of the functions it may call.
    PatchOutputReads rest(patchAtomics_);
    body->traverse(&rest);
    for (const auto& f : functions_)
        if (f.second != mainFn && f.second->getSequence().size() > 1) f.second->getSequence()[1]->traverse(&rest);
    bool read = rest.atomics;
    for (long long id : written) read = read || rest.reads.count(id);
    if (read) patchAtomics_.clear();
}

// A control shader: the declarations of the patch, the control points'
// phase, then one patch phase, which runs main again for each output
// vertex when the shader reads gl_InvocationID (the patch outputs the
// last of them writes stand).
void Writer::runControlShader(TIntermAggregate* mainFn, const std::vector<TIntermNode*>& globals,
                              std::vector<uint32_t>* out) {
    planPatchAtomics(mainFn);
    phase_ = Phase::ControlPoint;
    levelStorage(false);
    levelsWritten_ = false;
    writeMain(mainFn, globals);
    epilogue();
    // The level arrays keep their numbers; a phase that does not name them
    // declares neither.
    if (!levelsWritten_) indexable_.erase(0), indexable_.erase(1);
    std::vector<uint32_t> pointIo, pointBody;
    ioDeclarations(pointIo);
    pointBody.swap(body_);
    const uint32_t inputVertices = inputVertices_;

    phase_ = Phase::Patch;
    places_.clear();
    patchPlaces_.clear();
    inputs_.clear();
    outputs_.clear();
    written_.clear();
    systemValues_.clear();
    freeTemps_.clear();
    scratch_.clear();
    indexable_.clear();
    memoryArrays_.clear();
    inputCopies_.clear();
    vertexOutputs_.clear();
    pointCopies_.clear();
    // Each phase declares temporaries of its own, numbered from 0.
    tempCount_ = 0;
    levelStorage();
    planPatchPhase(mainFn);
    // Moved atomic operations run in as many passes as there are
    // invocations, whether or not the shader reads gl_InvocationID.
    const uint32_t passes = readsInvocation_ || !patchAtomics_.empty() ? std::max(1u, layout_.tessControlPoints) : 1;
    for (uint32_t k = 0; k < passes; ++k) {
        patchInvocation_ = k;
        places_.clear();
        writeMain(mainFn, globals);
    }
    epilogue();
    std::vector<uint32_t> patchIo;
    ioDeclarations(patchIo);
    inputVertices_ = std::max(inputVertices_, inputVertices);

    std::vector<uint32_t> decls;
    put(decls, kHsDecls, {});
    globalDeclarations(decls);
    tessellationDeclarations(decls);
    out->clear();
    out->push_back(version(kProgramHull, 5));
    out->push_back(0);
    out->insert(out->end(), decls.begin(), decls.end());
    out->push_back(opcodeToken(kHsControlPointPhase, 1));
    out->insert(out->end(), pointIo.begin(), pointIo.end());
    out->insert(out->end(), pointBody.begin(), pointBody.end());
    out->push_back(opcodeToken(kHsForkPhase, 1));
    out->insert(out->end(), patchIo.begin(), patchIo.end());
    out->insert(out->end(), body_.begin(), body_.end());
    (*out)[1] = uint32_t(out->size());
}

void Writer::run(std::vector<uint32_t>* out) {
    TIntermAggregate* root = tree_.getTreeRoot() ? tree_.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) unsupported("a stage without code");
    TIntermAggregate* mainFn = nullptr;
    std::vector<TIntermNode*> globals;
    for (TIntermNode* n : root->getSequence()) {
        TIntermAggregate* a = n->getAsAggregate();
        if (a && a->getOp() == EOpFunction) {
            functions_[a->getName()] = a;
            if (a->getName().compare(0, 5, "main(") == 0) mainFn = a;
        } else if (!(a && a->getOp() == EOpLinkerObjects)) {
            globals.push_back(n);
        }
    }
    if (!mainFn) unsupported("a stage without main");
    if (stage_ == Stage::TessControl) return runControlShader(mainFn, globals, out);
    if (stage_ == Stage::TessEvaluation) copyTessCoord();
    writeMain(mainFn, globals);
    epilogue();
    std::vector<uint32_t> decls;
    declarations(decls);
    out->clear();
    static const uint32_t kProgramTypes[] = {kProgramVertex,   kProgramPixel, kProgramCompute,
                                             kProgramGeometry, kProgramHull,  kProgramDomain};
    const bool model5 = usesModel5_ || stage_ == Stage::Compute || stage_ == Stage::TessEvaluation;
    out->push_back(version(kProgramTypes[int(stage_)], model5 ? 5 : 4));
    out->push_back(uint32_t(2 + decls.size() + body_.size()));
    out->insert(out->end(), decls.begin(), decls.end());
    out->insert(out->end(), body_.begin(), body_.end());
}

}  // namespace

bool writeStageTokens(const TIntermediate& tree, Stage stage, const ProgramLayout& layout,
                      std::vector<uint32_t>* tokens, std::string* error) {
    try {
        Writer w(tree, stage, layout);
        w.run(tokens);
        return true;
    } catch (const Unsupported& u) {
        *error = u.what;
    } catch (const std::exception& e) {
        *error = e.what();
    }
    tokens->clear();
    return false;
}

}  // namespace glslfe
