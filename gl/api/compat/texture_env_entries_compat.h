// The compatibility set's texture environment and coordinate generation
// entries and their queries, texture priorities and residency. The
// environment bodies and the generation implementations flush pending
// vertices themselves; the entries make the Begin/End check and their own
// argument checks.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glTexEnvf, glTexEnvf_compat);
GL_ENTRY_FUNCTION(glTexEnvi, glTexEnvi_compat);
GL_ENTRY_FUNCTION(glTexEnvfv, glTexEnvfv_compat);
GL_ENTRY_FUNCTION(glTexEnviv, glTexEnviv_compat);
GL_ENTRY_FUNCTION(glTexGend, glTexGend_compat);
GL_ENTRY_FUNCTION(glTexGenf, glTexGenf_compat);
GL_ENTRY_FUNCTION(glTexGeni, glTexGeni_compat);
GL_ENTRY_FUNCTION(glTexGendv, glTexGendv_compat);
GL_ENTRY_FUNCTION(glTexGenfv, glTexGenfv_compat);
GL_ENTRY_FUNCTION(glTexGeniv, glTexGeniv_compat);
GL_ENTRY_FUNCTION(glGetTexEnvfv, glGetTexEnvfv_compat);
GL_ENTRY_FUNCTION(glGetTexEnviv, glGetTexEnviv_compat);
GL_ENTRY_FUNCTION(glGetTexGendv, glGetTexGendv_compat);
GL_ENTRY_FUNCTION(glGetTexGenfv, glGetTexGenfv_compat);
GL_ENTRY_FUNCTION(glGetTexGeniv, glGetTexGeniv_compat);
GL_ENTRY_FUNCTION(glPrioritizeTextures, glPrioritizeTextures_compat);
GL_ENTRY_FUNCTION(glAreTexturesResident, glAreTexturesResident_compat);
