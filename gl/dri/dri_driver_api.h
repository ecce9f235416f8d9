// The driver record and the screen-level extension records whose
// operations belong to the context, drawable and image code.
#pragma once

#include "gl/context/dri_records.h"

extern const __DRItexBufferExtension g_texBufferExtension;
extern const __DRI2flushExtension g_flushExtension;
extern const __DRIimageExtension g_imageExtension;
