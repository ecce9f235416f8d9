// The lighting state of the fixed-function pipeline: lights, light model,
// the two faces' materials and colour-material tracking. Positions and spot
// directions go into eye coordinates when they are given, through the
// modelview matrix of that moment. Every change marks its light or lighting
// item for the fixed-function program and its constants.
#pragma once

#include <cstdint>

struct GLContext;

// Every glLight form ends here (light: 0-based index). With the checks on,
// an index past the lights, an unknown name and out-of-range spot and
// attenuation values are refused; without them an unknown name is dropped.
void lightSetParam(GLContext* context, uint32_t light, uint32_t pname, const float* values);
void lightfv(GLContext* context, uint32_t light, uint32_t pname, const float* values);
// The GL ES 1.x fixed-point forms.
void lightx(GLContext* context, uint32_t light, uint32_t pname, int32_t value);
void lightxv(GLContext* context, uint32_t light, uint32_t pname, const int32_t* values);

// Every glLightModel form ends here.
void lightModelSetParam(GLContext* context, uint32_t pname, const float* values);
inline void lightModelfv(GLContext* context, uint32_t pname, const float* values) {
    lightModelSetParam(context, pname, values);
}
void lightModelx(GLContext* context, uint32_t pname, int32_t value);
void lightModelxv(GLContext* context, uint32_t pname, const int32_t* values);

// glMaterial: a parameter the colour currently drives is left alone; with
// lighting on the held-back vertices are drawn first.
void materialfv(GLContext* context, uint32_t face, uint32_t pname, const float* values);
void materialiv(GLContext* context, uint32_t face, uint32_t pname, const float* converted);
// GL_SHININESS alone, clamped to [0, 128].
void materialf(GLContext* context, uint32_t face, uint32_t pname, float value);
void materiali(GLContext* context, uint32_t face, uint32_t pname, int32_t value);
void materialx(GLContext* context, uint32_t face, uint32_t pname, int32_t value);
void materialxv(GLContext* context, uint32_t face, uint32_t pname, const int32_t* values);
// Stores one material parameter of GL_FRONT, GL_BACK or GL_FRONT_AND_BACK
// and marks it: no tracking test, nothing drawn first.
void materialSetParam(GLContext* context, uint32_t face, uint32_t pname, const float* values);
// The material changes held back since glBegin, made in their order (the
// caller has drawn the primitive's vertices).
void applyDeferredMaterials(GLContext* context);
// Whether the colour drives the parameter of the face now (colour material
// enabled is the caller's test).
bool materialIsColorTracked(const GLContext* context, uint32_t face, uint32_t pname);
void colorMaterial(GLContext* context, uint32_t face, uint32_t mode);

// The GL ES 1.x fixed-point reads; GL_INVALID_ENUM for a bad light, face or
// name whatever the checks.
void getLightxv(GLContext* context, uint32_t light, uint32_t pname, int32_t* out);
void getMaterialxv(GLContext* context, uint32_t face, uint32_t pname, int32_t* out);
// The values of a light's or a face's parameter and how many there are; 0
// for an unknown name, light or face.
uint32_t lightParamValues(const GLContext* context, uint32_t light, uint32_t pname, const float** values);
uint32_t materialParamValues(const GLContext* context, uint32_t face, uint32_t pname, const float** values);

// A material change between glBegin and glEnd with lighting on: the
// vertices given so far are handed to the draw path with the old material.
void immFlushForMaterialChange(GLContext* context, uint8_t final);
