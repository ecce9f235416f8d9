// Commands that set one parameter of a fog, light, light model, material,
// texture, texture environment, texture-coordinate generation, colour table
// or convolution filter from a name and values, in display lists. The
// payload is the header (the name, after the light, face, target or
// coordinate where there is one) and exactly the values the name takes; a
// name without a count is recorded as GL_INVALID_ENUM, and the handler finds
// the next entry by counting again from the stored name.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_param_counts.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"

using dlfields::executing;
using dlfields::refusedInsideBeginEnd;

namespace {

using CountFunction = int32_t (*)(uint32_t pname);

// The header words and count values copied from the caller's array; an
// unknown name becomes the GL_INVALID_ENUM node without reading the array.
// The node of a parameter name the command does not take.
void badName(GLContext* context, bool refusedInsidePrimitive) {
    if (refusedInsidePrimitive) return dlistSaveErrorBadNameOutsidePrimitive(context);
    dlistSaveErrorInvalidEnum(context);
}

// The values a scalar form records for a name taking `count`: one, or the
// whole vector (the value first) where the command takes vector names in
// its scalar form; below 1 for a name it does not take.
int32_t scalarFormCount(int32_t count, bool vectorName) { return count == 1 || (vectorName && count > 1) ? count : -1; }
bool noName(uint32_t) { return false; }
bool anyName(uint32_t) { return true; }
bool borderColourName(uint32_t pname) { return pname == GL_TEXTURE_BORDER_COLOR; }

template <typename V>
void recordParams(GLContext* context, DlistOpcode opcode, const uint32_t* head, uint32_t headWords, int32_t count,
                  const V* params, bool refusedInsidePrimitive) {
    if (count < 0) return badName(context, refusedInsidePrimitive);
    // No array, nothing to keep: the command executed (or not) on its own.
    if (!params) return;
    DlistNode* node = dlist_alloc_node(context, 4 * headWords + sizeof(V) * uint32_t(count));
    if (!node) return;
    node->opcode = opcode;
    uint8_t* payload = dlistNodePayload(node);
    memcpy(payload, head, 4 * headWords);
    memcpy(payload + 4 * headWords, params, sizeof(V) * uint32_t(count));
    dlist_append_node(context, node);
}

// Replays through the command's live entry: (name, values) or (first,
// name, values). The values are copied out first: a double may sit on a
// 4-byte boundary of the block.
template <typename Signature, typename V, uint32_t HeadWords, CountFunction Count, bool ChecksBeginEnd>
const uint8_t* replayParams(GLContext* context, int slot, const uint8_t* payload) {
    if (ChecksBeginEnd && refusedInsideBeginEnd(context)) return nullptr;
    uint32_t head[HeadWords];
    memcpy(head, payload, sizeof head);
    const int32_t count = Count(head[HeadWords - 1]);
    const uint32_t bytes = count > 0 ? sizeof(V) * uint32_t(count) : 0;
    V values[4] = {};
    memcpy(values, payload + sizeof head, bytes < sizeof values ? bytes : sizeof values);
    if constexpr (HeadWords == 1)
        dlistExecEntry<Signature>(context, slot)(head[0], values);
    else
        dlistExecEntry<Signature>(context, slot)(head[0], head[1], values);
    return payload + sizeof head + bytes;
}

}  // namespace

// (name, values) and (name, value).
#define PARAMS_BY_NAME(cmd, V, opcode, Count, handler, checks, vectorNames)                        \
    void cmd##v_save_body(GLContext* context, GLenum pname, const V* params) {                     \
        EXEC_FIRST(cmd##v, pname, params);                                                         \
        const uint32_t head[1] = {pname};                                                          \
        recordParams(context, opcode, head, 1, Count(pname), params, checks);                      \
    }                                                                                              \
    void cmd##_save_body(GLContext* context, GLenum pname, V param) {                              \
        const int32_t n = scalarFormCount(Count(pname), vectorNames(pname));                       \
        const V values[4] = {param, V(0), V(0), V(0)};                                             \
        if (n > 1) {                                                                               \
            EXEC_FIRST(cmd##v, pname, values);                                                     \
        } else {                                                                                   \
            EXEC_FIRST(cmd, pname, param);                                                         \
        }                                                                                          \
        if (n < 1) return badName(context, checks);                                                \
        const uint32_t head[1] = {pname};                                                          \
        recordParams(context, opcode, head, 1, n, values, checks);                                 \
    }                                                                                              \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                           \
        return replayParams<glsig::cmd##v, V, 1, Count, checks>(context, glslot::cmd##v, payload); \
    }
// (first, name, values) and (first, name, value).
#define PARAMS_BY_PAIR(cmd, V, opcode, Count, handler, checks, vectorNames)                        \
    void cmd##v_save_body(GLContext* context, GLenum first, GLenum pname, const V* params) {       \
        EXEC_FIRST(cmd##v, first, pname, params);                                                  \
        const uint32_t head[2] = {first, pname};                                                   \
        recordParams(context, opcode, head, 2, Count(pname), params, checks);                      \
    }                                                                                              \
    void cmd##_save_body(GLContext* context, GLenum first, GLenum pname, V param) {                \
        const int32_t n = scalarFormCount(Count(pname), vectorNames(pname));                       \
        const V values[4] = {param, V(0), V(0), V(0)};                                             \
        if (n > 1) {                                                                               \
            EXEC_FIRST(cmd##v, first, pname, values);                                              \
        } else {                                                                                   \
            EXEC_FIRST(cmd, first, pname, param);                                                  \
        }                                                                                          \
        if (n < 1) return badName(context, checks);                                                \
        const uint32_t head[2] = {first, pname};                                                   \
        recordParams(context, opcode, head, 2, n, values, checks);                                 \
    }                                                                                              \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                           \
        return replayParams<glsig::cmd##v, V, 2, Count, checks>(context, glslot::cmd##v, payload); \
    }

// The last argument: the vector names the scalar form takes as well (the
// light model's ambient colour, the border colour, the planes), as the
// common drivers do: recorded, and executed in GL_COMPILE_AND_EXECUTE, as
// the vector form. The integer glTexParameteri takes the border colour
// here though its direct entry refuses it, as they do too.
PARAMS_BY_NAME(glFogf, GLfloat, kDlFogfv, fogParamCount, dlExecFogfv, true, noName)
PARAMS_BY_NAME(glFogi, GLint, kDlFogiv, fogParamCount, dlExecFogiv, true, noName)
PARAMS_BY_PAIR(glLightf, GLfloat, kDlLightfv, lightParamCount, dlExecLightfv, true, noName)
PARAMS_BY_PAIR(glLighti, GLint, kDlLightiv, lightParamCount, dlExecLightiv, true, noName)
PARAMS_BY_NAME(glLightModelf, GLfloat, kDlLightModelfv, lightModelParamCount, dlExecLightModelfv, true, anyName)
PARAMS_BY_NAME(glLightModeli, GLint, kDlLightModeliv, lightModelParamCount, dlExecLightModeliv, true, anyName)
PARAMS_BY_PAIR(glTexParameterf, GLfloat, kDlTexParameterfv, texParameterParamCount, dlExecTexParameterfv, true,
               borderColourName)
PARAMS_BY_PAIR(glTexParameteri, GLint, kDlTexParameteriv, texParameterParamCount, dlExecTexParameteriv, true,
               borderColourName)
PARAMS_BY_PAIR(glTexEnvf, GLfloat, kDlTexEnvfv, texEnvParamCount, dlExecTexEnvfv, true, noName)
PARAMS_BY_PAIR(glTexEnvi, GLint, kDlTexEnviv, texEnvParamCount, dlExecTexEnviv, true, noName)
PARAMS_BY_PAIR(glTexGend, GLdouble, kDlTexGendv, texGenParamCount, dlExecTexGendv, true, anyName)
PARAMS_BY_PAIR(glTexGenf, GLfloat, kDlTexGenfv, texGenParamCount, dlExecTexGenfv, true, anyName)
PARAMS_BY_PAIR(glTexGeni, GLint, kDlTexGeniv, texGenParamCount, dlExecTexGeniv, true, anyName)
PARAMS_BY_PAIR(glConvolutionParameterf, GLfloat, kDlConvolutionParameterfv, convolutionParamCount,
               dlExecConvolutionParameterfv, true, noName)
PARAMS_BY_PAIR(glConvolutionParameteri, GLint, kDlConvolutionParameteriv, convolutionParamCount,
               dlExecConvolutionParameteriv, true, noName)

// Colour-table parameters have only the vector forms.
#define PARAMS_VECTOR_ONLY(cmd, V, opcode, Count, handler)                                   \
    void cmd##_save_body(GLContext* context, GLenum target, GLenum pname, const V* params) { \
        EXEC_FIRST(cmd, target, pname, params);                                              \
        const uint32_t head[2] = {target, pname};                                            \
        recordParams(context, opcode, head, 2, Count(pname), params, true);                  \
    }                                                                                        \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                     \
        return replayParams<glsig::cmd, V, 2, Count, true>(context, glslot::cmd, payload);   \
    }
PARAMS_VECTOR_ONLY(glColorTableParameterfv, GLfloat, kDlColorTableParameterfv, colorTableParamCount,
                   dlExecColorTableParameterfv)
PARAMS_VECTOR_ONLY(glColorTableParameteriv, GLint, kDlColorTableParameteriv, colorTableParamCount,
                   dlExecColorTableParameteriv)

// ---- Materials: the face and the shininess range are checked when recorded,
// and they replay between glBegin and glEnd -------------------------------------

namespace {

template <typename V>
void recordMaterial(GLContext* context, DlistOpcode opcode, uint32_t face, uint32_t pname, int32_t count,
                    const V* params) {
    if (!params) return;
    if (const uint32_t error = materialFaceCheck(face, pname, float(params[0]))) return dlistSaveError(context, error);
    const uint32_t head[2] = {face, pname};
    recordParams(context, opcode, head, 2, count, params, false);
}

}  // namespace

#define MATERIAL_FORMS(sfx, V, opcode, handler)                                                         \
    void glMaterial##sfx##v_save_body(GLContext* context, GLenum face, GLenum pname, const V* params) { \
        EXEC_FIRST(glMaterial##sfx##v, face, pname, params);                                            \
        recordMaterial(context, opcode, face, pname, materialParamCount(pname), params);                \
    }                                                                                                   \
    void glMaterial##sfx##_save_body(GLContext* context, GLenum face, GLenum pname, V param) {          \
        EXEC_FIRST(glMaterial##sfx, face, pname, param);                                                \
        /* A colour or index name records the vector form, the value first. */                          \
        const int32_t count = materialParamCount(pname);                                                \
        if (count < 1) return dlistSaveErrorInvalidEnum(context);                                       \
        const V values[4] = {param, V(0), V(0), V(0)};                                                  \
        recordMaterial(context, opcode, face, pname, count, values);                                    \
    }                                                                                                   \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                \
        return replayParams<glsig::glMaterial##sfx##v, V, 2, materialParamCount, false>(                \
            context, glslot::glMaterial##sfx##v, payload);                                              \
    }
MATERIAL_FORMS(f, GLfloat, kDlMaterialfv, dlExecMaterialfv)
MATERIAL_FORMS(i, GLint, kDlMaterialiv, dlExecMaterialiv)
