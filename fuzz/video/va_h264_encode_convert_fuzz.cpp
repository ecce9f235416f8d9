// The VA driver's H.264 encode convertor on the application's buffers: the
// sequence, picture, slice and misc-parameter buffers of one picture (and
// any other buffer an application renders) are handed to an encode context
// of a VA 1.x display, of a VA 0.39 display or of a VA 0.33 display (each
// reads its own record layouts), then the end of the picture down to the
// encode device's submission on the simulated GPU. The displays, their
// surfaces, contexts and coded buffers live for the whole run, as an
// application's do, so a picture may lean on the sequence of an earlier one.
//
// A picture that ends encoded has its coded buffer's first segment inside
// the buffer, starting with a start code.
//
// Input: one head byte, then buffers, each a type byte (its low six bits a
// VABufferType: libva's enum holds no more), a
// 16-bit little-endian length and that many bytes, cut short where the input
// ends; at most 16 buffers.
//   head bits 0-1: the display (0: VA 1.x, 1: VA 0.39, 2 and 3: VA 0.33)
//   head bit 2:    the harness writes the display's own objects into the
//                  id fields of the picture and slice records (coded
//                  buffer, reconstructed picture, reference), as the
//                  application that made the ids would
//   head bit 3:    the second input surface is the render target
// Seeds: va_h264_encode_convert_seeds.py (ffmpeg's h264_vaapi encoder).
//
// Built with VA_ENCODE_HEVC the same harness drives the HEVC encode
// convertor (target va_hevc_encode_convert): the contexts are HEVC Main
// ones, head bits 0-1 choose a VA 1.x display (0) or a VA 0.39 one (any
// other value; libva had no HEVC encoding before), and bit 2 writes the
// ids into the HEVC records. Seeds: va_hevc_encode_convert_seeds.py.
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
#include <va/va_enc_h264.h>
#include <va/va_enc_hevc.h>

#include "Server/vpm/common/qv_log.h"
#include "core/services/chip_ids.h"

extern "C" VAStatus __vaDriverInit_1_0(VADriverContextP ctx);
extern "C" VAStatus __vaDriverInit_0_39(VADriverContextP ctx);
extern "C" VAStatus __vaDriverInit_0_33(VADriverContextP ctx);

namespace {

constexpr int kWidth = 176, kHeight = 144;
constexpr int kSurfaces = 4;  // two inputs, then the reconstructed picture and the reference
constexpr unsigned kCodedBytes = 64 * 1024;
constexpr size_t kMaxBuffers = 16;
enum Layout { kVa1x, kVa039, kVa033 };

#ifdef VA_ENCODE_HEVC
constexpr VAProfile kProfile = VAProfileHEVCMain;
constexpr const char* kName = "va_hevc_encode_convert";
#else
constexpr VAProfile kProfile = VAProfileH264High;
constexpr const char* kName = "va_h264_encode_convert";
#endif

void fail(const char* what) {
    fprintf(stderr, "%s: %s\n", kName, what);
    abort();
}

// A display as libva builds it for a DRM render node, with one encode
// context and its coded buffer.
struct Display {
    VADriverContext ctx{};
    VADriverVTable vtable{};
    VADriverVTableVPP vpp{};
    drm_state drm{};
    VASurfaceID surfaces[kSurfaces]{};
    VAContextID context = 0;
    VABufferID coded = 0;

    bool open(const std::string& node, VAStatus (*init)(VADriverContextP)) {
        ctx.vtable = &vtable;
        ctx.vtable_vpp = &vpp;
        ctx.display_type = VA_DISPLAY_DRM;
        drm.fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        ctx.drm_state = &drm;
        if (drm.fd < 0 || init(&ctx) != VA_STATUS_SUCCESS) return false;
        VAConfigID config;
        if (vtable.vaCreateConfig(&ctx, kProfile, VAEntrypointEncSlice, nullptr, 0, &config) != 0) return false;
        if (vtable.vaCreateSurfaces(&ctx, kWidth, kHeight, VA_RT_FORMAT_YUV420, kSurfaces, surfaces) != 0) return false;
        if (vtable.vaCreateContext(&ctx, config, kWidth, kHeight, VA_PROGRESSIVE, surfaces + 2, 2, &context) != 0)
            return false;
        return vtable.vaCreateBuffer(&ctx, context, VAEncCodedBufferType, kCodedBytes, 1, nullptr, &coded) == 0;
    }
};

Display* gDisplays[3];

std::string makeNode() {
    char dir[] = "/tmp/va_encode_convert.XXXXXX";
    if (mkdtemp(dir) == nullptr) fail("no scratch folder");
    const std::string node = std::string(dir) + "/renderD128";
    const int fd = ::open(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) fail("no node file");
    close(fd);
    return node;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() >= at + 4) memcpy(b.data() + at, &v, 4);
}

// The ids an application that made them would write, at the places of the
// display's layout.
void bind(const Display& d, Layout layout, uint32_t type, std::vector<uint8_t>& b) {
#ifdef VA_ENCODE_HEVC
    // Before VA 1.0 each VAPictureHEVC is 16 bytes shorter: the picture
    // record's coded buffer lies 16 pictures nearer its start.
    const uint32_t recon = d.surfaces[2], reference = d.surfaces[3];
    if (type == VAEncPictureParameterBufferType) {
        put32(b, offsetof(VAEncPictureParameterBufferHEVC, decoded_curr_pic), recon);
        put32(b, offsetof(VAEncPictureParameterBufferHEVC, coded_buf) - (layout == kVa1x ? 0 : 16 * 16), d.coded);
    } else if (type == VAEncSliceParameterBufferType) {
        put32(b, offsetof(VAEncSliceParameterBufferHEVC, ref_pic_list0), reference);
    }
#else
    constexpr size_t kShift0x = 272;  // 16 bytes less for each of the picture record's 17 pictures
    const uint32_t recon = d.surfaces[2], reference = d.surfaces[3];
    if (type == VAEncPictureParameterBufferType) {
        if (layout == kVa033) {
            put32(b, 0, reference);
            put32(b, 4, recon);
            put32(b, 8, d.coded);
            return;
        }
        put32(b, offsetof(VAEncPictureParameterBufferH264, CurrPic), recon);
        put32(b, offsetof(VAEncPictureParameterBufferH264, coded_buf) - (layout == kVa039 ? kShift0x : 0), d.coded);
    } else if (type == VAEncSliceParameterBufferType && layout != kVa033) {
        put32(b, offsetof(VAEncSliceParameterBufferH264, RefPicList0), reference);
    }
#endif
}

void checkCoded(Display& d) {
    void* mapped = nullptr;
    if (d.vtable.vaMapBuffer(&d.ctx, d.coded, &mapped) != VA_STATUS_SUCCESS || mapped == nullptr)
        fail("an encoded picture's coded buffer does not map");
    const auto* segment = static_cast<const VACodedBufferSegment*>(mapped);
    if (segment->size > kCodedBytes) fail("the coded segment runs past its buffer");
    const auto* bytes = static_cast<const uint8_t*>(segment->buf);
    if (segment->size < 5 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 1)
        fail("the coded segment does not start with a NAL unit");
    d.vtable.vaUnmapBuffer(&d.ctx, d.coded);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char devices[64];
    snprintf(devices, sizeof devices, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6);
    setenv("VANTA_SIM_DRM_DEVICES", devices, 1);
    const std::string node = makeNode();
    VAStatus (*inits[3])(VADriverContextP) = {__vaDriverInit_1_0, __vaDriverInit_0_39, __vaDriverInit_0_33};
#ifdef VA_ENCODE_HEVC
    const int displays = 2;
#else
    const int displays = 3;
#endif
    for (int i = 0; i < displays; ++i) {
        gDisplays[i] = new Display;
        if (!gDisplays[i]->open(node, inits[i])) fail("no display on the simulated GPU");
    }
    unlink(node.c_str());
    rmdir(node.substr(0, node.rfind('/')).c_str());
    qv_log_level = QV_LOG_BOUND_ERROR + 1;  // the driver's failure messages would drown the fuzzer's
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t head = data[0];
#ifdef VA_ENCODE_HEVC
    const Layout layout = (head & 3) == 0 ? kVa1x : kVa039;
#else
    const Layout layout = (head & 3) == 0 ? kVa1x : (head & 3) == 1 ? kVa039 : kVa033;
#endif
    Display& d = *gDisplays[layout];
    size_t at = 1;
    struct Piece {
        uint32_t type;
        std::vector<uint8_t> bytes;
    };
    std::vector<Piece> pieces;
    while (at + 3 <= size && pieces.size() < kMaxBuffers) {
        const uint32_t type = data[at] & 63;
        size_t length = size_t(data[at + 1]) | size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        Piece p{type, std::vector<uint8_t>(data + at, data + at + length)};
        at += length;
        if (head & 4) bind(d, layout, type, p.bytes);
        pieces.push_back(std::move(p));
    }
    if (d.vtable.vaBeginPicture(&d.ctx, d.context, d.surfaces[(head >> 3) & 1]) != VA_STATUS_SUCCESS)
        fail("no picture begins");
    std::vector<VABufferID> made;
    for (Piece& p : pieces) {
        // vaCreateBuffer refuses empty buffers, as libva does before it.
        if (p.bytes.empty()) continue;
        VABufferID id;
        if (d.vtable.vaCreateBuffer(&d.ctx, d.context, VABufferType(p.type), unsigned(p.bytes.size()), 1,
                                    p.bytes.data(), &id) != VA_STATUS_SUCCESS)
            continue;
        made.push_back(id);
        d.vtable.vaRenderPicture(&d.ctx, d.context, &id, 1);
    }
    const bool encoded = d.vtable.vaEndPicture(&d.ctx, d.context) == VA_STATUS_SUCCESS;
    if (encoded) checkCoded(d);
    // Displays before VA 1.0 release rendered buffers at once; a VA 1.x
    // application destroys them.
    if (layout == kVa1x)
        for (VABufferID id : made) d.vtable.vaDestroyBuffer(&d.ctx, id);
    return 0;
}
