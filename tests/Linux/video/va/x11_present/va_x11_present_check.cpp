// vaPutSurface through libva's X11 display into a window of the Xvfb the
// check runs on (tools/run_vdpau_simulated.sh: the DRI2 stand-in, the
// simulated GPU): a 320 x 240 surface presented as a frame, its top field
// and its bottom field into 160 x 120 and 32 x 32, each present one swap of
// the window, and the frame again after the fields. Prints one line per
// present; exits 0 when all succeed.
#include <X11/Xlib.h>
#include <va/va.h>
#include <va/va_x11.h>

#include <cstdio>

int main() {
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    const Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 320, 240, 0, 0, 0);
    XMapWindow(x, window);
    XSync(x, False);
    VADisplay dpy = vaGetDisplay(x);
    int major = 0, minor = 0;
    if (vaInitialize(dpy, &major, &minor) != VA_STATUS_SUCCESS) {
        fprintf(stderr, "vaInitialize failed\n");
        return 2;
    }
    VASurfaceID surface = VA_INVALID_ID;
    if (vaCreateSurfaces(dpy, VA_RT_FORMAT_YUV420, 320, 240, &surface, 1, nullptr, 0) != VA_STATUS_SUCCESS) {
        fprintf(stderr, "vaCreateSurfaces failed\n");
        return 2;
    }
    struct Case {
        unsigned flags;
        unsigned short width, height;
    };
    const Case cases[] = {{VA_FRAME_PICTURE, 160, 120}, {VA_TOP_FIELD, 160, 120}, {VA_BOTTOM_FIELD, 160, 120},
                          {VA_FRAME_PICTURE, 32, 32},   {VA_TOP_FIELD, 32, 32},   {VA_BOTTOM_FIELD, 32, 32},
                          {VA_FRAME_PICTURE, 160, 120}};
    int failed = 0;
    for (const Case& c : cases) {
        const VAStatus status =
            vaPutSurface(dpy, surface, window, 0, 0, 320, 240, 0, 0, c.width, c.height, nullptr, 0, c.flags);
        printf("present flags %u into %ux%u: %s\n", c.flags, c.width, c.height, vaErrorStr(status));
        if (status != VA_STATUS_SUCCESS) failed = 1;
    }
    vaDestroySurfaces(dpy, &surface, 1);
    vaTerminate(dpy);
    XDestroyWindow(x, window);
    XCloseDisplay(x);
    return failed;
}
