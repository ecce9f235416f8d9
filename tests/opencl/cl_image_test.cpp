// Images through the API: the format table's order, the supported formats,
// creation of every kind with its layout and queries, the bad arguments of
// the creators, and the copy into the storage format of images with a
// padding channel.
#include <cstring>
#include <vector>

#include "cl_fixture.h"
#include "opencl/cl_image.h"

namespace {

using cltest::ClDriver;
using ClImage = ClDriver;

ClMemObject* memOf(cl_mem mem) { return static_cast<ClMemObject*>(reinterpret_cast<ClObjectHandle*>(mem)->impl); }

struct Context {
    cl_context context = nullptr;
    void make(cl_device_id d) {
        context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
        ASSERT_NE(context, nullptr);
    }
    ~Context() {
        if (context) clReleaseContext(context);
    }
};

template <typename T>
T imageValue(cl_mem image, cl_image_info param) {
    T value{};
    EXPECT_EQ(clGetImageInfo(image, param, sizeof value, &value, nullptr), CL_SUCCESS) << std::hex << param;
    return value;
}

cl_image_desc descOf(cl_mem_object_type type, size_t w, size_t h, size_t d, size_t array, cl_mem buffer = nullptr) {
    cl_image_desc desc{};
    desc.image_type = type;
    desc.image_width = w;
    desc.image_height = h;
    desc.image_depth = d;
    desc.image_array_size = array;
    desc.buffer = buffer;
    return desc;
}

TEST_F(ClImage, TheFormatTableIsOrderedByIndexAtLoad) {
    load();
    for (uint32_t i = 0; i < CLI_IMAGE_FORMAT_COUNT; ++i) EXPECT_EQ(cliImageFormatEntry(i)->index, i);
    // Stored with 86-88 first; ordered, each sits at its index.
    const ClImageFormatEntry* e83 = cliImageFormatEntry(83);
    EXPECT_EQ(e83->channelOrder, cl_channel_order(CL_R));
    EXPECT_EQ(e83->channelDataType, cl_channel_type(CL_UNORM_INT24));
    const ClImageFormatEntry* e86 = cliImageFormatEntry(86);
    EXPECT_EQ(e86->channelOrder, cl_channel_order(CL_R));
    EXPECT_EQ(e86->channelDataType, cl_channel_type(CL_UNORM_INT16));
    EXPECT_EQ(e86->sizeClass, 1u);
    // Every entry the device maps to an index names that index.
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    for (uint32_t i = 0; i < 83; ++i) {
        const ClImageFormatEntry* e = cliImageFormatEntry(i);
        const cl_image_format f{e->channelOrder, e->channelDataType};
        EXPECT_EQ(ops.ImageFormatToIndex(&f), i);
    }
}

TEST_F(ClImage, SupportedFormatsAndTheirBadQueries) {
    load();
    Context c;
    c.make(device());
    cl_uint count = 0;
    EXPECT_EQ(clGetSupportedImageFormats(c.context, 0, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count), CL_INVALID_VALUE);
    EXPECT_EQ(clGetSupportedImageFormats(c.context, CL_MEM_READ_ONLY, CL_MEM_OBJECT_BUFFER, 0, nullptr, &count),
              CL_INVALID_VALUE);
    cl_image_format one{};
    EXPECT_EQ(clGetSupportedImageFormats(c.context, CL_MEM_READ_ONLY, CL_MEM_OBJECT_IMAGE2D, 0, &one, &count),
              CL_INVALID_VALUE);
    struct Case {
        cl_mem_flags flags;
        cl_mem_object_type type;
        cl_uint expected;
    };
    const Case cases[] = {
        {CL_MEM_READ_ONLY, CL_MEM_OBJECT_IMAGE2D, 42},
        {CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D_ARRAY, 42},
        {CL_MEM_WRITE_ONLY, CL_MEM_OBJECT_IMAGE3D, 40},
        {CL_MEM_KERNEL_READ_AND_WRITE, CL_MEM_OBJECT_IMAGE2D, 18},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.type);
        count = 0;
        ASSERT_EQ(clGetSupportedImageFormats(c.context, k.flags, k.type, 0, nullptr, &count), CL_SUCCESS);
        EXPECT_EQ(count, k.expected) << "a null list only counts";
        std::vector<cl_image_format> formats(count);
        cl_uint again = 0;
        ASSERT_EQ(clGetSupportedImageFormats(c.context, k.flags, k.type, 3, formats.data(), &again), CL_SUCCESS);
        EXPECT_EQ(again, k.expected) << "the count is of all formats, not of those written";
        EXPECT_EQ(formats[3].image_channel_order, 0u) << "three written";
    }
}

TEST_F(ClImage, EveryKindHasItsLayoutAndAnswersItsQueries) {
    load();
    Context c;
    c.make(device());
    cl_int error = 1;
    cl_mem buffer = clCreateBuffer(c.context, CL_MEM_READ_WRITE, 4096, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const cl_image_format rgba8{CL_RGBA, CL_UNORM_INT8};
    const cl_image_format rFloat{CL_R, CL_FLOAT};
    struct Case {
        const char* what;
        cl_image_desc desc;
        cl_image_format format;
        cl_mem_object_type type;
        size_t rowPitch, slicePitch, memSize;
        size_t width, height, depth, arraySize;
    };
    const Case cases[] = {
        {"2D 100 x 50", descOf(CL_MEM_OBJECT_IMAGE2D, 100, 50, 0, 0), rgba8, CL_MEM_OBJECT_IMAGE2D, 400, 20000, 20000,
         100, 50, 0, 0},
        {"2D array of 8", descOf(CL_MEM_OBJECT_IMAGE2D_ARRAY, 16, 16, 0, 8), rFloat, CL_MEM_OBJECT_IMAGE2D_ARRAY, 64,
         1024, 8192, 16, 16, 0, 8},
        {"3D 16 x 16 x 8", descOf(CL_MEM_OBJECT_IMAGE3D, 16, 16, 8, 0), rgba8, CL_MEM_OBJECT_IMAGE3D, 64, 1024, 8192,
         16, 16, 8, 0},
        {"1D of 64", descOf(CL_MEM_OBJECT_IMAGE1D, 64, 0, 0, 0), rFloat, CL_MEM_OBJECT_IMAGE1D, 256, 0, 256, 64, 0, 0,
         0},
        // The layers of a 1D array are rows: a slice is one row.
        {"1D array of 3", descOf(CL_MEM_OBJECT_IMAGE1D_ARRAY, 32, 0, 0, 3), rgba8, CL_MEM_OBJECT_IMAGE1D_ARRAY, 128,
         128, 384, 32, 0, 0, 3},
        {"1D over a buffer", descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 1024, 0, 0, 0, buffer), rgba8,
         CL_MEM_OBJECT_IMAGE1D_BUFFER, 4096, 4096, 4096, 1024, 0, 0, 0},
        // A 1D image's height is not looked at: it is one row of the buffer,
        // not a million (its upload read that many rows past the buffer).
        {"1D over a buffer, a height given", descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 1024, 1 << 20, 0, 0, buffer), rgba8,
         CL_MEM_OBJECT_IMAGE1D_BUFFER, 4096, 4096, 4096, 1024, 0, 0, 0},
        {"1D of 64, a height given", descOf(CL_MEM_OBJECT_IMAGE1D, 64, 9, 0, 0), rFloat, CL_MEM_OBJECT_IMAGE1D, 256, 0,
         256, 64, 0, 0, 0},
        // Only a 3D image has a depth: the descriptor's is not looked at
        // for the other kinds.
        {"2D array of 8, a depth given", descOf(CL_MEM_OBJECT_IMAGE2D_ARRAY, 16, 16, 1 << 20, 8), rFloat,
         CL_MEM_OBJECT_IMAGE2D_ARRAY, 64, 1024, 8192, 16, 16, 0, 8},
        {"1D array of 3, a depth given", descOf(CL_MEM_OBJECT_IMAGE1D_ARRAY, 32, 0, 1 << 20, 3), rgba8,
         CL_MEM_OBJECT_IMAGE1D_ARRAY, 128, 128, 384, 32, 0, 0, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        cl_mem image = clCreateImage(c.context, CL_MEM_READ_WRITE, &k.format, &k.desc, nullptr, &error);
        ASSERT_EQ(error, CL_SUCCESS);
        ASSERT_NE(image, nullptr);
        cl_mem_object_type type = 0;
        EXPECT_EQ(clGetMemObjectInfo(image, CL_MEM_TYPE, sizeof type, &type, nullptr), CL_SUCCESS);
        EXPECT_EQ(type, k.type);
        size_t memSize = 0;
        EXPECT_EQ(clGetMemObjectInfo(image, CL_MEM_SIZE, sizeof memSize, &memSize, nullptr), CL_SUCCESS);
        EXPECT_EQ(memSize, k.memSize);
        EXPECT_EQ(imageValue<size_t>(image, CL_IMAGE_ROW_PITCH), k.rowPitch);
        EXPECT_EQ(imageValue<size_t>(image, CL_IMAGE_SLICE_PITCH), k.slicePitch);
        EXPECT_EQ(imageValue<size_t>(image, CL_IMAGE_WIDTH), k.width);
        EXPECT_EQ(imageValue<size_t>(image, CL_IMAGE_HEIGHT), k.height);
        EXPECT_EQ(imageValue<size_t>(image, CL_IMAGE_DEPTH), k.depth);
        EXPECT_EQ(imageValue<size_t>(image, CL_IMAGE_ARRAY_SIZE), k.arraySize);
        EXPECT_EQ(imageValue<size_t>(image, CL_IMAGE_ELEMENT_SIZE), cliImageElementSize(&k.format));
        EXPECT_EQ(imageValue<cl_mem>(image, CL_IMAGE_BUFFER), k.desc.buffer);
        EXPECT_EQ(imageValue<cl_uint>(image, CL_IMAGE_NUM_MIP_LEVELS), 0u);
        EXPECT_EQ(imageValue<cl_uint>(image, CL_IMAGE_NUM_SAMPLES), 0u);
        const cl_image_format format = imageValue<cl_image_format>(image, CL_IMAGE_FORMAT);
        EXPECT_EQ(std::memcmp(&format, &k.format, sizeof format), 0);
        EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
    }
    // The image over a buffer keeps the buffer while it lives.
    const cl_image_desc overBuffer = descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 1024, 0, 0, 0, buffer);
    cl_mem image = clCreateImage(c.context, 0, &rgba8, &overBuffer, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
    EXPECT_EQ(imageValue<cl_mem>(image, CL_IMAGE_BUFFER), buffer);
    const auto* bufferHandle = reinterpret_cast<const ClObjectHandle*>(buffer);
    EXPECT_EQ(bufferHandle->liveCount, 0);
    EXPECT_EQ(bufferHandle->refCount, 1u) << "the image's own reference";
    EXPECT_NE(bufferHandle->impl, nullptr);
    EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);

    // The older creators.
    cl_mem flat = clCreateImage2D(c.context, 0, &rgba8, 8, 4, 0, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(imageValue<size_t>(flat, CL_IMAGE_ROW_PITCH), 32u);
    std::vector<uint8_t> pixels(64 * 4 * 2);
    cl_mem volume = clCreateImage3D(c.context, CL_MEM_COPY_HOST_PTR, &rgba8, 4, 4, 2, 64, 256, pixels.data(), &error);
    ASSERT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(imageValue<size_t>(volume, CL_IMAGE_ROW_PITCH), 64u) << "the given pitch";
    EXPECT_EQ(imageValue<size_t>(volume, CL_IMAGE_DEPTH), 2u);
    EXPECT_EQ(clReleaseMemObject(flat), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(volume), CL_SUCCESS);
    // Queries of a buffer and of unknown names.
    cl_mem other = clCreateBuffer(c.context, 0, 64, nullptr, &error);
    size_t value = 0;
    EXPECT_EQ(clGetImageInfo(other, CL_IMAGE_WIDTH, sizeof value, &value, nullptr), CL_INVALID_MEM_OBJECT);
    EXPECT_EQ(clReleaseMemObject(other), CL_SUCCESS);
}

TEST_F(ClImage, BadCreationsAreRefusedWithNothingMade) {
    load();
    Context c;
    c.make(device());
    cl_int error = 0;
    cl_mem buffer = clCreateBuffer(c.context, CL_MEM_READ_ONLY, 1024, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    const cl_image_format rgba8{CL_RGBA, CL_UNORM_INT8};
    const cl_image_format bgra16{CL_BGRA, CL_UNORM_INT16};
    const cl_image_format srgba{CL_sRGBA, CL_UNORM_INT8};
    std::vector<uint8_t> host(1 << 16);
    struct Case {
        const char* what;
        cl_mem_flags flags;
        const cl_image_format* format;
        cl_image_desc desc;
        void* host;
        cl_int expected;
    };
    cl_image_desc pitched = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    pitched.image_row_pitch = 60;
    cl_image_desc pitchedOver = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 4, 0, 0, buffer);
    pitchedOver.image_row_pitch = 60;
    cl_image_desc pitchedNoHost = pitched;
    pitchedNoHost.image_row_pitch = 64;
    cl_image_desc oddSlice = descOf(CL_MEM_OBJECT_IMAGE3D, 4, 4, 4, 0);
    oddSlice.image_slice_pitch = 65;
    cl_image_desc hugePitch = descOf(CL_MEM_OBJECT_IMAGE2D, 16, 16, 0, 0);
    hugePitch.image_row_pitch = size_t(1) << 62;
    const Case cases[] = {
        {"type 0x10F7", 0, &rgba8, descOf(0x10F7, 4, 4, 1, 0), nullptr, CL_INVALID_VALUE},
        {"no format", 0, nullptr, descOf(CL_MEM_OBJECT_IMAGE2D, 4, 4, 0, 0), nullptr,
         CL_INVALID_IMAGE_FORMAT_DESCRIPTOR},
        {"BGRA of 16 bits", 0, &bgra16, descOf(CL_MEM_OBJECT_IMAGE2D, 4, 4, 0, 0), nullptr,
         CL_INVALID_IMAGE_FORMAT_DESCRIPTOR},
        {"sRGBA is not supported", 0, &srgba, descOf(CL_MEM_OBJECT_IMAGE2D, 4, 4, 0, 0), nullptr,
         CL_IMAGE_FORMAT_NOT_SUPPORTED},
        {"width 0", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 0, 4, 0, 0), nullptr, CL_INVALID_IMAGE_SIZE},
        {"height 0", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 4, 0, 0, 0), nullptr, CL_INVALID_IMAGE_SIZE},
        {"depth 0", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE3D, 4, 4, 0, 0), nullptr, CL_INVALID_IMAGE_SIZE},
        {"wider than the device", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 8193, 4, 0, 0), nullptr,
         CL_INVALID_IMAGE_SIZE},
        {"more layers than the device", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D_ARRAY, 4, 4, 0, 2049), nullptr,
         CL_INVALID_IMAGE_SIZE},
        {"row pitch below a row", CL_MEM_COPY_HOST_PTR, &rgba8, pitched, host.data(), CL_INVALID_IMAGE_SIZE},
        {"row pitch without host memory", 0, &rgba8, pitchedNoHost, nullptr, CL_INVALID_IMAGE_SIZE},
        {"slice pitch not a whole number of rows", CL_MEM_COPY_HOST_PTR, &rgba8, oddSlice, host.data(),
         CL_INVALID_IMAGE_SIZE},
        {"a pitch whose image does not fit 64 bits", CL_MEM_USE_HOST_PTR, &rgba8, hugePitch, host.data(),
         CL_INVALID_IMAGE_SIZE},
        {"host memory without a flag", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 4, 4, 0, 0), host.data(),
         CL_INVALID_HOST_PTR},
        {"a flag without host memory", CL_MEM_USE_HOST_PTR, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 4, 4, 0, 0), nullptr,
         CL_INVALID_HOST_PTR},
        {"over a buffer too small", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 257, 0, 0, 0, buffer), nullptr,
         CL_INVALID_IMAGE_SIZE},
        // A 2D image over a buffer with its rows packed (pitch 0): 17 rows
        // of 64 bytes do not fit 1,024.
        {"2D over a buffer too small, rows packed", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 16, 17, 0, 0, buffer),
         nullptr, CL_INVALID_IMAGE_SIZE},
        {"2D over a buffer, a pitch below a row", 0, &rgba8, pitchedOver, nullptr, CL_INVALID_IMAGE_SIZE},
        {"2D over a buffer, width 0", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 0, 4, 0, 0, buffer), nullptr,
         CL_INVALID_IMAGE_SIZE},
        {"2D over a buffer, height 0", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D, 4, 0, 0, 0, buffer), nullptr,
         CL_INVALID_IMAGE_SIZE},
        {"1D over a buffer, width 0", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 0, 0, 0, 0, buffer), nullptr,
         CL_INVALID_IMAGE_SIZE},
        // The other kinds over a buffer: within the device's sizes and the
        // buffer's 1,024 bytes.
        {"2D array of a million layers over a buffer", 0, &rgba8,
         descOf(CL_MEM_OBJECT_IMAGE2D_ARRAY, 2, 1, 0, 1 << 20, buffer), nullptr, CL_INVALID_IMAGE_SIZE},
        {"2D array over a buffer too small", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE2D_ARRAY, 4, 4, 0, 17, buffer),
         nullptr, CL_INVALID_IMAGE_SIZE},
        {"3D over a buffer too small", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE3D, 4, 4, 17, 0, buffer), nullptr,
         CL_INVALID_IMAGE_SIZE},
        {"1D array over a buffer too small", 0, &rgba8, descOf(CL_MEM_OBJECT_IMAGE1D_ARRAY, 16, 0, 0, 17, buffer),
         nullptr, CL_INVALID_IMAGE_SIZE},
        {"writable over a read-only buffer", CL_MEM_READ_WRITE, &rgba8,
         descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 16, 0, 0, 0, buffer), nullptr, CL_INVALID_VALUE},
        {"host memory flags over a buffer", CL_MEM_ALLOC_HOST_PTR, &rgba8,
         descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 16, 0, 0, 0, buffer), nullptr, CL_INVALID_VALUE},
        {"over a pointer that is no handle", 0, &rgba8,
         descOf(CL_MEM_OBJECT_IMAGE1D_BUFFER, 16, 0, 0, 0, reinterpret_cast<cl_mem>(host.data())), nullptr,
         CL_INVALID_MEM_OBJECT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        error = 0;
        EXPECT_EQ(clCreateImage(c.context, k.flags, k.format, &k.desc, k.host, &error), nullptr);
        EXPECT_EQ(error, k.expected);
    }
    // What the buffer holds is taken.
    for (const cl_image_desc& fits : {descOf(CL_MEM_OBJECT_IMAGE2D_ARRAY, 4, 4, 0, 16, buffer),
                                      descOf(CL_MEM_OBJECT_IMAGE3D, 4, 4, 16, 0, buffer)}) {
        cl_mem over = clCreateImage(c.context, 0, &rgba8, &fits, nullptr, &error);
        EXPECT_EQ(error, CL_SUCCESS);
        if (over) {
            EXPECT_EQ(clReleaseMemObject(over), CL_SUCCESS);
        }
    }
    EXPECT_EQ(clCreateImage(c.context, 0, &rgba8, nullptr, nullptr, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_IMAGE_DESCRIPTOR);
    EXPECT_EQ(clCreateImage2D(nullptr, 0, &rgba8, 4, 4, 0, nullptr, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_CONTEXT);
    // A descriptor's mip levels and samples are ignored.
    cl_image_desc levels = descOf(CL_MEM_OBJECT_IMAGE2D, 4, 4, 0, 0);
    levels.num_mip_levels = 3;
    levels.num_samples = 4;
    cl_mem image = clCreateImage(c.context, 0, &rgba8, &levels, nullptr, &error);
    EXPECT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(memOf(image)->mipLevels, 1u);
    EXPECT_EQ(clReleaseMemObject(image), CL_SUCCESS);
    EXPECT_EQ(clReleaseMemObject(buffer), CL_SUCCESS);
}

TEST_F(ClImage, PaddedPixelsAreCopiedIntoTheStorageFormat) {
    // An RGx image keeps two of its three channels: the copy in the storage
    // format takes the first two bytes of every host pixel.
    const uint8_t host[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    ClMemObject image{};
    image.format = {CL_RGx, CL_UNORM_INT8};
    image.elementSize = cliImageElementSize(&image.format);
    image.hostPtr = const_cast<uint8_t*>(&host[0][0]);
    image.sliceCount = 1;
    image.mipLevels = 1;
    cliImageChooseStorageFormat(&image);
    image.storageElementSize = cliImageElementSize(&image.storageFormat);
    EXPECT_EQ(image.storageFormat.image_channel_order, cl_channel_order(CL_RG));
    EXPECT_EQ(image.elementSize, 3u);
    EXPECT_EQ(image.storageElementSize, 2u);
    uint64_t rowPitch = 0, slicePitch = 0;
    ASSERT_EQ(cliImageBuildLevels(nullptr, &image, 2, 2, 1, &rowPitch, &slicePitch), 1);
    cliImageConvertAll(&image);
    const auto* converted = static_cast<const uint8_t*>(image.levels[0][0].converted);
    ASSERT_NE(converted, nullptr);
    const uint8_t expected[] = {1, 2, 4, 5, 7, 8, 10, 11};
    EXPECT_EQ(std::memcmp(converted, expected, sizeof expected), 0);
    // The reverse job (the storage format back to the padded one) leaves the
    // padding byte of every destination pixel as it was.
    uint8_t back[12];
    std::memset(back, 0xEE, sizeof back);
    ClConversionJob job{};
    job.width = 2;
    job.height = 2;
    job.depth = 1;
    job.sourceFormat = image.storageFormat;
    job.destinationFormat = image.format;
    job.sourceRowPitch = 4;
    job.destinationRowPitch = 6;
    job.sourceElementSize = 2;
    job.destinationElementSize = 3;
    job.source = converted;
    job.destination = back;
    EXPECT_EQ(cliConversionRun(&job), 0u);
    const uint8_t unpacked[] = {1, 2, 0xEE, 4, 5, 0xEE, 7, 8, 0xEE, 10, 11, 0xEE};
    EXPECT_EQ(std::memcmp(back, unpacked, sizeof back), 0);
    // No converter for CL_Rx: the count found (none) and nothing copied.
    job.sourceFormat = {CL_Rx, CL_UNORM_INT8};
    job.destinationFormat = {CL_RG, CL_UNORM_INT8};
    std::memset(back, 0, sizeof back);
    EXPECT_EQ(cliConversionRun(&job), 0u);
    EXPECT_EQ(job.converterCount, 0u);
    EXPECT_EQ(back[0], 0);
    cliImageFreeLevels(nullptr, &image);
}

}  // namespace
