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
GL_ENTRY_FUNCTION(glCompressedTexImage2D, glCompressedTexImage2D_es2);
GL_ENTRY_FUNCTION(glCompressedTexImage3D, glCompressedTexImage3D_es2);
GL_ENTRY_FUNCTION(glCompressedTexSubImage2D, glCompressedTexSubImage2D_es2);
GL_ENTRY_FUNCTION(glTexStorage2D, glTexStorage2D_es2);
GL_ENTRY_FUNCTION(glTexParameterIivEXT, glTexParameterIiv_es2);
GL_ENTRY_FUNCTION(glTexParameterIuivEXT, glTexParameterIuiv_es2);
GL_ENTRY_FUNCTION(glBindImageTexture, glBindImageTexture_es2);

// The GL ES 1.x set's texture entries: a narrow filter on texture
// parameters (GL_TEXTURE_2D, filters, wraps and mipmap generation), the
// eight client texture units, the environment and the OES coordinate
// generation (the texture layer checks those), and glTexImage2D.
GL_ENTRY_FUNCTION(glBindTexture, glBindTexture_es1);
GL_ENTRY_FUNCTION(glEGLImageTargetTexture2D, glEGLImageTargetTexture2D_es1);
GL_ENTRY_FUNCTION(glTexImage2D, glTexImage2D_es1);
// The paletted formats go to their own path before any other check.
GL_ENTRY_FUNCTION(glCompressedTexImage2D, glCompressedTexImage2D_es1);
GL_ENTRY_FUNCTION(glClientActiveTexture, glClientActiveTexture_es1);
GL_ENTRY_FUNCTION(glTexParameterf, glTexParameterf_es1);
GL_ENTRY_FUNCTION(glTexParameteri, glTexParameteri_es1);
GL_ENTRY_FUNCTION(glTexParameterx, glTexParameterx_es1);
GL_ENTRY_FUNCTION(glTexParameterfv, glTexParameterfv_es1);
GL_ENTRY_FUNCTION(glTexParameteriv, glTexParameteriv_es1);
GL_ENTRY_FUNCTION(glTexParameterxv, glTexParameterxv_es1);
GL_ENTRY_FUNCTION(glGetTexParameterxv, glGetTexParameterxv_es1);
GL_ENTRY_FUNCTION(glTexEnvf, glTexEnvf_es1);
GL_ENTRY_FUNCTION(glTexEnvfv, glTexEnvfv_es1);
GL_ENTRY_FUNCTION(glTexEnvi, glTexEnvi_es1);
GL_ENTRY_FUNCTION(glTexEnviv, glTexEnviv_es1);
GL_ENTRY_FUNCTION(glTexEnvx, glTexEnvx_es1);
GL_ENTRY_FUNCTION(glTexEnvxv, glTexEnvxv_es1);
GL_ENTRY_FUNCTION(glGetTexEnvfv, glGetTexEnvfv_es1);
GL_ENTRY_FUNCTION(glGetTexEnviv, glGetTexEnviv_es1);
GL_ENTRY_FUNCTION(glGetTexEnvxv, glGetTexEnvxv_es1);
GL_ENTRY_FUNCTION(glTexGenf, glTexGenf_es1);
GL_ENTRY_FUNCTION(glTexGenfv, glTexGenfv_es1);
GL_ENTRY_FUNCTION(glTexGeni, glTexGeni_es1);
GL_ENTRY_FUNCTION(glTexGeniv, glTexGeniv_es1);
GL_ENTRY_FUNCTION(glTexGenx, glTexGenx_es1);
GL_ENTRY_FUNCTION(glTexGenxv, glTexGenxv_es1);
GL_ENTRY_FUNCTION(glGetTexGenfv, glGetTexGenfv_es1);
GL_ENTRY_FUNCTION(glGetTexGeniv, glGetTexGeniv_es1);
GL_ENTRY_FUNCTION(glGetTexGenxv, glGetTexGenxv_es1);
