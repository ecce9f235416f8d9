// The decode devices that read records no VA profile converts (VP9, H.263,
// AVS, AVS2, the VC-1 motion-compensation and IDCT path, and the H.263 and
// VP8 encoders, the VLD compare and the type-30 decode of the register-script
// path) and the MPEG-2,
// MPEG-4 part 2, JPEG and HEVC devices, over records of any content and
// length, any of them missing from a picture, as the chip device hands a
// picture's buffers to a device: the picture record, the second record (segmentation, matrix or
// macroblock control), the slice or tile control, the loop-filter data and
// the bitstream. The devices live on the simulated GPU for the whole run
// (a VA display's chip device, a render target of eight surfaces), and every
// picture that is not refused is built and submitted.
//
// Input: a selector byte (device), then the picture record, the second
// record, the slice control and the loop-filter data, each a little-endian
// u16 length and its bytes (cut short where the input ends); the rest is the
// bitstream.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <va/va.h>
#include <va/va_backend.h>
#include <va/va_backend_vpp.h>
#include <va/va_drmcommon.h>

#include "Linux/video/common/qvdrv_device.h"
#include "Linux/video/va/va_objects.h"
#include "Server/vpm/Video/vpm_chip_device.h"
#include "Server/vpm/Video/vpm_decode_device.h"
#include "Server/vpm/Video/vpm_resource.h"
#include "Server/vpm/common/qv_log.h"
#include "core/services/chip_ids.h"

extern "C" VAStatus __vaDriverInit_1_0(VADriverContextP ctx);

namespace {

constexpr uint32_t kWidth = 352, kHeight = 288, kSurfaces = 8;
constexpr uint32_t kTypes[] = {45, 36, 20, 48, 6, 7, 3, 22, 33, 40, 37, 24, 25, 30};
constexpr uint32_t kDevices = sizeof kTypes / sizeof kTypes[0];

struct World {
    VADriverContext ctx{};
    VADriverVTable vtable{};
    VADriverVTableVPP vpp{};
    drm_state drm{};
    CIL2Device9_v7q* chip = nullptr;
    VPM_RESOURCE_V7Q* target = nullptr;
    CIL2DecodeDevice* devices[kDevices] = {};
    int home = -1;     // the folder the fuzzer was started in
    int scratch = -1;  // the folder every input runs in
};
World* gWorld;

// The VLD compare writes a matching output into the working folder: each
// input runs in the scratch folder, and the fuzzer's own file work (seeds,
// new inputs, artifacts named relative to where it started) happens back
// at home.
struct InScratch {
    explicit InScratch(const World& w) : home(w.home) {
        if (fchdir(w.scratch) != 0) abort();
    }
    ~InScratch() {
        if (fchdir(home) != 0) abort();
    }
    int home;
};

void fail(const char* what) {
    fprintf(stderr, "video_decode_devices: %s\n", what);
    abort();
}

std::vector<uint8_t> take(const uint8_t*& data, size_t& size) {
    if (size < 2) {
        size = 0;
        return {};
    }
    size_t length = size_t(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (length > size) length = size;
    std::vector<uint8_t> out(data, data + length);
    data += length;
    size -= length;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char devices[64];
    snprintf(devices, sizeof devices, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6);
    setenv("VANTA_SIM_DRM_DEVICES", devices, 1);
    char dir[] = "/tmp/video_decode_devices.XXXXXX";
    if (mkdtemp(dir) == nullptr) fail("no scratch folder");
    const std::string node = std::string(dir) + "/renderD128";
    const int made = ::open(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (made < 0) fail("no node file");
    close(made);
    World* w = new World;
    w->ctx.vtable = &w->vtable;
    w->ctx.vtable_vpp = &w->vpp;
    w->ctx.display_type = VA_DISPLAY_DRM;
    w->drm.fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    w->ctx.drm_state = &w->drm;
    if (w->drm.fd < 0 || __vaDriverInit_1_0(&w->ctx) != VA_STATUS_SUCCESS) fail("no display on the simulated GPU");
    unlink(node.c_str());
    w->home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    w->scratch = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (w->home < 0 || w->scratch < 0) fail("no scratch folder to work in");
    auto* driver = static_cast<qv_driver_data*>(w->ctx.pDriverData);
    w->chip = qvdrv_chip_device(driver->device, __func__, __LINE__);
    if (w->chip == nullptr) fail("no chip device");
    VPM_SURFACE_SIZE size{kWidth, kHeight, 0, 0, nullptr};
    VPM_SURFACE_DESC desc{
        vpmFourCC("NV12"), 2, &size, kSurfaces, 0, nullptr, VPM_USAGE_RENDER_TARGET | VPM_USAGE_VIDEO_KIND_1};
    VPM_CREATERESOURCE_ARG arg{&desc, 0};
    if (w->chip->CreateResource(&arg) != 0) fail("no render target");
    w->target = static_cast<VPM_RESOURCE_V7Q*>(desc.resource);
    static const VPM_GUID none = {};
    for (uint32_t i = 0; i < kDevices; ++i) {
        w->devices[i] = NewCIL2DecodeDevice(kTypes[i]);
        VPM_CREATEDECODE_ARG create{&none, kWidth, kHeight, nullptr, uint16_t(kSurfaces), nullptr};
        if (w->devices[i] == nullptr || w->devices[i]->Create(w->chip->server(), &create) != 0) fail("no device");
    }
    gWorld = w;
    qv_log_level = QV_LOG_BOUND_ERROR + 1;  // the refusals' messages would drown the fuzzer's
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    World& w = *gWorld;
    const InScratch inScratch(w);
    CIL2DecodeDevice* device = w.devices[data[0] % kDevices];
    ++data;
    --size;
    std::vector<uint8_t> picture = take(data, size);
    std::vector<uint8_t> second = take(data, size);
    std::vector<uint8_t> slices = take(data, size);
    std::vector<uint8_t> filter = take(data, size);
    std::vector<uint8_t> bits(data, data + size);
    VPM_SET_TARGET_ARG target{device, w.target, 0};
    w.chip->SetDecodeRenderTarget(&target);
    for (uint32_t k = 0; k < 5; ++k) {
        VPM_SET_TARGET_ARG reference{device, w.target, 0x08000000u | k << 16};
        w.chip->SetDecodeRenderTarget(&reference);
    }
    // The motion-compensation path and the register-script encoders take
    // macroblock control, and residual data (the encoders' source picture).
    const uint32_t type = device->deviceType;
    const bool macroblocks = type == 6 || type == 7 || type == 24 || type == 37;
    std::vector<DecodeBufferDesc> buffers;
    auto add = [&](std::vector<uint8_t>& bytes, uint32_t type) {
        if (!bytes.empty()) buffers.push_back({bytes.data(), type, 1, 0, uint32_t(bytes.size())});
    };
    add(picture, VPM_BUFFER_PFMT);
    add(second, macroblocks ? VPM_BUFFER_MCTL : VPM_BUFFER_IVQM);
    add(slices, VPM_BUFFER_SLCT);
    add(filter, VPM_BUFFER_LTBL);
    add(bits, macroblocks ? VPM_BUFFER_IDCT : VPM_BUFFER_BITS);
    VPM_DECODE_FRAME_ARG frame{device, nullptr};
    w.chip->DecodeBeginFrame(&frame);
    DecodeExecuteArgs execute{device, uint32_t(buffers.size()), buffers.data()};
    if (!buffers.empty()) w.chip->DecodeExecute(&execute);
    w.chip->DecodeEndFrame(&frame);
    return 0;
}
