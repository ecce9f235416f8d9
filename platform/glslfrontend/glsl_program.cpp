// Compile and link through glslang's public interface; the program's
// interface (uniform rows, sampler slots, attribute and varying registers,
// fragment outputs) is laid out here, once for all stages, and each stage's
// tokens are written against it.
#include "platform/glslfrontend/glsl_program.h"

#include <glslang/Include/intermediate.h>
#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ShaderLang.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/glslfrontend/glsl_state_uniforms.h"
#include "platform/glslfrontend/glsl_token_writer.h"

namespace glslfe {

using namespace glslang;

namespace {

void initializeOnce() {
    static std::once_flag once;
    std::call_once(once, [] { InitializeProcess(); });
}

EShLanguage languageOf(uint32_t stage) {
    switch (stage) {
    case kStageVertex: return EShLangVertex;
    case kStageGeometry: return EShLangGeometry;
    case kStageFragment: return EShLangFragment;
    case kStageCompute: return EShLangCompute;
    case kStageTessControl: return EShLangTessControl;
    default: return EShLangTessEvaluation;
    }
}

const char* stageName(uint32_t stage) {
    static const char* const kNames[] = {
        "vertex", "geometry", "fragment", "compute", "tessellation control", "tessellation evaluation"};
    return kNames[stage < 6 ? stage : 0];
}

std::unique_ptr<TShader> parse(uint32_t stage, const std::string& source, LanguageFlags flags,
                               const TBuiltInResource& limits, bool* ok) {
    initializeOnce();
    auto shader = std::make_unique<TShader>(languageOf(stage));
    const char* text = source.c_str();
    const int length = int(source.size());
    shader->setStringsWithLengths(&text, &length, 1);
    // Without a version line: GLSL 1.10 (compatibility unless the context is
    // core-only), or ES 1.00 for an ES context.
    const int defaultVersion = flags.es ? 100 : 110;
    const EProfile profile = flags.es ? EEsProfile : flags.core ? ECoreProfile : ECompatibilityProfile;
    *ok = shader->parse(&limits, defaultVersion, profile, false, flags.core && !flags.es, EShMsgDefault);
    return shader;
}

// ---- Types.

uint32_t typeCode(const TType& t) {
    const TBasicType b = t.getBasicType();
    if (b == EbtSampler) {
        const TSampler& s = t.getSampler();
        const uint32_t base = s.type == EbtInt ? 54 : s.type == EbtUint ? 64 : 0;
        if (s.isMultiSample())
            return s.type == EbtInt    ? (s.arrayed ? 77 : 76)
                   : s.type == EbtUint ? (s.arrayed ? 79 : 78)
                                       : (s.arrayed ? 75 : 74);
        if (base == 0) {
            switch (s.dim) {
            case Esd1D: return s.shadow ? (s.arrayed ? 49 : 44) : (s.arrayed ? 46 : 38);
            case Esd2D: return s.shadow ? (s.arrayed ? 50 : 45) : (s.arrayed ? 47 : 39);
            case Esd3D: return 40;
            case EsdCube: return s.shadow ? (s.arrayed ? 51 : 52) : (s.arrayed ? 48 : 41);
            case EsdRect: return s.shadow ? 43 : 42;
            case EsdBuffer: return 53;
            default: return 39;
            }
        }
        switch (s.dim) {
        case Esd1D: return base + (s.arrayed ? 5 : 0);
        case Esd2D: return base + (s.arrayed ? 6 : 1);
        case Esd3D: return base + 2;
        case EsdCube: return base + (s.arrayed ? 7 : 3);
        case EsdRect: return base + 4;
        default: return base + 9;
        }
    }
    if (t.isMatrix()) {
        const int c = t.getMatrixCols(), r = t.getMatrixRows();
        if (c == r) return 12 + uint32_t(c - 2);
        static const uint32_t kOdd[3][3] = {{0, 15, 16}, {17, 0, 18}, {19, 20, 0}};
        return kOdd[c - 2][r - 2];
    }
    const uint32_t n = uint32_t(t.getVectorSize()) - 1;
    switch (b) {
    case EbtInt: return n;
    case EbtBool: return 4 + n;
    case EbtUint: return 21 + n;
    case EbtDouble: return 25 + n;
    default: return 8 + n;
    }
}

GlType glType(const TType& t) {
    GlType g;
    g.code = typeCode(t);
    if (t.isArray()) {
        TType element(t, 0);
        g.arraySize = uint32_t(t.getOuterArraySize());
        g.rows = rowsOf(element);
        g.components = element.isMatrix() ? uint32_t(element.getMatrixRows()) : uint32_t(element.getVectorSize());
    } else {
        g.rows = rowsOf(t);
        g.components = t.isMatrix() ? uint32_t(t.getMatrixRows()) : uint32_t(t.getVectorSize());
    }
    return g;
}

// Types agree across stages in shape; precision is not part of it.
bool sameShape(const TType& a, const TType& b) {
    if (a.getBasicType() != b.getBasicType() || a.getVectorSize() != b.getVectorSize() ||
        a.getMatrixCols() != b.getMatrixCols() || a.getMatrixRows() != b.getMatrixRows() || a.isArray() != b.isArray())
        return false;
    if (a.isArray() && a.getOuterArraySize() != b.getOuterArraySize()) return false;
    if (a.isStruct()) {
        const TTypeList& x = *a.getStruct();
        const TTypeList& y = *b.getStruct();
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k)
            if (x[k].type->getFieldName() != y[k].type->getFieldName() || !sameShape(*x[k].type, *y[k].type))
                return false;
    }
    return true;
}

// ---- What a stage declares and reads.

struct StageSymbols {
    std::map<std::string, TIntermSymbol*> declared;  // globals of the linker objects
    std::set<std::string> used;                      // names read or written by code
    std::vector<std::string> order;                  // declaration order
};

class SymbolCollector : public TIntermTraverser {
public:
    explicit SymbolCollector(StageSymbols* out) : out_(out) {}
    void visitSymbol(TIntermSymbol* s) override {
        const std::string name = s->getName().c_str();
        out_->used.insert(name);
        if (inLinkerObjects_ || isGlobal(s)) remember(s);
    }
    bool visitAggregate(TVisit visit, TIntermAggregate* a) override {
        if (a->getOp() == EOpLinkerObjects) {
            // Declarations only: remembered, not counted as uses.
            if (visit == EvPreVisit)
                for (TIntermNode* n : a->getSequence())
                    if (TIntermSymbol* s = n->getAsSymbolNode()) remember(s);
            return false;
        }
        return true;
    }
    // A member of a built-in block counts as used by its own name, so that
    // only the members code reaches become varyings.
    bool visitBinary(TVisit, TIntermBinary* b) override {
        if (b->getOp() != EOpIndexDirectStruct || b->getLeft()->getBasicType() != EbtBlock) return true;
        const TTypeList* members = b->getLeft()->getType().getStruct();
        const TIntermConstantUnion* index = b->getRight()->getAsConstantUnion();
        if (!members || !index) return true;
        const int k = index->getConstArray()[0].getIConst();
        if (k >= 0 && size_t(k) < members->size())
            out_->used.insert((*members)[size_t(k)].type->getFieldName().c_str());
        return true;
    }

private:
    StageSymbols* out_;
    bool inLinkerObjects_ = false;
    static bool isGlobal(TIntermSymbol* s) {
        const TStorageQualifier q = s->getQualifier().storage;
        return q == EvqUniform || q == EvqVaryingIn || q == EvqVaryingOut || q == EvqFragColor || q == EvqVertexId ||
               q == EvqInstanceId;
    }
    void remember(TIntermSymbol* s) {
        const std::string name = s->getName().c_str();
        if (out_->declared.emplace(name, s).second) out_->order.push_back(name);
    }
};

StageSymbols collect(const TIntermediate& tree) {
    StageSymbols s;
    SymbolCollector c(&s);
    TIntermAggregate* root = tree.getTreeRoot() ? tree.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root) return s;
    // The linker objects first: they list the globals in declaration order.
    for (TIntermNode* n : root->getSequence()) {
        TIntermAggregate* a = n->getAsAggregate();
        if (a && a->getOp() == EOpLinkerObjects) a->traverse(&c);
    }
    root->traverse(&c);
    return s;
}

// ---- The interface layout.

// Fixed registers of the compatibility attributes, after the 16 generic ones.
// Each has its input kind, its index within the kind, the vertex array it
// reads (its slot: legacy arrays 0-15; -1 for the system values) and its
// input register.
struct BuiltinAttribute {
    const char* name;
    uint32_t kind;
    uint32_t index;
    int32_t slot;
    uint32_t reg;
};
constexpr BuiltinAttribute kBuiltinAttributes[] = {
    {"gl_Vertex", 0, 0, 0, 16},          {"gl_Normal", 3, 0, 1, 17},          {"gl_Color", 2, 0, 2, 18},
    {"gl_SecondaryColor", 6, 0, 3, 19},  {"gl_FogCoord", 7, 0, 5, 20},        {"gl_MultiTexCoord0", 4, 0, 8, 21},
    {"gl_MultiTexCoord1", 4, 1, 9, 22},  {"gl_MultiTexCoord2", 4, 2, 10, 23}, {"gl_MultiTexCoord3", 4, 3, 11, 24},
    {"gl_MultiTexCoord4", 4, 4, 12, 25}, {"gl_MultiTexCoord5", 4, 5, 13, 26}, {"gl_MultiTexCoord6", 4, 6, 14, 27},
    {"gl_MultiTexCoord7", 4, 7, 15, 28}, {"gl_VertexID", 12, 0, -1, 29},      {"gl_InstanceID", 13, 0, -1, 30},
};
constexpr uint32_t kGenericAttributes = 16;

class Linker {
public:
    Linker(const LinkBindings& bindings, LinkedProgram* out, std::string* log)
        : bindings_(bindings), out_(out), log_(log) {}

    bool layout(const TIntermediate* vs, const TIntermediate* fs);

private:
    const LinkBindings& bindings_;
    LinkedProgram* out_;
    std::string* log_;
    StageSymbols stages_[2];
    bool vertexStage_ = false;
    int32_t nextLocation_ = 0;

    bool fail(const std::string& message) {
        *log_ += "ERROR: Linking: " + message + "\n";
        return false;
    }
    bool uniforms();
    bool attributes();
    bool varyings();
    bool outputs();
    void addVarying(const std::string& key, const TType& type, bool flat, uint32_t* reg) {
        if (out_->layout.varying.count(key)) return;
        VaryingInfo v;
        v.name = key;
        v.type = glType(type);
        v.reg = *reg;
        v.flat = flat;
        v.location = type.getQualifier().hasLocation() ? int32_t(type.getQualifier().layoutLocation) : -1;
        out_->layout.varying[key] = *reg;
        *reg += v.type.rows * std::max(1u, v.type.arraySize);
        out_->varyings.push_back(v);
    }
    void uniformLeaves(const TType& type, const std::string& name, uint32_t row, const bool used[2],
                       const TConstUnionArray* init, int* initAt);
};

void Linker::uniformLeaves(const TType& type, const std::string& name, uint32_t row, const bool used[2],
                           const TConstUnionArray* init, int* initAt) {
    if (type.isStruct() || (type.isArray() && TType(type, 0).isStruct())) {
        if (type.isArray()) {
            TType element(type, 0);
            for (int k = 0; k < type.getOuterArraySize(); ++k)
                uniformLeaves(element, name + "[" + std::to_string(k) + "]", row + uint32_t(k) * rowsOf(element), used,
                              init, initAt);
            return;
        }
        for (const TTypeLoc& m : *type.getStruct()) {
            uniformLeaves(*m.type, name + "." + m.type->getFieldName().c_str(), row, used, init, initAt);
            row += rowsOf(*m.type);
        }
        return;
    }
    UniformInfo u;
    u.type = glType(type);
    u.name = name;
    u.row = row;
    u.stateKind = stateKindOf(name);
    u.stageUsed[0] = used[0];
    u.stageUsed[1] = used[1];
    if (!u.stateKind) {
        u.location = nextLocation_;
        nextLocation_ += int32_t(std::max(1u, u.type.arraySize));
    }
    if (init) {
        // Constant values come component by component in row order, packed:
        // the driver spreads them over its storage rows.
        u.stateKind = 205;
        const uint32_t elements = std::max(1u, u.type.arraySize);
        for (uint32_t e = 0; e < elements * u.type.rows; ++e) {
            uint32_t w[4] = {0, 0, 0, 0};
            for (uint32_t c = 0; c < u.type.components && *initAt < init->size(); ++c, ++*initAt) {
                const TConstUnion& v = (*init)[*initAt];
                switch (v.getType()) {
                case EbtInt: w[c] = uint32_t(v.getIConst()); break;
                case EbtUint: w[c] = v.getUConst(); break;
                case EbtBool: w[c] = v.getBConst() ? ~0u : 0u; break;
                default: {
                    const float f = float(v.getDConst());
                    std::memcpy(&w[c], &f, 4);
                }
                }
            }
            u.initialValues.insert(u.initialValues.end(), w, w + u.type.components);
        }
    }
    out_->uniforms.push_back(u);
}

bool Linker::uniforms() {
    // Uniforms of both stages in declaration order, vertex first; a name
    // declared by both must have one type.
    std::vector<std::pair<std::string, TIntermSymbol*>> all;
    for (int s = 0; s < 2; ++s)
        for (const std::string& name : stages_[s].order) {
            TIntermSymbol* sym = stages_[s].declared[name];
            if (sym->getQualifier().storage != EvqUniform) continue;
            if (sym->getBasicType() == EbtBlock) return fail("uniform blocks are not translated (" + name + ")");
            auto it = std::find_if(all.begin(), all.end(), [&](auto& e) { return e.first == name; });
            if (it == all.end()) {
                all.push_back({name, sym});
            } else if (!sameShape(it->second->getType(), sym->getType())) {
                return fail("uniform \"" + name + "\" has different types in the vertex and fragment shaders");
            }
        }
    uint32_t row = 0, slot = 0;
    for (auto& [name, sym] : all) {
        const bool used[2] = {stages_[0].used.count(name) > 0, stages_[1].used.count(name) > 0};
        if (!used[0] && !used[1]) continue;  // not active
        const TType& type = sym->getType();
        if (type.getBasicType() == EbtSampler) {
            SamplerInfo s;
            s.name = name;
            s.type = glType(type);
            s.slot = slot;
            s.location = nextLocation_;
            nextLocation_ += int32_t(std::max(1u, s.type.arraySize));
            s.binding = type.getQualifier().hasBinding() ? int32_t(type.getQualifier().layoutBinding) : -1;
            s.stageUsed[0] = used[0];
            s.stageUsed[1] = used[1];
            out_->layout.samplerSlot[name] = slot;
            slot += std::max(1u, s.type.arraySize);
            out_->samplers.push_back(s);
            continue;
        }
        out_->layout.uniformRow[name] = row;
        int initAt = 0;
        const TConstUnionArray* init = sym->getConstArray().empty() ? nullptr : &sym->getConstArray();
        uniformLeaves(type, name, row, used, init, &initAt);
        row += rowsOf(type);
    }
    out_->layout.uniformRows = row;
    return true;
}

bool Linker::attributes() {
    const StageSymbols& vs = stages_[0];
    uint32_t taken = 0;  // generic locations bound explicitly or by the application
    struct Pending {
        AttributeInfo info;
        uint32_t slots;
    };
    std::vector<Pending> pending;
    for (const std::string& name : vs.order) {
        TIntermSymbol* sym = vs.declared.at(name);
        const TStorageQualifier q = sym->getQualifier().storage;
        if (q != EvqVaryingIn && q != EvqVertexId && q != EvqInstanceId) continue;
        if (!vs.used.count(name)) continue;
        AttributeInfo a;
        a.name = name;
        a.type = glType(sym->getType());
        const BuiltinAttribute* b = nullptr;
        for (const BuiltinAttribute& x : kBuiltinAttributes)
            if (name == x.name) b = &x;
        if (b) {
            a.kind = b->kind;
            a.index = b->index;
            a.reg = b->reg;
            a.location = b->slot;
            out_->layout.attribute[name] = b->reg;
            out_->attributes.push_back(a);
            continue;
        }
        if (name.compare(0, 3, "gl_") == 0) return fail("the vertex input " + name + " is not translated");
        const uint32_t slots = a.type.rows * std::max(1u, a.type.arraySize);
        int32_t location = -1;
        auto bound = bindings_.attributes.find(name);
        if (sym->getQualifier().hasLocation())
            location = int32_t(sym->getQualifier().layoutLocation);
        else if (bound != bindings_.attributes.end())
            location = int32_t(bound->second);
        if (location >= 0) {
            if (uint32_t(location) + slots > kGenericAttributes)
                return fail("attribute \"" + name + "\" is bound past the last generic attribute");
            const uint32_t mask = ((1u << slots) - 1) << location;
            if (taken & mask) return fail("attributes overlap at location " + std::to_string(location));
            taken |= mask;
        }
        a.location = location;
        pending.push_back({a, slots});
    }
    for (Pending& p : pending) {
        if (p.info.location < 0) {
            // The lowest run of free locations.
            uint32_t at = 0;
            while (at + p.slots <= kGenericAttributes && (taken & (((1u << p.slots) - 1) << at))) ++at;
            if (at + p.slots > kGenericAttributes) return fail("too many vertex attributes");
            p.info.location = int32_t(at);
            taken |= ((1u << p.slots) - 1) << at;
        }
        p.info.index = p.info.reg = uint32_t(p.info.location);
        out_->layout.attribute[p.info.name] = p.info.index;
        out_->attributes.push_back(p.info);
    }
    return true;
}

// Built-in varyings of the compatibility profile keep one name on both sides.
std::string varyingKey(const std::string& name) {
    if (name == "gl_FrontColor") return "gl_Color";
    if (name == "gl_FrontSecondaryColor") return "gl_SecondaryColor";
    return name;
}

bool Linker::varyings() {
    const StageSymbols& vs = stages_[0];
    const StageSymbols& fs = stages_[1];
    uint32_t reg = kFirstVaryingRegister;
    std::map<std::string, TIntermSymbol*> written;
    for (const std::string& name : vs.order) {
        TIntermSymbol* sym = vs.declared.at(name);
        if (sym->getQualifier().storage != EvqVaryingOut) continue;
        if (name == "gl_BackColor" || name == "gl_BackSecondaryColor" || name == "gl_ClipVertex" ||
            name == "gl_ClipDistance") {
            if (vs.used.count(name)) return fail("the vertex output " + name + " is not translated");
            continue;
        }
        if (sym->getBasicType() == EbtBlock) {
            // The built-in output block: its colour and texture coordinate
            // members are varyings; position and point size have registers
            // of their own, other members fail where they are written.
            if (name.compare(0, 5, "anon@") != 0) return fail("interface blocks are not translated (" + name + ")");
            for (const TTypeLoc& m : *sym->getType().getStruct()) {
                const std::string member = m.type->getFieldName().c_str();
                const bool varying = member == "gl_FrontColor" || member == "gl_FrontSecondaryColor" ||
                                     member == "gl_TexCoord" || member == "gl_FogFragCoord";
                if (varying && vs.used.count(member)) addVarying(varyingKey(member), *m.type, false, &reg);
            }
            continue;
        }
        if (sym->getType().isStruct()) return fail("varying structs are not translated (" + name + ")");
        const std::string key = varyingKey(name);
        written[key] = sym;
        addVarying(key, sym->getType(), sym->getQualifier().flat, &reg);
    }
    for (const std::string& name : fs.order) {
        TIntermSymbol* sym = fs.declared.at(name);
        if (sym->getQualifier().storage != EvqVaryingIn || !fs.used.count(name)) continue;
        if (sym->getBasicType() == EbtBlock) {
            if (name.compare(0, 5, "anon@") != 0) return fail("interface blocks are not translated (" + name + ")");
            continue;
        }
        if (!vertexStage_) {
            // A program of the fragment stage alone (a separable one): its
            // inputs take registers in declaration order. A pipeline links
            // the stages again into one program, which matches them up.
            addVarying(name, sym->getType(), sym->getQualifier().flat, &reg);
            for (VaryingInfo& v : out_->varyings)
                if (v.name == name) v.fragmentReads = true;
            continue;
        }
        for (VaryingInfo& v : out_->varyings)
            if (v.name == name) v.fragmentReads = true;
        if (name.compare(0, 3, "gl_") == 0 && out_->layout.varying.count(name)) continue;
        auto it = written.find(name);
        if (it == written.end())
            return fail("fragment shader input \"" + name + "\" is not written by the vertex shader");
        const bool builtin = name.compare(0, 3, "gl_") == 0;
        if (!builtin && !sameShape(it->second->getType(), sym->getType()))
            return fail("\"" + name + "\" has different types in the vertex and fragment shaders");
        if (!builtin && it->second->getQualifier().flat != sym->getQualifier().flat)
            return fail("\"" + name + "\" has different interpolation in the vertex and fragment shaders");
    }
    out_->layout.varyingEnd = reg;
    out_->fragmentPosition = fs.used.count("gl_FragCoord") > 0;
    out_->frontFacing = fs.used.count("gl_FrontFacing") > 0;
    return true;
}

bool Linker::outputs() {
    const StageSymbols& fs = stages_[1];
    int32_t next = 0;
    std::vector<OutputInfo*> unplaced;
    for (const std::string& name : fs.order) {
        TIntermSymbol* sym = fs.declared.at(name);
        const TStorageQualifier q = sym->getQualifier().storage;
        if (q != EvqVaryingOut && q != EvqFragColor) continue;
        OutputInfo o;
        o.name = name;
        o.type = glType(sym->getType());
        if (q == EvqFragColor) {
            o.location = 0;
        } else if (sym->getQualifier().hasLocation()) {
            o.location = int32_t(sym->getQualifier().layoutLocation);
            o.index = sym->getQualifier().hasIndex() ? sym->getQualifier().layoutIndex : 0;
        } else {
            auto bound = bindings_.fragmentData.find(name);
            if (bound != bindings_.fragmentData.end()) {
                o.location = int32_t(bound->second.first);
                o.index = bound->second.second;
            } else {
                o.location = -1;
            }
        }
        out_->outputs.push_back(o);
    }
    for (OutputInfo& o : out_->outputs)
        if (o.location >= 0) next = std::max(next, o.location + int32_t(std::max(1u, o.type.arraySize)));
    for (OutputInfo& o : out_->outputs) {
        if (o.location < 0) {
            o.location = next;
            next += int32_t(std::max(1u, o.type.arraySize));
        }
        if (o.name != "gl_FragColor" && o.name != "gl_FragData")
            out_->layout.fragmentOutput[o.name] = uint32_t(o.location);
    }
    return true;
}

bool Linker::layout(const TIntermediate* vs, const TIntermediate* fs) {
    vertexStage_ = vs != nullptr;
    if (vs) stages_[0] = collect(*vs);
    if (fs) stages_[1] = collect(*fs);
    return uniforms() && attributes() && varyings() && outputs();
}

}  // namespace

bool compileShader(uint32_t stage, const std::string& source, LanguageFlags flags, const TBuiltInResource& limits,
                   std::string* log) {
    bool ok = false;
    std::unique_ptr<TShader> shader = parse(stage, source, flags, limits, &ok);
    *log = shader->getInfoLog();
    return ok;
}

bool linkProgram(const std::vector<ShaderSource>& shaders, LanguageFlags flags, const TBuiltInResource& limits,
                 const LinkBindings& bindings, LinkedProgram* out, std::string* log) {
    *out = LinkedProgram();
    log->clear();
    // The shaders are parsed again for this link: glslang links a stage of
    // one shader in place, so a shader object's own tree could not serve
    // two programs.
    std::vector<std::unique_ptr<TShader>> parsed;
    auto program = std::make_unique<TProgram>();
    bool has[6] = {};
    for (const ShaderSource& s : shaders) {
        bool ok = false;
        parsed.push_back(parse(s.stage, s.text, flags, limits, &ok));
        if (!ok) {
            *log += std::string("ERROR: Linking: a ") + stageName(s.stage) + " shader did not compile\n";
            *log += parsed.back()->getInfoLog();
            parsed.clear();
            return false;
        }
        program->addShader(parsed.back().get());
        has[s.stage < 6 ? s.stage : 0] = true;
    }
    if (shaders.empty()) {
        *log = "ERROR: Linking: no shaders attached\n";
        return false;
    }
    const bool linked = program->link(EShMsgDefault);
    *log += program->getInfoLog();
    if (!linked) return false;
    for (uint32_t s : {kStageGeometry, kStageCompute, kStageTessControl, kStageTessEvaluation})
        if (has[s]) {
            *log += std::string("ERROR: Linking: ") + stageName(s) + " shaders are not translated by this compiler\n";
            return false;
        }
    const TIntermediate* vs = has[kStageVertex] ? program->getIntermediate(EShLangVertex) : nullptr;
    const TIntermediate* fs = has[kStageFragment] ? program->getIntermediate(EShLangFragment) : nullptr;
    Linker linker(bindings, out, log);
    if (!linker.layout(vs, fs)) return false;
    const TIntermediate* trees[2] = {vs, fs};
    for (int s = 0; s < 2; ++s) {
        if (!trees[s]) continue;
        std::string error;
        if (!writeStageTokens(*trees[s], s == 0 ? Stage::Vertex : Stage::Fragment, out->layout, &out->tokens[s],
                              &error)) {
            *log += std::string("ERROR: Linking: the ") + (s == 0 ? "vertex" : "fragment") +
                    " shader uses what this compiler does not translate: " + error + "\n";
            return false;
        }
        out->present[s] = true;
    }
    // The trees die with the program before the shaders they came from.
    program.reset();
    return true;
}

}  // namespace glslfe
