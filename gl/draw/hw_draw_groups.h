// The draw path's operations on the records of gl/hw/hw_draw_groups.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/hw/hw_draw_groups.h"

uint64_t hwDrawPacketSize(GLContext* context, HwContext* hw);
