// Attribute-stack entries of the compatibility set. A push draws the
// vertices held back first, so they are drawn with the state they were
// given under.
#include "gl/api/attrib_stack_entries.h"

#include "gl/api/core/entry_frame.h"
#include "gl/state/attrib_stacks.h"
#include "gl/context/pending_values.h"

void glPushAttrib_compat_body(GLContext* context, GLbitfield mask) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    if (entryChecks(context) && attribStackDepth(context) >= attribStackRoom(context))
        return refuse(context, kGLStackOverflow);
    implPushAttrib(context, mask);
}

void glPopAttrib_compat_body(GLContext* context) {
    if (insideBeginEnd(context)) return;
    if (entryChecks(context) && attribStackDepth(context) == 0) return refuse(context, kGLStackUnderflow);
    implPopAttrib(context);
}

void glPushClientAttrib_compat_body(GLContext* context, GLbitfield mask) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    if (entryChecks(context) && clientAttribStackDepth(context) >= clientAttribStackRoom(context))
        return refuse(context, kGLStackOverflow);
    implPushClientAttrib(context, mask);
}

void glPopClientAttrib_compat_body(GLContext* context) {
    if (insideBeginEnd(context)) return;
    flushPendingVertices(context);
    if (entryChecks(context) && clientAttribStackDepth(context) == 0) return refuse(context, kGLStackUnderflow);
    implPopClientAttrib(context);
}
