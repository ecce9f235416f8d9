// The loader face's operations on the records of gl/context/gl_device.h:
// declared here, beside their bodies; the records stay in the lower room for
// the rooms beneath it to read.
#pragma once

#include "gl/context/gl_device.h"

// Opens the screen's device (creator pid and descriptor already stored).
// 1 with binding->device set, or 0 with no device held.
int devOpen(GLDeviceBinding* binding);
// Tears a device down and clears the pointer; null pointers are ignored.
void devClose(GLDevice** device);
// Screen destruction's road: closes the device, ends the core services; 1.
int devCloseScreenDevice(GLDeviceBinding* binding);
// Installs callbacks, versions and strings; 0 when a string cannot be made.
int devInitCallbacks(GLDevice* device);

// The capability word stored for argument 0 at the last open.
uint32_t devCapabilityWord();
// Whether flushes wait for the chip to idle (an adapter word of the last open).
uint32_t devWaitIdleOnFlush();
// Bit 30 of the chip-feature word of the last device opened.
bool devChipFeatureBit30();
// Taken around the one-time fill of a device's point texture.
CountedMutex* devPointTextureMutex();
