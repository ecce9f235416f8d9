// The decode engine's output surfaces, its record of the pictures it wrote
// into them, and the word the tests break (sim_video_decode.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/kinterface/sim_gpu.h"
#include "platform/kinterface/sim_video_decode.h"
#include "platform/kinterface/sim_vpp.h"

namespace simgpu {

VideoPictureRecord* videoPictureRecord(const uint8_t* surface, uint64_t size, bool create) {
    static std::map<const uint8_t*, VideoPictureRecord> records;
    auto it = records.find(surface);
    if (it != records.end() && it->second.size != size) {
        records.erase(it);
        it = records.end();
    }
    if (it == records.end()) {
        if (!create) return nullptr;
        it = records.emplace(surface, VideoPictureRecord{}).first;
        it->second.size = size;
    }
    return &it->second;
}

std::string& videoInjectedBreak() {
    static std::string what = [] {
        const char* v = std::getenv("VANTA_SIM_VIDEO_BREAK");
        return std::string(v ? v : "");
    }();
    return what;
}

bool writeNv12Surface(const VideoSpan& target, uint32_t width, uint32_t height, bool tiled, const VideoPlanes& planes,
                      uint32_t field, const char* what, VideoFault& fault) {
    // P010: two-byte samples, the value in the upper bits.
    const bool wide = planes.depth > 8;
    const uint32_t bytes = wide ? 2 : 1, shift = wide ? 16 - planes.depth : 0;
    if (wide && tiled)
        return fault.engineLimit(std::string(what) +
                                 ": a P010 surface in the video tiles (the engine writes linear "
                                 "P010 only)");
    const uint64_t pitch = (uint64_t(width) * bytes + 255) / 256 * 256;
    const uint64_t rows = uint64_t(height) + height / 2;
    const uint64_t needed = tiled ? pitch / 256 * ((rows + 255) / 256) * 65536 : pitch * rows;
    if (needed > target.size)
        return fault(std::string(what) + ": the output surface holds " + std::to_string(target.size) +
                     " bytes, not the " + std::to_string(needed) + " of the picture");
    auto at = [&](uint32_t x, uint32_t y, bool chroma) {
        if (tiled) return simVideoNv12Offset(x, y, chroma, width, height);
        return (chroma ? uint64_t(height) + y : y) * pitch + uint64_t(x) * bytes;
    };
    auto put = [&](uint64_t offset, const uint8_t* plane, size_t pitchBytes, uint32_t x, uint32_t y) {
        if (!wide) {
            target.bytes[offset] = plane[y * pitchBytes + x];
            return;
        }
        uint16_t v;
        std::memcpy(&v, plane + y * pitchBytes + 2 * size_t(x), 2);
        v = uint16_t(v << shift);
        std::memcpy(target.bytes + offset, &v, 2);
    };
    const uint32_t w = std::min(width, planes.width), h = std::min(height, planes.height);
    // A field's rows: every second row of the frame, from its parity on;
    // its chroma rows likewise, of the chroma plane.
    const uint32_t step = field ? 2 : 1, first = field == 2 ? 1 : 0;
    for (uint32_t y = first; y < h; y += step)
        for (uint32_t x = 0; x < w; ++x) put(at(x, y, false), planes.plane[0], planes.pitch[0], x, y);
    const uint16_t grey = uint16_t(0x200 << shift);
    for (uint32_t y = first; y < h / 2; y += step)
        for (uint32_t x = 0; x < (w & ~1u); ++x) {
            const uint8_t* p = planes.plane[1 + (x & 1)];
            const uint64_t offset = at(x, y, true);
            if (p)
                put(offset, p, planes.pitch[1 + (x & 1)], x / 2, y);
            else if (wide)
                std::memcpy(target.bytes + offset, &grey, 2);
            else
                target.bytes[offset] = 0x80;
        }
    return true;
}

}  // namespace simgpu

extern "C" CORE_EXPORT uint64_t simGpuVideoNv12TiledOffset(uint32_t x, uint32_t y, int chroma, uint32_t width,
                                                           uint32_t height) {
    return simgpu::simVideoNv12Offset(x, y, chroma != 0, width, height);
}
