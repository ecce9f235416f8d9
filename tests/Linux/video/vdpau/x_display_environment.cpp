// The VDPAU driver is made on an X display: these tests run on the Xvfb of
// tools/run_vdpau_simulated.sh, as ctest starts them. Run by hand without an
// X server, the program skips every test with a message instead of handing
// the driver a display it could not open.
#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Xvfb here now and then refuses a connection for a moment.
bool displayReachable() {
    if (getenv("DISPLAY") == nullptr) return false;
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) {
            XCloseDisplay(d);
            return true;
        }
        usleep(20000);
    }
    return false;
}

class XDisplayEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!displayReachable()) GTEST_SKIP() << "no X display: run under tools/run_vdpau_simulated.sh";
    }
};

const ::testing::Environment* const kXDisplay = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

}  // namespace
