// What glFlush and glFinish do to a context: pending immediate-mode and
// vertex-cache vertices go out first (they belong before the submission),
// then the hardware layer submits its command stream and, for glFinish,
// waits for the chip.
#pragma once

struct GLContext;

void implFlush(GLContext* context);
void implFinish(GLContext* context);
