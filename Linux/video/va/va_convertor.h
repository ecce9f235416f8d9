// Convertors: each VA context owns one, and it turns the VA parameter and
// data buffers of a picture into the typed device buffer records the
// decode and encode devices read. The root class holds what all codecs
// share: the picture's macroblock geometry, the bitstream copies into the
// codec device's bitstream allocation (start codes and 128-byte padding are
// the codec's business), the staging buffer of codecs that collect a
// picture's slice data first, and the binding of the picture's surfaces to
// the codec device.
#pragma once

#include <cstdint>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_bit_writer.h"

struct va_context;
struct qv_buffer_object;
struct qv_surface_object;
class RateControl;

constexpr int32_t QV_SURFACE_SET_ENTRIES = 18;
constexpr uint32_t QV_BITS_ALIGNMENT = 128;

// Roles of a surface bound to a codec device.
enum : int32_t {
    QV_ROLE_TARGET = 0,  // the decode target or the encoder's reconstructed picture
    QV_ROLE_REFERENCE = 1,
    QV_ROLE_CODED = 3,  // the coded buffer of an encode picture
};

// The surfaces of one picture, built on the stack by ConvertPFMT.
struct CodecSurfaceSet {
    int32_t field_order;  // 0 progressive, 1 top field (first), 2 bottom field (first)
    int32_t check_surface;
    struct Entry {
        int32_t role;
        int32_t index;
        int32_t bound;  // out
        qv_surface_object* surface;
    } entries[QV_SURFACE_SET_ENTRIES];
    qvdrv_surface_param check;  // the render target's re-check
    va_context* context;
};

// The bit reader the codecs parse headers with.
struct QvBitReader {
    const uint8_t* start;
    const uint8_t* end;
    uint32_t bitCount;
    uint32_t bitPosition;
};

class VPMConvertor {
public:
    VPMConvertor();
    virtual ~VPMConvertor();
    VPMConvertor(const VPMConvertor&) = delete;
    VPMConvertor& operator=(const VPMConvertor&) = delete;

    virtual int32_t Reserved() { return 0; }
    virtual int32_t BeginPicture(va_context*) { return 0; }
    virtual int32_t EndPicture(va_context*) { return 0; }
    virtual int32_t ConvertBITS(va_context*, qv_buffer_object*) { return 0; }
    virtual int32_t ConvertPFMT(va_context*, qv_buffer_object*) { return 0; }
    virtual int32_t ConvertSLCT(va_context*, qv_buffer_object*) { return 0; }
    virtual int32_t ConvertIVQM(va_context*, qv_buffer_object*) { return 0; }
    virtual int32_t ConvertEPHD(va_context*, qv_buffer_object*) { return 0; }
    virtual int32_t ConvertEPHP(va_context*, qv_buffer_object*) { return 0; }

    int32_t PrepareCodec(CodecSurfaceSet* set);
    static int32_t SetRenderTarget(CodecSurfaceSet* set);
    // The surface of a VA surface id; null for VA_INVALID_SURFACE or an
    // unknown id.
    static qv_surface_object* SurfaceOf(va_context* context, uint32_t id);
    // The application's picture parameters copied into *params (bytes
    // long): 0, or -1 after logging a missing or short buffer.
    static int32_t ReadPictureParameters(const qv_buffer_object* buffer, void* params, size_t bytes);
    // The picture's render target; null after logging.
    static qv_surface_object* PictureTarget(va_context* context);
    int32_t CopyBits(va_context* context, const void* bytes, uint32_t length);
    int32_t CopyBitsZeroAlign(va_context* context, uint32_t alignment);
    int32_t CopyBitsEnd(va_context* context);
    int32_t CopyBitsToTemp(qv_buffer_object* buffer);
    // Encode pictures: the surface to encode from, the context's render
    // target itself when the engine reads its layout, else an internal NV12
    // copy of it (five used in turn); null after logging.
    qvdrv_surface* GetEncoderRT(va_context* context);
    // Binds an encode picture's coded buffer to the codec device (the
    // device writes the slice data into it). 0, or -1 after logging.
    static int32_t BindCodedBuffer(va_context* context, qv_buffer_object* coded);
    // Encode pictures: PrepareCodec for the picture's surfaces, then the
    // coded buffer bound to the codec device, which the buffer records. 0,
    // or the failing status after logging.
    int32_t PrepareEncode(CodecSurfaceSet* set, qv_buffer_object* coded);
    // Moves one slice collected in the staging buffer into the bitstream,
    // behind a start code unless it begins with one, then pads the
    // bitstream with zeros to a multiple of alignment (1: no padding). The
    // slice lies at *cursor plus *location (its VA offset) and *bytes long;
    // *location and *bytes become its place in the bitstream, start code
    // included, and *cursor moves past it. 0, or -1 after logging.
    int32_t WriteCollectedSlice(va_context* context, uint32_t* location, uint32_t* bytes, uint64_t* cursor,
                                uint32_t alignment, bool hevc);

    int32_t intra_period = 30;
    int32_t frame_in_period = 0;
    int32_t period_state = 0;
    int32_t width_mbs = 0, height_mbs = 0, mb_count = 0;
    int32_t mb_address_bits = 0;
    int32_t slice_count = 0;
    int32_t bits_written = 0;
    int32_t reserved_word = 0;
    int32_t collect_bits = 0;
    int32_t max_width = 3840, max_height = 2160;
    // The size and render-target count the codec device was made for.
    uint32_t codec_width = 0, codec_height = 0, codec_targets = 0;
    uint8_t* staging = nullptr;
    void* bits_cpu = nullptr;
    uint32_t staging_capacity = 0, staging_length = 0;
    QvBitReader reader{};
    // Encoders: the stream headers' writer and the rate-control parameters
    // (made by the first misc-parameter buffer).
    BitWriter writer;
    RateControl* rate_control = nullptr;
};

// Binds one entry of a surface set to the context's codec device.
int32_t qv_bind_surface_entry(va_context* context, CodecSurfaceSet::Entry* entry);
