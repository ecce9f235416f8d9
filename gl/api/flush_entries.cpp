// glFlush and glFinish: forwarders, refused between glBegin and glEnd.
#include "gl/api/flush_entries.h"

#include "gl/api/core/entry_frame.h"
#include "gl/api/flush_finish.h"

void glFlush_all_body(GLContext* context) {
    if (!insideBeginEnd(context)) implFlush(context);
}

void glFinish_all_body(GLContext* context) {
    if (!insideBeginEnd(context)) implFinish(context);
}
