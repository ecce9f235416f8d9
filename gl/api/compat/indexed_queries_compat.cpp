// The compatibility-profile indexed integer and boolean queries. Real
// interface now; they write nothing until the state queries are built.
#include "gl/dispatch/unsupported_targets.h"

void glGetIntegeri_v_compat(GLenum, GLuint, GLint*) {}
void glGetBooleani_v_compat(GLenum, GLuint, GLboolean*) {}
