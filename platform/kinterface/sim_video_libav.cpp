// The decode engine's libavcodec decoders (sim_video_libav.h).
#include "platform/kinterface/sim_video_libav.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <tuple>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace simgpu {

namespace {

// The library's entry points, looked up when it is first needed.
struct Libav {
    const AVCodec* (*findDecoder)(enum AVCodecID);
    AVCodecContext* (*allocContext)(const AVCodec*);
    int (*open)(AVCodecContext*, const AVCodec*, AVDictionary**);
    void (*freeContext)(AVCodecContext**);
    int (*sendPacket)(AVCodecContext*, const AVPacket*);
    int (*receiveFrame)(AVCodecContext*, AVFrame*);
    int (*defaultGetBuffer)(AVCodecContext*, AVFrame*, int);
    AVPacket* (*packetAlloc)();
    void (*packetFree)(AVPacket**);
    AVFrame* (*frameAlloc)();
    void (*frameFree)(AVFrame**);
    void (*frameUnref)(AVFrame*);
    int (*frameRef)(AVFrame*, const AVFrame*);
    int (*strerror)(int, char*, size_t);
    bool ok = false;
    std::string why;
};

template <class F>
bool bind(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(dlsym(library, name));
    return *out != nullptr;
}

const Libav& libav() {
    static const Libav l = [] {
        Libav x{};
        // The versions of the headers the engine was built against.
        void* codec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_GLOBAL);
        void* util = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_GLOBAL);
        if (!codec || !util) {
            x.why = std::string("libavcodec could not be opened: ") + dlerror();
            return x;
        }
        x.ok = bind(codec, "avcodec_find_decoder", &x.findDecoder) &&
               bind(codec, "avcodec_alloc_context3", &x.allocContext) && bind(codec, "avcodec_open2", &x.open) &&
               bind(codec, "avcodec_free_context", &x.freeContext) &&
               bind(codec, "avcodec_send_packet", &x.sendPacket) &&
               bind(codec, "avcodec_receive_frame", &x.receiveFrame) &&
               bind(codec, "avcodec_default_get_buffer2", &x.defaultGetBuffer) &&
               bind(codec, "av_packet_alloc", &x.packetAlloc) && bind(codec, "av_packet_free", &x.packetFree) &&
               bind(util, "av_frame_alloc", &x.frameAlloc) && bind(util, "av_frame_free", &x.frameFree) &&
               bind(util, "av_frame_unref", &x.frameUnref) && bind(util, "av_frame_ref", &x.frameRef) &&
               bind(util, "av_strerror", &x.strerror);
        if (!x.ok) x.why = "libavcodec lacks an entry point the engine uses";
        return x;
    }();
    return l;
}

std::string errorText(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    libav().strerror(status, text, sizeof text);
    return text;
}

int getBuffer(AVCodecContext* c, AVFrame* frame, int flags) {
    const Libav& l = libav();
    const int status = l.defaultGetBuffer(c, frame, flags);
    if (status >= 0) {
        auto* d = static_cast<LibavDecoder*>(c->opaque);
        l.frameUnref(d->current);
        if (l.frameRef(d->current, frame) >= 0) ++d->buffers;
    }
    return status;
}

void drain(LibavDecoder* d) {
    while (libav().receiveFrame(d->context, d->output) >= 0) libav().frameUnref(d->output);
}

}  // namespace

LibavDecoder::~LibavDecoder() {
    const Libav& l = libav();
    if (!l.ok) return;
    l.frameFree(&current);
    l.frameFree(&output);
    l.packetFree(&packet);
    l.freeContext(&context);
}

LibavDecoder* libavDecoder(AVCodecID id, int fd, const uint8_t* program, std::string* why) {
    static std::map<std::tuple<int, int, const uint8_t*>, std::unique_ptr<LibavDecoder>> decoders;
    const Libav& l = libav();
    if (!l.ok) {
        *why = l.why;
        return nullptr;
    }
    // A device that is gone leaves its decoder behind (the engine is not
    // told): past this many, the one unused longest goes.
    constexpr size_t kKept = 16;
    static uint64_t uses = 0;
    auto& slot = decoders[{int(id), fd, program}];
    if (slot) {
        slot->lastUse = ++uses;
        return slot.get();
    }
    if (decoders.size() > kKept) {
        auto oldest = decoders.end();
        for (auto it = decoders.begin(); it != decoders.end(); ++it)
            if (it->second && (oldest == decoders.end() || it->second->lastUse < oldest->second->lastUse)) oldest = it;
        if (oldest != decoders.end()) decoders.erase(oldest);
    }
    auto& fresh = decoders[{int(id), fd, program}];
    auto d = std::make_unique<LibavDecoder>();
    const AVCodec* codec = l.findDecoder(id);
    if (!codec) {
        *why = "libavcodec has no decoder of the codec";
        return nullptr;
    }
    d->context = l.allocContext(codec);
    d->current = l.frameAlloc();
    d->output = l.frameAlloc();
    d->packet = l.packetAlloc();
    if (!d->context || !d->current || !d->output || !d->packet) {
        *why = "out of memory for the decoder";
        return nullptr;
    }
    // One thread: the picture is whole when its packet has been sent. A
    // slice the library cannot decode fails the picture instead of being
    // concealed.
    d->context->thread_count = 1;
    d->context->thread_type = 0;
    d->context->opaque = d.get();
    d->context->get_buffer2 = getBuffer;
    d->context->err_recognition = AV_EF_EXPLODE;
    const int status = l.open(d->context, codec, nullptr);
    if (status < 0) {
        *why = "the decoder did not open: " + errorText(status);
        return nullptr;
    }
    d->lastUse = ++uses;
    fresh = std::move(d);
    return fresh.get();
}

VideoPlanes libavPlanes(const AVFrame* frame) {
    VideoPlanes planes;
    for (uint32_t c = 0; c < 3; ++c) {
        planes.plane[c] = frame->data[c];
        planes.pitch[c] = size_t(frame->linesize[c]);
    }
    planes.width = uint32_t(frame->width);
    planes.height = uint32_t(frame->height);
    return planes;
}

bool libavDecode(LibavDecoder* d, std::vector<uint8_t> stream, bool* newBuffer, std::string* why) {
    const size_t payload = stream.size();
    stream.resize(payload + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    drain(d);
    const uint64_t before = d->buffers;
    d->packet->data = stream.data();
    d->packet->size = int(payload);
    const int status = libav().sendPacket(d->context, d->packet);
    d->packet->data = nullptr;
    d->packet->size = 0;
    drain(d);
    *newBuffer = d->buffers != before;
    if (status < 0) {
        *why = "the rebuilt stream was refused: " + errorText(status);
        return false;
    }
    if (!d->current->data[0]) {
        *why = "the library decoded no picture from the slices";
        return false;
    }
    return true;
}

}  // namespace simgpu
