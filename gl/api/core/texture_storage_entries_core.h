// The core set's entries of immutable texture storage, buffer textures,
// texture views, invalidation, texture clears and image copies.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glTexStorage1D, glTexStorage1D_core);
GL_ENTRY_FUNCTION(glTexStorage2D, glTexStorage2D_core);
GL_ENTRY_FUNCTION(glTexStorage3D, glTexStorage3D_core);
GL_ENTRY_FUNCTION(glTexStorage2DMultisample, glTexStorage2DMultisample_core);
GL_ENTRY_FUNCTION(glTexStorage3DMultisample, glTexStorage3DMultisample_core);
GL_ENTRY_FUNCTION(glTexBufferARB, glTexBuffer_core);
GL_ENTRY_FUNCTION(glTexBufferRange, glTexBufferRange_core);
GL_ENTRY_FUNCTION(glTextureView, glTextureView_core);
GL_ENTRY_FUNCTION(glInvalidateTexImage, glInvalidateTexImage_core);
GL_ENTRY_FUNCTION(glInvalidateTexSubImage, glInvalidateTexSubImage_core);
GL_ENTRY_FUNCTION(glClearTexImage, glClearTexImage_core);
GL_ENTRY_FUNCTION(glClearTexSubImage, glClearTexSubImage_core);
GL_ENTRY_FUNCTION(glCopyImageSubData, glCopyImageSubData_core);
