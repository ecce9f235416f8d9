// Sampler objects: the context's own name table (never shared, so no lock),
// objects made on first use, binding to units with the marks that make the
// next draw re-read every parameter of the unit, deletion that unbinds, the
// parameters with their checks and conversions, and the queries.
#include "gl/objects/sampler_object.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/name_generated.h"
#include "gl/objects/texture_parameters.h"
#include "gl/objects/context_modules.h"
#include "gl/objects/named_object.h"

namespace {

// Every parameter bit of a unit's dirty record: bytes 4 to 7, bits 4-30 of
// the upper word.
constexpr uint64_t kAllParameterBits = 0x7FFFFFF0ull << 32;

void fail(GLContext* context, uint32_t error) { glRecordErrorIn(context, error); }

SamplerState defaultSamplerState() {
    SamplerState s{};
    s.wrapS = s.wrapT = s.wrapR = GL_REPEAT;
    s.minFilter = GL_NEAREST_MIPMAP_LINEAR;
    s.magFilter = GL_LINEAR;
    s.compareMode = GL_NONE;
    s.compareFunc = GL_LEQUAL;
    s.minLod = -1000.0f;
    s.maxLod = 1000.0f;
    s.lodBias = 0.0f;
    s.maxAnisotropy = 1.0f;
    s.srgbDecode = GL_DECODE_EXT;
    return s;
}

TextureContextState* units(const GLContext* context) {
    TextureContextState* state = context->modules.textures;
    return state && state->bindings ? state : nullptr;
}

SamplerObject* boundSampler(const GLContext* context, uint32_t unit) {
    const TextureContextState* state = units(context);
    if (!state || unit >= state->unitCount) return nullptr;
    return static_cast<SamplerObject*>(state->bindings[unit].slots[kUnitSamplerSlot]);
}

template <class Fn>
void forEachHoldingUnit(GLContext* context, SamplerObject* sampler, Fn fn) {
    const TextureContextState* state = units(context);
    if (!state) return;
    for (BufferUserNode* node = sampler->unitUsers; node;) {
        BufferUserNode* next = node->next;
        const uint32_t unit = uint32_t(uintptr_t(node->item));
        if (unit < state->unitCount && state->bindings[unit].slots[kUnitSamplerSlot] == sampler) fn(unit);
        node = next;
    }
}

bool addUnitUser(SamplerObject* sampler, uint32_t unit) {
    for (const BufferUserNode* node = sampler->unitUsers; node; node = node->next)
        if (uintptr_t(node->item) == unit) return true;
    auto* node = static_cast<BufferUserNode*>(calloc(1, sizeof(BufferUserNode)));
    if (!node) return false;
    node->item = reinterpret_cast<void*>(uintptr_t(unit));
    node->next = sampler->unitUsers;
    sampler->unitUsers = node;
    return true;
}

void freeSampler(GLContext* context, SamplerObject* sampler) {
    while (BufferUserNode* node = sampler->unitUsers) {
        sampler->unitUsers = node->next;
        if (node->release) node->release(context, node->item);
        free(node);
    }
    namedObjectFree(&sampler->head);
}

// The name lies in a used range of the table (desktop GL counts name 0).
bool generated(const GLContext* context, uint32_t name) {
    const NameTable* table = context->names.samplers;
    if (!table) return false;
    return nameWasGenerated(&context->api, table->ranges, name);
}

bool isFilter(uint32_t f) { return f == GL_NEAREST || f == GL_LINEAR; }

bool isMinFilter(uint32_t f) {
    return isFilter(f) || f == GL_NEAREST_MIPMAP_NEAREST || f == GL_LINEAR_MIPMAP_NEAREST ||
           f == GL_NEAREST_MIPMAP_LINEAR || f == GL_LINEAR_MIPMAP_LINEAR;
}

// Samplers take no GL_MIRROR_CLAMP_EXT (texture objects do).
bool isWrap(uint32_t w) {
    return w == GL_CLAMP || w == GL_REPEAT || w == GL_CLAMP_TO_BORDER || w == GL_CLAMP_TO_EDGE ||
           w == GL_MIRRORED_REPEAT || w == GL_MIRROR_CLAMP_TO_EDGE;
}

uint32_t toEnum(float value) {
    if (!(value >= 0.0f && value < 4294967296.0f)) return 0xFFFFFFFFu;
    return uint32_t(value);
}

// The stored value's check; GL_NO_ERROR when it passes.
uint32_t storedValueError(const SamplerState& s, uint32_t pname) {
    switch (pname) {
    case GL_TEXTURE_MAG_FILTER: return isFilter(s.magFilter) ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_MIN_FILTER: return isMinFilter(s.minFilter) ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_WRAP_S: return isWrap(s.wrapS) ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_WRAP_T: return isWrap(s.wrapT) ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_WRAP_R: return isWrap(s.wrapR) ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: return s.maxAnisotropy >= 1.0f ? kGLNoError : kGLInvalidValue;
    case GL_TEXTURE_COMPARE_MODE:
        return s.compareMode == GL_NONE || s.compareMode == GL_COMPARE_REF_TO_TEXTURE ? kGLNoError : kGLInvalidEnum;
    case GL_TEXTURE_COMPARE_FUNC:
        return s.compareFunc >= GL_NEVER && s.compareFunc <= GL_ALWAYS ? kGLNoError : kGLInvalidEnum;
    default: return kGLNoError;
    }
}

// Checks one value and stores it; false (error recorded, nothing stored)
// when the table refuses it.
bool storeParameter(GLContext* context, SamplerObject* sampler, uint32_t pname, const float* values) {
    SamplerState& s = sampler->sampler;
    const uint32_t e = toEnum(values[0]);
    SamplerState probe = s;
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR: memcpy(s.borderColor, values, sizeof s.borderColor); return true;
    case GL_TEXTURE_MAG_FILTER: probe.magFilter = e; break;
    case GL_TEXTURE_MIN_FILTER: probe.minFilter = e; break;
    case GL_TEXTURE_WRAP_S: probe.wrapS = e; break;
    case GL_TEXTURE_WRAP_T: probe.wrapT = e; break;
    case GL_TEXTURE_WRAP_R: probe.wrapR = e; break;
    case GL_TEXTURE_MIN_LOD: probe.minLod = values[0]; break;
    case GL_TEXTURE_MAX_LOD: probe.maxLod = values[0]; break;
    case GL_TEXTURE_LOD_BIAS: probe.lodBias = values[0]; break;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT:
        probe.maxAnisotropy = values[0];
        if (values[0] >= 1.0f)
            probe.maxAnisotropy = std::fmin(values[0], float(context->limits.maxTextureMaxAnisotropy));
        break;
    case GL_TEXTURE_COMPARE_MODE: probe.compareMode = e; break;
    case GL_TEXTURE_COMPARE_FUNC: probe.compareFunc = e; break;
    case GL_TEXTURE_SRGB_DECODE_EXT:
        if (e != GL_DECODE_EXT && e != GL_SKIP_DECODE_EXT) {
            fail(context, kGLInvalidEnum);
            return false;
        }
        probe.srgbDecode = e;
        break;
    default: fail(context, kGLInvalidEnum); return false;
    }
    if (const uint32_t error = storedValueError(probe, pname)) {
        fail(context, error);
        return false;
    }
    s = probe;
    return true;
}

// One parameter entry: the object, the store, then every holding unit.
void setParameter(GLContext* context, uint32_t name, uint32_t pname, const float* values) {
    SamplerObject* sampler = samplerObjectOf(context, name);
    if (!sampler) return;
    storeParameter(context, sampler, pname, values);
    forEachHoldingUnit(context, sampler, [&](uint32_t unit) { samplerParameterCommon(context, unit, pname); });
}

}  // namespace

void initSamplerTemplate(GLContext* context) {
    if (TextureContextState* state = context->modules.textures) state->samplerTemplate = defaultSamplerState();
}

void initSamplerObject(GLContext* context, SamplerObject* sampler, uint32_t name) {
    const TextureContextState* state = context->modules.textures;
    *sampler = SamplerObject{};
    sampler->sampler = state ? state->samplerTemplate : defaultSamplerState();
    sampler->head.name = name;
}

void initSamplerNameTable(GLContext* context) {
    initSamplerTemplate(context);
    if (!context->names.samplers)
        makeContextNameTable(context, &context->names.samplers, nametable::kSamplers, deleteSamplerObject);
    if (TextureContextState* state = units(context))
        for (uint32_t unit = 0; unit < state->unitCount; ++unit)
            state->bindings[unit].slots[kUnitSamplerSlot] = nullptr;
}

void freeSamplerNameTable(GLContext* context) {
    nameTableRelease(context, context->names.samplers);
    context->names.samplers = nullptr;
}

SamplerObject* samplerObjectOf(GLContext* context, uint32_t name) {
    NameTable* table = context->names.samplers;
    if (!table) return nullptr;
    if (auto* sampler = static_cast<SamplerObject*>(nameTableObject(context, table, name))) return sampler;
    auto* sampler = static_cast<SamplerObject*>(calloc(1, sizeof(SamplerObject)));
    if (!sampler) {
        fail(context, kGLOutOfMemory);
        return nullptr;
    }
    initSamplerObject(context, sampler, name);
    // Name 0 has its own slot: the one object a desktop context makes for
    // it, found again on every later use and freed with the table.
    if (!nameTableStore(context, table, name, sampler)) {
        free(sampler);
        fail(context, kGLOutOfMemory);
        return nullptr;
    }
    return sampler;
}

bool deleteSamplerObject(GLContext* context, void* object) {
    auto* sampler = static_cast<SamplerObject*>(object);
    NameTable* table = context->names.samplers;
    forEachHoldingUnit(context, sampler, [&](uint32_t unit) {
        sampler->head.flags &= ~kSamplerDeleteRequested;
        bindSamplers(context, unit, 0);
    });
    const bool requested = (sampler->head.flags & kSamplerDeleteRequested) != 0;
    // Units of a context whose texture module is gone hold nothing any more.
    if (sampler->refCount != 0 && !requested && units(context)) {
        sampler->head.flags |= kSamplerDeleteRequested;
        if (table && sampler->head.name) nameTableDeleteRange(context, table, sampler->head.name, 1);
        return true;
    }
    if (!requested && table && sampler->head.name) nameTableDeleteRange(context, table, sampler->head.name, 1);
    sampler->head.flags |= kSamplerDeleteRequested;
    freeSampler(context, sampler);
    return true;
}

void implGenSamplers(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.samplers;
    if (!names || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (first == 0) return fail(context, kGLOutOfMemory);
    for (int32_t i = 0; i < n; ++i) names[i] = first + uint32_t(i);
    if (table->direct) nameTableReserve(context, table, first + uint32_t(n));
}

void implCreateSamplers(GLContext* context, int32_t n, uint32_t* names) {
    NameTable* table = context->names.samplers;
    if (!names || n <= 0 || !table) return;
    const uint32_t first = nameTableGen(context, table, n);
    if (first == 0) return fail(context, kGLOutOfMemory);
    for (int32_t i = 0; i < n; ++i) {
        names[i] = first + uint32_t(i);
        samplerObjectOf(context, names[i]);
    }
    nameTableReserve(context, table, first + uint32_t(n));
}

void implDeleteSamplers(GLContext* context, int32_t n, const uint32_t* names) {
    if (n < 0) return fail(context, kGLInvalidValue);
    NameTable* table = context->names.samplers;
    if (!names || n == 0 || !table) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t name = names[i];
        if (name == 0) continue;
        NameTableHold hold(table);
        if (auto* sampler = static_cast<SamplerObject*>(nameTableObject(context, table, name))) {
            deleteSamplerObject(context, sampler);
            // A held sampler lives on unnamed; the name's slot is free.
            if (nameTableObject(context, table, name) == sampler) nameTableStore(context, table, name, nullptr);
        } else {
            nameTableDeleteRange(context, table, name, 1);
        }
    }
}

bool implIsSampler(GLContext* context, uint32_t name) {
    if (!generated(context, name)) return false;
    return samplerObjectOf(context, name) != nullptr;
}

void implBindSampler(GLContext* context, uint32_t unit, uint32_t name) { bindSamplers(context, unit, name); }

void bindSamplers(GLContext* context, uint32_t unit, uint32_t name) {
    TextureContextState* state = units(context);
    if (!state || unit >= state->unitCount) return;
    SamplerObject* previous = boundSampler(context, unit);
    if ((previous ? previous->head.name : 0) == name) return;
    SamplerObject* next = nullptr;
    if (name != 0) {
        next = samplerObjectOf(context, name);
        if (!next) return;
        if (!addUnitUser(next, unit)) return fail(context, kGLOutOfMemory);
    }
    state->bindings[unit].slots[kUnitSamplerSlot] = next;
    if (previous && previous->head.name != 0) {
        if (previous->refCount > 0) --previous->refCount;
        if (previous->refCount == 0 && (previous->head.flags & kSamplerDeleteRequested))
            deleteSamplerObject(context, previous);
    }
    if (next) ++next->refCount;
    // The unit samples with other parameters now: all of them are re-read.
    for (uint32_t byte = 4; byte < 8; ++byte)
        markTextureUnitDirty(context, unit, byte, uint8_t(kAllParameterBits >> (8 * byte)));
}

void implSamplerParameteri(GLContext* context, uint32_t name, uint32_t pname, int32_t value) {
    const float values[4] = {float(value), 0, 0, 0};
    setParameter(context, name, pname, values);
}

void implSamplerParameterf(GLContext* context, uint32_t name, uint32_t pname, float value) {
    const float values[4] = {value, 0, 0, 0};
    setParameter(context, name, pname, values);
}

void implSamplerParameteriv(GLContext* context, uint32_t name, uint32_t pname, const int32_t* values) {
    if (!values) return;
    float converted[4] = {float(values[0]), 0, 0, 0};
    if (pname == GL_TEXTURE_BORDER_COLOR)
        for (int i = 0; i < 4; ++i) converted[i] = normalisedIntToFloat(values[i]);
    setParameter(context, name, pname, converted);
}

void implSamplerParameterfv(GLContext* context, uint32_t name, uint32_t pname, const float* values) {
    if (!values) return;
    float converted[4] = {values[0], 0, 0, 0};
    if (pname == GL_TEXTURE_BORDER_COLOR) memcpy(converted, values, sizeof converted);
    setParameter(context, name, pname, converted);
}

void implSamplerParameterIiv(GLContext* context, uint32_t name, uint32_t pname, const int32_t* values) {
    if (!values) return;
    float converted[4] = {float(values[0]), 0, 0, 0};
    if (pname == GL_TEXTURE_BORDER_COLOR) memcpy(converted, values, sizeof converted);
    setParameter(context, name, pname, converted);
}

void implSamplerParameterIuiv(GLContext* context, uint32_t name, uint32_t pname, const uint32_t* values) {
    if (!values) return;
    float converted[4] = {float(values[0]), 0, 0, 0};
    if (pname == GL_TEXTURE_BORDER_COLOR) memcpy(converted, values, sizeof converted);
    setParameter(context, name, pname, converted);
}

void samplerParameterCommon(GLContext* context, uint32_t unit, uint32_t pname) {
    struct Mark {
        uint32_t pname, byte;
        uint8_t bit;
    };
    static constexpr Mark kMarks[] = {
        {GL_TEXTURE_BORDER_COLOR, 5, 0x08},
        {GL_TEXTURE_MAG_FILTER, 5, 0x04},
        {GL_TEXTURE_MIN_FILTER, 5, 0x02},
        {GL_TEXTURE_WRAP_S, 4, 0x40},
        {GL_TEXTURE_WRAP_T, 4, 0x80},
        {GL_TEXTURE_WRAP_R, 5, 0x01},
        {GL_TEXTURE_MIN_LOD, 5, 0x40},
        {GL_TEXTURE_MAX_LOD, 5, 0x80},
        {GL_TEXTURE_MAX_ANISOTROPY_EXT, 6, 0x01},
        {GL_TEXTURE_COMPARE_MODE, 6, 0x10},
        {GL_TEXTURE_COMPARE_FUNC, 6, 0x20},
        {GL_TEXTURE_LOD_BIAS, 5, 0x20},
        {GL_TEXTURE_SRGB_DECODE_EXT, 5, 0x10},
    };
    const SamplerObject* sampler = boundSampler(context, unit);
    for (const Mark& mark : kMarks) {
        if (mark.pname != pname) continue;
        if (sampler) {
            if (const uint32_t error = storedValueError(sampler->sampler, pname)) return fail(context, error);
        }
        markTextureUnitDirty(context, unit, mark.byte, mark.bit);
        return;
    }
    fail(context, kGLInvalidEnum);
}

uint32_t getSamplerParameter(GLContext* context, uint32_t name, uint32_t pname, float* out, uint32_t type) {
    const bool check = glChecksArguments(context);
    if (check && !generated(context, name)) {
        fail(context, kGLInvalidOperation);
        return 0;
    }
    SamplerObject* sampler = samplerObjectOf(context, name);
    if (!sampler || !out) return 0;
    const SamplerState& s = sampler->sampler;
    switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
        for (int i = 0; i < 4; ++i) {
            const uint32_t bits = s.borderColor[i];
            if (type == GL_INT)
                out[i] = float(int32_t(bits));
            else if (type == GL_UNSIGNED_INT)
                out[i] = float(bits);
            else
                memcpy(&out[i], &bits, sizeof bits);
        }
        return 4;
    case GL_TEXTURE_MAG_FILTER: out[0] = float(s.magFilter); return 1;
    case GL_TEXTURE_MIN_FILTER: out[0] = float(s.minFilter); return 1;
    case GL_TEXTURE_WRAP_S: out[0] = float(s.wrapS); return 1;
    case GL_TEXTURE_WRAP_T: out[0] = float(s.wrapT); return 1;
    case GL_TEXTURE_WRAP_R: out[0] = float(s.wrapR); return 1;
    case GL_TEXTURE_COMPARE_MODE: out[0] = float(s.compareMode); return 1;
    case GL_TEXTURE_COMPARE_FUNC: out[0] = float(s.compareFunc); return 1;
    case GL_TEXTURE_MIN_LOD: out[0] = s.minLod; return 1;
    case GL_TEXTURE_MAX_LOD: out[0] = s.maxLod; return 1;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: out[0] = s.maxAnisotropy; return 1;
    case GL_TEXTURE_LOD_BIAS: out[0] = s.lodBias; return 1;
    case GL_TEXTURE_SRGB_DECODE_EXT: out[0] = float(s.srgbDecode); return 1;
    default:
        if (check) fail(context, kGLInvalidEnum);
        return 0;
    }
}

void storeSamplerParameterAsInt(GLContext*, uint32_t pname, int32_t* out, const float* values) {
    if (!out || !values) return;
    if (pname == GL_TEXTURE_BORDER_COLOR) {
        for (int i = 0; i < 4; ++i) out[i] = borderColorComponentToInt(values[i]);
    } else {
        out[0] = roundParameterToInt(values[0]);
    }
}

void storeSamplerParameterAsIntI(GLContext*, uint32_t pname, int32_t* out, const float* values) {
    if (!out || !values) return;
    const int count = pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
    for (int i = 0; i < count; ++i) out[i] = truncateToInt(values[i]);
}

void storeSamplerParameterAsUintI(GLContext*, uint32_t pname, uint32_t* out, const float* values) {
    if (!out || !values) return;
    const int count = pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
    for (int i = 0; i < count; ++i) out[i] = truncateToUint(values[i]);
}
