// The desktop versions run from the device's own GLSL version down to 1.10,
// all of which the GLSL library compiles; GL ES 1.00 shaders join them where
// GL_ARB_ES2_compatibility is offered.
#include "gl/shader/glsl_versions.h"

#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"

namespace {

struct GlslVersion {
    const char* name;
    uint32_t number;  // major * 100 + minor, as in the #version line
    bool es;
};

constexpr GlslVersion kVersions[] = {
    {"450", 450, false}, {"440", 440, false}, {"430", 430, false}, {"420", 420, false}, {"410", 410, false},
    {"400", 400, false}, {"330", 330, false}, {"150", 150, false}, {"140", 140, false}, {"130", 130, false},
    {"120", 120, false}, {"110", 110, false}, {"100", 100, true},
};

bool listed(const GLContext* context, const GlslVersion& v) {
    if (v.es) return extIsEnabled(context, "GL_ARB_ES2_compatibility");
    const GLDevice* device = context->services.device;
    const uint32_t newest = device ? device->glslMajor * 100u + device->glslMinor * 10u : 110u;
    return v.number <= newest;
}

bool desktop(const GLContext* context) { return context->api == kApiCore || context->api == kApiCompat; }

}  // namespace

uint32_t glslVersionCount(const GLContext* context) {
    if (!desktop(context)) return 0;
    uint32_t n = 0;
    for (const GlslVersion& v : kVersions) n += listed(context, v) ? 1 : 0;
    return n;
}

const char* glslVersionName(const GLContext* context, uint32_t index) {
    if (!desktop(context)) return nullptr;
    for (const GlslVersion& v : kVersions) {
        if (!listed(context, v)) continue;
        if (index-- == 0) return v.name;
    }
    return nullptr;
}
