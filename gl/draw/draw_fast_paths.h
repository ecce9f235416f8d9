// The specialised draw functions chosen from the array layout, and the
// return of the draw entries to their first-call installers.
#pragma once

struct GLContext;

// Chooses the fast draw paths for the enabled arrays; there are none yet.
void selectDrawFastPaths(GLContext* context);
// The draw dispatch entries go back to their lazy installers.
void resetDrawDispatchToInstallers(GLContext* context);
