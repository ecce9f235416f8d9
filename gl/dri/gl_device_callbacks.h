// The device callbacks a GL device installs. The hardware layer replaces
// the hardware-context, drawable and limit callbacks with its own when it
// is built; until then each answers as a device without a hardware layer.
#pragma once

#include "gl/context/gl_device.h"

GLDeviceCallbacks devDefaultCallbacks();
