// Sequences of OpenCL calls on the simulated device, every entry of the ICD
// dispatch table reached through the table itself (new entries join by
// themselves). The input is read as records: one byte picks the entry (or
// one of the checked scenarios after the table's slots), the bytes after it
// the arguments, which are made by the type of each parameter:
//   - handles: live ones of the kind, ones already released, live ones of
//     another kind, null;
//   - numbers: the sizes, counts, flags and parameter names the API takes
//     and hostile ones (huge sizes, SIZE_MAX - 10, all bits);
//   - client memory: blocks at the end of a guarded mapping, as long as the
//     largest length the call states (so a read or write past what the call
//     may touch faults at once), or null; property lists end in 0;
//   - callbacks: functions that do nothing, or null.
// After each call: errors come back only as a CL status the API defines (an
// error code given is always written), a handle comes back exactly when the
// status is CL_SUCCESS, and the sanitizers report nothing. The scenarios
// check invariants: a buffer's size query answers what was made, a mapped
// range is readable (and writable) for its length, what a blocking write
// stored a blocking read gives back. User events are completed before any
// call that may wait, so that no sequence waits for ever; at the end of an
// input every queue is finished and every object let go of.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "fuzz/call_sequence_support.h"
#include "opencl/cl_api.h"
#include "opencl/cl_icd_slots.h"
#include "opencl/runtime/clrt_platform.h"
#include "platform/kinterface/sim_gpu.h"
#include "platform/testsupport/test_support.h"

namespace {

using fuzzsupport::Input;
// Client memory in guarded blocks of at most 4 MiB.
using Arena = fuzzsupport::GuardedArena<4u << 20>;

// ---------------------------------------------------------------------------
// Handles the sequence made or was given, with the references the
// application holds on each. A record whose count reached 0 is a released
// handle: the driver's records of released handles stay valid memory (they
// fail validation), so passing one is sound.
enum Kind { kPlatform, kDevice, kContext, kQueue, kMem, kProgram, kKernel, kEvent, kSampler, kKinds };

struct Handle {
    Kind kind;
    int refs;
    bool user = false;  // a user event
};

template <typename T>
constexpr Kind kindOf() {
    if constexpr (std::is_same_v<T, cl_platform_id>) return kPlatform;
    if constexpr (std::is_same_v<T, cl_device_id>) return kDevice;
    if constexpr (std::is_same_v<T, cl_context>) return kContext;
    if constexpr (std::is_same_v<T, cl_command_queue>) return kQueue;
    if constexpr (std::is_same_v<T, cl_mem>) return kMem;
    if constexpr (std::is_same_v<T, cl_program>) return kProgram;
    if constexpr (std::is_same_v<T, cl_kernel>) return kKernel;
    if constexpr (std::is_same_v<T, cl_event>) return kEvent;
    if constexpr (std::is_same_v<T, cl_sampler>) return kSampler;
    return kKinds;
}

template <typename T>
constexpr bool isHandle = kindOf<T>() != kKinds;

struct World {
    vanta::test::SimRoot root;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    std::vector<uint8_t> binary;  // a program binary of one kernel, from the seeds of program_binary

    World() {
        if (simGpuCreateDeviceFiles(root.root().c_str(), "0000:01:00.0", 128) != 0) std::abort();
        root.writeFile("/dev/dri/card0", "");
        if (cliLibraryInit() != 1) std::abort();
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS) std::abort();
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS) std::abort();
        std::ifstream in(VANTA_FUZZ_CORPUS_DIR "/program_binary/one_kernel.bin", std::ios::binary);
        binary.assign(std::istreambuf_iterator<char>(in), {});
    }
};

World& world() {
    static World w;
    return w;
}

struct Svm {
    void* pointer;
    size_t size;
    cl_context context;
};

class Pool {
public:
    std::map<void*, Handle> handles;
    std::vector<Svm> svm;
    Arena arena;

    void add(void* h, Kind kind, bool user = false) {
        if (!h) return;
        auto [it, fresh] = handles.try_emplace(h, Handle{kind, 1, user});
        // A released record the driver gave out again.
        if (!fresh) it->second = Handle{kind, 1, user};
    }
    // The handle to pass: mostly a live one of the kind, else a released one,
    // one of another kind, or null.
    void* pick(Kind kind, uint8_t choice) {
        std::vector<void*> live, released, other;
        for (auto& [h, r] : handles) {
            if (r.kind == kind) (r.refs > 0 ? live : released).push_back(h);
            // Only records the API layer keeps stand in for another kind.
            else if (r.kind > kDevice && kind > kDevice && r.refs > 0)
                other.push_back(h);
        }
        const uint8_t mode = choice >> 5, index = choice & 31;
        auto from = [&](std::vector<void*>& v) -> void* { return v.empty() ? nullptr : v[index % v.size()]; };
        if (mode <= 4 && !live.empty()) return from(live);
        if (mode == 5 && !released.empty()) return from(released);
        if (mode == 6 && !other.empty()) return from(other);
        if (mode == 7) return nullptr;
        return from(live);
    }
    Handle* find(void* h) {
        auto it = handles.find(h);
        return it == handles.end() ? nullptr : &it->second;
    }
    void* liveSvm(size_t atLeast, uint8_t choice) {
        std::vector<void*> fit;
        for (const Svm& s : svm)
            if (s.size >= atLeast) fit.push_back(s.pointer);
        return fit.empty() ? nullptr : fit[choice % fit.size()];
    }
    void forgetSvm(void* pointer) {
        svm.erase(std::remove_if(svm.begin(), svm.end(), [&](const Svm& s) { return s.pointer == pointer; }),
                  svm.end());
    }
    std::vector<void*> live(Kind kind) const {
        std::vector<void*> out;
        for (auto& [h, r] : handles)
            if (r.kind == kind && r.refs > 0) out.push_back(h);
        return out;
    }
};

// The API's status codes: success, the core errors and the extensions'.
bool isStatus(cl_int s) {
    return s == 0 || (s <= -1 && s >= -19) || (s <= -30 && s >= -72) || (s <= -1000 && s >= -1100);
}

void require(bool ok, const char* entry, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "cl_call_sequence: %s: %s\n", entry, what);
    std::abort();
}

// Parameter names of every info query and the starts of their ranges.
constexpr uint32_t kNameBases[] = {0x0900, 0x1000, 0x1030, 0x1050, 0x1080, 0x1090, 0x10B0, 0x10D0, 0x10F0, 0x1100,
                                   0x1110, 0x1120, 0x1140, 0x1150, 0x1160, 0x1180, 0x1190, 0x1195, 0x11A0, 0x11B0,
                                   0x11D0, 0x11F0, 0x1200, 0x1280, 0x2000, 0x2010, 0x4031, 0x4033};
constexpr uint64_t kSizes[] = {
    0,    1,    2,    3,     4,        8,          16,         24,    64,         100,           256,
    1000, 1024, 4096, 65536, 1u << 20, 1ull << 32, 1ull << 40, ~0ull, ~0ull - 10, 0x7FFFFFFFull, 0xFFFFFFFFull};

// ---------------------------------------------------------------------------
// One call's arguments. The numbers are drawn first, in order; the client
// memory afterwards, once the lengths the call states are known.
struct CallState {
    Input& in;
    Pool& pool;
    const char* entry;
    std::vector<uint64_t> sizes;                // 64-bit numbers of the call so far
    std::vector<uint32_t> uints;                // 32-bit numbers of the call, by position (0 where none)
    std::vector<std::vector<uint64_t>> arrays;  // the size arrays the call was given
    std::vector<cl_int*> errcodes;
    std::vector<std::pair<void**, size_t>> handleOutputs;  // arrays the driver fills with handles
    std::vector<Kind> handleOutputKinds;
    size_t position = 0;

    CallState(Input& input, Pool& p, const char* name) : in(input), pool(p), entry(name) {}

    // Bytes of the image a creation describes (its pixels at the largest
    // pixel size, or its pitches), set when the description is made.
    uint64_t imageBytes = 0;

    // The bytes of an image of that shape: pitches or 16-byte pixels, rows,
    // slices; SIZE_MAX when past what memory is made for.
    static uint64_t imageLength(uint64_t width, uint64_t height, uint64_t depth, uint64_t rowPitch,
                                uint64_t slicePitch) {
        const uint64_t limit = 1u << 16;
        if (width > limit || height > limit || depth > limit || rowPitch > Arena::kMaxBlock ||
            slicePitch > Arena::kMaxBlock)
            return SIZE_MAX;
        const uint64_t row = std::max(rowPitch, 16 * std::max<uint64_t>(width, 1));
        const uint64_t slice = std::max(slicePitch, row * std::max<uint64_t>(height, 1));
        return slice * std::max<uint64_t>(depth, 1);
    }

    // The longest run of client memory the call may touch: the largest size
    // it states, times the rows and slices of any region it is given; for an
    // image made with host memory, the image's bytes.
    size_t statedLength() const {
        uint64_t image = imageBytes;
        // clCreateImage2D (flags, width, height, pitch) and clCreateImage3D
        // (flags, width, height, depth, row and slice pitch).
        if (std::strcmp(entry, "clCreateImage2D") == 0 && sizes.size() >= 4)
            image = imageLength(sizes[1], sizes[2], 1, sizes[3], 0);
        if (std::strcmp(entry, "clCreateImage3D") == 0 && sizes.size() >= 6)
            image = imageLength(sizes[1], sizes[2], sizes[3], sizes[4], sizes[5]);
        if (image == SIZE_MAX || image > Arena::kMaxBlock) return SIZE_MAX;
        uint64_t size = image, rows = 1, pixels = 0, reach = 0;
        for (uint64_t s : sizes)
            if (s <= Arena::kMaxBlock) size = std::max(size, s);
        for (const auto& a : arrays) {
            if (a.size() < 3) continue;
            bool small = true;
            for (uint64_t v : a) small = small && v <= 4096;
            if (!small) continue;
            rows = std::max<uint64_t>(rows, std::max<uint64_t>(a[1], 1) * std::max<uint64_t>(a[2], 1));
            pixels = std::max<uint64_t>(
                pixels, 16 * std::max<uint64_t>(a[0], 1) * std::max<uint64_t>(a[1], 1) * std::max<uint64_t>(a[2], 1));
            // A rectangle reaches its origin plus its region, rows and slices
            // at the largest pitch given: the client memory of a rectangle
            // transfer spans that from its start.
            reach += a[0] + (a[1] + a[2]) * size;
        }
        const uint64_t length = std::max({size * rows, pixels, size, reach});
        return length > Arena::kMaxBlock ? SIZE_MAX : size_t(length);
    }
    // The largest element of the size arrays the call was given (the
    // lengths of its strings or binaries).
    uint64_t longestElement() const {
        uint64_t n = 0;
        for (const auto& a : arrays)
            for (uint64_t v : a) n = std::max(n, v);
        return n;
    }
    // The count before parameter `upTo`: the nearest non-zero 32-bit number
    // (0 when none). An array longer than 4,096 is not made: null is passed.
    uint32_t count(size_t upTo) const {
        for (size_t i = std::min(upTo, uints.size()); i-- > 0;)
            if (uints[i]) return uints[i];
        return 0;
    }
};

bool named(const char* entry, const char* name) { return std::strcmp(entry, name) == 0; }

// Property lists of the properties the entries take, each ended by 0.
template <typename T>
const T* propertyList(CallState& c) {
    static const uint64_t keys[] = {CL_CONTEXT_PLATFORM,
                                    CL_CONTEXT_INTEROP_USER_SYNC,
                                    CL_QUEUE_PROPERTIES,
                                    CL_QUEUE_SIZE,
                                    CL_SAMPLER_NORMALIZED_COORDS,
                                    CL_SAMPLER_ADDRESSING_MODE,
                                    CL_SAMPLER_FILTER_MODE,
                                    CL_DEVICE_PARTITION_EQUALLY,
                                    CL_DEVICE_PARTITION_BY_COUNTS,
                                    CL_DEVICE_PARTITION_BY_AFFINITY_DOMAIN,
                                    0x1234};
    const uint8_t shape = c.in.u8();
    if (shape >= 0xF0) return nullptr;
    const size_t pairs = shape % 4;
    auto* list = static_cast<T*>(c.pool.arena.block((2 * pairs + 1) * sizeof(T)));
    for (size_t i = 0; i < pairs; ++i) {
        const uint64_t key = keys[c.in.u8() % std::size(keys)];
        uint64_t value = kSizes[c.in.u8() % std::size(kSizes)];
        if (key == CL_CONTEXT_PLATFORM) value = (c.in.u8() & 1) ? uint64_t(uintptr_t(world().platform)) : 0;
        if (key == CL_QUEUE_PROPERTIES) value = c.in.u8() & 0xF;
        if (key == CL_SAMPLER_ADDRESSING_MODE || key == CL_SAMPLER_FILTER_MODE) value = 0x1130 + c.in.u8() % 8;
        list[2 * i] = T(key);
        list[2 * i + 1] = T(value);
    }
    list[2 * pairs] = 0;
    return list;
}

// A block of client memory as long as the call states, or null; a live SVM
// allocation long enough now and then.
void* clientBlock(CallState& c) {
    const uint8_t choice = c.in.u8();
    const size_t length = c.statedLength();
    if (choice >= 0xF0 || length == SIZE_MAX) return nullptr;
    // A size too large to give memory for that a call may still take (a
    // query's room, a buffer as large as the device allows): no memory is
    // given with it. Sizes past any device's (2^40 and up) must be refused,
    // and come with a short block.
    const bool query = std::strncmp(c.entry, "clGet", 5) == 0;
    for (uint64_t s : c.sizes)
        if (s > Arena::kMaxBlock && (query || s < (1ull << 40))) return nullptr;
    if (choice >= 0xD0)
        if (void* p = c.pool.liveSvm(std::max<size_t>(length, 1), choice)) return p;
    return c.pool.arena.block(std::max<size_t>(length, 1));
}

const char* const kStrings[] = {"",
                                "k",
                                "vadd",
                                "-cl-std=CL2.0",
                                "-cl-opt-disable",
                                "-D N=4 -w",
                                "clGetPlatformInfo",
                                "clIcdGetPlatformIDsKHR",
                                "-cl-unknown-option",
                                "__kernel void k(__global int* p) { p[get_global_id(0)] = 1; }"};

const char* clientString(CallState& c, size_t stated = 0) {
    const uint8_t choice = c.in.u8();
    if (choice >= 0xF0) return nullptr;
    const char* text = kStrings[choice % std::size(kStrings)];
    const size_t length = std::strlen(text) + 1;
    // A stated length longer than the text pads it with spaces.
    stated = std::max(length, std::max(stated, std::min<size_t>(c.statedLength(), 1u << 16)));
    auto* s = static_cast<char*>(c.pool.arena.block(stated));
    std::memset(s, ' ', stated);
    std::memcpy(s, text, length - 1);
    s[stated - 1] = 0;
    return s;
}

// Callbacks that do nothing.
template <typename F>
struct Noop;
template <typename R, typename... A>
struct Noop<R(CL_CALLBACK*)(A...)> {
    static R CL_CALLBACK call(A...) {
        if constexpr (!std::is_void_v<R>) return R{};
    }
};

// An element of a size array: mostly small, now and then a hostile size.
size_t regionValue(uint8_t pick) {
    return pick < 200 ? size_t(pick % 9 == 8 ? 64 : pick % 9) : size_t(kSizes[pick % std::size(kSizes)]);
}

// The extended copy record of clEnqueueCopyImageToBuffer (a region whose
// first word is this value names it by the address in its second): 200
// bytes at the end of a guarded block, so that a read past it faults, now
// and then at an address of no alignment. The parameter words are drawn;
// the channel type of the target is mostly one of the two the copy takes;
// the image region and the buffer extent are drawn as regions are, hostile
// sizes among them.
constexpr size_t kExtendedRegion = 0xFFFFFFFF;
void* extendedCopyRecord(CallState& c) {
    constexpr size_t kRecord = 200;
    const uint8_t shape = c.in.u8();
    const size_t skew = shape & 1 ? 0 : 1 + shape % 7;
    auto* block = static_cast<uint8_t*>(c.pool.arena.block(kRecord + skew));
    uint8_t* record = block + skew;
    // The record's end lies `skew` bytes before the guard page.
    for (size_t i = 0; i < 48; ++i) record[i] = c.in.u8();
    const uint32_t types[] = {CL_FLOAT, CL_HALF_FLOAT, CL_UNORM_INT8, 0};
    const uint32_t type = types[c.in.u8() % std::size(types)];
    std::memcpy(record + 48, &type, 4);
    for (size_t at = 64; at < 152; at += 8) {
        const uint64_t v = regionValue(c.in.u8());
        std::memcpy(record + at, &v, 8);
    }
    for (size_t at = 152; at < kRecord; at += 8) {
        const uint64_t v = regionValue(c.in.u8());
        std::memcpy(record + at, &v, 8);
    }
    return record;
}

// Pass 1: numbers and size arrays; pass 2: memory, handles, callbacks.
template <typename T>
T drawNumber(CallState& c) {
    const uint8_t choice = c.in.u8();
    if constexpr (sizeof(T) == 4) {
        uint32_t v;
        if (choice < 96)
            v = choice % 9;  // counts, indices, small enums
        else if (choice < 176)
            v = kNameBases[choice % std::size(kNameBases)] + c.in.u8() % 24;
        else if (choice < 200)
            v = 1u << (choice % 32);
        else if (choice < 230)
            v = c.in.u32();
        else
            v = 0xFFFFFFFFu - choice % 3;
        c.uints.push_back(v);
        return T(v);
    } else {
        uint64_t v;
        if (choice < 160)
            v = kSizes[choice % std::size(kSizes)];
        else if (choice < 200)
            v = 1ull << (choice % 16) | (c.in.u8() & 1 ? 1ull << (choice % 13) : 0);  // flag words
        else if (choice < 230)
            v = uint64_t(c.in.u32()) * 4;
        else
            v = kNameBases[choice % std::size(kNameBases)] + c.in.u8() % 24;
        c.sizes.push_back(v);
        c.uints.push_back(0);
        return T(v);
    }
}

template <typename T>
struct Arg {
    // Pass 1 value (numbers) or the pass 2 maker's slot.
    static T draw(CallState& c) {
        if constexpr (std::is_integral_v<T>) {
            return drawNumber<T>(c);
        } else if constexpr (std::is_same_v<T, const size_t*>) {
            if (named(c.entry, "clCreateCommandQueueWithProperties") || named(c.entry, "clCreateSamplerWithProperties"))
                return nullptr;  // made in pass 2
            const uint8_t shape = c.in.u8();
            const size_t stated = c.count(c.uints.size());
            if (shape >= 0xF0 || stated > 4096) {
                c.uints.push_back(0);
                return nullptr;
            }
            const size_t n = std::max<size_t>(3, stated);
            auto* a = static_cast<size_t*>(c.pool.arena.block(n * sizeof(size_t)));
            std::vector<uint64_t> copy;
            for (size_t i = 0; i < n; ++i) {
                a[i] = regionValue(c.in.u8());
                copy.push_back(a[i]);
            }
            // The region of an image-to-buffer copy (its fifth parameter)
            // may take the extended form: its second word is then always
            // the address of a record, never a number.
            if (named(c.entry, "clEnqueueCopyImageToBuffer") && c.uints.size() == 4 &&
                (shape >= 0xE0 || a[0] == kExtendedRegion)) {
                a[0] = kExtendedRegion;
                a[1] = size_t(uintptr_t(extendedCopyRecord(c)));
                copy[0] = 1;  // the words are no region's rows: no client memory by them
                copy[1] = 1;
            }
            c.arrays.push_back(copy);
            c.uints.push_back(0);
            return a;
        } else {
            c.uints.push_back(0);
            return T{};
        }
    }

    static T make(CallState& c, T drawn) {
        if constexpr (std::is_integral_v<T> || std::is_same_v<T, const size_t*>) {
            if constexpr (std::is_same_v<T, const size_t*>)
                if (named(c.entry, "clCreateCommandQueueWithProperties") ||
                    named(c.entry, "clCreateSamplerWithProperties"))
                    return propertyList<uint64_t>(c);
            return drawn;
        } else if constexpr (isHandle<T>) {
            if constexpr (kindOf<T>() == kPlatform) {
                return c.in.u8() < 224 ? world().platform : nullptr;
            } else if constexpr (kindOf<T>() == kDevice) {
                const uint8_t choice = c.in.u8();
                if (choice >= 224) return nullptr;
                const std::vector<void*> devices = c.pool.live(kDevice);
                return (choice & 1) && !devices.empty() ? static_cast<T>(devices[choice % devices.size()])
                                                        : world().device;
            } else {
                return static_cast<T>(c.pool.pick(kindOf<T>(), c.in.u8()));
            }
        } else if constexpr (std::is_pointer_v<T> && isHandle<std::remove_const_t<std::remove_pointer_t<T>>>) {
            using H = std::remove_const_t<std::remove_pointer_t<T>>;
            const uint8_t choice = c.in.u8();
            if (choice >= 0xF0) return nullptr;
            const size_t n = std::max<size_t>(1, c.count(c.position));
            if (n > 4096) return nullptr;
            auto* a = static_cast<H*>(c.pool.arena.block(n * sizeof(H)));
            if constexpr (std::is_const_v<std::remove_pointer_t<T>>) {
                for (size_t i = 0; i < n; ++i) a[i] = Arg<H>::make(c, H{});
            } else {
                std::memset(a, 0, n * sizeof(H));
                c.handleOutputs.push_back({reinterpret_cast<void**>(a), n});
                c.handleOutputKinds.push_back(kindOf<H>());
            }
            return a;
        } else if constexpr (std::is_same_v<T, cl_int*>) {
            const uint8_t choice = c.in.u8();
            if (choice >= 0xE0) return nullptr;
            const size_t n = std::max<size_t>(1, c.count(c.position));
            if (n > 4096) return nullptr;
            auto* a = static_cast<cl_int*>(c.pool.arena.block(n * sizeof(cl_int)));
            for (size_t i = 0; i < n; ++i) a[i] = 12345;  // never a status
            c.errcodes.push_back(a);
            return a;
        } else if constexpr (std::is_same_v<T, const intptr_t*>) {
            return propertyList<intptr_t>(c);
        } else if constexpr (std::is_same_v<T, size_t*> || std::is_same_v<T, cl_uint*> ||
                             std::is_same_v<T, cl_ulong*> || std::is_same_v<T, cl_image_format*>) {
            using E = std::remove_pointer_t<T>;
            if (c.in.u8() >= 0xE0) return nullptr;
            const size_t n = std::max<size_t>(3, c.count(c.position));
            if (n > 4096) return nullptr;
            return static_cast<E*>(c.pool.arena.block(n * sizeof(E)));
        } else if constexpr (std::is_same_v<T, const cl_image_format*>) {
            if (c.in.u8() >= 0xF0) return nullptr;
            auto* f = static_cast<cl_image_format*>(c.pool.arena.block(sizeof(cl_image_format)));
            f->image_channel_order = 0x10B0 + c.in.u8() % 20;
            f->image_channel_data_type = 0x10D0 + c.in.u8() % 18;
            return f;
        } else if constexpr (std::is_same_v<T, const cl_image_desc*>) {
            if (c.in.u8() >= 0xF0) return nullptr;
            auto* d = static_cast<cl_image_desc*>(c.pool.arena.block(sizeof(cl_image_desc)));
            d->image_type = 0x10F0 + c.in.u8() % 8;
            const uint64_t dims[] = {0, 1, 2, 7, 16, 64, 100, 4096, 1u << 20};
            d->image_width = dims[c.in.u8() % std::size(dims)];
            d->image_height = dims[c.in.u8() % std::size(dims)];
            d->image_depth = dims[c.in.u8() % std::size(dims)];
            d->image_array_size = dims[c.in.u8() % std::size(dims)];
            d->image_row_pitch = c.in.u8() < 200 ? 0 : dims[c.in.u8() % std::size(dims)] * 4;
            d->image_slice_pitch = 0;
            d->num_mip_levels = c.in.u8() < 240 ? 0 : 1;
            d->num_samples = 0;
            d->mem_object = static_cast<cl_mem>(c.in.u8() < 160 ? nullptr : c.pool.pick(kMem, c.in.u8()));
            c.imageBytes =
                CallState::imageLength(d->image_width, d->image_height, std::max(d->image_depth, d->image_array_size),
                                       d->image_row_pitch, d->image_slice_pitch);
            return d;
        } else if constexpr (std::is_same_v<T, const char*>) {
            return clientString(c);
        } else if constexpr (std::is_same_v<T, const char**>) {
            if (c.in.u8() >= 0xF0) return nullptr;
            const size_t n = std::max<size_t>(1, c.count(c.position));
            if (n > 4096) return nullptr;
            // Each as long as the longest length the call states; lengths
            // past what memory is made for: no strings given.
            const uint64_t longest = c.longestElement();
            if (longest > Arena::kMaxBlock) return nullptr;
            auto* a = static_cast<const char**>(c.pool.arena.block(n * sizeof(char*)));
            for (size_t i = 0; i < n; ++i) a[i] = clientString(c, size_t(longest) + 1);
            return a;
        } else if constexpr (std::is_same_v<T, const unsigned char**>) {
            // Binaries: the one-kernel program, or zeros as long as stated.
            if (c.in.u8() >= 0xF0) return nullptr;
            const size_t n = std::max<size_t>(1, c.count(c.position));
            if (n > 4096) return nullptr;
            auto* a = static_cast<const unsigned char**>(c.pool.arena.block(n * sizeof(char*)));
            const std::vector<uint8_t>& good = world().binary;
            const uint64_t longest = c.longestElement();
            if (longest > Arena::kMaxBlock) return nullptr;
            for (size_t i = 0; i < n; ++i) {
                const size_t length = std::max<size_t>(std::max<size_t>(size_t(longest), 1), good.size());
                auto* b = static_cast<unsigned char*>(c.pool.arena.block(length));
                if (c.in.u8() < 200) std::memcpy(b, good.data(), good.size());
                a[i] = b;
            }
            return a;
        } else if constexpr (std::is_same_v<T, void**>) {
            // SVM pointers to free.
            if (c.in.u8() >= 0xF0) return nullptr;
            const size_t n = std::max<size_t>(1, c.count(c.position));
            if (n > 4096) return nullptr;
            auto* a = static_cast<void**>(c.pool.arena.block(n * sizeof(void*)));
            for (size_t i = 0; i < n; ++i) a[i] = c.pool.liveSvm(0, c.in.u8());
            return a;
        } else if constexpr (std::is_same_v<T, cl_GLsync>) {
            return nullptr;  // no GL sync object to name
        } else if constexpr (std::is_same_v<T, const void**>) {
            return nullptr;  // native kernels' argument places: none
        } else if constexpr (std::is_same_v<T, void*> || std::is_same_v<T, const void*>) {
            return clientBlock(c);
        } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
            // Callbacks that free SVM pointers would leave them to the
            // application: never given.
            if constexpr (std::is_same_v<T, void(CL_CALLBACK*)(cl_command_queue, cl_uint, void**, void*)>)
                return nullptr;
            else
                return c.in.u8() < 128 ? &Noop<T>::call : nullptr;
        } else {
            static_assert(sizeof(T) == 0, "a parameter type the fuzzer does not make");
        }
    }
};

// Entries that never wait: a user event may stay unset across them. A
// change of a queue's properties finishes the queue's work first, as
// clFinish does.
bool neverWaits(const char* entry) {
    if (std::strcmp(entry, "clSetCommandQueueProperty") == 0) return false;
    static const char* const prefixes[] = {"clGet",           "clCreate",         "clRetain",         "clSet",
                                           "clEnqueueMarker", "clEnqueueBarrier", "clEnqueueNDRange", "clEnqueueTask",
                                           "clEnqueueCopy",   "clEnqueueFill",    "clEnqueueMigrate", "clFlush"};
    for (const char* p : prefixes)
        if (std::strncmp(entry, p, std::strlen(p)) == 0) return true;
    return false;
}

void completeUserEvents(Pool& pool, Input* in) {
    for (auto& [h, r] : pool.handles)
        if (r.user && r.refs > 0) {
            const cl_int status = in && (in->u8() & 7) == 0 ? -5 : CL_COMPLETE;
            clSetUserEventStatus(static_cast<cl_event>(h), status);
        }
}

// Bookkeeping after a call: references taken and let go of, handles made.
template <typename R, typename... A>
void account(Pool& pool, const char* entry, const std::tuple<A...>& args, R result, cl_int status, const CallState& c) {
    const bool ok = status == CL_SUCCESS;
    auto first = [&]() -> void* {
        if constexpr (sizeof...(A) > 0) {
            using F = std::tuple_element_t<0, std::tuple<A...>>;
            if constexpr (std::is_pointer_v<F>) return const_cast<void*>(static_cast<const void*>(std::get<0>(args)));
        }
        return nullptr;
    };
    if (ok && std::strncmp(entry, "clRetain", 8) == 0) {
        if (Handle* h = pool.find(first())) ++h->refs;
    }
    if (ok && std::strncmp(entry, "clRelease", 9) == 0) {
        if (Handle* h = pool.find(first())) --h->refs;
    }
    if constexpr (isHandle<R>) {
        if (result) pool.add(result, kindOf<R>(), named(entry, "clCreateUserEvent"));
    }
    if constexpr (std::is_same_v<R, void*> && sizeof...(A) == 4) {
        using Args = std::tuple<A...>;
        if constexpr (std::is_same_v<std::tuple_element_t<0, Args>, cl_context> &&
                      std::is_same_v<std::tuple_element_t<2, Args>, size_t>)
            if (result && named(entry, "clSVMAlloc"))
                pool.svm.push_back({result, std::get<2>(args), std::get<0>(args)});
    }
    // Handles the driver wrote into the application's arrays.
    if (ok)
        for (size_t k = 0; k < c.handleOutputs.size(); ++k) {
            const Kind kind = c.handleOutputKinds[k];
            if (kind == kPlatform || kind == kDevice) {
                // Sub-devices are the application's to release.
                if (named(entry, "clCreateSubDevices"))
                    for (size_t i = 0; i < c.handleOutputs[k].second; ++i)
                        pool.add(c.handleOutputs[k].first[i], kDevice);
                continue;
            }
            for (size_t i = 0; i < c.handleOutputs[k].second; ++i) pool.add(c.handleOutputs[k].first[i], kind);
        }
}

template <typename T>
T makeAt(CallState& c, size_t index, T drawn) {
    c.position = index + 1;
    return Arg<T>::make(c, drawn);
}

template <typename... A, size_t... I>
std::tuple<A...> makeAll(CallState& c, const std::tuple<A...>& drawn, std::index_sequence<I...>) {
    // Braced initialisation makes them in order.
    return std::tuple<A...>{makeAt<A>(c, I, std::get<I>(drawn))...};
}

template <typename R, typename... A>
void invoke(Pool& pool, Input& in, const char* entry, R(CL_API_CALL* fn)(A...)) {
    if (!fn) return;
    if (!neverWaits(entry)) completeUserEvents(pool, nullptr);
    CallState c{in, pool, entry};
    // Braced initialisation draws the arguments in order.
    std::tuple<A...> drawn{Arg<A>::draw(c)...};
    std::tuple<A...> args = makeAll(c, drawn, std::index_sequence_for<A...>{});
    // SVM pointers handed to a free go.
    std::vector<void*> freed;
    using Args = std::tuple<A...>;
    if constexpr (sizeof...(A) == 2) {
        if constexpr (std::is_same_v<std::tuple_element_t<1, Args>, void*>)
            if (named(entry, "clSVMFree")) freed.push_back(std::get<1>(args));
    }
    if constexpr (sizeof...(A) >= 3) {
        if constexpr (std::is_same_v<std::tuple_element_t<1, Args>, cl_uint> &&
                      std::is_same_v<std::tuple_element_t<2, Args>, void**>) {
            void** list = std::get<2>(args);
            const cl_uint n = std::get<1>(args);
            if (named(entry, "clEnqueueSVMFree") && list && n <= 4096)
                for (cl_uint i = 0; i < n; ++i) freed.push_back(list[i]);
        }
    }
    cl_int status = CL_SUCCESS;
    if constexpr (std::is_void_v<R>) {
        std::apply(fn, args);
        for (void* p : freed) pool.forgetSvm(p);
        return;
    } else {
        R result = std::apply(fn, args);
        if constexpr (std::is_same_v<R, cl_int>) {
            status = result;
            require(isStatus(status), entry, "returned a value that is no CL status");
        }
        for (cl_int* e : c.errcodes) {
            // The error code of a creator is its last argument.
            if (e != c.errcodes.back()) continue;
            if constexpr (std::is_pointer_v<R>) {
                using Last = std::tuple_element_t<sizeof...(A) - 1, std::tuple<A...>>;
                if constexpr (std::is_same_v<Last, cl_int*>) {
                    if (e == std::get<sizeof...(A) - 1>(args)) {
                        require(*e != 12345, entry, "left the error code unwritten");
                        require(isStatus(*e), entry, "wrote an error code that is no CL status");
                        status = *e;
                        // A link makes its program whatever the outcome
                        // past the argument checks: the error comes with it.
                        if (named(entry, "clLinkProgram"))
                            require(result != nullptr || *e != CL_SUCCESS, entry, "gave no program with CL_SUCCESS");
                        else
                            require((result != nullptr) == (*e == CL_SUCCESS), entry,
                                    "gave a handle with an error, or none with CL_SUCCESS");
                    }
                }
            }
        }
        if constexpr (std::is_same_v<R, cl_int>) {
            if (status == CL_SUCCESS)
                for (void* p : freed) pool.forgetSvm(p);
        } else {
            for (void* p : freed) pool.forgetSvm(p);
        }
        account(pool, entry, args, result, status, c);
    }
}

// ---------------------------------------------------------------------------
// The checked scenarios.

cl_command_queue anyQueue(Pool& pool, uint8_t choice) {
    const std::vector<void*> q = pool.live(kQueue);
    return q.empty() ? nullptr : static_cast<cl_command_queue>(q[choice % q.size()]);
}

cl_context contextOf(cl_command_queue queue) {
    cl_context context = nullptr;
    clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof context, &context, nullptr);
    return context;
}

// A buffer's size query answers the size it was made with.
void bufferSize(Pool& pool, Input& in) {
    const std::vector<void*> contexts = pool.live(kContext);
    if (contexts.empty()) return;
    auto context = static_cast<cl_context>(contexts[in.u8() % contexts.size()]);
    const size_t size = size_t(kSizes[in.u8() % 16]) + in.u8();
    const cl_mem_flags flags = in.u8() & 7;
    cl_int status = 12345;
    cl_mem m = clCreateBuffer(context, flags, size, nullptr, &status);
    require(isStatus(status) && (m != nullptr) == (status == CL_SUCCESS), "clCreateBuffer", "status and handle");
    if (!m) return;
    size_t answered = 0;
    require(clGetMemObjectInfo(m, CL_MEM_SIZE, sizeof answered, &answered, nullptr) == CL_SUCCESS, "clGetMemObjectInfo",
            "size query of a live buffer");
    require(answered == size, "clGetMemObjectInfo", "CL_MEM_SIZE differs from the size the buffer was made with");
    pool.add(m, kMem);
}

// A blocking map hands back a range readable (and, mapped for writing,
// writable) for its whole length; a blocking write then read gives the
// bytes back.
void mapAndRoundTrip(Pool& pool, Input& in) {
    completeUserEvents(pool, nullptr);
    cl_command_queue queue = anyQueue(pool, in.u8());
    if (!queue) return;
    cl_context context = contextOf(queue);
    const size_t size = 1 + in.u8() * 61;
    cl_int status = 12345;
    cl_mem m = clCreateBuffer(context, CL_MEM_READ_WRITE, size, nullptr, &status);
    if (!m) return;
    pool.add(m, kMem);
    const size_t offset = in.u8() % size, length = size - offset;
    auto* data = static_cast<uint8_t*>(pool.arena.block(length));
    for (size_t i = 0; i < length; ++i) data[i] = uint8_t(i * 7 + 1);
    // A queue an earlier error stopped refuses them; else both run.
    if (clEnqueueWriteBuffer(queue, m, CL_TRUE, offset, length, data, 0, nullptr, nullptr) != CL_SUCCESS) return;
    auto* back = static_cast<uint8_t*>(pool.arena.block(length));
    if (clEnqueueReadBuffer(queue, m, CL_TRUE, offset, length, back, 0, nullptr, nullptr) != CL_SUCCESS) return;
    require(std::memcmp(data, back, length) == 0, "clEnqueueReadBuffer", "read back differs from what was written");
    const cl_map_flags flags = (in.u8() & 1) ? CL_MAP_READ | CL_MAP_WRITE : CL_MAP_READ;
    auto* mapped = static_cast<volatile uint8_t*>(
        clEnqueueMapBuffer(queue, m, CL_TRUE, flags, offset, length, 0, nullptr, nullptr, &status));
    require((mapped != nullptr) == (status == CL_SUCCESS), "clEnqueueMapBuffer", "status and pointer");
    if (!mapped) return;
    bool same = true;
    for (size_t i = 0; i < length; ++i) same = same && mapped[i] == data[i];
    require(same, "clEnqueueMapBuffer", "the mapped range does not hold the buffer's bytes");
    if (flags & CL_MAP_WRITE)
        for (size_t i = 0; i < length; ++i) mapped[i] = uint8_t(~mapped[i]);
    require(clEnqueueUnmapMemObject(queue, m, const_cast<uint8_t*>(mapped), 0, nullptr, nullptr) == CL_SUCCESS,
            "clEnqueueUnmapMemObject", "unmapping a mapping");
    if (!(flags & CL_MAP_WRITE)) return;
    // What the mapping wrote is the buffer's once unmapped.
    if (clEnqueueReadBuffer(queue, m, CL_TRUE, offset, length, back, 0, nullptr, nullptr) != CL_SUCCESS) return;
    for (size_t i = 0; i < length; ++i) same = same && back[i] == uint8_t(~data[i]);
    require(same, "clEnqueueUnmapMemObject", "what the mapping wrote did not reach the buffer");
}

// ---------------------------------------------------------------------------

using Slot = void (*)(Pool&, Input&);

template <auto Member>
void callSlot(Pool& pool, Input& in, const char* name) {
    const cl_icd_dispatch* table = cliPlainDispatch();
    auto fn = table->*Member;
    if constexpr (std::is_pointer_v<decltype(fn)> && std::is_function_v<std::remove_pointer_t<decltype(fn)>>)
        invoke(pool, in, name, fn);
}

struct Entry {
    const char* name;
    void (*call)(Pool&, Input&, const char*);
};

#define VANTA_SLOT(index, name) Entry{#name, &callSlot<&cl_icd_dispatch::name>},
const Entry kEntries[] = {CL_ICD_SLOTS(VANTA_SLOT, VANTA_SLOT, VANTA_SLOT)};
#undef VANTA_SLOT
constexpr size_t kSlotCount = std::size(kEntries);
const Slot kScenarios[] = {bufferSize, mapAndRoundTrip};

// The objects every sequence starts with: a context, an in-order and an
// out-of-order profiling queue, buffers, an image, a sampler, a built
// program with its kernel, a user event, an SVM allocation; and a released
// buffer.
void seed(Pool& pool) {
    World& w = world();
    pool.add(w.platform, kPlatform);
    pool.add(w.device, kDevice);
    cl_int status = 0;
    cl_context context = clCreateContext(nullptr, 1, &w.device, nullptr, nullptr, &status);
    if (!context) std::abort();
    pool.add(context, kContext);
    pool.add(clCreateCommandQueueWithProperties(context, w.device, nullptr, &status), kQueue);
    const cl_queue_properties outOfOrder[] = {CL_QUEUE_PROPERTIES,
                                              CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE | CL_QUEUE_PROFILING_ENABLE, 0};
    pool.add(clCreateCommandQueueWithProperties(context, w.device, outOfOrder, &status), kQueue);
    cl_mem buffer = clCreateBuffer(context, CL_MEM_READ_WRITE, 4096, nullptr, &status);
    pool.add(buffer, kMem);
    pool.add(clCreateBuffer(context, CL_MEM_READ_ONLY, 256, nullptr, &status), kMem);
    const cl_image_format format{CL_RGBA, CL_UNORM_INT8};
    cl_image_desc desc{};
    desc.image_type = CL_MEM_OBJECT_IMAGE2D;
    desc.image_width = 16;
    desc.image_height = 8;
    pool.add(clCreateImage(context, CL_MEM_READ_WRITE, &format, &desc, nullptr, &status), kMem);
    const cl_sampler_properties sampler[] = {CL_SAMPLER_NORMALIZED_COORDS, CL_FALSE, 0};
    pool.add(clCreateSamplerWithProperties(context, sampler, &status), kSampler);
    if (!w.binary.empty()) {
        const unsigned char* binary = w.binary.data();
        const size_t length = w.binary.size();
        cl_program program = clCreateProgramWithBinary(context, 1, &w.device, &length, &binary, nullptr, &status);
        if (program) {
            pool.add(program, kProgram);
            if (clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr) == CL_SUCCESS) {
                cl_kernel kernel = nullptr;
                cl_uint count = 0;
                if (clCreateKernelsInProgram(program, 1, &kernel, &count) == CL_SUCCESS && count)
                    pool.add(kernel, kKernel);
            }
        }
    }
    pool.add(clCreateUserEvent(context, &status), kEvent, true);
    if (void* p = clSVMAlloc(context, CL_MEM_READ_WRITE, 4096, 0)) pool.svm.push_back({p, 4096, context});
    cl_mem gone = clCreateBuffer(context, CL_MEM_READ_WRITE, 64, nullptr, &status);
    pool.add(gone, kMem);
    if (clReleaseMemObject(gone) == CL_SUCCESS) pool.find(gone)->refs = 0;
}

// Every queue finished, every reference let go of, every SVM allocation
// freed, then the client memory unmapped.
void teardown(Pool& pool) {
    completeUserEvents(pool, nullptr);
    for (void* q : pool.live(kQueue)) clFinish(static_cast<cl_command_queue>(q));
    for (const Svm& s : pool.svm) clSVMFree(s.context, s.pointer);
    pool.svm.clear();
    const Kind order[] = {kEvent, kKernel, kProgram, kSampler, kMem, kQueue, kContext, kDevice};
    for (Kind kind : order)
        for (auto& [h, r] : pool.handles) {
            if (r.kind != kind) continue;
            for (; r.refs > 0; --r.refs) {
                switch (kind) {
                case kEvent: clReleaseEvent(static_cast<cl_event>(h)); break;
                case kKernel: clReleaseKernel(static_cast<cl_kernel>(h)); break;
                case kProgram: clReleaseProgram(static_cast<cl_program>(h)); break;
                case kSampler: clReleaseSampler(static_cast<cl_sampler>(h)); break;
                case kMem: clReleaseMemObject(static_cast<cl_mem>(h)); break;
                case kQueue: clReleaseCommandQueue(static_cast<cl_command_queue>(h)); break;
                case kContext: clReleaseContext(static_cast<cl_context>(h)); break;
                case kDevice:
                    if (h != world().device) clReleaseDevice(static_cast<cl_device_id>(h));
                    break;
                default: break;
                }
            }
        }
    pool.handles.clear();
    // A callback thread whose callback released its own event runs on,
    // detached, a moment past the input: the leak check after the input
    // caught its list of due callbacks in flight. None runs past the end
    // of an input.
    clrtStopCallbackThreads();
    pool.arena.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    world();
    Pool pool;
    seed(pool);
    Input in(data, size);
    for (int records = 0; records < 48 && !in.done(); ++records) {
        const uint8_t pick = in.u8();
        const size_t total = kSlotCount + std::size(kScenarios);
        const size_t index = pick % total;
        if (index < kSlotCount)
            kEntries[index].call(pool, in, kEntries[index].name);
        else
            kScenarios[index - kSlotCount](pool, in);
    }
    teardown(pool);
    return 0;
}
