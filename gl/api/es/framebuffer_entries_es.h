// The GL ES 2.0-3.2 set's framebuffer and renderbuffer entries of its own:
// a name never generated is bound (the object is made on the bind), negative
// delete counts are refused, renderbuffer storage takes GL ES's formats
// whatever the gate, and glFramebufferTexture3D measures against the 3D
// texture limits. The other framebuffer commands are the core set's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glBindFramebuffer, glBindFramebuffer_es2);
GL_ENTRY_FUNCTION(glBindRenderbuffer, glBindRenderbuffer_es2);
GL_ENTRY_FUNCTION(glDeleteFramebuffers, glDeleteFramebuffers_es2);
GL_ENTRY_FUNCTION(glDeleteRenderbuffers, glDeleteRenderbuffers_es2);
GL_ENTRY_FUNCTION(glRenderbufferStorage, glRenderbufferStorage_es2);
GL_ENTRY_FUNCTION(glFramebufferTexture3D, glFramebufferTexture3D_es2);
GL_ENTRY_FUNCTION(glEGLImageTargetRenderbufferStorage, glEGLImageTargetRenderbufferStorage_es2);

// GL ES 3.x: glReadBuffer knows GL_NONE, GL_BACK and eight colour
// attachments, layers are bounded by the texture kind's own limit, and the
// internal-format query takes the three GL ES targets only.
GL_ENTRY_FUNCTION(glReadBuffer, glReadBuffer_es2);
GL_ENTRY_FUNCTION(glRenderbufferStorageMultisample, glRenderbufferStorageMultisample_es2);
GL_ENTRY_FUNCTION(glFramebufferTexture2DMultisample, glFramebufferTexture2DMultisample_es2);
GL_ENTRY_FUNCTION(glFramebufferTextureLayer, glFramebufferTextureLayer_es2);
GL_ENTRY_FUNCTION(glDiscardFramebuffer, glDiscardFramebuffer_es2);
GL_ENTRY_FUNCTION(glFramebufferParameteri, glFramebufferParameteri_es2);
GL_ENTRY_FUNCTION(glGetInternalformativ, glGetInternalformativ_es2);

// GL ES 1.x (the OES framebuffer objects): the binding entries check their
// target only; renderbuffer storage makes no check of its own.
GL_ENTRY_FUNCTION(glBindFramebuffer, glBindFramebuffer_es1);
GL_ENTRY_FUNCTION(glBindRenderbuffer, glBindRenderbuffer_es1);
GL_ENTRY_FUNCTION(glRenderbufferStorage, glRenderbufferStorage_es1);
GL_ENTRY_FUNCTION(glRenderbufferStorageMultisample, glRenderbufferStorageMultisample_es1);
GL_ENTRY_FUNCTION(glDiscardFramebuffer, glDiscardFramebuffer_es1);
GL_ENTRY_FUNCTION(glEGLImageTargetRenderbufferStorage, glEGLImageTargetRenderbufferStorage_es1);
