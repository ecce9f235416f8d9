// Contexts and command queues as an application uses them: creation with its
// notification, queries, the bad arguments of every entry (nothing written,
// nothing created), queue lifetimes, slots and property switches.
#include <functional>
#include <string>
#include <vector>

#include "cl_fixture.h"

namespace {

using cltest::ClDriver;

using ClContextQueue = ClDriver;

// Handles in use in the pool: what a failed creation must leave unchanged.
using cltest::liveHandles;

struct Notes {
    std::vector<std::string> messages;
    std::vector<void*> userData;
    static void CL_CALLBACK record(const char* text, const void*, size_t, void* self) {
        auto* notes = static_cast<Notes*>(self);
        notes->messages.emplace_back(text);
        notes->userData.push_back(self);
    }
};

TEST_F(ClContextQueue, ContextCreationNotifiesOnceAndAnswersItsQueries) {
    load();
    const cl_device_id d = device();
    Notes notes;
    cl_int error = 1;
    cl_context context = clCreateContext(nullptr, 1, &d, Notes::record, &notes, &error);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(error, CL_SUCCESS);
    EXPECT_EQ(notes.messages, std::vector<std::string>{"context is created succesfully!"});
    EXPECT_EQ(notes.userData, std::vector<void*>{&notes});

    cl_uint count = 0;
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, 4, &count, nullptr), CL_SUCCESS);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(clRetainContext(context), CL_SUCCESS);
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, 4, &count, nullptr), CL_SUCCESS);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_NUM_DEVICES, 4, &count, nullptr), CL_SUCCESS);
    EXPECT_EQ(count, 1u);
    cl_device_id listed = nullptr;
    size_t size = 0;
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof listed, &listed, &size), CL_SUCCESS);
    EXPECT_EQ(listed, d);
    EXPECT_EQ(size, sizeof listed);
    // Created without properties: the list is empty.
    size = 99;
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_PROPERTIES, 0, nullptr, &size), CL_SUCCESS);
    EXPECT_EQ(size, 0u);
    // Asked into a buffer, nothing is copied (there is no list to copy from).
    cl_context_properties untouched[2] = {7, 7};
    size = 99;
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_PROPERTIES, sizeof untouched, untouched, &size), CL_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);

    // With the platform named, the list comes back with its final 0.
    const cl_context_properties properties[] = {CL_CONTEXT_PLATFORM,
                                                reinterpret_cast<cl_context_properties>(platform()), 0};
    context = clCreateContextFromType(properties, CL_DEVICE_TYPE_GPU, nullptr, nullptr, &error);
    ASSERT_NE(context, nullptr);
    cl_context_properties copy[4] = {};
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_PROPERTIES, sizeof copy, copy, &size), CL_SUCCESS);
    EXPECT_EQ(size, sizeof properties);
    EXPECT_EQ(copy[0], properties[0]);
    EXPECT_EQ(copy[1], properties[1]);
    EXPECT_EQ(copy[2], 0);
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_DEVICES, sizeof listed, &listed, nullptr), CL_SUCCESS);
    EXPECT_EQ(listed, d);
    // Each device of the context keeps a record led by its internal queue.
    const auto* record = static_cast<ClContext*>(reinterpret_cast<ClObjectHandle*>(context)->impl);
    ASSERT_NE(record->devices[0].state, nullptr);
    EXPECT_EQ(*static_cast<ClDeviceQueue**>(record->devices[0].state), g_clPlatform.devices[0].core->internalQueue);
    EXPECT_NE(g_clPlatform.devices[0].core->internalQueue, nullptr);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
}

TEST_F(ClContextQueue, FailedContextCreationReportsItsRowAndLeavesNothing) {
    load();
    const cl_device_id d = device();
    ClDevice foreign{};
    const auto foreignDevice = reinterpret_cast<cl_device_id>(&foreign);
    const auto p = reinterpret_cast<cl_context_properties>(platform());
    const auto display = reinterpret_cast<cl_context_properties>(&foreign);
    int userData = 0;
    struct Case {
        const char* what;
        std::vector<cl_context_properties> properties;  // empty: none given
        std::vector<cl_device_id> devices;
        bool fromType;
        cl_device_type type;
        bool userDataOnly;  // user data without a notification
        cl_int code;
        const char* message;
    };
    const Case cases[] = {
        {"unknown property", {0x4242, 1, 0}, {d}, false, 0, false, CL_INVALID_PROPERTY, "invalid context property!"},
        {"repeated property",
         {CL_CONTEXT_PLATFORM, p, CL_CONTEXT_PLATFORM, p, 0},
         {d},
         false,
         0,
         false,
         CL_INVALID_PROPERTY,
         "invalid context property!"},
        {"type with an unknown property",
         {0x4242, 1, 0},
         {},
         true,
         CL_DEVICE_TYPE_GPU,
         false,
         CL_INVALID_PROPERTY,
         "invalid context property!"},
        {"type with a repeated property",
         {CL_CONTEXT_PLATFORM, p, CL_CONTEXT_PLATFORM, p, 0},
         {},
         true,
         CL_DEVICE_TYPE_GPU,
         false,
         CL_INVALID_PROPERTY,
         "invalid context property!"},
        {"GLX display",
         {CL_GLX_DISPLAY_KHR, 1, 0},
         {d},
         false,
         0,
         false,
         CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR,
         "invalid GL sharegroup reference!"},
        {"two EGL displays",
         {CL_EGL_DISPLAY_KHR, display, CL_EGL_DISPLAY_KHR, display, 0},
         {d},
         false,
         0,
         false,
         CL_INVALID_OPERATION,
         "invalid operation!"},
        {"GL sharing",
         {CL_GL_CONTEXT_KHR, display, CL_EGL_DISPLAY_KHR, display, 0},
         {d},
         false,
         0,
         false,
         CL_INVALID_OPERATION,
         "invalid operation!"},
        {"foreign platform",
         {CL_CONTEXT_PLATFORM, display, 0},
         {d},
         false,
         0,
         false,
         CL_INVALID_PLATFORM,
         "invalid platform id!"},
        {"no devices", {}, {}, false, 0, false, CL_INVALID_VALUE, "invalid parameter value!"},
        {"foreign device", {}, {d, foreignDevice}, false, 0, false, CL_INVALID_DEVICE, "invalid device id!"},
        {"null device", {}, {nullptr}, false, 0, false, CL_INVALID_DEVICE, "invalid device id!"},
        {"user data alone", {}, {d}, false, 0, true, CL_INVALID_VALUE, "invalid parameter value!"},
        {"type with a GL property",
         {CL_GL_CONTEXT_KHR, display, 0},
         {},
         true,
         CL_DEVICE_TYPE_GPU,
         false,
         CL_INVALID_VALUE,
         "invalid parameter value!"},
        {"type of a foreign platform",
         {CL_CONTEXT_PLATFORM, display, 0},
         {},
         true,
         CL_DEVICE_TYPE_GPU,
         false,
         CL_INVALID_PLATFORM,
         "invalid platform id!"},
        {"bad type", {CL_CONTEXT_PLATFORM, p, 0}, {}, true, 0, false, CL_INVALID_DEVICE_TYPE, "invalid device type!"},
        {"no CPU",
         {},
         {},
         true,
         CL_DEVICE_TYPE_CPU,
         false,
         CL_DEVICE_NOT_FOUND,
         "no devices that match device_type were found!"},
    };
    const int before = liveHandles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Notes notes;
        const cl_context_properties* properties = c.properties.empty() ? nullptr : c.properties.data();
        const auto notify = c.userDataOnly ? nullptr : Notes::record;
        void* data = c.userDataOnly ? static_cast<void*>(&userData) : &notes;
        cl_int error = 1;
        const cl_context context =
            c.fromType ? clCreateContextFromType(properties, c.type, notify, data, &error)
                       : clCreateContext(properties, static_cast<cl_uint>(c.devices.size()),
                                         c.devices.empty() ? nullptr : c.devices.data(), notify, data, &error);
        EXPECT_EQ(context, nullptr);
        EXPECT_EQ(error, c.code);
        if (!c.userDataOnly) {
            EXPECT_EQ(notes.messages, std::vector<std::string>{c.message});
        }
        EXPECT_EQ(liveHandles(), before);
    }
    EXPECT_EQ(userData, 0);
    // Without errcode_ret and notification the result is still null.
    EXPECT_EQ(clCreateContext(nullptr, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
}

// The notification runs after the API mutex is released: it may call the
// API, even to release the context it is told about.
struct Reentry {
    cl_context* context;
    cl_uint devices = 0;
    cl_int released = 1;
};
void CL_CALLBACK callTheApi(const char*, const void*, size_t, void* data) {
    auto* r = static_cast<Reentry*>(data);
    // The context is not returned yet: find it as the newest live context.
    for (uint32_t slot = CLI_POOL_RECORDS; slot-- > 0;) {
        ClObjectHandle* h = cliHandlePoolRecord(slot);
        if (h->liveCount > 0 && h->typeBits == CLI_TYPE_CONTEXT) {
            auto context = reinterpret_cast<cl_context>(h);
            clGetContextInfo(context, CL_CONTEXT_NUM_DEVICES, sizeof r->devices, &r->devices, nullptr);
            clRetainContext(context);
            r->released = clReleaseContext(context);
            return;
        }
    }
}

TEST_F(ClContextQueue, NotificationMayCallTheApi) {
    load();
    const cl_device_id d = device();
    cl_context context = nullptr;
    Reentry r{&context};
    context = clCreateContext(nullptr, 1, &d, callTheApi, &r, nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(r.devices, 1u);
    EXPECT_EQ(r.released, CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
}

TEST_F(ClContextQueue, QueuesAreCreatedQueriedAndOutliveTheirContext) {
    load();
    const cl_device_id d = device();
    cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    ASSERT_NE(context, nullptr);
    struct Case {
        const char* what;
        std::vector<cl_queue_properties> list;  // empty: the plain creator with properties
        cl_command_queue_properties properties;
        cl_command_queue_properties expectProperties;
        cl_uint expectSize;
        uint32_t inOrder, profiling;
    };
    const Case cases[] = {
        {"plain", {}, 0, 0, 0, 1, 0},
        {"plain out of order and profiling", {}, 3, 3, 0, 0, 1},
        {"profiling list", {CL_QUEUE_PROPERTIES, 2, 0}, 0, 2, 16384, 1, 1},
        {"sized list", {CL_QUEUE_SIZE, 4096, 0}, 0, 0, 4096, 1, 0},
        {"size 0 takes the preferred size", {CL_QUEUE_SIZE, 0, CL_QUEUE_PROPERTIES, 1, 0}, 0, 1, 16384, 0, 0},
        {"on-device properties", {CL_QUEUE_PROPERTIES, 7, 0}, 0, 7, 16384, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cl_int error = 1;
        const cl_command_queue queue = c.list.empty()
                                           ? clCreateCommandQueue(context, d, c.properties, &error)
                                           : clCreateCommandQueueWithProperties(context, d, c.list.data(), &error);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(error, CL_SUCCESS);
        cl_context owner = nullptr;
        cl_device_id queueDevice = nullptr;
        cl_command_queue_properties properties = 99;
        cl_uint size = 99, count = 0;
        EXPECT_EQ(clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof owner, &owner, nullptr), CL_SUCCESS);
        EXPECT_EQ(clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof queueDevice, &queueDevice, nullptr), CL_SUCCESS);
        EXPECT_EQ(clGetCommandQueueInfo(queue, CL_QUEUE_PROPERTIES, sizeof properties, &properties, nullptr),
                  CL_SUCCESS);
        EXPECT_EQ(clGetCommandQueueInfo(queue, CL_QUEUE_SIZE, sizeof size, &size, nullptr), CL_SUCCESS);
        EXPECT_EQ(clGetCommandQueueInfo(queue, CL_QUEUE_REFERENCE_COUNT, sizeof count, &count, nullptr), CL_SUCCESS);
        EXPECT_EQ(owner, context);
        EXPECT_EQ(queueDevice, d);
        EXPECT_EQ(properties, c.expectProperties);
        EXPECT_EQ(size, c.expectSize);
        EXPECT_EQ(count, 1u);
        const auto* record = static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl);
        ASSERT_NE(record->deviceQueue, nullptr);
        EXPECT_EQ(record->deviceQueue->inOrder, c.inOrder);
        EXPECT_EQ(record->deviceQueue->profiling, c.profiling);
        EXPECT_EQ(record->deviceQueue->clQueue, record);
        EXPECT_EQ(clFlush(queue), CL_SUCCESS);
        EXPECT_EQ(clFinish(queue), CL_SUCCESS);
        EXPECT_EQ(clReleaseCommandQueue(queue), CL_SUCCESS);
    }

    // Switching properties reaches the device queue; the old value comes back.
    cl_command_queue queue = clCreateCommandQueue(context, d, 0, nullptr);
    const auto* record = static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(queue)->impl);
    cl_command_queue_properties old = 99;
    EXPECT_EQ(clSetCommandQueueProperty(queue, CL_QUEUE_PROFILING_ENABLE, CL_TRUE, &old), CL_SUCCESS);
    EXPECT_EQ(old, 0u);
    EXPECT_EQ(record->deviceQueue->profiling, 1u);
    EXPECT_EQ(clSetCommandQueueProperty(queue, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, CL_TRUE, &old), CL_SUCCESS);
    EXPECT_EQ(old, 2u);
    EXPECT_EQ(record->deviceQueue->inOrder, 0u);
    EXPECT_EQ(clSetCommandQueueProperty(queue, 3, CL_FALSE, &old), CL_SUCCESS);
    EXPECT_EQ(old, 3u);
    EXPECT_EQ(record->properties, 0u);
    EXPECT_EQ(record->deviceQueue->inOrder, 1u);
    EXPECT_EQ(record->deviceQueue->profiling, 0u);

    // The application lets go of the context: the queue keeps it alive.
    const auto* contextHandle = reinterpret_cast<ClObjectHandle*>(context);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
    cl_uint n = 0;
    EXPECT_EQ(clGetContextInfo(context, CL_CONTEXT_NUM_DEVICES, 4, &n, nullptr), CL_INVALID_CONTEXT);
    EXPECT_EQ(contextHandle->refCount, 1u);
    EXPECT_EQ(clFinish(queue), CL_SUCCESS);
    EXPECT_EQ(clReleaseCommandQueue(queue), CL_SUCCESS);
    EXPECT_EQ(contextHandle->refCount, 0u) << "the last queue destroys the context";
    EXPECT_EQ(liveHandles(), 0);
}

TEST_F(ClContextQueue, BadQueueArgumentsCreateNothing) {
    load();
    const cl_device_id d = device();
    cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    cl_context released = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    cl_command_queue queue = clCreateCommandQueue(context, d, 0, nullptr);
    ASSERT_NE(queue, nullptr);
    ASSERT_EQ(clReleaseContext(released), CL_SUCCESS);
    ClDevice foreign{};
    const auto foreignDevice = reinterpret_cast<cl_device_id>(&foreign);
    const auto queueAsContext = reinterpret_cast<cl_context>(queue);
    const auto contextAsQueue = reinterpret_cast<cl_command_queue>(context);
    auto list = [&](std::vector<cl_queue_properties> l) {
        return [&, l](cl_int* e) { return clCreateCommandQueueWithProperties(context, d, l.data(), e); };
    };
    auto plain = [&](cl_context c, cl_device_id dev, cl_command_queue_properties p) {
        return [=](cl_int* e) { return clCreateCommandQueue(c, dev, p, e); };
    };
    struct Case {
        const char* what;
        std::function<cl_command_queue(cl_int*)> create;
        cl_int code;
    };
    const Case creators[] = {
        {"null context", plain(nullptr, d, 0), CL_INVALID_CONTEXT},
        {"released context", plain(released, d, 0), CL_INVALID_CONTEXT},
        {"a queue as context", plain(queueAsContext, d, 0), CL_INVALID_CONTEXT},
        {"foreign device", plain(context, foreignDevice, 0), CL_INVALID_DEVICE},
        {"null device", plain(context, nullptr, 0), CL_INVALID_DEVICE},
        {"properties 4", plain(context, d, 4), CL_INVALID_VALUE},
        {"list properties 4", list({CL_QUEUE_PROPERTIES, 4, 0}), CL_INVALID_VALUE},
        {"list properties 9", list({CL_QUEUE_PROPERTIES, 9, 0}), CL_INVALID_VALUE},
        {"list unknown name", list({0x4242, 0, 0}), CL_INVALID_VALUE},
        {"list with a released context",
         [&](cl_int* e) { return clCreateCommandQueueWithProperties(released, d, nullptr, e); }, CL_INVALID_CONTEXT},
    };
    const int before = liveHandles();
    for (const Case& c : creators) {
        SCOPED_TRACE(c.what);
        cl_int error = 1;
        EXPECT_EQ(c.create(&error), nullptr);
        EXPECT_EQ(error, c.code);
        EXPECT_EQ(liveHandles(), before);
    }
    // A property the device does not support.
    ClDevice& dev = g_clPlatform.devices[0];
    const cl_command_queue_properties supported = dev.queueProperties;
    dev.queueProperties = CL_QUEUE_PROFILING_ENABLE;
    cl_int error = 1;
    EXPECT_EQ(clCreateCommandQueue(context, d, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, &error), nullptr);
    EXPECT_EQ(error, CL_INVALID_QUEUE_PROPERTIES);
    cl_command_queue_properties old = 99;
    EXPECT_EQ(clSetCommandQueueProperty(queue, CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE, CL_TRUE, &old),
              CL_INVALID_QUEUE_PROPERTIES);
    EXPECT_EQ(old, 99u);
    dev.queueProperties = supported;

    char bytes[16] = {};
    struct Call {
        const char* what;
        std::function<cl_int()> call;
        cl_int code;
    };
    const Call calls[] = {
        {"context info of a queue",
         [&] { return clGetContextInfo(queueAsContext, CL_CONTEXT_NUM_DEVICES, 4, bytes, nullptr); },
         CL_INVALID_CONTEXT},
        {"released context info", [&] { return clGetContextInfo(released, CL_CONTEXT_NUM_DEVICES, 4, bytes, nullptr); },
         CL_INVALID_CONTEXT},
        {"unknown context param", [&] { return clGetContextInfo(context, 0x1089, 16, bytes, nullptr); },
         CL_INVALID_VALUE},
        {"short device list", [&] { return clGetContextInfo(context, CL_CONTEXT_DEVICES, 4, bytes, nullptr); },
         CL_INVALID_VALUE},
        {"short count", [&] { return clGetContextInfo(context, CL_CONTEXT_NUM_DEVICES, 2, bytes, nullptr); },
         CL_INVALID_VALUE},
        {"queue info of a context",
         [&] { return clGetCommandQueueInfo(contextAsQueue, CL_QUEUE_SIZE, 4, bytes, nullptr); },
         CL_INVALID_COMMAND_QUEUE},
        {"unknown queue param", [&] { return clGetCommandQueueInfo(queue, 0x1095, 16, bytes, nullptr); },
         CL_INVALID_VALUE},
        {"short queue context", [&] { return clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, 4, bytes, nullptr); },
         CL_INVALID_VALUE},
        {"properties of a context",
         [&] { return clSetCommandQueueProperty(contextAsQueue, 1, CL_TRUE, reinterpret_cast<cl_ulong*>(bytes)); },
         CL_INVALID_COMMAND_QUEUE},
        {"property 4", [&] { return clSetCommandQueueProperty(queue, 4, CL_TRUE, reinterpret_cast<cl_ulong*>(bytes)); },
         CL_INVALID_VALUE},
        {"flush a context", [&] { return clFlush(contextAsQueue); }, CL_INVALID_COMMAND_QUEUE},
        {"finish nothing", [&] { return clFinish(nullptr); }, CL_INVALID_COMMAND_QUEUE},
        {"retain a released context", [&] { return clRetainContext(released); }, CL_INVALID_CONTEXT},
        {"release a context as queue", [&] { return clReleaseCommandQueue(contextAsQueue); }, CL_INVALID_COMMAND_QUEUE},
    };
    for (const Call& c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), c.code);
        for (char b : bytes) EXPECT_EQ(b, 0);
    }
    EXPECT_EQ(clReleaseCommandQueue(queue), CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
}

TEST_F(ClContextQueue, QueueSlotsRunOutAndComeBack) {
    load();
    const cl_device_id d = device();
    cl_context context = clCreateContext(nullptr, 1, &d, nullptr, nullptr, nullptr);
    // The device's internal queue holds one of the 128 slots.
    std::vector<cl_command_queue> queues;
    for (int i = 0; i < 127; ++i) {
        cl_command_queue q = clCreateCommandQueue(context, d, 0, nullptr);
        ASSERT_NE(q, nullptr) << i;
        queues.push_back(q);
    }
    const int before = liveHandles();
    cl_int error = 1;
    EXPECT_EQ(clCreateCommandQueue(context, d, 0, &error), nullptr);
    EXPECT_EQ(error, CL_OUT_OF_HOST_MEMORY);
    EXPECT_EQ(liveHandles(), before);
    EXPECT_EQ(reinterpret_cast<ClObjectHandle*>(context)->refCount, 128u) << "no context reference was kept";
    EXPECT_EQ(clReleaseCommandQueue(queues[5]), CL_SUCCESS);
    cl_command_queue again = clCreateCommandQueue(context, d, 0, nullptr);
    ASSERT_NE(again, nullptr);
    const auto* record = static_cast<ClCommandQueue*>(reinterpret_cast<ClObjectHandle*>(again)->impl);
    EXPECT_EQ(record->deviceQueue->slot, 6) << "the lowest free slot";
    queues[5] = again;
    for (cl_command_queue q : queues) EXPECT_EQ(clReleaseCommandQueue(q), CL_SUCCESS);
    EXPECT_EQ(clReleaseContext(context), CL_SUCCESS);
}

}  // namespace
