// The compatibility-profile generic attribute pointer (the enables are with
// the other enable entries). Unlike the core one it takes client arrays:
// only a bound vertex array object needs a buffer behind a pointer.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glVertexAttribPointerNV, glVertexAttribPointerNV_compat);

// The fixed-function client arrays: sizes, types and strides checked, the
// packed and BGRA layouts stored as the driver's type codes (also with the
// checks off), then the draw path's pointer setters.
GL_ENTRY_FUNCTION(glVertexPointer, glVertexPointer_compat);
GL_ENTRY_FUNCTION(glTexCoordPointerEXT, glTexCoordPointerEXT_compat);
GL_ENTRY_FUNCTION(glNormalPointer, glNormalPointer_compat);
GL_ENTRY_FUNCTION(glColorPointer, glColorPointer_compat);
GL_ENTRY_FUNCTION(glSecondaryColorPointer, glSecondaryColorPointer_compat);
GL_ENTRY_FUNCTION(glIndexPointerEXT, glIndexPointerEXT_compat);
GL_ENTRY_FUNCTION(glFogCoordPointer, glFogCoordPointer_compat);
GL_ENTRY_FUNCTION(glEdgeFlagPointer, glEdgeFlagPointer_compat);
GL_ENTRY_FUNCTION(glInterleavedArrays, glInterleavedArrays_compat);
