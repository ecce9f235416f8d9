// glFlush and glFinish: forwarders, nothing to check.
#include "gl/api/flush_entries.h"

#include "gl/api/flush_finish.h"

void glFlush_all_body(GLContext* context) { implFlush(context); }

void glFinish_all_body(GLContext* context) { implFinish(context); }
