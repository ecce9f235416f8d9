// The draw-time check of the programs in use: a GLSL program must have the
// hardware code of its stages, and an advanced blend equation must be one
// the fragment shader declared, drawn into one colour output.
#include "gl/draw/draw_blend_check.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "gl/context/gl_context.h"
#include "gl/hw/hw_context.h"
#include "gl/hw/draw_shader_stages.h"
#include "gl/hw/hw_program.h"
#include "gl/context/gl_extensions.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_dirty.h"
#include "gl/draw/draw_shader_stages.h"

namespace {

// An enabled assembly program whose text the back end did not compile has
// no code for its stage.
bool assemblyStagesHaveCode(GLContext* context) {
    for (uint32_t stage : {kStageVertex, kStageFragment}) {
        ProgramObject* assembly = nullptr;
        getArbStageProgram(context, &assembly, stage);
        HwProgram* record = hwProgramOf(assembly);
        if (record && !hwProgramShader(record, stage)) return false;
    }
    return true;
}

// A GLSL program without a vertex or fragment stage leaves that stage to
// the assembly program while its target is enabled; a bound assembly program
// whose text did not load serves nothing, and the draw is refused as GL
// says rather than sent without the stage's code.
bool lackingStagesHaveCode(GLContext* context, const ProgramObject* program) {
    if (context->api != kApiCore && context->api != kApiCompat) return true;
    const EnableState& enables = context->state.enables;
    for (uint32_t stage : {kStageVertex, kStageFragment}) {
        const bool has = stage == kStageVertex ? program->hasVertex : program->hasFragment;
        const bool enabled = stage == kStageVertex ? enables.vertexProgram : enables.fragmentProgram;
        if (has || !enabled) continue;
        ProgramObject* assembly = nullptr;
        getArbStageProgram(context, &assembly, stage);
        if (!assembly) return false;
        HwProgram* assemblyRecord = hwProgramOf(assembly);
        if (assemblyRecord && !hwProgramShader(assemblyRecord, stage)) return false;
    }
    return true;
}

// The chip cannot run a graphics program whose vertex or fragment stage was
// not built. A program without a vertex stage (only compatibility contexts
// draw with one) has that stage served by the fixed-function program.
bool programHasCode(GLContext* context) {
    ProgramObject* program = nullptr;
    getActiveProgramForWork(context, &program, kWorkGraphics);
    if (!program) return assemblyStagesHaveCode(context);
    if (!programIsGlsl(program)) return true;
    const HwProgram* record = hwProgramOf(program);
    if (program->hasVertex && !(record && record->vertex)) return false;
    if (program->hasFragment && !(record && record->fragment)) return false;
    return lackingStagesHaveCode(context, program);
}

// An advanced equation blends one colour output only: a draw that blends
// with one while a draw buffer past the first is not GL_NONE, or the first
// selects both front and back, is refused (the fragment code that blends
// with it serves a single target).
bool advancedWithOtherOutputs(const GLContext* context) {
    const ColorBufferState& c = context->state.colorBuffer;
    const uint8_t* enables = context->state.enables.blendEnables;
    const uint32_t buffers = context->limits.maxDrawBuffers;
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (!enables || !c.blendEquationRGB || !c.blendEquationAlpha || !fb) return false;
    bool advanced = false;
    for (uint32_t i = 0; i < buffers; ++i)
        advanced = advanced || (enables[i] && (hwAdvancedBlendSupportBit(c.blendEquationRGB[i]) ||
                                               hwAdvancedBlendSupportBit(c.blendEquationAlpha[i])));
    if (!advanced) return false;
    constexpr uint32_t kGlFrontAndBack = 0x0408;
    const uint32_t count = std::min<uint32_t>(fb->drawBufferCount, kFramebufferColorAttachments);
    if (count && fb->drawBuffers[0] == kGlFrontAndBack) return true;
    for (uint32_t i = 1; i < count; ++i)
        if (fb->drawBuffers[i] != 0) return true;
    return false;
}

// GL ES blends no 32-bit floating-point colour buffer without
// GL_EXT_float_blend, which the driver does not list: a draw that blends
// into one is refused.
bool esBlendsFloat32(GLContext* context) {
    if (context->api != kApiGles2) return false;
    const uint8_t* enables = context->state.enables.blendEnables;
    const auto* fb = static_cast<const FramebufferObject*>(context->drawFramebuffer);
    if (!enables || !fb || fb->head.name == 0 || extIsEnabled(context, "GL_EXT_float_blend")) return false;
    const uint32_t count =
        std::min<uint32_t>({fb->drawBufferCount, kFramebufferColorAttachments, context->limits.maxDrawBuffers});
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t buffer = fb->drawBuffers[i];
        if (!enables[i] || buffer < GL_COLOR_ATTACHMENT0 ||
            buffer >= GL_COLOR_ATTACHMENT0 + kFramebufferColorAttachments)
            continue;
        const FramebufferAttachment& a = fb->attachments[buffer - GL_COLOR_ATTACHMENT0];
        if (!a.object || a.formatIndex >= kFormatIndexCount) continue;
        const FormatDesc& d = formatDesc(FormatIndex(a.formatIndex));
        if (d.red.bits == 32 && d.red.type == GL_FLOAT) return true;
    }
    return false;
}

}  // namespace

intptr_t hwCheckAdvancedBlendSupport(GLContext* context) {
    if (!programHasCode(context)) return 0;
    if (advancedWithOtherOutputs(context)) return 0;
    if (esBlendsFloat32(context)) return 0;
    const HwContext* hw = hwctxOf(context);
    ProgramObject* fragment = nullptr;
    getStageProgram(context, &fragment, kStageFragment);
    const HwProgram* record = hwProgramOf(fragment);
    const HwShader* fs = record ? record->fragment : nullptr;
    const bool blendDirty = context->hwDirty.groups & DIRTY_BLEND;
    if (hw && !blendDirty && fs && int32_t(fs->shaderId) == hw->shaderStages.lastBoundSerial[kHwStagesFragment])
        return 1;
    if (!fragment || !fragment->linkInfo) return 1;
    const uint32_t supported = fragment->linkInfo->fragmentBlendSupportMask;
    const ColorBufferState& c = context->state.colorBuffer;
    const uint32_t buffers = context->limits.maxDrawBuffers;
    for (uint32_t i = 0; c.blendEquationRGB && c.blendEquationAlpha && i < buffers; ++i) {
        for (uint32_t equation : {c.blendEquationRGB[i], c.blendEquationAlpha[i]}) {
            const uint32_t bit = hwAdvancedBlendSupportBit(equation);
            if (bit && !(supported & bit)) return 0;
        }
    }
    return 1;
}
