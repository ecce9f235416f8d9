// The display lists' operations on the records of gl/context/array_capture.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/array_capture.h"

// Converts element `index` of every enabled array of the current vertex
// array. The data goes to *data, which is advanced past it; the commands
// go to `commands`, ended by a vertex command or by 0; the edge flag to
// *edgeFlag. GL_INVALID_OPERATION when an array's buffer is mapped by the
// application (nothing is written then), else 0. `reserved` is null.
uint32_t captureArrayElements(GLContext* context, int32_t index, void* reserved, uint8_t** data, uint8_t* edgeFlag,
                              uint32_t* commands);
// True when an enabled array reads a buffer object the application has
// mapped (captureArrayElements then refuses every element).
bool captureArraysMapped(GLContext* context);
