// The VA driver's video-processing convertor on the application's pipeline
// parameters: regions anywhere (or none), a background colour and a list
// of filter buffers of any type and contents, handed to a video-processing
// context as vaRenderPicture hands them on, then the end of the picture,
// which runs the VPP blits on the simulated GPU. The display and its
// surfaces live for the whole run, as an application's do; each input has a
// context of its own, so that what a context keeps (its intermediate
// surface) goes with it.
//
// Input: a 24-byte head, then the filter buffers.
//   0      bit 0: no input region; bit 1: no output region; bit 2: the
//          input is the RGB surface; bit 3: the output is the NV12 one;
//          bits 4-7: the blend state's flags (none when 0)
//   1      number of filter buffers (at most 4)
//   2-9    input region x, y, width, height (int16 each, little-endian)
//   10-17  output region likewise
//   18-21  background colour
//   22-23  bytes of each filter buffer
//   then the filter buffers, one after the other, cut short where the
//   input ends; the first four bytes of each are its filter type.
// The pipeline capabilities are queried for the same filters, and the
// input's digest asked for over the input region's width and height.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>
#include <va/va.h>
#include <va/va_backend.h>
#include <va/va_backend_vpp.h>
#include <va/va_drmcommon.h>
#include <va/va_vpp.h>

#include "Linux/video/va/va_extension.h"
#include "Server/vpm/common/qv_log.h"
#include "core/services/chip_ids.h"

extern "C" VAStatus __vaDriverInit_1_0(VADriverContextP ctx);

namespace {

constexpr size_t kHead = 24;
constexpr uint32_t kMaxFilters = 4;

struct Display {
    VADriverContext ctx{};
    VADriverVTable vtable{};
    VADriverVTableVPP vpp{};
    drm_state drm{};
    VASurfaceID nv12 = 0, rgb = 0;
    VAConfigID config = 0;
    VAContextID context = 0;

    bool open(const std::string& node) {
        ctx.vtable = &vtable;
        ctx.vtable_vpp = &vpp;
        ctx.display_type = VA_DISPLAY_DRM;
        drm.fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
        ctx.drm_state = &drm;
        if (drm.fd < 0 || __vaDriverInit_1_0(&ctx) != VA_STATUS_SUCCESS) return false;
        if (vtable.vaCreateConfig(&ctx, VAProfileNone, VAEntrypointVideoProc, nullptr, 0, &config) != 0) return false;
        if (vtable.vaCreateSurfaces(&ctx, 64, 48, VA_RT_FORMAT_YUV420, 1, &nv12) != 0) return false;
        return vtable.vaCreateSurfaces(&ctx, 96, 64, VA_RT_FORMAT_RGB32, 1, &rgb) == 0;
    }
};

Display* gDisplay;

void fail(const char* what) {
    fprintf(stderr, "va_vpp_pipeline: %s\n", what);
    abort();
}

std::string makeNode() {
    char dir[] = "/tmp/va_vpp_pipeline.XXXXXX";
    if (mkdtemp(dir) == nullptr) fail("no scratch folder");
    const std::string node = std::string(dir) + "/renderD128";
    const int fd = ::open(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) fail("no node file");
    close(fd);
    return node;
}

int16_t le16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

VARectangle rect(const uint8_t* p) { return {le16(p), le16(p + 2), uint16_t(le16(p + 4)), uint16_t(le16(p + 6))}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char devices[64];
    snprintf(devices, sizeof devices, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6);
    setenv("VANTA_SIM_DRM_DEVICES", devices, 1);
    const std::string node = makeNode();
    gDisplay = new Display;
    if (!gDisplay->open(node)) fail("no display on the simulated GPU");
    unlink(node.c_str());
    rmdir(node.substr(0, node.rfind('/')).c_str());
    qv_log_level = QV_LOG_BOUND_ERROR + 1;  // the driver's failure messages would drown the fuzzer's
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Display& d = *gDisplay;
    if (d.vtable.vaCreateContext(&d.ctx, d.config, 96, 64, 0, &d.rgb, 1, &d.context) != VA_STATUS_SUCCESS)
        fail("no context");
    uint8_t head[kHead] = {};
    memcpy(head, data, size < kHead ? size : kHead);
    size_t at = size < kHead ? size : kHead;
    const VASurfaceID input = head[0] & 4 ? d.rgb : d.nv12;
    const VASurfaceID output = head[0] & 8 ? d.nv12 : d.rgb;
    const VARectangle inRegion = rect(head + 2), outRegion = rect(head + 10);
    uint32_t background;
    memcpy(&background, head + 18, 4);
    const uint32_t filterBytes = uint32_t(head[22] | head[23] << 8);

    std::vector<VABufferID> filters;
    for (uint32_t i = 0; i < (head[1] % (kMaxFilters + 1)) && at < size; ++i) {
        const size_t length = std::min<size_t>(filterBytes ? filterBytes : 4, size - at);
        std::vector<uint8_t> bytes(data + at, data + at + length);
        at += length;
        VABufferID id;
        if (d.vtable.vaCreateBuffer(&d.ctx, d.context, VAProcFilterParameterBufferType, uint32_t(bytes.size()), 1,
                                    bytes.data(), &id) == VA_STATUS_SUCCESS)
            filters.push_back(id);
    }
    // The pipeline's capabilities for the same filter list (none is a plain
    // scale), then a digest of the input: rows and bytes a row as the input
    // region's size, any size.
    VAProcPipelineCaps caps;
    d.vpp.vaQueryVideoProcPipelineCaps(&d.ctx, d.context, filters.empty() ? nullptr : filters.data(),
                                       uint32_t(filters.size()), &caps);
    qv_um_md5_request digest{};
    digest.a = input;
    digest.c = le16(head + 6);
    digest.d = le16(head + 8);
    qv_UMFunc(&d.ctx, QV_UM_RESOURCE_MD5, &digest);
    VAProcPipelineParameterBuffer p{};
    p.surface = input;
    p.surface_region = head[0] & 1 ? nullptr : &inRegion;
    p.output_region = head[0] & 2 ? nullptr : &outRegion;
    p.output_background_color = background;
    p.filters = filters.empty() ? nullptr : filters.data();
    p.num_filters = uint32_t(filters.size());
    VABlendState blend{};
    blend.flags = uint32_t(head[0] >> 4);
    blend.global_alpha = 0.5f;
    if (blend.flags) p.blend_state = &blend;
    VABufferID pipeline;
    if (d.vtable.vaCreateBuffer(&d.ctx, d.context, VAProcPipelineParameterBufferType, sizeof p, 1, &p, &pipeline) !=
        VA_STATUS_SUCCESS)
        fail("no pipeline buffer");
    if (d.vtable.vaBeginPicture(&d.ctx, d.context, output) != VA_STATUS_SUCCESS) fail("no picture");
    d.vtable.vaRenderPicture(&d.ctx, d.context, &pipeline, 1);
    d.vtable.vaEndPicture(&d.ctx, d.context);
    d.vtable.vaDestroyBuffer(&d.ctx, pipeline);
    for (VABufferID id : filters) d.vtable.vaDestroyBuffer(&d.ctx, id);
    d.vtable.vaDestroyContext(&d.ctx, d.context);
    return 0;
}
