// The DRI3/Present window back end's probe. The back end itself is not part
// of the driver yet: its probe asks the server for DRI3 and then fails as on
// a server without it, so X11 displays fall back to DRI2.
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "Linux/video/common/qv_window.h"
#include "Server/vpm/common/qv_log.h"

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

int32_t set_window_device_as_dri3(qvdrv_device* device) {
    // A display record that is not there has no connection either.
    xcb_connection_t* c =
        device->display != nullptr ? XGetXCBConnection(static_cast<Display*>(device->display)) : nullptr;
    if (c == nullptr) {
        qv_log_error("XGetXCBConnection failed!" QV_AT, QV_WHERE);
        return -1;
    }
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(c, xcb_query_extension(c, 4, "DRI3"), nullptr);
    const bool present = reply != nullptr && reply->present;
    free(reply);
    // DRI2 is the road on from here, so this is no error: it is said once
    // per process, at the information level, not at every device.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        if (present)
            qv_log_info("dri3 present, its window back end not built: dri2 instead!" QV_AT, QV_WHERE);
        else
            qv_log_info("no dri3_reply, or dri3 not present!" QV_AT, QV_WHERE);
    }
    return -1;
}
