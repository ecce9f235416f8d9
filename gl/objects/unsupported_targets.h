// The object records' operations on the records of
// gl/dispatch/unsupported_targets.h: declared here, beside their bodies; the
// records stay in the lower room for the rooms beneath it to read.
#pragma once

#include "gl/dispatch/unsupported_targets.h"

// Accepts GL_TEXTURE_2D and GL_TEXTURE_EXTERNAL_OES and a non-null image,
// recording GL_INVALID_ENUM, GL_INVALID_VALUE or GL_INVALID_OPERATION
// otherwise.
void implEGLImageTargetTexture2DOES(GLContext* context, GLenum target, GLeglImageOES image);
// Accepts GL_RENDERBUFFER (GL_INVALID_ENUM otherwise, whatever the gate) and
// a non-null image (GL_INVALID_VALUE).
void implEGLImageTargetRenderbufferStorageOES(GLContext* context, GLenum target, GLeglImageOES image);
