// Core-profile entries of texture names, the active unit and the texture
// parameter queries. Each follows the frame of entry_frame.h; the work is
// gl/objects/'s.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glGenTextures, glGenTextures_core);
GL_ENTRY_FUNCTION(glIsTexture, glIsTexture_core);
GL_ENTRY_FUNCTION(glActiveTexture, glActiveTexture_core);
GL_ENTRY_FUNCTION(glGetTexParameterfv, glGetTexParameterfv_core);
GL_ENTRY_FUNCTION(glGetTexParameteriv, glGetTexParameteriv_core);
GL_ENTRY_FUNCTION(glGetTexLevelParameteriv, glGetTexLevelParameteriv_core);
