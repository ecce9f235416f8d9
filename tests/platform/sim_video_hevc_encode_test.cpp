// The simulated encoder's HEVC slices, judged by libavcodec's HEVC decoder:
// small pictures under the parameter sets a case names (coding and
// transform block sizes, sample adaptive offset, sign hiding, QP deltas,
// slices), an intra picture and a predicted one behind it, each decoded
// with every error an error. The intra picture decodes to exactly the
// reconstruction the coder predicted from (so no error builds up across
// blocks) and close to the source (the QP 0 step's rounding); the
// predicted picture decodes to the intra picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kinterface/sim_video_bits.h"
#include "platform/kinterface/sim_video_hevc_encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

using simgpu::BitWriter;
using simgpu::HevcCodingSyntax;
using simgpu::HevcPictureCoder;
using simgpu::HevcPlanes;
using simgpu::HevcSliceJob;

void profileTierLevel(BitWriter& w) {
    w.bits(0, 2);  // general_profile_space
    w.bit(0);      // general_tier_flag
    w.bits(1, 5);  // Main
    w.bits(0x60000000, 32);
    w.bit(1);  // progressive
    w.bit(0);  // interlaced
    w.bit(0);  // non-packed
    w.bit(1);  // frame only
    w.bits(0, 32);
    w.bits(0, 12);
    w.bits(120, 8);  // level 4
}

void nal(BitWriter& w, uint32_t type, std::vector<uint8_t>* out) {
    w.nal(std::vector<uint8_t>{uint8_t(type << 1), 1}, out);
}

// VPS, SPS and PPS of the syntax: one short-term set of the picture before,
// the deblocking filter on, no PCM, tiles or wavefronts.
std::vector<uint8_t> parameterSets(const HevcCodingSyntax& s) {
    std::vector<uint8_t> out;
    {
        BitWriter w;
        w.bits(0, 4);
        w.bit(1);
        w.bit(1);
        w.bits(0, 6);
        w.bits(0, 3);
        w.bit(1);
        w.bits(0xFFFF, 16);
        profileTierLevel(w);
        w.bit(0);
        w.ue(1);
        w.ue(0);
        w.ue(0);
        w.bits(0, 6);
        w.ue(0);
        w.bit(0);
        w.bit(0);
        nal(w, 32, &out);
    }
    {
        BitWriter w;
        w.bits(0, 4);
        w.bits(0, 3);
        w.bit(1);
        profileTierLevel(w);
        w.ue(0);
        w.ue(1);  // 4:2:0
        w.ue(s.width);
        w.ue(s.height);
        w.bit(0);
        w.ue(0);
        w.ue(0);
        w.ue(s.log2MaxPocLsb - 4);
        w.bit(0);
        w.ue(1);
        w.ue(0);
        w.ue(0);
        w.ue(s.minCbLog2 - 3);
        w.ue(s.ctbLog2 - s.minCbLog2);
        w.ue(s.minTbLog2 - 2);
        w.ue(s.maxTbLog2 - s.minTbLog2);
        w.ue(s.maxTrafoDepthIntra);  // inter
        w.ue(s.maxTrafoDepthIntra);
        w.bit(0);  // scaling lists
        w.bit(0);  // AMP
        w.bit(s.sao);
        w.bit(0);  // PCM
        w.ue(1);   // one short-term set: the picture before
        w.ue(1);
        w.ue(0);
        w.ue(0);
        w.bit(1);
        w.bit(0);
        w.bit(s.temporalMvp);
        w.bit(0);
        w.bit(0);
        w.bit(0);
        nal(w, 33, &out);
    }
    {
        BitWriter w;
        w.ue(0);
        w.ue(0);
        w.bit(0);
        w.bit(0);
        w.bits(0, 3);
        w.bit(s.signHiding);
        w.bit(0);
        w.ue(0);
        w.ue(0);
        w.se(s.initQp - 26);
        w.bit(0);
        w.bit(0);
        w.bit(s.cuQpDelta);
        if (s.cuQpDelta) w.ue(0);
        w.se(0);
        w.se(0);
        w.bit(0);
        w.bit(0);
        w.bit(0);
        w.bit(0);  // transquant bypass
        w.bit(0);  // tiles
        w.bit(0);  // wavefronts
        w.bit(s.loopFilterAcrossSlices);
        w.bit(1);  // deblocking control present
        w.bit(0);
        w.bit(0);
        w.se(0);
        w.se(0);
        w.bit(0);
        w.bit(0);
        w.ue(0);
        w.bit(0);
        w.bit(0);
        nal(w, 34, &out);
    }
    return out;
}

// A picture with flat areas, ramps, sharp edges and noise.
HevcPlanes sourcePicture(uint32_t width, uint32_t height) {
    HevcPlanes p;
    p.resize(width, height);
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1103515245 + 12345;
        return int32_t(seed >> 16 & 31) - 16;
    };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            int32_t v = x < width / 3 ? 40 : x < 2 * width / 3 ? int32_t(x * 255 / width) : 200 + noise();
            if ((x / 8 + y / 8) % 5 == 0) v = 255 - v;
            p.y[y * width + x] = uint8_t(std::clamp(v, 0, 255));
        }
    for (uint32_t y = 0; y < height / 2; ++y)
        for (uint32_t x = 0; x < width / 2; ++x) {
            p.cb[y * (width / 2) + x] = uint8_t(std::clamp(int32_t(128 + (x * 3) % 90 - 45 + noise()), 0, 255));
            p.cr[y * (width / 2) + x] = uint8_t(y < height / 4 ? 60 : 128 + (x ^ y) % 64);
        }
    return p;
}

// libavcodec's messages at error level or above during a decode.
std::vector<std::string>& decoderErrors() {
    static std::vector<std::string> errors;
    return errors;
}
void collect(void*, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char text[512];
    vsnprintf(text, sizeof text, format, args);
    decoderErrors().push_back(text);
}

// Decodes access units with libavcodec: the pictures as 4:2:0 planes.
std::vector<HevcPlanes> decode(const std::vector<std::vector<uint8_t>>& units) {
    std::vector<HevcPlanes> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
    if (!codec) return out;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->thread_count = 1;
    c->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    av_log_set_callback(collect);
    decoderErrors().clear();
    if (avcodec_open2(c, codec, nullptr) == 0) {
        auto drain = [&] {
            while (avcodec_receive_frame(c, frame) == 0) {
                HevcPlanes p;
                p.resize(uint32_t(frame->width), uint32_t(frame->height));
                for (uint32_t y = 0; y < p.height; ++y)
                    std::copy_n(frame->data[0] + y * size_t(frame->linesize[0]), p.width, &p.y[y * p.width]);
                for (uint32_t y = 0; y < p.height / 2; ++y) {
                    std::copy_n(frame->data[1] + y * size_t(frame->linesize[1]), p.width / 2, &p.cb[y * p.width / 2]);
                    std::copy_n(frame->data[2] + y * size_t(frame->linesize[2]), p.width / 2, &p.cr[y * p.width / 2]);
                }
                out.push_back(std::move(p));
                av_frame_unref(frame);
            }
        };
        for (const std::vector<uint8_t>& unit : units) {
            av_new_packet(packet, int(unit.size()));
            std::copy(unit.begin(), unit.end(), packet->data);
            if (avcodec_send_packet(c, packet) < 0) decoderErrors().push_back("a packet was refused");
            av_packet_unref(packet);
            drain();
        }
        avcodec_send_packet(c, nullptr);
        drain();
    } else {
        decoderErrors().push_back("the decoder did not open");
    }
    av_log_set_callback(av_log_default_callback);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

struct Case {
    const char* name;
    uint32_t width, height;
    uint32_t minCbLog2, ctbLog2, maxTbLog2, depth;
    bool sao, signHiding, cuQpDelta;
    uint32_t slices;
};

TEST(HevcEncodeSlicesTest, LibavcodecDecodesTheSlicesAsTheCoderMadeThem) {
    const Case cases[] = {
        // CTBs of 64 past the picture's edge, split down to 16.
        {"driver-like", 80, 48, 3, 6, 5, 3, true, true, false, 1},
        {"no sign hiding or offsets", 80, 48, 3, 6, 5, 3, false, false, false, 1},
        // Minimum coding blocks at the edge (part_mode), 8x8 transforms
        // with 4x4 chroma, and the split flags that say so.
        {"small blocks", 40, 24, 3, 4, 3, 1, true, true, false, 1},
        {"QP deltas", 96, 64, 3, 5, 4, 2, false, true, true, 1},
        // Three slices: neighbours in another slice are unavailable.
        {"three slices", 64, 80, 3, 4, 4, 0, true, true, false, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HevcCodingSyntax s;
        s.width = k.width;
        s.height = k.height;
        s.minCbLog2 = k.minCbLog2;
        s.ctbLog2 = k.ctbLog2;
        s.minTbLog2 = 2;
        s.maxTbLog2 = k.maxTbLog2;
        s.maxTrafoDepthIntra = k.depth;
        s.sao = k.sao;
        s.signHiding = k.signHiding;
        s.cuQpDelta = k.cuQpDelta;
        s.initQp = 30;
        const HevcPlanes source = sourcePicture(k.width, k.height);
        const uint32_t ctb = 1u << k.ctbLog2;
        const uint32_t ctbs = ((k.width + ctb - 1) / ctb) * ((k.height + ctb - 1) / ctb);
        std::vector<std::vector<uint8_t>> units(2);
        units[0] = parameterSets(s);
        HevcPlanes reconstruction;
        for (uint32_t picture = 0; picture < 2; ++picture) {
            HevcPictureCoder coder(s, source);
            for (uint32_t j = 0; j < k.slices; ++j) {
                HevcSliceJob job;
                job.intra = picture == 0;
                job.order = picture;
                job.firstCtb = j * ctbs / k.slices;
                job.endCtb = (j + 1) * ctbs / k.slices;
                std::vector<uint8_t> payload;
                std::string why;
                ASSERT_TRUE(coder.codeSlice(job, &payload, &why)) << why;
                const uint8_t head[6] = {0, 0, 0, 1, uint8_t((job.intra ? 19 : 1) << 1), 1};
                units[picture].insert(units[picture].end(), head, head + 6);
                BitWriter::escape(payload, &units[picture]);
            }
            if (picture == 0) reconstruction = coder.reconstruction();
        }
        const std::vector<HevcPlanes> decoded = decode(units);
        EXPECT_TRUE(decoderErrors().empty()) << decoderErrors().front();
        ASSERT_EQ(decoded.size(), 2u);
        EXPECT_TRUE(decoded[0].y == reconstruction.y && decoded[0].cb == reconstruction.cb &&
                    decoded[0].cr == reconstruction.cr)
            << "the intra picture is not what the coder reconstructed";
        for (const auto plane : {&HevcPlanes::y, &HevcPlanes::cb, &HevcPlanes::cr}) {
            const std::vector<uint8_t>& a = decoded[0].*plane;
            const std::vector<uint8_t>& b = source.*plane;
            int32_t worst = 0;
            double squares = 0;
            for (size_t i = 0; i < a.size(); ++i) {
                const int32_t d = int32_t(a[i]) - b[i];
                worst = std::max(worst, std::abs(d));
                squares += double(d) * d;
            }
            EXPECT_LE(worst, 3) << "the QP 0 step rounds a sample by at most a few levels";
            EXPECT_GT(10 * std::log10(255.0 * 255.0 * double(a.size()) / std::max(squares, 1.0)), 50.0);
        }
        EXPECT_TRUE(decoded[1].y == decoded[0].y && decoded[1].cb == decoded[0].cb && decoded[1].cr == decoded[0].cr)
            << "the skipped picture is its reference";
    }
}

TEST(HevcEncodeSlicesTest, SyntaxTheCoderDoesNotWrite) {
    HevcCodingSyntax s;
    s.width = 80;
    s.height = 48;
    std::string why;
    EXPECT_TRUE(HevcPictureCoder::supported(s, &why)) << why;
    HevcCodingSyntax odd = s;
    odd.width = 84;  // not whole coding blocks of 8
    EXPECT_FALSE(HevcPictureCoder::supported(odd, &why));
    EXPECT_NE(why.find("not whole coding blocks"), std::string::npos) << why;
    HevcCodingSyntax tiny = s;
    tiny.maxTbLog2 = 2;
    EXPECT_FALSE(HevcPictureCoder::supported(tiny, &why));
    // Slices outside the picture.
    const HevcPlanes source = sourcePicture(80, 48);
    HevcPictureCoder coder(s, source);
    std::vector<uint8_t> payload;
    HevcSliceJob job;
    job.firstCtb = 0;
    job.endCtb = 3;  // two CTBs of 64
    EXPECT_FALSE(coder.codeSlice(job, &payload, &why));
    EXPECT_NE(why.find("of a picture of 2"), std::string::npos) << why;
}

}  // namespace
