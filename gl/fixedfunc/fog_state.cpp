// Every visual is an RGBA one, so the fog index keeps no bits: it is stored
// masked to the visual's (zero) colour-index bits as the GL asks.
#include "gl/fixedfunc/fog_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"
#include "gl/context/state_dirty.h"
#include "gl/context/fixed_point.h"

namespace {

// No visual of this driver has colour-index bits.
constexpr uint32_t kColorIndexBits = 0;

void refuseChecked(GLContext* context, uint32_t code) {
    if (glChecksArguments(context)) glRecordErrorIn(context, code);
}

void mark(GLContext* context, uint8_t bit) { stateMark(context, DIRTY_FOG, &StateDirtySet::fogBits, bit); }

// A float enumerant as the unsigned value it names (NaN and negatives are
// no enumerant).
uint32_t enumFromFloat(float value) { return value >= 0.0f && value < 4294967296.0f ? uint32_t(value) : 0xFFFFFFFFu; }

}  // namespace

void fogfv(GLContext* context, uint32_t pname, const float* params) {
    if (!params) return;
    FogState& fog = context->state.fog;
    switch (pname) {
    case GL_FOG_INDEX: {
        const float v = params[0];
        const int64_t whole = v > -9.2e18f && v < 9.2e18f ? int64_t(v) : 0;
        fog.index = float(uint64_t(whole) & ((uint64_t(1) << kColorIndexBits) - 1));
        return mark(context, FOG_INDEX);
    }
    case GL_FOG_DENSITY:
        if (params[0] < 0.0f && glChecksArguments(context)) return glRecordErrorIn(context, kGLInvalidValue);
        fog.density = params[0];
        return mark(context, FOG_DENSITY);
    case GL_FOG_START: fog.start = params[0]; return mark(context, FOG_START);
    case GL_FOG_END: fog.end = params[0]; return mark(context, FOG_END);
    case GL_FOG_MODE: {
        const uint32_t mode = enumFromFloat(params[0]);
        if (mode != GL_EXP && mode != GL_EXP2 && mode != GL_LINEAR) return refuseChecked(context, kGLInvalidEnum);
        fog.mode = mode;
        return mark(context, FOG_MODE);
    }
    case GL_FOG_COLOR:
        for (int i = 0; i < 4; ++i) fog.color[i] = params[i];
        return mark(context, FOG_COLOR);
    case GL_FOG_COORD_SRC: {
        const uint32_t source = enumFromFloat(params[0]);
        if (source != GL_FOG_COORD && source != GL_FRAGMENT_DEPTH) return refuseChecked(context, kGLInvalidEnum);
        fog.coordSource = source;
        mark(context, FOG_COORD_SOURCE);
        // The fixed-function vertex inputs follow the source.
        return armLazyDrawValidation(context);
    }
    default: return refuseChecked(context, kGLInvalidEnum);
    }
}

namespace {}  // namespace

void fogx(GLContext* context, uint32_t pname, int32_t param) {
    float value = 0.0f;
    switch (pname) {
    case GL_FOG_DENSITY:
    case GL_FOG_START:
    case GL_FOG_END: value = fixedToFloat(param); break;
    // The enumerant as a float is exact: every fog mode is below 2^24.
    case GL_FOG_MODE: value = float(uint32_t(param)); break;
    default: return glRecordErrorIn(context, kGLInvalidEnum);
    }
    const float params[4] = {value, 0.0f, 0.0f, 0.0f};
    fogfv(context, pname, params);
}

void fogxv(GLContext* context, uint32_t pname, const int32_t* params) {
    if (!params) return;
    if (pname != GL_FOG_COLOR) return fogx(context, pname, params[0]);
    const float colour[4] = {fixedToFloat(params[0]), fixedToFloat(params[1]), fixedToFloat(params[2]),
                             fixedToFloat(params[3])};
    fogfv(context, pname, colour);
}
