// The loader's renderer and configuration-option queries on a screen.
#include <cstdlib>
#include <cstring>

#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"

namespace {

// A version as major * 10 + minor, answered as its two digits.
void versionDigits(int32_t version, unsigned* out) {
    out[0] = unsigned(version / 10);
    out[1] = unsigned(version % 10);
}

// A decimal environment value, or the fallback when the variable is unset.
long environmentNumber(const char* name, long fallback) {
    const char* text = getenv(name);
    return text ? strtol(text, nullptr, 10) : fallback;
}

}  // namespace

bool driParseVersion(const char* text, unsigned out[3]) {
    const char* first = strchr(text, '.');
    const char* second = first ? strchr(first + 1, '.') : nullptr;
    if (!second) return false;
    out[0] = unsigned(strtoul(text, nullptr, 10));
    out[1] = unsigned(strtoul(first + 1, nullptr, 10));
    out[2] = unsigned(strtoul(second + 1, nullptr, 10));
    return true;
}

int driQueryInteger(__DRIscreen* screen, int attribute, unsigned* values) {
    const DriScreen* s = screen ? screen->priv : nullptr;
    if (!s || !values) return -1;
    switch (attribute) {
    case __DRI2_RENDERER_VENDOR_ID: values[0] = s->vendorId; return 0;
    case __DRI2_RENDERER_DEVICE_ID: values[0] = s->deviceId; return 0;
    case __DRI2_RENDERER_VERSION: return driParseVersion(kDriverVersionText, values) ? 0 : -1;
    case __DRI2_RENDERER_ACCELERATED:
    case __DRI2_RENDERER_UNIFIED_MEMORY_ARCHITECTURE:
    case __DRI2_RENDERER_HAS_TEXTURE_3D:
    case __DRI2_RENDERER_HAS_FRAMEBUFFER_SRGB: values[0] = 1; return 0;
    case __DRI2_RENDERER_VIDEO_MEMORY: values[0] = unsigned(s->videoMemorySize >> 20); return 0;
    case __DRI2_RENDERER_PREFERRED_PROFILE: values[0] = screen->maxCoreVersion ? 8 : 1; return 0;
    case __DRI2_RENDERER_OPENGL_CORE_PROFILE_VERSION: versionDigits(screen->maxCoreVersion, values); return 0;
    case __DRI2_RENDERER_OPENGL_COMPATIBILITY_PROFILE_VERSION:
        versionDigits(screen->maxCompatVersion, values);
        return 0;
    case __DRI2_RENDERER_OPENGL_ES_PROFILE_VERSION: versionDigits(screen->maxGles1Version, values); return 0;
    case __DRI2_RENDERER_OPENGL_ES2_PROFILE_VERSION: versionDigits(screen->maxGles2Version, values); return 0;
    case __DRI2_RENDERER_HAS_CONTEXT_PRIORITY: values[0] = 0; return 0;
    case __DRI2_RENDERER_HAS_NO_ERROR_CONTEXT: values[0] = 1; return 0;
    default: return -1;
    }
}

int driQueryString(__DRIscreen* screen, int attribute, const char** value) {
    const DriScreen* s = screen ? screen->priv : nullptr;
    const GLDevice* device = s ? s->binding.device : nullptr;
    if (!device || !value) return -1;
    switch (attribute) {
    case __DRI2_RENDERER_VENDOR_ID: *value = device->vendor; return 0;
    case __DRI2_RENDERER_DEVICE_ID: *value = device->renderer; return 0;
    default: return -1;
    }
}

int driConfigQueryi(__DRIscreen*, const char* name, int* value) {
    if (name && value && strcmp(name, "vblank_mode") == 0) *value = int(environmentNumber("VBLANK_MODE", 2));
    return 0;
}

int driConfigQueryb(__DRIscreen*, const char* name, unsigned char* value) {
    if (name && value && strcmp(name, "glx_disable_ext_buffer_age") == 0)
        *value = static_cast<unsigned char>(environmentNumber("DISABLE_BUFFER_AGE", 0));
    return 0;
}

// The driver has no floating-point options.
int driConfigQueryf(__DRIscreen*, const char*, float*) { return -1; }

int driConfigQuerys(__DRIscreen*, const char*, char**) { return 0; }
