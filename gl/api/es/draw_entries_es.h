// The GL ES 2.0-3.2 set's range, base-vertex, base-instance, indirect and compute-dispatch
// entries. Unlike the core set's, they leave the quad and polygon modes to
// the draw path; the indirect forms refuse a mapped indirect buffer first.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glDrawRangeElements, glDrawRangeElements_es2);
GL_ENTRY_FUNCTION(glDrawElementsBaseVertex, glDrawElementsBaseVertex_es2);
GL_ENTRY_FUNCTION(glDrawRangeElementsBaseVertex, glDrawRangeElementsBaseVertex_es2);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseVertex, glDrawElementsInstancedBaseVertex_es2);
GL_ENTRY_FUNCTION(glMultiDrawElementsBaseVertex, glMultiDrawElementsBaseVertex_es2);
GL_ENTRY_FUNCTION(glDrawArraysInstancedBaseInstance, glDrawArraysInstancedBaseInstance_es2);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseInstance, glDrawElementsInstancedBaseInstance_es2);
GL_ENTRY_FUNCTION(glDrawElementsInstancedBaseVertexBaseInstance, glDrawElementsInstancedBaseVertexBaseInstance_es2);
GL_ENTRY_FUNCTION(glDrawArraysIndirect, glDrawArraysIndirect_es2);
GL_ENTRY_FUNCTION(glDrawElementsIndirect, glDrawElementsIndirect_es2);
GL_ENTRY_FUNCTION(glDispatchComputeIndirect, glDispatchComputeIndirect_es2);
GL_ENTRY_FUNCTION(glPrimitiveBoundingBox, glPrimitiveBoundingBox_es2);
