// glRasterPos and glWindowPos. glRasterPos transforms the position on the
// CPU when nothing but the matrices, the viewport and the depth range can
// change the result; otherwise the hardware runs it as a one-point draw
// whose captured vertex the software rasterizer turns into the raster
// position. Each implementation fetches the current context itself.
#pragma once

#include <cstdint>

struct GLContext;

void implRasterPos2d(double x, double y);
void implRasterPos2f(float x, float y);
void implRasterPos2i(int32_t x, int32_t y);
void implRasterPos2s(int16_t x, int16_t y);
void implRasterPos3d(double x, double y, double z);
void implRasterPos3f(float x, float y, float z);
void implRasterPos3i(int32_t x, int32_t y, int32_t z);
void implRasterPos3s(int16_t x, int16_t y, int16_t z);
void implRasterPos4d(double x, double y, double z, double w);
void implRasterPos4f(float x, float y, float z, float w);
void implRasterPos4i(int32_t x, int32_t y, int32_t z, int32_t w);
void implRasterPos4s(int16_t x, int16_t y, int16_t z, int16_t w);
void implRasterPos2dv(const double* v);
void implRasterPos2fv(const float* v);
void implRasterPos2iv(const int32_t* v);
void implRasterPos2sv(const int16_t* v);
void implRasterPos3dv(const double* v);
void implRasterPos3fv(const float* v);
void implRasterPos3iv(const int32_t* v);
void implRasterPos3sv(const int16_t* v);
void implRasterPos4dv(const double* v);
void implRasterPos4fv(const float* v);
void implRasterPos4iv(const int32_t* v);
void implRasterPos4sv(const int16_t* v);
void implWindowPos2d(double x, double y);
void implWindowPos2f(float x, float y);
void implWindowPos2i(int32_t x, int32_t y);
void implWindowPos2s(int16_t x, int16_t y);
void implWindowPos3d(double x, double y, double z);
void implWindowPos3f(float x, float y, float z);
void implWindowPos3i(int32_t x, int32_t y, int32_t z);
void implWindowPos3s(int16_t x, int16_t y, int16_t z);
void implWindowPos2dv(const double* v);
void implWindowPos2fv(const float* v);
void implWindowPos2iv(const int32_t* v);
void implWindowPos2sv(const int16_t* v);
void implWindowPos3dv(const double* v);
void implWindowPos3fv(const float* v);
void implWindowPos3iv(const int32_t* v);
void implWindowPos3sv(const int16_t* v);

// The implementations on a given context: glRasterPos4 of (x, y, z, w),
// glWindowPos3 of (x, y, z), or glWindowPos2 without hasZ.
void rasterPosIn(GLContext* context, float x, float y, float z, float w);
void windowPosIn(GLContext* context, float x, float y, float z, bool hasZ);

// The CPU path: clip = MVP x position; outside the clip volume only the
// valid flag is cleared.
void rasterPosFastPath(GLContext* context, const float* position);
// The viewport and depth-range mapping of a clip position.
void rasterPosFastTransform(GLContext* context, const float* clip, float* window);
// A raster position's window depth under GL_DEPTH_CLAMP: clamped to the
// depth range (as it is given, unchanged with the clamp off).
float rasterDepthClamped(const GLContext* context, float depth);
