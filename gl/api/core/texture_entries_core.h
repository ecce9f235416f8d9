// Core-profile texture entries: texture names, binding and units, the
// texture and level parameters, mipmap generation, samplers, image units,
// and the image commands that define, update, copy and read back texture
// levels. Each follows the frame of entry_frame.h; the work is gl/objects/'s.
#pragma once

#include "gl/dispatch/entry_function.h"

// Names, binding and units.
GL_ENTRY_FUNCTION(glGenTextures, glGenTextures_core);
GL_ENTRY_FUNCTION(glDeleteTextures, glDeleteTextures_core);
GL_ENTRY_FUNCTION(glIsTexture, glIsTexture_core);
GL_ENTRY_FUNCTION(glBindTexture, glBindTexture_core);
GL_ENTRY_FUNCTION(glBindTextures, glBindTextures_core);
GL_ENTRY_FUNCTION(glBindMultiTexture, glBindMultiTexture_core);
GL_ENTRY_FUNCTION(glActiveTexture, glActiveTexture_core);
GL_ENTRY_FUNCTION(glGenerateMipmap, glGenerateMipmap_core);

// Texture parameters and their queries.
GL_ENTRY_FUNCTION(glTexParameterf, glTexParameterf_core);
GL_ENTRY_FUNCTION(glTexParameterfv, glTexParameterfv_core);
GL_ENTRY_FUNCTION(glTexParameteri, glTexParameteri_core);
GL_ENTRY_FUNCTION(glTexParameteriv, glTexParameteriv_core);
GL_ENTRY_FUNCTION(glTexParameterIivEXT, glTexParameterIiv_core);
GL_ENTRY_FUNCTION(glTexParameterIuivEXT, glTexParameterIuiv_core);
GL_ENTRY_FUNCTION(glGetTexParameterfv, glGetTexParameterfv_core);
GL_ENTRY_FUNCTION(glGetTexParameteriv, glGetTexParameteriv_core);
GL_ENTRY_FUNCTION(glGetTexParameterIivEXT, glGetTexParameterIiv_core);
GL_ENTRY_FUNCTION(glGetTexParameterIuivEXT, glGetTexParameterIuiv_core);
GL_ENTRY_FUNCTION(glGetTexLevelParameterfv, glGetTexLevelParameterfv_core);
GL_ENTRY_FUNCTION(glGetTexLevelParameteriv, glGetTexLevelParameteriv_core);

// Samplers.
GL_ENTRY_FUNCTION(glGenSamplers, glGenSamplers_core);
GL_ENTRY_FUNCTION(glCreateSamplers, glCreateSamplers_core);
GL_ENTRY_FUNCTION(glDeleteSamplers, glDeleteSamplers_core);
GL_ENTRY_FUNCTION(glIsSampler, glIsSampler_core);
GL_ENTRY_FUNCTION(glBindSampler, glBindSampler_core);
GL_ENTRY_FUNCTION(glBindSamplers, glBindSamplers_core);
GL_ENTRY_FUNCTION(glSamplerParameteri, glSamplerParameteri_core);
GL_ENTRY_FUNCTION(glSamplerParameteriv, glSamplerParameteriv_core);
GL_ENTRY_FUNCTION(glSamplerParameterf, glSamplerParameterf_core);
GL_ENTRY_FUNCTION(glSamplerParameterfv, glSamplerParameterfv_core);
GL_ENTRY_FUNCTION(glSamplerParameterIiv, glSamplerParameterIiv_core);
GL_ENTRY_FUNCTION(glSamplerParameterIuiv, glSamplerParameterIuiv_core);
GL_ENTRY_FUNCTION(glGetSamplerParameteriv, glGetSamplerParameteriv_core);
GL_ENTRY_FUNCTION(glGetSamplerParameterIiv, glGetSamplerParameterIiv_core);
GL_ENTRY_FUNCTION(glGetSamplerParameterfv, glGetSamplerParameterfv_core);
GL_ENTRY_FUNCTION(glGetSamplerParameterIuiv, glGetSamplerParameterIuiv_core);

// Image units.
GL_ENTRY_FUNCTION(glBindImageTexture, glBindImageTexture_core);
GL_ENTRY_FUNCTION(glBindImageTextures, glBindImageTextures_core);

// Image definition, updates, copies and read-back.
GL_ENTRY_FUNCTION(glTexImage1D, glTexImage1D_core);
GL_ENTRY_FUNCTION(glTexImage2D, glTexImage2D_core);
GL_ENTRY_FUNCTION(glTexImage3D, glTexImage3D_core);
GL_ENTRY_FUNCTION(glTexImage2DMultisample, glTexImage2DMultisample_core);
GL_ENTRY_FUNCTION(glTexImage3DMultisample, glTexImage3DMultisample_core);
GL_ENTRY_FUNCTION(glCompressedTexImage1D, glCompressedTexImage1D_core);
GL_ENTRY_FUNCTION(glCompressedTexImage2D, glCompressedTexImage2D_core);
GL_ENTRY_FUNCTION(glCompressedTexImage3D, glCompressedTexImage3D_core);
GL_ENTRY_FUNCTION(glTexSubImage1D, glTexSubImage1D_core);
GL_ENTRY_FUNCTION(glTexSubImage2D, glTexSubImage2D_core);
GL_ENTRY_FUNCTION(glTexSubImage3D, glTexSubImage3D_core);
GL_ENTRY_FUNCTION(glCompressedTexSubImage1D, glCompressedTexSubImage1D_core);
GL_ENTRY_FUNCTION(glCompressedTexSubImage2D, glCompressedTexSubImage2D_core);
GL_ENTRY_FUNCTION(glCompressedTexSubImage3D, glCompressedTexSubImage3D_core);
GL_ENTRY_FUNCTION(glCopyTexImage1D, glCopyTexImage1D_core);
GL_ENTRY_FUNCTION(glCopyTexImage2D, glCopyTexImage2D_core);
GL_ENTRY_FUNCTION(glCopyTexSubImage1D, glCopyTexSubImage1D_core);
GL_ENTRY_FUNCTION(glCopyTexSubImage2D, glCopyTexSubImage2D_core);
GL_ENTRY_FUNCTION(glCopyTexSubImage3D, glCopyTexSubImage3D_core);
GL_ENTRY_FUNCTION(glGetTexImage, glGetTexImage_core);
GL_ENTRY_FUNCTION(glGetCompressedTexImage, glGetCompressedTexImage_core);
GL_ENTRY_FUNCTION(glGetnCompressedTexImageARB, glGetnCompressedTexImageARB_core);
GL_ENTRY_FUNCTION(glGetnTexImageARB, glGetnTexImageARB_core);
