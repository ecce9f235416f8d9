// GL ES 2.0-3.2 entries that pass straight to their implementations: the
// EXT form of object labels (the label store maps its object types) and the
// driver's own performance-counter commands.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glLabelObject, glLabelObject_es2);
GL_ENTRY_FUNCTION(glGenPerfCounters, glGenPerfCounters_es2);
GL_ENTRY_FUNCTION(glDeletePerfCounters, glDeletePerfCounters_es2);
GL_ENTRY_FUNCTION(glBeginPerfCounter, glBeginPerfCounter_es2);
GL_ENTRY_FUNCTION(glEndPerfCounter, glEndPerfCounter_es2);
GL_ENTRY_FUNCTION(glGetPerfCounter, glGetPerfCounter_es2);
