// The simulated decode engine's H.264, MPEG-2, HEVC and MPEG-4 part 2
// pictures: arbitrary engine blocks and bitstream, handed over as the
// driver's words would hand them. The input's first byte picks the codec
// (its value modulo 4). H.264
// and MPEG-2: the next 4,096 bytes are the command allocation (H.264: the
// picture header and one slice block; MPEG-2: the picture block,
// zero-filled to its slice block at 2,048), the rest the bitstream of one
// slice fetch. HEVC: the next 672 bytes are the picture descriptor's
// words, the next 256 the initial reference list table, the rest the
// bitstream the one fetch reads (as long as the descriptor's stream-bytes
// word says, within the input). The address words name the bitstream, an
// output surface, and a reference list table and reference surfaces (HEVC:
// the tile table and scaling lists too). MPEG-4 part 2: the next 512 bytes
// are the one packet block, the rest the bitstream its fetch reads (from the
// block's location, as many bytes as its count word says, within the
// input). The HEVC reference surfaces hold the picture the first list
// entry names. A picture either decodes or stops with a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Server/vpm/Video/vpm_h264_engine_blocks.h"
#include "Server/vpm/Video/vpm_decode_mpeg4.h"
#include "Server/vpm/Video/vpm_hevc_engine_blocks.h"
#include "platform/kinterface/sim_video_decode.h"

namespace {

simgpu::VideoSpan span(std::vector<uint8_t>& v, uint64_t offset = 0) {
    return {v.data() + offset, v.size() - offset, offset};
}

constexpr size_t kTargetBytes = 64 * 1024 * 4;

void hevcPicture(const uint8_t* data, size_t size) {
    constexpr size_t kWords = HEVC_DESCRIPTOR_DWORDS * 4, kLists = sizeof(HevcRefListTable);
    std::vector<uint8_t> command(HEVC_COMMAND_BYTES, 0);
    std::memcpy(command.data(), data, size < kWords ? size : kWords);
    std::vector<uint8_t> lists(kLists, 0);
    if (size > kWords) std::memcpy(lists.data(), data + kWords, size - kWords < kLists ? size - kWords : kLists);
    const size_t head = size < kWords + kLists ? size : kWords + kLists;
    std::vector<uint8_t> bits(data + head, data + size);
    bits.resize(bits.size() + 1, 0);  // the fetch reads one byte past the stream
    std::vector<uint8_t> target(kTargetBytes, 0), reference(kTargetBytes, 0), program(64, 0);
    std::vector<uint8_t> tiles(sizeof(HevcTileTable), 0), qmatrix(HEVC_QMATRIX_BYTES, 16);

    simgpu::VideoDecodeJob job;
    job.kind = 10;
    job.starts.push_back({span(command, HEVC_COMMAND_PARAMETER), span(program)});
    job.descriptor = job.starts[0].parameters;
    uint32_t streamWord = 0;
    std::memcpy(&streamWord, command.data() + 4 * HEVC_DSC_STREAM_BYTES, 4);
    uint32_t bytes = streamWord >> 8;
    if (bytes > bits.size()) bytes = uint32_t(bits.size());
    job.fetches.push_back({span(bits), bytes});
    uint8_t* words = command.data();
    job.addressWrites[words + 4 * HEVC_DSC_SELF] = span(command);
    job.addressWrites[words + 4 * HEVC_DSC_BITSTREAM] = span(bits);
    job.addressWrites[words + 4 * HEVC_DSC_CURRENT] = span(target);
    job.addressWrites[words + 4 * HEVC_DSC_REF_LIST] = span(lists);
    job.addressWrites[words + 4 * HEVC_DSC_TILE_TABLE] = span(tiles);
    job.addressWrites[words + 4 * HEVC_DSC_QMATRIX] = span(qmatrix);
    for (uint32_t k = 0; k < HEVC_REFERENCE_SLOTS; ++k)
        job.addressWrites[words + 4 * (HEVC_DSC_REFERENCES + 2 * k)] = span(reference, k / 5);
    // The reference surfaces hold the picture the first list entry names,
    // so pictures with references get past the reference checks.
    HevcRefListTable table;
    std::memcpy(&table, lists.data(), sizeof table);
    simgpu::VideoPictureRecord* record = simgpu::videoPictureRecord(reference.data(), reference.size(), true);
    record->order[0] = record->order[1] = table.l0OrderCount[0];
    record->written[0] = record->written[1] = true;
    simgpu::VideoFault fault;
    simgpu::decodeHevcPicture(job, fault);
}

void mpeg4Picture(const uint8_t* data, size_t size) {
    std::vector<uint8_t> command(2 * MPEG4_BLOCK_BYTES, 0);
    const size_t head = size < MPEG4_BLOCK_BYTES ? size : MPEG4_BLOCK_BYTES;
    std::memcpy(command.data() + MPEG4_BLOCK_BYTES, data, head);
    std::vector<uint8_t> bits(data + head, data + size);
    bits.resize(bits.size() + 8, 0);
    std::vector<uint8_t> target(kTargetBytes, 0), reference(kTargetBytes, 0), program(64, 0);
    uint32_t location = 0, count = 0;
    std::memcpy(&location, command.data() + MPEG4_BLOCK_BYTES, 4);
    std::memcpy(&count, command.data() + MPEG4_BLOCK_BYTES + 24, 4);
    location %= uint32_t(bits.size());
    uint32_t bytes = count >> 8;
    if (bytes > bits.size() - location) bytes = uint32_t(bits.size() - location);

    simgpu::VideoDecodeJob job;
    job.kind = 1;
    job.starts.push_back({span(command, MPEG4_BLOCK_BYTES), span(program)});
    job.descriptor = job.starts[0].parameters;
    job.fetches.push_back({span(bits, location), bytes});
    uint8_t* words = command.data();
    job.addressWrites[words] = span(bits);
    job.addressWrites[words + 4 * 64] = span(target);
    job.addressWrites[words + 4 * 66] = span(reference);
    simgpu::VideoFault fault;
    simgpu::decodeMpeg4Picture(job, fault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kCommand = 4096;
    if (size < 1) return 0;
    const uint32_t codec = data[0] % 4;
    ++data, --size;
    if (codec == 2) {
        hevcPicture(data, size);
        return 0;
    }
    if (codec == 3) {
        mpeg4Picture(data, size);
        return 0;
    }
    const bool h264 = codec == 0;
    std::vector<uint8_t> command(kCommand, 0);
    const size_t head = size < kCommand ? size : kCommand;
    std::memcpy(command.data(), data, head);
    std::vector<uint8_t> bits(data + head, data + size);
    bits.resize(bits.size() + 8, 0);
    std::vector<uint8_t> target(kTargetBytes, 0), reference(kTargetBytes, 0), program(64, 0);
    std::vector<uint8_t> lists(sizeof(H264RefListTable), 0xFF);

    simgpu::VideoDecodeJob job;
    job.kind = h264 ? 3 : 0;
    const uint64_t start = h264 ? H264_BLOCK_BYTES : 0;
    job.starts.push_back({span(command, start), span(program)});
    job.descriptor = job.starts[0].parameters;
    uint32_t location = 0, bytes = uint32_t(bits.size());
    if (h264) {
        std::memcpy(&location, command.data() + start + H264_SLC_LOCATION, 4);
        std::memcpy(&bytes, command.data() + start + H264_SLC_BYTES, 4);
        location %= uint32_t(bits.size());
        if (bytes > bits.size() - location) bytes = uint32_t(bits.size() - location);
    }
    job.fetches.push_back({span(bits, location), bytes});
    uint8_t* words = command.data();
    if (h264) {
        job.addressWrites[words + 4 * H264_HDR_BITSTREAM] = span(bits);
        job.addressWrites[words + 4 * H264_HDR_CURRENT] = span(target);
        job.addressWrites[words + 4 * H264_HDR_INIT_REF_LIST] = span(lists);
        for (uint32_t k = 0; k < 16; ++k)
            job.addressWrites[words + 4 * (H264_HDR_REFERENCES + 2 * k)] = span(reference, k / 5);
    } else {
        job.addressWrites[words + 4 * 4] = span(bits);
        job.addressWrites[words + 4 * 14] = span(target);
        job.addressWrites[words + 4 * 20] = span(reference);
        job.addressWrites[words + 4 * 22] = span(reference);
    }
    simgpu::VideoFault fault;
    if (h264)
        simgpu::decodeH264Picture(job, fault);
    else
        simgpu::decodeMpeg2Picture(job, fault);
    return 0;
}
