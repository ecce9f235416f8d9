// The loader's DRI interface header, with the GL scalar types it expects
// its includer to have declared (and no GL function prototypes).
#pragma once

#include <GL/glcorearb.h>
#include <GL/internal/dri_interface.h>
