// The two ICD dispatch tables, sized and ordered as the ICD loader's own
// header lays them out. The plain table holds the driver's entries; the
// traced one wraps each of them in a pair of performance events. Indices
// the driver does not serve hold a stub that refuses the call, because the
// loader calls through any index without looking first.
#include <fcntl.h>
#include <unistd.h>

#include <tuple>
#include <type_traits>

#include "core/services/svc_perf.h"
#include "opencl/cl_api.h"

namespace {

static_assert(sizeof(cl_icd_dispatch) == 149 * sizeof(void*), "the table the installed ICD loader calls through");

// Enter and exit codes of index i are kTraceBase + 2i and kTraceBase + 2i + 1.
constexpr uint32_t kTraceBase = 0x7000;

// The kernel driver is reached through the primary node for each event, so
// that a traced call needs no device of its own; a node that does not open
// only loses the event.
void sendTraceEvent(uint32_t code) {
    const int fd = open("/dev/dri/card0", O_RDWR | O_CLOEXEC);
    svcSendCommonPerfEvent(fd, code);
    if (fd >= 0) close(fd);
}

template <uint32_t Index, auto Entry>
struct Traced;

template <uint32_t Index, typename R, typename... Args, R(CL_API_CALL* Entry)(Args...)>
struct Traced<Index, Entry> {
    static R CL_API_CALL call(Args... args) {
        sendTraceEvent(kTraceBase + 2 * Index);
        if constexpr (std::is_void_v<R>) {
            Entry(args...);
            sendTraceEvent(kTraceBase + 2 * Index + 1);
        } else {
            R result = Entry(args...);
            sendTraceEvent(kTraceBase + 2 * Index + 1);
            return result;
        }
    }
};

// A refused call: CL_INVALID_OPERATION, or for a creator null with the code
// in its errcode_ret (always its last argument).
template <typename Fn>
struct Unsupported;

template <typename R, typename... Args>
struct Unsupported<R(CL_API_CALL*)(Args...)> {
    static R CL_API_CALL call(Args... args) {
        if constexpr (std::is_pointer_v<R>) {
            if constexpr (sizeof...(Args) > 0) {
                using Last = std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>;
                if constexpr (std::is_same_v<Last, cl_int*>) {
                    cl_int* errcodeRet = std::get<sizeof...(Args) - 1>(std::forward_as_tuple(args...));
                    if (errcodeRet) *errcodeRet = CL_INVALID_OPERATION;
                }
            }
            return nullptr;
        } else if constexpr (std::is_void_v<R>) {
            ((void)args, ...);
        } else {
            ((void)args, ...);
            return CL_INVALID_OPERATION;
        }
    }
};

// The slots of other platforms' sharing entries have no function type here.
cl_int CL_API_CALL unsupportedEntry() { return CL_INVALID_OPERATION; }

template <typename Slot>
void setUnsupported(Slot& slot) {
    if constexpr (std::is_same_v<Slot, void*>)
        slot = reinterpret_cast<void*>(&unsupportedEntry);
    else
        slot = &Unsupported<Slot>::call;
}

// index, name: every slot of the loader's table. PLAIN entries are the same
// in both tables, TRACED ones are wrapped in the traced table, NONE slots
// hold the refusing stub.
#define CL_ICD_SLOTS(PLAIN, TRACED, NONE)                \
    PLAIN(0, clGetPlatformIDs)                           \
    PLAIN(1, clGetPlatformInfo)                          \
    TRACED(2, clGetDeviceIDs)                            \
    TRACED(3, clGetDeviceInfo)                           \
    PLAIN(4, clCreateContext)                            \
    TRACED(5, clCreateContextFromType)                   \
    TRACED(6, clRetainContext)                           \
    TRACED(7, clReleaseContext)                          \
    TRACED(8, clGetContextInfo)                          \
    TRACED(9, clCreateCommandQueue)                      \
    TRACED(10, clRetainCommandQueue)                     \
    TRACED(11, clReleaseCommandQueue)                    \
    TRACED(12, clGetCommandQueueInfo)                    \
    TRACED(13, clSetCommandQueueProperty)                \
    TRACED(14, clCreateBuffer)                           \
    TRACED(15, clCreateImage2D)                          \
    TRACED(16, clCreateImage3D)                          \
    TRACED(17, clRetainMemObject)                        \
    TRACED(18, clReleaseMemObject)                       \
    TRACED(19, clGetSupportedImageFormats)               \
    TRACED(20, clGetMemObjectInfo)                       \
    TRACED(21, clGetImageInfo)                           \
    TRACED(22, clCreateSampler)                          \
    TRACED(23, clRetainSampler)                          \
    TRACED(24, clReleaseSampler)                         \
    TRACED(25, clGetSamplerInfo)                         \
    TRACED(26, clCreateProgramWithSource)                \
    TRACED(27, clCreateProgramWithBinary)                \
    TRACED(28, clRetainProgram)                          \
    TRACED(29, clReleaseProgram)                         \
    TRACED(30, clBuildProgram)                           \
    TRACED(31, clUnloadCompiler)                         \
    TRACED(32, clGetProgramInfo)                         \
    TRACED(33, clGetProgramBuildInfo)                    \
    TRACED(34, clCreateKernel)                           \
    TRACED(35, clCreateKernelsInProgram)                 \
    TRACED(36, clRetainKernel)                           \
    TRACED(37, clReleaseKernel)                          \
    TRACED(38, clSetKernelArg)                           \
    TRACED(39, clGetKernelInfo)                          \
    TRACED(40, clGetKernelWorkGroupInfo)                 \
    TRACED(41, clWaitForEvents)                          \
    TRACED(42, clGetEventInfo)                           \
    TRACED(43, clRetainEvent)                            \
    TRACED(44, clReleaseEvent)                           \
    TRACED(45, clGetEventProfilingInfo)                  \
    TRACED(46, clFlush)                                  \
    TRACED(47, clFinish)                                 \
    TRACED(48, clEnqueueReadBuffer)                      \
    TRACED(49, clEnqueueWriteBuffer)                     \
    TRACED(50, clEnqueueCopyBuffer)                      \
    TRACED(51, clEnqueueReadImage)                       \
    TRACED(52, clEnqueueWriteImage)                      \
    TRACED(53, clEnqueueCopyImage)                       \
    TRACED(54, clEnqueueCopyImageToBuffer)               \
    TRACED(55, clEnqueueCopyBufferToImage)               \
    TRACED(56, clEnqueueMapBuffer)                       \
    TRACED(57, clEnqueueMapImage)                        \
    TRACED(58, clEnqueueUnmapMemObject)                  \
    TRACED(59, clEnqueueNDRangeKernel)                   \
    TRACED(60, clEnqueueTask)                            \
    TRACED(61, clEnqueueNativeKernel)                    \
    TRACED(62, clEnqueueMarker)                          \
    TRACED(63, clEnqueueWaitForEvents)                   \
    TRACED(64, clEnqueueBarrier)                         \
    PLAIN(65, clGetExtensionFunctionAddress)             \
    TRACED(66, clCreateFromGLBuffer)                     \
    TRACED(67, clCreateFromGLTexture2D)                  \
    TRACED(68, clCreateFromGLTexture3D)                  \
    TRACED(69, clCreateFromGLRenderbuffer)               \
    TRACED(70, clGetGLObjectInfo)                        \
    TRACED(71, clGetGLTextureInfo)                       \
    TRACED(72, clEnqueueAcquireGLObjects)                \
    TRACED(73, clEnqueueReleaseGLObjects)                \
    TRACED(74, clGetGLContextInfoKHR)                    \
    NONE(75, clGetDeviceIDsFromD3D10KHR)                 \
    NONE(76, clCreateFromD3D10BufferKHR)                 \
    NONE(77, clCreateFromD3D10Texture2DKHR)              \
    NONE(78, clCreateFromD3D10Texture3DKHR)              \
    NONE(79, clEnqueueAcquireD3D10ObjectsKHR)            \
    NONE(80, clEnqueueReleaseD3D10ObjectsKHR)            \
    TRACED(81, clSetEventCallback)                       \
    TRACED(82, clCreateSubBuffer)                        \
    TRACED(83, clSetMemObjectDestructorCallback)         \
    TRACED(84, clCreateUserEvent)                        \
    TRACED(85, clSetUserEventStatus)                     \
    TRACED(86, clEnqueueReadBufferRect)                  \
    TRACED(87, clEnqueueWriteBufferRect)                 \
    TRACED(88, clEnqueueCopyBufferRect)                  \
    NONE(89, clCreateSubDevicesEXT)                      \
    NONE(90, clRetainDeviceEXT)                          \
    NONE(91, clReleaseDeviceEXT)                         \
    NONE(92, clCreateEventFromGLsyncKHR)                 \
    TRACED(93, clCreateSubDevices)                       \
    TRACED(94, clRetainDevice)                           \
    TRACED(95, clReleaseDevice)                          \
    TRACED(96, clCreateImage)                            \
    TRACED(97, clCreateProgramWithBuiltInKernels)        \
    TRACED(98, clCompileProgram)                         \
    TRACED(99, clLinkProgram)                            \
    TRACED(100, clUnloadPlatformCompiler)                \
    TRACED(101, clGetKernelArgInfo)                      \
    TRACED(102, clEnqueueFillBuffer)                     \
    TRACED(103, clEnqueueFillImage)                      \
    TRACED(104, clEnqueueMigrateMemObjects)              \
    TRACED(105, clEnqueueMarkerWithWaitList)             \
    TRACED(106, clEnqueueBarrierWithWaitList)            \
    PLAIN(107, clGetExtensionFunctionAddressForPlatform) \
    TRACED(108, clCreateFromGLTexture)                   \
    NONE(109, clGetDeviceIDsFromD3D11KHR)                \
    NONE(110, clCreateFromD3D11BufferKHR)                \
    NONE(111, clCreateFromD3D11Texture2DKHR)             \
    NONE(112, clCreateFromD3D11Texture3DKHR)             \
    NONE(113, clCreateFromDX9MediaSurfaceKHR)            \
    NONE(114, clEnqueueAcquireD3D11ObjectsKHR)           \
    NONE(115, clEnqueueReleaseD3D11ObjectsKHR)           \
    NONE(116, clGetDeviceIDsFromDX9MediaAdapterKHR)      \
    NONE(117, clEnqueueAcquireDX9MediaSurfacesKHR)       \
    NONE(118, clEnqueueReleaseDX9MediaSurfacesKHR)       \
    NONE(119, clCreateFromEGLImageKHR)                   \
    NONE(120, clEnqueueAcquireEGLObjectsKHR)             \
    NONE(121, clEnqueueReleaseEGLObjectsKHR)             \
    NONE(122, clCreateEventFromEGLSyncKHR)               \
    TRACED(123, clCreateCommandQueueWithProperties)      \
    TRACED(124, clCreatePipe)                            \
    TRACED(125, clGetPipeInfo)                           \
    TRACED(126, clSVMAlloc)                              \
    TRACED(127, clSVMFree)                               \
    TRACED(128, clEnqueueSVMFree)                        \
    TRACED(129, clEnqueueSVMMemcpy)                      \
    TRACED(130, clEnqueueSVMMemFill)                     \
    TRACED(131, clEnqueueSVMMap)                         \
    TRACED(132, clEnqueueSVMUnmap)                       \
    TRACED(133, clCreateSamplerWithProperties)           \
    TRACED(134, clSetKernelArgSVMPointer)                \
    TRACED(135, clSetKernelExecInfo)                     \
    TRACED(136, clGetKernelSubGroupInfoKHR)              \
    NONE(137, clCloneKernel)                             \
    NONE(138, clCreateProgramWithIL)                     \
    NONE(139, clEnqueueSVMMigrateMem)                    \
    NONE(140, clGetDeviceAndHostTimer)                   \
    NONE(141, clGetHostTimer)                            \
    NONE(142, clGetKernelSubGroupInfo)                   \
    NONE(143, clSetDefaultDeviceCommandQueue)            \
    NONE(144, clSetProgramReleaseCallback)               \
    NONE(145, clSetProgramSpecializationConstant)        \
    NONE(146, clCreateBufferWithProperties)              \
    NONE(147, clCreateImageWithProperties)               \
    NONE(148, clSetContextDestructorCallback)

#define CHECK_INDEX(index, name) \
    static_assert(offsetof(cl_icd_dispatch, name) == (index) * sizeof(void*), #name " sits at its index");
CL_ICD_SLOTS(CHECK_INDEX, CHECK_INDEX, CHECK_INDEX)
#undef CHECK_INDEX

cl_icd_dispatch makePlain() {
    cl_icd_dispatch t{};
#define SET_PLAIN(index, name) t.name = name;
#define SET_NONE(index, name) setUnsupported(t.name);
    CL_ICD_SLOTS(SET_PLAIN, SET_PLAIN, SET_NONE)
    return t;
}

cl_icd_dispatch makeTraced() {
    cl_icd_dispatch t{};
#define SET_TRACED(index, name) t.name = &Traced<index, name>::call;
    CL_ICD_SLOTS(SET_PLAIN, SET_TRACED, SET_NONE)
#undef SET_TRACED
#undef SET_NONE
#undef SET_PLAIN
    return t;
}

}  // namespace

extern "C" {

const cl_icd_dispatch* cliPlainDispatch(void) {
    static const cl_icd_dispatch table = makePlain();
    return &table;
}

const cl_icd_dispatch* cliTracedDispatch(void) {
    static const cl_icd_dispatch table = makeTraced();
    return &table;
}

const cl_icd_dispatch* cliCurrentDispatch(void) {
    return access("/etc/Enable_clPerfEvent", F_OK) == 0 ? cliTracedDispatch() : cliPlainDispatch();
}

}  // extern "C"
