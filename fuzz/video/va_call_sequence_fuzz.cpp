// Sequences of VA-API calls on a display of the simulated GPU, every entry of
// the driver's function tables (the main and the video-processing table)
// reached through the tables the driver filled. The input is read as
// records: one byte picks the entry (or a checked scenario after the
// entries), the bytes after it the arguments, made by the type of each
// parameter:
//   - numbers: the IDs of configs, surfaces, contexts, buffers, images and
//     subpictures made so far (live and destroyed alike, any kind for any
//     other), sizes, formats and fourccs, small counts, hostile values;
//   - arrays and structures: blocks at the end of a guarded mapping, as long
//     as the largest count of the call (at least the display's maxima), so
//     that a read or write past what the call may touch faults at once;
//     null now and then.
// After each call the status is one VA-API defines and the sanitizers report
// nothing. The scenario checks that a buffer's size query answers what was
// made, and that a mapped buffer holds the bytes it was made with for its
// whole length. vaTerminate is left out (the display lives for the run);
// each input's objects are destroyed at its end.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <va/va.h>
#include <va/va_backend.h>
#include <va/va_backend_vpp.h>
#include <va/va_drmcommon.h>
#include <va/va_vpp.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Server/vpm/common/qv_log.h"
#include "core/services/chip_ids.h"
#include "fuzz/call_sequence_support.h"

extern "C" VAStatus __vaDriverInit_1_0(VADriverContextP ctx);

namespace {

using fuzzsupport::Input;
// Client memory in guarded blocks of at most 8 MiB.
using Arena = fuzzsupport::GuardedArena<8u << 20>;

enum Kind { kConfig, kSurface, kContext, kBuffer, kImage, kSubpicture, kMf, kKinds };

struct Display {
    VADriverContext ctx{};
    VADriverVTable vtable{};
    VADriverVTableVPP vpp{};
    drm_state drm{};
};

Display* g_display;

void fail(const char* entry, const char* what) {
    std::fprintf(stderr, "va_call_sequence: %s: %s\n", entry, what);
    std::abort();
}

bool isStatus(VAStatus s) {
    const auto u = uint32_t(s);
    return u <= VA_STATUS_ERROR_TIMEDOUT || u == VA_STATUS_ERROR_UNKNOWN;
}

struct Pool {
    std::set<std::pair<uint32_t, Kind>> ids;  // every ID the driver gave out (kinds may share numbers)
    std::map<uint32_t, bool> live;            // whether it is still live
    std::map<uint32_t, size_t> bufferBytes;   // a live buffer's size x elements
    std::map<uint32_t, uint32_t> bufferType;
    Arena arena;

    void add(uint32_t id, Kind kind) {
        ids.insert({id, kind});
        live[id] = true;
    }
    uint32_t pick(uint8_t choice) const {
        if (ids.empty()) return choice;
        auto it = ids.begin();
        std::advance(it, choice % ids.size());
        return it->first;
    }
};

constexpr uint32_t kFourccs[] = {VA_FOURCC_NV12, VA_FOURCC_I420, VA_FOURCC_YV12, VA_FOURCC_RGBA,
                                 VA_FOURCC_BGRA, VA_FOURCC_RGBX, VA_FOURCC_YUY2, VA_FOURCC_P010,
                                 VA_FOURCC_ARGB, VA_FOURCC_422H, 0x12345678};
constexpr uint32_t kNumbers[] = {0,
                                 1,
                                 2,
                                 3,
                                 4,
                                 8,
                                 16,
                                 32,
                                 64,
                                 100,
                                 176,
                                 352,
                                 720,
                                 1080,
                                 1920,
                                 4096,
                                 8192,
                                 0x7FFFFFFF,
                                 0xFFFFFFFF,
                                 0x80000000,
                                 VA_RT_FORMAT_YUV420,
                                 VA_RT_FORMAT_YUV422,
                                 VA_RT_FORMAT_RGB32,
                                 VA_RT_FORMAT_YUV420_10,
                                 0x10000};

struct CallState {
    Input& in;
    Pool& pool;
    const char* entry;
    std::vector<int64_t> numbers;  // by position, the numbers drawn (0 for other parameters)
    std::vector<void*> pointers;   // by position, the blocks made (null for other parameters)
    size_t position = 0;

    CallState(Input& input, Pool& p, const char* name) : in(input), pool(p), entry(name) {}

    // Elements of an array: the largest count of the call that is small
    // enough, and at least the display's maxima.
    size_t elements() const {
        int64_t n = 64;
        for (int64_t v : numbers)
            if (v > n && v <= 4096) n = v;
        return size_t(n);
    }
    // Bytes of a block of plain memory: the largest size the call states, or
    // the product of two neighbouring numbers (size and count).
    size_t bytes() const {
        uint64_t n = 4096;
        for (size_t i = 0; i < numbers.size(); ++i) {
            const uint64_t v = uint64_t(numbers[i]);
            if (v <= Arena::kMaxBlock) n = std::max(n, v);
            if (i + 1 < numbers.size()) {
                const uint64_t w = uint64_t(numbers[i + 1]);
                if (v <= 0xFFFFFF && w <= 0xFFFFFF && v * w <= Arena::kMaxBlock) n = std::max(n, v * w);
            }
        }
        return size_t(n);
    }
};

bool named(const char* entry, const char* name) { return std::strcmp(entry, name) == 0; }

// Arrays whose length the call states in another parameter: (entry, array
// parameter, count parameter).
struct Counted {
    const char* entry;
    size_t array, count;
};
constexpr Counted kCounted[] = {{"vaDestroySurfaces", 1, 2},
                                {"vaCreateSurfaces", 5, 4},
                                {"vaCreateContext", 5, 6},
                                {"vaRenderPicture", 2, 3},
                                {"vaCreateSurfaces2", 4, 5},
                                {"vaCreateSurfaces2", 6, 7},
                                {"vaGetSurfaceAttributes", 2, 3},
                                {"vaAssociateSubpicture", 2, 3},
                                {"vaDeassociateSubpicture", 2, 3},
                                {"vaGetConfigAttributes", 3, 4},
                                {"vaCreateConfig", 3, 4},
                                {"vaQueryVideoProcPipelineCaps", 2, 3},
                                {"vaMFSubmit", 2, 3},
                                {"vaSetDisplayAttributes", 1, 2},
                                {"vaGetDisplayAttributes", 1, 2}};

// Whether parameter `index` of the entry is a count the driver reads as the
// room the application made (set to the room there is).
bool isRoom(const char* entry, size_t index) {
    return (named(entry, "vaQueryVideoProcFilters") && index == 3) ||
           (named(entry, "vaQueryVideoProcFilterCaps") && index == 4) ||
           (named(entry, "vaQuerySurfaceAttributes") && index == 3);
}

int64_t drawNumber(CallState& c) {
    const uint8_t choice = c.in.u8();
    if (choice < 96) return c.pool.pick(c.in.u8());
    if (choice < 176) return kNumbers[choice % std::size(kNumbers)];
    if (choice < 200) return kFourccs[choice % std::size(kFourccs)];
    if (choice < 230) return choice % 12;
    return c.in.u32();
}

template <typename T>
struct Arg {
    static T draw(CallState& c) {
        if constexpr (std::is_same_v<T, float>) {
            const float values[] = {0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 1e30f};
            c.numbers.push_back(0);
            return values[c.in.u8() % std::size(values)];
        } else if constexpr (std::is_same_v<T, uint64_t>) {
            c.numbers.push_back(0);
            return uint64_t(c.in.u8()) * 1000;  // time-outs stay short
        } else if constexpr (std::is_enum_v<T>) {
            // Values inside the enumeration's range (a value past it is
            // undefined in C++ before the driver sees it), unknown ones
            // among them.
            const uint8_t choice = c.in.u8();
            int64_t v = choice % 16;
            if constexpr (std::is_same_v<T, VAProfile>) v = int64_t(choice % 40) - 1;
            if constexpr (std::is_same_v<T, VABufferType>) v = choice % 64;
            c.numbers.push_back(v);
            return T(v);
        } else if constexpr (std::is_integral_v<T>) {
            const int64_t v = drawNumber(c);
            c.numbers.push_back(v);
            return T(v);
        } else {
            c.numbers.push_back(0);
            return T{};
        }
    }

    static T make(CallState& c, T drawn) {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) {
            return drawn;
        } else if constexpr (std::is_same_v<T, VADriverContextP>) {
            return &g_display->ctx;
        } else if constexpr (std::is_class_v<T> || std::is_union_v<T>) {
            return T{};  // options passed by value
        } else if constexpr (std::is_pointer_v<T>) {
            using E = std::remove_const_t<std::remove_pointer_t<T>>;
            if (c.in.u8() >= 0xF0) return nullptr;
            if constexpr (std::is_void_v<E>) {
                // A buffer's data is as long as its size times its count
                // (the client's promise, which no driver can check): where
                // that is more than a block can hold, the buffer is made
                // without data.
                if (named(c.entry, "vaCreateBuffer") && c.numbers.size() > 4 &&
                    uint64_t(uint32_t(c.numbers[3])) * uint32_t(c.numbers[4]) > Arena::kMaxBlock)
                    return nullptr;
                // Plain memory: the filter capabilities of up to the room
                // given, or as long as the call states, the input's bytes
                // first.
                const size_t n = named(c.entry, "vaQueryVideoProcFilterCaps") ? 64 * 64 : c.bytes();
                auto* b = static_cast<uint8_t*>(c.pool.arena.block(n));
                const size_t fill = std::min<size_t>(n, c.in.u8());
                for (size_t i = 0; i < fill; ++i) b[i] = c.in.u8();
                return b;
            } else if constexpr (std::is_pointer_v<E>) {
                // An out pointer (a mapping, a lock's buffer): one slot.
                auto* slot = static_cast<E*>(c.pool.arena.block(sizeof(E)));
                *slot = nullptr;
                return slot;
            } else {
                size_t n = c.elements();
                for (const Counted& k : kCounted)
                    if (named(c.entry, k.entry) && k.array == c.position - 1) {
                        // As many as stated; more than there is room for:
                        // none given.
                        const int64_t stated = c.numbers[k.count];
                        if (stated < 0 || stated > 4096) return nullptr;
                        n = std::max<size_t>(size_t(stated), 1);
                    }
                auto* a = static_cast<E*>(c.pool.arena.block(n * sizeof(E)));
                if constexpr (std::is_integral_v<E> && sizeof(E) == 4) {
                    // IDs (surfaces, buffers, contexts) or the room of an
                    // array the driver fills.
                    for (size_t i = 0; i < n; ++i)
                        a[i] = isRoom(c.entry, c.position - 1) ? E(std::min<size_t>(c.in.u8(), 64))
                                                               : E(c.pool.pick(c.in.u8()));
                } else if constexpr (std::is_same_v<E, VAConfigAttrib>) {
                    for (size_t i = 0; i < n; ++i) {
                        const uint8_t t = c.in.u8();
                        a[i].type = VAConfigAttribType(t % 64);
                        a[i].value = uint32_t(drawNumber(c));
                    }
                } else if constexpr (std::is_same_v<E, VASurfaceAttrib>) {
                    for (size_t i = 0; i < n; ++i) {
                        a[i].type = VASurfaceAttribType(c.in.u8() % 16);
                        a[i].flags = c.in.u8() % 4;
                        a[i].value.type = VAGenericValueTypeInteger;
                        a[i].value.value.i = int32_t(drawNumber(c));
                    }
                } else if constexpr (std::is_same_v<E, VAImageFormat>) {
                    for (size_t i = 0; i < n; ++i) {
                        a[i].fourcc = kFourccs[c.in.u8() % std::size(kFourccs)];
                        a[i].byte_order = c.in.u8() % 3;
                        a[i].bits_per_pixel = c.in.u8() % 40;
                        a[i].depth = c.in.u8() % 40;
                    }
                } else if constexpr (std::is_same_v<E, VARectangle> || std::is_same_v<E, VADisplayAttribute>) {
                    auto* bytes = reinterpret_cast<uint8_t*>(a);
                    for (size_t i = 0; i < n * sizeof(E) && i < 64; ++i) bytes[i] = c.in.u8();
                } else if constexpr (std::is_same_v<E, VADRMPRIMESurfaceDescriptor>) {
                    // never reached: exported as plain memory
                } else {
                    // Outputs and records that hold pointers: zeros.
                }
                return a;
            }
        } else {
            static_assert(sizeof(T) == 0, "a parameter type the fuzzer does not make");
        }
    }
};

template <typename T>
T makeAt(CallState& c, size_t index, T drawn) {
    c.position = index + 1;
    T value = Arg<T>::make(c, drawn);
    if constexpr (std::is_pointer_v<T>) c.pointers[index] = const_cast<void*>(static_cast<const void*>(value));
    return value;
}

template <typename... A, size_t... I>
std::tuple<A...> makeAll(CallState& c, const std::tuple<A...>& drawn, std::index_sequence<I...>) {
    return std::tuple<A...>{makeAt<A>(c, I, std::get<I>(drawn))...};
}

// The IDs a creating entry hands back: (parameter index of the ID array,
// parameter index of its count or -1, the kind).
struct Made {
    const char* entry;
    int ids;
    int count;
    Kind kind;
};
constexpr Made kMade[] = {{"vaCreateConfig", 5, -1, kConfig},         {"vaCreateSurfaces", 5, 4, kSurface},
                          {"vaCreateSurfaces2", 4, 5, kSurface},      {"vaCreateContext", 7, -1, kContext},
                          {"vaCreateBuffer", 6, -1, kBuffer},         {"vaCreateBuffer2", 7, -1, kBuffer},
                          {"vaCreateSubpicture", 2, -1, kSubpicture}, {"vaCreateMFContext", 1, -1, kMf}};

void noteMade(Pool& pool, const CallState& c) {
    for (const Made& m : kMade) {
        if (!named(c.entry, m.entry)) continue;
        auto* ids = static_cast<const uint32_t*>(c.pointers[size_t(m.ids)]);
        if (!ids) return;
        const int64_t count = m.count < 0 ? 1 : c.numbers[size_t(m.count)];
        for (int64_t i = 0; i < count && i < 4096; ++i) pool.add(ids[i], m.kind);
        if (m.kind == kBuffer && named(c.entry, "vaCreateBuffer")) {
            pool.bufferBytes[ids[0]] = size_t(c.numbers[3]) * size_t(c.numbers[4]);
            pool.bufferType[ids[0]] = uint32_t(c.numbers[2]);
        }
        return;
    }
    // Images: the record names the image and its buffer.
    if (named(c.entry, "vaCreateImage") || named(c.entry, "vaDeriveImage")) {
        auto* image = static_cast<const VAImage*>(c.pointers[named(c.entry, "vaCreateImage") ? 4 : 2]);
        if (image) pool.add(image->image_id, kImage);
    }
    if (named(c.entry, "vaExportSurfaceHandle")) {
        // The exported objects' descriptors are the application's to close.
        auto* d = static_cast<const VADRMPRIMESurfaceDescriptor*>(c.pointers[4]);
        for (uint32_t i = 0; d && i < d->num_objects && i < 4; ++i)
            if (d->objects[i].fd >= 0) close(d->objects[i].fd);
    }
}

template <typename... A>
void invoke(Pool& pool, Input& in, const char* entry, VAStatus (*fn)(A...)) {
    if (!fn) return;
    CallState c(in, pool, entry);
    std::tuple<A...> drawn{Arg<A>::draw(c)...};
    c.pointers.assign(sizeof...(A), nullptr);
    std::tuple<A...> args = makeAll(c, drawn, std::index_sequence_for<A...>{});
    // A drawable is the window system's: none on this display.
    if constexpr (sizeof...(A) > 2) {
        if constexpr (std::is_same_v<std::tuple_element_t<2, std::tuple<A...>>, void*>)
            if (named(entry, "vaPutSurface")) std::get<2>(args) = nullptr;
    }
    // The descriptor is written whole.
    if (named(entry, "vaExportSurfaceHandle")) {
        if constexpr (sizeof...(A) == 5) {
            if constexpr (std::is_same_v<std::tuple_element_t<4, std::tuple<A...>>, void*>) {
                void* d = pool.arena.block(sizeof(VADRMPRIMESurfaceDescriptor));
                std::get<4>(args) = d;
                c.pointers[4] = d;
            }
        }
    }
    const VAStatus status = std::apply(fn, args);
    if (!isStatus(status)) fail(entry, "returned a status VA-API does not define");
    if (status != VA_STATUS_SUCCESS) return;
    noteMade(pool, c);
    if (named(entry, "vaDestroyConfig") || named(entry, "vaDestroyContext") || named(entry, "vaDestroyBuffer") ||
        named(entry, "vaDestroyImage") || named(entry, "vaDestroySubpicture"))
        pool.live[uint32_t(c.numbers[1])] = false;
    // A mapped buffer is readable for its whole length.
    if (named(entry, "vaMapBuffer")) {
        const uint32_t id = uint32_t(c.numbers[1]);
        auto* slot = static_cast<volatile uint8_t**>(c.pointers[2]);
        auto it = pool.bufferBytes.find(id);
        if (slot && *slot && it != pool.bufferBytes.end() && pool.live[id] &&
            pool.bufferType[id] != VAEncCodedBufferType) {
            uint8_t sum = 0;
            for (size_t i = 0; i < it->second; ++i) sum = uint8_t(sum + (*slot)[i]);
            (void)sum;
        }
    }
}

template <typename R, typename... A>
void invokeAny(Pool& pool, Input& in, const char* entry, R (*fn)(A...)) {
    if constexpr (std::is_same_v<R, VAStatus>) invoke(pool, in, entry, fn);
}

// A buffer of parameters holds what it was made with: its size query
// answers its size and count, and its mapping the bytes, for their length.
void bufferRoundTrip(Pool& pool, Input& in) {
    VADriverContext& ctx = g_display->ctx;
    std::vector<uint32_t> contexts;
    for (auto& [id, kind] : pool.ids)
        if (kind == kContext && pool.live[id]) contexts.push_back(id);
    if (contexts.empty()) return;
    const VAContextID context = contexts[in.u8() % contexts.size()];
    const VABufferType type = (in.u8() & 1) ? VASliceDataBufferType : VAPictureParameterBufferType;
    const unsigned int size = 1 + in.u8() * 7, count = 1 + in.u8() % 4;
    auto* data = static_cast<uint8_t*>(pool.arena.block(size_t(size) * count));
    for (size_t i = 0; i < size_t(size) * count; ++i) data[i] = uint8_t(i * 13 + 5);
    VABufferID buffer = VA_INVALID_ID;
    if (g_display->vtable.vaCreateBuffer(&ctx, context, type, size, count, data, &buffer) != VA_STATUS_SUCCESS) return;
    pool.add(buffer, kBuffer);
    VABufferType gotType{};
    unsigned int gotSize = 0, gotCount = 0;
    if (g_display->vtable.vaBufferInfo(&ctx, buffer, &gotType, &gotSize, &gotCount) != VA_STATUS_SUCCESS)
        fail("vaBufferInfo", "no answer for a live buffer");
    if (gotType != type || gotSize != size || gotCount != count)
        fail("vaBufferInfo", "the type, size or count differ from what the buffer was made with");
    void* mapped = nullptr;
    if (g_display->vtable.vaMapBuffer(&ctx, buffer, &mapped) != VA_STATUS_SUCCESS || !mapped)
        fail("vaMapBuffer", "a live buffer does not map");
    if (std::memcmp(mapped, data, size_t(size) * count) != 0)
        fail("vaMapBuffer", "the mapping does not hold the bytes the buffer was made with");
    g_display->vtable.vaUnmapBuffer(&ctx, buffer);
}

using Call = void (*)(Pool&, Input&);

// clang-format off
#define VA_MAIN_ENTRIES(X) \
    X(vaQueryConfigProfiles) \
    X(vaQueryConfigEntrypoints) \
    X(vaGetConfigAttributes) \
    X(vaCreateConfig) \
    X(vaDestroyConfig) \
    X(vaQueryConfigAttributes) \
    X(vaCreateSurfaces) \
    X(vaDestroySurfaces) \
    X(vaCreateContext) \
    X(vaDestroyContext) \
    X(vaCreateBuffer) \
    X(vaBufferSetNumElements) \
    X(vaMapBuffer) \
    X(vaUnmapBuffer) \
    X(vaDestroyBuffer) \
    X(vaBeginPicture) \
    X(vaRenderPicture) \
    X(vaEndPicture) \
    X(vaSyncSurface) \
    X(vaQuerySurfaceStatus) \
    X(vaQuerySurfaceError) \
    X(vaPutSurface) \
    X(vaQueryImageFormats) \
    X(vaCreateImage) \
    X(vaDeriveImage) \
    X(vaDestroyImage) \
    X(vaSetImagePalette) \
    X(vaGetImage) \
    X(vaPutImage) \
    X(vaQuerySubpictureFormats) \
    X(vaCreateSubpicture) \
    X(vaDestroySubpicture) \
    X(vaSetSubpictureImage) \
    X(vaSetSubpictureChromakey) \
    X(vaSetSubpictureGlobalAlpha) \
    X(vaAssociateSubpicture) \
    X(vaDeassociateSubpicture) \
    X(vaQueryDisplayAttributes) \
    X(vaGetDisplayAttributes) \
    X(vaSetDisplayAttributes) \
    X(vaBufferInfo) \
    X(vaLockSurface) \
    X(vaUnlockSurface) \
    X(vaGetSurfaceAttributes) \
    X(vaCreateSurfaces2) \
    X(vaQuerySurfaceAttributes) \
    X(vaAcquireBufferHandle) \
    X(vaReleaseBufferHandle) \
    X(vaCreateMFContext) \
    X(vaMFAddContext) \
    X(vaMFReleaseContext) \
    X(vaMFSubmit) \
    X(vaCreateBuffer2) \
    X(vaQueryProcessingRate) \
    X(vaExportSurfaceHandle) \
    X(vaSyncSurface2) \
    X(vaSyncBuffer) \
    X(vaCopy)
#define VA_VPP_ENTRIES(X) X(vaQueryVideoProcFilters) X(vaQueryVideoProcFilterCaps) X(vaQueryVideoProcPipelineCaps)
// clang-format on

struct Entry {
    const char* name;
    Call call;
};

#define VA_MAIN(name) Entry{#name, [](Pool& pool, Input& in) { invokeAny(pool, in, #name, g_display->vtable.name); }},
#define VA_VPP(name) Entry{#name, [](Pool& pool, Input& in) { invokeAny(pool, in, #name, g_display->vpp.name); }},
const Entry kEntries[] = {VA_MAIN_ENTRIES(VA_MAIN) VA_VPP_ENTRIES(VA_VPP) Entry{"bufferRoundTrip", bufferRoundTrip}};
#undef VA_MAIN
#undef VA_VPP

// Every input starts with a decode and a video-processing config, surfaces,
// a context on each, and a destroyed buffer.
void seed(Pool& pool) {
    VADriverContext& ctx = g_display->ctx;
    VADriverVTable& vt = g_display->vtable;
    VAConfigID decode = VA_INVALID_ID, proc = VA_INVALID_ID;
    if (vt.vaCreateConfig(&ctx, VAProfileH264High, VAEntrypointVLD, nullptr, 0, &decode) == VA_STATUS_SUCCESS)
        pool.add(decode, kConfig);
    if (vt.vaCreateConfig(&ctx, VAProfileNone, VAEntrypointVideoProc, nullptr, 0, &proc) == VA_STATUS_SUCCESS)
        pool.add(proc, kConfig);
    VASurfaceID surfaces[3] = {VA_INVALID_ID, VA_INVALID_ID, VA_INVALID_ID};
    if (vt.vaCreateSurfaces(&ctx, 64, 48, VA_RT_FORMAT_YUV420, 2, surfaces) == VA_STATUS_SUCCESS)
        for (int i = 0; i < 2; ++i) pool.add(surfaces[i], kSurface);
    if (vt.vaCreateSurfaces(&ctx, 32, 32, VA_RT_FORMAT_RGB32, 1, surfaces + 2) == VA_STATUS_SUCCESS)
        pool.add(surfaces[2], kSurface);
    VAContextID context = VA_INVALID_ID;
    if (vt.vaCreateContext(&ctx, decode, 64, 48, VA_PROGRESSIVE, surfaces, 2, &context) == VA_STATUS_SUCCESS)
        pool.add(context, kContext);
    if (vt.vaCreateContext(&ctx, proc, 64, 48, 0, surfaces, 3, &context) == VA_STATUS_SUCCESS)
        pool.add(context, kContext);
    VABufferID gone = VA_INVALID_ID;
    uint8_t bytes[16] = {};
    if (vt.vaCreateBuffer(&ctx, context, VASliceDataBufferType, 16, 1, bytes, &gone) == VA_STATUS_SUCCESS) {
        pool.add(gone, kBuffer);
        vt.vaDestroyBuffer(&ctx, gone);
        pool.live[gone] = false;
    }
}

// Everything the input made goes, in the order an application lets go.
void teardown(Pool& pool) {
    VADriverContext& ctx = g_display->ctx;
    VADriverVTable& vt = g_display->vtable;
    const Kind order[] = {kSubpicture, kImage, kBuffer, kContext, kMf, kSurface, kConfig};
    for (Kind kind : order)
        for (auto& [id, k] : pool.ids) {
            if (k != kind) continue;
            VASurfaceID s = id;
            switch (kind) {
            case kSubpicture: vt.vaDestroySubpicture(&ctx, id); break;
            case kImage: vt.vaDestroyImage(&ctx, id); break;
            case kBuffer: vt.vaDestroyBuffer(&ctx, id); break;
            case kContext: vt.vaDestroyContext(&ctx, id); break;
            case kSurface: vt.vaDestroySurfaces(&ctx, &s, 1); break;
            case kConfig: vt.vaDestroyConfig(&ctx, id); break;
            default: break;
            }
        }
    pool.ids.clear();
    pool.arena.clear();
}

std::string makeNode() {
    char dir[] = "/tmp/va_call_sequence.XXXXXX";
    if (mkdtemp(dir) == nullptr) fail("setup", "no scratch folder");
    const std::string node = std::string(dir) + "/renderD128";
    const int fd = ::open(node.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) fail("setup", "no node file");
    close(fd);
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char devices[64];
    std::snprintf(devices, sizeof devices, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6);
    setenv("VANTA_SIM_DRM_DEVICES", devices, 1);
    const std::string node = makeNode();
    g_display = new Display;
    Display& d = *g_display;
    d.ctx.vtable = &d.vtable;
    d.ctx.vtable_vpp = &d.vpp;
    d.ctx.display_type = VA_DISPLAY_DRM;
    d.drm.fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    d.ctx.drm_state = &d.drm;
    if (d.drm.fd < 0 || __vaDriverInit_1_0(&d.ctx) != VA_STATUS_SUCCESS)
        fail("setup", "no display on the simulated GPU");
    unlink(node.c_str());
    rmdir(node.substr(0, node.rfind('/')).c_str());
    qv_log_level = QV_LOG_BOUND_ERROR + 1;  // the driver's failure messages would drown the fuzzer's
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Pool pool;
    seed(pool);
    Input in(data, size);
    for (int records = 0; records < 48 && !in.done(); ++records) {
        const Entry& e = kEntries[in.u8() % std::size(kEntries)];
        e.call(pool, in);
    }
    teardown(pool);
    return 0;
}
