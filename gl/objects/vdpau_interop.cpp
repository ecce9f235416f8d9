// The NV_vdpau_interop commands. Real interface now; they have no effect
// until the VDPAU interop is built (no surface is ever registered).
#include "gl/dispatch/unsupported_targets.h"

void implVDPAUInitNV(const void*, const void*) {}
void implVDPAUFiniNV() {}
GLvdpauSurfaceNV implVDPAURegisterVideoSurfaceNV(const void*, GLenum, GLsizei, const GLuint*) { return 0; }
GLvdpauSurfaceNV implVDPAURegisterOutputSurfaceNV(const void*, GLenum, GLsizei, const GLuint*) { return 0; }
GLboolean implVDPAUIsSurfaceNV(GLvdpauSurfaceNV) { return GL_FALSE; }
void implVDPAUUnregisterSurfaceNV(GLvdpauSurfaceNV) {}
void implVDPAUGetSurfaceivNV(GLvdpauSurfaceNV, GLenum, GLsizei, GLsizei*, GLint*) {}
void implVDPAUSurfaceAccessNV(GLvdpauSurfaceNV, GLenum) {}
void implVDPAUMapSurfacesNV(GLsizei, const GLvdpauSurfaceNV*) {}
void implVDPAUUnmapSurfacesNV(GLsizei, const GLvdpauSurfaceNV*) {}
