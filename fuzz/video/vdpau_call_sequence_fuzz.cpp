// Sequences of VDPAU calls on a device of the simulated GPU: the device is
// made through the driver's entry point on an X display, as libvdpau makes
// it, and every function of its table is reached through VdpGetProcAddress.
// The input is read as records: one byte picks the function (or a checked
// scenario after them), the bytes after it the arguments, made by the type
// of each parameter:
//   - handles and numbers: the device, surfaces, decoders, mixers,
//     presentation-queue targets and queues made so far (live and destroyed
//     alike, any kind for any other), sizes, formats, profiles, small counts,
//     hostile values;
//   - arrays and records: blocks at the end of a guarded mapping, as long as
//     the call states (the count beside an array, a picture's planes as tall
//     as the surface named), so that a read or write past what the call may
//     touch faults at once; null now and then.
// After each call the status is one VDPAU defines and the sanitizers report
// nothing. The scenario checks that a surface's parameters answer what it
// was made with, and that an output surface reads back the pixels put into
// it. Each input gets a device of its own, destroyed at its end with what is
// left.
//
// The X display: the one DISPLAY names when it opens, else an Xvfb started
// here (its log in a private folder, stopped with the fuzzer). The DRI2
// server, the device files and libdrm's enumeration are the simulated
// platform's stand-ins linked in; the device files live in the private
// folder.
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vdpau/vdpau.h>
#include <vdpau/vdpau_x11.h>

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

#include "Linux/video/vdpau/vdpau_surface.h"
#include "Server/vpm/common/qv_log.h"
#include "core/services/chip_ids.h"
#include "fuzz/call_sequence_support.h"

extern "C" VdpStatus vdp_imp_device_create_x11(Display* display, int screen, VdpDevice* device,
                                               VdpGetProcAddress** get_proc_address);

namespace {

using fuzzsupport::Input;
using Arena = fuzzsupport::GuardedArena<8u << 20>;

enum Kind { kDevice, kVideoSurface, kOutputSurface, kBitmapSurface, kDecoder, kMixer, kTarget, kQueue, kKinds };

struct Host {
    Display* display = nullptr;
    Window windows[2] = {};
    std::string folder;
    pid_t server = -1;
};
Host g_host;

void fail(const char* entry, const char* what) {
    std::fprintf(stderr, "vdpau_call_sequence: %s: %s\n", entry, what);
    std::abort();
}

bool isStatus(VdpStatus s) { return uint32_t(s) <= uint32_t(VDP_STATUS_ERROR); }

struct Size {
    uint32_t width, height;
};

struct Pool {
    VdpDevice device = VDP_INVALID_HANDLE;
    VdpGetProcAddress* getProc = nullptr;
    bool deviceLive = false;
    std::set<std::pair<uint32_t, Kind>> ids;
    std::map<uint32_t, bool> live;
    std::map<uint32_t, Size> sizes;  // surfaces: the size made
    std::map<uint32_t, uint32_t> decoderProfile;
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
    Size sizeOf(uint32_t id) const {
        auto it = sizes.find(id);
        return it == sizes.end() ? Size{64, 64} : it->second;
    }
    template <typename F>
    F function(VdpFuncId id) const {
        void* f = nullptr;
        if (!deviceLive) return nullptr;
        const VdpStatus status = getProc(device, id, &f);
        if (status == VDP_STATUS_OK && f != nullptr) return reinterpret_cast<F>(f);
        if (status != VDP_STATUS_NO_IMPLEMENTATION && status != VDP_STATUS_INVALID_FUNC_ID)
            fail("GetProcAddress", "the live device gives no function of its table");
        return nullptr;
    }
};

constexpr uint32_t kNumbers[] = {0,    1,    2,    3,       4,          8,          16,         32,
                                 48,   64,   100,  101,     102,        176,        352,        720,
                                 1080, 1920, 8193, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, VDP_INVALID_HANDLE};
constexpr uint32_t kPitches[] = {0, 1, 16, 64, 65, 128, 256, 1024, 4096, 8192};

struct CallState {
    Input& in;
    Pool& pool;
    const char* entry;
    std::vector<int64_t> numbers;   // by position, the numbers drawn (0 for other parameters)
    std::vector<void*> pointers;    // by position, the blocks made (null for other parameters)
    std::vector<uint32_t> pitches;  // a picture's plane pitches, chosen with its planes
    size_t position = 0;

    CallState(Input& input, Pool& p, const char* name) : in(input), pool(p), entry(name) {}
};

bool named(const char* entry, const char* name) { return std::strcmp(entry, name) == 0; }

// Arrays whose length the call states in another parameter: (entry, array
// parameter, count parameter).
struct Counted {
    const char* entry;
    size_t array, count;
};
constexpr Counted kCounted[] = {{"DecoderRender", 4, 3},
                                {"VideoMixerCreate", 2, 1},
                                {"VideoMixerCreate", 4, 3},
                                {"VideoMixerCreate", 5, 3},
                                {"VideoMixerSetFeatureEnables", 2, 1},
                                {"VideoMixerSetFeatureEnables", 3, 1},
                                {"VideoMixerSetAttributeValues", 2, 1},
                                {"VideoMixerSetAttributeValues", 3, 1},
                                {"VideoMixerGetFeatureSupport", 2, 1},
                                {"VideoMixerGetFeatureSupport", 3, 1},
                                {"VideoMixerGetFeatureEnables", 2, 1},
                                {"VideoMixerGetFeatureEnables", 3, 1},
                                {"VideoMixerGetParameterValues", 2, 1},
                                {"VideoMixerGetParameterValues", 3, 1},
                                {"VideoMixerGetAttributeValues", 2, 1},
                                {"VideoMixerGetAttributeValues", 3, 1},
                                {"VideoMixerRender", 5, 4},
                                {"VideoMixerRender", 8, 7},
                                {"VideoMixerRender", 14, 13}};

// The elements an array parameter holds: its stated count (none given when
// more than there is room for), one otherwise. Returns false for "null".
bool countOf(const CallState& c, size_t& n) {
    n = 1;
    for (const Counted& k : kCounted)
        if (named(c.entry, k.entry) && k.array == c.position - 1 && k.count < c.numbers.size()) {
            const int64_t stated = int64_t(uint32_t(c.numbers[k.count]));
            if (stated > 4096) return false;
            n = std::max<size_t>(size_t(stated), 1);
        }
    return true;
}

uint32_t drawNumber(CallState& c) {
    const uint8_t choice = c.in.u8();
    if (choice < 100) return c.pool.pick(c.in.u8());
    if (choice < 180) return kNumbers[choice % std::size(kNumbers)];
    if (choice < 235) return choice % 12;
    return c.in.u32();
}

// The surface a picture is read from or written into: the call's first
// parameter.
Size surfaceOfCall(const CallState& c) { return c.pool.sizeOf(uint32_t(c.numbers.empty() ? 0 : c.numbers[0])); }

// A plane array: three planes, each as long as its pitch times the named
// surface's height (a pitch is chosen for each here; the pitch array takes
// them), or null planes now and then.
void** makePlanes(CallState& c) {
    auto** planes = static_cast<void**>(c.pool.arena.block(3 * sizeof(void*)));
    const Size s = surfaceOfCall(c);
    c.pitches.clear();
    for (int i = 0; i < 3; ++i) {
        const uint8_t choice = c.in.u8();
        uint32_t pitch = kPitches[choice % std::size(kPitches)];
        if (choice >= 0xF8) pitch = s.width * 4;
        c.pitches.push_back(pitch);
        const uint64_t bytes = uint64_t(pitch) * s.height;
        if (choice >= 0xF0 && choice < 0xF8) {
            planes[i] = nullptr;
        } else if (bytes > (64u << 20)) {
            planes[i] = nullptr;  // no picture that large is given
            c.pitches.back() = 0;
        } else {
            auto* p = static_cast<uint8_t*>(c.pool.arena.block(size_t(std::max<uint64_t>(bytes, 1))));
            const size_t fill = std::min<size_t>(size_t(bytes), c.in.u8());
            for (size_t k = 0; k < fill; ++k) p[k] = c.in.u8();
            planes[i] = p;
        }
    }
    return planes;
}

// The bytes of one value of a mixer attribute.
size_t attributeBytes(uint32_t attribute) {
    if (attribute == VDP_VIDEO_MIXER_ATTRIBUTE_CSC_MATRIX) return sizeof(VdpCSCMatrix);
    if (attribute == VDP_VIDEO_MIXER_ATTRIBUTE_BACKGROUND_COLOR) return sizeof(VdpColor);
    if (attribute == VDP_VIDEO_MIXER_ATTRIBUTE_SKIP_CHROMA_DEINTERLACE) return sizeof(uint8_t);
    return sizeof(float);
}

// The bytes of a decoder's picture record, by its profile.
size_t pictureInfoBytes(uint32_t profile) {
    switch (profile) {
    case VDP_DECODER_PROFILE_MPEG1:
    case VDP_DECODER_PROFILE_MPEG2_SIMPLE:
    case VDP_DECODER_PROFILE_MPEG2_MAIN: return sizeof(VdpPictureInfoMPEG1Or2);
    case VDP_DECODER_PROFILE_H264_BASELINE:
    case VDP_DECODER_PROFILE_H264_MAIN:
    case VDP_DECODER_PROFILE_H264_HIGH:
    case VDP_DECODER_PROFILE_H264_CONSTRAINED_BASELINE:
    case VDP_DECODER_PROFILE_H264_EXTENDED:
    case VDP_DECODER_PROFILE_H264_PROGRESSIVE_HIGH:
    case VDP_DECODER_PROFILE_H264_CONSTRAINED_HIGH: return sizeof(VdpPictureInfoH264);
    case VDP_DECODER_PROFILE_VC1_SIMPLE:
    case VDP_DECODER_PROFILE_VC1_MAIN:
    case VDP_DECODER_PROFILE_VC1_ADVANCED: return sizeof(VdpPictureInfoVC1);
    case VDP_DECODER_PROFILE_MPEG4_PART2_SP:
    case VDP_DECODER_PROFILE_MPEG4_PART2_ASP:
    case VDP_DECODER_PROFILE_DIVX4_QMOBILE:
    case VDP_DECODER_PROFILE_DIVX4_MOBILE:
    case VDP_DECODER_PROFILE_DIVX4_HOME_THEATER:
    case VDP_DECODER_PROFILE_DIVX4_HD_1080P:
    case VDP_DECODER_PROFILE_DIVX5_QMOBILE:
    case VDP_DECODER_PROFILE_DIVX5_MOBILE:
    case VDP_DECODER_PROFILE_DIVX5_HOME_THEATER:
    case VDP_DECODER_PROFILE_DIVX5_HD_1080P: return sizeof(VdpPictureInfoMPEG4Part2);
    case VDP_DECODER_PROFILE_HEVC_MAIN:
    case VDP_DECODER_PROFILE_HEVC_MAIN_10:
    case VDP_DECODER_PROFILE_HEVC_MAIN_STILL:
    case VDP_DECODER_PROFILE_HEVC_MAIN_12: return sizeof(VdpPictureInfoHEVC);
    default: return sizeof(VdpPictureInfoHEVC444);
    }
}

void noop(VdpDevice, void*) {}

template <typename T>
struct Arg {
    static T draw(CallState& c) {
        if constexpr (std::is_same_v<T, float>) {
            const float values[] = {0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 1e30f};
            c.numbers.push_back(0);
            return values[c.in.u8() % std::size(values)];
        } else if constexpr (std::is_same_v<T, VdpTime>) {
            c.numbers.push_back(0);
            return uint64_t(c.in.u8()) * 1000;
        } else if constexpr (std::is_enum_v<T>) {
            // Inside the enumeration's range (a picture structure: 0 to 3;
            // a value past it is undefined in C++ before the driver sees it).
            const int64_t v = c.in.u8() % 4;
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
        } else if constexpr (std::is_same_v<T, VdpPreemptionCallback*>) {
            return (c.in.u8() & 1) ? noop : nullptr;
        } else if constexpr (std::is_pointer_v<T>) {
            using E = std::remove_const_t<std::remove_pointer_t<T>>;
            if (c.in.u8() >= 0xF0) return nullptr;
            if constexpr (std::is_void_v<E>) {
                // A decoder's picture record (exactly its profile's size), a
                // colour table (exactly its format's entries) or the vendor
                // function's interop record.
                size_t n = sizeof(surface_ext_info);
                if (named(c.entry, "DecoderRender")) {
                    auto it = c.pool.decoderProfile.find(uint32_t(c.numbers[0]));
                    n = pictureInfoBytes(it == c.pool.decoderProfile.end() ? 0xFFFF : it->second);
                } else if (named(c.entry, "OutputSurfacePutBitsIndexed")) {
                    const uint32_t format = uint32_t(c.numbers[1]);
                    n = (format == VDP_INDEXED_FORMAT_A4I4 || format == VDP_INDEXED_FORMAT_I4A4 ? 16 : 256) * 4;
                }
                auto* b = static_cast<uint8_t*>(c.pool.arena.block(n));
                std::memset(b, 0, n);
                const size_t fill = std::min<size_t>(n, c.in.u8());
                for (size_t i = 0; i < fill; ++i) b[i] = c.in.u8();
                if (named(c.entry, "SurfaceExt")) {
                    auto* ext = reinterpret_cast<surface_ext_info*>(b);
                    ext->surface = c.pool.pick(c.in.u8());
                    ext->fd = -1;
                }
                return b;
            } else if constexpr (std::is_pointer_v<E>) {
                using P = std::remove_const_t<std::remove_pointer_t<E>>;
                if constexpr (std::is_void_v<P>) {
                    if (named(c.entry, "GetProcAddress")) {
                        auto* slot = static_cast<void**>(c.pool.arena.block(sizeof(void*)));
                        *slot = nullptr;
                        return const_cast<T>(slot);
                    }
                    if (named(c.entry, "VideoMixerCreate") || named(c.entry, "VideoMixerGetParameterValues") ||
                        named(c.entry, "VideoMixerSetAttributeValues") ||
                        named(c.entry, "VideoMixerGetAttributeValues")) {
                        // One value per parameter or attribute, each as
                        // long as its kind.
                        size_t n;
                        if (!countOf(c, n)) return nullptr;
                        auto** values = static_cast<void**>(c.pool.arena.block(n * sizeof(void*)));
                        const bool attributes = std::strstr(c.entry, "Attribute") != nullptr;
                        const auto* kinds = static_cast<const uint32_t*>(c.pointers[2]);
                        for (size_t i = 0; i < n; ++i) {
                            const size_t bytes = attributes && kinds ? attributeBytes(kinds[i]) : sizeof(uint32_t);
                            auto* v = static_cast<uint8_t*>(c.pool.arena.block(bytes));
                            for (size_t k = 0; k < bytes; ++k) v[k] = c.in.u8();
                            if (!attributes && bytes == 4) {
                                const uint32_t number = drawNumber(c);
                                std::memcpy(v, &number, 4);
                            }
                            values[i] = v;
                        }
                        return const_cast<T>(values);
                    }
                    return const_cast<T>(makePlanes(c));
                } else {
                    // An out pointer to a string: one slot.
                    auto* slot = static_cast<E*>(c.pool.arena.block(sizeof(E)));
                    *slot = nullptr;
                    return slot;
                }
            } else {
                size_t n;
                if (!countOf(c, n)) return nullptr;
                if constexpr (std::is_same_v<E, uint32_t>) {
                    // The plane pitches, as chosen with the planes.
                    if (!c.pitches.empty() && (std::strstr(c.entry, "Bits") != nullptr)) n = 3;
                }
                if constexpr (std::is_same_v<E, VdpColor>) {
                    if (named(c.entry, "OutputSurfaceRenderOutputSurface") ||
                        named(c.entry, "OutputSurfaceRenderBitmapSurface"))
                        if (uint32_t(c.numbers[6]) & VDP_OUTPUT_SURFACE_RENDER_COLOR_PER_VERTEX) n = 4;
                }
                auto* a = static_cast<E*>(c.pool.arena.block(n * sizeof(E)));
                if constexpr (std::is_integral_v<E> && sizeof(E) == 4) {
                    for (size_t i = 0; i < n; ++i) {
                        if (!c.pitches.empty() && std::strstr(c.entry, "Bits") != nullptr)
                            a[i] = i < c.pitches.size() ? c.pitches[i] : 0;
                        else
                            a[i] = E(drawNumber(c));
                    }
                } else if constexpr (std::is_same_v<E, VdpBitstreamBuffer>) {
                    for (size_t i = 0; i < n; ++i) {
                        const uint8_t v = c.in.u8();
                        a[i].struct_version = v < 0xF0 ? VDP_BITSTREAM_BUFFER_VERSION : v;
                        const uint32_t bytes = uint32_t(c.in.u8()) * (1 + c.in.u8() % 16);
                        auto* b = static_cast<uint8_t*>(c.pool.arena.block(std::max<size_t>(bytes, 1)));
                        for (uint32_t k = 0; k < bytes; ++k) b[k] = k < 64 ? c.in.u8() : uint8_t(k);
                        a[i].bitstream = c.in.u8() >= 0xF8 ? nullptr : b;
                        a[i].bitstream_bytes = bytes;
                    }
                } else if constexpr (std::is_same_v<E, VdpLayer>) {
                    for (size_t i = 0; i < n; ++i) {
                        a[i].struct_version = c.in.u8() < 0xF0 ? VDP_LAYER_VERSION : 7;
                        a[i].source_surface = c.pool.pick(c.in.u8());
                        auto* rects = static_cast<VdpRect*>(c.pool.arena.block(2 * sizeof(VdpRect)));
                        for (size_t k = 0; k < 2; ++k)
                            rects[k] = {drawNumber(c), drawNumber(c), drawNumber(c), drawNumber(c)};
                        a[i].source_rect = (c.in.u8() & 1) ? rects : nullptr;
                        a[i].destination_rect = (c.in.u8() & 1) ? rects + 1 : nullptr;
                    }
                } else if constexpr (std::is_same_v<E, VdpRect>) {
                    for (size_t i = 0; i < n; ++i) a[i] = {drawNumber(c), drawNumber(c), drawNumber(c), drawNumber(c)};
                } else if constexpr (std::is_same_v<E, VdpProcamp>) {
                    a->struct_version = c.in.u8() < 0xF0 ? VDP_PROCAMP_VERSION : 9;
                    a->brightness = float(int8_t(c.in.u8())) / 64.0f;
                    a->contrast = float(c.in.u8()) / 64.0f;
                    a->saturation = float(c.in.u8()) / 64.0f;
                    a->hue = float(int8_t(c.in.u8())) / 32.0f;
                } else if constexpr (std::is_same_v<E, VdpOutputSurfaceRenderBlendState>) {
                    a->struct_version = c.in.u8() < 0xF0 ? VDP_OUTPUT_SURFACE_RENDER_BLEND_STATE_VERSION : 3;
                    a->blend_factor_source_color = VdpOutputSurfaceRenderBlendFactor(c.in.u8() % 16);
                    a->blend_factor_destination_color = VdpOutputSurfaceRenderBlendFactor(c.in.u8() % 16);
                    a->blend_factor_source_alpha = VdpOutputSurfaceRenderBlendFactor(c.in.u8() % 16);
                    a->blend_factor_destination_alpha = VdpOutputSurfaceRenderBlendFactor(c.in.u8() % 16);
                    a->blend_equation_color = VdpOutputSurfaceRenderBlendEquation(c.in.u8() % 8);
                    a->blend_equation_alpha = VdpOutputSurfaceRenderBlendEquation(c.in.u8() % 8);
                    a->blend_constant = {0.25f, 0.5f, 0.75f, 1.0f};
                } else if constexpr (std::is_same_v<E, VdpColor>) {
                    for (size_t i = 0; i < n; ++i)
                        a[i] = {float(c.in.u8()) / 255, float(c.in.u8()) / 255, float(c.in.u8()) / 255, 1.0f};
                } else if constexpr (std::is_same_v<E, VdpBool>) {
                    for (size_t i = 0; i < n; ++i) a[i] = c.in.u8() & 1;
                } else {
                    // Outputs: zeros.
                    std::memset(static_cast<void*>(a), 0, n * sizeof(E));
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
    if constexpr (std::is_pointer_v<T>) c.pointers[index] = const_cast<void*>(reinterpret_cast<const void*>(value));
    return value;
}

template <typename... A, size_t... I>
std::tuple<A...> makeAll(CallState& c, const std::tuple<A...>& drawn, std::index_sequence<I...>) {
    return std::tuple<A...>{makeAt<A>(c, I, std::get<I>(drawn))...};
}

// The handle a creating function hands back: (parameter index of the out
// handle, the kind, parameter indices of the width and height or -1).
struct Made {
    const char* entry;
    size_t out;
    Kind kind;
    int width, height;
};
constexpr Made kMade[] = {
    {"VideoSurfaceCreate", 4, kVideoSurface, 2, 3},   {"OutputSurfaceCreate", 4, kOutputSurface, 2, 3},
    {"BitmapSurfaceCreate", 5, kBitmapSurface, 2, 3}, {"DecoderCreate", 5, kDecoder, -1, -1},
    {"VideoMixerCreate", 6, kMixer, -1, -1},          {"PresentationQueueTargetCreateX11", 2, kTarget, -1, -1},
    {"PresentationQueueCreate", 2, kQueue, -1, -1}};

void noteMade(Pool& pool, const CallState& c) {
    for (const Made& m : kMade) {
        if (!named(c.entry, m.entry)) continue;
        auto* id = static_cast<const uint32_t*>(c.pointers[m.out]);
        if (!id) return;
        pool.add(*id, m.kind);
        if (m.width >= 0)
            pool.sizes[*id] = {uint32_t(c.numbers[size_t(m.width)]), uint32_t(c.numbers[size_t(m.height)])};
        if (m.kind == kDecoder) pool.decoderProfile[*id] = uint32_t(c.numbers[1]);
        return;
    }
}

template <typename... A>
void invoke(Pool& pool, Input& in, const char* entry, VdpStatus (*fn)(A...)) {
    if (!fn) return;
    CallState c(in, pool, entry);
    std::tuple<A...> drawn{Arg<A>::draw(c)...};
    // Sizes of new surfaces and decoders stay at most 1920: the driver makes
    // a larger request 8192 squared, which the simulated GPU takes seconds
    // to clear, longer than an input may take.
    if constexpr (sizeof...(A) >= 5) {
        if (named(entry, "VideoSurfaceCreate") || named(entry, "OutputSurfaceCreate") ||
            named(entry, "BitmapSurfaceCreate") || named(entry, "DecoderCreate")) {
            auto& width = std::get<2>(drawn);
            auto& height = std::get<3>(drawn);
            if constexpr (std::is_same_v<std::decay_t<decltype(width)>, uint32_t> &&
                          std::is_same_v<std::decay_t<decltype(height)>, uint32_t>) {
                width %= 1921;
                height %= 1921;
                c.numbers[2] = width;
                c.numbers[3] = height;
            }
        }
    }
    c.pointers.assign(sizeof...(A), nullptr);
    std::tuple<A...> args = makeAll(c, drawn, std::index_sequence_for<A...>{});
    // A target's drawable: a window of the display, or a number that names
    // none.
    if constexpr (sizeof...(A) == 3) {
        if constexpr (std::is_same_v<std::tuple_element_t<1, std::tuple<A...>>, Drawable>) {
            const uint8_t w = in.u8();
            std::get<1>(args) = w < 0xE0 ? g_host.windows[w & 1] : Drawable(w == 0xFF ? 0 : 0x7777777);
        }
    }
    const VdpStatus status = std::apply(fn, args);
    if (!isStatus(status)) fail(entry, "returned a status VDPAU does not define");
    if (status != VDP_STATUS_OK) return;
    noteMade(pool, c);
    if (std::strstr(entry, "Destroy") != nullptr) {
        const uint32_t id = uint32_t(c.numbers[0]);
        pool.live[id] = false;
        if (named(entry, "DeviceDestroy") && id == pool.device) pool.deviceLive = false;
    }
    // An exported surface's descriptor is the application's to close.
    if (named(entry, "SurfaceExt") && c.numbers[1] == VDPAU_SURFACE_EXPORT_FD && c.pointers[2]) {
        auto* ext = static_cast<surface_ext_info*>(c.pointers[2]);
        if (ext->fd >= 0) close(ext->fd);
    }
    if (named(entry, "GetInformationString")) {
        auto* slot = static_cast<char const**>(c.pointers[0]);
        if (slot && (!*slot || std::strlen(*slot) == 0)) fail(entry, "no information string");
    }
}

void invokeAny(Pool& pool, Input& in, const char* entry, char const* (*fn)(VdpStatus)) {
    if (!fn) return;
    const VdpStatus status = VdpStatus(in.u8() % 32);
    char const* text = fn(status);
    if (isStatus(status) && (text == nullptr || *text == 0)) fail(entry, "no text for a status VDPAU defines");
}

template <typename... A>
void invokeAny(Pool& pool, Input& in, const char* entry, VdpStatus (*fn)(A...)) {
    invoke(pool, in, entry, fn);
}

// A surface holds what it was made with: its parameters answer its chroma
// type or format and size, and a video surface reads back the picture put
// into it. (Output surfaces are left out of the read-back: on the video
// layer's drawing path, which the target takes, native puts write nothing
// yet.)
void surfaceRoundTrip(Pool& pool, Input& in) {
    auto videoCreate = pool.function<VdpVideoSurfaceCreate*>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE);
    auto videoParams = pool.function<VdpVideoSurfaceGetParameters*>(VDP_FUNC_ID_VIDEO_SURFACE_GET_PARAMETERS);
    auto put = pool.function<VdpVideoSurfacePutBitsYCbCr*>(VDP_FUNC_ID_VIDEO_SURFACE_PUT_BITS_Y_CB_CR);
    auto get = pool.function<VdpVideoSurfaceGetBitsYCbCr*>(VDP_FUNC_ID_VIDEO_SURFACE_GET_BITS_Y_CB_CR);
    auto outCreate = pool.function<VdpOutputSurfaceCreate*>(VDP_FUNC_ID_OUTPUT_SURFACE_CREATE);
    auto outParams = pool.function<VdpOutputSurfaceGetParameters*>(VDP_FUNC_ID_OUTPUT_SURFACE_GET_PARAMETERS);
    if (!videoCreate || !videoParams || !put || !get || !outCreate || !outParams) return;
    const uint32_t width = 2 + in.u8() * 2, height = 2 + (in.u8() % 128) * 2;
    VdpVideoSurface video = VDP_INVALID_HANDLE;
    if (videoCreate(pool.device, VDP_CHROMA_TYPE_420, width, height, &video) == VDP_STATUS_OK) {
        pool.add(video, kVideoSurface);
        pool.sizes[video] = {width, height};
        VdpChromaType gotChroma = 99;
        uint32_t gotWidth = 0, gotHeight = 0;
        if (videoParams(video, &gotChroma, &gotWidth, &gotHeight) != VDP_STATUS_OK)
            fail("VideoSurfaceGetParameters", "no answer for a live surface");
        if (gotChroma != VDP_CHROMA_TYPE_420 || gotWidth != width || gotHeight != height)
            fail("VideoSurfaceGetParameters", "the chroma type or size differ from what the surface was made with");
        // NV12: the luma plane, then the interleaved chroma at half height.
        const size_t luma = size_t(width) * height, chroma = luma / 2;
        auto* y = static_cast<uint8_t*>(pool.arena.block(luma));
        auto* uv = static_cast<uint8_t*>(pool.arena.block(chroma));
        for (size_t i = 0; i < luma; ++i) y[i] = uint8_t(i * 7 + 3);
        for (size_t i = 0; i < chroma; ++i) uv[i] = uint8_t(i * 5 + 1);
        const void* source[] = {y, uv};
        const uint32_t pitches[] = {width, width};
        if (put(video, VDP_YCBCR_FORMAT_NV12, source, pitches) == VDP_STATUS_OK) {
            auto* backY = static_cast<uint8_t*>(pool.arena.block(luma));
            auto* backUV = static_cast<uint8_t*>(pool.arena.block(chroma));
            void* destination[] = {backY, backUV};
            if (get(video, VDP_YCBCR_FORMAT_NV12, destination, pitches) != VDP_STATUS_OK)
                fail("VideoSurfaceGetBitsYCbCr", "a picture put into the surface does not read back");
            if (std::memcmp(backY, y, luma) != 0 || std::memcmp(backUV, uv, chroma) != 0)
                fail("VideoSurfaceGetBitsYCbCr", "the picture read back differs from the one put");
        }
    }
    VdpOutputSurface out = VDP_INVALID_HANDLE;
    if (outCreate(pool.device, VDP_RGBA_FORMAT_B8G8R8A8, width, height, &out) != VDP_STATUS_OK) return;
    pool.add(out, kOutputSurface);
    pool.sizes[out] = {width, height};
    VdpRGBAFormat gotFormat = 99;
    uint32_t gotWidth = 0, gotHeight = 0;
    if (outParams(out, &gotFormat, &gotWidth, &gotHeight) != VDP_STATUS_OK)
        fail("OutputSurfaceGetParameters", "no answer for a live surface");
    if (gotFormat != VDP_RGBA_FORMAT_B8G8R8A8 || gotWidth != width || gotHeight != height)
        fail("OutputSurfaceGetParameters", "the format or size differ from what the surface was made with");
}

using Call = void (*)(Pool&, Input&);

// clang-format off
#define VDPAU_ENTRIES(X) \
    X(GetErrorString, VDP_FUNC_ID_GET_ERROR_STRING) \
    X(GetProcAddress, VDP_FUNC_ID_GET_PROC_ADDRESS) \
    X(GetApiVersion, VDP_FUNC_ID_GET_API_VERSION) \
    X(GetInformationString, VDP_FUNC_ID_GET_INFORMATION_STRING) \
    X(DeviceDestroy, VDP_FUNC_ID_DEVICE_DESTROY) \
    X(GenerateCSCMatrix, VDP_FUNC_ID_GENERATE_CSC_MATRIX) \
    X(VideoSurfaceQueryCapabilities, VDP_FUNC_ID_VIDEO_SURFACE_QUERY_CAPABILITIES) \
    X(VideoSurfaceQueryGetPutBitsYCbCrCapabilities, VDP_FUNC_ID_VIDEO_SURFACE_QUERY_GET_PUT_BITS_Y_CB_CR_CAPABILITIES) \
    X(VideoSurfaceCreate, VDP_FUNC_ID_VIDEO_SURFACE_CREATE) \
    X(VideoSurfaceDestroy, VDP_FUNC_ID_VIDEO_SURFACE_DESTROY) \
    X(VideoSurfaceGetParameters, VDP_FUNC_ID_VIDEO_SURFACE_GET_PARAMETERS) \
    X(VideoSurfaceGetBitsYCbCr, VDP_FUNC_ID_VIDEO_SURFACE_GET_BITS_Y_CB_CR) \
    X(VideoSurfacePutBitsYCbCr, VDP_FUNC_ID_VIDEO_SURFACE_PUT_BITS_Y_CB_CR) \
    X(OutputSurfaceQueryCapabilities, VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_CAPABILITIES) \
    X(OutputSurfaceQueryGetPutBitsNativeCapabilities, VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_GET_PUT_BITS_NATIVE_CAPABILITIES) \
    X(OutputSurfaceQueryPutBitsIndexedCapabilities, VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_PUT_BITS_INDEXED_CAPABILITIES) \
    X(OutputSurfaceQueryPutBitsYCbCrCapabilities, VDP_FUNC_ID_OUTPUT_SURFACE_QUERY_PUT_BITS_Y_CB_CR_CAPABILITIES) \
    X(OutputSurfaceCreate, VDP_FUNC_ID_OUTPUT_SURFACE_CREATE) \
    X(OutputSurfaceDestroy, VDP_FUNC_ID_OUTPUT_SURFACE_DESTROY) \
    X(OutputSurfaceGetParameters, VDP_FUNC_ID_OUTPUT_SURFACE_GET_PARAMETERS) \
    X(OutputSurfaceGetBitsNative, VDP_FUNC_ID_OUTPUT_SURFACE_GET_BITS_NATIVE) \
    X(OutputSurfacePutBitsNative, VDP_FUNC_ID_OUTPUT_SURFACE_PUT_BITS_NATIVE) \
    X(OutputSurfacePutBitsIndexed, VDP_FUNC_ID_OUTPUT_SURFACE_PUT_BITS_INDEXED) \
    X(OutputSurfacePutBitsYCbCr, VDP_FUNC_ID_OUTPUT_SURFACE_PUT_BITS_Y_CB_CR) \
    X(BitmapSurfaceQueryCapabilities, VDP_FUNC_ID_BITMAP_SURFACE_QUERY_CAPABILITIES) \
    X(BitmapSurfaceCreate, VDP_FUNC_ID_BITMAP_SURFACE_CREATE) \
    X(BitmapSurfaceDestroy, VDP_FUNC_ID_BITMAP_SURFACE_DESTROY) \
    X(BitmapSurfaceGetParameters, VDP_FUNC_ID_BITMAP_SURFACE_GET_PARAMETERS) \
    X(BitmapSurfacePutBitsNative, VDP_FUNC_ID_BITMAP_SURFACE_PUT_BITS_NATIVE) \
    X(OutputSurfaceRenderOutputSurface, VDP_FUNC_ID_OUTPUT_SURFACE_RENDER_OUTPUT_SURFACE) \
    X(OutputSurfaceRenderBitmapSurface, VDP_FUNC_ID_OUTPUT_SURFACE_RENDER_BITMAP_SURFACE) \
    X(DecoderQueryCapabilities, VDP_FUNC_ID_DECODER_QUERY_CAPABILITIES) \
    X(DecoderCreate, VDP_FUNC_ID_DECODER_CREATE) \
    X(DecoderDestroy, VDP_FUNC_ID_DECODER_DESTROY) \
    X(DecoderGetParameters, VDP_FUNC_ID_DECODER_GET_PARAMETERS) \
    X(DecoderRender, VDP_FUNC_ID_DECODER_RENDER) \
    X(VideoMixerQueryFeatureSupport, VDP_FUNC_ID_VIDEO_MIXER_QUERY_FEATURE_SUPPORT) \
    X(VideoMixerQueryParameterSupport, VDP_FUNC_ID_VIDEO_MIXER_QUERY_PARAMETER_SUPPORT) \
    X(VideoMixerQueryAttributeSupport, VDP_FUNC_ID_VIDEO_MIXER_QUERY_ATTRIBUTE_SUPPORT) \
    X(VideoMixerQueryParameterValueRange, VDP_FUNC_ID_VIDEO_MIXER_QUERY_PARAMETER_VALUE_RANGE) \
    X(VideoMixerQueryAttributeValueRange, VDP_FUNC_ID_VIDEO_MIXER_QUERY_ATTRIBUTE_VALUE_RANGE) \
    X(VideoMixerCreate, VDP_FUNC_ID_VIDEO_MIXER_CREATE) \
    X(VideoMixerSetFeatureEnables, VDP_FUNC_ID_VIDEO_MIXER_SET_FEATURE_ENABLES) \
    X(VideoMixerSetAttributeValues, VDP_FUNC_ID_VIDEO_MIXER_SET_ATTRIBUTE_VALUES) \
    X(VideoMixerGetFeatureSupport, VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_SUPPORT) \
    X(VideoMixerGetFeatureEnables, VDP_FUNC_ID_VIDEO_MIXER_GET_FEATURE_ENABLES) \
    X(VideoMixerGetParameterValues, VDP_FUNC_ID_VIDEO_MIXER_GET_PARAMETER_VALUES) \
    X(VideoMixerGetAttributeValues, VDP_FUNC_ID_VIDEO_MIXER_GET_ATTRIBUTE_VALUES) \
    X(VideoMixerDestroy, VDP_FUNC_ID_VIDEO_MIXER_DESTROY) \
    X(VideoMixerRender, VDP_FUNC_ID_VIDEO_MIXER_RENDER) \
    X(PresentationQueueTargetDestroy, VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_DESTROY) \
    X(PresentationQueueCreate, VDP_FUNC_ID_PRESENTATION_QUEUE_CREATE) \
    X(PresentationQueueDestroy, VDP_FUNC_ID_PRESENTATION_QUEUE_DESTROY) \
    X(PresentationQueueSetBackgroundColor, VDP_FUNC_ID_PRESENTATION_QUEUE_SET_BACKGROUND_COLOR) \
    X(PresentationQueueGetBackgroundColor, VDP_FUNC_ID_PRESENTATION_QUEUE_GET_BACKGROUND_COLOR) \
    X(PresentationQueueGetTime, VDP_FUNC_ID_PRESENTATION_QUEUE_GET_TIME) \
    X(PresentationQueueDisplay, VDP_FUNC_ID_PRESENTATION_QUEUE_DISPLAY) \
    X(PresentationQueueBlockUntilSurfaceIdle, VDP_FUNC_ID_PRESENTATION_QUEUE_BLOCK_UNTIL_SURFACE_IDLE) \
    X(PresentationQueueQuerySurfaceStatus, VDP_FUNC_ID_PRESENTATION_QUEUE_QUERY_SURFACE_STATUS) \
    X(PreemptionCallbackRegister, VDP_FUNC_ID_PREEMPTION_CALLBACK_REGISTER) \
    X(PresentationQueueTargetCreateX11, VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_CREATE_X11)
// clang-format on

// The vendor function of surface export, map and unmap (GL interop).
constexpr VdpFuncId kSurfaceExt = 4094;
using SurfaceExtFn = VdpStatus(VdpDevice, uint32_t, void*);

struct Entry {
    const char* name;
    Call call;
};

#define VDPAU_ENTRY(name, id) \
    Entry{#name, [](Pool& pool, Input& in) { invokeAny(pool, in, #name, pool.function<Vdp##name*>(id)); }},
const Entry kEntries[] = {
    VDPAU_ENTRIES(VDPAU_ENTRY)
        Entry{"SurfaceExt",
              [](Pool& pool, Input& in) { invoke(pool, in, "SurfaceExt", pool.function<SurfaceExtFn*>(kSurfaceExt)); }},
    Entry{"surfaceRoundTrip", surfaceRoundTrip}};
#undef VDPAU_ENTRY

// Every input starts with a device of its own, a surface of each kind, a
// decoder, a mixer, a presentation queue on a window and a destroyed
// surface.
bool seed(Pool& pool) {
    if (vdp_imp_device_create_x11(g_host.display, 0, &pool.device, &pool.getProc) != VDP_STATUS_OK)
        fail("vdp_imp_device_create_x11", "no device on the simulated GPU");
    pool.deviceLive = true;
    pool.add(pool.device, kDevice);
    qv_log_level = QV_LOG_BOUND_ERROR + 1;  // a new device sets the level again
    VdpVideoSurface video[2] = {VDP_INVALID_HANDLE, VDP_INVALID_HANDLE};
    if (auto create = pool.function<VdpVideoSurfaceCreate*>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE))
        for (auto& v : video)
            if (create(pool.device, VDP_CHROMA_TYPE_420, 64, 48, &v) == VDP_STATUS_OK) {
                pool.add(v, kVideoSurface);
                pool.sizes[v] = {64, 48};
            }
    VdpOutputSurface out = VDP_INVALID_HANDLE;
    if (auto create = pool.function<VdpOutputSurfaceCreate*>(VDP_FUNC_ID_OUTPUT_SURFACE_CREATE))
        if (create(pool.device, VDP_RGBA_FORMAT_B8G8R8A8, 64, 48, &out) == VDP_STATUS_OK) {
            pool.add(out, kOutputSurface);
            pool.sizes[out] = {64, 48};
        }
    VdpBitmapSurface bitmap = VDP_INVALID_HANDLE;
    if (auto create = pool.function<VdpBitmapSurfaceCreate*>(VDP_FUNC_ID_BITMAP_SURFACE_CREATE))
        if (create(pool.device, VDP_RGBA_FORMAT_A8, 32, 16, VDP_TRUE, &bitmap) == VDP_STATUS_OK) {
            pool.add(bitmap, kBitmapSurface);
            pool.sizes[bitmap] = {32, 16};
        }
    VdpDecoder decoder = VDP_INVALID_HANDLE;
    if (auto create = pool.function<VdpDecoderCreate*>(VDP_FUNC_ID_DECODER_CREATE))
        if (create(pool.device, VDP_DECODER_PROFILE_H264_HIGH, 64, 48, 2, &decoder) == VDP_STATUS_OK) {
            pool.add(decoder, kDecoder);
            pool.decoderProfile[decoder] = VDP_DECODER_PROFILE_H264_HIGH;
        }
    VdpVideoMixer mixer = VDP_INVALID_HANDLE;
    if (auto create = pool.function<VdpVideoMixerCreate*>(VDP_FUNC_ID_VIDEO_MIXER_CREATE)) {
        const VdpVideoMixerParameter parameters[] = {VDP_VIDEO_MIXER_PARAMETER_VIDEO_SURFACE_WIDTH,
                                                     VDP_VIDEO_MIXER_PARAMETER_VIDEO_SURFACE_HEIGHT};
        const uint32_t width = 64, height = 48;
        const void* values[] = {&width, &height};
        if (create(pool.device, 0, nullptr, 2, parameters, values, &mixer) == VDP_STATUS_OK) pool.add(mixer, kMixer);
    }
    VdpPresentationQueueTarget target = VDP_INVALID_HANDLE;
    if (auto create =
            pool.function<VdpPresentationQueueTargetCreateX11*>(VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_CREATE_X11))
        if (create(pool.device, g_host.windows[0], &target) == VDP_STATUS_OK) pool.add(target, kTarget);
    VdpPresentationQueue queue = VDP_INVALID_HANDLE;
    if (auto create = pool.function<VdpPresentationQueueCreate*>(VDP_FUNC_ID_PRESENTATION_QUEUE_CREATE))
        if (create(pool.device, target, &queue) == VDP_STATUS_OK) pool.add(queue, kQueue);
    if (auto create = pool.function<VdpVideoSurfaceCreate*>(VDP_FUNC_ID_VIDEO_SURFACE_CREATE)) {
        VdpVideoSurface gone = VDP_INVALID_HANDLE;
        if (create(pool.device, VDP_CHROMA_TYPE_420, 16, 16, &gone) == VDP_STATUS_OK) {
            pool.add(gone, kVideoSurface);
            pool.function<VdpVideoSurfaceDestroy*>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY)(gone);
            pool.live[gone] = false;
        }
    }
    return true;
}

// Everything the input made goes, in the order an application lets go, and
// the device last.
void teardown(Pool& pool) {
    if (pool.deviceLive) {
        auto queueDestroy = pool.function<VdpPresentationQueueDestroy*>(VDP_FUNC_ID_PRESENTATION_QUEUE_DESTROY);
        auto targetDestroy =
            pool.function<VdpPresentationQueueTargetDestroy*>(VDP_FUNC_ID_PRESENTATION_QUEUE_TARGET_DESTROY);
        auto mixerDestroy = pool.function<VdpVideoMixerDestroy*>(VDP_FUNC_ID_VIDEO_MIXER_DESTROY);
        auto decoderDestroy = pool.function<VdpDecoderDestroy*>(VDP_FUNC_ID_DECODER_DESTROY);
        auto bitmapDestroy = pool.function<VdpBitmapSurfaceDestroy*>(VDP_FUNC_ID_BITMAP_SURFACE_DESTROY);
        auto outDestroy = pool.function<VdpOutputSurfaceDestroy*>(VDP_FUNC_ID_OUTPUT_SURFACE_DESTROY);
        auto videoDestroy = pool.function<VdpVideoSurfaceDestroy*>(VDP_FUNC_ID_VIDEO_SURFACE_DESTROY);
        const Kind order[] = {kQueue, kTarget, kMixer, kDecoder, kBitmapSurface, kOutputSurface, kVideoSurface};
        for (Kind kind : order)
            for (auto& [id, k] : pool.ids) {
                if (k != kind || !pool.live[id]) continue;
                switch (kind) {
                case kQueue: queueDestroy(id); break;
                case kTarget: targetDestroy(id); break;
                case kMixer: mixerDestroy(id); break;
                case kDecoder: decoderDestroy(id); break;
                case kBitmapSurface: bitmapDestroy(id); break;
                case kOutputSurface: outDestroy(id); break;
                case kVideoSurface: videoDestroy(id); break;
                default: break;
                }
            }
        pool.function<VdpDeviceDestroy*>(VDP_FUNC_ID_DEVICE_DESTROY)(pool.device);
    }
    pool.ids.clear();
    pool.arena.clear();
}

// An X display: DISPLAY's when it opens, else an Xvfb of our own on a free
// display, stopped when the fuzzer ends (it dies with its parent).
Display* openDisplay() {
    if (const char* name = getenv("DISPLAY"); name && *name)
        if (Display* d = XOpenDisplay(name)) return d;
    for (int attempt = 0; attempt < 4; ++attempt) {
        int fds[2];
        if (pipe(fds) != 0) fail("setup", "no pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            close(fds[0]);
            const std::string log = g_host.folder + "/xvfb.log";
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            unsetenv("LD_PRELOAD");
            const std::string out = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", out.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char number[16] = {};
        const ssize_t n = pid > 0 ? read(fds[0], number, sizeof number - 1) : -1;
        close(fds[0]);
        g_host.server = pid;
        if (n > 0) {
            const std::string name = ":" + std::string(number, strcspn(number, "\n"));
            for (int tries = 0; tries < 150; ++tries) {
                if (Display* d = XOpenDisplay(name.c_str())) return d;
                usleep(20000);
            }
        }
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    fail("setup", "no X display (DISPLAY does not open and Xvfb did not start)");
    return nullptr;
}

void stopServer() {
    if (g_host.server > 0) {
        kill(g_host.server, SIGTERM);
        waitpid(g_host.server, nullptr, 0);
    }
    const std::string root = g_host.folder;
    for (const char* p : {"/dev/dri/card0", "/dev/dri/renderD128", "/xvfb.log"}) unlink((root + p).c_str());
    for (const char* p : {"/dev/dri", "/dev", ""}) rmdir((root + p).c_str());
}

// An application's X errors go to its handler: a target on a window that
// is not there is the driver's to refuse, not a reason to exit.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

void makeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) fail("setup", "no device file");
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/vdpau_call_sequence.XXXXXX";
    if (mkdtemp(dir) == nullptr) fail("setup", "no scratch folder");
    g_host.folder = dir;
    // The simulated root: the device nodes the DRI2 stand-in names.
    mkdir((g_host.folder + "/dev").c_str(), 0700);
    mkdir((g_host.folder + "/dev/dri").c_str(), 0700);
    makeFile(g_host.folder + "/dev/dri/card0");
    makeFile(g_host.folder + "/dev/dri/renderD128");
    setenv("VANTA_SIM_ROOT", dir, 1);
    char devices[64];
    std::snprintf(devices, sizeof devices, "0000:01:00.0=%04x:%04x", VANTA_PCI_VENDOR_V2, VANTA_PCI_DEVICE_D6);
    setenv("VANTA_SIM_DRM_DEVICES", devices, 1);
    // Puts draw through the video layer, not through a private context of
    // the system's GL (ten times the set-up of each input's device).
    setenv("QV_VDPAU_GL_DRI", "1", 1);
    XInitThreads();
    g_host.display = openDisplay();
    std::atexit(stopServer);
    XSetErrorHandler(ignoreXError);
    const Window root = DefaultRootWindow(g_host.display);
    for (Window& w : g_host.windows) {
        w = XCreateSimpleWindow(g_host.display, root, 0, 0, 64, 48, 0, 0, 0);
        XMapWindow(g_host.display, w);
    }
    XSync(g_host.display, False);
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
