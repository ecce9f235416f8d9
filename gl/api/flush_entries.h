// The flush entries every API set carries.
#pragma once

#include "gl/dispatch/dispatch_signatures.h"

glsig::glFlush glFlush_all;
glsig::glFinish glFinish_all;
