// A GL loader of our own: it opens the GL dispatch library and the DRI
// driver the way the system's loaders do, creates screens with its own
// image or DRI2 loader extensions, and reads the driver's configurations
// and answers. The demo and the driver's tests use it; it is the one road
// to the DRI2 loader path and to failure injection.
#pragma once

#include <GL/glcorearb.h>
#include <GL/internal/dri_interface.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vanta::harness {

// The driver's extension records, as a loader finds them.
struct DriDriver {
    void* handle = nullptr;
    const __DRIcoreExtension* core = nullptr;
    const __DRIdri2Extension* dri2 = nullptr;
    const __DRIimageDriverExtension* imageDriver = nullptr;
    const __DRIextension* vtable = nullptr;

    // Opens the dispatch library (global scope, as libGL and libEGL have it
    // loaded) and the driver, and reads the driver list. False with a reason.
    bool load(const std::string& driverPath, std::string* error);
    // Reads a driver list the caller already has (a driver linked into the
    // program); false when a record is missing.
    bool fromList(const __DRIextension* const* list);
};

// What the harness's loaders answer for one drawable: pass its address as
// the drawable's loader private. A drawable made with a null loader
// private gets no buffers.
struct LoaderDrawable {
    int width = 0, height = 0;
    // Image loader: the images handed back for the front and back buffer.
    __DRIimage* front = nullptr;
    __DRIimage* back = nullptr;
    unsigned imageCalls = 0;
    unsigned lastFormat = 0;
    uint32_t lastMask = 0;
    // DRI2 loader: the buffer list handed back as raw words (five or six
    // per buffer, as the test wants it) and the number of buffers.
    std::vector<uint32_t> dri2Words;
    int dri2Count = 0;
    unsigned dri2Calls = 0;
    std::vector<unsigned> lastAttachments;  // pairs of attachment and format
};

// Which screen constructor and loader extensions to use.
enum class LoaderKind { Image, Dri2 };

// A screen and the screen-level records the loader finds on it.
struct DriScreenSession {
    const DriDriver* driver = nullptr;
    __DRIscreen* screen = nullptr;
    const __DRIconfig** configs = nullptr;
    const __DRI2rendererQueryExtension* renderer = nullptr;
    const __DRI2configQueryExtension* configQuery = nullptr;
    const __DRIimageExtension* image = nullptr;
    const __DRI2flushExtension* flush = nullptr;
    const __DRItexBufferExtension* texBuffer = nullptr;

    // Creates the screen on fd; false when the driver refuses it.
    bool create(const DriDriver& d, int fd, LoaderKind kind);
    // Destroys the screen and frees the configurations as libgbm does.
    void destroy();
    ~DriScreenSession() { destroy(); }

    int configCount() const;
    // Every attribute of a configuration as indexConfigAttrib walks them.
    std::vector<std::pair<unsigned, unsigned>> attributes(const __DRIconfig* config) const;
    // An attribute through getConfigAttrib; false when it is not answered.
    bool attribute(const __DRIconfig* config, unsigned attrib, unsigned* value) const;
};

// One line describing a configuration (bits, depth/stencil, buffering,
// samples, accumulation, caveat).
std::string describeConfig(const DriScreenSession& s, const __DRIconfig* config);

// Names of the extensions in a list.
std::vector<std::string> extensionNames(const __DRIextension* const* list);

}  // namespace vanta::harness
