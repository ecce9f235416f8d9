// The entries of the clear, clear-value, viewport and scissor commands.
// The GL ES sets share the core entries except glClear; the compatibility
// set has its own glClear (it accepts the accumulation buffer) and
// glClearColor (it is refused inside glBegin/glEnd and mirrors its mark to
// the software set).
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glClear, glClear_core);
GL_ENTRY_FUNCTION(glClear, glClear_es2);
GL_ENTRY_FUNCTION(glClear, glClear_compat);
GL_HOT_ENTRY_FUNCTION(glClearColor, glClearColor_core);
GL_HOT_ENTRY_FUNCTION(glClearColor, glClearColor_compat);
GL_ENTRY_FUNCTION(glClearDepth, glClearDepth_core);
GL_ENTRY_FUNCTION(glClearDepthf, glClearDepthf_core);
GL_ENTRY_FUNCTION(glClearStencil, glClearStencil_core);
GL_ENTRY_FUNCTION(glClearColorIiEXT, glClearColorIiEXT_core);
GL_ENTRY_FUNCTION(glClearColorIuiEXT, glClearColorIuiEXT_core);
GL_ENTRY_FUNCTION(glClearBufferiv, glClearBufferiv_core);
GL_ENTRY_FUNCTION(glClearBufferuiv, glClearBufferuiv_core);
GL_ENTRY_FUNCTION(glClearBufferfv, glClearBufferfv_core);
GL_ENTRY_FUNCTION(glClearBufferfi, glClearBufferfi_core);
GL_ENTRY_FUNCTION(glClearNamedFramebufferiv, glClearNamedFramebufferiv_core);
GL_ENTRY_FUNCTION(glClearNamedFramebufferuiv, glClearNamedFramebufferuiv_core);
GL_ENTRY_FUNCTION(glClearNamedFramebufferfv, glClearNamedFramebufferfv_core);
GL_ENTRY_FUNCTION(glClearNamedFramebufferfi, glClearNamedFramebufferfi_core);
GL_HOT_ENTRY_FUNCTION(glViewport, glViewport_core);
GL_HOT_ENTRY_FUNCTION(glScissor, glScissor_core);
