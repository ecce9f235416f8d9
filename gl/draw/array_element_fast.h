// glArrayElement for the common fixed-function array layouts: each reads
// its arrays' float (or unsigned-byte colour) data directly and issues the
// attribute commands of immediate mode, texture coordinate, colour, normal,
// then the position, which ends the vertex.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastV2f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC4ubV2f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC4ubV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC3fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastN3fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC4fN3fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastT2fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastT4fV4f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC4ubT2fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC3fT2fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastN3fT2fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC4fN3fT2fV3f);
GL_ENTRY_FUNCTION(glArrayElement, arrayElementFastC4fN3fT4fV4f);
