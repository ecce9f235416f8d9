// Core-profile entries of the framebuffer and renderbuffer commands and of
// the commands that work on a framebuffer's buffers: draw- and read-buffer
// selection, blits, invalidation and pixel reads. Each follows the frame of
// entry_frame.h; the objects are gl/objects', the buffer selection
// gl/state's, the reads gl/pixel's.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glDrawBuffer, glDrawBuffer_core);
GL_ENTRY_FUNCTION(glDrawBuffers, glDrawBuffers_core);
GL_ENTRY_FUNCTION(glReadBuffer, glReadBuffer_core);
GL_ENTRY_FUNCTION(glNamedFramebufferDrawBuffer, glNamedFramebufferDrawBuffer_core);
GL_ENTRY_FUNCTION(glNamedFramebufferDrawBuffers, glNamedFramebufferDrawBuffers_core);
GL_ENTRY_FUNCTION(glNamedFramebufferReadBuffer, glNamedFramebufferReadBuffer_core);
GL_ENTRY_FUNCTION(glBlitFramebuffer, glBlitFramebuffer_core);
GL_ENTRY_FUNCTION(glBlitNamedFramebuffer, glBlitNamedFramebuffer_core);
GL_ENTRY_FUNCTION(glReadPixels, glReadPixels_core);
GL_ENTRY_FUNCTION(glReadnPixelsARB, glReadnPixels_core);
GL_ENTRY_FUNCTION(glGenFramebuffers, glGenFramebuffers_core);
GL_ENTRY_FUNCTION(glGenRenderbuffers, glGenRenderbuffers_core);
GL_ENTRY_FUNCTION(glCreateFramebuffers, glCreateFramebuffers_core);
GL_ENTRY_FUNCTION(glCreateRenderbuffers, glCreateRenderbuffers_core);
GL_ENTRY_FUNCTION(glDeleteFramebuffers, glDeleteFramebuffers_core);
GL_ENTRY_FUNCTION(glDeleteRenderbuffers, glDeleteRenderbuffers_core);
GL_ENTRY_FUNCTION(glIsFramebuffer, glIsFramebuffer_core);
GL_ENTRY_FUNCTION(glIsRenderbuffer, glIsRenderbuffer_core);
GL_ENTRY_FUNCTION(glBindFramebuffer, glBindFramebuffer_core);
GL_ENTRY_FUNCTION(glBindRenderbuffer, glBindRenderbuffer_core);
