// The compatibility set's display-list commands: glNewList and glEndList
// open and close a list, glCallList and glCallLists execute lists (allowed
// between glBegin and glEnd), glGenLists, glDeleteLists and glListBase
// manage names. Those refused between glBegin and glEnd are refused there
// whether or not arguments are checked.
#pragma once

#include "gl/dispatch/entry_function.h"

GL_ENTRY_FUNCTION(glNewList, glNewList_compat);
GL_ENTRY_FUNCTION(glEndList, glEndList_compat);
GL_ENTRY_FUNCTION(glCallList, glCallList_compat);
GL_ENTRY_FUNCTION(glCallLists, glCallLists_compat);
GL_ENTRY_FUNCTION(glDeleteLists, glDeleteLists_compat);
GL_ENTRY_FUNCTION(glGenLists, glGenLists_compat);
GL_ENTRY_FUNCTION(glListBase, glListBase_compat);
