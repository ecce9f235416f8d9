// Entries of glUseProgram, glGetUniformLocation and the uniform writes. A
// glUniform* call addresses the program uniforms target (the current
// program, else the bound pipeline's active program); a glProgramUniform*
// call the program of its name (0: the same as glUniform*). Every error
// comes from the checks of gl/shader/uniform_writes.h, in the order program,
// location, type; with checks off a call that names no uniform writes
// nothing.
#include "gl/api/core/uniform_entries_core.h"

#include <GL/glcorearb.h>

#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/api/transform_feedback_rules.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/current_program.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/program_lookup.h"
#include "gl/shader/program_resource_lookup.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/uniform_writes.h"

namespace {

// How a write addresses its program: the glUniform* target, or by name
// (glProgramUniform*), where a name without a program, or name 0 without a
// target, is GL_INVALID_VALUE in the core set and GL_INVALID_OPERATION in
// the compatibility set.
enum class Addressing { Target, Named, NamedCompat };

// What a location names in the addressed program.
struct UniformCall {
    ProgramObject* program = nullptr;
    int32_t entryIndex = -1;
    uint32_t element = 0;
    const LinkedUniform* uniform = nullptr;
    const LinkedSampler* sampler = nullptr;
    const LinkedImage* image = nullptr;
};

ShaderProgramHead* uniformTarget(GLContext* context) {
    ProgramObject* program = nullptr;
    getUniformTargetProgram(context, &program);
    return reinterpret_cast<ShaderProgramHead*>(program);
}

ShaderProgramHead* namedTarget(GLContext* context, GLuint name) {
    return name ? shaderProgramLookup(context, name) : uniformTarget(context);
}

// The location check (while checks are on) and the records of the
// location; false ends the call.
bool resolve(GLContext* context, ShaderProgramHead* object, Addressing byName, GLint location, bool oneInt,
             UniformCall* call) {
    if (entryChecks(context)) {
        // The compatibility set refuses a missing program as glUniform*
        // does; past it a named program's locations are checked alike.
        if (byName == Addressing::NamedCompat && !object) {
            refuse(context, kGLInvalidOperation);
            return false;
        }
        const bool ok = byName == Addressing::Target
                            ? validateUniformLocation(context, location, object, oneInt)
                            : validateProgramUniformLocation(context, location, object, oneInt);
        if (!ok) return false;
    }
    if (!object || object->kind != kObjectKindProgram) return false;
    auto* program = reinterpret_cast<ProgramObject*>(object);
    const ProgramLinkInfo* info = program->linkInfo;
    if (!info || !info->locationIndex || location < 0 || location >= info->locationCount) return false;
    call->program = program;
    const int32_t index = info->locationIndex[location];
    call->entryIndex = index;
    if (index < 0) return true;
    const uint32_t i = uint32_t(index);
    int32_t base = location;
    if (oneInt && i >= info->imageIndexBase) {
        if (info->images && i - info->imageIndexBase < info->imageCount) {
            call->image = &info->images[i - info->imageIndexBase];
            base = call->image->baseLocation;
        }
    } else if (oneInt && i >= info->samplerIndexBase) {
        if (info->samplers && i - info->samplerIndexBase < info->samplerCount) {
            call->sampler = &info->samplers[i - info->samplerIndexBase];
            base = call->sampler->baseLocation;
        }
    } else if (info->uniforms && i < info->uniformCount) {
        call->uniform = &info->uniforms[i];
        base = call->uniform->baseLocation;
    }
    call->element = location >= base ? uint32_t(location - base) : 0;
    return true;
}

UniformPath pathOf(Addressing byName) {
    return byName == Addressing::Target ? UniformPath::Uniform : UniformPath::ProgramUniform;
}

// ---- The families ----------------------------------------------------------------

void floats(GLContext* context, ShaderProgramHead* object, Addressing byName, GLint location, GLsizei count,
            uint32_t components, const void* values, UniformSource source) {
    if (byName == Addressing::Target && count == 1 && values &&
        uniformWriteFloatsDirect(context, object, location, components, static_cast<const uint32_t*>(values)))
        return;
    UniformCall c;
    if (!resolve(context, object, byName, location, false, &c)) return;
    if (entryChecks(context) && !validateUniformFloat(context, location, c.program, c.uniform, c.entryIndex, c.element,
                                                      count, components, false, 0, 0))
        return;
    implUniformValues(context, c.program, location, components, count, values, source, pathOf(byName));
}

void ints(GLContext* context, ShaderProgramHead* object, Addressing byName, GLint location, GLsizei count,
          uint32_t components, const GLint* values, UniformPath path, UniformSource source = UniformSource::Words) {
    UniformCall c;
    if (!resolve(context, object, byName, location, components == 1, &c)) return;
    if (entryChecks(context) && !validateUniformInt(context, c.program, c.uniform, c.sampler, c.image, c.entryIndex,
                                                    c.element, location, count, components, values))
        return;
    if (components == 1)
        implUniform1iv(context, c.program, location, count, values, c.entryIndex, c.element, path);
    else
        implUniformValues(context, c.program, location, components, count, values, source, path);
}

void uints(GLContext* context, ShaderProgramHead* object, Addressing byName, GLint location, GLsizei count,
           uint32_t components, const GLuint* values) {
    UniformCall c;
    if (!resolve(context, object, byName, location, false, &c)) return;
    if (entryChecks(context) &&
        !validateUniformUint(context, c.program, c.uniform, c.entryIndex, c.element, location, count, components))
        return;
    implUniformValues(context, c.program, location, components, count, values, UniformSource::Words, pathOf(byName));
}

void matrices(GLContext* context, ShaderProgramHead* object, Addressing byName, GLint location, GLsizei count,
              GLboolean transpose, uint32_t columns, uint32_t rows, const GLfloat* values) {
    UniformCall c;
    if (!resolve(context, object, byName, location, false, &c)) return;
    if (entryChecks(context) && !validateUniformFloat(context, location, c.program, c.uniform, c.entryIndex, c.element,
                                                      count, 1, true, columns, rows))
        return;
    implUniformMatrix(context, c.program, location, count, transpose != 0, columns, rows, values, pathOf(byName));
}

void doubles(GLContext* context, ShaderProgramHead* object, Addressing byName, GLint location, GLsizei count,
             GLboolean transpose, uint32_t components, uint32_t columns, uint32_t rows, const GLdouble* values) {
    UniformCall c;
    if (!resolve(context, object, byName, location, false, &c)) return;
    const bool matrix = columns != 0;
    if (entryChecks(context) && !validateUniformDouble(context, c.program, c.uniform, c.entryIndex, c.element, location,
                                                       count, matrix, components, columns, rows))
        return;
    const uint32_t type = matrix ? uniformMatrixTypeCode(columns, rows, true) : 24 + components;
    uniformDoubleImpl(context, c.program, location, count, transpose != 0, matrix ? columns : 1,
                      matrix ? rows : components, type, values);
}

void int64s(GLContext* context, ShaderProgramHead* object, Addressing byName, GLint location, GLsizei count,
            uint32_t components, bool isUnsigned, const void* values) {
    UniformCall c;
    if (!resolve(context, object, byName, location, false, &c)) return;
    if (entryChecks(context) &&
        !validateUniformInt64(context, c.program, c.uniform, c.entryIndex, c.element, count, components, isUnsigned))
        return;
    uniformInt64Impl(context, c.program, location, count, components, values);
}

}  // namespace

// ---- glUseProgram and glGetUniformLocation -------------------------------------------

void glUseProgram_core_body(GLContext* context, GLuint name) {
    const bool checks = entryChecks(context);
    const TransformFeedbackObject* xfb = currentTransformFeedback(context);
    // Capturing now: begun and not paused.
    if (checks && xfb && (xfb->head.state & 3u) == 1u) return refuse(context, kGLInvalidOperation);
    if (!name) return implUseProgram(context, 0, nullptr);
    ShaderProgramHead* object = shaderProgramLookup(context, name);
    auto* program = object && object->kind == kObjectKindProgram ? reinterpret_cast<ProgramObject*>(object) : nullptr;
    if (checks) {
        if (!object) return refuse(context, kGLInvalidValue);
        if (!program || !program->linkStatus) return refuse(context, kGLInvalidOperation);
    }
    // Without checks a name that is no linked program changes nothing.
    if (program && program->linkStatus) implUseProgram(context, name, program);
}

GLint glGetUniformLocation_core_body(GLContext* context, GLuint name, const GLchar* text) {
    const bool checks = entryChecks(context);
    if (checks && (!name || !text)) {
        refuse(context, kGLInvalidValue);
        return -1;
    }
    if (text && strncmp(text, "gl_", 3) == 0) return -1;
    ShaderProgramHead* object = name ? shaderProgramLookup(context, name) : nullptr;
    auto* program = object && object->kind == kObjectKindProgram ? reinterpret_cast<ProgramObject*>(object) : nullptr;
    if (!program || !program->linkStatus || !program->linkInfo) {
        if (checks) refuse(context, kGLInvalidOperation);
        return -1;
    }
    return implGetUniformLocation(context, program, text);
}

// ---- The writes --------------------------------------------------------------------

#define GL_UNIFORM_PAIR(form, params, ...)                                                                 \
    void glUniform##form##_core_body(GLContext* context, GLint location params) {                          \
        ShaderProgramHead* object = uniformTarget(context);                                                \
        const Addressing byName = Addressing::Target;                                                      \
        __VA_ARGS__;                                                                                       \
    }                                                                                                      \
    void glProgramUniform##form##_core_body(GLContext* context, GLuint name, GLint location params) {      \
        ShaderProgramHead* object = namedTarget(context, name);                                            \
        const Addressing byName = Addressing::Named;                                                       \
        __VA_ARGS__;                                                                                       \
    }                                                                                                      \
    void glProgramUniform##form##_compatset_body(GLContext* context, GLuint name, GLint location params) { \
        ShaderProgramHead* object = namedTarget(context, name);                                            \
        const Addressing byName = Addressing::NamedCompat;                                                 \
        __VA_ARGS__;                                                                                       \
    }
#define GL_P(...) , __VA_ARGS__

// Scalars and vectors of floats, by value and by array.
GL_UNIFORM_PAIR(1f, GL_P(GLfloat v0), {
    const GLfloat v[] = {v0};
    floats(context, object, byName, location, 1, 1, v, UniformSource::ScalarFloats);
})
GL_UNIFORM_PAIR(2f, GL_P(GLfloat v0, GLfloat v1), {
    const GLfloat v[] = {v0, v1};
    floats(context, object, byName, location, 1, 2, v, UniformSource::ScalarFloats);
})
GL_UNIFORM_PAIR(3f, GL_P(GLfloat v0, GLfloat v1, GLfloat v2), {
    const GLfloat v[] = {v0, v1, v2};
    floats(context, object, byName, location, 1, 3, v, UniformSource::ScalarFloats);
})
GL_UNIFORM_PAIR(4f, GL_P(GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3), {
    const GLfloat v[] = {v0, v1, v2, v3};
    floats(context, object, byName, location, 1, 4, v, UniformSource::ScalarFloats);
})
#define GL_UNIFORM_FV(n)                                              \
    GL_UNIFORM_PAIR(n##fv, GL_P(GLsizei count, const GLfloat* value), \
                    floats(context, object, byName, location, count, n, value, UniformSource::Words))
GL_UNIFORM_FV(1)
GL_UNIFORM_FV(2)
GL_UNIFORM_FV(3)
GL_UNIFORM_FV(4)

// Ints: the one-component forms also set sampler and image units.
void glUniform1i_core_body(GLContext* context, GLint location, GLint v0) {
    ints(context, uniformTarget(context), Addressing::Target, location, 1, 1, &v0, UniformPath::Uniform1i);
}
void glProgramUniform1i_core_body(GLContext* context, GLuint name, GLint location, GLint v0) {
    ints(context, namedTarget(context, name), Addressing::Named, location, 1, 1, &v0, UniformPath::ProgramUniform);
}
void glProgramUniform1i_compatset_body(GLContext* context, GLuint name, GLint location, GLint v0) {
    ints(context, namedTarget(context, name), Addressing::NamedCompat, location, 1, 1, &v0,
         UniformPath::ProgramUniform);
}
GL_UNIFORM_PAIR(2i, GL_P(GLint v0, GLint v1), {
    const GLint v[] = {v0, v1};
    ints(context, object, byName, location, 1, 2, v, pathOf(byName));
})
GL_UNIFORM_PAIR(3i, GL_P(GLint v0, GLint v1, GLint v2), {
    const GLint v[] = {v0, v1, v2};
    ints(context, object, byName, location, 1, 3, v, pathOf(byName));
})
GL_UNIFORM_PAIR(4i, GL_P(GLint v0, GLint v1, GLint v2, GLint v3), {
    const GLint v[] = {v0, v1, v2, v3};
    ints(context, object, byName, location, 1, 4, v, pathOf(byName));
})
#define GL_UNIFORM_IV(n)                                            \
    GL_UNIFORM_PAIR(n##iv, GL_P(GLsizei count, const GLint* value), \
                    ints(context, object, byName, location, count, n, value, pathOf(byName), UniformSource::Ints))
GL_UNIFORM_IV(1)
GL_UNIFORM_IV(2)
GL_UNIFORM_IV(3)
GL_UNIFORM_IV(4)

// Unsigned.
GL_UNIFORM_PAIR(1ui, GL_P(GLuint v0), {
    const GLuint v[] = {v0};
    uints(context, object, byName, location, 1, 1, v);
})
GL_UNIFORM_PAIR(2ui, GL_P(GLuint v0, GLuint v1), {
    const GLuint v[] = {v0, v1};
    uints(context, object, byName, location, 1, 2, v);
})
GL_UNIFORM_PAIR(3ui, GL_P(GLuint v0, GLuint v1, GLuint v2), {
    const GLuint v[] = {v0, v1, v2};
    uints(context, object, byName, location, 1, 3, v);
})
GL_UNIFORM_PAIR(4ui, GL_P(GLuint v0, GLuint v1, GLuint v2, GLuint v3), {
    const GLuint v[] = {v0, v1, v2, v3};
    uints(context, object, byName, location, 1, 4, v);
})
#define GL_UNIFORM_UIV(n)                                             \
    GL_UNIFORM_PAIR(n##uiv, GL_P(GLsizei count, const GLuint* value), \
                    uints(context, object, byName, location, count, n, value))
GL_UNIFORM_UIV(1)
GL_UNIFORM_UIV(2)
GL_UNIFORM_UIV(3)
GL_UNIFORM_UIV(4)

// Doubles: the scalar forms hand a local array over.
GL_UNIFORM_PAIR(1d, GL_P(GLdouble v0), {
    const GLdouble v[] = {v0};
    doubles(context, object, byName, location, 1, GL_FALSE, 1, 0, 0, v);
})
GL_UNIFORM_PAIR(2d, GL_P(GLdouble v0, GLdouble v1), {
    const GLdouble v[] = {v0, v1};
    doubles(context, object, byName, location, 1, GL_FALSE, 2, 0, 0, v);
})
GL_UNIFORM_PAIR(3d, GL_P(GLdouble v0, GLdouble v1, GLdouble v2), {
    const GLdouble v[] = {v0, v1, v2};
    doubles(context, object, byName, location, 1, GL_FALSE, 3, 0, 0, v);
})
GL_UNIFORM_PAIR(4d, GL_P(GLdouble v0, GLdouble v1, GLdouble v2, GLdouble v3), {
    const GLdouble v[] = {v0, v1, v2, v3};
    doubles(context, object, byName, location, 1, GL_FALSE, 4, 0, 0, v);
})
#define GL_UNIFORM_DV(n)                                               \
    GL_UNIFORM_PAIR(n##dv, GL_P(GLsizei count, const GLdouble* value), \
                    doubles(context, object, byName, location, count, GL_FALSE, n, 0, 0, value))
GL_UNIFORM_DV(1)
GL_UNIFORM_DV(2)
GL_UNIFORM_DV(3)
GL_UNIFORM_DV(4)

// Matrices of C columns and R rows.
#define GL_UNIFORM_MATRIX(shape, c, r)                                                                  \
    GL_UNIFORM_PAIR(Matrix##shape##fv, GL_P(GLsizei count, GLboolean transpose, const GLfloat* value),  \
                    matrices(context, object, byName, location, count, transpose, c, r, value))         \
    GL_UNIFORM_PAIR(Matrix##shape##dv, GL_P(GLsizei count, GLboolean transpose, const GLdouble* value), \
                    doubles(context, object, byName, location, count, transpose, 1, c, r, value))
GL_UNIFORM_MATRIX(2, 2, 2)
GL_UNIFORM_MATRIX(3, 3, 3)
GL_UNIFORM_MATRIX(4, 4, 4)
GL_UNIFORM_MATRIX(2x3, 2, 3)
GL_UNIFORM_MATRIX(2x4, 2, 4)
GL_UNIFORM_MATRIX(3x2, 3, 2)
GL_UNIFORM_MATRIX(3x4, 3, 4)
GL_UNIFORM_MATRIX(4x2, 4, 2)
GL_UNIFORM_MATRIX(4x3, 4, 3)

// 64-bit integers: the scalar forms hand a local array over.
#define GL_UNIFORM_INT64(sfx, T, isUnsigned)                                                \
    GL_UNIFORM_PAIR(1##sfx##ARB, GL_P(T x), {                                               \
        const T v[] = {x};                                                                  \
        int64s(context, object, byName, location, 1, 1, isUnsigned, v);                     \
    })                                                                                      \
    GL_UNIFORM_PAIR(2##sfx##ARB, GL_P(T x, T y), {                                          \
        const T v[] = {x, y};                                                               \
        int64s(context, object, byName, location, 1, 2, isUnsigned, v);                     \
    })                                                                                      \
    GL_UNIFORM_PAIR(3##sfx##ARB, GL_P(T x, T y, T z), {                                     \
        const T v[] = {x, y, z};                                                            \
        int64s(context, object, byName, location, 1, 3, isUnsigned, v);                     \
    })                                                                                      \
    GL_UNIFORM_PAIR(4##sfx##ARB, GL_P(T x, T y, T z, T w), {                                \
        const T v[] = {x, y, z, w};                                                         \
        int64s(context, object, byName, location, 1, 4, isUnsigned, v);                     \
    })                                                                                      \
    GL_UNIFORM_PAIR(1##sfx##vARB, GL_P(GLsizei count, const T* value),                      \
                    int64s(context, object, byName, location, count, 1, isUnsigned, value)) \
    GL_UNIFORM_PAIR(2##sfx##vARB, GL_P(GLsizei count, const T* value),                      \
                    int64s(context, object, byName, location, count, 2, isUnsigned, value)) \
    GL_UNIFORM_PAIR(3##sfx##vARB, GL_P(GLsizei count, const T* value),                      \
                    int64s(context, object, byName, location, count, 3, isUnsigned, value)) \
    GL_UNIFORM_PAIR(4##sfx##vARB, GL_P(GLsizei count, const T* value),                      \
                    int64s(context, object, byName, location, count, 4, isUnsigned, value))
GL_UNIFORM_INT64(i64, GLint64, false)
GL_UNIFORM_INT64(ui64, GLuint64, true)
