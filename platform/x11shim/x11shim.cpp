// The DRI2 server stand-in (see x11shim.h): the DRI2 requests answered from
// per-drawable records, everything else passed on to libxcb.
#include "platform/x11shim/x11shim.h"

#include <dlfcn.h>
#include <xcb/dri2.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kinterface/sim_gpu.h"

namespace {

constexpr uint8_t kPrivateOpcode = 0xF1;  // no server extension uses it
constexpr uint8_t kReplyType = 1;         // the first byte of every reply
constexpr uint32_t kMajor = 1;
constexpr uint32_t kMinor = 4;
constexpr char kDriverName[] = "tovi";
constexpr char kDeviceName[] = "/dev/dri/card0";
constexpr uint32_t kBytesPerPixel = 4;

struct Drawable {
    uint32_t buffer = 0;  // server buffer handle = its global name
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t swaps = 0;
};

struct Shim {
    std::mutex mutex;
    std::map<uint32_t, Drawable> drawables;
    // Replies waiting for their *_reply call, by the sequence of the cookie.
    std::map<unsigned int, std::vector<uint8_t>> replies;
    unsigned int nextSequence = 0x7F000000u;
};

Shim& shim() {
    static Shim* s = new Shim;  // outlives every client's exit handlers
    return *s;
}

bool isDri2(const xcb_extension_t* ext) { return ext && ext->name && strcmp(ext->name, "DRI2") == 0; }

// VANTA_X11SHIM_NO_DRI2=1 plays a server without DRI2.
bool dri2Hidden() {
    const char* env = getenv("VANTA_X11SHIM_NO_DRI2");
    return env && strcmp(env, "1") == 0;
}

template <class Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Stores a reply of sizeof(T) + extra bytes and returns its sequence.
unsigned int queueReply(const void* head, size_t size, const void* extra = nullptr, size_t extraSize = 0) {
    Shim& s = shim();
    std::lock_guard<std::mutex> lock(s.mutex);
    const unsigned int sequence = s.nextSequence++;
    std::vector<uint8_t> bytes(size + extraSize);
    memcpy(bytes.data(), head, size);
    if (extraSize) memcpy(bytes.data() + size, extra, extraSize);
    bytes[0] = kReplyType;
    const uint16_t seq16 = uint16_t(sequence);
    memcpy(bytes.data() + 2, &seq16, sizeof seq16);
    const uint32_t length = uint32_t((bytes.size() > 32 ? bytes.size() - 32 : 0) / 4);
    memcpy(bytes.data() + 4, &length, sizeof length);
    s.replies.emplace(sequence, std::move(bytes));
    return sequence;
}

// The caller frees the reply with free(), as libxcb's replies.
template <class T>
T* takeReply(unsigned int sequence, xcb_generic_error_t** e) {
    if (e) *e = nullptr;
    Shim& s = shim();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.replies.find(sequence);
    if (it == s.replies.end()) return nullptr;
    void* out = malloc(it->second.size());
    if (out) memcpy(out, it->second.data(), it->second.size());
    s.replies.erase(it);
    return static_cast<T*>(out);
}

unsigned int voidRequest() {
    Shim& s = shim();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.nextSequence++;
}

void releaseBuffer(Drawable& d) {
    if (d.buffer != 0) simGpuDestroyServerBuffer(d.buffer);
    d.buffer = 0;
}

void logSwap(uint32_t drawable, const Drawable& d) {
    const char* path = getenv("VANTA_X11SHIM_SWAP_LOG");
    if (path == nullptr || *path == '\0') return;
    FILE* f = fopen(path, "a");
    if (f == nullptr) return;
    fprintf(f, "swap drawable=0x%x count=%u size=%ux%u name=%u\n", drawable, d.swaps, d.width, d.height, d.buffer);
    fclose(f);
}

// The drawable's size as the server knows it; false when it knows none.
bool geometry(xcb_connection_t* c, uint32_t drawable, uint32_t* width, uint32_t* height) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), nullptr);
    if (g == nullptr) return false;
    *width = g->width;
    *height = g->height;
    free(g);
    return true;
}

xcb_dri2_get_buffers_cookie_t getBuffers(xcb_connection_t* c, xcb_drawable_t drawable, uint32_t count,
                                         const uint32_t* attachments) {
    uint32_t width = 0, height = 0;
    const bool known = geometry(c, drawable, &width, &height);
    bool backLeft = false;
    for (uint32_t i = 0; i < count && attachments; ++i)
        backLeft |= attachments[i] == XCB_DRI2_ATTACHMENT_BUFFER_BACK_LEFT;

    xcb_dri2_get_buffers_reply_t head{};
    xcb_dri2_dri2_buffer_t buffer{};
    bool withBuffer = false;
    if (known) {
        Shim& s = shim();
        std::lock_guard<std::mutex> lock(s.mutex);
        Drawable& d = s.drawables[drawable];
        if (d.buffer == 0 || d.width != width || d.height != height) {
            releaseBuffer(d);
            d.buffer = simGpuCreateServerBuffer(width, height, kBytesPerPixel, &d.pitch);
            d.width = width;
            d.height = height;
        }
        head.width = width;
        head.height = height;
        if (backLeft && d.buffer != 0) {
            buffer = {XCB_DRI2_ATTACHMENT_BUFFER_BACK_LEFT, d.buffer, d.pitch, kBytesPerPixel, 0};
            withBuffer = true;
        }
    }
    if (!known) return {voidRequest()};  // no reply: the server refused the drawable
    head.count = withBuffer ? 1 : 0;
    return {queueReply(&head, sizeof head, withBuffer ? &buffer : nullptr, withBuffer ? sizeof buffer : 0)};
}

xcb_dri2_connect_cookie_t connectRequest() {
    xcb_dri2_connect_reply_t head{};
    head.driver_name_length = sizeof kDriverName - 1;
    head.device_name_length = sizeof kDeviceName - 1;
    // driver name, padded to four bytes, then the device name (wire layout)
    char names[32] = {};
    memcpy(names, kDriverName, sizeof kDriverName - 1);
    const size_t padded = (sizeof kDriverName - 1 + 3) & ~size_t(3);
    memcpy(names + padded, kDeviceName, sizeof kDeviceName - 1);
    const size_t total = (padded + sizeof kDeviceName - 1 + 3) & ~size_t(3);
    return {queueReply(&head, sizeof head, names, total)};
}

xcb_query_extension_reply_t dri2Extension() {
    xcb_query_extension_reply_t r{};
    r.response_type = kReplyType;
    r.present = 1;
    r.major_opcode = kPrivateOpcode;
    return r;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const xcb_query_extension_reply_t* xcb_get_extension_data(xcb_connection_t* c,
                                                                                                 xcb_extension_t* ext) {
    static const xcb_query_extension_reply_t dri2 = dri2Extension();
    static const xcb_query_extension_reply_t absent{};
    if (isDri2(ext)) return dri2Hidden() ? &absent : &dri2;
    static auto real =
        next<const xcb_query_extension_reply_t* (*)(xcb_connection_t*, xcb_extension_t*)>("xcb_get_extension_data");
    return real ? real(c, ext) : nullptr;
}

__attribute__((visibility("default"))) void xcb_prefetch_extension_data(xcb_connection_t* c, xcb_extension_t* ext) {
    if (isDri2(ext)) return;
    static auto real = next<void (*)(xcb_connection_t*, xcb_extension_t*)>("xcb_prefetch_extension_data");
    if (real) real(c, ext);
}

__attribute__((visibility("default"))) xcb_dri2_query_version_cookie_t xcb_dri2_query_version(xcb_connection_t*,
                                                                                              uint32_t, uint32_t) {
    xcb_dri2_query_version_reply_t r{};
    r.major_version = kMajor;
    r.minor_version = kMinor;
    return {queueReply(&r, sizeof r)};
}
__attribute__((visibility("default"))) xcb_dri2_query_version_cookie_t xcb_dri2_query_version_unchecked(
    xcb_connection_t* c, uint32_t major, uint32_t minor) {
    return xcb_dri2_query_version(c, major, minor);
}
__attribute__((visibility("default"))) xcb_dri2_query_version_reply_t* xcb_dri2_query_version_reply(
    xcb_connection_t*, xcb_dri2_query_version_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_query_version_reply_t>(cookie.sequence, e);
}

__attribute__((visibility("default"))) xcb_dri2_connect_cookie_t xcb_dri2_connect(xcb_connection_t*, xcb_window_t,
                                                                                  uint32_t) {
    return connectRequest();
}
__attribute__((visibility("default"))) xcb_dri2_connect_cookie_t xcb_dri2_connect_unchecked(xcb_connection_t*,
                                                                                            xcb_window_t, uint32_t) {
    return connectRequest();
}
__attribute__((visibility("default"))) xcb_dri2_connect_reply_t* xcb_dri2_connect_reply(
    xcb_connection_t*, xcb_dri2_connect_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_connect_reply_t>(cookie.sequence, e);
}
__attribute__((visibility("default"))) char* xcb_dri2_connect_driver_name(const xcb_dri2_connect_reply_t* r) {
    return reinterpret_cast<char*>(const_cast<xcb_dri2_connect_reply_t*>(r) + 1);
}
__attribute__((visibility("default"))) int xcb_dri2_connect_driver_name_length(const xcb_dri2_connect_reply_t* r) {
    return int(r->driver_name_length);
}
__attribute__((visibility("default"))) char* xcb_dri2_connect_device_name(const xcb_dri2_connect_reply_t* r) {
    return xcb_dri2_connect_driver_name(r) + ((r->driver_name_length + 3) & ~3u);
}
__attribute__((visibility("default"))) int xcb_dri2_connect_device_name_length(const xcb_dri2_connect_reply_t* r) {
    return int(r->device_name_length);
}

__attribute__((visibility("default"))) xcb_dri2_authenticate_cookie_t xcb_dri2_authenticate(xcb_connection_t*,
                                                                                            xcb_window_t, uint32_t) {
    xcb_dri2_authenticate_reply_t r{};
    r.authenticated = 1;
    return {queueReply(&r, sizeof r)};
}
__attribute__((visibility("default"))) xcb_dri2_authenticate_cookie_t xcb_dri2_authenticate_unchecked(
    xcb_connection_t* c, xcb_window_t window, uint32_t magic) {
    return xcb_dri2_authenticate(c, window, magic);
}
__attribute__((visibility("default"))) xcb_dri2_authenticate_reply_t* xcb_dri2_authenticate_reply(
    xcb_connection_t*, xcb_dri2_authenticate_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_authenticate_reply_t>(cookie.sequence, e);
}

__attribute__((visibility("default"))) xcb_void_cookie_t xcb_dri2_create_drawable(xcb_connection_t*,
                                                                                  xcb_drawable_t drawable) {
    {
        Shim& s = shim();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.drawables.emplace(drawable, Drawable{});
    }
    return {voidRequest()};
}
__attribute__((visibility("default"))) xcb_void_cookie_t xcb_dri2_create_drawable_checked(xcb_connection_t* c,
                                                                                          xcb_drawable_t drawable) {
    return xcb_dri2_create_drawable(c, drawable);
}
__attribute__((visibility("default"))) xcb_void_cookie_t xcb_dri2_destroy_drawable(xcb_connection_t*,
                                                                                   xcb_drawable_t drawable) {
    {
        Shim& s = shim();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.drawables.find(drawable);
        if (it != s.drawables.end()) {
            releaseBuffer(it->second);
            s.drawables.erase(it);
        }
    }
    return {voidRequest()};
}
__attribute__((visibility("default"))) xcb_void_cookie_t xcb_dri2_destroy_drawable_checked(xcb_connection_t* c,
                                                                                           xcb_drawable_t drawable) {
    return xcb_dri2_destroy_drawable(c, drawable);
}

__attribute__((visibility("default"))) xcb_dri2_get_buffers_cookie_t xcb_dri2_get_buffers(xcb_connection_t* c,
                                                                                          xcb_drawable_t drawable,
                                                                                          uint32_t count,
                                                                                          uint32_t attachments_len,
                                                                                          const uint32_t* attachments) {
    return getBuffers(c, drawable, count < attachments_len ? count : attachments_len, attachments);
}
__attribute__((visibility("default"))) xcb_dri2_get_buffers_cookie_t xcb_dri2_get_buffers_unchecked(
    xcb_connection_t* c, xcb_drawable_t drawable, uint32_t count, uint32_t attachments_len,
    const uint32_t* attachments) {
    return xcb_dri2_get_buffers(c, drawable, count, attachments_len, attachments);
}
__attribute__((visibility("default"))) xcb_dri2_get_buffers_reply_t* xcb_dri2_get_buffers_reply(
    xcb_connection_t*, xcb_dri2_get_buffers_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_get_buffers_reply_t>(cookie.sequence, e);
}
__attribute__((visibility("default"))) xcb_dri2_dri2_buffer_t* xcb_dri2_get_buffers_buffers(
    const xcb_dri2_get_buffers_reply_t* r) {
    return reinterpret_cast<xcb_dri2_dri2_buffer_t*>(const_cast<xcb_dri2_get_buffers_reply_t*>(r) + 1);
}
__attribute__((visibility("default"))) int xcb_dri2_get_buffers_buffers_length(const xcb_dri2_get_buffers_reply_t* r) {
    return int(r->count);
}

__attribute__((visibility("default"))) xcb_dri2_swap_buffers_cookie_t xcb_dri2_swap_buffers(
    xcb_connection_t*, xcb_drawable_t drawable, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    xcb_dri2_swap_buffers_reply_t r{};
    {
        Shim& s = shim();
        std::lock_guard<std::mutex> lock(s.mutex);
        Drawable& d = s.drawables[drawable];
        ++d.swaps;
        r.swap_lo = d.swaps;
        logSwap(drawable, d);
    }
    return {queueReply(&r, sizeof r)};
}
__attribute__((visibility("default"))) xcb_dri2_swap_buffers_cookie_t xcb_dri2_swap_buffers_unchecked(
    xcb_connection_t* c, xcb_drawable_t drawable, uint32_t a, uint32_t b, uint32_t d, uint32_t e, uint32_t f,
    uint32_t g) {
    return xcb_dri2_swap_buffers(c, drawable, a, b, d, e, f, g);
}
__attribute__((visibility("default"))) xcb_dri2_swap_buffers_reply_t* xcb_dri2_swap_buffers_reply(
    xcb_connection_t*, xcb_dri2_swap_buffers_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_swap_buffers_reply_t>(cookie.sequence, e);
}

__attribute__((visibility("default"))) xcb_dri2_wait_sbc_cookie_t xcb_dri2_wait_sbc(xcb_connection_t*,
                                                                                    xcb_drawable_t drawable, uint32_t,
                                                                                    uint32_t) {
    xcb_dri2_wait_sbc_reply_t r{};
    {
        Shim& s = shim();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.drawables.find(drawable);
        r.sbc_lo = it == s.drawables.end() ? 0 : it->second.swaps;
        r.msc_lo = r.sbc_lo;
    }
    return {queueReply(&r, sizeof r)};
}
__attribute__((visibility("default"))) xcb_dri2_wait_sbc_cookie_t xcb_dri2_wait_sbc_unchecked(xcb_connection_t* c,
                                                                                              xcb_drawable_t drawable,
                                                                                              uint32_t hi,
                                                                                              uint32_t lo) {
    return xcb_dri2_wait_sbc(c, drawable, hi, lo);
}
__attribute__((visibility("default"))) xcb_dri2_wait_sbc_reply_t* xcb_dri2_wait_sbc_reply(
    xcb_connection_t*, xcb_dri2_wait_sbc_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_wait_sbc_reply_t>(cookie.sequence, e);
}

uint32_t vantaX11ShimSwapCount(uint32_t drawable) {
    Shim& s = shim();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.drawables.find(drawable);
    return it == s.drawables.end() ? 0 : it->second.swaps;
}

uint32_t vantaX11ShimLiveDrawables(void) {
    Shim& s = shim();
    std::lock_guard<std::mutex> lock(s.mutex);
    return uint32_t(s.drawables.size());
}

}  // extern "C"
