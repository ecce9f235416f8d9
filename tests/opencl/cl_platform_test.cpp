// The platform and its devices as an application sees them: enumeration,
// platform and device queries, device lists by type, partitioning, extension
// strings and extension functions, with a table of bad arguments.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "cl_fixture.h"
#include "core/services/chip_ids.h"

namespace {

using cltest::ClDriver;
using cltest::deviceInfo;
using cltest::deviceText;
using cltest::deviceValue;

using ClPlatformTest = ClDriver;

TEST_F(ClPlatformTest, EnumerationCountsOnePlatformAndOneGpu) {
    load();
    cl_uint n = 7;
    EXPECT_EQ(clGetPlatformIDs(0, nullptr, &n), CL_SUCCESS);
    EXPECT_EQ(n, 1u);
    cl_platform_id p = nullptr;
    EXPECT_EQ(clGetPlatformIDs(1, &p, nullptr), CL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<ClPlatform*>(p), &g_clPlatform);
    EXPECT_EQ(g_clPlatform.dispatch, cliPlainDispatch()) << "the enumeration stores the dispatch table";

    struct Case {
        cl_device_type type;
        cl_uint devices;
    };
    const Case cases[] = {
        {CL_DEVICE_TYPE_ALL, 1},
        {CL_DEVICE_TYPE_DEFAULT, 1},  // stands for the GPUs
        {CL_DEVICE_TYPE_GPU, 1},
        {CL_DEVICE_TYPE_GPU | CL_DEVICE_TYPE_CPU, 1},
        {CL_DEVICE_TYPE_CPU, 0},  // no device of the type: success, none listed
        {CL_DEVICE_TYPE_ACCELERATOR, 0},
        {CL_DEVICE_TYPE_CUSTOM, 0},  // a type of OpenCL 1.2, in any mix
        {CL_DEVICE_TYPE_DEFAULT | CL_DEVICE_TYPE_CUSTOM, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        cl_device_id d = nullptr;
        n = 99;
        EXPECT_EQ(clGetDeviceIDs(p, c.type, 1, &d, &n), CL_SUCCESS);
        EXPECT_EQ(n, c.devices);
        EXPECT_EQ(d, c.devices ? reinterpret_cast<cl_device_id>(&g_clPlatform.devices[0]) : nullptr);
    }
    EXPECT_EQ(g_clPlatform.devices[0].dispatch, cliPlainDispatch());
}

TEST_F(ClPlatformTest, PlatformQueriesAnswerItsTexts) {
    load();
    struct Case {
        cl_platform_info param;
        const char* text;
    };
    const Case cases[] = {
        {CL_PLATFORM_PROFILE, "FULL_PROFILE"},
        {CL_PLATFORM_VERSION, "OpenCL 2.0 23.00.20"},
        {CL_PLATFORM_NAME, "tovi OpenCL Platform"},
        {CL_PLATFORM_VENDOR, "Vanta Graphics"},
        {CL_PLATFORM_ICD_SUFFIX_KHR, "Tovi"},
        // The rows every device lists and enables.
        {CL_PLATFORM_EXTENSIONS,
         "cl_khr_global_int32_base_atomics cl_khr_global_int32_extended_atomics cl_khr_local_int32_base_atomics "
         "cl_khr_local_int32_extended_atomics cl_khr_int64_base_atomics cl_khr_int64_extended_atomics "
         "cl_khr_3d_image_writes cl_khr_byte_addressable_store cl_khr_image2d_from_buffer cl_khr_depth_images "
         "cl_khr_fp16 cles_khr_int64 cl_khr_icd cl_khr_subgroups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t size = 0;
        ASSERT_EQ(clGetPlatformInfo(nullptr, c.param, 0, nullptr, &size), CL_SUCCESS);
        EXPECT_EQ(size, strlen(c.text) + 1);
        std::string value(size, 'x');
        ASSERT_EQ(clGetPlatformInfo(platform(), c.param, size, value.data(), nullptr), CL_SUCCESS);
        EXPECT_STREQ(value.c_str(), c.text);
    }
}

// Every entry of the platform and device family, with each bad argument the
// application can pass: the error, and nothing written.
TEST_F(ClPlatformTest, BadArgumentsGetTheirErrorsAndNothingIsWritten) {
    load();
    const cl_platform_id p = platform();
    const cl_device_id d = device();
    ClDevice foreign{};  // a record that is not one of the platform's
    const auto foreignDevice = reinterpret_cast<cl_device_id>(&foreign);
    const auto foreignPlatform = reinterpret_cast<cl_platform_id>(&foreign);
    const cl_device_partition_property equally[] = {CL_DEVICE_PARTITION_EQUALLY, 1, 0};

    char text[4] = {'s', 'e', 't', '!'};
    cl_uint count = 77;
    cl_platform_id platforms[1] = {};
    cl_device_id devices[1] = {};
    size_t sizeRet = 55;
    struct Case {
        const char* what;
        std::function<cl_int()> call;
        cl_int error;
    };
    const Case cases[] = {
        {"no room for the platform", [&] { return clGetPlatformIDs(0, platforms, &count); }, CL_INVALID_VALUE},
        {"no output at all", [&] { return clGetPlatformIDs(1, nullptr, nullptr); }, CL_INVALID_VALUE},
        {"foreign platform info",
         [&] { return clGetPlatformInfo(foreignPlatform, CL_PLATFORM_NAME, 4, text, &sizeRet); }, CL_INVALID_PLATFORM},
        {"unknown platform param", [&] { return clGetPlatformInfo(p, 0x0905, 4, text, &sizeRet); }, CL_INVALID_VALUE},
        {"short platform text", [&] { return clGetPlatformInfo(p, CL_PLATFORM_NAME, 4, text, &sizeRet); },
         CL_INVALID_VALUE},
        {"short extension text", [&] { return clGetPlatformInfo(p, CL_PLATFORM_EXTENSIONS, 4, text, &sizeRet); },
         CL_INVALID_VALUE},
        {"foreign platform devices",
         [&] { return clGetDeviceIDs(foreignPlatform, CL_DEVICE_TYPE_ALL, 1, devices, &count); }, CL_INVALID_PLATFORM},
        {"device type 0", [&] { return clGetDeviceIDs(p, 0, 1, devices, &count); }, CL_INVALID_DEVICE_TYPE},
        {"past the custom type", [&] { return clGetDeviceIDs(p, 0x20, 1, devices, &count); }, CL_INVALID_DEVICE_TYPE},
        {"type with high bits", [&] { return clGetDeviceIDs(p, 0xFFFFFFFE, 1, devices, &count); },
         CL_INVALID_DEVICE_TYPE},
        {"no room for devices", [&] { return clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 0, devices, &count); },
         CL_INVALID_VALUE},
        {"no device output", [&] { return clGetDeviceIDs(p, CL_DEVICE_TYPE_ALL, 1, nullptr, nullptr); },
         CL_INVALID_VALUE},
        {"null device info", [&] { return clGetDeviceInfo(nullptr, CL_DEVICE_NAME, 4, text, &sizeRet); },
         CL_INVALID_DEVICE},
        {"foreign device info", [&] { return clGetDeviceInfo(foreignDevice, CL_DEVICE_NAME, 4, text, &sizeRet); },
         CL_INVALID_DEVICE},
        {"param below the range", [&] { return clGetDeviceInfo(d, 0x0FFF, 4, text, &sizeRet); }, CL_INVALID_VALUE},
        {"param above the range", [&] { return clGetDeviceInfo(d, 0x105B, 4, text, &sizeRet); }, CL_INVALID_VALUE},
        {"short device text", [&] { return clGetDeviceInfo(d, CL_DEVICE_NAME, 4, text, &sizeRet); }, CL_INVALID_VALUE},
        {"short device number", [&] { return clGetDeviceInfo(d, CL_DEVICE_GLOBAL_MEM_SIZE, 4, text, &sizeRet); },
         CL_INVALID_VALUE},
        {"short device extensions", [&] { return clGetDeviceInfo(d, CL_DEVICE_EXTENSIONS, 4, text, &sizeRet); },
         CL_INVALID_VALUE},
        {"foreign device partition", [&] { return clCreateSubDevices(foreignDevice, equally, 1, devices, &count); },
         CL_INVALID_DEVICE},
        {"no partition properties", [&] { return clCreateSubDevices(d, nullptr, 1, devices, &count); },
         CL_INVALID_VALUE},
        {"unknown partition",
         [&] {
             const cl_device_partition_property unknown[] = {0x1089, 0};
             return clCreateSubDevices(d, unknown, 1, devices, &count);
         },
         CL_INVALID_VALUE},
        {"no room for the sub-device", [&] { return clCreateSubDevices(d, equally, 0, devices, &count); },
         CL_INVALID_VALUE},
        {"retain a foreign device", [&] { return clRetainDevice(foreignDevice); }, CL_INVALID_DEVICE},
        {"release a null device", [&] { return clReleaseDevice(nullptr); }, CL_INVALID_DEVICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.error);
        EXPECT_EQ(memcmp(text, "set!", 4), 0);
        EXPECT_EQ(count, 77u);
        EXPECT_EQ(sizeRet, 55u);
        EXPECT_EQ(platforms[0], nullptr);
        EXPECT_EQ(devices[0], nullptr);
    }
}

// The size of each answer of the device-query range, and its value from the
// device record.
TEST_F(ClPlatformTest, EveryDeviceQueryAnswersItsFieldWithItsSize) {
    load();
    const cl_device_id d = device();
    const ClDevice& rec = g_clPlatform.devices[0];
    const std::vector<cl_device_info> eightBytes = {0x1000, 0x1004, 0x1010, 0x1011, 0x1012, 0x1013, 0x1014, 0x1015,
                                                    0x1017, 0x101B, 0x101E, 0x101F, 0x1020, 0x1023, 0x1025, 0x1029,
                                                    0x102A, 0x1031, 0x1032, 0x1033, 0x1040, 0x1041, 0x1042, 0x1044,
                                                    0x1045, 0x1046, 0x1049, 0x104D, 0x104E, 0x1053, 0x1054};
    const std::vector<cl_device_info> texts = {0x102B, 0x102C, 0x102D, 0x102E, 0x102F, 0x1030, 0x103D, 0x103F};
    for (cl_device_info param = 0x1000; param <= 0x105A; ++param) {
        SCOPED_TRACE(testing::Message() << "param 0x" << std::hex << param);
        size_t size = 0;
        ASSERT_EQ(clGetDeviceInfo(d, param, 0, nullptr, &size), CL_SUCCESS);
        const bool isText = std::find(texts.begin(), texts.end(), param) != texts.end();
        const bool isEight = std::find(eightBytes.begin(), eightBytes.end(), param) != eightBytes.end();
        const size_t expected = param == CL_DEVICE_MAX_WORK_ITEM_SIZES ? 24 : isEight ? 8 : 4;
        if (!isText) {
            EXPECT_EQ(size, expected);
        }
        // An exact-size buffer is enough, and the answer fills it.
        std::string value(size, '\xAA');
        size_t again = 0;
        ASSERT_EQ(clGetDeviceInfo(d, param, size, value.data(), &again), CL_SUCCESS);
        EXPECT_EQ(again, size);
        if (isText) {
            EXPECT_EQ(value.back(), '\0');
        }
    }

    // Values, a few of each kind, straight from the device record.
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_TYPE), cl_ulong(CL_DEVICE_TYPE_GPU));
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_VENDOR_ID), VANTA_PCI_VENDOR_V1);
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_MAX_COMPUTE_UNITS), 24u);
    EXPECT_EQ(deviceValue<size_t>(d, CL_DEVICE_MAX_WORK_GROUP_SIZE), 512u);
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_PROFILING_TIMER_RESOLUTION), 38u);
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_QUEUE_ON_DEVICE_PROPERTIES),
              deviceValue<cl_ulong>(d, CL_DEVICE_QUEUE_PROPERTIES));
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_QUEUE_PROPERTIES), 3u);
    EXPECT_EQ(deviceValue<cl_platform_id>(d, CL_DEVICE_PLATFORM), platform());
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_GLOBAL_MEM_SIZE), rec.globalMemSize);
    // Half arithmetic is translated (cl_khr_fp16): round to nearest, to
    // zero and to infinity.
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_HALF_FP_CONFIG), 28u);
    EXPECT_EQ(deviceValue<cl_ulong>(d, CL_DEVICE_DOUBLE_FP_CONFIG), 0u);
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_NATIVE_VECTOR_WIDTH_HALF), 4u);
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE), 0u);  // fp64 is not
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_AVAILABLE), 1u);
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_PIPE_MAX_PACKET_SIZE), 1024u);
    EXPECT_EQ(deviceValue<cl_uint>(d, CL_DEVICE_PREFERRED_LOCAL_ATOMIC_ALIGNMENT), 0u);
    size_t sizes[3] = {};
    ASSERT_EQ(clGetDeviceInfo(d, CL_DEVICE_MAX_WORK_ITEM_SIZES, sizeof sizes, sizes, nullptr), CL_SUCCESS);
    EXPECT_EQ(sizes[0], 512u);
    EXPECT_EQ(sizes[2], 512u);
    EXPECT_EQ(deviceText(d, CL_DEVICE_NAME), "Wend");
    EXPECT_EQ(deviceText(d, CL_DEVICE_VERSION), "OpenCL 2.0 23.00.20");  // the default board is chip variant 4
    EXPECT_EQ(deviceText(d, CL_DEVICE_OPENCL_C_VERSION), "OpenCL C 2.0 23.00.20");
    EXPECT_STREQ(rec.openclCVersionShort, "2.0");
    EXPECT_EQ(deviceText(d, CL_DEVICE_PROFILE), "EMBEDDED_PROFILE");
    EXPECT_EQ(deviceText(d, CL_DRIVER_VERSION), "2.0");
    EXPECT_EQ(deviceInfo(d, CL_DEVICE_BUILT_IN_KERNELS), std::string(1, '\0'));
}

TEST_F(ClPlatformTest, ExtensionStringsNameRowsBothListedAndEnabled) {
    ClExtension rows[CL_EXT_ROWS] = {};
    for (uint32_t i = 0; i < CL_EXT_ROWS; ++i) rows[i] = {i, "x", 1, 0};
    rows[CL_EXT_KHR_FP16] = {CL_EXT_KHR_FP16, "cl_khr_fp16", 1, 1};
    rows[CL_EXT_KHR_ICD] = {CL_EXT_KHR_ICD, "cl_khr_icd", 1, 1};
    rows[CL_EXT_VY_CORE] = {CL_EXT_VY_CORE, "cl_vy_core", 0, 1};  // enabled but not listed
    size_t size = 0;
    char text[64];
    cliBuildExtensionString(rows, text, &size);
    EXPECT_STREQ(text, "cl_khr_fp16 cl_khr_icd");
    EXPECT_EQ(size, 23u);
    rows[CL_EXT_KHR_FP16].enabled = rows[CL_EXT_KHR_ICD].enabled = 0;
    cliBuildExtensionString(rows, text, &size);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(size, 1u);
    cliBuildExtensionString(nullptr, text, &size);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(size, 1u);
}

TEST_F(ClPlatformTest, ExtensionFunctionsFollowTheEnabledRows) {
    load();
    EXPECT_EQ(clGetExtensionFunctionAddress("clIcdGetPlatformIDsKHR"), reinterpret_cast<void*>(&clGetPlatformIDs));
    EXPECT_EQ(clGetExtensionFunctionAddress("clCreateFromGLBuffer"), reinterpret_cast<void*>(&clCreateFromGLBuffer));
    // The device enables the player command; gl_sharing is not enabled.
    EXPECT_EQ(clGetExtensionFunctionAddress("clPlayerCommandVY"), reinterpret_cast<void*>(&clPlayerCommandVY));
    EXPECT_EQ(clGetExtensionFunctionAddress("clGetGLContextInfoKHR"), nullptr);
    EXPECT_EQ(clGetExtensionFunctionAddress("clNoSuchFunction"), nullptr);
    EXPECT_EQ(clGetExtensionFunctionAddress(nullptr), nullptr);
    g_clExtensionTemplate[CL_EXT_VY_PLAYER_COMMAND].enabled = 0;
    EXPECT_EQ(clGetExtensionFunctionAddress("clPlayerCommandVY"), nullptr);

    // The per-platform form tests no flag, and knows no ICD entry; it is
    // the way through the ICD loader to the vendor command, whose name does
    // not end in the platform's suffix.
    EXPECT_EQ(clGetExtensionFunctionAddressForPlatform(nullptr, "clGetGLContextInfoKHR"),
              reinterpret_cast<void*>(&clGetGLContextInfoKHR));
    EXPECT_EQ(clGetExtensionFunctionAddressForPlatform(nullptr, "clGetKernelSubGroupInfoKHR"),
              reinterpret_cast<void*>(&clGetKernelSubGroupInfoKHR));
    EXPECT_EQ(clGetExtensionFunctionAddressForPlatform(nullptr, "clIcdGetPlatformIDsKHR"), nullptr);
    EXPECT_EQ(clGetExtensionFunctionAddressForPlatform(nullptr, "clPlayerCommandVY"),
              reinterpret_cast<void*>(&clPlayerCommandVY));
    EXPECT_EQ(clGetExtensionFunctionAddressForPlatform(nullptr, "clNoSuchFunction"), nullptr);
}

TEST_F(ClPlatformTest, DevicesStayWhole) {
    load();
    const cl_device_id d = device();
    struct Case {
        std::vector<cl_device_partition_property> properties;
        cl_uint room;
        cl_int result;
    };
    const Case cases[] = {
        {{CL_DEVICE_PARTITION_EQUALLY, 4, 0}, 1, CL_SUCCESS},
        {{CL_DEVICE_PARTITION_BY_AFFINITY_DOMAIN, CL_DEVICE_AFFINITY_DOMAIN_NUMA, 0}, 1, CL_SUCCESS},
        {{CL_DEVICE_PARTITION_BY_COUNTS, 0}, 1, CL_SUCCESS},     // an empty list
        {{CL_DEVICE_PARTITION_BY_COUNTS, 2, 0}, 1, CL_SUCCESS},  // 2 of 24 units, one sub-device
        {{CL_DEVICE_PARTITION_BY_COUNTS, 2, 2, 0}, 1, CL_INVALID_DEVICE_PARTITION_COUNT},  // more than 1 sub-device
        {{CL_DEVICE_PARTITION_BY_COUNTS, 25, 0}, 1, CL_INVALID_DEVICE_PARTITION_COUNT},    // more than the units
        {{CL_DEVICE_PARTITION_BY_COUNTS, -1, 0}, 1, CL_INVALID_DEVICE_PARTITION_COUNT},
        {{CL_DEVICE_PARTITION_BY_COUNTS, 2, 0}, 2, CL_INVALID_DEVICE_PARTITION_COUNT},  // room for more than allowed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.properties[0] << " " << c.properties[1]);
        cl_device_id out[2] = {};
        cl_uint count = 0;
        ASSERT_EQ(clCreateSubDevices(d, c.properties.data(), c.room, out, &count), c.result);
        EXPECT_EQ(out[0], c.result == CL_SUCCESS ? d : nullptr);
        EXPECT_EQ(count, c.result == CL_SUCCESS ? 1u : 0u);
    }
    // The mutex is free again: the next call goes through.
    cl_uint count = 0;
    const cl_device_partition_property equally[] = {CL_DEVICE_PARTITION_EQUALLY, 1, 0};
    EXPECT_EQ(clCreateSubDevices(d, equally, 0, nullptr, &count), CL_SUCCESS);
    EXPECT_EQ(count, 1u);
    // Root devices are not counted.
    EXPECT_EQ(clRetainDevice(d), CL_SUCCESS);
    EXPECT_EQ(clReleaseDevice(d), CL_SUCCESS);
    EXPECT_EQ(clReleaseDevice(d), CL_SUCCESS);
}

// Entries the driver offers only as stubs: the timers write nothing, SVM
// migration and built-in kernels are refused.
TEST_F(ClPlatformTest, StubsWriteNothing) {
    load();
    cl_ulong a = 5, b = 6;
    EXPECT_EQ(clGetDeviceAndHostTimer(device(), &a, &b), CL_SUCCESS);
    EXPECT_EQ(clGetHostTimer(device(), &a), CL_SUCCESS);
    EXPECT_EQ(a, 5u);
    EXPECT_EQ(b, 6u);
    const cl_device_id d = device();
    cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    cl_command_queue queue = clCreateCommandQueueWithProperties(context, d, nullptr, nullptr);
    ASSERT_NE(queue, nullptr);
    const void* pointer = &a;
    EXPECT_EQ(clEnqueueSVMMigrateMem(queue, 1, &pointer, nullptr, 0, 0, nullptr, nullptr), CL_INVALID_OPERATION);
    EXPECT_EQ(clCreateProgramWithBuiltInKernels(context, 0, nullptr, nullptr, nullptr), nullptr)
        << "null without errcode_ret too";
    EXPECT_EQ(clReleaseCommandQueue(queue), CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
    // The operations table's unfilled slot stays empty; a flush or finish
    // of no queue has nothing to submit.
    const ClDeviceOps& ops = g_clPlatform.devices[0].ops;
    EXPECT_EQ(ops.reserved52, nullptr);
    EXPECT_EQ(ops.Finish(nullptr), CL_SUCCESS);
    EXPECT_EQ(ops.Flush(nullptr), CL_SUCCESS);
}

// Without a GPU the platform still answers every query, lists every
// advertised extension (cl_khr_icd among them) and offers the ICD entry, so
// the ICD loader keeps it.
TEST_F(ClPlatformTest, WithoutAGpuThePlatformStaysWhole) {
    useNoGpu();
    load();
    cl_uint n = 0;
    EXPECT_EQ(clGetDeviceIDs(nullptr, CL_DEVICE_TYPE_ALL, 0, nullptr, &n), CL_SUCCESS);
    EXPECT_EQ(n, 0u);
    char name[64] = {};
    EXPECT_EQ(clGetPlatformInfo(nullptr, CL_PLATFORM_NAME, sizeof name, name, nullptr), CL_SUCCESS);
    EXPECT_STREQ(name, "tovi OpenCL Platform");
    char extensions[1024] = {};
    EXPECT_EQ(clGetPlatformInfo(nullptr, CL_PLATFORM_EXTENSIONS, sizeof extensions, extensions, nullptr), CL_SUCCESS);
    EXPECT_NE(strstr(extensions, "cl_khr_icd"), nullptr);
    EXPECT_NE(strstr(extensions, "cl_khr_gl_sharing"), nullptr);
    EXPECT_EQ(strstr(extensions, "cl_vy_core"), nullptr);  // never listed
    EXPECT_NE(clGetExtensionFunctionAddress("clIcdGetPlatformIDsKHR"), nullptr);
}

}  // namespace
