// The loader harness: dispatch library, driver records, screens.
#include "tools/gl_harness/dri_harness.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vanta::harness {

namespace {

// The loader side of the image and DRI2 loader extensions: a drawable's
// loader private, when given, is the LoaderDrawable that says what to hand
// back.
int imageGetBuffers(__DRIdrawable*, unsigned format, uint32_t*, void* priv, uint32_t mask,
                    struct __DRIimageList* buffers) {
    if (!buffers) return 0;
    buffers->image_mask = 0;
    buffers->front = buffers->back = nullptr;
    auto* d = static_cast<LoaderDrawable*>(priv);
    if (!d) return 0;
    ++d->imageCalls;
    d->lastFormat = format;
    d->lastMask = mask;
    if ((mask & __DRI_IMAGE_BUFFER_FRONT) && d->front) {
        buffers->image_mask |= __DRI_IMAGE_BUFFER_FRONT;
        buffers->front = d->front;
    }
    if ((mask & __DRI_IMAGE_BUFFER_BACK) && d->back) {
        buffers->image_mask |= __DRI_IMAGE_BUFFER_BACK;
        buffers->back = d->back;
    }
    return 1;
}
void flushFrontBuffer(__DRIdrawable*, void*) {}
unsigned getCapability(void*, enum dri_loader_cap) { return 0; }
__DRIbuffer* dri2GetBuffers(__DRIdrawable*, int*, int*, unsigned*, int, int* outCount, void*) {
    if (outCount) *outCount = 0;
    return nullptr;
}
__DRIbuffer* dri2GetBuffersWithFormat(__DRIdrawable*, int* width, int* height, unsigned* attachments, int count,
                                      int* outCount, void* priv) {
    if (outCount) *outCount = 0;
    auto* d = static_cast<LoaderDrawable*>(priv);
    if (!d) return nullptr;
    ++d->dri2Calls;
    d->lastAttachments.assign(attachments, attachments + 2 * (count > 0 ? count : 0));
    if (width) *width = d->width;
    if (height) *height = d->height;
    if (outCount) *outCount = d->dri2Count;
    return d->dri2Words.empty() ? nullptr : reinterpret_cast<__DRIbuffer*>(d->dri2Words.data());
}

const __DRIimageLoaderExtension kImageLoader = {{__DRI_IMAGE_LOADER, 2}, imageGetBuffers, flushFrontBuffer,
                                                getCapability,           nullptr,         nullptr};
const __DRIdri2LoaderExtension kDri2Loader = {{__DRI_DRI2_LOADER, 4},   dri2GetBuffers, flushFrontBuffer,
                                              dri2GetBuffersWithFormat, getCapability,  nullptr};
const __DRIuseInvalidateExtension kUseInvalidate = {{__DRI_USE_INVALIDATE, 1}};

const __DRIextension* kImageLoaderList[] = {&kImageLoader.base, &kUseInvalidate.base, nullptr};
const __DRIextension* kDri2LoaderList[] = {&kDri2Loader.base, &kUseInvalidate.base, nullptr};

const __DRIextension* find(const __DRIextension* const* list, const char* name) {
    for (; list && *list; ++list)
        if ((*list)->name && strcmp((*list)->name, name) == 0) return *list;
    return nullptr;
}

}  // namespace

bool DriDriver::load(const std::string& driverPath, std::string* error) {
    if (!dlopen("libglapi.so.0", RTLD_NOW | RTLD_GLOBAL)) {
        if (error) *error = std::string("cannot open the GL dispatch library: ") + dlerror();
        return false;
    }
    handle = dlopen(driverPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) *error = std::string("cannot open the driver: ") + dlerror();
        return false;
    }
    using GetExtensions = const __DRIextension** (*)(void);
    auto get = reinterpret_cast<GetExtensions>(dlsym(handle, "__driDriverGetExtensions_tovi"));
    if (!get) {
        if (error) *error = "the driver has no __driDriverGetExtensions_tovi";
        return false;
    }
    if (!fromList(get())) {
        if (error) *error = "the driver list lacks DRI_Core, DRI_DRI2 or DRI_IMAGE_DRIVER";
        return false;
    }
    return true;
}

bool DriDriver::fromList(const __DRIextension* const* list) {
    core = reinterpret_cast<const __DRIcoreExtension*>(find(list, __DRI_CORE));
    dri2 = reinterpret_cast<const __DRIdri2Extension*>(find(list, __DRI_DRI2));
    imageDriver = reinterpret_cast<const __DRIimageDriverExtension*>(find(list, __DRI_IMAGE_DRIVER));
    vtable = find(list, __DRI_DRIVER_VTABLE);
    return core && dri2 && imageDriver;
}

bool DriScreenSession::create(const DriDriver& d, int fd, LoaderKind kind) {
    destroy();
    driver = &d;
    const __DRIextension* driverList[] = {d.vtable, nullptr};
    if (kind == LoaderKind::Image)
        screen = d.imageDriver->createNewScreen2(0, fd, kImageLoaderList, driverList, &configs, this);
    else
        screen = d.dri2->createNewScreen2(0, fd, kDri2LoaderList, driverList, &configs, this);
    if (!screen) return false;
    const __DRIextension** ext = d.core->getExtensions(screen);
    renderer = reinterpret_cast<const __DRI2rendererQueryExtension*>(find(ext, __DRI2_RENDERER_QUERY));
    configQuery = reinterpret_cast<const __DRI2configQueryExtension*>(find(ext, __DRI2_CONFIG_QUERY));
    image = reinterpret_cast<const __DRIimageExtension*>(find(ext, __DRI_IMAGE));
    flush = reinterpret_cast<const __DRI2flushExtension*>(find(ext, __DRI2_FLUSH));
    texBuffer = reinterpret_cast<const __DRItexBufferExtension*>(find(ext, __DRI_TEX_BUFFER));
    return true;
}

void DriScreenSession::destroy() {
    if (screen) driver->core->destroyScreen(screen);
    screen = nullptr;
    for (int i = 0; configs && configs[i]; ++i) free(const_cast<__DRIconfig*>(configs[i]));
    free(configs);
    configs = nullptr;
}

int DriScreenSession::configCount() const {
    int n = 0;
    while (configs && configs[n]) ++n;
    return n;
}

std::vector<std::pair<unsigned, unsigned>> DriScreenSession::attributes(const __DRIconfig* config) const {
    std::vector<std::pair<unsigned, unsigned>> out;
    unsigned attrib = 0, value = 0;
    for (int i = 0; driver->core->indexConfigAttrib(config, i, &attrib, &value); ++i) out.emplace_back(attrib, value);
    return out;
}

bool DriScreenSession::attribute(const __DRIconfig* config, unsigned attrib, unsigned* value) const {
    return driver->core->getConfigAttrib(config, attrib, value) != 0;
}

std::string describeConfig(const DriScreenSession& s, const __DRIconfig* config) {
    auto get = [&](unsigned attrib) {
        unsigned v = 0;
        s.attribute(config, attrib, &v);
        return v;
    };
    char line[160];
    snprintf(line, sizeof line, "rgba %u%u%u%u  depth %2u stencil %u  %s  samples %u  accum %u/%u/%u/%u%s",
             get(__DRI_ATTRIB_RED_SIZE), get(__DRI_ATTRIB_GREEN_SIZE), get(__DRI_ATTRIB_BLUE_SIZE),
             get(__DRI_ATTRIB_ALPHA_SIZE), get(__DRI_ATTRIB_DEPTH_SIZE), get(__DRI_ATTRIB_STENCIL_SIZE),
             get(__DRI_ATTRIB_DOUBLE_BUFFER) ? "double" : "single", get(__DRI_ATTRIB_SAMPLES),
             get(__DRI_ATTRIB_ACCUM_RED_SIZE), get(__DRI_ATTRIB_ACCUM_GREEN_SIZE), get(__DRI_ATTRIB_ACCUM_BLUE_SIZE),
             get(__DRI_ATTRIB_ACCUM_ALPHA_SIZE), get(__DRI_ATTRIB_CONFIG_CAVEAT) ? "  slow" : "");
    return line;
}

std::vector<std::string> extensionNames(const __DRIextension* const* list) {
    std::vector<std::string> out;
    for (; list && *list; ++list) out.emplace_back((*list)->name ? (*list)->name : "");
    return out;
}

}  // namespace vanta::harness
