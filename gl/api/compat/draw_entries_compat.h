// Compatibility-profile entry functions of the draw commands, glArrayElement,
// patch parameters, primitive restart and the compiled-vertex-array lock (the compute dispatches take
// the core entries: they are no draws, nothing to refuse or flush). The draws
// are refused between glBegin and glEnd and draw what is held back before
// their own vertices; the lazy draw validation points its direct entries at
// the nine single-draw forms.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glDrawArrays, glDrawArrays_compat);
GL_ENTRY_FUNCTION(glDrawElements, glDrawElements_compat);
GL_ENTRY_FUNCTION(glDrawRangeElements, glDrawRangeElements_compat);
GL_ENTRY_FUNCTION(glDrawRangeElementsBaseVertex, glDrawRangeElementsBaseVertex_compat);
GL_ENTRY_FUNCTION(glMultiDrawArrays, glMultiDrawArrays_compat);
GL_ENTRY_FUNCTION(glMultiDrawElements, glMultiDrawElements_compat);
GL_ENTRY_FUNCTION(glMultiDrawElementsBaseVertex, glMultiDrawElementsBaseVertex_compat);
GL_ENTRY_FUNCTION(glDrawArraysInstancedARB, glDrawArraysInstancedARB_compat);
GL_ENTRY_FUNCTION(glDrawElementsInstancedARB, glDrawElementsInstancedARB_compat);
GL_ENTRY_FUNCTION(glDrawElementsBaseVertex, glDrawElementsBaseVertex_compat);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseVertex, glDrawElementsInstancedBaseVertex_compat);
GL_ENTRY_FUNCTION(glDrawArraysInstancedBaseInstance, glDrawArraysInstancedBaseInstance_compat);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseInstance, glDrawElementsInstancedBaseInstance_compat);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseVertexBaseInstance, glDrawElementsInstancedBaseVertexBaseInstance_compat);
GL_ENTRY_FUNCTION(glDrawArraysIndirect, glDrawArraysIndirect_compat);
GL_ENTRY_FUNCTION(glDrawElementsIndirect, glDrawElementsIndirect_compat);
GL_ENTRY_FUNCTION(glMultiDrawArraysIndirect, glMultiDrawArraysIndirect_compat);
GL_ENTRY_FUNCTION(glMultiDrawElementsIndirect, glMultiDrawElementsIndirect_compat);
GL_ENTRY_FUNCTION(glMultiDrawArraysIndirectCountARB, glMultiDrawArraysIndirectCount_compat);
GL_ENTRY_FUNCTION(glMultiDrawElementsIndirectCountARB, glMultiDrawElementsIndirectCount_compat);
GL_ENTRY_FUNCTION(glPrimitiveRestartIndex, glPrimitiveRestartIndex_compat);
GL_ENTRY_FUNCTION(glLockArraysEXT, glLockArraysEXT_compat);
GL_ENTRY_FUNCTION(glUnlockArraysEXT, glUnlockArraysEXT_compat);
GL_ENTRY_FUNCTION(glArrayElement, glArrayElement_compat);
GL_ENTRY_FUNCTION(glPatchParameteri, glPatchParameteri_compat);
GL_ENTRY_FUNCTION(glPatchParameterfv, glPatchParameterfv_compat);
