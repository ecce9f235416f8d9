// The VA driver's decode convertor of one codec on the application's
// buffers: H.264 (va_h264_convert), HEVC (va_hevc_convert, built with
// VA_CONVERT_HEVC), MPEG-2 (va_mpeg2_convert, VA_CONVERT_MPEG2), MPEG-4
// part 2 (va_mpeg4_convert, VA_CONVERT_MPEG4: the picture's data is also
// scanned for VOP times and video packets), VC-1
// advanced profile (va_vc1_convert, VA_CONVERT_VC1) or JPEG baseline
// (va_jpeg_convert, VA_CONVERT_JPEG). A picture parameter buffer, a matrix
// buffer, for JPEG a Huffman table buffer, a slice parameter array and the
// slice data, each exactly as long as the input makes it, are handed to a
// decode context of a VA 1.x display or of a display from before VA 1.0 as
// vaRenderPicture hands them on, then the end of the picture up to the run
// of the codec device (the slice data copies into the bitstream allocation).
// The displays, their surfaces and contexts live on the simulated GPU for the
// whole run, as an application's do.
//
// Every picture is converted twice. H.264 and HEVC pictures must not depend
// on what the one before left behind, so both runs give the same statuses
// and the same records; the other codecs carry field order and component
// state from picture to picture, so only their statuses must agree. No
// record grows past its block. An H.264 or HEVC picture that ends converted
// has its slices inside the bitstream it wrote, in order, each on a 128-byte
// boundary (H.264) or right behind the one before (HEVC).
//
// Input: a 12-byte head (14 for JPEG), then the buffers in this order, each
// cut short where the input ends.
//   0     bit 0: the display from before VA 1.0; bit 1: a matrix buffer
//   1     render target: index into the display's surfaces (past them: an
//         id no surface has)
//   2-3   slice parameter elements (num_elements), little-endian
//   4-5   picture parameter bytes (0: no such buffer)
//   6-7   matrix bytes
//   8-9   slice parameter bytes (0: no such buffer)
//   10-11 how often the slice parameter buffer is rendered (0 and 1: once),
//         as by an application that sends one per slice; many of them pass
//         the slice record's room and the picture's slice limit
//   12-13 JPEG only: Huffman table bytes (0: no such buffer)
//   then the slice data: the rest of the input (none: no such buffer)
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <va/va.h>
#include <va/va_backend.h>
#include <va/va_backend_vpp.h>
#include <va/va_drmcommon.h>

#include "Server/vpm/common/qv_log.h"
#include "Linux/video/va/va_context.h"
#include "Linux/video/va/va_convertor.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_dxva_h264.h"
#include "core/services/chip_ids.h"

extern "C" VAStatus __vaDriverInit_1_0(VADriverContextP ctx);
extern "C" VAStatus __vaDriverInit_0_39(VADriverContextP ctx);

namespace {

// kSliceEntries: the slice record holds the 10-byte entries of H.264 and
// HEVC, whose places in the bitstream are checked.
#if defined(VA_CONVERT_HEVC)
constexpr VAProfile kProfile = VAProfileHEVCMain;
constexpr uint32_t kSliceAlignment = 1;
constexpr bool kSliceEntries = true;
constexpr const char* kName = "va_hevc_convert";
#elif defined(VA_CONVERT_MPEG2)
constexpr VAProfile kProfile = VAProfileMPEG2Main;
constexpr uint32_t kSliceAlignment = QV_BITS_ALIGNMENT;
constexpr bool kSliceEntries = false;
constexpr const char* kName = "va_mpeg2_convert";
#elif defined(VA_CONVERT_MPEG4)
constexpr VAProfile kProfile = VAProfileMPEG4AdvancedSimple;
constexpr uint32_t kSliceAlignment = 1;
constexpr bool kSliceEntries = false;
constexpr const char* kName = "va_mpeg4_convert";
#elif defined(VA_CONVERT_VC1)
constexpr VAProfile kProfile = VAProfileVC1Advanced;
constexpr uint32_t kSliceAlignment = QV_BITS_ALIGNMENT;
constexpr bool kSliceEntries = false;
constexpr const char* kName = "va_vc1_convert";
#elif defined(VA_CONVERT_JPEG)
constexpr VAProfile kProfile = VAProfileJPEGBaseline;
constexpr uint32_t kSliceAlignment = 1;
constexpr bool kSliceEntries = false;
constexpr const char* kName = "va_jpeg_convert";
#else
constexpr VAProfile kProfile = VAProfileH264High;
constexpr uint32_t kSliceAlignment = QV_BITS_ALIGNMENT;
constexpr bool kSliceEntries = true;
constexpr const char* kName = "va_h264_convert";
#endif
constexpr bool kJpeg = kProfile == VAProfileJPEGBaseline;

constexpr size_t kHead = kJpeg ? 14 : 12;
// The surfaces ffmpeg makes for the seeds' streams, created first so that
// their ids are those the seeds name. All of one size: a target of another
// size would make the context a new codec device, whose allocations would
// cost more than the conversion.
constexpr int kWidth = 176, kHeight = 144;
constexpr int kSurfaces = 20;

// Record positions in a decode context's array.
constexpr int kBits = 0, kPfmt = 1, kSlct = 2, kIvqm = 3;

// A display as libva builds it for a DRM render node, with one decode
// context over its surfaces.
struct Display {
    VADriverContext ctx{};
    VADriverVTable vtable{};
    VADriverVTableVPP vpp{};
    drm_state drm{};
    VASurfaceID surfaces[kSurfaces]{};
    VAContextID context = 0;

    bool open(const std::string& node, VAStatus (*init)(VADriverContextP)) {
        ctx.vtable = &vtable;
        ctx.vtable_vpp = &vpp;
        ctx.display_type = VA_DISPLAY_DRM;
        drm.fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        ctx.drm_state = &drm;
        if (drm.fd < 0 || init(&ctx) != VA_STATUS_SUCCESS) return false;
        VAConfigID config;
        if (vtable.vaCreateConfig(&ctx, kProfile, VAEntrypointVLD, nullptr, 0, &config) != 0) return false;
        if (vtable.vaCreateSurfaces(&ctx, kWidth, kHeight, VA_RT_FORMAT_YUV420, kSurfaces, surfaces) != 0) return false;
        return vtable.vaCreateContext(&ctx, config, kWidth, kHeight, VA_PROGRESSIVE, surfaces, kSurfaces, &context) ==
               0;
    }

    va_context* decodeContext() {
        return reinterpret_cast<va_context*>(
            qv_object_lookup(static_cast<qv_driver_data*>(ctx.pDriverData), QV_OBJECT_CONTEXT, int32_t(context)));
    }
};

Display* gDisplays[2];  // VA 1.x, before VA 1.0

void fail(const char* what) {
    fprintf(stderr, "%s: %s\n", kName, what);
    abort();
}

// A node file of our own that the drm shim takes for the simulated video
// device's render node.
std::string makeNode() {
    char dir[] = "/tmp/va_decode_convert.XXXXXX";
    if (mkdtemp(dir) == nullptr) fail("no scratch folder");
    const std::string node = std::string(dir) + "/renderD128";
    const int fd = ::open(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) fail("no node file");
    close(fd);
    return node;
}

// One VA buffer as the driver keeps it, its storage exactly the given bytes,
// and how often it is rendered.
struct Buffer {
    qv_buffer_object object{};
    std::vector<uint8_t> bytes;
    uint32_t renders;

    Buffer(uint32_t type, const uint8_t* data, size_t length, uint32_t elements, uint32_t times)
        : bytes(data, data + length), renders(times) {
        object.type = type;
        object.num_elements = elements;
        object.max_elements = elements;
        object.size = elements != 0 ? uint32_t(length / elements) : uint32_t(length);
        object.data_size = int32_t(length);
        object.capacity = int32_t(length);
        object.data = bytes.data();
    }
    // Moved into the input's list: the storage moves along, data stays valid.
    Buffer(Buffer&&) noexcept = default;
};

struct Input {
    bool before10 = false;
    uint32_t target = 0;
    std::vector<Buffer> buffers;
};

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

Input parse(const uint8_t* data, size_t size) {
    Input in;
    uint8_t head[14] = {};
    memcpy(head, data, size < kHead ? size : kHead);
    size_t at = size < kHead ? size : kHead;
    in.before10 = head[0] & 1;
    const bool matrix = head[0] & 2;
    in.target = head[1];
    const uint32_t elements = le16(head + 2);
    // vaCreateBuffer refuses empty buffers: an empty one is left out.
    in.buffers.reserve(5);
    auto take = [&](uint32_t type, size_t wanted, uint32_t count, uint32_t renders) {
        const size_t length = wanted < size - at ? wanted : size - at;
        if (length != 0) in.buffers.emplace_back(type, data + at, length, count, renders);
        at += length;
    };
    take(VAPictureParameterBufferType, le16(head + 4), 1, 1);
    if (matrix) take(VAIQMatrixBufferType, le16(head + 6), 1, 1);
    if (kJpeg) take(VAHuffmanTableBufferType, le16(head + 12), 1, 1);
    const uint32_t sliceRenders = le16(head + 10);
    take(VASliceParameterBufferType, le16(head + 8), elements, sliceRenders > 1 ? sliceRenders : 1);
    take(VASliceDataBufferType, size - at, 1, 1);
    return in;
}

// What a picture left: the status of each step and the records.
struct Outcome {
    VAStatus begin = 0;
    std::vector<int32_t> render;
    int32_t end = 0;
    std::vector<uint8_t> pfmt, slct, ivqm;
    uint32_t bits = 0;

    bool operator==(const Outcome& o) const {
        if (begin != o.begin || render != o.render || end != o.end) return false;
        return !kSliceEntries || (pfmt == o.pfmt && slct == o.slct && ivqm == o.ivqm && bits == o.bits);
    }
};

std::vector<uint8_t> record(va_context* c, int index) {
    const DecodeBufferDesc& d = c->codec_buffers->descs[index];
    if (d.data == nullptr) return {};
    if (d.size > c->codec_buffers->capacity[index]) fail("a record grew past its block");
    const auto* p = static_cast<const uint8_t*>(d.data);
    return std::vector<uint8_t>(p, p + d.size);
}

// The slices of a converted picture lie in the bitstream it wrote, in
// order, each on its boundary (both codecs' slice entries are 10 bytes:
// location, bytes, a zero word).
void checkSlices(va_context* c, const Outcome& out) {
    const uint32_t bits = c->codec_buffers->descs[kBits].size;
    const size_t count = out.slct.size() / sizeof(DXVA_Slice_H264_Short);
    uint64_t previousEnd = 0;
    for (size_t i = 0; i < count; ++i) {
        DXVA_Slice_H264_Short s;
        memcpy(&s, out.slct.data() + i * sizeof s, sizeof s);
        if (s.BSNALunitDataLocation % kSliceAlignment != 0) fail("a slice off its boundary");
        if (kSliceAlignment == 1 && s.BSNALunitDataLocation != previousEnd) fail("a gap before a slice");
        if (s.BSNALunitDataLocation < previousEnd) fail("slices overlap");
        previousEnd = uint64_t(s.BSNALunitDataLocation) + s.SliceBytesInBuffer;
        if (previousEnd > bits) fail("a slice past the bitstream written");
    }
}

// One picture: begin, render each buffer until one fails (the application
// still ends the picture, as ffmpeg does), then the end step as
// end_picture_va_context takes it before the codec device runs.
Outcome picture(Display& d, Input& in) {
    Outcome out;
    const uint32_t target = in.target < kSurfaces ? d.surfaces[in.target] : VA_INVALID_SURFACE - in.target;
    out.begin = d.vtable.vaBeginPicture(&d.ctx, d.context, target);
    va_context* c = d.decodeContext();
    if (c == nullptr) fail("the decode context went away");
    if (out.begin == VA_STATUS_SUCCESS) {
        for (Buffer& b : in.buffers) {
            int32_t status = 0;
            for (uint32_t r = 0; r < b.renders && status == 0; ++r) status = render_picture_va_context(c, &b.object);
            out.render.push_back(status);
            if (status != 0) break;
        }
    }
    VPMConvertor* convertor = c->codec_buffers->convertor;
    out.end = convertor->slice_count > c->codec_buffers->slice_limit ? -1 : convertor->EndPicture(c);
    out.pfmt = record(c, kPfmt);
    out.slct = record(c, kSlct);
    out.ivqm = record(c, kIvqm);
    out.bits = c->codec_buffers->descs[kBits].size;
    if (kSliceEntries && out.end == 0) checkSlices(c, out);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char devices[64];
    snprintf(devices, sizeof devices, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6);
    setenv("VANTA_SIM_DRM_DEVICES", devices, 1);
    const std::string node = makeNode();
    gDisplays[0] = new Display;
    gDisplays[1] = new Display;
    if (!gDisplays[0]->open(node, __vaDriverInit_1_0) || !gDisplays[1]->open(node, __vaDriverInit_0_39))
        fail("no display on the simulated GPU");
    unlink(node.c_str());
    rmdir(node.substr(0, node.rfind('/')).c_str());
    qv_log_level = QV_LOG_BOUND_ERROR + 1;  // the driver's failure messages would drown the fuzzer's
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in = parse(data, size);
    Display& d = *gDisplays[in.before10 ? 1 : 0];
    const Outcome first = picture(d, in);
    const Outcome again = picture(d, in);
    if (!(first == again)) fail("the same picture converted twice came out differently");
    return 0;
}
