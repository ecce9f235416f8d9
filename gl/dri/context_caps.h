// Context capabilities: what a new GL context may do, decided when its
// hardware context is created: the application-workaround code, the driver
// option word, the extension switch for its API and version, and the
// implementation limits of the device callbacks.
#pragma once

#include <cstdint>

struct GLContext;
struct GLDevice;
struct GLLimits;
struct HwContext;

// Workaround code of an application the tables do not name.
constexpr int32_t kWorkaroundNone = 31;

// The workaround code for a chip code and an application id.
int32_t workaroundCodeFor(uint32_t chipCode, uint32_t appId);
// Writes the context's workaround code and driver option word.
void hwctxAppSettings(GLContext* context, HwContext* hw);
// Writes the context's own enabled set, from nothing, for its API, version
// and workaround code. Touches no other context.
void hwctxSwitchExtensions(GLContext* context);
// The switch for the context and its GL_EXTENSIONS string from its set.
// False without memory for the string.
bool hwctxSwitchAndBuildExtensions(GLContext* context);
// Device callback: the limits of a new context by API and application.
void devFillLimits(GLDevice* device, GLContext* context, GLLimits* limits);
// Device callback: raises the sample-count limits once the HwContext exists.
void devSampleCaps(GLDevice* device, GLContext* context, GLLimits* limits);
