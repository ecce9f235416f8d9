#include "platform/glslfrontend/glsl_state_uniforms.h"

#include <cstdlib>

namespace glslfe {

namespace {

struct Named {
    const char* name;
    uint32_t kind;
};

// Whole uniforms; arrays are one record with the code of the array.
constexpr Named kPlain[] = {
    {"gl_ModelViewMatrix", 1},
    {"gl_ProjectionMatrix", 2},
    {"gl_ModelViewProjectionMatrix", 3},
    {"gl_TextureMatrix", 4},
    {"gl_NormalMatrix", 5},
    {"gl_ModelViewMatrixInverse", 6},
    {"gl_ProjectionMatrixInverse", 7},
    {"gl_ModelViewProjectionMatrixInverse", 8},
    {"gl_TextureMatrixInverse", 9},
    {"gl_ModelViewMatrixTranspose", 10},
    {"gl_ProjectionMatrixTranspose", 11},
    {"gl_ModelViewProjectionMatrixTranspose", 12},
    {"gl_TextureMatrixTranspose", 13},
    {"gl_ModelViewMatrixInverseTranspose", 14},
    {"gl_ProjectionMatrixInverseTranspose", 15},
    {"gl_ModelViewProjectionMatrixInverseTranspose", 16},
    {"gl_TextureMatrixInverseTranspose", 17},
    {"gl_NormalScale", 18},
    {"gl_DepthRange.near", 19},
    {"gl_DepthRange.far", 20},
    {"gl_DepthRange.diff", 21},
    {"gl_ClipPlane", 22},
    {"gl_Point.size", 23},
    {"gl_Point.sizeMin", 24},
    {"gl_Point.sizeMax", 25},
    {"gl_Point.fadeThresholdSize", 26},
    {"gl_Point.distanceConstantAttenuation", 27},
    {"gl_Point.distanceLinearAttenuation", 28},
    {"gl_Point.distanceQuadraticAttenuation", 29},
    {"gl_FrontMaterial.emission", 30},
    {"gl_FrontMaterial.ambient", 31},
    {"gl_FrontMaterial.diffuse", 32},
    {"gl_FrontMaterial.specular", 33},
    {"gl_FrontMaterial.shininess", 34},
    {"gl_BackMaterial.emission", 35},
    {"gl_BackMaterial.ambient", 36},
    {"gl_BackMaterial.diffuse", 37},
    {"gl_BackMaterial.specular", 38},
    {"gl_BackMaterial.shininess", 39},
    {"gl_LightModel.ambient", 136},
    {"gl_FrontLightModelProduct.sceneColor", 137},
    {"gl_BackLightModelProduct.sceneColor", 138},
    {"gl_TextureEnvColor", 187},
    {"gl_EyePlaneS", 188},
    {"gl_EyePlaneT", 189},
    {"gl_EyePlaneR", 190},
    {"gl_EyePlaneQ", 191},
    {"gl_ObjectPlaneS", 192},
    {"gl_ObjectPlaneT", 193},
    {"gl_ObjectPlaneR", 194},
    {"gl_ObjectPlaneQ", 195},
    {"gl_Fog.color", 196},
    {"gl_Fog.density", 197},
    {"gl_Fog.start", 198},
    {"gl_Fog.end", 199},
    {"gl_Fog.scale", 200},
    // The sample count of the draw framebuffer (GL 4.0,
    // GL_ARB_sample_shading), which the driver keeps beside the state.
    {"gl_NumSamples", 204},
};

// Per-light members: the code of light 0's member; each light adds the
// stride.
struct PerLight {
    const char* array;
    const char* const* members;
    uint32_t memberCount;
    uint32_t first;
    uint32_t stride;
};
constexpr const char* kLightMembers[] = {"ambient",           "diffuse",
                                         "specular",          "position",
                                         "halfVector",        "spotDirection",
                                         "spotExponent",      "spotCutoff",
                                         "spotCosCutoff",     "constantAttenuation",
                                         "linearAttenuation", "quadraticAttenuation"};
constexpr const char* kProductMembers[] = {"ambient", "diffuse", "specular"};
constexpr PerLight kPerLight[] = {
    {"gl_LightSource", kLightMembers, 12, 40, 12},
    {"gl_FrontLightProduct", kProductMembers, 3, 139, 3},
    {"gl_BackLightProduct", kProductMembers, 3, 163, 3},
};
constexpr uint32_t kLights = 8;

}  // namespace

uint32_t stateKindOf(const std::string& name) {
    if (name.compare(0, 3, "gl_") != 0) return 0;
    for (const Named& n : kPlain)
        if (name == n.name) return n.kind;
    // "array[L].member"
    const size_t open = name.find('['), close = name.find("].");
    if (open == std::string::npos || close == std::string::npos || close < open) return 0;
    const std::string array = name.substr(0, open), member = name.substr(close + 2);
    const uint32_t light = uint32_t(std::strtoul(name.c_str() + open + 1, nullptr, 10));
    if (light >= kLights) return 0;
    for (const PerLight& p : kPerLight) {
        if (array != p.array) continue;
        for (uint32_t f = 0; f < p.memberCount; ++f)
            if (member == p.members[f]) return p.first + p.stride * light + f;
    }
    return 0;
}

}  // namespace glslfe
