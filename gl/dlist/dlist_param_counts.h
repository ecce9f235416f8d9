// How many values a parameter name takes, for the commands that set one
// parameter from an array: the save function stores that many values and
// the handler steps over them, so both ask the same function. Each returns
// -1 for a name it does not know (textureParameterParamCount counts bytes).
#pragma once

#include <cstdint>

int32_t fogParamCount(uint32_t pname);
int32_t lightParamCount(uint32_t pname);
int32_t lightModelParamCount(uint32_t pname);
int32_t materialParamCount(uint32_t pname);
int32_t texParameterParamCount(uint32_t pname);
int32_t texEnvParamCount(uint32_t pname);
int32_t texGenParamCount(uint32_t pname);
int32_t convolutionParamCount(uint32_t pname);
int32_t colorTableParamCount(uint32_t pname);
int32_t pointParameterParamCount(uint32_t pname);
int32_t clearBufferParamCount(uint32_t buffer);
int32_t textureParameterParamCount(uint32_t pname);
int32_t patchParameterParamCount(uint32_t pname);

// 0 when glMaterial's face and name may be recorded (with the first value
// as a float), else the error its error node records.
uint32_t materialFaceCheck(uint32_t face, uint32_t pname, float firstValue);

// The format and type check of the commands that store an image with a
// packed type: 0 with the pair the image is copied as (a packed pixel as
// one unsigned element of its own width, so that byte swapping turns whole
// pixels), GL_INVALID_ENUM for a format or type outside the accepted
// lists, GL_INVALID_OPERATION for a packed type with a format it does not
// fit. withDepthStencil admits the stencil, depth and depth-stencil formats
// (glDrawPixels).
uint32_t packedImageCopyPair(uint32_t format, uint32_t type, bool withDepthStencil, uint32_t* copyFormat,
                             uint32_t* copyType);

struct GLContext;
// The check of the three-dimensional texture images: true with the copy
// pair, or false after appending the error node of a refused pair.
bool saveImage3DCheck(GLContext* context, uint32_t format, uint32_t type, uint32_t* copyFormat, uint32_t* copyType);
