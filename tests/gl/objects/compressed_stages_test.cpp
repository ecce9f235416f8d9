// The stages of block-compressed sides, one stage at a time (a strip of
// four rows in, one block row out, or back), then whole conversions
// through the descriptor: images compressed on the way into a level and
// decoded again, with odd sizes and client rows that are not back to back.
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/objects/format_index.h"
#include "gl/pixel/codec/bc6h_codec.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/dri/ctx_process_init.h"

namespace {

constexpr FormatIndex kDxt1Rgb = 225, kDxt5 = 231, kRgtc1 = 287, kSignedRgtc1 = 288, kLatc1 = 294;
constexpr FormatIndex kSignedRgtc2 = 290, kBc6hUnsigned = 298;

FormatIndex indexOf(uint32_t format, uint32_t type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

class CompressedStages : public ::testing::Test {
protected:
    void SetUp() override {
        ctxProcessInitOnce();
        image = std::make_unique<PixelImage>();
        pixelImageReset(image.get());
    }
    void rows(int32_t width) {
        image->width = width;
        image->pixelsPerCall = 4 * width;
    }
    std::unique_ptr<PixelImage> image;
};

// Four rows of `width` RGB texels, each texel (column, row, 7).
std::vector<uint8_t> rgbStrip(int width) {
    std::vector<uint8_t> strip;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width; ++x) strip.insert(strip.end(), {uint8_t(40 * x), uint8_t(60 * y), 7});
    return strip;
}

TEST_F(CompressedStages, CompressorsRepeatTheLastColumnsOfAPartialBlock) {
    rows(6);
    const std::vector<uint8_t> strip = rgbStrip(6);
    std::vector<uint8_t> out(3 * 8, 0xAB);
    stageCompressDXT1RGB(nullptr, image.get(), strip.data(), out.data());
    // Block 0 from columns 0-3, block 1 from columns 4, 5, 4, 5.
    uint8_t first[48], second[48], block[8];
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            memcpy(first + 3 * (4 * y + x), &strip[3 * (6 * y + x)], 3);
            memcpy(second + 3 * (4 * y + x), &strip[3 * (6 * y + 4 + x % 2)], 3);
        }
    dxt1EncodeRgbBlock3(4, 4, first, block);
    EXPECT_EQ(memcmp(out.data(), block, 8), 0);
    dxt1EncodeRgbBlock3(4, 4, second, block);
    EXPECT_EQ(memcmp(out.data() + 8, block, 8), 0);
    EXPECT_EQ(out[16], 0xAB) << "two blocks, nothing after them";

    // Width 1: one block whose columns all repeat column 0; LATC1 and RGTC1
    // give the same block.
    rows(1);
    const uint8_t column[4] = {10, 90, 170, 250};
    uint8_t rgtc[8], latc[8], expected[8], whole[16];
    stageCompressRGTC1(nullptr, image.get(), column, rgtc);
    stageCompressLATC1(nullptr, image.get(), column, latc);
    for (int i = 0; i < 16; ++i) whole[i] = column[i / 4];
    rgtcEncodeRedBlock(4, 4, whole, expected);
    EXPECT_EQ(memcmp(rgtc, expected, 8), 0);
    EXPECT_EQ(memcmp(latc, rgtc, 8), 0);

    // Width 4: exactly one block.
    rows(4);
    std::vector<uint8_t> four(16 * 4, 200), dxt5(32, 0xAB);
    stageCompressDXT5(nullptr, image.get(), four.data(), dxt5.data());
    EXPECT_EQ(dxt5[16], 0xAB);
}

TEST_F(CompressedStages, CompressorsStepByTheSourcePitchOnlyWhenReadingTheSource) {
    // A DXT5 image 4 wide whose client rows are 8 pixels apart: read as the
    // first stage the rows are 32 bytes apart; after a byte pack (a dense
    // strip) they are 16 bytes apart, whatever the source's pitch.
    rows(4);
    image->srcPixelSize = 4;
    image->srcRowStride = 32;
    std::vector<uint8_t> client(4 * 32, 0);
    const uint8_t alpha[4] = {0, 255, 255, 0};  // by row; the block holds both exactly
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) client[size_t(32 * y + 4 * x + 3)] = alpha[y];
    image->srcRow = client.data();
    uint8_t direct[16], dense[16];
    stageCompressDXT5(nullptr, image.get(), client.data(), direct);
    uint8_t texels[64];
    dxt5DecodeBlock(direct, texels);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(texels[16 * y + 3], alpha[y]) << y;

    std::vector<uint8_t> strip(4 * 16, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) strip[size_t(16 * y + 4 * x + 3)] = alpha[y];
    stageCompressDXT5(nullptr, image.get(), strip.data(), dense);
    dxt5DecodeBlock(dense, texels);
    for (int y = 0; y < 4; ++y) EXPECT_EQ(texels[16 * y + 3], alpha[y]) << "packed row " << y;
}

TEST_F(CompressedStages, BytePacksRoundAndNeverWriteMinus128) {
    rows(1);
    image->dstFormat = kSignedRgtc1;
    const float in[4] = {-1.0f, -2.0f, 0.5f, NAN};
    int8_t out[4];
    stagePackSnorm8x1(nullptr, image.get(), in, out);
    EXPECT_EQ(out[0], -127);
    EXPECT_EQ(out[1], -127);
    EXPECT_EQ(out[2], 64);
    EXPECT_EQ(out[3], 0);
    const float unit[4] = {1.0f, 0.5f, -0.5f, NAN};
    uint8_t bytes[4];
    stagePackUnorm8x1(nullptr, image.get(), unit, bytes);
    EXPECT_EQ(bytes[0], 255);
    EXPECT_EQ(bytes[1], 128);
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(bytes[3], 0);
    // DXT1 RGB packs three components a pixel, the other S3TC formats four.
    image->dstFormat = kDxt1Rgb;
    std::vector<float> rgba(16, 1.0f);
    std::vector<uint8_t> packed(17, 0xAB);
    stagePackS3TCBytes(nullptr, image.get(), rgba.data(), packed.data());
    EXPECT_EQ(packed[11], 255);
    EXPECT_EQ(packed[12], 0xAB);
    image->dstFormat = kDxt5;
    stagePackS3TCBytes(nullptr, image.get(), rgba.data(), packed.data());
    EXPECT_EQ(packed[15], 255);
    EXPECT_EQ(packed[16], 0xAB);
}

TEST_F(CompressedStages, DecodersPlaceBlocksIntoTheStrip) {
    // Width 5: two RGTC1 blocks; the second gives one column of each row.
    rows(5);
    image->srcFormat = kRgtc1;
    uint8_t blocks[16];
    uint8_t a[16], b[16];
    for (int i = 0; i < 16; ++i) {
        a[i] = uint8_t(10 * i);
        b[i] = uint8_t(255 - 10 * i);
    }
    rgtcEncodeRedBlock(4, 4, a, blocks);
    rgtcEncodeRedBlock(4, 4, b, blocks + 8);
    uint8_t da[16], db[16];
    rgtcDecodeRedBlock(blocks, da);
    rgtcDecodeRedBlock(blocks + 8, db);
    std::vector<uint8_t> strip(21, 0xAB);
    decodeBlockRowRed(nullptr, image.get(), blocks, strip.data());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(strip[size_t(5 * y + x)], da[4 * y + x]);
        EXPECT_EQ(strip[size_t(5 * y + 4)], db[4 * y]) << "row " << y;
    }
    EXPECT_EQ(strip[20], 0xAB);

    // Signed bytes: -128 and -127 are both -1.0, 127 is 1.0.
    rows(1);
    image->srcFormat = kSignedRgtc1;
    const int8_t signedBytes[4] = {-128, -127, 127, 0};
    float floats[4];
    normalizeDecodedSigned8(nullptr, image.get(), signedBytes, floats);
    EXPECT_EQ(floats[0], -1.0f);
    EXPECT_EQ(floats[1], -1.0f);
    EXPECT_EQ(floats[2], 1.0f);
    EXPECT_EQ(floats[3], 0.0f);
    // Two-channel formats normalise two elements a texel.
    image->srcFormat = kSignedRgtc2;
    const int8_t pairs[8] = {-128, 127, 0, 0, 0, 0, 0, 64};
    float pairFloats[8];
    normalizeDecodedSigned8(nullptr, image.get(), pairs, pairFloats);
    EXPECT_EQ(pairFloats[7], 64.0f / 127.0f);
}

TEST_F(CompressedStages, Bc6hStripsGiveEachBlockItsOwnEncodingWhereBlocksRepeat) {
    // A strip 22 texels wide of blocks A A A' (A but for its last texel) B B
    // and a partial block (the first two columns of B): every block holds
    // what encoding its own texels gives, in both formats, whether its
    // neighbour repeats it, or nearly, or not.
    const int width = 22;
    rows(width);
    auto texelOf = [](int block, int x, int y, int c) {
        const bool b = block >= 3;
        const float last = block == 2 && x == 3 && y == 3 ? 1.0f : 0.0f;
        return (b ? -0.75f : 0.5f) + float(x * (c + 1) + 3 * y) * (b ? 0.3f : 0.05f) + last;
    };
    std::vector<float> strip;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) strip.push_back(texelOf(x / 4, x % 4, y, c));
    for (uint8_t isSigned = 0; isSigned < 2; ++isSigned) {
        std::vector<uint8_t> out(6 * 16 + 1, 0xAB);
        (isSigned ? stageStoreBC6HSigned : stageStoreBC6HUnsigned)(nullptr, image.get(), strip.data(), out.data());
        for (int b = 0; b < 6; ++b) {
            float texels[64];
            for (int i = 0; i < 16; ++i) {
                for (int c = 0; c < 3; ++c) texels[4 * i + c] = texelOf(b, b < 5 ? i % 4 : i % 2, i / 4, c);
                texels[4 * i + 3] = 1.0f;
            }
            uint8_t expected[16];
            bc6h_encode_block(isSigned, texels, expected);
            EXPECT_EQ(memcmp(out.data() + 16 * b, expected, 16), 0) << "signed " << int(isSigned) << " block " << b;
        }
        EXPECT_EQ(out[6 * 16], 0xAB);
    }
}

TEST_F(CompressedStages, Bc6hWideStripsGiveEveryBlockItsOwnEncoding) {
    // Strips wide enough that their blocks are shared out among threads:
    // distinct blocks between runs of repeats, so a block written at
    // another's place, missed, or copied from the wrong neighbour shows.
    struct Case {
        int width;
        int repeatEvery;  // every n-th block repeats the one before it (0: none)
    };
    const Case cases[] = {{4 * 41 + 2, 3}, {4 * 64, 0}, {4 * 9 + 1, 2}, {4 * 200, 5}};
    for (const Case& k : cases) {
        rows(k.width);
        const int blocks = (k.width + 3) / 4;
        std::vector<int> content(static_cast<size_t>(blocks));
        for (int b = 0; b < blocks; ++b)
            content[size_t(b)] = b > 0 && k.repeatEvery && b % k.repeatEvery == 0 ? content[size_t(b - 1)] : b;
        auto texelOf = [&](int block, int x, int y, int c) {
            const int v = content[size_t(block)];
            return float((v * 7 + x * (c + 2) + 5 * y) % 23) * 0.37f - 2.0f + float(v) * 0.01f;
        };
        std::vector<float> strip;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < k.width; ++x)
                for (int c = 0; c < 3; ++c) strip.push_back(texelOf(x / 4, x % 4, y, c));
        for (uint8_t isSigned = 0; isSigned < 2; ++isSigned) {
            std::vector<uint8_t> out(size_t(blocks) * 16 + 1, 0xAB);
            (isSigned ? stageStoreBC6HSigned : stageStoreBC6HUnsigned)(nullptr, image.get(), strip.data(), out.data());
            const int columnsOfLast = k.width - 4 * (blocks - 1);
            for (int b = 0; b < blocks; ++b) {
                const int columns = b + 1 < blocks ? 4 : columnsOfLast;
                float texels[64];
                for (int i = 0; i < 16; ++i) {
                    for (int c = 0; c < 3; ++c) texels[4 * i + c] = texelOf(b, (i % 4) % columns, i / 4, c);
                    texels[4 * i + 3] = 1.0f;
                }
                uint8_t expected[16];
                bc6h_encode_block(isSigned, texels, expected);
                ASSERT_EQ(memcmp(out.data() + 16 * b, expected, 16), 0)
                    << "width " << k.width << " signed " << int(isSigned) << " block " << b;
            }
            EXPECT_EQ(out[size_t(blocks) * 16], 0xAB) << "width " << k.width;
        }
    }
}

// A strip of `blocks` distinct blocks (seeded), stored through the stage:
// true when every block holds its own encoding.
bool wideStripStoresEachBlock(PixelImage* image, int blocks, int seed, uint8_t isSigned) {
    image->width = 4 * blocks;
    image->pixelsPerCall = 16 * blocks;
    auto texelOf = [&](int block, int x, int y, int c) {
        return float((block * 11 + seed * 5 + x * (c + 2) + 3 * y) % 29) * 0.23f - 1.5f;
    };
    std::vector<float> strip;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4 * blocks; ++x)
            for (int c = 0; c < 3; ++c) strip.push_back(texelOf(x / 4, x % 4, y, c));
    std::vector<uint8_t> out(size_t(blocks) * 16);
    (isSigned ? stageStoreBC6HSigned : stageStoreBC6HUnsigned)(nullptr, image, strip.data(), out.data());
    for (int b = 0; b < blocks; ++b) {
        float texels[64];
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) texels[4 * i + c] = texelOf(b, i % 4, i / 4, c);
            texels[4 * i + 3] = 1.0f;
        }
        uint8_t expected[16];
        bc6h_encode_block(isSigned, texels, expected);
        if (memcmp(out.data() + 16 * b, expected, 16) != 0) return false;
    }
    return true;
}

TEST_F(CompressedStages, Bc6hStripsOfSeveralThreadsAndOfAForkedChildGiveEachBlockItsOwnEncoding) {
    // The helper threads are kept between strips: strips stored on two
    // threads at once (one of them without the helpers), strips one after
    // another, and a child after fork (where the helpers do not exist; it
    // must neither wait for them in a strip nor at its exit) all give every
    // block its own encoding.
    ASSERT_TRUE(wideStripStoresEachBlock(image.get(), 40, 0, 1));
    bool other = false;
    std::thread second([&] {
        PixelImage own;
        pixelImageReset(&own);
        other = true;
        for (int k = 0; k < 3; ++k) other = wideStripStoresEachBlock(&own, 33, 10 + k, 0) && other;
    });
    bool here = true;
    for (int k = 0; k < 3; ++k) here = wideStripStoresEachBlock(image.get(), 40, 20 + k, 1) && here;
    second.join();
    EXPECT_TRUE(here);
    EXPECT_TRUE(other);
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(30);  // a child that waits for threads it does not have ends by the alarm
        PixelImage own;
        pixelImageReset(&own);
        exit(wideStripStoresEachBlock(&own, 40, 30, 1) ? 0 : 3);  // exit runs the static destructors
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(CompressedStages, Bc6hRowsKeepRgbAndReservedBlocksReadAsZero) {
    // 8 texels wide: row 0 of the strip holds row 0 of block 0, then row 0
    // of block 1; block 1 is of a reserved mode.
    rows(8);
    uint8_t blocks[32] = {};
    std::vector<float> texels(64);
    for (int i = 0; i < 16; ++i) {
        texels[size_t(4 * i)] = 1.0f + float(i) / 16;
        texels[size_t(4 * i + 1)] = 2.0f;
        texels[size_t(4 * i + 2)] = 0.5f;
        texels[size_t(4 * i + 3)] = 1.0f;
    }
    bc6h_encode_block(0, texels.data(), blocks);
    blocks[16] = 0x13;  // mode 19
    Texel4f decoded[16];
    bc6hDecodeBlock(0, blocks, decoded);
    std::vector<float> strip(4 * 8 * 3, -5.0f);
    decodeBc6hBlockRowUnsigned(nullptr, image.get(), blocks, strip.data());
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(strip[size_t(3 * x)], decoded[x].r);
        EXPECT_EQ(strip[size_t(3 * x + 1)], decoded[x].g);
        EXPECT_EQ(strip[size_t(3 * x + 2)], decoded[x].b);
        EXPECT_EQ(strip[size_t(3 * (4 + x))], 0.0f) << "reserved block";
    }
    EXPECT_EQ(strip[size_t(3 * 8 + 0)], decoded[4].r) << "row 1 starts 8 texels on";
}

class CompressedConversions : public dritest::HarnessContexts {
protected:
    GLContext* make() {
        GLContext* gl = makeContext(__DRI_API_OPENGL, 3, 0);
        if (gl) image = contextPixelImage(gl);
        if (image) pixelImageReset(image);
        return gl;
    }
    // One conversion from tight storage into tight storage.
    void convert(GLContext* gl, int w, int h, FormatIndex from, const void* in, FormatIndex to, void* out) {
        pixelImageReset(image);
        pixelImageSetSourceStorage(gl, image, w, h, 1, from, in);
        pixelImageSetDest(gl, image, to, out);
        pixelImageConvertSimple(gl, image, 1);
    }
    PixelImage* image = nullptr;
};

// An RGBA image whose colours lie on one line (as block encoders like
// them) and whose alpha falls by row.
std::vector<uint8_t> smoothImage(int w, int h) {
    std::vector<uint8_t> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int t = x + y;
            v.insert(v.end(), {uint8_t(10 * t), uint8_t(15 * t), uint8_t(100 + 5 * t), uint8_t(250 - 20 * y)});
        }
    return v;
}

TEST_F(CompressedConversions, ImagesCompressedOnTheWayDecodeCloseToTheirSource) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const FormatIndex rgba8 = indexOf(GL_RGBA, GL_UNSIGNED_BYTE);
    struct Case {
        FormatIndex format;
        int blockBytes;
        int channels;  // of RGBA compared
        int tolerance;
        const char* what;
    } cases[] = {
        {kDxt1Rgb, 8, 3, 24, "DXT1"},
        {229, 8, 3, 24, "DXT1 RGBA"},
        {230, 16, 4, 24, "DXT3"},
        {kDxt5, 16, 4, 24, "DXT5"},
        {kRgtc1, 8, 1, 8, "RGTC1"},
        {289, 16, 2, 8, "RGTC2"},
        {kSignedRgtc1, 8, 1, 8, "signed RGTC1"},
        {kLatc1, 8, 1, 8, "LATC1"},
    };
    for (const Case& c : cases) {
        for (const auto& size : {std::pair<int, int>{8, 8}, {5, 3}, {1, 1}, {6, 7}}) {
            const int w = size.first, h = size.second;
            SCOPED_TRACE(testing::Message() << c.what << " " << w << "x" << h);
            const std::vector<uint8_t> source = smoothImage(w, h);
            std::vector<uint8_t> blocks(size_t((w + 3) / 4 * ((h + 3) / 4) * c.blockBytes) + 8, 0xCD);
            convert(gl, w, h, rgba8, source.data(), c.format, blocks.data());
            EXPECT_EQ(blocks[blocks.size() - 8], 0xCD) << "nothing past the last block row";
            std::vector<uint8_t> back(size_t(w * h * 4) + 4, 0xCD);
            convert(gl, w, h, c.format, blocks.data(), rgba8, back.data());
            EXPECT_EQ(back[size_t(w * h * 4)], 0xCD) << "nothing past the image";
            for (int p = 0; p < w * h; ++p) {
                // DXT1 with alpha: alpha below 128 reads as transparent black.
                if (c.format == 229 && source[size_t(4 * p + 3)] < 128) {
                    EXPECT_EQ(back[size_t(4 * p)], 0) << "pixel " << p;
                    EXPECT_EQ(back[size_t(4 * p + 3)], 0) << "pixel " << p;
                    continue;
                }
                for (int ch = 0; ch < c.channels; ++ch) {
                    const int want = c.format == kLatc1 && ch == 0 ? source[size_t(4 * p)] : source[size_t(4 * p + ch)];
                    ASSERT_NEAR(back[size_t(4 * p + ch)], want, c.tolerance) << "pixel " << p << " channel " << ch;
                }
            }
        }
    }
}

TEST_F(CompressedConversions, FloatImagesGoThroughBc6hAndReadBackIntoPaddedRows) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const int w = 6, h = 5;
    std::vector<float> source;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) source.insert(source.end(), {1.0f + 0.1f * x, 1.5f, 1.0f + 0.1f * y});
    std::vector<uint8_t> blocks(2 * 2 * 16);
    convert(gl, w, h, indexOf(GL_RGB, GL_FLOAT), source.data(), kBc6hUnsigned, blocks.data());
    std::vector<float> back(size_t(w * h * 3), -1.0f);
    convert(gl, w, h, kBc6hUnsigned, blocks.data(), indexOf(GL_RGB, GL_FLOAT), back.data());
    for (size_t i = 0; i < back.size(); ++i) EXPECT_NEAR(back[i], source[i], 0.1f) << i;

    // Client rows 8 pixels long: each decoded row lands at its own row, the
    // bytes between rows stay.
    gl->pixelStore.pack.rowLength = 8;
    std::vector<uint8_t> rgba(size_t(8 * 16 * h), 0xCD);
    pixelImageReset(image);
    pixelImageSetSourceStorage(gl, image, w, h, 1, kBc6hUnsigned, blocks.data());
    pixelImageSetDestClient(gl, image, indexOf(GL_RGBA, GL_FLOAT), rgba.data());
    pixelImageConvertSimple(gl, image, 1);
    gl->pixelStore.pack.rowLength = 0;
    for (int y = 0; y < h; ++y) {
        float first[4];
        memcpy(first, &rgba[size_t(8 * 16 * y)], 16);
        EXPECT_EQ(first[0], back[size_t(3 * w * y)]) << "row " << y;
        EXPECT_EQ(first[3], 1.0f) << "row " << y;
        EXPECT_EQ(rgba[size_t(8 * 16 * y + 6 * 16)], 0xCD) << "the gap after row " << y;
    }
}

// Client rows 8 pixels apart for an image 5 wide and 6 high: each four-row
// step reads its rows at the client's pitch (the second step's last two
// rows repeat its second), and nothing between the rows is read.
TEST_F(CompressedConversions, ClientRowsAtTheirPitchCompressIntoBlockRows) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const int w = 5, h = 6, pitch = 8;
    const std::vector<uint8_t> tight = smoothImage(w, h);
    std::vector<uint8_t> client(size_t(pitch * 4 * h), 0xEE);  // 0xEE between the rows
    for (int y = 0; y < h; ++y) memcpy(&client[size_t(pitch * 4 * y)], &tight[size_t(w * 4 * y)], size_t(w * 4));
    gl->pixelStore.unpack.rowLength = pitch;
    std::vector<uint8_t> blocks(2 * 2 * 16, 0xCD), fromTight(blocks.size(), 0xCD);
    pixelImageReset(image);
    pixelImageSetSourceClient(gl, image, w, h, 1, indexOf(GL_RGBA, GL_UNSIGNED_BYTE), client.data());
    pixelImageSetDest(gl, image, kDxt5, blocks.data());
    pixelImageConvertSimple(gl, image, 1);
    gl->pixelStore.unpack.rowLength = 0;
    convert(gl, w, h, indexOf(GL_RGBA, GL_UNSIGNED_BYTE), tight.data(), kDxt5, fromTight.data());
    EXPECT_EQ(blocks, fromTight);
}

}  // namespace
