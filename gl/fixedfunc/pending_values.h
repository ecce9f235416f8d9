// The fixed-function room's operations on the records of
// gl/context/pending_values.h: declared here, beside their bodies; the records
// stay in the lower room for the rooms beneath it to read.
#pragma once

#include "gl/context/pending_values.h"

// One current vertex-attribute value (four 32-bit components, float bits),
// compared first so that a repeated value marks nothing; a change marks
// exactly its item. Generic attributes are stored without a mark (their
// kind byte back to float); unknown ids are ignored.
void setCurrentAttrib(GLContext* context, const uint32_t* values, uint32_t id);
// Parks a colour (id 4) or normal (id 6, w = 1) until the next commit.
void setPendingColorNormal(GLContext* context, const uint32_t* values, uint32_t id);

// Sets (on non-zero) or clears bits of the pending mask or colour-mask word.
void setPendingWriteMaskBits(GLContext* context, uint8_t on, uint32_t bits);
void setPendingColorMaskBits(GLContext* context, uint8_t on, uint32_t bits);
// which 1: the mask word, 16: the colour-mask word; the flag says whether
// the pending word differs from the committed one.
void updatePendingMaskFlags(GLContext* context, uint32_t which);
// which 4: the parked normal, 8: the parked colour.
void commitPendingColorNormal(GLContext* context, uint32_t which);
void commitPendingWriteMasks(GLContext* context);
// Everything pending, in the order normal, colour (with the colour
// material), mask words.
void commitPendingCurrentState(GLContext* context);
