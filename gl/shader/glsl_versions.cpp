// The desktop versions run from the device's own GLSL version down to 1.10,
// all of which the GLSL library compiles; the GL ES versions join them where
// the extension that lets a desktop context take their shaders is offered.
#include "gl/shader/glsl_versions.h"

#include "gl/context/gl_context.h"
#include "gl/context/gl_device.h"
#include "gl/context/gl_extensions.h"

namespace {

struct GlslVersion {
    const char* name;
    uint32_t number;        // major * 100 + minor, as in the #version line
    const char* extension;  // GL ES versions: the extension that brings them
};

constexpr GlslVersion kVersions[] = {
    {"450", 450, nullptr},
    {"440", 440, nullptr},
    {"430", 430, nullptr},
    {"420", 420, nullptr},
    {"410", 410, nullptr},
    {"400", 400, nullptr},
    {"330", 330, nullptr},
    {"150", 150, nullptr},
    {"140", 140, nullptr},
    {"130", 130, nullptr},
    {"120", 120, nullptr},
    {"110", 110, nullptr},
    {"310 es", 310, "GL_ARB_ES3_1_compatibility"},
    {"300 es", 300, "GL_ARB_ES3_compatibility"},
    {"100", 100, "GL_ARB_ES2_compatibility"},
};

bool listed(const GLContext* context, const GlslVersion& v) {
    if (v.extension) return extIsEnabled(context, v.extension);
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
