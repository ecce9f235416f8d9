// Indexed state queries: the bound of every indexed pname, checked before
// anything is read.
#include "gl/state/indexed_queries.h"

#include <GL/glcorearb.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/vertex_array.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/image_units.h"
#include "gl/objects/sampler_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/objects/image_units.h"

namespace {

// What the index of a pname counts.
enum class IndexedBy {
    DrawBuffer,
    Viewport,
    SampleMaskWord,
    TextureUnit,
    VertexBinding,
    UniformBinding,
    TransformFeedbackBinding,
    AtomicCounterBinding,
    ShaderStorageBinding,
    ImageUnit,
    ComputeDimension,
};

struct IndexedPname {
    uint32_t pname;
    IndexedBy by;
};

// The GL ARB_texture_buffer_object format query shares GL_TEXTURE_BUFFER_FORMAT.
constexpr uint32_t kTextureBufferFormatArb = 0x8C2E;

constexpr IndexedPname kIndexedPnames[] = {
    {GL_BLEND, IndexedBy::DrawBuffer},
    {GL_COLOR_WRITEMASK, IndexedBy::DrawBuffer},
    {GL_BLEND_EQUATION_RGB, IndexedBy::DrawBuffer},
    {GL_BLEND_EQUATION_ALPHA, IndexedBy::DrawBuffer},
    {GL_BLEND_SRC_RGB, IndexedBy::DrawBuffer},
    {GL_BLEND_DST_RGB, IndexedBy::DrawBuffer},
    // The older names of the colour factors, as the plain queries take them.
    {GL_BLEND_SRC, IndexedBy::DrawBuffer},
    {GL_BLEND_DST, IndexedBy::DrawBuffer},
    {GL_BLEND_SRC_ALPHA, IndexedBy::DrawBuffer},
    {GL_BLEND_DST_ALPHA, IndexedBy::DrawBuffer},
    {GL_SCISSOR_BOX, IndexedBy::Viewport},
    {GL_VIEWPORT, IndexedBy::Viewport},
    {GL_DEPTH_RANGE, IndexedBy::Viewport},
    {GL_SAMPLE_MASK_VALUE, IndexedBy::SampleMaskWord},
    {GL_TEXTURE_BINDING_1D, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_2D, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_3D, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_RECTANGLE, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_CUBE_MAP, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_1D_ARRAY, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_2D_ARRAY, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_BUFFER, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_2D_MULTISAMPLE, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY, IndexedBy::TextureUnit},
    {GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, IndexedBy::TextureUnit},
    {kTextureBufferFormatArb, IndexedBy::TextureUnit},
    {GL_TEXTURE_BUFFER_DATA_STORE_BINDING, IndexedBy::TextureUnit},
    {GL_SAMPLER_BINDING, IndexedBy::TextureUnit},
    {GL_VERTEX_BINDING_BUFFER, IndexedBy::VertexBinding},
    {GL_VERTEX_BINDING_STRIDE, IndexedBy::VertexBinding},
    {GL_VERTEX_BINDING_DIVISOR, IndexedBy::VertexBinding},
    {GL_VERTEX_BINDING_OFFSET, IndexedBy::VertexBinding},
    {GL_UNIFORM_BUFFER_BINDING, IndexedBy::UniformBinding},
    {GL_UNIFORM_BUFFER_START, IndexedBy::UniformBinding},
    {GL_UNIFORM_BUFFER_SIZE, IndexedBy::UniformBinding},
    {GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, IndexedBy::TransformFeedbackBinding},
    {GL_TRANSFORM_FEEDBACK_BUFFER_START, IndexedBy::TransformFeedbackBinding},
    {GL_TRANSFORM_FEEDBACK_BUFFER_SIZE, IndexedBy::TransformFeedbackBinding},
    {GL_ATOMIC_COUNTER_BUFFER_BINDING, IndexedBy::AtomicCounterBinding},
    {GL_ATOMIC_COUNTER_BUFFER_START, IndexedBy::AtomicCounterBinding},
    {GL_ATOMIC_COUNTER_BUFFER_SIZE, IndexedBy::AtomicCounterBinding},
    {GL_SHADER_STORAGE_BUFFER_BINDING, IndexedBy::ShaderStorageBinding},
    {GL_SHADER_STORAGE_BUFFER_START, IndexedBy::ShaderStorageBinding},
    {GL_SHADER_STORAGE_BUFFER_SIZE, IndexedBy::ShaderStorageBinding},
    {GL_IMAGE_BINDING_NAME, IndexedBy::ImageUnit},
    {GL_IMAGE_BINDING_LEVEL, IndexedBy::ImageUnit},
    {GL_IMAGE_BINDING_LAYERED, IndexedBy::ImageUnit},
    {GL_IMAGE_BINDING_LAYER, IndexedBy::ImageUnit},
    {GL_IMAGE_BINDING_ACCESS, IndexedBy::ImageUnit},
    {GL_IMAGE_BINDING_FORMAT, IndexedBy::ImageUnit},
    {GL_MAX_COMPUTE_WORK_GROUP_COUNT, IndexedBy::ComputeDimension},
    {GL_MAX_COMPUTE_WORK_GROUP_SIZE, IndexedBy::ComputeDimension},
};

// The binding points the buffer module made for a kind: what its arrays
// hold, none before the module exists.
uint32_t bindingPoints(const GLContext* context, uint32_t kind) {
    const BufferBindingState* state = context->modules.buffers;
    return state ? state->indexedCounts[kind] : 0;
}

// Only three work-group dimensions exist.
constexpr uint32_t kComputeDimensions = 3;

int64_t boundOf(const GLContext* context, IndexedBy by) {
    const GLLimits& l = context->limits;
    switch (by) {
    case IndexedBy::DrawBuffer: return l.maxDrawBuffers;
    case IndexedBy::Viewport: return l.maxViewports < uint32_t(kMaxViewports) ? l.maxViewports : kMaxViewports;
    case IndexedBy::SampleMaskWord: return l.maxSampleMaskWords;
    case IndexedBy::TextureUnit: return l.maxCombinedTextureImageUnits;
    case IndexedBy::VertexBinding: return l.maxVertexAttribBindings;
    case IndexedBy::UniformBinding: return bindingPoints(context, kBufferUniform);
    case IndexedBy::TransformFeedbackBinding: return bindingPoints(context, kBufferTransformFeedback);
    case IndexedBy::AtomicCounterBinding: return bindingPoints(context, kBufferAtomicCounter);
    case IndexedBy::ShaderStorageBinding: return bindingPoints(context, kBufferShaderStorage);
    case IndexedBy::ImageUnit: return l.maxImageUnits;
    case IndexedBy::ComputeDimension: return kComputeDimensions;
    }
    return -1;
}

}  // namespace

namespace {

// What one indexed query collected.
struct IndexedAnswer {
    uint32_t kind = 0;
    int32_t count = 0;
    int32_t ints[4];
    uint32_t uints[4];
    int64_t longs[4];
    uint8_t bytes[4];
    float floats[4];

    const void* data() const {
        switch (kind) {
        case QUERY_TYPE_BOOLEAN: return bytes;
        case QUERY_TYPE_FLOAT:
        case QUERY_TYPE_NORMALIZED: return floats;
        case QUERY_TYPE_INT64: return longs;
        case QUERY_TYPE_UINT: return uints;
        default: return ints;
        }
    }
};

// A binding point's offset or size as the GL reports it: 0 without a buffer
// or for a whole-buffer binding's size.
int64_t bindingRange(const IndexedBufferBinding& b, bool size) {
    if (b.name == 0) return 0;
    if (!size) return b.offset;
    return b.size == kWholeBuffer ? 0 : b.size;
}

// The texture target a GL_TEXTURE_BINDING_* pname names.
bool bindingTarget(uint32_t pname, TextureTargetIndex* index) {
    switch (pname) {
    case GL_TEXTURE_BINDING_1D: *index = kTexture1D; return true;
    case GL_TEXTURE_BINDING_2D: *index = kTexture2D; return true;
    case GL_TEXTURE_BINDING_3D: *index = kTexture3D; return true;
    case GL_TEXTURE_BINDING_RECTANGLE: *index = kTextureRectangle; return true;
    case GL_TEXTURE_BINDING_CUBE_MAP: *index = kTextureCubeMap; return true;
    case GL_TEXTURE_BINDING_1D_ARRAY: *index = kTexture1DArray; return true;
    case GL_TEXTURE_BINDING_2D_ARRAY: *index = kTexture2DArray; return true;
    case GL_TEXTURE_BINDING_BUFFER: *index = kTextureBuffer; return true;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE: *index = kTexture2DMultisample; return true;
    case GL_TEXTURE_BINDING_2D_MULTISAMPLE_ARRAY: *index = kTexture2DMultisampleArray; return true;
    case GL_TEXTURE_BINDING_CUBE_MAP_ARRAY: *index = kTextureCubeMapArray; return true;
    default: return false;
    }
}

const IndexedBufferBinding* bindingPoint(const GLContext* context, uint32_t kind, uint32_t index) {
    const BufferBindingState* state = context->modules.buffers;
    if (!state || !state->indexed[kind] || index >= state->indexedCounts[kind]) return nullptr;
    return &state->indexed[kind][index];
}

// An image unit's field. Integer and real requests take the value itself;
// a boolean request asks a question of it: whether a texture is bound (the
// name), whether the level or layer of a bound texture is non-zero, whether
// the access is one of the three, whether glBindImageTexture would take the
// format (recording GL_INVALID_VALUE when it would not).
bool imageUnitValue(GLContext* context, uint32_t pname, const ImageUnitBinding& unit, QueryValueType type,
                    IndexedAnswer& a) {
    const bool bound = unit.texture != nullptr;
    int32_t value = 0;
    bool question = false;
    switch (pname) {
    case GL_IMAGE_BINDING_NAME:
        value = bound ? int32_t(unit.texture->head.name) : 0;
        question = bound;
        break;
    case GL_IMAGE_BINDING_LEVEL:
    case GL_IMAGE_BINDING_LAYER:
        value = bound ? (pname == GL_IMAGE_BINDING_LEVEL ? unit.level : unit.layer) : 0;
        question = value != 0;
        break;
    case GL_IMAGE_BINDING_LAYERED:
        value = bound ? unit.layered : 0;
        question = value != 0;
        break;
    case GL_IMAGE_BINDING_ACCESS:
        value = int32_t(unit.access);
        question = unit.access == GL_READ_ONLY || unit.access == GL_WRITE_ONLY || unit.access == GL_READ_WRITE;
        break;
    default:  // GL_IMAGE_BINDING_FORMAT
        value = int32_t(unit.format);
        if (type == QUERY_TYPE_BOOLEAN)
            question = validateBindImageTexture(context, 0, 0, 0, 0, GL_READ_WRITE, unit.format);
        break;
    }
    a.count = 1;
    if (type == QUERY_TYPE_BOOLEAN) {
        a.kind = QUERY_TYPE_BOOLEAN;
        a.bytes[0] = question ? 1 : 0;
    } else {
        a.kind = QUERY_TYPE_INT;
        a.ints[0] = value;
    }
    return true;
}

// One value of a native kind as the answer.
bool oneValue(IndexedAnswer& a, uint32_t kind, uint32_t value) {
    a.kind = kind;
    a.count = 1;
    a.uints[0] = value;
    a.ints[0] = int32_t(value);
    a.bytes[0] = value != 0;
    return true;
}

bool oneLong(IndexedAnswer& a, int64_t value) {
    a.kind = QUERY_TYPE_INT64;
    a.count = 1;
    a.longs[0] = value;
    return true;
}

bool integerRequest(QueryValueType type) { return type == QUERY_TYPE_INT || type == QUERY_TYPE_INT64; }

// The blend state and colour mask of draw buffer index.
bool drawBufferValue(const GLContext* context, uint32_t pname, uint32_t index, QueryValueType type, IndexedAnswer& a) {
    const GLStateBlock& s = context->state;
    const ColorBufferState& cb = s.colorBuffer;
    switch (pname) {
    case GL_BLEND:
        if (!s.enables.blendEnables) return false;
        return oneValue(a, integerRequest(type) ? QUERY_TYPE_UINT : QUERY_TYPE_BOOLEAN, s.enables.blendEnables[index]);
    case GL_COLOR_WRITEMASK:
        // The pending word holds four bits for each of eight buffers.
        a.kind = QUERY_TYPE_BOOLEAN;
        a.count = 4;
        for (uint32_t ch = 0; ch < 4; ++ch)
            a.bytes[ch] = index < 8 ? (s.writeMasks.pendingColorMaskWord >> (4 * index + ch)) & 1 : 0;
        return true;
    case GL_BLEND_EQUATION_RGB: return oneValue(a, QUERY_TYPE_UINT, cb.blendEquationRGB[index]);
    case GL_BLEND_EQUATION_ALPHA: return oneValue(a, QUERY_TYPE_UINT, cb.blendEquationAlpha[index]);
    case GL_BLEND_SRC:
    case GL_BLEND_SRC_RGB: return oneValue(a, QUERY_TYPE_UINT, cb.blendSrcRGB[index]);
    case GL_BLEND_DST:
    case GL_BLEND_DST_RGB: return oneValue(a, QUERY_TYPE_UINT, cb.blendDstRGB[index]);
    case GL_BLEND_SRC_ALPHA: return oneValue(a, QUERY_TYPE_UINT, cb.blendSrcAlpha[index]);
    case GL_BLEND_DST_ALPHA: return oneValue(a, QUERY_TYPE_UINT, cb.blendDstAlpha[index]);
    default: return false;
    }
}

// The scissor box, viewport rectangle and depth range of viewport index.
bool viewportValue(const GLContext* context, uint32_t pname, uint32_t index, QueryValueType, IndexedAnswer& a) {
    const GLStateBlock& s = context->state;
    switch (pname) {
    case GL_SCISSOR_BOX: {
        // Every form answers it (the float ones of the viewport array too),
        // converted from the integers.
        const int32_t* box = s.scissor.boxes[s.scissor.boxesSpread ? index : 0];
        a.kind = QUERY_TYPE_INT;
        a.count = 4;
        for (int i = 0; i < 4; ++i) a.ints[i] = box[i];
        return true;
    }
    case GL_VIEWPORT:
        // As the plain query reads viewport 0: whole pixels.
        a.kind = QUERY_TYPE_INT;
        a.count = 4;
        for (int i = 0; i < 4; ++i) a.ints[i] = int32_t(s.viewport.viewports[index][i]);
        return true;
    case GL_DEPTH_RANGE:
        // The integer forms round the range to whole numbers, as the
        // viewport's box; glGetIntegerv alone spreads range 0 over the
        // integers.
        a.kind = QUERY_TYPE_FLOAT;
        a.count = 2;
        for (int i = 0; i < 2; ++i) a.floats[i] = float(s.viewport.depthRanges[index][i]);
        return true;
    default: return false;
    }
}

// A uniform binding point: only the integer requests take it.
bool uniformBindingValue(const GLContext* context, uint32_t pname, uint32_t index, QueryValueType type,
                         IndexedAnswer& a) {
    const IndexedBufferBinding* b = bindingPoint(context, kBufferUniform, index);
    if (!b || !integerRequest(type)) return false;
    return oneLong(
        a, pname == GL_UNIFORM_BUFFER_BINDING ? int64_t(b->name) : bindingRange(*b, pname == GL_UNIFORM_BUFFER_SIZE));
}

// An atomic-counter or shader-storage binding point, as 32-bit integers; a
// whole-buffer binding (glBindBufferBase) answers size 0 as the uniform and
// transform-feedback points do.
bool counterOrStorageBindingValue(const GLContext* context, uint32_t pname, uint32_t index, IndexedAnswer& a) {
    const bool atomic = pname == GL_ATOMIC_COUNTER_BUFFER_BINDING || pname == GL_ATOMIC_COUNTER_BUFFER_START ||
                        pname == GL_ATOMIC_COUNTER_BUFFER_SIZE;
    const IndexedBufferBinding* b = bindingPoint(context, atomic ? kBufferAtomicCounter : kBufferShaderStorage, index);
    if (!b) return false;
    int64_t value = 0;
    if (pname == GL_ATOMIC_COUNTER_BUFFER_BINDING || pname == GL_SHADER_STORAGE_BUFFER_BINDING)
        value = b->name;
    else if (pname == GL_ATOMIC_COUNTER_BUFFER_START || pname == GL_SHADER_STORAGE_BUFFER_START)
        value = bindingRange(*b, false);
    else
        value = bindingRange(*b, true);
    return oneValue(a, QUERY_TYPE_INT, uint32_t(value));
}

// The binding points of the bound transform-feedback object; only the
// integer requests take them.
bool feedbackBindingValue(const GLContext* context, uint32_t pname, uint32_t index, QueryValueType type,
                          IndexedAnswer& a) {
    const TransformFeedbackState* xfb = context->modules.transformFeedback;
    if (!integerRequest(type) || !xfb || !xfb->bound || index >= uint32_t(kTransformFeedbackBufferSlots)) return false;
    const IndexedBufferBinding& b = xfb->bound->bindings[index];
    const int64_t value = pname == GL_TRANSFORM_FEEDBACK_BUFFER_BINDING
                              ? int64_t(b.name)
                              : bindingRange(b, pname == GL_TRANSFORM_FEEDBACK_BUFFER_SIZE);
    // A 32-bit request takes the low half of an offset or size.
    if (type == QUERY_TYPE_INT) return oneValue(a, QUERY_TYPE_INT, uint32_t(uint64_t(value)));
    return oneLong(a, value);
}

// Vertex binding index of the bound vertex array.
bool vertexBindingValue(GLContext* context, uint32_t pname, uint32_t index, IndexedAnswer& a) {
    // The limit never passes the records a vertex array holds.
    const VertexArrayState* arrays = currentVertexArray(context);
    if (!arrays || index >= uint32_t(kVertexBufferBindings)) return false;
    const VertexBufferBinding& b = arrays->bindings[index];
    if (pname == GL_VERTEX_BINDING_OFFSET) return oneLong(a, b.offset);
    return oneValue(a, QUERY_TYPE_INT,
                    pname == GL_VERTEX_BINDING_BUFFER   ? b.bufferName
                    : pname == GL_VERTEX_BINDING_STRIDE ? uint32_t(b.stride)
                                                        : b.divisor);
}

// What texture unit index holds: the texture bound to a target (by name),
// its sampler, or the buffer and format of its buffer texture. The units
// the texture module made are all there is to read.
bool textureUnitValue(const GLContext* context, uint32_t pname, uint32_t index, IndexedAnswer& a) {
    const TextureContextState* textures = context->modules.textures;
    if (!textures || index >= textures->unitCount) return false;
    const void* const* slots = textures->bindings ? textures->bindings[index].slots : nullptr;
    switch (pname) {
    case GL_SAMPLER_BINDING: {
        if (!slots) return false;
        const auto* sampler = static_cast<const SamplerObject*>(slots[kUnitSamplerSlot]);
        return oneValue(a, QUERY_TYPE_UINT, sampler ? sampler->head.name : 0);
    }
    case kTextureBufferFormatArb:
    case GL_TEXTURE_BUFFER_DATA_STORE_BINDING: {
        if (!slots) return false;
        const auto* texture = static_cast<const TextureObject*>(slots[kTextureBuffer]);
        if (pname == GL_TEXTURE_BUFFER_DATA_STORE_BINDING)
            return oneValue(a, QUERY_TYPE_INT, texture && texture->buffer ? texture->buffer->head.name : 0);
        const TextureImage* image =
            texture && texture->faceImages && texture->levelCount ? texture->faceImages[0] : nullptr;
        return oneValue(a, QUERY_TYPE_INT, image ? image->internalFormat : 0);
    }
    default: {
        TextureTargetIndex target = kTextureInvalid;
        if (!bindingTarget(pname, &target) || !textures->units) return false;
        return oneValue(a, QUERY_TYPE_INT, textures->units[index].boundName[target]);
    }
    }
}

// The compute work-group count and size limits of dimension index.
bool computeLimitValue(const GLContext* context, uint32_t pname, uint32_t index, IndexedAnswer& a) {
    const GLLimits& l = context->limits;
    const uint32_t counts[3] = {l.maxComputeWorkGroupCountX, l.maxComputeWorkGroupCountY, l.maxComputeWorkGroupCountZ};
    const uint32_t sizes[3] = {l.limit134, l.limit135, l.limit136};
    return oneValue(a, QUERY_TYPE_UINT, (pname == GL_MAX_COMPUTE_WORK_GROUP_COUNT ? counts : sizes)[index]);
}

// The value behind an indexed row in its native kind; false when the
// request kind takes nothing from the row (or its state does not exist).
bool indexedValue(GLContext* context, const IndexedPname& row, uint32_t index, QueryValueType type, IndexedAnswer& a) {
    const uint32_t pname = row.pname;
    switch (row.by) {
    case IndexedBy::DrawBuffer: return drawBufferValue(context, pname, index, type, a);
    case IndexedBy::Viewport: return viewportValue(context, pname, index, type, a);
    case IndexedBy::SampleMaskWord: return oneValue(a, QUERY_TYPE_INT, context->state.sampleMaskWord);
    case IndexedBy::TextureUnit: return textureUnitValue(context, pname, index, a);
    case IndexedBy::VertexBinding: return vertexBindingValue(context, pname, index, a);
    case IndexedBy::UniformBinding: return uniformBindingValue(context, pname, index, type, a);
    case IndexedBy::TransformFeedbackBinding: return feedbackBindingValue(context, pname, index, type, a);
    case IndexedBy::AtomicCounterBinding:
    case IndexedBy::ShaderStorageBinding: return counterOrStorageBindingValue(context, pname, index, a);
    case IndexedBy::ImageUnit:
        return index < kImageUnitCount && imageUnitValue(context, pname, context->imageUnits[index], type, a);
    case IndexedBy::ComputeDimension: return computeLimitValue(context, pname, index, a);
    }
    return false;
}

}  // namespace

namespace {

const IndexedPname* indexedRow(uint32_t pname) {
    for (const IndexedPname& row : kIndexedPnames)
        if (row.pname == pname) return &row;
    return nullptr;
}

}  // namespace

int64_t indexedQueryBound(const GLContext* context, uint32_t pname) {
    const IndexedPname* row = indexedRow(pname);
    return row ? boundOf(context, row->by) : -1;
}

void implGetIndexedStateValue(GLContext* context, uint32_t pname, uint32_t index, void* destination,
                              QueryValueType type) {
    const IndexedPname* row = indexedRow(pname);
    const bool checked = glChecksArguments(context);
    if (!row) {
        if (checked) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    if (int64_t(index) >= boundOf(context, row->by)) {
        if (checked) glRecordErrorIn(context, kGLInvalidValue);
        return;
    }
    IndexedAnswer answer;
    if (indexedValue(context, *row, index, type, answer))
        queryConvertValues(context, answer.kind, answer.data(), type, destination, answer.count);
}

void implGetIntegerIndexedv(GLContext* context, uint32_t pname, uint32_t index, int32_t* destination) {
    implGetIndexedStateValue(context, pname, index, destination, QUERY_TYPE_INT);
}

void implGetBooleanIndexedv(GLContext* context, uint32_t pname, uint32_t index, uint8_t* destination) {
    implGetIndexedStateValue(context, pname, index, destination, QUERY_TYPE_BOOLEAN);
}
