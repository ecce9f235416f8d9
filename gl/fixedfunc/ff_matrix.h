// The matrix state the GL state setters read: the current modelview matrix
// and the product of a row vector with the inverse of a matrix.
#pragma once

#include <cstdint>

struct GLContext;

// The top of the modelview stack (16 floats in column order), or null.
const float* matrixModelview(const GLContext* context);
// out = in (a row vector) times the inverse of the matrix (column order);
// normalised when asked. A singular matrix gives in unchanged.
void matrixGetInverse(GLContext* context, float* out, const float* in, const float* matrix, uint8_t normalise);
