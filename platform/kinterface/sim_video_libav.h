// The decode engine's use of Debian's libavcodec (sim_video_decode.h): one
// decoder for each decode device of a codec, told apart by the device's
// program allocation, fed the device's pictures in submission order.
//
// The library is opened when the first picture of such a codec comes (and
// stays open): the simulated GPU lies under every GL and OpenCL program as
// well, which need not load a video library and everything it brings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kinterface/sim_video_decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace simgpu {

struct LibavDecoder {
    AVCodecContext* context = nullptr;
    AVFrame* current = nullptr;  // the frame the library asked a buffer for last
    AVFrame* output = nullptr;
    AVPacket* packet = nullptr;
    uint64_t buffers = 0;  // buffers asked for
    uint64_t lastUse = 0;  // when a picture last came

    // What the codecs keep of the stream between pictures.
    bool mbAdaptive = false;              // H.264: the sequence's adaptive frame/field flag
    std::vector<const uint8_t*> anchors;  // MPEG-2: surfaces of the I and P frames, in decode order
    int progressive = -1;                 // MPEG-2: the sequence's progressive_sequence, once chosen
    // HEVC: the pictures the library keeps for reference while the engine
    // writes the slices' reference sets itself (their surfaces and order
    // counts); known from an IDR picture on.
    struct Held {
        const uint8_t* surface = nullptr;
        uint64_t size = 0;
        int32_t order = 0;
    };
    std::vector<Held> held;
    bool heldKnown = false;
    // MPEG-4 part 2: the last layer header written, the seconds the
    // anchors have advanced the clock, and the library's frame time (the
    // first B-VOP's distance after the layer header; 0 before it).
    std::vector<uint8_t> mpeg4Layer;
    uint32_t mpeg4Seconds = 0;
    int64_t mpeg4FrameTime = 0;

    ~LibavDecoder();
};

// The decoder of the device; null with the reason when the library or the
// codec cannot be had.
LibavDecoder* libavDecoder(AVCodecID codec, int fd, const uint8_t* program, std::string* why);

// Decodes one picture's stream (whole access units; padding is added
// here). True when the library took it; `newBuffer` tells whether the
// picture got a frame of its own (a second field is decoded into its first
// field's). The picture is in `current`.
bool libavDecode(LibavDecoder* d, std::vector<uint8_t> stream, bool* newBuffer, std::string* why);

// The planes of a decoded frame, for writeNv12Surface (8 bits a sample).
VideoPlanes libavPlanes(const AVFrame* frame);

}  // namespace simgpu
