// The value counts of parameter names, fixed per name.
#include "gl/dlist/dlist_param_counts.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/dlist/dlist_node.h"
#include "gl/objects/texture_env.h"
#include "gl/objects/texture_parameters.h"

int32_t fogParamCount(uint32_t pname) {
    switch (pname) {
    case GL_FOG_INDEX:
    case GL_FOG_DENSITY:
    case GL_FOG_START:
    case GL_FOG_END:
    case GL_FOG_MODE:
    case GL_FOG_COORD_SRC: return 1;
    case GL_FOG_COLOR: return 4;
    default: return -1;
    }
}

int32_t lightParamCount(uint32_t pname) {
    // GL_AMBIENT to GL_QUADRATIC_ATTENUATION are consecutive.
    static constexpr int8_t kCounts[10] = {4, 4, 4, 4, 3, 1, 1, 1, 1, 1};
    const uint32_t i = pname - GL_AMBIENT;
    return i < 10 ? kCounts[i] : -1;
}

int32_t lightModelParamCount(uint32_t pname) {
    switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
    case GL_LIGHT_MODEL_TWO_SIDE:
    case GL_LIGHT_MODEL_COLOR_CONTROL: return 1;
    case GL_LIGHT_MODEL_AMBIENT: return 4;
    default: return -1;
    }
}

int32_t materialParamCount(uint32_t pname) {
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE: return 4;
    case GL_SHININESS: return 1;
    case GL_COLOR_INDEXES: return 3;
    default: return -1;
    }
}

// The texture parameter and environment counts come from the tables the
// direct entries check against: a name they accept replays from a list.
int32_t texParameterParamCount(uint32_t pname) { return texParameterValueCount(pname); }

int32_t texEnvParamCount(uint32_t pname) { return texEnvValueCount(pname); }

int32_t texGenParamCount(uint32_t pname) {
    switch (pname) {
    case GL_TEXTURE_GEN_MODE: return 1;
    case GL_OBJECT_PLANE:
    case GL_EYE_PLANE: return 4;
    default: return -1;
    }
}

int32_t convolutionParamCount(uint32_t pname) {
    switch (pname) {
    case GL_CONVOLUTION_BORDER_MODE: return 1;
    case GL_CONVOLUTION_FILTER_SCALE:
    case GL_CONVOLUTION_FILTER_BIAS:
    case GL_CONVOLUTION_BORDER_COLOR: return 4;
    default: return -1;
    }
}

int32_t colorTableParamCount(uint32_t pname) {
    return pname == GL_COLOR_TABLE_SCALE || pname == GL_COLOR_TABLE_BIAS ? 4 : -1;
}

int32_t pointParameterParamCount(uint32_t pname) {
    switch (pname) {
    case GL_POINT_SIZE_MIN:
    case GL_POINT_SIZE_MAX:
    case GL_POINT_FADE_THRESHOLD_SIZE:
    case GL_POINT_SPRITE_COORD_ORIGIN: return 1;
    case GL_POINT_DISTANCE_ATTENUATION: return 3;
    default: return -1;
    }
}

int32_t clearBufferParamCount(uint32_t buffer) {
    switch (buffer) {
    case GL_COLOR: return 4;
    case GL_DEPTH:
    case GL_STENCIL: return 1;
    default: return -1;
    }
}

int32_t textureParameterParamCount(uint32_t pname) {
    const int32_t count = texParameterValueCount(pname);
    return count < 0 ? -1 : 4 * count;
}

int32_t patchParameterParamCount(uint32_t pname) {
    switch (pname) {
    case GL_PATCH_DEFAULT_INNER_LEVEL: return 2;
    case GL_PATCH_DEFAULT_OUTER_LEVEL: return 4;
    default: return -1;
    }
}

uint32_t materialFaceCheck(uint32_t face, uint32_t pname, float firstValue) {
    if (face != GL_FRONT && face != GL_BACK && face != GL_FRONT_AND_BACK) return GL_INVALID_ENUM;
    switch (pname) {
    case GL_AMBIENT:
    case GL_DIFFUSE:
    case GL_SPECULAR:
    case GL_EMISSION:
    case GL_AMBIENT_AND_DIFFUSE:
    case GL_COLOR_INDEXES:
    // Two further names pass as given: the entry decides about them when
    // the list runs.
    case 0x0D12:
    case 0x0D13: return 0;
    case GL_SHININESS: return firstValue < 0.0f || firstValue > 128.0f ? GL_INVALID_VALUE : 0;
    default: return GL_INVALID_ENUM;
    }
}

uint32_t packedImageCopyPair(uint32_t format, uint32_t type, bool withDepthStencil, uint32_t* copyFormat,
                             uint32_t* copyType) {
    *copyFormat = format;
    *copyType = type;
    const bool depthStencilFormat =
        format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL;
    const bool accepted = format == GL_COLOR_INDEX || (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) ||
                          format == GL_ABGR_EXT || format == GL_BGR || format == GL_BGRA ||
                          (withDepthStencil && depthStencilFormat);
    if (!accepted) return GL_INVALID_ENUM;
    const bool rgb = format == GL_RGB || format == GL_BGR;
    const bool rgba = format == GL_RGBA || format == GL_BGRA || format == GL_ABGR_EXT;
    bool fits;
    uint32_t element;
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT: return 0;
    case GL_BITMAP:
        return format == GL_COLOR_INDEX || (withDepthStencil && format == GL_STENCIL_INDEX)
                   ? 0u
                   : uint32_t(GL_INVALID_OPERATION);
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: fits = rgb, element = GL_UNSIGNED_BYTE; break;
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV: fits = rgb, element = GL_UNSIGNED_SHORT; break;
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: fits = rgba, element = GL_UNSIGNED_SHORT; break;
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_2_10_10_10_REV: fits = rgba, element = GL_UNSIGNED_INT; break;
    case GL_UNSIGNED_INT_24_8:
        if (!withDepthStencil) return GL_INVALID_ENUM;
        fits = format == GL_DEPTH_STENCIL, element = GL_UNSIGNED_INT;
        break;
    default: return GL_INVALID_ENUM;
    }
    if (!fits) return GL_INVALID_OPERATION;
    *copyFormat = GL_LUMINANCE;
    *copyType = element;
    return 0;
}

bool saveImage3DCheck(GLContext* context, uint32_t format, uint32_t type, uint32_t* copyFormat, uint32_t* copyType) {
    const uint32_t error = packedImageCopyPair(format, type, false, copyFormat, copyType);
    if (error) dlistSaveError(context, error);
    return error == 0;
}
