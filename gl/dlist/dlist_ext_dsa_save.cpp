// The GL_EXT_direct_state_access commands a display list records: the
// matrix commands on a named stack, texture parameters of a named texture
// or unit, the environment and coordinate generation of a unit, the unit
// binding, the named assembly program's string and
// local parameters, mipmap generation and copies into a named texture or a
// unit's texture. Each save function runs its command first in
// GL_COMPILE_AND_EXECUTE mode, then records its arguments unchanged (value
// arrays copied, as many as the parameter name takes); the handlers replay
// through the command's live entry, which resolves the names and checks
// everything each time the list runs.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <tuple>
#include <utility>

#include "gl/context/gl_context.h"
#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_image_record.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_param_counts.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"

using dlfields::aligned;
using dlfields::pack;
using dlfields::recordFields;
using dlfields::recordParts;
using dlfields::refusedInsideBeginEnd;

namespace {

using CountFunction = int32_t (*)(uint32_t);

// (head words, values): the values a parameter name takes, an error node
// for a name the command does not take, nothing for a null array (the
// command ran, or not, on its own).
template <typename V>
void recordHeadValues(GLContext* context, DlistOpcode opcode, const uint32_t* head, uint32_t headWords, int32_t count,
                      const V* values) {
    if (count < 0) return dlistSaveErrorInvalidEnum(context);
    if (!values) return;
    recordParts(context, opcode, {{head, int64_t(4 * headWords)}, {values, int64_t(sizeof(V)) * count}});
}

// Replays (head words, values) through the command's live entry; the count
// comes from the last head word, the parameter name.
template <typename Signature, typename V, uint32_t HeadWords, CountFunction Count>
const uint8_t* replayHeadValues(GLContext* context, int slot, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    uint32_t head[HeadWords];
    memcpy(head, payload, sizeof head);
    const int32_t count = Count(head[HeadWords - 1]);
    const uint32_t bytes = count > 0 ? uint32_t(sizeof(V)) * uint32_t(count) : 0;
    V values[16] = {};
    memcpy(values, payload + sizeof head, bytes < sizeof values ? bytes : sizeof values);
    if constexpr (HeadWords == 3)
        dlistExecEntry<Signature>(context, slot)(head[0], head[1], head[2], values);
    else
        dlistExecEntry<Signature>(context, slot)(head[0], head[1], values);
    return payload + sizeof head + dlfields::wholeWords(bytes);
}

int32_t four(uint32_t) { return 4; }

}  // namespace

// ---- Matrix stacks --------------------------------------------------------------------

SAVE_FIELDS(glMatrixLoadIdentityEXT, kDlMatrixLoadIdentityEXT, (GLenum mode), mode)
REPLAY_FIELDS(dlExecMatrixLoadIdentityEXT, glMatrixLoadIdentityEXT, true, GLenum)
SAVE_FIELDS(glMatrixPopEXT, kDlMatrixPopEXT, (GLenum mode), mode)
REPLAY_FIELDS(dlExecMatrixPopEXT, glMatrixPopEXT, true, GLenum)
SAVE_FIELDS(glMatrixPushEXT, kDlMatrixPushEXT, (GLenum mode), mode)
REPLAY_FIELDS(dlExecMatrixPushEXT, glMatrixPushEXT, true, GLenum)
SAVE_FIELDS(glMatrixRotatefEXT, kDlMatrixRotatefEXT, (GLenum mode, GLfloat angle, GLfloat x, GLfloat y, GLfloat z),
            mode, angle, x, y, z)
REPLAY_FIELDS(dlExecMatrixRotatefEXT, glMatrixRotatefEXT, true, GLenum, GLfloat, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glMatrixRotatedEXT, kDlMatrixRotatedEXT, (GLenum mode, GLdouble angle, GLdouble x, GLdouble y, GLdouble z),
            mode, angle, x, y, z)
REPLAY_FIELDS(dlExecMatrixRotatedEXT, glMatrixRotatedEXT, true, GLenum, GLdouble, GLdouble, GLdouble, GLdouble)
SAVE_FIELDS(glMatrixScalefEXT, kDlMatrixScalefEXT, (GLenum mode, GLfloat x, GLfloat y, GLfloat z), mode, x, y, z)
REPLAY_FIELDS(dlExecMatrixScalefEXT, glMatrixScalefEXT, true, GLenum, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glMatrixScaledEXT, kDlMatrixScaledEXT, (GLenum mode, GLdouble x, GLdouble y, GLdouble z), mode, x, y, z)
REPLAY_FIELDS(dlExecMatrixScaledEXT, glMatrixScaledEXT, true, GLenum, GLdouble, GLdouble, GLdouble)
SAVE_FIELDS(glMatrixTranslatefEXT, kDlMatrixTranslatefEXT, (GLenum mode, GLfloat x, GLfloat y, GLfloat z), mode, x, y,
            z)
REPLAY_FIELDS(dlExecMatrixTranslatefEXT, glMatrixTranslatefEXT, true, GLenum, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glMatrixTranslatedEXT, kDlMatrixTranslatedEXT, (GLenum mode, GLdouble x, GLdouble y, GLdouble z), mode, x,
            y, z)
REPLAY_FIELDS(dlExecMatrixTranslatedEXT, glMatrixTranslatedEXT, true, GLenum, GLdouble, GLdouble, GLdouble)
SAVE_FIELDS(glMatrixFrustumEXT, kDlMatrixFrustumEXT,
            (GLenum mode, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar),
            mode, left, right, bottom, top, zNear, zFar)
REPLAY_FIELDS(dlExecMatrixFrustumEXT, glMatrixFrustumEXT, true, GLenum, GLdouble, GLdouble, GLdouble, GLdouble,
              GLdouble, GLdouble)
SAVE_FIELDS(glMatrixOrthoEXT, kDlMatrixOrthoEXT,
            (GLenum mode, GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar),
            mode, left, right, bottom, top, zNear, zFar)
REPLAY_FIELDS(dlExecMatrixOrthoEXT, glMatrixOrthoEXT, true, GLenum, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble,
              GLdouble)

// The stack and the sixteen values in the caller's order; the transpose
// forms leave the transposition to their entry at every execution.
#define EXT_MATRIX_SAVE(cmd, T, opcode, handler)                                  \
    void cmd##_save_body(GLContext* context, GLenum mode, const T* m) {           \
        EXEC_FIRST(cmd, mode, m);                                                 \
        if (!m) return;                                                           \
        recordParts(context, opcode, {{&mode, 4}, {m, int64_t(16 * sizeof(T))}}); \
    }                                                                             \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {          \
        if (refusedInsideBeginEnd(context)) return nullptr;                       \
        const GLenum mode = dlfields::at<GLenum>(payload, 0);                     \
        const auto values = aligned<T>(payload + 4, 16);                          \
        dlistExecEntry<glsig::cmd>(context, glslot::cmd)(mode, values.data());    \
        return payload + 4 + 16 * sizeof(T);                                      \
    }
EXT_MATRIX_SAVE(glMatrixLoadfEXT, GLfloat, kDlMatrixLoadfEXT, dlExecMatrixLoadfEXT)
EXT_MATRIX_SAVE(glMatrixLoaddEXT, GLdouble, kDlMatrixLoaddEXT, dlExecMatrixLoaddEXT)
EXT_MATRIX_SAVE(glMatrixMultfEXT, GLfloat, kDlMatrixMultfEXT, dlExecMatrixMultfEXT)
EXT_MATRIX_SAVE(glMatrixMultdEXT, GLdouble, kDlMatrixMultdEXT, dlExecMatrixMultdEXT)
EXT_MATRIX_SAVE(glMatrixLoadTransposefEXT, GLfloat, kDlMatrixLoadTransposefEXT, dlExecMatrixLoadTransposefEXT)
EXT_MATRIX_SAVE(glMatrixLoadTransposedEXT, GLdouble, kDlMatrixLoadTransposedEXT, dlExecMatrixLoadTransposedEXT)
EXT_MATRIX_SAVE(glMatrixMultTransposefEXT, GLfloat, kDlMatrixMultTransposefEXT, dlExecMatrixMultTransposefEXT)
EXT_MATRIX_SAVE(glMatrixMultTransposedEXT, GLdouble, kDlMatrixMultTransposedEXT, dlExecMatrixMultTransposedEXT)

// ---- Texture parameters, environment and coordinate generation -------------------------

// (texture or unit, target, name, value).
#define EXT_PARAM_SCALAR(cmd, V, opcode, handler)                                                                 \
    SAVE_FIELDS(cmd, opcode, (GLuint object, GLenum target, GLenum pname, V param), object, target, pname, param) \
    REPLAY_FIELDS(handler, cmd, true, GLuint, GLenum, GLenum, V)
// (texture or unit, target, name, values).
#define EXT_PARAM_VECTOR(cmd, V, opcode, Count, handler)                                                    \
    void cmd##_save_body(GLContext* context, GLuint object, GLenum target, GLenum pname, const V* params) { \
        EXEC_FIRST(cmd, object, target, pname, params);                                                     \
        const uint32_t head[3] = {object, target, pname};                                                   \
        recordHeadValues(context, opcode, head, 3, Count(pname), params);                                   \
    }                                                                                                       \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                                    \
        return replayHeadValues<glsig::cmd, V, 3, Count>(context, glslot::cmd, payload);                    \
    }

EXT_PARAM_SCALAR(glTextureParameterfEXT, GLfloat, kDlTextureParameterfEXT, dlExecTextureParameterfEXT)
EXT_PARAM_SCALAR(glTextureParameteriEXT, GLint, kDlTextureParameteriEXT, dlExecTextureParameteriEXT)
EXT_PARAM_SCALAR(glMultiTexParameterfEXT, GLfloat, kDlMultiTexParameterfEXT, dlExecMultiTexParameterfEXT)
EXT_PARAM_SCALAR(glMultiTexParameteriEXT, GLint, kDlMultiTexParameteriEXT, dlExecMultiTexParameteriEXT)
EXT_PARAM_VECTOR(glTextureParameterfvEXT, GLfloat, kDlTextureParameterfvEXT, texParameterParamCount,
                 dlExecTextureParameterfvEXT)
EXT_PARAM_VECTOR(glTextureParameterivEXT, GLint, kDlTextureParameterivEXT, texParameterParamCount,
                 dlExecTextureParameterivEXT)
EXT_PARAM_VECTOR(glMultiTexParameterfvEXT, GLfloat, kDlMultiTexParameterfvEXT, texParameterParamCount,
                 dlExecMultiTexParameterfvEXT)
EXT_PARAM_VECTOR(glMultiTexParameterivEXT, GLint, kDlMultiTexParameterivEXT, texParameterParamCount,
                 dlExecMultiTexParameterivEXT)
EXT_PARAM_VECTOR(glTextureParameterIivEXT, GLint, kDlTextureParameterIivEXT, texParameterParamCount,
                 dlExecTextureParameterIivEXT)
EXT_PARAM_VECTOR(glTextureParameterIuivEXT, GLuint, kDlTextureParameterIuivEXT, texParameterParamCount,
                 dlExecTextureParameterIuivEXT)
EXT_PARAM_VECTOR(glMultiTexParameterIivEXT, GLint, kDlMultiTexParameterIivEXT, texParameterParamCount,
                 dlExecMultiTexParameterIivEXT)
EXT_PARAM_VECTOR(glMultiTexParameterIuivEXT, GLuint, kDlMultiTexParameterIuivEXT, texParameterParamCount,
                 dlExecMultiTexParameterIuivEXT)
EXT_PARAM_SCALAR(glMultiTexEnvfEXT, GLfloat, kDlMultiTexEnvfEXT, dlExecMultiTexEnvfEXT)
EXT_PARAM_SCALAR(glMultiTexEnviEXT, GLint, kDlMultiTexEnviEXT, dlExecMultiTexEnviEXT)
EXT_PARAM_VECTOR(glMultiTexEnvfvEXT, GLfloat, kDlMultiTexEnvfvEXT, texEnvParamCount, dlExecMultiTexEnvfvEXT)
EXT_PARAM_VECTOR(glMultiTexEnvivEXT, GLint, kDlMultiTexEnvivEXT, texEnvParamCount, dlExecMultiTexEnvivEXT)
EXT_PARAM_SCALAR(glMultiTexGendEXT, GLdouble, kDlMultiTexGendEXT, dlExecMultiTexGendEXT)
EXT_PARAM_SCALAR(glMultiTexGenfEXT, GLfloat, kDlMultiTexGenfEXT, dlExecMultiTexGenfEXT)
EXT_PARAM_SCALAR(glMultiTexGeniEXT, GLint, kDlMultiTexGeniEXT, dlExecMultiTexGeniEXT)
EXT_PARAM_VECTOR(glMultiTexGendvEXT, GLdouble, kDlMultiTexGendvEXT, texGenParamCount, dlExecMultiTexGendvEXT)
EXT_PARAM_VECTOR(glMultiTexGenfvEXT, GLfloat, kDlMultiTexGenfvEXT, texGenParamCount, dlExecMultiTexGenfvEXT)
EXT_PARAM_VECTOR(glMultiTexGenivEXT, GLint, kDlMultiTexGenivEXT, texGenParamCount, dlExecMultiTexGenivEXT)

// ---- Unit binding, indexed enables and mipmaps ------------------------------------------------

SAVE_FIELDS(glBindMultiTextureEXT, kDlBindMultiTextureEXT, (GLenum texunit, GLenum target, GLuint texture), texunit,
            target, texture)
REPLAY_FIELDS(dlExecBindMultiTextureEXT, glBindMultiTextureEXT, true, GLenum, GLenum, GLuint)
SAVE_FIELDS(glGenerateTextureMipmapEXT, kDlGenerateTextureMipmapEXT, (GLuint texture, GLenum target), texture, target)
REPLAY_FIELDS(dlExecGenerateTextureMipmapEXT, glGenerateTextureMipmapEXT, true, GLuint, GLenum)
SAVE_FIELDS(glGenerateMultiTexMipmapEXT, kDlGenerateMultiTexMipmapEXT, (GLenum texunit, GLenum target), texunit, target)
REPLAY_FIELDS(dlExecGenerateMultiTexMipmapEXT, glGenerateMultiTexMipmapEXT, true, GLenum, GLenum)

// ---- Copies from the framebuffer ----------------------------------------------------------------

SAVE_FIELDS(glCopyTextureImage1DEXT, kDlCopyTextureImage1DEXT,
            (GLuint texture, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
             GLint border),
            texture, target, level, internalformat, x, y, width, border)
REPLAY_FIELDS(dlExecCopyTextureImage1DEXT, glCopyTextureImage1DEXT, true, GLuint, GLenum, GLint, GLenum, GLint, GLint,
              GLsizei, GLint)
SAVE_FIELDS(glCopyTextureImage2DEXT, kDlCopyTextureImage2DEXT,
            (GLuint texture, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
             GLsizei height, GLint border),
            texture, target, level, internalformat, x, y, width, height, border)
REPLAY_FIELDS(dlExecCopyTextureImage2DEXT, glCopyTextureImage2DEXT, true, GLuint, GLenum, GLint, GLenum, GLint, GLint,
              GLsizei, GLsizei, GLint)
SAVE_FIELDS(glCopyTextureSubImage1DEXT, kDlCopyTextureSubImage1DEXT,
            (GLuint texture, GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width), texture,
            target, level, xoffset, x, y, width)
REPLAY_FIELDS(dlExecCopyTextureSubImage1DEXT, glCopyTextureSubImage1DEXT, true, GLuint, GLenum, GLint, GLint, GLint,
              GLint, GLsizei)
SAVE_FIELDS(glCopyTextureSubImage2DEXT, kDlCopyTextureSubImage2DEXT,
            (GLuint texture, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
             GLsizei height),
            texture, target, level, xoffset, yoffset, x, y, width, height)
REPLAY_FIELDS(dlExecCopyTextureSubImage2DEXT, glCopyTextureSubImage2DEXT, true, GLuint, GLenum, GLint, GLint, GLint,
              GLint, GLint, GLsizei, GLsizei)
SAVE_FIELDS(glCopyTextureSubImage3DEXT, kDlCopyTextureSubImage3DEXT,
            (GLuint texture, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y,
             GLsizei width, GLsizei height),
            texture, target, level, xoffset, yoffset, zoffset, x, y, width, height)
REPLAY_FIELDS(dlExecCopyTextureSubImage3DEXT, glCopyTextureSubImage3DEXT, true, GLuint, GLenum, GLint, GLint, GLint,
              GLint, GLint, GLint, GLsizei, GLsizei)
SAVE_FIELDS(glCopyMultiTexImage1DEXT, kDlCopyMultiTexImage1DEXT,
            (GLenum texunit, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
             GLint border),
            texunit, target, level, internalformat, x, y, width, border)
REPLAY_FIELDS(dlExecCopyMultiTexImage1DEXT, glCopyMultiTexImage1DEXT, true, GLenum, GLenum, GLint, GLenum, GLint, GLint,
              GLsizei, GLint)
SAVE_FIELDS(glCopyMultiTexImage2DEXT, kDlCopyMultiTexImage2DEXT,
            (GLenum texunit, GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
             GLsizei height, GLint border),
            texunit, target, level, internalformat, x, y, width, height, border)
REPLAY_FIELDS(dlExecCopyMultiTexImage2DEXT, glCopyMultiTexImage2DEXT, true, GLenum, GLenum, GLint, GLenum, GLint, GLint,
              GLsizei, GLsizei, GLint)
SAVE_FIELDS(glCopyMultiTexSubImage1DEXT, kDlCopyMultiTexSubImage1DEXT,
            (GLenum texunit, GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width), texunit,
            target, level, xoffset, x, y, width)
REPLAY_FIELDS(dlExecCopyMultiTexSubImage1DEXT, glCopyMultiTexSubImage1DEXT, true, GLenum, GLenum, GLint, GLint, GLint,
              GLint, GLsizei)
SAVE_FIELDS(glCopyMultiTexSubImage2DEXT, kDlCopyMultiTexSubImage2DEXT,
            (GLenum texunit, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
             GLsizei height),
            texunit, target, level, xoffset, yoffset, x, y, width, height)
REPLAY_FIELDS(dlExecCopyMultiTexSubImage2DEXT, glCopyMultiTexSubImage2DEXT, true, GLenum, GLenum, GLint, GLint, GLint,
              GLint, GLint, GLsizei, GLsizei)
SAVE_FIELDS(glCopyMultiTexSubImage3DEXT, kDlCopyMultiTexSubImage3DEXT,
            (GLenum texunit, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y,
             GLsizei width, GLsizei height),
            texunit, target, level, xoffset, yoffset, zoffset, x, y, width, height)
REPLAY_FIELDS(dlExecCopyMultiTexSubImage3DEXT, glCopyMultiTexSubImage3DEXT, true, GLenum, GLenum, GLint, GLint, GLint,
              GLint, GLint, GLint, GLsizei, GLsizei)

// ---- Named assembly programs --------------------------------------------------------------------

SAVE_FIELDS(glNamedProgramLocalParameter4fEXT, kDlNamedProgramLocalParameter4fEXT,
            (GLuint program, GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w), program, target,
            index, x, y, z, w)
REPLAY_FIELDS(dlExecNamedProgramLocalParameter4fEXT, glNamedProgramLocalParameter4fEXT, true, GLuint, GLenum, GLuint,
              GLfloat, GLfloat, GLfloat, GLfloat)
SAVE_FIELDS(glNamedProgramLocalParameter4dEXT, kDlNamedProgramLocalParameter4dEXT,
            (GLuint program, GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z, GLdouble w), program,
            target, index, x, y, z, w)
REPLAY_FIELDS(dlExecNamedProgramLocalParameter4dEXT, glNamedProgramLocalParameter4dEXT, true, GLuint, GLenum, GLuint,
              GLdouble, GLdouble, GLdouble, GLdouble)
EXT_PARAM_VECTOR(glNamedProgramLocalParameter4fvEXT, GLfloat, kDlNamedProgramLocalParameter4fvEXT, four,
                 dlExecNamedProgramLocalParameter4fvEXT)
EXT_PARAM_VECTOR(glNamedProgramLocalParameter4dvEXT, GLdouble, kDlNamedProgramLocalParameter4dvEXT, four,
                 dlExecNamedProgramLocalParameter4dvEXT)

// The string's bytes kept in the list (a negative length leaves
// GL_INVALID_VALUE in the command's place).
void glNamedProgramStringEXT_save_body(GLContext* context, GLuint program, GLenum target, GLenum format, GLsizei len,
                                       const void* string) {
    EXEC_FIRST(glNamedProgramStringEXT, program, target, format, len, string);
    const auto head = pack(program, target, format, len);
    recordParts(context, kDlNamedProgramStringEXT,
                {{head.data(), int64_t(head.size())}, {len > 0 ? string : nullptr, int64_t(len)}});
}
const uint8_t* dlExecNamedProgramStringEXT(GLContext* context, const uint8_t* payload) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLsizei len = dlfields::at<GLsizei>(payload, 12);
    DLIST_EXECUTE(glNamedProgramStringEXT, dlfields::at<GLuint>(payload, 0), dlfields::at<GLenum>(payload, 4),
                  dlfields::at<GLenum>(payload, 8), len, payload + 16);
    return payload + 16 + dlfields::wholeWords(uint32_t(len > 0 ? len : 0));
}

// ---- Images of a named texture or a unit's texture -----------------------------------------------

namespace {

bool proxyTarget(GLenum target) {
    return target == GL_PROXY_TEXTURE_1D || target == GL_PROXY_TEXTURE_2D || target == GL_PROXY_TEXTURE_3D ||
           target == GL_PROXY_TEXTURE_CUBE_MAP || target == GL_PROXY_TEXTURE_1D_ARRAY ||
           target == GL_PROXY_TEXTURE_2D_ARRAY || target == GL_PROXY_TEXTURE_RECTANGLE;
}

// An image command's scalar arguments (all of them 4-byte values) in the
// payload's head, then the stored image's byte count, then the image.
template <typename Signature>
struct ImageCommand;
template <typename... Args>
struct ImageCommand<void(Args...)> {
    static constexpr uint32_t kScalars = uint32_t(sizeof...(Args)) - 1;
    using Tuple = std::tuple<Args...>;

    static void record(GLContext* context, DlistOpcode opcode, const uint32_t (&scalars)[kScalars],
                       const dlimage::StoredImage& image) {
        uint32_t head[kScalars + 1];
        memcpy(head, scalars, sizeof scalars);
        head[kScalars] = uint32_t(image.area);
        dlimage::recordImages(context, opcode, head, uint32_t(sizeof head), {image});
    }

    template <size_t... I>
    static void call(GLContext* context, int slot, const uint32_t* words, const void* data, std::index_sequence<I...>) {
        dlistExecEntry<void(Args...)>(context, slot)(static_cast<std::tuple_element_t<I, Tuple>>(words[I])..., data);
    }

    static const uint8_t* replay(GLContext* context, int slot, const uint8_t* payload) {
        if (refusedInsideBeginEnd(context)) return nullptr;
        uint32_t head[kScalars + 1];
        memcpy(head, payload, sizeof head);
        const uint8_t* data = payload + sizeof head;
        call(context, slot, head, data, std::make_index_sequence<kScalars>());
        return data + dlfields::wholeWords(head[kScalars]);
    }
};

dlimage::StoredImage pixelImage(GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                const void* pixels, bool skipNull) {
    const uint64_t area = dlimage::imageArea(width, height, depth, format, type);
    return {width, height, depth, format, type, pixels, area, skipNull};
}

dlimage::StoredImage compressedImage(GLsizei imageSize, const void* data) {
    dlimage::StoredImage image{};
    image.pixels = data;
    image.area = uint64_t(imageSize);
    image.skipNull = true;
    image.raw = true;
    return image;
}

}  // namespace

// A proxy target names no texture: the command runs at once and is not
// kept. A compressed image's size is kept as given (a negative one leaves
// GL_INVALID_VALUE in the command's place); the entry checks it against the
// format when the list runs.
#define EXT_IMAGE_SAVE(cmd, opcode, handler, PARAMS, SCALARS, IMAGE, ...)                    \
    void cmd##_save_body(GLContext* context, EXT_DSA_UNPAREN PARAMS) {                       \
        if (dlfields::executing(context)) {                                                  \
            EXEC_FIRST(cmd, __VA_ARGS__);                                                    \
        } else if (proxyTarget(target)) {                                                    \
            return DLIST_EXECUTE(cmd, __VA_ARGS__);                                          \
        }                                                                                    \
        IMAGE;                                                                               \
        ImageCommand<glsig::cmd>::record(context, opcode, {EXT_DSA_UNPAREN SCALARS}, image); \
    }                                                                                        \
    const uint8_t* handler(GLContext* context, const uint8_t* payload) {                     \
        return ImageCommand<glsig::cmd>::replay(context, glslot::cmd, payload);              \
    }
#define EXT_DSA_UNPAREN(...) __VA_ARGS__
#define U(x) uint32_t(x)

#define EXT_IMAGE_PAIR(textureCmd, textureOp, textureHandler, multiCmd, multiOp, multiHandler, PARAMS, SCALARS, IMAGE, \
                       ...)                                                                                            \
    EXT_IMAGE_SAVE(textureCmd, textureOp, textureHandler, (GLuint object, EXT_DSA_UNPAREN PARAMS),                     \
                   (U(object), EXT_DSA_UNPAREN SCALARS), IMAGE, object, __VA_ARGS__)                                   \
    EXT_IMAGE_SAVE(multiCmd, multiOp, multiHandler, (GLenum object, EXT_DSA_UNPAREN PARAMS),                           \
                   (U(object), EXT_DSA_UNPAREN SCALARS), IMAGE, object, __VA_ARGS__)

EXT_IMAGE_PAIR(glTextureImage1DEXT, kDlTextureImage1DEXT, dlExecTextureImage1DEXT, glMultiTexImage1DEXT,
               kDlMultiTexImage1DEXT, dlExecMultiTexImage1DEXT,
               (GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format,
                GLenum type, const void* pixels),
               (U(target), U(level), U(internalformat), U(width), U(border), U(format), U(type)),
               const auto image = pixelImage(width, 1, 1, format, type, pixels, true), target, level, internalformat,
               width, border, format, type, pixels)
EXT_IMAGE_PAIR(glTextureImage2DEXT, kDlTextureImage2DEXT, dlExecTextureImage2DEXT, glMultiTexImage2DEXT,
               kDlMultiTexImage2DEXT, dlExecMultiTexImage2DEXT,
               (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                GLenum format, GLenum type, const void* pixels),
               (U(target), U(level), U(internalformat), U(width), U(height), U(border), U(format), U(type)),
               const auto image = pixelImage(width, height, 1, format, type, pixels, true), target, level,
               internalformat, width, height, border, format, type, pixels)
EXT_IMAGE_PAIR(glTextureImage3DEXT, kDlTextureImage3DEXT, dlExecTextureImage3DEXT, glMultiTexImage3DEXT,
               kDlMultiTexImage3DEXT, dlExecMultiTexImage3DEXT,
               (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth,
                GLint border, GLenum format, GLenum type, const void* pixels),
               (U(target), U(level), U(internalformat), U(width), U(height), U(depth), U(border), U(format), U(type)),
               uint32_t copyFormat = 0;
               uint32_t copyType = 0; if (!saveImage3DCheck(context, format, type, &copyFormat, &copyType)) return;
               auto image = pixelImage(width, height, depth, format, type, pixels, true); image.format = copyFormat;
               image.type = copyType, target, level, internalformat, width, height, depth, border, format, type, pixels)
EXT_IMAGE_PAIR(glTextureSubImage1DEXT, kDlTextureSubImage1DEXT, dlExecTextureSubImage1DEXT, glMultiTexSubImage1DEXT,
               kDlMultiTexSubImage1DEXT, dlExecMultiTexSubImage1DEXT,
               (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                const void* pixels),
               (U(target), U(level), U(xoffset), U(width), U(format), U(type)),
               const auto image = pixelImage(width, 1, 1, format, type, pixels, false), target, level, xoffset, width,
               format, type, pixels)
EXT_IMAGE_PAIR(glTextureSubImage2DEXT, kDlTextureSubImage2DEXT, dlExecTextureSubImage2DEXT, glMultiTexSubImage2DEXT,
               kDlMultiTexSubImage2DEXT, dlExecMultiTexSubImage2DEXT,
               (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                GLenum type, const void* pixels),
               (U(target), U(level), U(xoffset), U(yoffset), U(width), U(height), U(format), U(type)),
               const auto image = pixelImage(width, height, 1, format, type, pixels, false), target, level, xoffset,
               yoffset, width, height, format, type, pixels)
EXT_IMAGE_PAIR(glTextureSubImage3DEXT, kDlTextureSubImage3DEXT, dlExecTextureSubImage3DEXT, glMultiTexSubImage3DEXT,
               kDlMultiTexSubImage3DEXT, dlExecMultiTexSubImage3DEXT,
               (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,
                GLsizei depth, GLenum format, GLenum type, const void* pixels),
               (U(target), U(level), U(xoffset), U(yoffset), U(zoffset), U(width), U(height), U(depth), U(format),
                U(type)),
               uint32_t copyFormat = 0;
               uint32_t copyType = 0; if (!saveImage3DCheck(context, format, type, &copyFormat, &copyType)) return;
               auto image = pixelImage(width, height, depth, format, type, pixels, false); image.format = copyFormat;
               image.type = copyType, target, level, xoffset, yoffset, zoffset, width, height, depth, format, type,
               pixels)

#define COMPRESSED_IMAGE                                           \
    if (imageSize < 0) return dlistSaveErrorInvalidValue(context); \
    const auto image = compressedImage(imageSize, bits)

EXT_IMAGE_PAIR(glCompressedTextureImage1DEXT, kDlCompressedTextureImage1DEXT, dlExecCompressedTextureImage1DEXT,
               glCompressedMultiTexImage1DEXT, kDlCompressedMultiTexImage1DEXT, dlExecCompressedMultiTexImage1DEXT,
               (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border, GLsizei imageSize,
                const void* bits),
               (U(target), U(level), U(internalformat), U(width), U(border), U(imageSize)), COMPRESSED_IMAGE, target,
               level, internalformat, width, border, imageSize, bits)
EXT_IMAGE_PAIR(glCompressedTextureImage2DEXT, kDlCompressedTextureImage2DEXT, dlExecCompressedTextureImage2DEXT,
               glCompressedMultiTexImage2DEXT, kDlCompressedMultiTexImage2DEXT, dlExecCompressedMultiTexImage2DEXT,
               (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border,
                GLsizei imageSize, const void* bits),
               (U(target), U(level), U(internalformat), U(width), U(height), U(border), U(imageSize)), COMPRESSED_IMAGE,
               target, level, internalformat, width, height, border, imageSize, bits)
EXT_IMAGE_PAIR(glCompressedTextureImage3DEXT, kDlCompressedTextureImage3DEXT, dlExecCompressedTextureImage3DEXT,
               glCompressedMultiTexImage3DEXT, kDlCompressedMultiTexImage3DEXT, dlExecCompressedMultiTexImage3DEXT,
               (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth,
                GLint border, GLsizei imageSize, const void* bits),
               (U(target), U(level), U(internalformat), U(width), U(height), U(depth), U(border), U(imageSize)),
               COMPRESSED_IMAGE, target, level, internalformat, width, height, depth, border, imageSize, bits)
EXT_IMAGE_PAIR(glCompressedTextureSubImage1DEXT, kDlCompressedTextureSubImage1DEXT,
               dlExecCompressedTextureSubImage1DEXT, glCompressedMultiTexSubImage1DEXT,
               kDlCompressedMultiTexSubImage1DEXT, dlExecCompressedMultiTexSubImage1DEXT,
               (GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLsizei imageSize,
                const void* bits),
               (U(target), U(level), U(xoffset), U(width), U(format), U(imageSize)), COMPRESSED_IMAGE, target, level,
               xoffset, width, format, imageSize, bits)
EXT_IMAGE_PAIR(glCompressedTextureSubImage2DEXT, kDlCompressedTextureSubImage2DEXT,
               dlExecCompressedTextureSubImage2DEXT, glCompressedMultiTexSubImage2DEXT,
               kDlCompressedMultiTexSubImage2DEXT, dlExecCompressedMultiTexSubImage2DEXT,
               (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,
                GLsizei imageSize, const void* bits),
               (U(target), U(level), U(xoffset), U(yoffset), U(width), U(height), U(format), U(imageSize)),
               COMPRESSED_IMAGE, target, level, xoffset, yoffset, width, height, format, imageSize, bits)
EXT_IMAGE_PAIR(
    glCompressedTextureSubImage3DEXT, kDlCompressedTextureSubImage3DEXT, dlExecCompressedTextureSubImage3DEXT,
    glCompressedMultiTexSubImage3DEXT, kDlCompressedMultiTexSubImage3DEXT, dlExecCompressedMultiTexSubImage3DEXT,
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height,
     GLsizei depth, GLenum format, GLsizei imageSize, const void* bits),
    (U(target), U(level), U(xoffset), U(yoffset), U(zoffset), U(width), U(height), U(depth), U(format), U(imageSize)),
    COMPRESSED_IMAGE, target, level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, bits)
