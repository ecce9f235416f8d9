// The entries of the clear, clear-value, viewport and scissor commands.
// The GL ES sets share the core entries except glClear; the compatibility
// set has its own glClear (it accepts the accumulation buffer).
#pragma once

#include "gl/dispatch/dispatch_signatures.h"

glsig::glClear glClear_core;
glsig::glClear glClear_es2;
glsig::glClear glClear_compat;
glsig::glClearColor glClearColor_core;
glsig::glClearDepth glClearDepth_core;
glsig::glClearDepthf glClearDepthf_core;
glsig::glClearStencil glClearStencil_core;
glsig::glClearBufferiv glClearBufferiv_core;
glsig::glClearBufferuiv glClearBufferuiv_core;
glsig::glClearBufferfv glClearBufferfv_core;
glsig::glClearBufferfi glClearBufferfi_core;
glsig::glClearNamedFramebufferiv glClearNamedFramebufferiv_core;
glsig::glClearNamedFramebufferuiv glClearNamedFramebufferuiv_core;
glsig::glClearNamedFramebufferfv glClearNamedFramebufferfv_core;
glsig::glClearNamedFramebufferfi glClearNamedFramebufferfi_core;
glsig::glViewport glViewport_core;
glsig::glScissor glScissor_core;
