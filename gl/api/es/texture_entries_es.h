// The GL ES 2.0-3.2 set's texture entries of its own: binding a name never
// generated makes its object, the image entries refuse a mapped pixel-unpack
// buffer before their other checks, the desktop-only parameters and targets
// are refused, and mipmap generation takes only the formats GL ES can
// filter and render. The other texture commands are the core set's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glBindTexture, glBindTexture_es2);
GL_ENTRY_FUNCTION(glDeleteTextures, glDeleteTextures_es2);
GL_ENTRY_FUNCTION(glTexImage2D, glTexImage2D_es2);
GL_ENTRY_FUNCTION(glTexSubImage2D, glTexSubImage2D_es2);
GL_ENTRY_FUNCTION(glTexImage3D, glTexImage3D_es2);
GL_ENTRY_FUNCTION(glTexSubImage3D, glTexSubImage3D_es2);
GL_ENTRY_FUNCTION(glTexParameterf, glTexParameterf_es2);
GL_ENTRY_FUNCTION(glTexParameterfv, glTexParameterfv_es2);
GL_ENTRY_FUNCTION(glTexParameteri, glTexParameteri_es2);
GL_ENTRY_FUNCTION(glTexParameteriv, glTexParameteriv_es2);
GL_ENTRY_FUNCTION(glGenerateMipmap, glGenerateMipmap_es2);
GL_ENTRY_FUNCTION(glEGLImageTargetTexture2D, glEGLImageTargetTexture2D_es2);
