// The presentation queue's thread as the device's teardown sees it.
#pragma once

#include "Linux/video/vdpau/vdpau_objects.h"

// Stops and joins the device's present thread when it runs and drops the
// items it never took; nothing when it does not run. Called without the
// device mutex held where the FIFO may hold items (the thread takes it to
// present one).
void vdpau_stop_present_thread(vdpau_device* device);
