// The DRI2 window back end: the probe that opens the display's GPU through
// DRI2 and authenticates it, and the back end that copies each picture into
// the drawable's back-left buffer and swaps it. The buffers are the server's,
// opened here by their global names.
#include <fcntl.h>
#include <unistd.h>
#include <xcb/dri2.h>
#include <xcb/xcb.h>
#include <xf86drm.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "Linux/video/common/qv_window.h"
#include "Linux/video/common/qvdrv_surface.h"
#include "Linux/video/common/qvdrv_vpp.h"
#include "Server/vpm/common/qv_log.h"
#include "core/services/svc_resource.h"

// Xlib last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

namespace {

constexpr uint32_t kWantMajor = 1;
constexpr uint32_t kWantMinor = 4;
constexpr uint32_t kLeastMinor = 2;
constexpr uint32_t kPresentFormat = QVDRV_FORMAT_A8R8G8B8;
constexpr uint32_t kImportByName = 2;
// A display record the extension interface makes itself starts with "VYDP";
// such a display has no X server name to number.
constexpr uint32_t kPrivateDisplayMagic = qvdrvFourCC('V', 'Y', 'D', 'P');

enum BufferWord { kWordName = 0, kWordPitch = 1, kWordBytesPerPixel = 2 };

// Lets a wrapped server buffer go: the resource and the import's reference.
void releaseBuffer(qvdrv_device* device, present_slot* slot) {
    destroy_qvdrv_surface(device, slot->surface.resource);
    slot->surface.resource = nullptr;
    if (slot->import_handle != 0 && device->service != nullptr)
        svcPutHandle(&device->service->core, slot->import_handle);
    slot->import_handle = 0;
}

dri2_state* stateOf(qv_window* window) { return static_cast<dri2_state*>(window->state); }

xcb_connection_t* connectionOf(const dri2_state* s) { return static_cast<xcb_connection_t*>(s->connection); }

// Collects and frees the replies of the swap in flight.
void collectPending(dri2_state* s) {
    if (!s->pending) return;
    xcb_connection_t* c = connectionOf(s);
    free(xcb_dri2_swap_buffers_reply(c, xcb_dri2_swap_buffers_cookie_t{s->swap_cookie}, nullptr));
    free(xcb_dri2_wait_sbc_reply(c, xcb_dri2_wait_sbc_cookie_t{s->wait_sbc_cookie}, nullptr));
    free(xcb_dri2_get_buffers_reply(c, xcb_dri2_get_buffers_cookie_t{s->get_buffers_cookie}, nullptr));
    s->pending = 0;
}

bool hasPrivateDisplayMagic(void* display) {
    uint32_t magic = 0;
    memcpy(&magic, display, sizeof magic);
    return magic == kPrivateDisplayMagic;
}

int32_t failProbe(qvdrv_device* device, const char* message, int line) {
    qv_log_error("%s" QV_AT, message, "set_window_device_as_dri2", line);
    if (device->fd != -1) close(device->fd);
    device->fd = -1;
    return -1;
}

}  // namespace

int32_t get_display_number(void* display) {
    const char* name = display ? DisplayString(static_cast<Display*>(display)) : nullptr;
    const char* colon = name ? strchr(name, ':') : nullptr;
    return (colon ? atoi(colon + 1) : 0) + 1;
}

int32_t set_window_device_as_dri2(qvdrv_device* device) {
    auto* display = static_cast<Display*>(device->display);
    // A display record that is not there has no connection either.
    xcb_connection_t* c = display != nullptr ? XGetXCBConnection(display) : nullptr;
    if (c == nullptr) return failProbe(device, "XGetXCBConnection failed!", __LINE__);
    xcb_prefetch_extension_data(c, &xcb_dri2_id);
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_dri2_id);
    if (ext == nullptr || !ext->present) return failProbe(device, "xcb_get_extension_data failed!", __LINE__);

    xcb_generic_error_t* error = nullptr;
    xcb_dri2_query_version_reply_t* version =
        xcb_dri2_query_version_reply(c, xcb_dri2_query_version(c, kWantMajor, kWantMinor), &error);
    const bool versionOk = version != nullptr && error == nullptr && version->minor_version >= kLeastMinor;
    free(version);
    free(error);
    if (!versionOk) return failProbe(device, "xcb_dri2_query_version failed!", __LINE__);

    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (uint32_t i = 0; i < device->screen && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem <= 0 || it.data == nullptr) return failProbe(device, "get_xcb_screen failed!", __LINE__);
    const xcb_window_t root = it.data->root;

    xcb_dri2_connect_reply_t* connect =
        xcb_dri2_connect_reply(c, xcb_dri2_connect_unchecked(c, root, XCB_DRI2_DRIVER_TYPE_DRI), nullptr);
    if (connect == nullptr) return failProbe(device, "xcb_dri2_connect_unchecked failed!", __LINE__);
    const std::string deviceName(xcb_dri2_connect_device_name(connect),
                                 size_t(xcb_dri2_connect_device_name_length(connect)));
    free(connect);
    device->fd = open(deviceName.c_str(), O_RDWR | O_CLOEXEC);
    if (device->fd < 0) {
        device->fd = -1;
        return failProbe(device, "invalid fd!", __LINE__);
    }

    drm_magic_t magic = 0;
    if (drmGetMagic(device->fd, &magic) != 0) return failProbe(device, "drmGetMagic failed!", __LINE__);
    xcb_dri2_authenticate_reply_t* auth =
        xcb_dri2_authenticate_reply(c, xcb_dri2_authenticate_unchecked(c, root, magic), nullptr);
    const bool authenticated = auth != nullptr && auth->authenticated;
    free(auth);
    if (!authenticated) return failProbe(device, "DRI2Authenticate failed!", __LINE__);

    device->display_number = hasPrivateDisplayMagic(display) ? 0 : uint32_t(get_display_number(display));
    device->connection = c;
    return 0;
}

int32_t qv_window_x11_dri2::init(qvdrv_device* device) {
    auto* s = static_cast<dri2_state*>(calloc(1, sizeof(dri2_state)));
    if (s == nullptr) {
        qv_log_error("malloc failed!" QV_AT, QV_WHERE);
        return -1;
    }
    state = s;
    s->connection = device->connection;
    if (s->connection == nullptr) {
        qv_log_error("invalid connection!" QV_AT, QV_WHERE);
        return -1;
    }
    qv_log_info("x-dri2 path!\n");
    return 0;
}

int32_t qv_window_x11_dri2::deinit(qvdrv_device* device) {
    release_surfaces(device);
    dri2_state* s = stateOf(this);
    if (s == nullptr) return 0;
    if (s->connection != nullptr) {
        if (s->drawable != 0) xcb_dri2_destroy_drawable(connectionOf(s), xcb_drawable_t(s->drawable));
        collectPending(s);
    }
    for (present_slot& buffer : s->buffers) releaseBuffer(device, &buffer);
    free(s);
    state = nullptr;
    return 0;
}

int32_t qv_window_x11_dri2::get_surface_begin(qvdrv_device* device) {
    last_source = device->present.present_surface.resource;
    present_index = (present_index + 1) % 3;
    di_index = present_index + 3;
    device->present.direct_present = (device->caps & QVDRV_CAPS_DIRECT_PRESENT) != 0 ? 1 : 0;
    return 0;
}

int32_t qv_window_x11_dri2::update_drawable(qvdrv_device* device) {
    dri2_state* s = stateOf(this);
    if (device->present.field != 0) {
        if (s->bypass) qv_log_info("DRI2 present switch to non-bypass mode!\n");
        s->bypass = 0;
    } else {
        if (!s->bypass) qv_log_info("DRI2 present goes to bypass mode!\n");
        s->bypass = 1;
    }
    const uint64_t drawable = device->drawable & 0xFFFFFFFFu;
    if (drawable != s->drawable) {
        xcb_connection_t* c = connectionOf(s);
        if (s->drawable != 0) xcb_dri2_destroy_drawable(c, xcb_drawable_t(s->drawable));
        xcb_dri2_create_drawable(c, xcb_drawable_t(drawable));
        s->drawable = drawable;
        s->buffers_changed = 1;
    }
    return 0;
}

int32_t qv_window_x11_dri2::get_buffer(qvdrv_device* device) {
    dri2_state* s = stateOf(this);
    xcb_connection_t* c = connectionOf(s);
    const uint32_t attachment = XCB_DRI2_ATTACHMENT_BUFFER_BACK_LEFT;
    xcb_dri2_get_buffers_reply_t* reply = xcb_dri2_get_buffers_reply(
        c, xcb_dri2_get_buffers_unchecked(c, xcb_drawable_t(s->drawable), 1, 1, &attachment), nullptr);
    if (reply == nullptr) {
        qv_log_error("xcb_dri2_get_buffers_unchecked failed!" QV_AT, QV_WHERE);
        return -1;
    }
    if (reply->width != s->width || reply->height != s->height) {
        s->buffers_changed = 1;
        s->width = reply->width;
        s->height = reply->height;
    }
    const xcb_dri2_dri2_buffer_t* buffers = xcb_dri2_get_buffers_buffers(reply);
    if (buffers == nullptr) {
        free(reply);
        qv_log_error("xcb_dri2_get_buffers_buffers failed!" QV_AT, QV_WHERE);
        return -1;
    }
    const xcb_dri2_dri2_buffer_t* back = nullptr;
    const int count = xcb_dri2_get_buffers_buffers_length(reply);
    for (int i = 0; i < count && back == nullptr; ++i)
        if (buffers[i].attachment == XCB_DRI2_ATTACHMENT_BUFFER_BACK_LEFT) back = &buffers[i];
    if (back == nullptr) {
        free(reply);
        return -1;
    }
    qvdrv_present_state& p = device->present;
    p.buffer_width = reply->width;
    p.buffer_height = reply->height;
    p.present_format = kPresentFormat;
    p.backend_words[kWordName] = back->name;
    p.backend_words[kWordPitch] = back->pitch;
    p.backend_words[kWordBytesPerPixel] = back->cpp;
    free(reply);
    if (check_rect_for_present(this, device, int32_t(p.buffer_width), int32_t(p.buffer_height)) != 0) {
        qv_log_error("check_rect_for_present failed!" QV_AT, QV_WHERE);
        return -1;
    }
    return 0;
}

int32_t qv_window_x11_dri2::create_resource_with_buffer(qvdrv_device* device, present_slot* slot) {
    if (slot->surface.resource != nullptr) releaseBuffer(device, slot);
    const qvdrv_present_state& p = device->present;
    qvdrv_surface_param param{};
    param.import_kind = kImportByName;
    param.name = p.backend_words[kWordName];
    param.buffer_pitch = p.backend_words[kWordPitch];
    param.bytes_per_pixel = p.backend_words[kWordBytesPerPixel];
    param.buffer_width = p.buffer_width;
    param.buffer_height = p.buffer_height;
    param.buffer_format = p.present_format;
    const int32_t status = wrap_qvdrv_surface(device, &param);
    if (status != 0) {
        qv_log_error("wrap_qvdrv_surface failed!" QV_AT, QV_WHERE);
        return status;
    }
    for (int i = 0; i < 3; ++i) slot->backend_words[i] = p.backend_words[i];
    slot->surface = param.surface;
    slot->import_handle = param.handle;
    return 0;
}

int32_t qv_window_x11_dri2::present_surface_blt_to_buffer(qvdrv_device* device) {
    dri2_state* s = stateOf(this);
    const qvdrv_present_state& p = device->present;
    const uint32_t name = p.backend_words[kWordName];
    present_slot* target = nullptr;
    for (present_slot& b : s->buffers)
        if (target == nullptr && b.surface.resource != nullptr && b.backend_words[kWordName] == name) target = &b;
    if (target == nullptr) {
        for (present_slot& b : s->buffers) {
            if (target != nullptr) break;
            if (b.surface.resource == nullptr || b.surface.width != p.buffer_width ||
                b.surface.height != p.buffer_height)
                target = &b;
        }
        if (target == nullptr) {
            qv_log_info("not found select, please check param buffer init !\n");
            for (int i = 0; i < 3; ++i) {
                const present_slot& b = s->buffers[i];
                qv_log_info(
                    "%s param->buffer[%d]:resourc=0x%x, name=%d, size(%d x %d); displayinfo:name(%d), size(%d "
                    "x %d)!\n",
                    "present_surface_blt_to_buffer", i, uint32_t(reinterpret_cast<uintptr_t>(b.surface.resource)),
                    b.backend_words[kWordName], b.surface.width, b.surface.height, name, p.buffer_width,
                    p.buffer_height);
            }
            target = &s->buffers[0];
        }
        if (create_resource_with_buffer(device, target) != 0) {
            qv_log_error("create_resource_with_buffer failed!" QV_AT, QV_WHERE);
            return -1;
        }
    }
    qvdrv_vpp_blt blt{};
    blt.vpp_device = device->present_vpp;
    blt.src = current ? current->surface.resource : nullptr;
    blt.src_format = current ? current->surface.format : 0;
    // A frame goes straight from the client's surface; a field was made
    // into a present slot, whose picture covers the destination rectangle
    // (the slot is that size), never the source's.
    const qvdrv_rect& shown = s->bypass ? p.src_rect : p.dst_rect;
    blt.src_rect = {0, shown.right, 0, shown.bottom};
    blt.dst = target->surface.resource;
    blt.dst_format = target->surface.format;
    blt.dst_rect = {0, int32_t(target->surface.width), 0, int32_t(target->surface.height)};
    blt.op = QVDRV_VPP_BLIT;
    const int32_t status = execute_video_process_device(device, &blt);
    if (status != 0) {
        qv_log_error("execute_video_process_device failed!" QV_AT, QV_WHERE);
        return status;
    }
    return 0;
}

int32_t qv_window_x11_dri2::swap_buffer(qvdrv_device*) {
    dri2_state* s = stateOf(this);
    xcb_connection_t* c = connectionOf(s);
    collectPending(s);
    const auto drawable = xcb_drawable_t(s->drawable);
    s->swap_cookie = xcb_dri2_swap_buffers_unchecked(c, drawable, 0, 0, 0, 0, 0, 0).sequence;
    s->wait_sbc_cookie = xcb_dri2_wait_sbc_unchecked(c, drawable, 0, 0).sequence;
    const uint32_t attachment = XCB_DRI2_ATTACHMENT_BUFFER_BACK_LEFT;
    s->get_buffers_cookie = xcb_dri2_get_buffers_unchecked(c, drawable, 1, 1, &attachment).sequence;
    s->pending = 1;
    return 0;
}

int32_t qv_window_x11_dri2::present(qvdrv_device* device) {
    int32_t status = update_drawable(device);
    if (status != 0) {
        qv_log_error("update_drawable failed!" QV_AT, "present", __LINE__);
        return status;
    }
    status = get_buffer(device);
    if (status != 0) {
        qv_log_error("get_buffer failed!" QV_AT, "present", __LINE__);
        return status;
    }
    dri2_state* s = stateOf(this);
    if (s->bypass) {
        s->direct.surface = device->present.present_surface;
        current = &s->direct;
    } else {
        status = prepare_surface_for_present(this, device);
        if (status != 0) {
            qv_log_error("prepare_surface_for_present failed" QV_AT, "present", __LINE__);
            return status;
        }
    }
    status = present_surface_blt_to_buffer(device);
    if (status != 0) {
        qv_log_error("present_surface_blt_to_buffer failed!" QV_AT, "present", __LINE__);
        return status;
    }
    status = swap_buffer(device);
    if (status != 0) {
        qv_log_error("swap_buffer failed!" QV_AT, "present", __LINE__);
        return status;
    }
    return 0;
}
