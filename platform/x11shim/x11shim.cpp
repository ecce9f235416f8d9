// The DRI2 server stand-in (see x11shim.h): the DRI2 requests answered from
// per-drawable records, everything else passed on to libxcb.
#include "platform/x11shim/x11shim.h"

#include <dlfcn.h>
#include <xcb/dri2.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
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
    uint8_t depth = 0;                  // the drawable's depth, as the server told it
    xcb_connection_t* shown = nullptr;  // the connection its picture was put through
    xcb_gcontext_t gc = 0;              // that connection's graphics context for it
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

void releaseGc(Drawable& d) {
    if (d.shown && d.gc) xcb_free_gc(d.shown, d.gc);
    d.shown = nullptr;
    d.gc = 0;
}

const char* swapLogPath() {
    const char* path = getenv("VANTA_X11SHIM_SWAP_LOG");
    return path && *path ? path : nullptr;
}

// Pixels of the drawable that are not black, read back from the server.
long litPixels(xcb_connection_t* c, uint32_t drawable, const Drawable& d) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, uint16_t(d.width), uint16_t(d.height), ~0u),
        nullptr);
    if (!image) return -1;
    const int length = xcb_get_image_data_length(image);
    const uint8_t* data = xcb_get_image_data(image);
    long lit = 0;
    for (int i = 0; i + 3 < length; i += 4) lit += (data[i] | data[i + 1] | data[i + 2]) != 0;
    free(image);
    return lit;
}

void logSwap(xcb_connection_t* c, uint32_t drawable, const Drawable& d) {
    const char* path = swapLogPath();
    if (path == nullptr) return;
    const long lit = d.shown ? litPixels(c, drawable, d) : -1;
    FILE* f = fopen(path, "a");
    if (f == nullptr) return;
    fprintf(f, "swap drawable=0x%x count=%u size=%ux%u name=%u lit=%ld\n", drawable, d.swaps, d.width, d.height,
            d.buffer, lit);
    fclose(f);
}

// Puts the back buffer's picture into the drawable, as the server does at a
// swap or a copy from the back buffer: the window then shows what the client
// drew. Strips of rows, each within the server's request length.
void present(xcb_connection_t* c, uint32_t drawable, Drawable& d) {
    if (!c || d.buffer == 0 || (d.depth != 24 && d.depth != 32)) return;
    std::vector<uint8_t> pixels(size_t(d.pitch) * d.height);
    if (simGpuReadServerBuffer(d.buffer, pixels.data(), pixels.size()) != int64_t(pixels.size())) return;
    if (d.shown != c) {
        releaseGc(d);
        d.gc = xcb_generate_id(c);
        xcb_create_gc(c, d.gc, drawable, 0, nullptr);
        d.shown = c;
    }
    const size_t rowBytes = size_t(d.width) * kBytesPerPixel;
    const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4;
    const size_t rowsPerStrip = maxBytes > 64 + rowBytes ? (maxBytes - 64) / rowBytes : 1;
    std::vector<uint8_t> strip;
    for (uint32_t y = 0; y < d.height; y += uint32_t(rowsPerStrip)) {
        const uint32_t rows = uint32_t(std::min<size_t>(rowsPerStrip, d.height - y));
        strip.resize(rows * rowBytes);
        for (uint32_t r = 0; r < rows; ++r)
            memcpy(strip.data() + r * rowBytes, pixels.data() + size_t(y + r) * d.pitch, rowBytes);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, d.gc, uint16_t(d.width), uint16_t(rows), 0, int16_t(y), 0,
                      d.depth, uint32_t(strip.size()), strip.data());
    }
    xcb_flush(c);
}

// The drawable's size and depth as the server knows them; false when it
// knows none.
bool geometry(xcb_connection_t* c, uint32_t drawable, uint32_t* width, uint32_t* height, uint8_t* depth) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, drawable), nullptr);
    if (g == nullptr) return false;
    *width = g->width;
    *height = g->height;
    *depth = g->depth;
    free(g);
    return true;
}

xcb_dri2_get_buffers_cookie_t getBuffers(xcb_connection_t* c, xcb_drawable_t drawable, uint32_t count,
                                         const uint32_t* attachments) {
    uint32_t width = 0, height = 0;
    uint8_t depth = 0;
    const bool known = geometry(c, drawable, &width, &height, &depth);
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
        d.depth = depth;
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

// The frame counter of GetMSC and WaitMSC is the drawable's swap count.
xcb_dri2_get_msc_reply_t mscOf(xcb_drawable_t drawable) {
    xcb_dri2_get_msc_reply_t r{};
    Shim& s = shim();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.drawables.find(drawable);
    r.sbc_lo = it == s.drawables.end() ? 0 : it->second.swaps;
    r.msc_lo = r.sbc_lo;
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
            releaseGc(it->second);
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
    xcb_connection_t* c, xcb_drawable_t drawable, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    xcb_dri2_swap_buffers_reply_t r{};
    {
        Shim& s = shim();
        std::lock_guard<std::mutex> lock(s.mutex);
        Drawable& d = s.drawables[drawable];
        ++d.swaps;
        r.swap_lo = d.swaps;
        present(c, drawable, d);
        logSwap(c, drawable, d);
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

// GetBuffersWithFormat: GetBuffers with a format beside each attachment
// (libEGL's X11 platform asks this way); the buffers are the same.
__attribute__((visibility("default"))) xcb_dri2_get_buffers_with_format_cookie_t xcb_dri2_get_buffers_with_format(
    xcb_connection_t* c, xcb_drawable_t drawable, uint32_t count, uint32_t attachments_len,
    const xcb_dri2_attach_format_t* attachments) {
    const uint32_t n = count < attachments_len ? count : attachments_len;
    std::vector<uint32_t> points(n);
    for (uint32_t i = 0; i < n; ++i) points[i] = attachments[i].attachment;
    return {getBuffers(c, drawable, n, points.data()).sequence};
}
__attribute__((visibility("default"))) xcb_dri2_get_buffers_with_format_cookie_t
xcb_dri2_get_buffers_with_format_unchecked(xcb_connection_t* c, xcb_drawable_t drawable, uint32_t count,
                                           uint32_t attachments_len, const xcb_dri2_attach_format_t* attachments) {
    return xcb_dri2_get_buffers_with_format(c, drawable, count, attachments_len, attachments);
}
__attribute__((visibility("default"))) xcb_dri2_get_buffers_with_format_reply_t* xcb_dri2_get_buffers_with_format_reply(
    xcb_connection_t*, xcb_dri2_get_buffers_with_format_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_get_buffers_with_format_reply_t>(cookie.sequence, e);
}
__attribute__((visibility("default"))) xcb_dri2_dri2_buffer_t* xcb_dri2_get_buffers_with_format_buffers(
    const xcb_dri2_get_buffers_with_format_reply_t* r) {
    return reinterpret_cast<xcb_dri2_dri2_buffer_t*>(const_cast<xcb_dri2_get_buffers_with_format_reply_t*>(r) + 1);
}
__attribute__((visibility("default"))) int xcb_dri2_get_buffers_with_format_buffers_length(
    const xcb_dri2_get_buffers_with_format_reply_t* r) {
    return int(r->count);
}

// CopyRegion: a copy from the back buffer to the front shows the picture.
__attribute__((visibility("default"))) xcb_dri2_copy_region_cookie_t xcb_dri2_copy_region(xcb_connection_t* c,
                                                                                          xcb_drawable_t drawable,
                                                                                          uint32_t, uint32_t dest,
                                                                                          uint32_t src) {
    {
        Shim& s = shim();
        std::lock_guard<std::mutex> lock(s.mutex);
        auto it = s.drawables.find(drawable);
        if (it != s.drawables.end() && src == XCB_DRI2_ATTACHMENT_BUFFER_BACK_LEFT &&
            dest == XCB_DRI2_ATTACHMENT_BUFFER_FRONT_LEFT)
            present(c, drawable, it->second);
    }
    xcb_dri2_copy_region_reply_t r{};
    return {queueReply(&r, sizeof r)};
}
__attribute__((visibility("default"))) xcb_dri2_copy_region_cookie_t xcb_dri2_copy_region_unchecked(
    xcb_connection_t* c, xcb_drawable_t drawable, uint32_t region, uint32_t dest, uint32_t src) {
    return xcb_dri2_copy_region(c, drawable, region, dest, src);
}
__attribute__((visibility("default"))) xcb_dri2_copy_region_reply_t* xcb_dri2_copy_region_reply(
    xcb_connection_t*, xcb_dri2_copy_region_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_copy_region_reply_t>(cookie.sequence, e);
}

// GetMSC and WaitMSC.
__attribute__((visibility("default"))) xcb_dri2_get_msc_cookie_t xcb_dri2_get_msc(xcb_connection_t*,
                                                                                  xcb_drawable_t drawable) {
    const xcb_dri2_get_msc_reply_t r = mscOf(drawable);
    return {queueReply(&r, sizeof r)};
}
__attribute__((visibility("default"))) xcb_dri2_get_msc_cookie_t xcb_dri2_get_msc_unchecked(xcb_connection_t* c,
                                                                                            xcb_drawable_t drawable) {
    return xcb_dri2_get_msc(c, drawable);
}
__attribute__((visibility("default"))) xcb_dri2_get_msc_reply_t* xcb_dri2_get_msc_reply(
    xcb_connection_t*, xcb_dri2_get_msc_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_get_msc_reply_t>(cookie.sequence, e);
}
__attribute__((visibility("default"))) xcb_dri2_wait_msc_cookie_t xcb_dri2_wait_msc(xcb_connection_t*,
                                                                                    xcb_drawable_t drawable, uint32_t,
                                                                                    uint32_t, uint32_t, uint32_t,
                                                                                    uint32_t, uint32_t) {
    const xcb_dri2_get_msc_reply_t m = mscOf(drawable);
    xcb_dri2_wait_msc_reply_t r{};
    r.msc_lo = m.msc_lo;
    r.sbc_lo = m.sbc_lo;
    return {queueReply(&r, sizeof r)};
}
__attribute__((visibility("default"))) xcb_dri2_wait_msc_cookie_t xcb_dri2_wait_msc_unchecked(xcb_connection_t* c,
                                                                                              xcb_drawable_t drawable,
                                                                                              uint32_t a, uint32_t b,
                                                                                              uint32_t d, uint32_t e,
                                                                                              uint32_t f, uint32_t g) {
    return xcb_dri2_wait_msc(c, drawable, a, b, d, e, f, g);
}
__attribute__((visibility("default"))) xcb_dri2_wait_msc_reply_t* xcb_dri2_wait_msc_reply(
    xcb_connection_t*, xcb_dri2_wait_msc_cookie_t cookie, xcb_generic_error_t** e) {
    return takeReply<xcb_dri2_wait_msc_reply_t>(cookie.sequence, e);
}

// SwapInterval: taken and kept by no one (the stand-in swaps at once).
__attribute__((visibility("default"))) xcb_void_cookie_t xcb_dri2_swap_interval(xcb_connection_t*, xcb_drawable_t,
                                                                                uint32_t) {
    return {voidRequest()};
}
__attribute__((visibility("default"))) xcb_void_cookie_t xcb_dri2_swap_interval_checked(xcb_connection_t* c,
                                                                                        xcb_drawable_t drawable,
                                                                                        uint32_t interval) {
    return xcb_dri2_swap_interval(c, drawable, interval);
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
