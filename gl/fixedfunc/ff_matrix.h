// Matrix stacks of the fixed-function state: per mode a stack of entries,
// each with its matrix, the inverse the built-in uniforms read (recomputed
// only after the matrix changed) and, in modelview entries, the product with
// the projection matrix; and the inverse products the state setters need.
#pragma once

#include <cstdint>

struct GLContext;

struct MatrixStackEntry {
    float matrix[16];   // column order
    float inverse[16];  // the inverse row by row: read in column order it is the inverse transposed
    uint8_t inverseDirty;
    float product[16];  // modelview entries: projection x modelview
};

// Modes: modelview, projection, texture units 0-7, colour.
constexpr int kMatrixModes = 11;
constexpr int kMatrixModelview = 0;
constexpr int kMatrixProjection = 1;
constexpr int kMatrixTexture0 = 2;
constexpr int kMatrixColor = 10;

struct MatrixStack {
    MatrixStackEntry* entries;  // depth entries, the first identity at creation
    uint32_t depth;
    uint32_t top;  // index of the current entry
};

struct MatrixStacks {
    MatrixStack stacks[kMatrixModes];
    // The scissor box (when the test is on) within the draw drawable, in the
    // drawable's own rows: x0, y0, x1, y1 (the upper bounds exclusive), and
    // the drawable generation it was made for.
    int32_t windowClipRect[4];
    uint32_t windowClipStamp;
};

// Makes GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE or GL_COLOR the current
// matrix mode; any other value is GL_INVALID_ENUM whatever the checks.
void matrixMode(GLContext* context, uint32_t mode);
// Recomputes windowClipRect and windowClipStamp from the scissor box and
// enable and the draw drawable; nothing without stacks or a drawable.
void computeScissorClipRect(GLContext* context);

// The current entry of a mode's stack; null without stacks.
MatrixStackEntry* matrixCurrentEntry(GLContext* context, int mode);
// The top of the modelview stack (16 floats in column order), or null.
const float* matrixModelview(const GLContext* context);
// out = in (a row vector) times the inverse of the matrix (column order);
// normalised when asked. A singular matrix gives in unchanged.
void matrixGetInverse(GLContext* context, float* out, const float* in, const float* matrix, uint8_t normalise);
// The general inverse of the entry's matrix, stored row by row (zero for a
// singular matrix).
void matrixInvert(float* inverseOut, const MatrixStackEntry* entry);

// Normalises a vector with the approximate reciprocal square root and
// derives the half vector with the eye direction (0, 0, 1).
void vec3NormalizeTo(const float* vector, float* direction, float* halfVector);
