// Indexed state queries: the bound of every indexed pname, checked before
// anything is read.
#include "gl/state/indexed_queries.h"

#include <GL/glcorearb.h>

#include "gl/dri/gl_context.h"
#include "gl/dri/gl_error.h"
#include "gl/objects/buffer_object.h"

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
    {GL_BLEND_SRC_ALPHA, IndexedBy::DrawBuffer},
    {GL_BLEND_DST_ALPHA, IndexedBy::DrawBuffer},
    {GL_SCISSOR_BOX, IndexedBy::Viewport},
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

int64_t indexedQueryBound(const GLContext* context, uint32_t pname) {
    for (const IndexedPname& row : kIndexedPnames)
        if (row.pname == pname) return boundOf(context, row.by);
    return -1;
}

void implGetIndexedStateValue(GLContext* context, uint32_t pname, uint32_t index, void* destination,
                              QueryValueType type) {
    const int64_t bound = indexedQueryBound(context, pname);
    const bool checked = glChecksArguments(context);
    if (bound < 0) {
        if (checked) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    if (int64_t(index) >= bound) {
        if (checked) glRecordErrorIn(context, kGLInvalidValue);
        return;
    }
    // The values behind the rows belong to the GL state queries; until they
    // are built an index in range writes nothing.
    (void)destination;
    (void)type;
}

void implGetIntegerIndexedv(GLContext* context, uint32_t pname, uint32_t index, int32_t* destination) {
    implGetIndexedStateValue(context, pname, index, destination, QUERY_TYPE_INT);
}

void implGetBooleanIndexedv(GLContext* context, uint32_t pname, uint32_t index, uint8_t* destination) {
    implGetIndexedStateValue(context, pname, index, destination, QUERY_TYPE_BOOLEAN);
}
