// The extension rows: the process-wide template, what each device enables,
// and the platform's merge of its devices' rows.
#include <cstring>

#include "opencl/runtime/clrt_platform.h"

namespace {

struct ExtensionRow {
    const char* name;
    uint32_t listed;
    uint32_t templateEnabled;
    uint32_t deviceEnabled;
    bool deviceKeepsTemplate;  // the device takes the template's flag
};

constexpr ExtensionRow kRows[CL_EXT_ROWS] = {
    {"cl_vy_core", 0, 1, 1, false},
    {"cl_khr_fp64", 1, 0, 0, false},
    {"cl_khr_select_fprounding_mode", 1, 0, 0, false},
    {"cl_khr_global_int32_base_atomics", 1, 0, 1, false},
    {"cl_khr_global_int32_extended_atomics", 1, 0, 1, false},
    {"cl_khr_local_int32_base_atomics", 1, 0, 1, false},
    {"cl_khr_local_int32_extended_atomics", 1, 0, 1, false},
    {"cl_khr_int64_base_atomics", 1, 0, 1, false},
    {"cl_khr_int64_extended_atomics", 1, 0, 1, false},
    {"cl_khr_3d_image_writes", 1, 0, 1, false},
    {"cl_khr_byte_addressable_store", 1, 0, 1, false},
    {"cl_khr_image2d_from_buffer", 1, 0, 1, false},
    {"cl_khr_depth_images", 1, 0, 1, false},
    {"cl_khr_fp16", 1, 0, 1, false},
    {"cl_khr_gl_sharing", 1, 0, 0, false},
    {"cles_khr_int64", 1, 0, 1, false},
    {"cl_khr_gl_event", 1, 0, 0, true},
    {"cl_khr_d3d10_sharing", 1, 0, 0, true},
    {"cl_khr_icd", 1, 0, 1, false},
    {"cl_vy_player_command", 0, 0, 1, false},
    {"cl_vy_create_image_linear_tiled", 0, 0, 1, false},
    {"cl_khr_subgroups", 1, 0, 1, false},
    {"", 0, 0, 0, false},  // terminator
};

}  // namespace

extern "C" {

ClExtension g_clExtensionTemplate[CL_EXT_ROWS];

}  // extern "C"

// Back to the rows the library starts with (platform start-up sets the
// enabled flags from the devices).
void clrtResetExtensionTemplate() {
    for (uint32_t i = 0; i < CL_EXT_ROWS; ++i)
        g_clExtensionTemplate[i] = {i, kRows[i].name, kRows[i].listed, kRows[i].templateEnabled};
}

// The platform's rows: the template's, each enabled where every usable
// device enables it. Without a usable device every row of the platform and
// of the template is enabled: that is what names cl_khr_icd to the ICD
// loader and lets it find the enumeration on a machine without the GPU.
void clrtMergeExtensions(ClPlatform* platform) {
    memcpy(platform->extensions, g_clExtensionTemplate, sizeof platform->extensions);
    uint32_t usable = 0;
    for (uint32_t d = 0; d < platform->deviceCount; ++d) usable += platform->devices[d].available ? 1 : 0;
    for (uint32_t row = 0; row < CL_EXT_COUNT; ++row) {
        if (usable == 0) {
            platform->extensions[row].enabled = 1;
            g_clExtensionTemplate[row].enabled = 1;
            continue;
        }
        bool all = true;
        for (uint32_t d = 0; d < platform->deviceCount && all; ++d) {
            const ClDevice& device = platform->devices[d];
            if (!device.available) continue;
            if (!device.extensions[row].enabled) all = false;
            if (all) g_clExtensionTemplate[row].enabled = 1;
        }
        if (all) platform->extensions[row].enabled = 1;
    }
}

extern "C" void clrtInitDeviceExtensions(ClDevice* device) {
    memcpy(device->extensions, g_clExtensionTemplate, sizeof device->extensions);
    for (uint32_t row = 0; row < CL_EXT_COUNT; ++row)
        if (!kRows[row].deviceKeepsTemplate) device->extensions[row].enabled = kRows[row].deviceEnabled;
}
