// Packed attribute words unpacked into four floats, then stored exactly as
// the unpacked command of the same attribute stores them. Each field of a
// signed word is sign-extended at its own width, so a negative x never
// leaks into y.
#include "gl/immediate/packed_attrib_formats.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/immediate/generic_attrib_setters.h"
#include "gl/immediate/imm_attrib_stores.h"
#include "gl/immediate/imm_vertex_assembly.h"
#include "gl/context/gl_state_block.h"
#include "gl/context/pending_values.h"

namespace {

float floatOfBits(uint32_t bits) {
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

const float kSigned10Factor = floatOfBits(0x3B004020);  // 1/511

uint32_t field(uint32_t word, int shift, int width) { return (word >> shift) & ((1u << width) - 1u); }

int32_t signedField(uint32_t word, int shift, int width) {
    const uint32_t bits = field(word, shift, width);
    const uint32_t sign = 1u << (width - 1);
    return int32_t(bits ^ sign) - int32_t(sign);
}

// An unsigned small float: exponent of five bits above a mantissa of
// mantissaBits bits.
float smallFloat(uint32_t bits, int mantissaBits) {
    const uint32_t exponent = bits >> mantissaBits;
    const uint32_t mantissa = bits & ((1u << mantissaBits) - 1u);
    const float scale = float(1u << mantissaBits);
    if (exponent == 0) return std::ldexp(float(mantissa), -14 - mantissaBits);
    if (exponent == 31)
        return mantissa == 0 ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    return std::ldexp(1.0f + float(mantissa) / scale, int(exponent) - 15);
}

// The word a ui form passes or a uiv form points at; false for a null
// pointer, which stores nothing.
bool wordAt(const GLuint* value, uint32_t* word) {
    if (!value) return false;
    *word = *value;
    return true;
}

// The components a command does not take: 0, 0, 1 in the places past count.
void completeMissing(float* v, int count) {
    static const float kMissing[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = count; i < 4; ++i) v[i] = kMissing[i];
}

void storeGeneric(GLContext* context, GLuint index, GLenum type, GLboolean normalized, uint32_t word, int count) {
    float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    unpackPackedAttribBits(type, normalized != 0, word, v);
    completeMissing(v, count);
    uint32_t words[4];
    memcpy(words, v, sizeof words);
    immSetGenericAttrib(context, index, words);
}

// The unpacked vector of a fixed-function command, missing components
// completed.
struct Vector {
    float v[4];
};
Vector unpacked(GLenum type, bool normalized, uint32_t word, int count) {
    Vector out{{0.0f, 0.0f, 0.0f, 1.0f}};
    unpackPackedAttribBits(type, normalized, word, out.v);
    completeMissing(out.v, count);
    return out;
}

void storeVertex(GLContext* context, GLenum type, uint32_t word, int count) {
    const Vector p = unpacked(type, false, word, count);
    uint32_t words[4];
    memcpy(words, p.v, sizeof words);
    immCompleteVertex(context, words);
}

void storeTexCoord(GLContext* context, GLenum texture, GLenum type, uint32_t word, int count) {
    const uint32_t unit = uint32_t(texture) - uint32_t(GL_TEXTURE0);
    if (unit >= uint32_t(kTexCoordUnits)) {
        if (glChecksArguments(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
    storeImmAttrib(context, unit, unpacked(type, false, word, count).v);
}

void storeNormal(GLContext* context, GLenum type, uint32_t word) {
    const Vector n = unpacked(type, true, word, 3);
    implNormal3f(context, n.v[0], n.v[1], n.v[2]);
}
void storeColor(GLContext* context, GLenum type, uint32_t word, int count) {
    immSetColorSigned(context, unpacked(type, true, word, count).v);
}
void storeSecondaryColor(GLContext* context, GLenum type, uint32_t word) {
    const Vector c = unpacked(type, true, word, 3);
    implSecondaryColor3f(context, c.v[0], c.v[1], c.v[2]);
}

}  // namespace

void unpackPackedAttribBits(GLenum type, bool normalized, uint32_t word, float* out) {
    switch (type) {
    case GL_UNSIGNED_INT_2_10_10_10_REV:
        if (normalized) {
            const ConversionTables& t = conversionTables();
            for (int i = 0; i < 3; ++i) out[i] = t.tenBitToFloat[field(word, 10 * i, 10)];
            out[3] = t.twoBitToFloat[field(word, 30, 2)];
        } else {
            for (int i = 0; i < 3; ++i) out[i] = float(field(word, 10 * i, 10));
            out[3] = float(field(word, 30, 2));
        }
        break;
    case GL_INT_2_10_10_10_REV: {
        const int32_t values[4] = {signedField(word, 0, 10), signedField(word, 10, 10), signedField(word, 20, 10),
                                   signedField(word, 30, 2)};
        for (int i = 0; i < 4; ++i) {
            out[i] = float(values[i]);
            if (normalized) {
                // The 2-bit w is -2 .. 1 and normalises to max(w, -1): -1,
                // 0 or 1, as GL's rule for signed fields of b bits gives.
                if (i < 3) out[i] *= kSigned10Factor;
                if (out[i] <= -1.0f) out[i] = -1.0f;
            }
        }
        break;
    }
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
        out[0] = smallFloat(field(word, 0, 11), 6);
        out[1] = smallFloat(field(word, 11, 11), 6);
        out[2] = smallFloat(field(word, 22, 10), 5);
        break;
    default: break;
    }
}

void implVertexAttribP1ui(GLContext* c, GLuint i, GLenum type, GLboolean n, GLuint value) {
    storeGeneric(c, i, type, n, value, 1);
}
void implVertexAttribP2ui(GLContext* c, GLuint i, GLenum type, GLboolean n, GLuint value) {
    storeGeneric(c, i, type, n, value, 2);
}
void implVertexAttribP3ui(GLContext* c, GLuint i, GLenum type, GLboolean n, GLuint value) {
    storeGeneric(c, i, type, n, value, 3);
}
void implVertexAttribP4ui(GLContext* c, GLuint i, GLenum type, GLboolean n, GLuint value) {
    storeGeneric(c, i, type, n, value, 4);
}
void implVertexAttribP1uiv(GLContext* c, GLuint i, GLenum type, GLboolean n, const GLuint* value) {
    uint32_t word = 0;
    if (wordAt(value, &word)) storeGeneric(c, i, type, n, word, 1);
}
void implVertexAttribP2uiv(GLContext* c, GLuint i, GLenum type, GLboolean n, const GLuint* value) {
    uint32_t word = 0;
    if (wordAt(value, &word)) storeGeneric(c, i, type, n, word, 2);
}
void implVertexAttribP3uiv(GLContext* c, GLuint i, GLenum type, GLboolean n, const GLuint* value) {
    uint32_t word = 0;
    if (wordAt(value, &word)) storeGeneric(c, i, type, n, word, 3);
}
void implVertexAttribP4uiv(GLContext* c, GLuint i, GLenum type, GLboolean n, const GLuint* value) {
    uint32_t word = 0;
    if (wordAt(value, &word)) storeGeneric(c, i, type, n, word, 4);
}

// A packed position completes a vertex as glVertex4f does; outside
// glBegin/glEnd it has no effect.
void implVertexP2ui(GLContext* c, GLenum type, GLuint value) { storeVertex(c, type, value, 2); }
void implVertexP3ui(GLContext* c, GLenum type, GLuint value) { storeVertex(c, type, value, 3); }
void implVertexP4ui(GLContext* c, GLenum type, GLuint value) { storeVertex(c, type, value, 4); }
void implVertexP2uiv(GLContext* c, GLenum type, const GLuint* value) {
    uint32_t word = 0;
    if (wordAt(value, &word)) storeVertex(c, type, word, 2);
}
void implVertexP3uiv(GLContext* c, GLenum type, const GLuint* value) {
    uint32_t word = 0;
    if (wordAt(value, &word)) storeVertex(c, type, word, 3);
}
void implVertexP4uiv(GLContext* c, GLenum type, const GLuint* value) {
    uint32_t word = 0;
    if (wordAt(value, &word)) storeVertex(c, type, word, 4);
}

void implTexCoordP1ui(GLContext* c, GLenum type, GLuint coords) { storeTexCoord(c, GL_TEXTURE0, type, coords, 1); }
void implTexCoordP2ui(GLContext* c, GLenum type, GLuint coords) { storeTexCoord(c, GL_TEXTURE0, type, coords, 2); }
void implTexCoordP3ui(GLContext* c, GLenum type, GLuint coords) { storeTexCoord(c, GL_TEXTURE0, type, coords, 3); }
void implTexCoordP4ui(GLContext* c, GLenum type, GLuint coords) { storeTexCoord(c, GL_TEXTURE0, type, coords, 4); }
void implTexCoordP1uiv(GLContext* c, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, GL_TEXTURE0, type, word, 1);
}
void implTexCoordP2uiv(GLContext* c, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, GL_TEXTURE0, type, word, 2);
}
void implTexCoordP3uiv(GLContext* c, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, GL_TEXTURE0, type, word, 3);
}
void implTexCoordP4uiv(GLContext* c, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, GL_TEXTURE0, type, word, 4);
}
void implMultiTexCoordP1ui(GLContext* c, GLenum texture, GLenum type, GLuint coords) {
    storeTexCoord(c, texture, type, coords, 1);
}
void implMultiTexCoordP2ui(GLContext* c, GLenum texture, GLenum type, GLuint coords) {
    storeTexCoord(c, texture, type, coords, 2);
}
void implMultiTexCoordP3ui(GLContext* c, GLenum texture, GLenum type, GLuint coords) {
    storeTexCoord(c, texture, type, coords, 3);
}
void implMultiTexCoordP4ui(GLContext* c, GLenum texture, GLenum type, GLuint coords) {
    storeTexCoord(c, texture, type, coords, 4);
}
void implMultiTexCoordP1uiv(GLContext* c, GLenum texture, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, texture, type, word, 1);
}
void implMultiTexCoordP2uiv(GLContext* c, GLenum texture, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, texture, type, word, 2);
}
void implMultiTexCoordP3uiv(GLContext* c, GLenum texture, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, texture, type, word, 3);
}
void implMultiTexCoordP4uiv(GLContext* c, GLenum texture, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeTexCoord(c, texture, type, word, 4);
}
void implNormalP3ui(GLContext* c, GLenum type, GLuint coords) { storeNormal(c, type, coords); }
void implNormalP3uiv(GLContext* c, GLenum type, const GLuint* coords) {
    uint32_t word = 0;
    if (wordAt(coords, &word)) storeNormal(c, type, word);
}
void implColorP3ui(GLContext* c, GLenum type, GLuint color) { storeColor(c, type, color, 3); }
void implColorP4ui(GLContext* c, GLenum type, GLuint color) { storeColor(c, type, color, 4); }
void implColorP3uiv(GLContext* c, GLenum type, const GLuint* color) {
    uint32_t word = 0;
    if (wordAt(color, &word)) storeColor(c, type, word, 3);
}
void implColorP4uiv(GLContext* c, GLenum type, const GLuint* color) {
    uint32_t word = 0;
    if (wordAt(color, &word)) storeColor(c, type, word, 4);
}
void implSecondaryColorP3ui(GLContext* c, GLenum type, GLuint color) { storeSecondaryColor(c, type, color); }
void implSecondaryColorP3uiv(GLContext* c, GLenum type, const GLuint* color) {
    uint32_t word = 0;
    if (wordAt(color, &word)) storeSecondaryColor(c, type, word);
}
