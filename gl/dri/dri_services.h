// The loader face's operations on the records of gl/context/dri_services.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/dri_services.h"

// Rebuilds the process-wide record (screen creation).
void servicesRebuild();

// A copy of the record taken under the lock.
DriServices servicesSnapshot();

// The capability answer: the value with bit 21 set for 0 to 3, else 0.
uint32_t servicesCapability(uint32_t which);
