// The decode engine of the simulated GPU's video cores (engines 7 and 8).
//
// A decode submission is read as the chip reads it: the codec kind in
// register 3 of unit 0, the picture descriptor the engine start of unit 0
// names (its parameter address), the slice fetches (bitstream address and
// byte count), and the memory writes that put allocation addresses into the
// descriptor before the engine starts (each a destination and a value
// address, both patched). The codec then rebuilds the picture's stream in
// its standard syntax from those words, decodes it with a public library
// and writes the picture into the output surface the descriptor names.
//
// A word that cannot be rebuilt, a fetch outside its allocation or a
// rebuilt stream the library refuses stops the picture: the output surface
// is left as it was, the message (naming the field) goes into the
// execution record and to standard error, and the submission is marked
// partial, which the simulated kernel counts as a fault of its context.
// What the engine cannot write yet (VideoFault::engineLimit) leaves the
// surface as it was with the note "simgpu: ...: picture not decoded: ...".
//
// The engine is on unless VANTA_SIM_VIDEO=0 was in the environment when the
// library loaded: off, decode submissions are accepted and summarised but
// write no pixel (for timing the drivers alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/kinterface/sim_2d_engine.h"

namespace simgpu {

struct Submission;

// Memory the engine reads or writes: host bytes of an allocation from an
// address on, the bytes left in the allocation and the address's offset
// into it (so bytes - offset is the allocation's first byte).
struct VideoSpan {
    uint8_t* bytes = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    uint8_t* base() const { return bytes - offset; }
};

// Resolves the patched address at command word `word`; false when none.
using SimVideoAddressAt = std::function<bool(size_t word, VideoSpan* out)>;

// What a decode submission hands the engine.
struct VideoDecodeJob {
    uint32_t kind = ~0u;   // register 3 of unit 0
    VideoSpan descriptor;  // the first engine start's parameter address
    // Every engine start of unit 0, in command order: its parameter
    // address and its program (context) address.
    struct Start {
        VideoSpan parameters;
        VideoSpan program;
    };
    std::vector<Start> starts;
    struct Fetch {
        VideoSpan at;
        uint32_t bytes = 0;
    };
    std::vector<Fetch> fetches;  // in command order
    // The allocation addresses the submission's memory writes put into
    // memory (the descriptor's address words), by the host address of the
    // word written.
    std::map<const uint8_t*, VideoSpan> addressWrites;
    // Every address write in command order (a word written twice keeps
    // both, the later one in addressWrites).
    std::vector<std::pair<const uint8_t*, VideoSpan>> addressWriteOrder;

    // The address the submission wrote into word `word` of the descriptor;
    // false when none was written there.
    bool descriptorAddress(uint32_t word, VideoSpan* out) const {
        if (!descriptor.bytes || uint64_t(word) * 4 + 8 > descriptor.size) return false;
        return addressAt(descriptor.bytes + size_t(word) * 4, out);
    }
    // The address the submission wrote at host address `where`.
    bool addressAt(const uint8_t* where, VideoSpan* out) const {
        const auto it = addressWrites.find(where);
        if (it == addressWrites.end()) return false;
        *out = it->second;
        return true;
    }
    int fd = -1;  // the device descriptor the submission came through
};

// Why a picture stopped; empty while it runs. A fault is the driver's (a
// word that cannot be rebuilt); a limit is the engine's own (a layout it
// does not write yet): that picture is left undecoded with a note on
// standard error, and the submission is not marked.
struct VideoFault {
    std::string message;
    bool limit = false;
    bool operator()(const std::string& text) {
        if (message.empty()) message = text;
        return false;
    }
    bool engineLimit(const std::string& text) {
        if (message.empty()) message = text, limit = true;
        return false;
    }
};

// The word of the driver's the tests break on purpose
// (VANTA_SIM_VIDEO_BREAK, read when the library loads; each codec says
// what its names break); "" when none, cleared once done.
std::string& videoInjectedBreak();

// Carries out the decode work of a video engine submission. Under the
// state lock.
void runVideoDecode(Submission& sub, const SimVideoAddressAt& resolve);

// The JPEG baseline decode of one picture (sim_video_jpeg.cpp). False with
// the fault's message when the picture stopped.
bool decodeJpegPicture(const VideoDecodeJob& job, VideoFault& fault);

// The H.264 and MPEG-2 decodes of one picture (sim_video_h264.cpp,
// sim_video_mpeg2.cpp).
bool decodeH264Picture(const VideoDecodeJob& job, VideoFault& fault);
bool decodeMpeg2Picture(const VideoDecodeJob& job, VideoFault& fault);
// The HEVC and MPEG-4 part 2 decodes of one picture (sim_video_hevc.cpp,
// sim_video_mpeg4.cpp).
bool decodeHevcPicture(const VideoDecodeJob& job, VideoFault& fault);
bool decodeMpeg4Picture(const VideoDecodeJob& job, VideoFault& fault);
// The H.264 encode of one picture (sim_video_encode.cpp): intra pictures
// as I_PCM macroblocks, predicted ones as skipped macroblocks.
bool encodeH264Picture(const VideoDecodeJob& job, VideoFault& fault);
// A job of the kind the HEVC encoder and the encoders' rate control share
// (sim_video_encode.cpp), told apart by its parameter block: a
// rate-control job passes, an HEVC picture's slices are coded behind the
// driver's NAL header (sim_video_hevc_encode.h).
bool runHevcEncodeOrRateControl(const VideoDecodeJob& job, VideoFault& fault);
// The JPEG baseline encode of one picture (sim_video_jpeg.cpp): the
// entropy-coded scan behind the output's header, its byte count in the
// output's first word.
bool encodeJpegPicture(const VideoDecodeJob& job, VideoFault& fault);

// Raster position of each step of the 8x8 zig-zag scan, the order of a
// quantiser matrix in the MPEG-2 and MPEG-4 part 2 headers.
inline constexpr uint8_t kVideoZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The order counts of the picture the engine last wrote into a surface
// (by its allocation's first byte), for the reference checks of later
// pictures: each field's count, and which fields were written.
struct VideoPictureRecord {
    int32_t order[2] = {};
    bool written[2] = {};
    uint64_t size = 0;  // of the allocation, so a reused address is told apart
};
VideoPictureRecord* videoPictureRecord(const uint8_t* surface, uint64_t size, bool create);

// Writes 8-bit planes into an NV12 output surface of `width` x `height`
// luma samples (rows a pitch of whole 256 bytes apart, the chroma rows
// below the luma rows; or, tiled, in the video tiles), or planes of more
// bits (two-byte samples) into a linear P010 surface likewise laid out.
// `field` 0 writes every row, 1 the top field's rows only, 2 the bottom
// field's. False with the fault when the surface is too small.
struct VideoPlanes {
    const uint8_t* plane[3] = {};    // Y, U, V (U and V null: grey)
    size_t pitch[3] = {};            // in bytes
    uint32_t width = 0, height = 0;  // of the luma plane; chroma is half each way
    uint32_t depth = 8;              // bits a sample; above 8, two-byte samples
};
bool writeNv12Surface(const VideoSpan& target, uint32_t width, uint32_t height, bool tiled, const VideoPlanes& planes,
                      uint32_t field, const char* what, VideoFault& fault);

}  // namespace simgpu
