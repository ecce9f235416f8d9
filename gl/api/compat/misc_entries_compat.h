// The compatibility set's glIsList (refused inside glBegin/glEnd, answering
// GL_FALSE there; nothing drawn first), glAddSwapHintRectWIN (held-back
// vertices drawn first) and the driver's text command, which is the core
// set's.
#pragma once

#include "gl/api/compat/fragment_entries_compat.h"

GL_ENTRY_FUNCTION(glIsList, glIsList_compat);
COMPAT_FRAMED_ENTRY(glAddSwapHintRectWIN, glAddSwapHintRectWIN_compat, glAddSwapHintRectWIN_core, true);
