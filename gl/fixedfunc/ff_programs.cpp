// The material the colour material tracks. The keys, programs and constants
// live in ff_vertex_*.cpp and ff_fragment_*.cpp.
#include "gl/fixedfunc/ff_programs.h"

#include <cstring>

#include "gl/dri/gl_context.h"
#include "gl/state/state_dirty.h"

namespace {

constexpr uint32_t kGlFront = 0x0404;
constexpr uint32_t kGlBack = 0x0405;
constexpr uint32_t kGlFrontAndBack = 0x0408;
constexpr uint32_t kGlAmbient = 0x1200;
constexpr uint32_t kGlDiffuse = 0x1201;
constexpr uint32_t kGlSpecular = 0x1202;
constexpr uint32_t kGlEmission = 0x1600;
constexpr uint32_t kGlAmbientAndDiffuse = 0x1602;

// The lighting detail bits of one face's colours: front first, the back
// ones six bits higher.
uint32_t materialBits(uint32_t mode, bool back) {
    uint32_t bits = 0;
    if (mode == kGlAmbient || mode == kGlAmbientAndDiffuse) bits |= LIGHTING_FRONT_AMBIENT;
    if (mode == kGlDiffuse || mode == kGlAmbientAndDiffuse) bits |= LIGHTING_FRONT_DIFFUSE;
    if (mode == kGlSpecular) bits |= LIGHTING_FRONT_SPECULAR;
    if (mode == kGlEmission) bits |= LIGHTING_FRONT_EMISSION;
    return back ? bits << 6 : bits;
}

void storeColor(Material& m, uint32_t mode, const float* rgba) {
    if (mode == kGlAmbient || mode == kGlAmbientAndDiffuse) std::memcpy(m.ambient, rgba, sizeof m.ambient);
    if (mode == kGlDiffuse || mode == kGlAmbientAndDiffuse) std::memcpy(m.diffuse, rgba, sizeof m.diffuse);
    if (mode == kGlSpecular) std::memcpy(m.specular, rgba, sizeof m.specular);
    if (mode == kGlEmission) std::memcpy(m.emission, rgba, sizeof m.emission);
}

}  // namespace

// The fog part of the keys is written by the key updates themselves.
void ffBuildFogKey(GLContext*) {}

void materialSetParam(GLContext* context, uint32_t face, uint32_t mode, const float* rgba) {
    LightingState& l = context->state.lighting;
    uint32_t bits = 0;
    if (face == kGlFront || face == kGlFrontAndBack) {
        storeColor(l.front, mode, rgba);
        bits |= materialBits(mode, false);
    }
    if (face == kGlBack || face == kGlFrontAndBack) {
        storeColor(l.back, mode, rgba);
        bits |= materialBits(mode, true);
    }
    if (bits) stateMark(context, DIRTY_LIGHTING, &StateDirtySet::lightingBits, bits);
}
