// glBegin, glEnd and the edge flag in display lists. Executed in
// GL_COMPILE_AND_EXECUTE mode, glBegin and glEnd move the active dispatch
// copy as they always do; the compile copy is put back at once, and the
// copy glBegin chose is kept for the commands executed until glEnd.
#include <GL/gl.h>

#include <cstring>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"

void glBegin_save_body(GLContext* context, GLenum mode) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        DLIST_EXECUTE(glBegin, mode);
        dlistKeepCompileCopy(context);
    }
    const uint32_t stored = mode;
    dlistRecord(context, kDlBegin, &stored, sizeof stored);
}

void glEnd_save_body(GLContext* context) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) {
        DLIST_EXECUTE(glEnd);
        dlistKeepCompileCopy(context);
    }
    dlistRecord(context, kDlEnd, nullptr, 0);
}

void glEdgeFlag_save_body(GLContext* context, GLboolean flag) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) DLIST_EXECUTE(glEdgeFlag, flag);
    const uint32_t stored = flag;
    dlistRecord(context, kDlEdgeFlag, &stored, sizeof stored);
}

void glEdgeFlagv_save_body(GLContext* context, const GLboolean* flag) {
    if (context->listMode == GL_COMPILE_AND_EXECUTE) DLIST_EXECUTE(glEdgeFlagv, flag);
    const uint32_t stored = flag ? *flag : 0;
    dlistRecord(context, kDlEdgeFlag, &stored, sizeof stored);
}

const uint8_t* dlExecBegin(GLContext* context, const uint8_t* payload) {
    uint32_t mode;
    memcpy(&mode, payload, 4);
    DLIST_EXECUTE(glBegin, mode);
    return payload + 4;
}

const uint8_t* dlExecEdgeFlag(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(glEdgeFlag, payload[0]);
    return payload + 4;
}

const uint8_t* dlExecEnd(GLContext* context, const uint8_t* payload) {
    DLIST_EXECUTE(glEnd);
    return payload;
}
