// The video cores' decode engine (sim_video_decode.h): the walk over a
// decode submission's words and the dispatch by codec kind.
#include "platform/kinterface/sim_video_decode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Server/vpm/Video/vpm_command_record.h"
#include "Server/vpm/Video/vpm_command_words.h"
#include "platform/kinterface/sim_compute.h"
#include "platform/kinterface/sim_exec.h"
#include "platform/kinterface/sim_state.h"
#include "platform/kinterface/sim_vpp.h"

namespace simgpu {

namespace {

constexpr uint32_t kKindRegister = 3;
// The 64-bit memory write of either unit (0x80000064, 0x81000064): the
// destination address, then the value, two words each.
constexpr uint32_t kMemoryWriteMask = 0xF0FFFFFF, kMemoryWrite = 0x80000064;

bool engineOn() {
    static const bool on = [] {
        const char* v = std::getenv("VANTA_SIM_VIDEO");
        return !(v && std::strcmp(v, "0") == 0);
    }();
    return on;
}

uint32_t opcode(uint32_t header) { return header >> 28; }
uint32_t unitOf(uint32_t header) { return (header >> 24) & 0xF; }

// Reads what the submission hands the engine; false (with the fault) when a
// word names memory the engine cannot reach.
bool readJob(const Submission& sub, const SimVideoAddressAt& resolve, VideoDecodeJob* job, VideoFault& fault) {
    const std::vector<uint32_t>& w = sub.words;
    const size_t commandWords = sub.view.length / 4;
    job->fd = sub.view.fd;
    auto span = [&](size_t word, VideoSpan* out) { return resolve(word, out); };
    // An encode job runs on unit 1 alone: its kind and engine starts
    // (the parameter address, then the program address) stand in for
    // unit 0's when unit 0 has none.
    uint32_t kind1 = ~0u;
    std::vector<VideoDecodeJob::Start> starts1;
    for (size_t at = 0; at < commandWords;) {
        const uint32_t header = w[at];
        const uint32_t words = videoCommandWords(header);
        if (words == 0) {
            ++at;
            continue;
        }
        if (at + words > commandWords) break;
        const uint32_t op = opcode(header), unit = unitOf(header);
        if (op == VCP_OP_REGISTER_WRITE && unit <= 1 && (unit ? kind1 : job->kind) == ~0u) {
            const uint32_t first = (header >> 16) & 0xFF, count = header & 0x7F;
            if (first <= kKindRegister && kKindRegister < first + count)
                (unit ? kind1 : job->kind) = w[at + 1 + kKindRegister - first];
        } else if (op == VCP_OP_ENGINE_START && unit == 1 && words >= 5) {
            VideoDecodeJob::Start start;
            if (span(at + 1, &start.parameters)) {
                span(at + 3, &start.program);
                starts1.push_back(start);
            }
        } else if ((header & kMemoryWriteMask) == kMemoryWrite && words == 5) {
            VideoSpan destination, value;
            if (span(at + 1, &destination) && span(at + 3, &value)) job->addressWrites[destination.bytes] = value;
        } else if (op == VCP_OP_SLICE_FETCH && words >= 4) {
            VideoDecodeJob::Fetch f;
            f.bytes = w[at + 3];
            if (!span(at + 1, &f.at))
                return fault("slice fetch " + std::to_string(job->fetches.size()) +
                             ": the bitstream address names no allocation");
            if (f.bytes > f.at.size)
                return fault("slice fetch " + std::to_string(job->fetches.size()) + ": " + std::to_string(f.bytes) +
                             " bytes reach past the bitstream allocation (" + std::to_string(f.at.size) +
                             " bytes from the fetch's address)");
            job->fetches.push_back(f);
        } else if (op == VCP_OP_ENGINE_START && unit == 0 && words >= 7) {
            // The parameter address, two zero words, the program address.
            VideoDecodeJob::Start start;
            if (!span(at + 1, &start.parameters))
                return fault("engine start " + std::to_string(job->starts.size()) +
                             ": the parameter address names no allocation");
            span(at + 5, &start.program);
            if (!job->descriptor.bytes) job->descriptor = start.parameters;
            job->starts.push_back(start);
        }
        at += words;
    }
    if (job->starts.empty() && vcpIsEncode(kind1) && !starts1.empty()) {
        job->kind = kind1;
        job->starts = std::move(starts1);
        job->descriptor = job->starts[0].parameters;
    }
    return true;
}

}  // namespace

void runVideoDecode(Submission& sub, const SimVideoAddressAt& resolve) {
    if (!engineOn()) return;
    VideoDecodeJob job;
    VideoFault fault;
    bool ok = readJob(sub, resolve, &job, fault);
    // Only submissions that start the engine on a picture decode one: the
    // fence and flush submissions of the cores carry no engine start.
    if (ok && !job.descriptor.bytes) return;
    if (ok) {
        switch (job.kind) {
        case VCP_KIND_JPEG: ok = decodeJpegPicture(job, fault); break;
        case VCP_KIND_MPEG2: ok = decodeMpeg2Picture(job, fault); break;
        case VCP_KIND_HEVC: ok = decodeHevcPicture(job, fault); break;
        case VCP_KIND_MPEG4: ok = decodeMpeg4Picture(job, fault); break;
        case VCP_KIND_H264:
        case VCP_KIND_H264_MARKED: ok = decodeH264Picture(job, fault); break;
        case VCP_KIND_H264_ENCODE: ok = encodeH264Picture(job, fault); break;
        case VCP_KIND_JPEG_ENCODE:
            ok = fault.engineLimit("JPEG encode jobs are not carried out: the coded size stays 0");
            break;
        case VCP_KIND_VC1:
            // No VC-1 stream is rebuilt yet: the surface stays as it was,
            // said so rather than left unnoted.
            ok = fault.engineLimit("VC-1 pictures are not rebuilt");
            break;
        default:
            // The codecs the engine does not decode yet keep their surfaces
            // as they were; their submissions are not faults of the driver.
            return;
        }
    }
    if (ok) return;
    if (fault.limit) {
        std::fprintf(stderr, "simgpu: video engine %u, codec kind %d: picture not decoded: %s\n", sub.view.engine,
                     int32_t(job.kind), fault.message.c_str());
        return;
    }
    addExecutionMessage("video engine " + std::to_string(sub.view.engine) + ", codec kind " +
                        std::to_string(int32_t(job.kind)) + ": picture stopped: " + fault.message);
    sub.view.executionPartial = 1;
}

}  // namespace simgpu
