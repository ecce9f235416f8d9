// Matrix stacks of the fixed-function state and the small numeric kernel
// behind them. Per mode a stack of entries, each with its matrix and the
// matrix's form, the inverse the built-in uniforms and the plane and normal
// transforms read (recomputed only when a reader finds it stale) and, in
// modelview entries, the product with the projection matrix; the
// projection serials say when that product must be made again.
#pragma once

#include <cstdint>

struct GLContext;

// The form of a matrix. The order matters: a product takes the smaller of
// its factors' forms (matrixCombineType).
enum MatrixType : uint32_t {
    MATRIX_GENERAL = 0,          // any matrix, projective
    MATRIX_3D = 1,               // affine (last row 0 0 0 1)
    MATRIX_2D = 2,               // affine, x and y not mixed with z
    MATRIX_SCALE_TRANSLATE = 3,  // diagonal scale plus translation
    MATRIX_IDENTITY = 4,
    MATRIX_WINDOW_ORTHO = 5,  // an ortho box that is the window: (0, w, 0, h, n <= 0 <= f)
};

struct MatrixStackEntry {
    float matrix[16];   // column order: element (row r, column c) is matrix[4c + r]
    float inverse[16];  // the inverse row by row: read in column order it is the inverse transposed
    uint8_t inverseDirty;
    float product[16];  // modelview entries: projection x modelview
    uint32_t type;      // MatrixType of `matrix`
    // Projection entries: the serial given at the last change; modelview
    // entries: the serial of the projection `product` was made with.
    uint32_t projectionSerial;
};

// Modes: modelview, projection, texture units 0-7, colour.
constexpr int kMatrixModes = 11;
constexpr int kMatrixModelview = 0;
constexpr int kMatrixProjection = 1;
constexpr int kMatrixTexture0 = 2;
constexpr int kMatrixTextureUnits = 8;
constexpr int kMatrixColor = 10;

struct MatrixStack {
    MatrixStackEntry* entries;  // depth entries, the first identity at creation
    uint32_t depth;             // capacity
    uint32_t top;               // index of the current entry
};

struct MatrixStacks {
    MatrixStack stacks[kMatrixModes];
    // The scissor box (when the test is on) within the draw drawable, in the
    // drawable's own rows: x0, y0, x1, y1 (the upper bounds exclusive), and
    // the drawable generation it was made for.
    int32_t windowClipRect[4];
    uint32_t windowClipStamp;
    uint32_t projectionSerialCounter;  // the last serial handed out
};

// ---- Stacks (matrix_stacks.cpp) ------------------------------------------------
// Makes GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE or GL_COLOR the current
// matrix mode; any other value is GL_INVALID_ENUM whatever the checks.
void matrixMode(GLContext* context, uint32_t mode);
// The operations on the current stack. GL_TEXTURE works on the active
// unit's stack: past unit 7 each records GL_INVALID_OPERATION and changes
// nothing. A full stack refuses a push with GL_STACK_OVERFLOW, the base a
// pop with GL_STACK_UNDERFLOW.
void loadIdentity(GLContext* context);
void pushMatrix(GLContext* context);
void popMatrix(GLContext* context);
void loadMatrixf(GLContext* context, const float* m);
void loadMatrixd(GLContext* context, const double* m);
void loadTransposeMatrixf(GLContext* context, const float* m);
void loadTransposeMatrixd(GLContext* context, const double* m);
void multMatrixf(GLContext* context, const float* m);
void multMatrixd(GLContext* context, const double* m);
void multTransposeMatrixf(GLContext* context, const float* m);
void multTransposeMatrixd(GLContext* context, const double* m);
void rotatef(GLContext* context, float angle, float x, float y, float z);
void rotated(GLContext* context, double angle, double x, double y, double z);
void scalef(GLContext* context, float x, float y, float z);
void scaled(GLContext* context, double x, double y, double z);
void translatef(GLContext* context, float x, float y, float z);
void translated(GLContext* context, double x, double y, double z);
// Checks nothing itself (its entry does).
void frustum(GLContext* context, double left, double right, double bottom, double top, double zNear, double zFar);
// A zero extent is GL_INVALID_VALUE whatever the checks; draws the pending
// vertices itself.
void ortho(GLContext* context, double left, double right, double bottom, double top, double zNear, double zFar);
// The GL ES 1.x forms: single precision and s15.16 fixed point. Except
// rotatex they draw the pending vertices themselves, after their checks.
void frustumf(GLContext* context, float left, float right, float bottom, float top, float zNear, float zFar);
void orthof(GLContext* context, float left, float right, float bottom, float top, float zNear, float zFar);
void frustumx(GLContext* context, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t zNear,
              int32_t zFar);
void orthox(GLContext* context, int32_t left, int32_t right, int32_t bottom, int32_t top, int32_t zNear, int32_t zFar);
void loadMatrixx(GLContext* context, const int32_t* m);
void multMatrixx(GLContext* context, const int32_t* m);
void rotatex(GLContext* context, int32_t angle, int32_t x, int32_t y, int32_t z);
void scalex(GLContext* context, int32_t x, int32_t y, int32_t z);
void translatex(GLContext* context, int32_t x, int32_t y, int32_t z);

// The current matrix as stored or transposed (16 floats), and the depth of
// the current stack; both nothing (0) for a mode without a stack.
void getCurrentMatrix(GLContext* context, float* out);
void getCurrentMatrixTransposed(GLContext* context, float* out);
uint32_t getMatrixStackDepth(GLContext* context);

// Recomputes windowClipRect and windowClipStamp from the scissor box and
// enable and the draw drawable; nothing without stacks or a drawable.
void computeScissorClipRect(GLContext* context);

// The current entry of a mode's stack; null without stacks.
MatrixStackEntry* matrixCurrentEntry(GLContext* context, int mode);
// The top of the modelview stack (16 floats in column order), or null.
const float* matrixModelview(const GLContext* context);
// A plane (four floats) into eye space by the inverse of the current
// modelview, or copied when the context has no matrix stacks.
void matrixPlaneToEyeSpace(GLContext* context, float* eyePlane, const float* plane);

// ---- Arithmetic (ff_matrix_math.cpp, ff_matrix_inverse.cpp) -------------------
// Normalises with the approximate reciprocal square root: a zero vector
// stays zero, a unit one is copied. out may be in.
void vec3Normalize(float* out, const float* in);
// The normalised vector and its half vector with the eye direction (0, 0, 1).
void vec3NormalizeTo(const float* vector, float* direction, float* halfVector);
void matrixSetIdentity(float* m);
// dst = b x a (column order); dst may be b, not a.
void matrixMultiply(float* dst, const float* a, const float* b);
// The form of current x operand.
uint32_t matrixCombineType(uint32_t operand, uint32_t current);
void matrixTranspose(float* dst, const float* src);
// out = m x v.
void vec4TransformByMatrix(float* out, const float* v, const float* m);
// A copy with every element within (-3e-7, 3e-7) but zero pushed out to +-3e-7.
void matrixCopyClampTiny(float* dst, const float* src);
// The inverse of src, of form type, row by row; a singular src leaves dst as
// it was, a nearly singular one is inverted in double precision
// (matrixInvertGeneral).
void matrixInvert(float* dst, const float* src, uint32_t type);
void matrixInvertGeneral(float* dst, const float* src, uint32_t type);
// The entry's inverse (made when stale).
void matrixInvert(float* inverseOut, const MatrixStackEntry* entry);
// out = the entry's inverse record x v: v transformed by the inverse
// transposed, as planes and normals are; with normalise only out's x, y, z
// are written, normalised.
void vec4TransformByInverse(GLContext* context, float* out, const float* v, MatrixStackEntry* entry, bool normalise);
