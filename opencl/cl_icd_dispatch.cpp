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
#include "opencl/cl_icd_slots.h"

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
