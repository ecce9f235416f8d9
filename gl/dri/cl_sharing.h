// The driver's extension through which the EGL library reaches the GL side
// of CL/GL sharing (gl/dri/cl_sharing.cpp): listed among the driver's
// extensions, found by its name.
#pragma once

#include "core/gl/cl_gl_share.h"
#include "gl/context/dri_interface_types.h"

#define QV_CL_SHARING_EXTENSION "QV_CLSharing"

struct QvClSharingExtension {
    __DRIextension base;
    ClGLInitializeInterfaceFn initializeInterfaceForCL;
};

extern const QvClSharingExtension g_clSharingExtension;
