// The GPU meta paths: DrawPixels and CopyPixels of colour formats as one
// textured quad at the raster position (the pixels put into a texture of
// the context's own in unit 7), and the accumulation pass, which reduces
// the state to a neutral set before the hardware layer's accumulation. The
// GL commands go through the context's own dispatch, so they are checked
// and recorded as the application's are; the user's state and pending
// error are saved around them.
#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "gl/context/active_dispatch.h"
#include "gl/context/name_table.h"
#include "gl/context/drawable.h"
#include "gl/context/gl_clear.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/fixedfunc/ff_fragment_state.h"
#include "gl/fixedfunc/ff_vertex_state.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/framebuffer_completeness.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/shader/shader_context.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/context/room_hooks.h"
#include "gl/context/validation_mask.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

constexpr uint32_t kMetaAttribBits = 0x43B7D;
constexpr uint32_t kAccumAttribBits = 0x6D99;

// Without the pixel module's record (a context that could not make it)
// the meta path declines before it gets here; the spare record keeps the
// accessor total.
PixelMetaTexture& metaTexture(GLContext* context) {
    static thread_local PixelMetaTexture none;
    PixelMetaTexture* t = pixelMetaTextureOf(context);
    return t ? *t : none;
}

uint32_t currentProgramName(const GLContext* context) {
    const ProgramState* p = context->modules.programs;
    return p && p->current ? p->currentName : 0;
}

TransformFeedbackObject* activeFeedback(GLContext* context) {
    TransformFeedbackState* s = context->modules.transformFeedback;
    TransformFeedbackObject* o = s ? s->bound : nullptr;
    return o && (o->head.state & (kXfbActive | kXfbPaused)) == kXfbActive ? o : nullptr;
}

bool visualFloat(const GLContext*) { return false; }

// The accumulation program's combination of each operation (GL_ACCUM ..
// GL_ADD): colour x value + contents, colour x value, saturated contents x
// value, contents x value, contents + value.
constexpr uint32_t kAccumCombination[5] = {1, 2, 5, 3, 4};
constexpr uint32_t kAccumValueConstant = 16;

void markFixedFunctionPrograms(GLContext* context) {
    stateMark(context, DIRTY_PROGRAMS, &StateDirtySet::programBits,
              uint8_t(PROGRAM_DRAW | PROGRAM_VERTEX | PROGRAM_FRAGMENT));
}

// Both generated programs switch to their short keys for the accumulation
// draw (a pass-through vertex program and the operation's combination, the
// value in constant 16) and back to their full keys after it.
void accumApply(GLContext* context, uint32_t op, float value) {
    FFFragmentState* fragment = context->modules.ffFragment;
    FFVertexState* vertex = context->modules.ffVertex;
    if (op < GL_ACCUM || op > GL_ADD || !fragment || !vertex) return;
    fragment->mode = 1;
    fragment->shortKey = kAccumCombination[op - GL_ACCUM];
    const float constant[4] = {value, 0.0f, 0.0f, 0.0f};
    ffSetFragmentConstant(fragment, kAccumValueConstant, constant, 0x1);
    fragment->changed = 1;
    vertex->keyMode = 1;
    vertex->shortKey = 1;
    vertex->keyChanged = 1;
    markFixedFunctionPrograms(context);
    if (context->hooks.Accum) context->hooks.Accum(context, op, value);
    fragment->mode = 0;
    fragment->changed = 1;
    vertex->keyMode = 0;
    vertex->keyChanged = 1;
    markFixedFunctionPrograms(context);
}

}  // namespace

void ndcXFromWindow(GLContext* context, float* out, float w, float windowX) {
    const float* v = context->state.viewport.viewports[0];
    const float half = v[2] / 2.0f;
    *out = w * (windowX - (v[0] + half)) / half;
}

void ndcYFromWindow(GLContext* context, float* out, float w, float windowY) {
    const float* v = context->state.viewport.viewports[0];
    const float half = v[3] / 2.0f;
    *out = w * (windowY - (v[1] + half)) / half;
}

namespace {

// Puts the quad's own texture names in the context's place for the calls
// that make, bind and fill its texture; the destructor puts the
// application's back.
class MetaTextureNames {
public:
    explicit MetaTextureNames(GLContext* context) : context_(context), saved_(context->names.textures) {
        PixelMetaTexture& t = metaTexture(context);
        if (!t.names) t.names = nameTableCreate(nametable::kTextures, releaseTextureObject);
        if (t.names) context->names.textures = t.names;
    }
    ~MetaTextureNames() { restore(); }
    void restore() { context_->names.textures = saved_; }
    MetaTextureNames(const MetaTextureNames&) = delete;
    MetaTextureNames& operator=(const MetaTextureNames&) = delete;
    bool ready() const { return context_->names.textures != saved_; }

private:
    GLContext* context_;
    NameTable* saved_;
};

}  // namespace

int createPixelOpTexture(GLContext* context) {
    MetaTextureNames names(context);
    if (!names.ready()) return 0;
    ACTIVE_GL(context, glGenTextures, 1, &metaTexture(context).name);
    return metaTexture(context).name != 0;
}

void deletePixelOpTexture(GLContext* context) {
    PixelMetaTexture& t = metaTexture(context);
    if (t.names) {
        // The table's last reference frees the texture with it.
        NameTable* saved = context->names.textures;
        context->names.textures = t.names;
        nameTableRelease(context, t.names);
        context->names.textures = saved;
    }
    t.names = nullptr;
    t.name = 0;
}

int drawPixelsAsTexturedQuad(GLContext* context, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                             uint32_t type, const void* pixels, int draw) {
    const EnableState& e = context->state.enables;
    if (e.vertexProgram || e.fragmentProgram || currentProgramName(context) != 0) return 0;
    // The quad would lose what GL applies to a rectangle's fragments from
    // the raster position: the texture units' lookups of its texture
    // coordinates and fog by its distance. Those rectangles take the
    // ordinary path.
    if (e.fog || e.colorSum) return 0;
    // Luminance and alpha rows reach the quad's RGBA texture with their
    // channels out of place (piglit texture-al): the ordinary path takes
    // them.
    if (format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA || format == GL_ALPHA || format == GL_INTENSITY)
        return 0;
    // The quad's texture holds 8 bits a channel (float textures for a float
    // visual). A drawn rectangle into a target of more bits gets a float
    // texture, so that the target keeps the rectangle at its own depth (the
    // software records hold few of those targets: 16-bit and two-channel
    // float targets would be left as they were); a copy into one takes the
    // ordinary path.
    const bool user =
        context->drawFramebuffer && static_cast<const FramebufferObject*>(context->drawFramebuffer)->head.name;
    const int32_t redBits = user                    ? getFramebufferChannelBits(context, GL_RED_BITS)
                            : context->drawDrawable ? int32_t(context->drawDrawable->visual.redBits)
                                                    : 8;
    // A target that keeps negative values, while fragment colours go
    // unclamped, takes them through a float texture too: 8 unsigned bits
    // would drop them.
    int32_t signedChannels[4] = {};
    if (user && draw && !fragmentClampInEffect(context)) getFramebufferSignedComponents(context, signedChannels);
    const bool keepsNegatives = signedChannels[0] || signedChannels[1] || signedChannels[2] || signedChannels[3];
    const bool wide = (redBits > 8 || keepsNegatives) && !visualFloat(context);
    if (wide && !draw) return 0;
    for (const TextureUnitEnables& unit : e.unitEnables)
        if (unit.target1D || unit.target2D || unit.target3D || unit.targetCube || unit.targetRect ||
            unit.targetExternal)
            return 0;
    if (!pixelMetaTextureOf(context)) return 0;
    // Without a texture of its own (no memory for its names) the quad would
    // fill unit 7's default texture: the ordinary path draws instead.
    if (metaTexture(context).name == 0 && !createPixelOpTexture(context)) return 0;
    if (!context->drawDrawable && !context->drawFramebuffer) return 0;
    const uint32_t savedError = context->pendingError;
    context->pendingError = 0;
    const uint32_t program = currentProgramName(context);
    float rasterX = context->state.current.rasterPos[0], rasterY = context->state.current.rasterPos[1];
    if (pixelDrawInverted(context) && context->drawDrawable) rasterY = float(context->drawDrawable->height) - rasterY;
    TransformFeedbackObject* feedback = activeFeedback(context);
    if (feedback && context->hooks.PauseTransformFeedback) context->hooks.PauseTransformFeedback(context);

    ACTIVE_GL(context, glPushAttrib, kMetaAttribBits);
    ACTIVE_GL(context, glActiveTexture, GL_TEXTURE7);
    for (uint32_t mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        ACTIVE_GL(context, glMatrixMode, mode);
        ACTIVE_GL(context, glPushMatrix);
    }
    for (uint32_t cap : {GL_LIGHTING, GL_CULL_FACE, GL_POLYGON_STIPPLE}) ACTIVE_GL(context, glDisable, cap);
    ACTIVE_GL(context, glPolygonMode, GL_FRONT_AND_BACK, GL_FILL);
    for (uint32_t plane = 0; plane < 6; ++plane) ACTIVE_GL(context, glDisable, GL_CLIP_PLANE0 + plane);
    ACTIVE_GL(context, glDisable, GL_LINE_STIPPLE);
    ACTIVE_GL(context, glUseProgram, 0);

    PixelMetaTexture& t = metaTexture(context);
    MetaTextureNames names(context);
    ACTIVE_GL(context, glBindTexture, GL_TEXTURE_2D, t.name);
    ACTIVE_GL(context, glEnable, GL_TEXTURE_2D);
    // A zoom below 1 keeps the pixels whose zoomed rectangles hold a pixel
    // centre, as GL defines it: no filtering between them.
    ACTIVE_GL(context, glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    ACTIVE_GL(context, glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    ACTIVE_GL(context, glTexEnvi, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    ACTIVE_GL(context, glTexEnvi, GL_TEXTURE_ENV, GL_RGB_SCALE, 1);
    ACTIVE_GL(context, glTexEnvi, GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1);
    for (uint32_t gen : {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q})
        ACTIVE_GL(context, glDisable, gen);
    ACTIVE_GL(context, glColor4f, 0.0f, 0.0f, 0.0f, 1.0f);
    const uint32_t internalFormat = format == GL_RED               ? (wide ? GL_R32F : GL_R8)
                                    : format == GL_RG              ? (wide ? GL_RG32F : GL_RG8)
                                    : wide || visualFloat(context) ? GL_RGBA32F
                                                                   : GL_RGBA;
    const bool cached = t.width == width && t.height == height && t.internalFormat == internalFormat && t.type == type;
    // The pixels are already an address: the unpack buffer is not read.
    BufferBindingState* buffers = context->modules.buffers;
    const uint32_t unpack = buffers ? buffers->bindings[kBufferPixelUnpack].name : 0;
    if (draw && buffers) buffers->bindings[kBufferPixelUnpack].name = 0;
    if (draw && cached)
        ACTIVE_GL(context, glTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
    else if (draw)
        ACTIVE_GL(context, glTexImage2D, GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, type,
                  pixels);
    else if (cached)
        ACTIVE_GL(context, glCopyTexSubImage2D, GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    else
        ACTIVE_GL(context, glCopyTexImage2D, GL_TEXTURE_2D, 0, internalFormat, x, y, width, height, 0);
    if (draw && buffers) buffers->bindings[kBufferPixelUnpack].name = unpack;

    for (uint32_t mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        ACTIVE_GL(context, glMatrixMode, mode);
        ACTIVE_GL(context, glLoadIdentity);
    }
    int32_t drawWidth = 0, drawHeight = 0;
    pixelDrawFramebufferSize(context, &drawWidth, &drawHeight);
    ACTIVE_GL(context, glViewport, 0, 0, drawWidth, drawHeight);
    ACTIVE_GL(context, glDepthRange, 0.0, 1.0);
    // The fragments take the raster position's window depth (the depth range
    // and the depth clamp applied where it was placed): under the depth
    // range of 0 to 1 set above, the clip depth that lands there.
    const float w = context->state.current.rasterClipPos[3];
    const float z = (2.0f * context->state.current.rasterPos[2] - 1.0f) * w;
    const float zoomX = context->state.pixelMode.zoomX, zoomY = context->state.pixelMode.zoomY;
    float x0, x1, y0, y1;
    ndcXFromWindow(context, &x0, w, rasterX);
    ndcXFromWindow(context, &x1, w, rasterX + float(width) * zoomX);
    ndcYFromWindow(context, &y0, w, rasterY);
    ndcYFromWindow(context, &y1, w, rasterY + float(height) * zoomY);
    const float corners[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y1, 1, 1}, {x1, y0, 1, 0}};
    ACTIVE_GL(context, glBegin, GL_QUADS);
    for (const float* c : corners) {
        ACTIVE_GL(context, glMultiTexCoord2f, GL_TEXTURE7, c[2], c[3]);
        const float vertex[4] = {c[0], c[1], z, w};
        ACTIVE_GL(context, glVertex4fv, vertex);
    }
    ACTIVE_GL(context, glEnd);
    for (uint32_t mode : {GL_MODELVIEW, GL_TEXTURE, GL_PROJECTION}) {
        ACTIVE_GL(context, glMatrixMode, mode);
        ACTIVE_GL(context, glPopMatrix);
    }
    ACTIVE_GL(context, glPopAttrib);
    t.width = width;
    t.height = height;
    t.internalFormat = internalFormat;
    t.type = type;

    const bool failed = context->pendingError != 0;
    context->pendingError = savedError;
    ACTIVE_GL(context, glUseProgram, program);
    if (feedback && context->hooks.ResumeTransformFeedback) context->hooks.ResumeTransformFeedback(context);
    return failed ? 0 : 1;
}

void implAccum(GLContext* context, uint32_t op, float value) {
    flushPendingVertices(context);
    if (context->state.enables.rasterizerDiscard) return;
    commitPendingCurrentState(context);
    gRoomHooks.validateDrawables(context);
    if (context->hwDirty.groups) gRoomHooks.validateState(context, VALIDATE_RASTER_STATE | VALIDATE_FF_PROGRAMS);
    if (context->renderMode != GL_RENDER) return;
    // Without an accumulation buffer nothing happens.
    if (!context->visual.hasAccumBuffer || !context->drawDrawable) return;
    TransformFeedbackObject* feedback = activeFeedback(context);
    if (feedback && context->hooks.PauseTransformFeedback) context->hooks.PauseTransformFeedback(context);
    ACTIVE_GL(context, glPushAttrib, kAccumAttribBits);
    const uint32_t savedError = context->pendingError;
    const bool multisample = context->state.enables.multisample != 0;
    const uint32_t program = currentProgramName(context);
    for (uint32_t cap : {GL_CULL_FACE, GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL, GL_ALPHA_TEST, GL_BLEND,
                         GL_COLOR_LOGIC_OP, GL_STENCIL_TEST, GL_DEPTH_TEST})
        ACTIVE_GL(context, glDisable, cap);
    ACTIVE_GL(context, glDepthMask, GL_FALSE);
    for (uint32_t cap : {uint32_t(GL_VERTEX_PROGRAM_ARB), uint32_t(GL_FRAGMENT_PROGRAM_ARB),
                         uint32_t(GL_VERTEX_SHADER_EXT), uint32_t(GL_FRAGMENT_SHADER_ATI), uint32_t(GL_FOG)})
        ACTIVE_GL(context, glDisable, cap);
    ACTIVE_GL(context, glPolygonMode, GL_FRONT_AND_BACK, GL_FILL);
    ACTIVE_GL(context, glViewport, 0, 0, context->drawDrawable->width, context->drawDrawable->height);
    ACTIVE_GL(context, glDepthRange, 0.0, 1.0);
    for (uint32_t plane = 0; plane < 6; ++plane) ACTIVE_GL(context, glDisable, GL_CLIP_PLANE0 + plane);
    ACTIVE_GL(context, glDisable, GL_MULTISAMPLE);
    ACTIVE_GL(context, glUseProgram, 0);
    context->pendingError = 0;
    if (op != GL_RETURN) {
        ACTIVE_GL(context, glColorMask, 1, 1, 1, 1);
        ACTIVE_GL(context, glClampColorARB, GL_CLAMP_FRAGMENT_COLOR, GL_FALSE);
    }
    // The texture units are brought up to date before the hook binds its
    // two: the quad's own validation would otherwise put the GL units back
    // over them.
    if (context->hwDirty.groups) gRoomHooks.validateState(context, VALIDATE_FF_PROGRAMS | VALIDATE_VERTEX_STATE);
    accumApply(context, op, value);
    ACTIVE_GL(context, glPopAttrib);
    if (multisample)
        ACTIVE_GL(context, glEnable, GL_MULTISAMPLE);
    else
        ACTIVE_GL(context, glDisable, GL_MULTISAMPLE);
    context->pendingError = savedError;
    ACTIVE_GL(context, glUseProgram, program);
    if (feedback && context->hooks.ResumeTransformFeedback) context->hooks.ResumeTransformFeedback(context);
}
