// Memory commands as an application uses them, through the ICD loader, on
// every platform the loader lists: this driver on the simulated platform and,
// where it is installed, pocl as a peer (tools/run_cl_simulated.sh adds it
// when VANTA_CL_PEER_ICD names its .icd file). The same probe runs on each:
//   - for every 2D format the device lists for reading and writing: pixels
//     written, copied image to image, image to buffer, buffer to image and
//     read back, then a box filled; the bytes read back are the bytes
//     written, and the filled pixels are those the peer fills;
//   - one format of each other image kind through the same commands;
//   - buffer rectangles, fills of every pattern size, copies (an overlapping
//     one refused);
//   - shared virtual memory: copies, fills, maps;
//   - commands behind a user event not set yet (a fill, an image unmap,
//     staged transfers, image reads) return at once;
//   - a table of bad arguments with the error each gets.
// This driver's answers are checked against what is written here; the
// peer's fill results and error codes are compared with this driver's, and
// every difference is a failure unless its row says the peer answers
// otherwise.
#define CL_TARGET_OPENCL_VERSION 200
#include <CL/cl.h>
#include <CL/cl_ext.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

int g_failed = 0;
// The bad calls the peer answers otherwise (it accepts what the OpenCL 2.0
// rules refuse, or lacks the feature).
std::set<std::string> g_peerDiffers;

void check(bool ok, const std::string& what) {
    if (!ok) {
        ++g_failed;
        std::printf("FAIL: %s\n", what.c_str());
    }
}

void checkCode(cl_int got, cl_int want, const std::string& what) {
    if (got != want) std::printf("  %s: %d, expected %d\n", what.c_str(), got, want);
    check(got == want, what);
}

void checkBytes(const void* got, const void* want, size_t size, const std::string& what) {
    const auto* g = static_cast<const uint8_t*>(got);
    const auto* w = static_cast<const uint8_t*>(want);
    size_t at = 0;
    while (at < size && g[at] == w[at]) ++at;
    if (at < size) std::printf("  %s: byte %zu is %u, expected %u\n", what.c_str(), at, g[at], w[at]);
    check(at == size, what + ": the bytes come back");
}

struct Target {
    std::string name;
    bool ours = false;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    // What the peer comparison reads: the bytes a fill left, per probe name,
    // and the code of each bad call.
    std::map<std::string, std::vector<uint8_t>> filled;
    std::map<std::string, cl_int> codes;
    std::map<std::string, cl_channel_type> kinds;
};

// The first byte where two fills differ by more than rounding: the peer
// truncates where the driver rounds to nearest, so a normalised channel may
// be one step apart (0.25 in eight bits is 63.75).
size_t firstApart(cl_channel_type type, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 0;
    const bool normalised8 = type == CL_UNORM_INT8 || type == CL_SNORM_INT8;
    const bool normalised16 = type == CL_UNORM_INT16 || type == CL_SNORM_INT16;
    const size_t step = normalised16 ? 2 : 1;
    for (size_t i = 0; i + step <= a.size(); i += step) {
        int x = a[i], y = b[i];
        if (normalised16) {
            x = a[i] | a[i + 1] << 8;
            y = b[i] | b[i + 1] << 8;
            if (type == CL_SNORM_INT16) x = int16_t(x), y = int16_t(y);
        } else if (type == CL_SNORM_INT8) {
            x = int8_t(a[i]);
            y = int8_t(b[i]);
        }
        const int apart = x > y ? x - y : y - x;
        if (apart > ((normalised8 || normalised16) ? 1 : 0)) return i;
    }
    return a.size();
}

std::vector<uint8_t> pattern(size_t size, unsigned seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 29 + seed * 7 + (i >> 8));
    return bytes;
}

size_t channelCount(cl_channel_order order) {
    switch (order) {
    case CL_R:
    case CL_A:
    case CL_INTENSITY:
    case CL_LUMINANCE:
    case CL_DEPTH: return 1;
    case CL_RG:
    case CL_RA:
    case CL_Rx: return 2;
    case CL_RGB:
    case CL_RGx: return 3;
    default: return 4;
    }
}

size_t elementSize(const cl_image_format& f) {
    switch (f.image_channel_data_type) {
    case CL_UNORM_SHORT_565:
    case CL_UNORM_SHORT_555: return 2;
    case CL_UNORM_INT_101010: return 4;
    case CL_SNORM_INT8:
    case CL_UNORM_INT8:
    case CL_SIGNED_INT8:
    case CL_UNSIGNED_INT8: return channelCount(f.image_channel_order);
    case CL_SIGNED_INT32:
    case CL_UNSIGNED_INT32:
    case CL_FLOAT: return 4 * channelCount(f.image_channel_order);
    default: return 2 * channelCount(f.image_channel_order);
    }
}

std::string formatName(const cl_image_format& f) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X/%04X", f.image_channel_order, f.image_channel_data_type);
    return text;
}

// The fill colour of a format: integers for the integer types, floats that
// every normalised type holds for the others.
void fillColour(const cl_image_format& f, void* out) {
    switch (f.image_channel_data_type) {
    case CL_SIGNED_INT8:
    case CL_SIGNED_INT16:
    case CL_SIGNED_INT32: {
        const cl_int c[4] = {-3, 2, -1, 4};
        std::memcpy(out, c, sizeof c);
        return;
    }
    case CL_UNSIGNED_INT8:
    case CL_UNSIGNED_INT16:
    case CL_UNSIGNED_INT32: {
        const cl_uint c[4] = {3, 200, 1, 4};
        std::memcpy(out, c, sizeof c);
        return;
    }
    default: {
        const cl_float c[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        std::memcpy(out, c, sizeof c);
    }
    }
}

cl_mem makeImage(Target& t, cl_mem_object_type type, const cl_image_format& f, size_t w, size_t h, size_t d,
                 size_t layers, cl_mem buffer, const std::string& what) {
    cl_image_desc desc{};
    desc.image_type = type;
    desc.image_width = w;
    desc.image_height = h;
    desc.image_depth = d;
    desc.image_array_size = layers;
    desc.buffer = buffer;
    cl_int error = 1;
    cl_mem image = clCreateImage(t.context, CL_MEM_READ_WRITE, &f, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, t.name + ": " + what + ": clCreateImage");
    return image;
}

// One image through every command: the region is the whole image, given as
// (w, h, d) in the kind's coordinates; the fill covers the box fillAt,
// fillBox. Returns the bytes read after the fill.
std::vector<uint8_t> roundTrip(Target& t, cl_mem_object_type type, const cl_image_format& f, const size_t* region,
                               const size_t* fillAt, const size_t* fillBox, const std::string& what) {
    const size_t e = elementSize(f);
    const size_t bytes = region[0] * region[1] * region[2] * e;
    const std::vector<uint8_t> pixels = pattern(bytes, unsigned(f.image_channel_data_type));
    // The image kinds' shape: a 1D array's layers ride in region[1], a 2D
    // array's in region[2].
    const size_t w = region[0];
    const size_t h = type == CL_MEM_OBJECT_IMAGE1D_ARRAY ? 1 : region[1];
    const size_t d = type == CL_MEM_OBJECT_IMAGE3D ? region[2] : 1;
    const size_t layers = type == CL_MEM_OBJECT_IMAGE1D_ARRAY   ? region[1]
                          : type == CL_MEM_OBJECT_IMAGE2D_ARRAY ? region[2]
                                                                : 0;
    cl_int error = 1;
    cl_mem backing = nullptr;
    if (type == CL_MEM_OBJECT_IMAGE1D_BUFFER) {
        backing = clCreateBuffer(t.context, CL_MEM_READ_WRITE, bytes, nullptr, &error);
        checkCode(error, CL_SUCCESS, t.name + ": " + what + ": the image's buffer");
    }
    cl_mem first = makeImage(t, type, f, w, h, d, layers, backing, what);
    cl_mem second = nullptr;
    if (type == CL_MEM_OBJECT_IMAGE1D_BUFFER) {
        cl_mem other = clCreateBuffer(t.context, CL_MEM_READ_WRITE, bytes, nullptr, &error);
        second = makeImage(t, type, f, w, h, d, layers, other, what + " (second)");
        clReleaseMemObject(other);  // the image holds its buffer
    } else {
        second = makeImage(t, type, f, w, h, d, layers, nullptr, what + " (second)");
    }
    cl_mem linear = clCreateBuffer(t.context, CL_MEM_READ_WRITE, bytes + 64, nullptr, &error);
    std::vector<uint8_t> back(bytes, 0);
    if (!first || !second || !linear) return back;
    const size_t origin[3] = {0, 0, 0};
    const std::string on = t.name + ": " + what;
    cl_command_queue q = t.queue;
    checkCode(clEnqueueWriteImage(q, first, CL_TRUE, origin, region, 0, 0, pixels.data(), 0, nullptr, nullptr),
              CL_SUCCESS, on + ": clEnqueueWriteImage");
    checkCode(clEnqueueReadImage(q, first, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadImage");
    checkBytes(back.data(), pixels.data(), bytes, on + ": written and read");
    // Image to image, image to buffer at an offset, buffer to image.
    checkCode(clEnqueueCopyImage(q, first, second, origin, origin, region, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueCopyImage");
    checkCode(clEnqueueCopyImageToBuffer(q, second, linear, origin, region, 64, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueCopyImageToBuffer");
    std::vector<uint8_t> staged(bytes, 0);
    checkCode(clEnqueueReadBuffer(q, linear, CL_TRUE, 64, bytes, staged.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadBuffer");
    checkBytes(staged.data(), pixels.data(), bytes, on + ": copied to an image and into a buffer");
    const std::vector<uint8_t> blank(bytes, 0);
    checkCode(clEnqueueWriteImage(q, first, CL_TRUE, origin, region, 0, 0, blank.data(), 0, nullptr, nullptr),
              CL_SUCCESS, on + ": clEnqueueWriteImage of zeros");
    checkCode(clEnqueueCopyBufferToImage(q, linear, first, 64, origin, region, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueCopyBufferToImage");
    std::fill(back.begin(), back.end(), 0);
    checkCode(clEnqueueReadImage(q, first, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadImage of the buffer's copy");
    checkBytes(back.data(), pixels.data(), bytes, on + ": copied back from the buffer");
    // The fill: the pixels outside the box stay.
    uint8_t colour[16];
    fillColour(f, colour);
    checkCode(clEnqueueFillImage(q, first, colour, fillAt, fillBox, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueFillImage");
    std::fill(back.begin(), back.end(), 0);
    checkCode(clEnqueueReadImage(q, first, CL_TRUE, origin, region, 0, 0, back.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadImage after the fill");
    bool outsideKept = true, insideSame = true;
    const size_t rowBytes = region[0] * e;
    for (size_t z = 0; z < region[2]; ++z)
        for (size_t y = 0; y < region[1]; ++y)
            for (size_t x = 0; x < region[0]; ++x) {
                const size_t at = (z * region[1] + y) * rowBytes + x * e;
                const bool inside = x >= fillAt[0] && x < fillAt[0] + fillBox[0] && y >= fillAt[1] &&
                                    y < fillAt[1] + fillBox[1] && z >= fillAt[2] && z < fillAt[2] + fillBox[2];
                const size_t firstFilled = (fillAt[2] * region[1] + fillAt[1]) * rowBytes + fillAt[0] * e;
                if (inside)
                    insideSame = insideSame && std::memcmp(&back[at], &back[firstFilled], e) == 0;
                else
                    outsideKept = outsideKept && std::memcmp(&back[at], &pixels[at], e) == 0;
            }
    check(outsideKept, on + ": the pixels around the filled box stay");
    check(insideSame, on + ": every filled pixel is the same");
    for (cl_mem m : {first, second, linear}) clReleaseMemObject(m);
    if (backing) clReleaseMemObject(backing);
    return back;
}

void images(Target& t) {
    cl_uint count = 0;
    checkCode(clGetSupportedImageFormats(t.context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count),
              CL_SUCCESS, t.name + ": clGetSupportedImageFormats");
    std::vector<cl_image_format> formats(count);
    checkCode(
        clGetSupportedImageFormats(t.context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count, formats.data(), nullptr),
        CL_SUCCESS, t.name + ": clGetSupportedImageFormats list");
    // Odd sides, so that rows of every format are no multiple of 16 bytes.
    const size_t region[3] = {13, 7, 1}, fillAt[3] = {2, 1, 0}, fillBox[3] = {9, 4, 1};
    for (const cl_image_format& f : formats) {
        const std::string name = "2D " + formatName(f);
        t.filled[name] = roundTrip(t, CL_MEM_OBJECT_IMAGE2D, f, region, fillAt, fillBox, name);
        t.kinds[name] = f.image_channel_data_type;
    }
    // One format of every other kind.
    struct Kind {
        const char* name;
        cl_mem_object_type type;
        size_t region[3], fillAt[3], fillBox[3];
    };
    const Kind kinds[] = {
        {"1D", CL_MEM_OBJECT_IMAGE1D, {37, 1, 1}, {5, 0, 0}, {20, 1, 1}},
        {"1D buffer", CL_MEM_OBJECT_IMAGE1D_BUFFER, {37, 1, 1}, {5, 0, 0}, {20, 1, 1}},
        // Fills that reach past the first layer or depth slice.
        {"1D array", CL_MEM_OBJECT_IMAGE1D_ARRAY, {19, 3, 1}, {4, 1, 0}, {9, 2, 1}},
        {"2D array", CL_MEM_OBJECT_IMAGE2D_ARRAY, {11, 5, 3}, {1, 1, 1}, {6, 3, 2}},
        {"3D", CL_MEM_OBJECT_IMAGE3D, {9, 6, 4}, {2, 0, 1}, {5, 6, 3}},
    };
    const cl_image_format each[] = {{CL_RGBA, CL_UNORM_INT8}, {CL_R, CL_FLOAT}};
    for (const Kind& k : kinds)
        for (const cl_image_format& f : each) {
            // pocl refuses copies between 1D image buffers.
            if (!t.ours && k.type == CL_MEM_OBJECT_IMAGE1D_BUFFER) continue;
            const std::string name = std::string(k.name) + " " + formatName(f);
            t.filled[name] = roundTrip(t, k.type, f, k.region, k.fillAt, k.fillBox, name);
            t.kinds[name] = f.image_channel_data_type;
        }
    // A few filled pixels written out: 0.25, 0.5, 0.75 and 1 in eight bits
    // are 64, 128, 191 and 255, stored in the order's channel order; a
    // one-channel format keeps the channel its order names.
    struct Pixel {
        cl_image_format format;
        std::vector<uint8_t> bytes;
    };
    const Pixel known[] = {
        {{CL_RGBA, CL_UNORM_INT8}, {64, 128, 191, 255}},
        {{CL_BGRA, CL_UNORM_INT8}, {191, 128, 64, 255}},
        {{CL_R, CL_UNSIGNED_INT8}, {3}},
        {{CL_A, CL_UNORM_INT8}, {255}},
        {{CL_RG, CL_SIGNED_INT16}, {0xFD, 0xFF, 2, 0}},
        {{CL_R, CL_FLOAT}, {0, 0, 0x80, 0x3E}},
    };
    if (!t.ours) return;
    for (const Pixel& p : known) {
        auto found = t.filled.find("2D " + formatName(p.format));
        if (found == t.filled.end()) continue;
        const size_t at = (fillAt[1] * region[0] + fillAt[0]) * p.bytes.size();
        checkBytes(&found->second[at], p.bytes.data(), p.bytes.size(),
                   t.name + ": a filled pixel of " + formatName(p.format));
    }
}

void buffers(Target& t) {
    const std::string on = t.name + ": buffers";
    cl_command_queue q = t.queue;
    cl_int error = 1;
    const std::vector<uint8_t> data = pattern(4096, 3);
    cl_mem buffer = clCreateBuffer(t.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, data.size(),
                                   const_cast<uint8_t*>(data.data()), &error);
    checkCode(error, CL_SUCCESS, on + ": clCreateBuffer");
    if (!buffer) return;
    // A 20 x 6 x 2 box, rows 100 bytes and slices 1,000 bytes apart in the
    // buffer, taken from (5, 3, 1) of a host block with rows of 40 bytes
    // and slices of 400.
    const size_t bufferOrigin[3] = {12, 4, 1}, hostOrigin[3] = {5, 3, 1}, box[3] = {20, 6, 2};
    std::vector<uint8_t> host = pattern(1200, 9), expected = data;
    for (size_t z = 0; z < 2; ++z)
        for (size_t y = 0; y < 6; ++y)
            std::memcpy(&expected[(1 + z) * 1000 + (4 + y) * 100 + 12], &host[(1 + z) * 400 + (3 + y) * 40 + 5], 20);
    checkCode(clEnqueueWriteBufferRect(q, buffer, CL_TRUE, bufferOrigin, hostOrigin, box, 100, 1000, 40, 400,
                                       host.data(), 0, nullptr, nullptr),
              CL_SUCCESS, on + ": clEnqueueWriteBufferRect");
    std::vector<uint8_t> whole(data.size(), 0);
    checkCode(clEnqueueReadBuffer(q, buffer, CL_TRUE, 0, whole.size(), whole.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadBuffer");
    checkBytes(whole.data(), expected.data(), whole.size(), on + ": a rectangle written");
    std::vector<uint8_t> read(1200, 0), wanted(1200, 0);
    for (size_t z = 0; z < 2; ++z)
        for (size_t y = 0; y < 6; ++y)
            std::memcpy(&wanted[(1 + z) * 400 + (3 + y) * 40 + 5], &expected[(1 + z) * 1000 + (4 + y) * 100 + 12], 20);
    checkCode(clEnqueueReadBufferRect(q, buffer, CL_TRUE, bufferOrigin, hostOrigin, box, 100, 1000, 40, 400,
                                      read.data(), 0, nullptr, nullptr),
              CL_SUCCESS, on + ": clEnqueueReadBufferRect");
    checkBytes(read.data(), wanted.data(), read.size(), on + ": a rectangle read");
    // A rectangle copied inside the buffer to boxes that share x and y but
    // not z.
    const size_t from[3] = {0, 0, 0}, to[3] = {0, 0, 2}, slab[3] = {50, 4, 2};
    checkCode(clEnqueueCopyBufferRect(q, buffer, buffer, from, to, slab, 100, 1000, 100, 1000, 0, nullptr, nullptr),
              CL_SUCCESS, on + ": clEnqueueCopyBufferRect within one buffer");
    for (size_t z = 0; z < 2; ++z)
        for (size_t y = 0; y < 4; ++y)
            std::memcpy(&expected[(2 + z) * 1000 + y * 100], &expected[z * 1000 + y * 100], 50);
    checkCode(clEnqueueReadBuffer(q, buffer, CL_TRUE, 0, whole.size(), whole.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadBuffer after the rectangle copy");
    checkBytes(whole.data(), expected.data(), whole.size(), on + ": a rectangle copied");
    // Fills of every pattern size, each at an offset of one pattern and
    // three patterns long.
    for (size_t size = 1; size <= 128; size *= 2) {
        const std::vector<uint8_t> repeated = pattern(size, unsigned(size));
        checkCode(clEnqueueFillBuffer(q, buffer, repeated.data(), size, size, 3 * size, 0, nullptr, nullptr),
                  CL_SUCCESS, on + ": a fill of a " + std::to_string(size) + "-byte pattern");
        for (size_t i = 0; i < 3; ++i) std::memcpy(&expected[size + i * size], repeated.data(), size);
        checkCode(clEnqueueReadBuffer(q, buffer, CL_TRUE, 0, whole.size(), whole.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, on + ": clEnqueueReadBuffer after a fill");
        checkBytes(whole.data(), expected.data(), whole.size(),
                   on + ": a fill of a " + std::to_string(size) + "-byte pattern");
    }
    // Copies inside one buffer: apart, then overlapping.
    checkCode(clEnqueueCopyBuffer(q, buffer, buffer, 0, 64, 64, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": a copy to the next 64 bytes");
    std::memcpy(&expected[64], &expected[0], 64);
    checkCode(clEnqueueReadBuffer(q, buffer, CL_TRUE, 0, whole.size(), whole.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadBuffer after the copy");
    checkBytes(whole.data(), expected.data(), whole.size(), on + ": a copy within one buffer");
    clReleaseMemObject(buffer);
}

void sharedVirtualMemory(Target& t) {
    cl_device_svm_capabilities caps = 0;
    clGetDeviceInfo(t.device, CL_DEVICE_SVM_CAPABILITIES, sizeof caps, &caps, nullptr);
    if (!(caps & CL_DEVICE_SVM_COARSE_GRAIN_BUFFER)) {
        check(!t.ours, t.name + ": coarse-grained SVM listed");
        return;
    }
    const std::string on = t.name + ": SVM";
    cl_command_queue q = t.queue;
    auto* first = static_cast<uint8_t*>(clSVMAlloc(t.context, CL_MEM_READ_WRITE, 4096, 0));
    auto* second = static_cast<uint8_t*>(clSVMAlloc(t.context, CL_MEM_READ_WRITE, 4096, 256));
    check((first && second) || !t.ours, on + ": clSVMAlloc");
    if (!first || !second) return;
    check(reinterpret_cast<uintptr_t>(second) % 256 == 0, on + ": an allocation on its alignment");
    const std::vector<uint8_t> data = pattern(4096, 5);
    std::vector<uint8_t> expected = data, back(4096, 0);
    // Host to SVM, SVM to SVM at offsets, SVM to host.
    checkCode(clEnqueueSVMMemcpy(q, CL_TRUE, first, data.data(), 4096, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueSVMMemcpy from the host");
    checkCode(clEnqueueSVMMemcpy(q, CL_TRUE, second + 100, first + 300, 1000, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueSVMMemcpy between allocations");
    const uint32_t word = 0xC0FFEE11u;
    checkCode(clEnqueueSVMMemFill(q, first + 64, &word, sizeof word, 256, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueSVMMemFill");
    for (size_t i = 0; i < 64; ++i) std::memcpy(&expected[64 + 4 * i], &word, 4);
    checkCode(clFinish(q), CL_SUCCESS, on + ": clFinish");
    checkCode(clEnqueueSVMMemcpy(q, CL_TRUE, back.data(), first, 4096, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueSVMMemcpy to the host");
    checkBytes(back.data(), expected.data(), back.size(), on + ": copied in, filled and copied out");
    // A map of the second allocation: the copied range is there, and what
    // the host writes through the map is there after the unmap.
    checkCode(clEnqueueSVMMap(q, CL_TRUE, CL_MAP_READ | CL_MAP_WRITE, second, 4096, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueSVMMap");
    checkBytes(second + 100, data.data() + 300, 1000, on + ": a copy between allocations");
    std::memset(second, 0x5A, 16);
    checkCode(clEnqueueSVMUnmap(q, second, 0, nullptr, nullptr), CL_SUCCESS, on + ": clEnqueueSVMUnmap");
    checkCode(clEnqueueSVMMemcpy(q, CL_TRUE, back.data(), second, 16, 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueSVMMemcpy after the unmap");
    const std::vector<uint8_t> written(16, 0x5A);
    checkBytes(back.data(), written.data(), 16, on + ": written through a map");
    // The device's view of an allocation, written through a buffer made over
    // it, is what a copy to the host gives.
    cl_int error = 1;
    cl_mem window = clCreateBuffer(t.context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, 4096, first, &error);
    checkCode(error, CL_SUCCESS, on + ": a buffer over an allocation");
    if (window) {
        const std::vector<uint8_t> device = pattern(512, 17);
        checkCode(clEnqueueWriteBuffer(q, window, CL_TRUE, 1024, device.size(), device.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, on + ": clEnqueueWriteBuffer into the allocation's buffer");
        checkCode(clFinish(q), CL_SUCCESS, on + ": clFinish after the write");
        std::vector<uint8_t> copied(device.size(), 0);
        checkCode(clEnqueueSVMMemcpy(q, CL_TRUE, copied.data(), first + 1024, copied.size(), 0, nullptr, nullptr),
                  CL_SUCCESS, on + ": clEnqueueSVMMemcpy of what the device wrote");
        checkBytes(copied.data(), device.data(), copied.size(), on + ": the device's writes copied to the host");
        clReleaseMemObject(window);
    }
    clSVMFree(t.context, first);
    clSVMFree(t.context, second);
}

// Images made over a buffer and the buffer are one data store: what an image
// command writes, the buffer's commands read, and the other way round.
void imagesOverBuffers(Target& t) {
    const std::string on = t.name + ": images over buffers";
    cl_command_queue q = t.queue;
    const cl_image_format rgba{CL_RGBA, CL_UNORM_INT8};
    constexpr size_t kWidth = 64, kBytes = 4096;
    struct Kind {
        const char* name;
        cl_mem_object_type type;
        size_t height, rowPitch;
    };
    const Kind kinds[] = {{"1D buffer", CL_MEM_OBJECT_IMAGE1D_BUFFER, 1, kWidth * 4},
                          {"2D", CL_MEM_OBJECT_IMAGE2D, 4, 1024}};
    for (const Kind& k : kinds) {
        // pocl fails on fills of 1D image buffers.
        if (!t.ours && k.type == CL_MEM_OBJECT_IMAGE1D_BUFFER) continue;
        const std::string what = on + ": " + k.name;
        const std::vector<uint8_t> zeros(kBytes, 0);
        cl_int error = 1;
        cl_mem buffer = clCreateBuffer(t.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kBytes,
                                       const_cast<uint8_t*>(zeros.data()), &error);
        checkCode(error, CL_SUCCESS, what + ": clCreateBuffer");
        if (!buffer) continue;
        cl_image_desc desc{};
        desc.image_type = k.type;
        desc.image_width = kWidth;
        if (k.type == CL_MEM_OBJECT_IMAGE2D) desc.image_height = k.height, desc.image_row_pitch = k.rowPitch;
        desc.buffer = buffer;
        cl_mem image = clCreateImage(t.context, CL_MEM_READ_WRITE, &rgba, &desc, nullptr, &error);
        // pocl lacks images of two dimensions over a buffer.
        if (!t.ours && !image && k.type == CL_MEM_OBJECT_IMAGE2D) {
            clReleaseMemObject(buffer);
            continue;
        }
        checkCode(error, CL_SUCCESS, what + ": clCreateImage over the buffer");
        if (!image) {
            clReleaseMemObject(buffer);
            continue;
        }
        std::vector<uint8_t> expected = zeros, seen(kBytes, 0);
        auto pixelAt = [&](size_t x, size_t y) { return y * k.rowPitch + x * 4; };
        // A fill of columns 8-27 of every row.
        const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        const size_t fillAt[3] = {8, 0, 0}, fillBox[3] = {20, k.height, 1};
        checkCode(clEnqueueFillImage(q, image, colour, fillAt, fillBox, 0, nullptr, nullptr), CL_SUCCESS,
                  what + ": clEnqueueFillImage");
        const uint8_t filled[4] = {64, 128, 191, 255};
        for (size_t y = 0; y < k.height; ++y)
            for (size_t x = 8; x < 28; ++x) std::memcpy(&expected[pixelAt(x, y)], filled, 4);
        checkCode(clEnqueueReadBuffer(q, buffer, CL_TRUE, 0, kBytes, seen.data(), 0, nullptr, nullptr), CL_SUCCESS,
                  what + ": clEnqueueReadBuffer after the fill");
        checkBytes(seen.data(), expected.data(), kBytes, what + ": the buffer reads the image's fill");
        // Pixels written into the image, read by a copy of the buffer.
        const std::vector<uint8_t> pixels = pattern(4 * 10 * k.height, 23);
        const size_t writeAt[3] = {40, 0, 0}, writeBox[3] = {10, k.height, 1};
        checkCode(clEnqueueWriteImage(q, image, CL_TRUE, writeAt, writeBox, 40, 0, pixels.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, what + ": clEnqueueWriteImage");
        for (size_t y = 0; y < k.height; ++y) std::memcpy(&expected[pixelAt(40, y)], &pixels[y * 40], 40);
        cl_mem copy = clCreateBuffer(t.context, CL_MEM_READ_WRITE, kBytes, nullptr, &error);
        if (copy) {
            checkCode(clEnqueueCopyBuffer(q, buffer, copy, 0, 0, kBytes, 0, nullptr, nullptr), CL_SUCCESS,
                      what + ": clEnqueueCopyBuffer of the buffer");
            checkCode(clEnqueueReadBuffer(q, copy, CL_TRUE, 0, kBytes, seen.data(), 0, nullptr, nullptr), CL_SUCCESS,
                      what + ": clEnqueueReadBuffer of the copy");
            checkBytes(seen.data(), expected.data(), kBytes, what + ": a copy of the buffer holds the image's writes");
            clReleaseMemObject(copy);
        }
        // The buffer written: the image reads it.
        const std::vector<uint8_t> row = pattern(kWidth * 4, 29);
        checkCode(clEnqueueWriteBuffer(q, buffer, CL_TRUE, 0, row.size(), row.data(), 0, nullptr, nullptr), CL_SUCCESS,
                  what + ": clEnqueueWriteBuffer of the first row");
        std::memcpy(expected.data(), row.data(), row.size());
        std::vector<uint8_t> dense(kWidth * 4 * k.height, 0), wanted(dense.size(), 0);
        for (size_t y = 0; y < k.height; ++y)
            std::memcpy(&wanted[y * kWidth * 4], &expected[pixelAt(0, y)], kWidth * 4);
        const size_t origin[3] = {0, 0, 0}, whole[3] = {kWidth, k.height, 1};
        checkCode(clEnqueueReadImage(q, image, CL_TRUE, origin, whole, 0, 0, dense.data(), 0, nullptr, nullptr),
                  CL_SUCCESS, what + ": clEnqueueReadImage after the buffer's write");
        checkBytes(dense.data(), wanted.data(), dense.size(), what + ": the image reads the buffer's write");
        clReleaseMemObject(image);
        clReleaseMemObject(buffer);
    }
}

// A fill waiting for a user event returns at once (the simulated GPU runs
// what it is given at once, so when the fill is done is not looked at); the
// pattern is there once the event is set.
void fillBehindUserEvent(Target& t) {
    const std::string on = t.name + ": a fill behind a user event";
    cl_int error = 1;
    cl_mem buffer = clCreateBuffer(t.context, CL_MEM_READ_WRITE, 1024, nullptr, &error);
    cl_event gate = clCreateUserEvent(t.context, &error);
    checkCode(error, CL_SUCCESS, on + ": clCreateUserEvent");
    if (!buffer || !gate) return;
    // A fill that blocked its caller would never see the event set: the
    // alarm ends the run with the failure.
    std::signal(SIGALRM, [](int) {
        const char text[] = "FAIL: a fill waiting for a user event blocked its caller\n";
        if (write(1, text, sizeof text - 1) < 0) _exit(2);
        _exit(1);
    });
    alarm(60);
    const uint32_t word = 0xA5C3E1F0u;
    cl_event filled = nullptr;
    checkCode(clEnqueueFillBuffer(t.queue, buffer, &word, sizeof word, 256, 512, 1, &gate, &filled), CL_SUCCESS,
              on + ": clEnqueueFillBuffer");
    alarm(0);
    cl_command_type type = 0;
    if (filled) clGetEventInfo(filled, CL_EVENT_COMMAND_TYPE, sizeof type, &type, nullptr);
    check(type == CL_COMMAND_FILL_BUFFER, on + ": its event is a fill's");
    checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, on + ": clSetUserEventStatus");
    if (filled) checkCode(clWaitForEvents(1, &filled), CL_SUCCESS, on + ": clWaitForEvents");
    std::vector<uint32_t> words(256, 0);
    checkCode(clEnqueueReadBuffer(t.queue, buffer, CL_TRUE, 0, 1024, words.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": clEnqueueReadBuffer");
    bool right = true;
    for (size_t i = 64; i < 192; ++i) right = right && words[i] == word;
    check(right, on + ": the pattern is there");
    if (filled) clReleaseEvent(filled);
    clReleaseEvent(gate);
    clReleaseMemObject(buffer);
}

// The unmap of a blocking map of an image, waiting for a user event, returns
// at once (an unmap has no blocking form); once the event is set the image
// holds what the host wrote through the mapping.
void imageUnmapBehindUserEvent(Target& t) {
    const std::string on = t.name + ": an image unmap behind a user event";
    cl_int error = 1;
    constexpr size_t kSide = 16;
    const cl_image_format format{CL_RGBA, CL_UNSIGNED_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = kSide;
    desc.image_height = kSide;
    cl_mem image = clCreateImage(t.context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &error);
    checkCode(error, CL_SUCCESS, on + ": clCreateImage");
    cl_event gate = clCreateUserEvent(t.context, &error);
    if (!image || !gate) return;
    const size_t origin[3] = {0, 0, 0}, region[3] = {kSide, kSide, 1};
    size_t pitch = 0;
    auto* pixels = static_cast<uint8_t*>(clEnqueueMapImage(t.queue, image, CL_TRUE, CL_MAP_WRITE, origin, region,
                                                           &pitch, nullptr, 0, nullptr, nullptr, &error));
    checkCode(error, CL_SUCCESS, on + ": clEnqueueMapImage");
    if (!pixels) return;
    std::vector<uint8_t> want(kSide * kSide * 4);
    for (size_t i = 0; i < want.size(); ++i) want[i] = uint8_t(i * 13 + 5);
    for (size_t y = 0; y < kSide; ++y) std::memcpy(pixels + y * pitch, &want[y * kSide * 4], kSide * 4);
    std::signal(SIGALRM, [](int) {
        const char text[] = "FAIL: an image unmap waiting for a user event blocked its caller\n";
        if (write(1, text, sizeof text - 1) < 0) _exit(2);
        _exit(1);
    });
    alarm(60);
    checkCode(clEnqueueUnmapMemObject(t.queue, image, pixels, 1, &gate, nullptr), CL_SUCCESS,
              on + ": clEnqueueUnmapMemObject");
    alarm(0);
    checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, on + ": clSetUserEventStatus");
    std::vector<uint8_t> got(want.size(), 0);
    checkCode(clEnqueueReadImage(t.queue, image, CL_TRUE, origin, region, 0, 0, got.data(), 0, nullptr, nullptr),
              CL_SUCCESS, on + ": clEnqueueReadImage");
    checkBytes(got.data(), want.data(), got.size(), on + ": the image holds the mapping's pixels");
    clReleaseEvent(gate);
    clReleaseMemObject(image);
}

// Large transfers between host memory and buffers behind a user event not
// yet set, at sizes on both sides of where a copy's data stops travelling
// in the command buffer and at odd offsets: a write, a copy between
// buffers, a fill, the write-back of a map and a read. Every command must
// run once the event is set, the queue must finish without a fault, and
// each buffer must hold what was written there and keep the rest.
void largeTransfersBehindUserEvent(Target& t) {
    struct Case {
        size_t bytes, offset;
    };
    constexpr Case kCases[] = {
        {4096, 0},           // the largest copy that travels in the commands as words
        {8191, 1},           // odd size, odd offset: bytes
        {8192, 0},           // the first size past the command buffer's share
        {8192, 3},           // and off its dwords
        {65536 + 2, 6},      // sides alike in their dwords: head, words, tail
        {(1u << 20) + 3, 5}  // many rows of the copy's surfaces
    };
    constexpr size_t kSlack = 64;
    for (const Case& c : kCases) {
        const std::string on =
            t.name + ": " + std::to_string(c.bytes) + " bytes at " + std::to_string(c.offset) + " behind a user event";
        const size_t total = c.offset + c.bytes + kSlack;
        std::vector<uint8_t> before(total), written(c.bytes), mapped(c.bytes);
        for (size_t i = 0; i < total; ++i) before[i] = uint8_t(i * 7 + 1);
        for (size_t i = 0; i < c.bytes; ++i) {
            written[i] = uint8_t(i * 13 + 5 + i / 251);
            mapped[i] = uint8_t(i * 11 + 9 + i / 241);
        }
        cl_int error = 1;
        cl_mem first =
            clCreateBuffer(t.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, total, before.data(), &error);
        cl_mem second =
            clCreateBuffer(t.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, total, before.data(), &error);
        cl_mem third =
            clCreateBuffer(t.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, total, before.data(), &error);
        cl_event gate = clCreateUserEvent(t.context, &error);
        if (!first || !second || !third || !gate) {
            check(false, on + ": buffers and a user event");
            return;
        }
        // The map is made before the gate; only its write-back waits.
        auto* view = static_cast<uint8_t*>(
            clEnqueueMapBuffer(t.queue, third, CL_TRUE, CL_MAP_WRITE, c.offset, c.bytes, 0, nullptr, nullptr, &error));
        checkCode(error, CL_SUCCESS, on + ": clEnqueueMapBuffer");
        if (!view) return;
        std::memcpy(view, mapped.data(), c.bytes);
        checkCode(clEnqueueWriteBuffer(t.queue, first, CL_FALSE, c.offset, c.bytes, written.data(), 1, &gate, nullptr),
                  CL_SUCCESS, on + ": clEnqueueWriteBuffer");
        // The written bytes go on from the first buffer into the second,
        // one byte further, and a fill covers the second's first bytes.
        checkCode(clEnqueueCopyBuffer(t.queue, first, second, c.offset, c.offset + 1, c.bytes, 1, &gate, nullptr),
                  CL_SUCCESS, on + ": clEnqueueCopyBuffer");
        const uint8_t pattern = 0x5A;
        checkCode(clEnqueueFillBuffer(t.queue, second, &pattern, 1, 0, c.offset + 1, 1, &gate, nullptr), CL_SUCCESS,
                  on + ": clEnqueueFillBuffer");
        checkCode(clEnqueueUnmapMemObject(t.queue, third, view, 1, &gate, nullptr), CL_SUCCESS,
                  on + ": clEnqueueUnmapMemObject");
        std::vector<uint8_t> got(c.bytes, 0xAA);
        checkCode(clEnqueueReadBuffer(t.queue, first, CL_FALSE, c.offset, c.bytes, got.data(), 1, &gate, nullptr),
                  CL_SUCCESS, on + ": clEnqueueReadBuffer");
        checkCode(clFlush(t.queue), CL_SUCCESS, on + ": clFlush");
        checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, on + ": clSetUserEventStatus");
        checkCode(clFinish(t.queue), CL_SUCCESS, on + ": clFinish");
        checkBytes(got.data(), written.data(), c.bytes, on + ": the read gives the written bytes");
        std::vector<uint8_t> want = before;
        std::memcpy(want.data() + c.offset, written.data(), c.bytes);
        std::vector<uint8_t> all(total, 0);
        checkCode(clEnqueueReadBuffer(t.queue, first, CL_TRUE, 0, total, all.data(), 0, nullptr, nullptr), CL_SUCCESS,
                  on + ": reading the first buffer");
        checkBytes(all.data(), want.data(), total, on + ": the first buffer holds the write");
        want = before;
        std::memset(want.data(), pattern, c.offset + 1);
        std::memcpy(want.data() + c.offset + 1, written.data(), c.bytes);
        checkCode(clEnqueueReadBuffer(t.queue, second, CL_TRUE, 0, total, all.data(), 0, nullptr, nullptr), CL_SUCCESS,
                  on + ": reading the second buffer");
        checkBytes(all.data(), want.data(), total, on + ": the second buffer holds the copy and the fill");
        want = before;
        std::memcpy(want.data() + c.offset, mapped.data(), c.bytes);
        checkCode(clEnqueueReadBuffer(t.queue, third, CL_TRUE, 0, total, all.data(), 0, nullptr, nullptr), CL_SUCCESS,
                  on + ": reading the mapped buffer");
        checkBytes(all.data(), want.data(), total, on + ": the mapped buffer holds the mapping's bytes");
        clReleaseEvent(gate);
        clReleaseMemObject(first);
        clReleaseMemObject(second);
        clReleaseMemObject(third);
    }
}

// Bad calls with the error each gets.
// Non-blocking transfers between host memory and a buffer (which go
// through staging over the host memory) behind a user event not yet set: a
// write, a rectangle write and a read of what they write. None may run
// before the event is set: the buffer, read through a second queue, keeps
// its bytes, the read's host memory stays as it was; once it is set each
// completes, in order.
void stagedTransfersBehindUserEvent(Target& t) {
    const std::string on = t.name + ": staged transfers behind a user event";
    cl_int error = 1;
    constexpr size_t kBytes = 1024;
    std::vector<uint8_t> before(kBytes), written(kBytes), rows(kBytes), got(kBytes, 0xAA), seen(kBytes, 0);
    for (size_t i = 0; i < kBytes; ++i) {
        before[i] = uint8_t(i * 7 + 1);
        written[i] = uint8_t(i * 13 + 5);
        rows[i] = uint8_t(i * 3 + 11);
    }
    cl_mem buffer = clCreateBuffer(t.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, kBytes, before.data(), &error);
    cl_event gate = clCreateUserEvent(t.context, &error);
    checkCode(error, CL_SUCCESS, on + ": clCreateUserEvent");
    cl_command_queue second = clCreateCommandQueueWithProperties(t.context, t.device, nullptr, &error);
    if (!buffer || !gate || !second) return;
    cl_event done[3] = {};
    checkCode(clEnqueueWriteBuffer(t.queue, buffer, CL_FALSE, 0, 512, written.data(), 1, &gate, &done[0]), CL_SUCCESS,
              on + ": clEnqueueWriteBuffer");
    // Rows 8-11 of 64 bytes, 16 bytes from the left of each, from the
    // same place of the host's rows.
    const size_t origin[3] = {16, 8, 0}, region[3] = {32, 4, 1};
    checkCode(clEnqueueWriteBufferRect(t.queue, buffer, CL_FALSE, origin, origin, region, 64, 0, 64, 0, rows.data(), 1,
                                       &gate, &done[1]),
              CL_SUCCESS, on + ": clEnqueueWriteBufferRect");
    checkCode(clEnqueueReadBuffer(t.queue, buffer, CL_FALSE, 0, kBytes, got.data(), 1, &gate, &done[2]), CL_SUCCESS,
              on + ": clEnqueueReadBuffer");
    // And the written rows read back into rows of 80 bytes.
    std::vector<uint8_t> rowsGot(4 * 80, 0xAA);
    const size_t rowsAt[3] = {0, 0, 0};
    cl_event rowsRead = nullptr;
    checkCode(clEnqueueReadBufferRect(t.queue, buffer, CL_FALSE, origin, rowsAt, region, 64, 0, 80, 0, rowsGot.data(),
                                      1, &gate, &rowsRead),
              CL_SUCCESS, on + ": clEnqueueReadBufferRect");
    // A map for reading fills its memory as a read does.
    cl_event mapped = nullptr;
    error = 1;
    auto* map = static_cast<uint8_t*>(
        clEnqueueMapBuffer(t.queue, buffer, CL_FALSE, CL_MAP_READ, 0, 512, 1, &gate, &mapped, &error));
    checkCode(error, CL_SUCCESS, on + ": clEnqueueMapBuffer");
    checkCode(clFlush(t.queue), CL_SUCCESS, on + ": clFlush");
    usleep(50000);
    checkCode(clEnqueueReadBuffer(second, buffer, CL_TRUE, 0, kBytes, seen.data(), 0, nullptr, nullptr), CL_SUCCESS,
              on + ": the second queue's read");
    checkBytes(seen.data(), before.data(), kBytes, on + ": nothing was written before the event was set");
    check(std::count(got.begin(), got.end(), 0xAA) == std::ptrdiff_t(kBytes) &&
              std::count(rowsGot.begin(), rowsGot.end(), 0xAA) == std::ptrdiff_t(rowsGot.size()),
          on + ": the reads left their host memory alone before the event was set");
    for (cl_event e : done) {
        cl_int status = CL_COMPLETE;
        if (e) clGetEventInfo(e, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
        check(status > CL_COMPLETE, on + ": a transfer is not complete before the event is set");
    }
    checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, on + ": clSetUserEventStatus");
    checkCode(clWaitForEvents(3, done), CL_SUCCESS, on + ": clWaitForEvents");
    std::vector<uint8_t> want = before;
    std::copy(written.begin(), written.begin() + 512, want.begin());
    for (size_t y = 8; y < 12; ++y)
        std::copy(rows.begin() + long(y * 64 + 16), rows.begin() + long(y * 64 + 48), want.begin() + long(y * 64 + 16));
    checkBytes(got.data(), want.data(), kBytes, on + ": the read gives what the writes wrote");
    checkCode(mapped ? clWaitForEvents(1, &mapped) : CL_INVALID_EVENT, CL_SUCCESS, on + ": the map");
    if (map) {
        checkBytes(map, want.data(), 512, on + ": the mapping holds what the writes wrote");
        checkCode(clEnqueueUnmapMemObject(t.queue, buffer, map, 0, nullptr, nullptr), CL_SUCCESS,
                  on + ": clEnqueueUnmapMemObject");
        clFinish(t.queue);
    }
    if (mapped) clReleaseEvent(mapped);
    checkCode(rowsRead ? clWaitForEvents(1, &rowsRead) : CL_INVALID_EVENT, CL_SUCCESS, on + ": the rows' read");
    std::vector<uint8_t> rowsWant(4 * 80, 0xAA);
    for (size_t y = 0; y < 4; ++y)
        std::copy(rows.begin() + long((y + 8) * 64 + 16), rows.begin() + long((y + 8) * 64 + 48),
                  rowsWant.begin() + long(y * 80));
    checkBytes(rowsGot.data(), rowsWant.data(), rowsGot.size(), on + ": the rows read are those written, no more");
    if (rowsRead) clReleaseEvent(rowsRead);
    for (cl_event e : done)
        if (e) clReleaseEvent(e);
    clReleaseEvent(gate);
    clReleaseCommandQueue(second);
    clReleaseMemObject(buffer);
}

// Non-blocking image reads behind a user event not yet set, after a write
// behind the same event: a 2D array's two layers and a 3D image's two
// slices, into host rows and slices wider than the region. Neither read may
// copy before the event is set (the host memory stays as it was, gaps
// included); once it is set each gives what the write wrote, at the
// caller's pitches, and leaves the gaps alone.
void imageReadsBehindUserEvent(Target& t) {
    const std::string on = t.name + ": image reads behind a user event";
    const cl_image_format rgba{CL_RGBA, CL_UNSIGNED_INT8};
    constexpr size_t kWidth = 8, kHeight = 4, kTwo = 2, kRow = kWidth * 4, kBytes = kRow * kHeight * kTwo;
    constexpr size_t kHostRow = kRow + 16, kHostSlice = kHostRow * kHeight + 24, kHostBytes = kHostSlice * kTwo;
    const cl_mem_object_type types[] = {CL_MEM_OBJECT_IMAGE2D_ARRAY, CL_MEM_OBJECT_IMAGE3D};
    cl_int error = 1;
    cl_event gate = clCreateUserEvent(t.context, &error);
    checkCode(error, CL_SUCCESS, on + ": clCreateUserEvent");
    if (!gate) return;
    std::vector<uint8_t> written(kBytes);
    for (size_t i = 0; i < kBytes; ++i) written[i] = uint8_t(i * 11 + 3);
    std::vector<uint8_t> got[2] = {std::vector<uint8_t>(kHostBytes, 0xAA), std::vector<uint8_t>(kHostBytes, 0xAA)};
    cl_mem images[2] = {};
    cl_event reads[2] = {};
    for (int k = 0; k < 2; ++k) {
        const bool volume = types[k] == CL_MEM_OBJECT_IMAGE3D;
        images[k] = makeImage(t, types[k], rgba, kWidth, kHeight, volume ? kTwo : 1, volume ? 0 : kTwo, nullptr,
                              on + (volume ? ": the 3D image" : ": the array"));
        if (!images[k]) continue;
        const size_t origin[3] = {0, 0, 0}, region[3] = {kWidth, kHeight, kTwo};
        checkCode(
            clEnqueueWriteImage(t.queue, images[k], CL_FALSE, origin, region, 0, 0, written.data(), 1, &gate, nullptr),
            CL_SUCCESS, on + ": clEnqueueWriteImage");
        checkCode(clEnqueueReadImage(t.queue, images[k], CL_FALSE, origin, region, kHostRow, kHostSlice, got[k].data(),
                                     1, &gate, &reads[k]),
                  CL_SUCCESS, on + ": clEnqueueReadImage");
    }
    checkCode(clFlush(t.queue), CL_SUCCESS, on + ": clFlush");
    usleep(50000);
    for (int k = 0; k < 2; ++k) {
        check(std::count(got[k].begin(), got[k].end(), 0xAA) == std::ptrdiff_t(kHostBytes),
              on + ": a read left its host memory alone before the event was set");
        cl_int status = CL_COMPLETE;
        if (reads[k]) clGetEventInfo(reads[k], CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status, nullptr);
        check(status > CL_COMPLETE, on + ": a read is not complete before the event is set");
    }
    checkCode(clSetUserEventStatus(gate, CL_COMPLETE), CL_SUCCESS, on + ": clSetUserEventStatus");
    for (int k = 0; k < 2; ++k) {
        if (!reads[k]) continue;
        checkCode(clWaitForEvents(1, &reads[k]), CL_SUCCESS, on + ": clWaitForEvents");
        std::vector<uint8_t> want(kHostBytes, 0xAA);
        for (size_t z = 0; z < kTwo; ++z)
            for (size_t y = 0; y < kHeight; ++y)
                std::copy(written.begin() + long((z * kHeight + y) * kRow),
                          written.begin() + long((z * kHeight + y + 1) * kRow),
                          want.begin() + long(z * kHostSlice + y * kHostRow));
        checkBytes(got[k].data(), want.data(), kHostBytes,
                   on + (k ? ": the 3D image's slices" : ": the array's layers") + " read at the caller's pitches");
        clReleaseEvent(reads[k]);
    }
    for (cl_mem image : images)
        if (image) clReleaseMemObject(image);
    clReleaseEvent(gate);
}

void badArguments(Target& t) {
    cl_context c = t.context;
    cl_command_queue q = t.queue;
    cl_int error = 1;
    cl_mem buffer = clCreateBuffer(c, CL_MEM_READ_WRITE, 1024, nullptr, &error);
    cl_mem hidden = clCreateBuffer(c, CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS, 1024, nullptr, &error);
    const cl_image_format rgba{CL_RGBA, CL_UNORM_INT8}, bgra{CL_BGRA, CL_UNORM_INT8}, r32f{CL_R, CL_FLOAT};
    cl_mem image = makeImage(t, CL_MEM_OBJECT_IMAGE2D, rgba, 64, 160, 1, 0, nullptr, "the table's image");
    cl_mem other = makeImage(t, CL_MEM_OBJECT_IMAGE2D, bgra, 64, 160, 1, 0, nullptr, "the table's other image");
    cl_mem floats = makeImage(t, CL_MEM_OBJECT_IMAGE2D, r32f, 16, 16, 1, 0, nullptr, "the table's float image");
    cl_mem volume = makeImage(t, CL_MEM_OBJECT_IMAGE3D, rgba, 8, 8, 4, 0, nullptr, "the table's 3D image");
    cl_mem small = clCreateBuffer(c, CL_MEM_READ_WRITE, 1023, nullptr, &error);
    cl_mem exact = clCreateBuffer(c, CL_MEM_READ_WRITE, 1024, nullptr, &error);
    std::vector<uint8_t> host(1 << 16);
    const size_t zero[3] = {0, 0, 0}, one[3] = {1, 1, 1}, sixteen[3] = {16, 16, 1}, at100[3] = {0, 100, 0},
                 at40[3] = {0, 40, 0}, box[3] = {64, 50, 1}, deep[3] = {1, 1, 2}, past[3] = {65, 1, 1},
                 strip[3] = {16, 4, 1}, diagonal[3] = {1, 1, 0};
    const uint8_t pat[256] = {};
    cl_image_desc badType{};
    badType.image_type = 0x10F7;
    badType.image_width = 4;
    size_t pitch = 0;
    const cl_mem none = nullptr;
    struct Row {
        const char* what;
        cl_int want;
        std::function<cl_int()> call;
        bool peerDiffers;  // pocl answers otherwise
    };
    const Row rows[] = {
        // Buffers.
        {"a read past the end", CL_INVALID_VALUE,
         [&] { return clEnqueueReadBuffer(q, buffer, CL_TRUE, 1000, 25, host.data(), 0, nullptr, nullptr); }, false},
        {"a read of nothing at the end", CL_SUCCESS,
         [&] { return clEnqueueReadBuffer(q, buffer, CL_TRUE, 1024, 0, host.data(), 0, nullptr, nullptr); }, true},
        {"a read into no memory", CL_INVALID_VALUE,
         [&] { return clEnqueueReadBuffer(q, buffer, CL_TRUE, 0, 4, nullptr, 0, nullptr, nullptr); }, false},
        {"a read of a buffer the host may not reach", CL_INVALID_OPERATION,
         [&] { return clEnqueueReadBuffer(q, hidden, CL_TRUE, 0, 4, host.data(), 0, nullptr, nullptr); }, false},
        {"a copy from a buffer the host may not reach", CL_SUCCESS,
         [&] { return clEnqueueCopyBuffer(q, hidden, buffer, 0, 0, 64, 0, nullptr, nullptr); }, false},
        {"a copy over itself", CL_MEM_COPY_OVERLAP,
         [&] { return clEnqueueCopyBuffer(q, buffer, buffer, 0, 64, 65, 0, nullptr, nullptr); }, false},
        {"a copy of an image as a buffer", CL_INVALID_MEM_OBJECT,
         [&] { return clEnqueueCopyBuffer(q, image, buffer, 0, 0, 4, 0, nullptr, nullptr); }, false},
        {"a wait list of no events", CL_INVALID_EVENT_WAIT_LIST,
         [&] { return clEnqueueReadBuffer(q, buffer, CL_TRUE, 0, 4, host.data(), 1, nullptr, nullptr); }, false},
        {"a fill of a 3-byte pattern", CL_INVALID_VALUE,
         [&] { return clEnqueueFillBuffer(q, buffer, pat, 3, 0, 6, 0, nullptr, nullptr); }, false},
        {"a fill of a 256-byte pattern", CL_INVALID_VALUE,
         [&] { return clEnqueueFillBuffer(q, buffer, pat, 256, 0, 512, 0, nullptr, nullptr); }, false},
        {"a fill of a size off the pattern", CL_INVALID_VALUE,
         [&] { return clEnqueueFillBuffer(q, buffer, pat, 4, 0, 6, 0, nullptr, nullptr); }, false},
        {"a rectangle copy over itself", CL_MEM_COPY_OVERLAP,
         [&] {
             return clEnqueueCopyBufferRect(q, buffer, buffer, zero, diagonal, strip, 64, 0, 64, 0, 0, nullptr,
                                            nullptr);
         },
         false},
        {"a rectangle past the end", CL_INVALID_VALUE,
         [&] {
             return clEnqueueReadBufferRect(q, buffer, CL_TRUE, zero, zero, past, 64, 0, 0, 0, host.data(), 0, nullptr,
                                            nullptr);
         },
         true},
        {"a map past the end", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clEnqueueMapBuffer(q, buffer, CL_TRUE, CL_MAP_READ, 1000, 100, 0, nullptr, nullptr, &e);
             return e;
         },
         false},
        {"a map of a buffer the host may not reach", CL_INVALID_OPERATION,
         [&] {
             cl_int e = 1;
             clEnqueueMapBuffer(q, hidden, CL_TRUE, CL_MAP_READ, 0, 4, 0, nullptr, nullptr, &e);
             return e;
         },
         false},
        {"an unmap of a pointer never mapped", CL_INVALID_VALUE,
         [&] { return clEnqueueUnmapMemObject(q, buffer, host.data(), 0, nullptr, nullptr); }, false},
        {"a migration of no objects", CL_INVALID_VALUE,
         [&] { return clEnqueueMigrateMemObjects(q, 0, &none, 0, 0, nullptr, nullptr); }, false},
        {"a migration with unknown flags", CL_INVALID_VALUE,
         [&] { return clEnqueueMigrateMemObjects(q, 1, &buffer, 4, 0, nullptr, nullptr); }, false},
        // Flag words whose bits exclude each other.
        {"a buffer both read-write and read-only", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clCreateBuffer(c, CL_MEM_READ_WRITE | CL_MEM_READ_ONLY, 64, nullptr, &e);
             return e;
         },
         false},
        {"a buffer both write-only and read-only", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clCreateBuffer(c, CL_MEM_WRITE_ONLY | CL_MEM_READ_ONLY, 64, nullptr, &e);
             return e;
         },
         false},
        {"a buffer the host both reads only and never reaches", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clCreateBuffer(c, CL_MEM_HOST_READ_ONLY | CL_MEM_HOST_NO_ACCESS, 64, nullptr, &e);
             return e;
         },
         false},
        {"a buffer over host memory it also allocates", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clCreateBuffer(c, CL_MEM_USE_HOST_PTR | CL_MEM_ALLOC_HOST_PTR, 64, host.data(), &e);
             return e;
         },
         false},
        {"a sub-buffer both read-write and write-only", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             const cl_buffer_region region{0, 64};
             clCreateSubBuffer(buffer, CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY, CL_BUFFER_CREATE_TYPE_REGION, &region,
                               &e);
             return e;
         },
         true},
        {"an image both read-write and write-only", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             cl_image_desc desc{};
             desc.image_type = CL_MEM_OBJECT_IMAGE2D;
             desc.image_width = desc.image_height = 4;
             clCreateImage(c, CL_MEM_READ_WRITE | CL_MEM_WRITE_ONLY, &rgba, &desc, nullptr, &e);
             return e;
         },
         false},
        // Images.
        {"an image of an unknown type", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clCreateImage(c, CL_MEM_READ_WRITE, &rgba, &badType, nullptr, &e);
             return e;
         },
         true},
        {"formats of no flags", CL_INVALID_VALUE,
         [&] { return clGetSupportedImageFormats(c, 0, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, nullptr); }, true},
        {"formats of a buffer type", CL_INVALID_VALUE,
         [&] { return clGetSupportedImageFormats(c, CL_MEM_READ_ONLY, 0x10F0, 0, nullptr, nullptr); }, false},
        {"a read of a 2D image with a slice pitch", CL_INVALID_VALUE,
         [&] { return clEnqueueReadImage(q, image, CL_TRUE, zero, one, 4, 4, host.data(), 0, nullptr, nullptr); },
         true},
        {"a read of two slices of a 2D image", CL_INVALID_VALUE,
         [&] { return clEnqueueReadImage(q, image, CL_TRUE, zero, deep, 0, 0, host.data(), 0, nullptr, nullptr); },
         false},
        {"a read with a short row pitch", CL_INVALID_VALUE,
         [&] { return clEnqueueReadImage(q, image, CL_TRUE, zero, sixteen, 60, 0, host.data(), 0, nullptr, nullptr); },
         true},
        {"a copy between formats", CL_IMAGE_FORMAT_MISMATCH,
         [&] { return clEnqueueCopyImage(q, image, other, zero, zero, one, 0, nullptr, nullptr); }, false},
        {"a copy of an image to rows below", CL_SUCCESS,
         [&] { return clEnqueueCopyImage(q, image, image, zero, at100, box, 0, nullptr, nullptr); }, false},
        {"a copy of an image over itself", CL_MEM_COPY_OVERLAP,
         [&] { return clEnqueueCopyImage(q, image, image, zero, at40, box, 0, nullptr, nullptr); }, false},
        {"an image into a buffer a byte short", CL_INVALID_VALUE,
         [&] { return clEnqueueCopyImageToBuffer(q, floats, small, zero, sixteen, 0, 0, nullptr, nullptr); }, false},
        {"an image into a buffer of its size", CL_SUCCESS,
         [&] { return clEnqueueCopyImageToBuffer(q, floats, exact, zero, sixteen, 0, 0, nullptr, nullptr); }, false},
        {"a buffer into an image past its rows", CL_INVALID_VALUE,
         [&] { return clEnqueueCopyBufferToImage(q, exact, floats, 0, one, sixteen, 0, nullptr, nullptr); }, false},
        {"a fill of no colour", CL_INVALID_VALUE,
         [&] { return clEnqueueFillImage(q, image, nullptr, zero, one, 0, nullptr, nullptr); }, false},
        {"a map of a 3D image without a slice pitch", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clEnqueueMapImage(q, volume, CL_TRUE, CL_MAP_READ, zero, one, &pitch, nullptr, 0, nullptr, nullptr, &e);
             return e;
         },
         false},
        {"a map of an image without a row pitch", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clEnqueueMapImage(q, image, CL_TRUE, CL_MAP_READ, zero, one, nullptr, nullptr, 0, nullptr, nullptr, &e);
             return e;
         },
         false},
        {"a map with every flag", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clEnqueueMapImage(q, image, CL_TRUE, 7, zero, one, &pitch, nullptr, 0, nullptr, nullptr, &e);
             return e;
         },
         true},
        // Pipes.
        {"a pipe of packets of 0 bytes", CL_INVALID_PIPE_SIZE,
         [&] {
             cl_int e = 1;
             clCreatePipe(c, CL_MEM_READ_WRITE, 0, 4, nullptr, &e);
             return e;
         },
         true},
        {"a pipe the host reads", CL_INVALID_VALUE,
         [&] {
             cl_int e = 1;
             clCreatePipe(c, CL_MEM_HOST_READ_ONLY, 4, 4, nullptr, &e);
             return e;
         },
         true},
    };
    for (const Row& row : rows) {
        const cl_int got = row.call();
        t.codes[row.what] = got;
        if (row.peerDiffers) g_peerDiffers.insert(row.what);
        if (t.ours) checkCode(got, row.want, t.name + ": " + row.what);
    }
    clFinish(q);
    for (cl_mem m : {buffer, hidden, image, other, floats, volume, small, exact})
        if (m) clReleaseMemObject(m);
    // The pipe's own answers.
    cl_mem pipe = clCreatePipe(c, 0, 16, 8, nullptr, &error);
    if (t.ours) checkCode(error, CL_SUCCESS, t.name + ": clCreatePipe");
    if (pipe) {
        cl_mem_flags flags = 0;
        cl_uint packet = 0, packets = 0;
        checkCode(clGetMemObjectInfo(pipe, CL_MEM_FLAGS, sizeof flags, &flags, nullptr), CL_SUCCESS,
                  t.name + ": the pipe's flags");
        checkCode(clGetPipeInfo(pipe, CL_PIPE_PACKET_SIZE, sizeof packet, &packet, nullptr), CL_SUCCESS,
                  t.name + ": the pipe's packet size");
        checkCode(clGetPipeInfo(pipe, CL_PIPE_MAX_PACKETS, sizeof packets, &packets, nullptr), CL_SUCCESS,
                  t.name + ": the pipe's packets");
        check(packet == 16 && packets == 8, t.name + ": the pipe's sizes");
        if (t.ours) check(flags == (CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS), t.name + ": a pipe's default flags");
        cl_uint tiny = 0;
        t.codes["a pipe query into 2 bytes"] = clGetPipeInfo(pipe, CL_PIPE_PACKET_SIZE, 2, &tiny, nullptr);
        if (t.ours) checkCode(t.codes["a pipe query into 2 bytes"], CL_INVALID_VALUE, t.name + ": a short pipe query");
        clReleaseMemObject(pipe);
    }
}

bool open(Target& t) {
    cl_int error = 1;
    if (clGetDeviceIDs(t.platform, CL_DEVICE_TYPE_ALL, 1, &t.device, nullptr) != CL_SUCCESS) return false;
    t.context = clCreateContext(nullptr, 1, &t.device, nullptr, nullptr, &error);
    if (error != CL_SUCCESS) return false;
    t.queue = clCreateCommandQueueWithProperties(t.context, t.device, nullptr, &error);
    return error == CL_SUCCESS;
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    cl_platform_id platforms[4] = {};
    cl_uint count = 0;
    checkCode(clGetPlatformIDs(4, platforms, &count), CL_SUCCESS, "clGetPlatformIDs");
    std::vector<Target> targets;
    for (cl_uint i = 0; i < count && i < 4; ++i) {
        char suffix[64] = {}, name[128] = {};
        clGetPlatformInfo(platforms[i], CL_PLATFORM_ICD_SUFFIX_KHR, sizeof suffix, suffix, nullptr);
        clGetPlatformInfo(platforms[i], CL_PLATFORM_NAME, sizeof name, name, nullptr);
        Target t;
        t.platform = platforms[i];
        t.ours = std::strcmp(suffix, "Tovi") == 0;
        t.name = t.ours ? "driver" : name;
        if (!open(t)) {
            check(!t.ours, t.name + ": a context and a queue");
            continue;
        }
        targets.push_back(t);
    }
    Target* ours = nullptr;
    Target* peer = nullptr;
    for (Target& t : targets) (t.ours ? ours : peer) = &t;
    check(ours != nullptr, "the driver's platform is listed");
    for (Target& t : targets) {
        images(t);
        buffers(t);
        sharedVirtualMemory(t);
        imagesOverBuffers(t);
        fillBehindUserEvent(t);
        imageUnmapBehindUserEvent(t);
        stagedTransfersBehindUserEvent(t);
        largeTransfersBehindUserEvent(t);
        imageReadsBehindUserEvent(t);
        badArguments(t);
    }
    if (ours && peer) {
        // The peer fills each format the driver also lists with the same
        // pixels.
        size_t compared = 0;
        for (const auto& [name, bytes] : ours->filled) {
            auto theirs = peer->filled.find(name);
            if (theirs == peer->filled.end()) continue;
            ++compared;
            const size_t at = firstApart(ours->kinds.at(name), bytes, theirs->second);
            if (at < bytes.size())
                std::printf("  %s: byte %zu is %u here, %u on %s\n", name.c_str(), at, bytes[at], theirs->second[at],
                            peer->name.c_str());
            check(at == bytes.size(), name + ": filled as " + peer->name + " fills it");
        }
        std::printf("%zu image probes compared with %s\n", compared, peer->name.c_str());
        for (const auto& [what, code] : ours->codes) {
            auto theirs = peer->codes.find(what);
            if (theirs == peer->codes.end() || theirs->second == code) continue;
            std::printf("  %s: %d here, %d on %s\n", what.c_str(), code, theirs->second, peer->name.c_str());
            check(g_peerDiffers.count(what) != 0, what + ": answered as " + peer->name + " answers it");
        }
    }
    for (Target& t : targets) {
        clReleaseCommandQueue(t.queue);
        clReleaseContext(t.context);
    }
    if (g_failed) {
        std::printf("%d check(s) failed\n", g_failed);
        return 1;
    }
    std::printf("images, buffers, SVM and bad arguments answered as expected\n");
    return 0;
}
