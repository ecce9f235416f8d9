// The loader face's operations on the records of gl/context/dri_config.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/dri_config.h"

// The screen's configuration list: 36 configurations, 20 for "glean"
// (no multisampled ones). NULL-terminated. The array and every visual are
// separate malloc blocks: the loader owns them once the screen is made and
// frees each with free(). Null when no memory is left.
const __DRIconfig** configBuildScreenList(const char* processName);
// Frees a list as the loader does.
void configFreeList(const __DRIconfig** list);

// Fills the screen's default visual: RGBA8888, double-buffered, nothing else.
void configFillDefaultVisual(VisualConfig* visual);

const VisualConfig* configVisual(const __DRIconfig* config);

// The loader's queries: 1 and *value, or 0 when the attribute (or index) is
// not one the table answers.
int configGetAttrib(const __DRIconfig* config, unsigned attribute, unsigned* value);
int configIndexAttrib(const __DRIconfig* config, int index, unsigned* attribute, unsigned* value);
