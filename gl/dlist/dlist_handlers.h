// The execute handlers of the opcode table (dlist_opcode_table.cpp). Each
// replays its command from the payload it is given and returns the address
// just past the payload, or null to end the list (after the Begin/End error
// of the handlers that check it).
#pragma once

#include <cstdint>

struct GLContext;

#define DLIST_HANDLER(name) const uint8_t* name(GLContext* context, const uint8_t* payload)

// Error nodes and the list commands (dlist_execute.cpp).
DLIST_HANDLER(dlExecNop);
DLIST_HANDLER(dlExecErrorInvalidValue);
DLIST_HANDLER(dlExecErrorInvalidEnum);
DLIST_HANDLER(dlExecErrorInvalidOperation);
DLIST_HANDLER(dlExecErrorTableTooLarge);
DLIST_HANDLER(dlExecCallList);
DLIST_HANDLER(dlExecCallLists);
DLIST_HANDLER(dlExecListBase);

// Primitive bounds and the edge flag (dlist_primitive_save.cpp).
DLIST_HANDLER(dlExecBegin);
DLIST_HANDLER(dlExecEdgeFlag);
DLIST_HANDLER(dlExecEnd);

// Attribute commands (dlist_attrib_save.cpp).
DLIST_HANDLER(dlExecColor3fv);
DLIST_HANDLER(dlExecColor4fv);
DLIST_HANDLER(dlExecColor4ubv);
DLIST_HANDLER(dlExecNormal3fv);
DLIST_HANDLER(dlExecTexCoord2fv);
DLIST_HANDLER(dlExecTexCoord3fv);
DLIST_HANDLER(dlExecTexCoord4fv);
DLIST_HANDLER(dlExecVertex2fv);
DLIST_HANDLER(dlExecVertex3fv);
DLIST_HANDLER(dlExecVertex4fv);
DLIST_HANDLER(dlExecMultiTexCoord2fv);
DLIST_HANDLER(dlExecMultiTexCoord3fv);
DLIST_HANDLER(dlExecMultiTexCoord4fv);
DLIST_HANDLER(dlExecFogCoordf);
DLIST_HANDLER(dlExecSecondaryColor3fv);
DLIST_HANDLER(dlExecVertexAttrib4fv);

#undef DLIST_HANDLER
