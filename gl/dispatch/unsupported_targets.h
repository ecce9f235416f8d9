// What the desktop sets' unsupported-command entries pass their commands on
// to: the indexed integer and boolean queries of the core-profile and
// compatibility sets, the NV_vdpau_interop implementations and the EGL image
// texture target.
#pragma once

#include "gl/dispatch/dispatch_signatures.h"

struct GLContext;

glsig::glGetIntegeri_v glGetIntegeri_v_core;
glsig::glGetBooleani_v glGetBooleani_v_core;
glsig::glGetIntegeri_v glGetIntegeri_v_compat;
glsig::glGetBooleani_v glGetBooleani_v_compat;

// Each fetches the current context itself and returns the command's result.
glsig::glVDPAUInitNV implVDPAUInitNV;
glsig::glVDPAUFiniNV implVDPAUFiniNV;
glsig::glVDPAURegisterVideoSurfaceNV implVDPAURegisterVideoSurfaceNV;
glsig::glVDPAURegisterOutputSurfaceNV implVDPAURegisterOutputSurfaceNV;
glsig::glVDPAUIsSurfaceNV implVDPAUIsSurfaceNV;
glsig::glVDPAUUnregisterSurfaceNV implVDPAUUnregisterSurfaceNV;
glsig::glVDPAUGetSurfaceivNV implVDPAUGetSurfaceivNV;
glsig::glVDPAUSurfaceAccessNV implVDPAUSurfaceAccessNV;
glsig::glVDPAUMapSurfacesNV implVDPAUMapSurfacesNV;
glsig::glVDPAUUnmapSurfacesNV implVDPAUUnmapSurfacesNV;
