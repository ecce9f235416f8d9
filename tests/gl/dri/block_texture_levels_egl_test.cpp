// Block-compressed levels of uneven size sampled by the simulated GPU: each
// level of a DXT1 and an RGTC1 texture holds blocks of their own colour
// (both endpoints one colour), and texelFetch of every texel of every level
// must give its block's colour. A level whose width or height is not a
// multiple of the block edge ends in a partial block; the chain's levels
// lie where the driver's layout put them.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gl/dri/glsl_draw_procs.h"

namespace {

constexpr int kWidth = 160, kHeight = 80;

const char* const kVertex =
    "#version 330 core\n"
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kFetch =
    "#version 330 core\n"
    "uniform sampler2D tex;\n"
    "uniform int lod;\n"
    "out vec4 colour;\n"
    "void main() { colour = texelFetch(tex, ivec2(gl_FragCoord.xy), lod); }\n";

struct Gl : dritest::GlslDrawProcs {
    GL_PROC1(glGenTextures);
    GL_PROC1(glBindTexture);
    GL_PROC1(glTexParameteri);
    GL_PROC1(glCompressedTexImage2D);
    GL_PROC1(glGetUniformLocation);
    GL_PROC1(glUniform1i);
    GL_PROC1(glTexImage2D);
    GL_PROC1(glGenerateMipmap);
    GL_PROC1(glCompressedTexImage3D);
    GL_PROC1(glCompressedTexSubImage2D);
    GL_PROC1(glGetCompressedTextureSubImage);
    GL_PROC1(glGetCompressedTexImage);
    GL_PROC1(glPixelStorei);
    GL_PROC1(glDeleteTextures);
};

class BlockTextureLevelsEgl : public dritest::GlslDrawTest<Gl> {
protected:
    void SetUp() override {
        dritest::EglSessionTest::SetUp();
        // A window of the test's size (the shared one is 64 x 32).
        window = std::make_unique<dritest::EglWindow>(*session, kWidth, kHeight);
        ASSERT_TRUE(window->open(dritest::kEglCore45));
        g = std::make_unique<Gl>();
        GLuint vao = 0;
        g->glGenVertexArrays(1, &vao);
        g->glBindVertexArray(vao);
        g->glViewport(0, 0, kWidth, kHeight);
        g->glClearColor(0, 0, 0, 1);
    }
    // Draws level `level` of the bound texture into the window, texel for
    // pixel, and reads the window back.
    std::vector<uint8_t> fetchLevel(GLint lod, int level) {
        g->glUniform1i(lod, level);
        g->glClear(GL_COLOR_BUFFER_BIT);
        g->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        std::vector<uint8_t> rgba(kWidth * kHeight * 4);
        g->glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }
    GLint setUpFetch() {
        const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        g->buffer(GL_ARRAY_BUFFER, sizeof quad, quad);
        g->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        g->glEnableVertexAttribArray(0);
        const GLuint p = g->program(kVertex, kFetch);
        if (!p) return -1;
        g->glUseProgram(p);
        g->glUniform1i(g->glGetUniformLocation(p, "tex"), 0);
        return g->glGetUniformLocation(p, "lod");
    }
};

// The red (and for DXT1 green) of block (bx, by) of a level: distinct
// across the blocks of a level and between levels.
uint8_t redOf(int level, int bx, int by) { return uint8_t(((level * 7 + bx * 3 + by * 5) % 31) * 8); }
uint8_t greenOf(int level, int bx, int by) { return uint8_t(((level * 11 + bx * 2 + by * 9) % 63) * 4); }

TEST_F(BlockTextureLevelsEgl, EveryTexelOfUnevenLevelsReadsItsBlock) {
    const GLint lod = setUpFetch();
    ASSERT_GE(lod, 0);
    // 150 x 70: levels 75 x 35, 37 x 17, 18 x 8, 9 x 4, 4 x 2, 2 x 1, 1 x 1.
    constexpr int kTexWidth = 150, kTexHeight = 70, kLevels = 8;
    const struct {
        const char* what;
        GLenum format;
        bool rgtc;
    } kFormats[] = {{"DXT1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, false}, {"RGTC1", GL_COMPRESSED_RED_RGTC1, true}};
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.what);
        GLuint texture = 0;
        g->glGenTextures(1, &texture);
        g->glBindTexture(GL_TEXTURE_2D, texture);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        for (int level = 0; level < kLevels; ++level) {
            const int w = std::max(kTexWidth >> level, 1), h = std::max(kTexHeight >> level, 1);
            const int across = (w + 3) / 4, down = (h + 3) / 4;
            std::vector<uint8_t> blocks;
            for (int by = 0; by < down; ++by)
                for (int bx = 0; bx < across; ++bx) {
                    const uint8_t r = redOf(level, bx, by), gr = greenOf(level, bx, by);
                    if (f.rgtc) {
                        // Both endpoints the red; every index 0.
                        const uint8_t block[8] = {r, r, 0, 0, 0, 0, 0, 0};
                        blocks.insert(blocks.end(), block, block + 8);
                    } else {
                        // One 5-6-5 colour at both ends, every index 0.
                        const uint16_t c = uint16_t((r >> 3) << 11 | (gr >> 2) << 5);
                        const uint8_t block[8] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0};
                        blocks.insert(blocks.end(), block, block + 8);
                    }
                }
            g->glCompressedTexImage2D(GL_TEXTURE_2D, level, f.format, w, h, 0, GLsizei(blocks.size()), blocks.data());
        }
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int level = 0; level < kLevels; ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            const int w = std::max(kTexWidth >> level, 1), h = std::max(kTexHeight >> level, 1);
            const std::vector<uint8_t> rgba = fetchLevel(lod, level);
            int wrong = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint8_t* px = &rgba[size_t(y * kWidth + x) * 4];
                    const uint8_t r = redOf(level, x / 4, y / 4), gr = greenOf(level, x / 4, y / 4);
                    // 5- and 6-bit channels widen by their top bits.
                    const int wantR = f.rgtc ? r : (r >> 3) * 255 / 31, wantG = f.rgtc ? 0 : (gr >> 2) * 255 / 63;
                    if (std::abs(px[0] - wantR) > 2 || std::abs(px[1] - wantG) > 2) {
                        if (++wrong <= 4)
                            ADD_FAILURE() << "texel " << x << ", " << y << ": " << int(px[0]) << " " << int(px[1])
                                          << ", expected " << wantR << " " << wantG;
                    }
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace

namespace {

// The levels glGenerateMipmap makes of an image of four coloured quadrants
// given for a compressed format: every texel of a block inside a quadrant
// of a level keeps its quadrant's colour, whether the level's size is even
// or not.
TEST_F(BlockTextureLevelsEgl, GeneratedUnevenLevelsKeepTheirQuadrants) {
    const GLint lod = setUpFetch();
    ASSERT_GE(lod, 0);
    constexpr int kLevels = 8;
    const uint8_t kColours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
    const struct {
        const char* what;
        GLenum format;
        int channels;  // the channels compared: red only for RGTC1
        int width, height;
    } kFormats[] = {
        {"DXT1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 150, 70},
        {"RGTC1", GL_COMPRESSED_RED_RGTC1, 1, 150, 70},
        // Signed bytes, filtered as such (the window shows 0 to 1).
        {"signed RGTC1", GL_COMPRESSED_SIGNED_RED_RGTC1, 1, 150, 70},
        {"signed RGTC2", GL_COMPRESSED_SIGNED_RG_RGTC2, 2, 150, 70},
        // Half floats: the levels are filtered as floats and encoded again
        // (the chip's filter would average the blocks' bits). Their encoder
        // searches long: a smaller image.
        {"BPTC unsigned float", GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 3, 75, 35},
        {"BPTC signed float", GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 3, 75, 35},
    };
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.what);
        const int kTexWidth = f.width, kTexHeight = f.height;
        std::vector<uint8_t> image(size_t(kTexWidth) * size_t(kTexHeight) * 4);
        for (int y = 0; y < kTexHeight; ++y)
            for (int x = 0; x < kTexWidth; ++x) {
                const int q = (x >= kTexWidth / 2 ? 1 : 0) + (y >= kTexHeight / 2 ? 2 : 0);
                std::copy(kColours[q], kColours[q] + 4, &image[size_t(y * kTexWidth + x) * 4]);
            }
        GLuint texture = 0;
        g->glGenTextures(1, &texture);
        g->glBindTexture(GL_TEXTURE_2D, texture);
        g->glTexImage2D(GL_TEXTURE_2D, 0, GLint(f.format), kTexWidth, kTexHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        image.data());
        g->glGenerateMipmap(GL_TEXTURE_2D);
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        for (int level = 0; level < kLevels; ++level) {
            const int w = std::max(kTexWidth >> level, 1), h = std::max(kTexHeight >> level, 1);
            // Quadrants less than two blocks across blend at their middles.
            if (w < 16 || h < 16) break;
            SCOPED_TRACE("level " + std::to_string(level));
            const std::vector<uint8_t> rgba = fetchLevel(lod, level);
            // Every texel of a block wholly inside a quadrant of the level
            // (the level's middle row and column of blocks may blend).
            int wrong = 0;
            const int midX = w / 2, midY = h / 2;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const int bx = x / 4 * 4, by = y / 4 * 4;
                    if ((bx <= midX && midX < bx + 4) || (by <= midY && midY < by + 4) || bx + 4 > w || by + 4 > h)
                        continue;
                    const int q = (x >= midX ? 1 : 0) + (y >= midY ? 2 : 0);
                    const uint8_t* px = &rgba[size_t(y * kWidth + x) * 4];
                    for (int c = 0; c < f.channels; ++c)
                        if (std::abs(px[c] - kColours[q][c]) > 8 && ++wrong <= 4)
                            ADD_FAILURE() << "texel " << x << ", " << y << " channel " << c << ": " << int(px[c])
                                          << ", expected " << int(kColours[q][c]);
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

}  // namespace

namespace {

// ASTC, which the driver stores in its own blocks: a 6 x 5 texture of 26 x
// 14 texels (five blocks across, three down, the last ones partial) whose
// blocks each hold one colour (the constant-colour form, its channels as
// 16-bit values of the 8-bit colour repeated), read texel by texel.
TEST_F(BlockTextureLevelsEgl, EveryTexelOfAnAstcTextureReadsItsBlock) {
    const GLint lod = setUpFetch();
    ASSERT_GE(lod, 0);
    constexpr int kTexWidth = 26, kTexHeight = 14, kBlockX = 6, kBlockY = 5;
    constexpr GLenum kAstc6x5 = 0x93B3;  // GL_COMPRESSED_RGBA_ASTC_6x5_KHR
    const int across = (kTexWidth + kBlockX - 1) / kBlockX, down = (kTexHeight + kBlockY - 1) / kBlockY;
    auto colourOf = [](int bx, int by, int c) { return uint8_t((bx * 40 + by * 70 + c * 50 + 16) % 256); };
    std::vector<uint8_t> blocks;
    for (int by = 0; by < down; ++by)
        for (int bx = 0; bx < across; ++bx) {
            // The constant-colour block: its low 64 bits 0xFFFFFFFFFFFFFDFC,
            // then R, G, B and A as 16-bit unsigned normalized values.
            const uint8_t head[8] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
            blocks.insert(blocks.end(), head, head + 8);
            for (int c = 0; c < 4; ++c) blocks.insert(blocks.end(), 2, colourOf(bx, by, c));
        }
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D, texture);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->glCompressedTexImage2D(GL_TEXTURE_2D, 0, kAstc6x5, kTexWidth, kTexHeight, 0, GLsizei(blocks.size()),
                              blocks.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    const std::vector<uint8_t> rgba = fetchLevel(lod, 0);
    int wrong = 0;
    // The window keeps no alpha: red, green and blue are compared.
    for (int y = 0; y < kTexHeight; ++y)
        for (int x = 0; x < kTexWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int got = rgba[size_t(y * kWidth + x) * 4 + size_t(c)];
                const int want = colourOf(x / kBlockX, y / kBlockY, c);
                if (got != want && ++wrong <= 4)
                    ADD_FAILURE() << "texel " << x << ", " << y << " channel " << c << ": " << got << ", expected "
                                  << want;
            }
    EXPECT_EQ(wrong, 0);
}

// Regions of ASTC blocks replace the blocks they cover, counted in the
// format's own extents: on the 26 x 14 texture of 6 x 5 blocks, one block at
// (6, 5) and two by two at (18, 0) (the right column partial), the others
// kept; a region larger than the bytes handed is refused.
TEST_F(BlockTextureLevelsEgl, AstcRegionsReplaceTheBlocksTheyCover) {
    const GLint lod = setUpFetch();
    ASSERT_GE(lod, 0);
    constexpr int kTexWidth = 26, kTexHeight = 14, kBlockX = 6, kBlockY = 5;
    constexpr GLenum kAstc6x5 = 0x93B3;  // GL_COMPRESSED_RGBA_ASTC_6x5_KHR
    const int across = (kTexWidth + kBlockX - 1) / kBlockX, down = (kTexHeight + kBlockY - 1) / kBlockY;
    auto constant = [](std::vector<uint8_t>& out, uint8_t r, uint8_t g, uint8_t b) {
        const uint8_t head[8] = {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        out.insert(out.end(), head, head + 8);
        for (uint8_t c : {r, g, b, uint8_t(255)}) out.insert(out.end(), 2, c);
    };
    std::vector<uint8_t> grey;
    for (int i = 0; i < across * down; ++i) constant(grey, 60, 60, 60);
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D, texture);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g->glCompressedTexImage2D(GL_TEXTURE_2D, 0, kAstc6x5, kTexWidth, kTexHeight, 0, GLsizei(grey.size()), grey.data());
    std::vector<uint8_t> one, four;
    constant(one, 200, 10, 10);
    for (int i = 0; i < 4; ++i) constant(four, 10, uint8_t(100 + 40 * i), 10);
    g->glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 6, 5, 6, 5, kAstc6x5, GLsizei(one.size()), one.data());
    g->glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 18, 0, 8, 10, kAstc6x5, GLsizei(four.size()), four.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    g->glCompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 12, 10, kAstc6x5, GLsizei(one.size()), one.data());
    EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_VALUE));
    const std::vector<uint8_t> rgba = fetchLevel(lod, 0);
    int wrong = 0;
    for (int y = 0; y < kTexHeight; ++y)
        for (int x = 0; x < kTexWidth; ++x) {
            const int bx = x / kBlockX, by = y / kBlockY;
            uint8_t want[3] = {60, 60, 60};
            if (bx == 1 && by == 1) want[0] = 200, want[1] = want[2] = 10;
            if (bx >= 3 && by <= 1) want[0] = want[2] = 10, want[1] = uint8_t(100 + 40 * ((bx - 3) + 2 * by));
            for (int c = 0; c < 3; ++c) {
                const int got = rgba[size_t(y * kWidth + x) * 4 + size_t(c)];
                if (got != want[c] && ++wrong <= 4)
                    ADD_FAILURE() << "texel " << x << ", " << y << " channel " << c << ": " << got << ", expected "
                                  << int(want[c]);
            }
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

namespace {

// Compressed read-backs under the pack state: with the block's size and
// width named, the row length and the skipped pixels count in blocks of
// that size, with its height also the skipped rows and the image height,
// with its depth the skipped images; a region lands where they put it and
// nothing else of the client's memory is written. Without them the blocks
// are packed tightly. Too little room is GL_INVALID_OPERATION.
TEST_F(BlockTextureLevelsEgl, CompressedReadsPlaceTheirBlocksByThePackState) {
    // A 16 x 8 DXT1 array of two layers: 4 x 2 blocks of 8 bytes a layer,
    // each byte telling its layer, block and place in the block.
    constexpr int kBlocksX = 4, kBlocksY = 2, kLayers = 2, kBlock = 8;
    std::vector<uint8_t> blocks(kBlocksX * kBlocksY * kLayers * kBlock);
    for (size_t k = 0; k < blocks.size(); ++k) blocks[k] = uint8_t(k * 7 + 1);
    auto blockAt = [&](int layer, int bx, int by) {
        return &blocks[((layer * kBlocksY + by) * kBlocksX + bx) * kBlock];
    };
    GLuint texture = 0;
    g->glGenTextures(1, &texture);
    g->glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
    g->glCompressedTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 16, 8, kLayers, 0,
                              GLsizei(blocks.size()), blocks.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    const struct {
        const char* what;
        GLint blockWidth, blockHeight, blockDepth, blockSize;
        GLint rowLength, skipPixels, skipRows, imageHeight, skipImages;
        int x, y, z, width, height, depth;   // the region, in texels and layers
        size_t room;                         // the bytes handed
        size_t rowBytes, imageBytes, start;  // where the blocks go
        bool fits;
    } kCases[] = {
        {"tight", 0, 0, 0, 0, 24, 8, 4, 0, 1, 4, 4, 0, 8, 4, 2, 64, 16, 16, 0, true},
        {"row length and skipped pixels", 4, 4, 1, 8, 24, 8, 0, 0, 0, 4, 0, 0, 8, 8, 1, 96, 48, 96, 16, true},
        {"skipped rows and image height", 4, 4, 1, 8, 16, 0, 4, 12, 0, 0, 4, 0, 16, 4, 2, 256, 32, 96, 32, true},
        {"skipped images", 4, 4, 1, 8, 0, 4, 0, 0, 1, 4, 0, 1, 8, 8, 1, 128, 16, 32, 40, true},
        {"no block height: rows and images packed",
         4,
         0,
         0,
         8,
         16,
         4,
         8,
         40,
         1,
         0,
         0,
         0,
         8,
         8,
         2,
         128,
         32,
         64,
         8,
         true},
        {"too little room", 4, 4, 1, 8, 24, 8, 0, 0, 0, 4, 0, 0, 8, 8, 1, 79, 48, 96, 16, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_WIDTH, c.blockWidth);
        g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_HEIGHT, c.blockHeight);
        g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_DEPTH, c.blockDepth);
        g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_SIZE, c.blockSize);
        g->glPixelStorei(GL_PACK_ROW_LENGTH, c.rowLength);
        g->glPixelStorei(GL_PACK_SKIP_PIXELS, c.skipPixels);
        g->glPixelStorei(GL_PACK_SKIP_ROWS, c.skipRows);
        g->glPixelStorei(GL_PACK_IMAGE_HEIGHT, c.imageHeight);
        g->glPixelStorei(GL_PACK_SKIP_IMAGES, c.skipImages);
        std::vector<uint8_t> out(c.room + 64, 0xEE);
        g->glGetCompressedTextureSubImage(texture, 0, c.x, c.y, c.z, c.width, c.height, c.depth, GLsizei(c.room),
                                          out.data());
        if (!c.fits) {
            EXPECT_EQ(g->glGetError(), GLenum(GL_INVALID_OPERATION));
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
            continue;
        }
        ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
        std::vector<uint8_t> want(out.size(), 0xEE);
        for (int i = 0; i < c.depth; ++i)
            for (int by = 0; by < c.height / 4; ++by)
                for (int bx = 0; bx < c.width / 4; ++bx)
                    std::copy_n(blockAt(c.z + i, c.x / 4 + bx, c.y / 4 + by), kBlock,
                                want.begin() + long(c.start + i * c.imageBytes + by * c.rowBytes + bx * kBlock));
        EXPECT_EQ(out, want);
    }
    // The whole level through glGetCompressedTexImage, placed the same way:
    // rows of six blocks, two blocks skipped in each image's first row.
    g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_WIDTH, 4);
    g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_HEIGHT, 4);
    g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_DEPTH, 1);
    g->glPixelStorei(GL_PACK_COMPRESSED_BLOCK_SIZE, 8);
    g->glPixelStorei(GL_PACK_ROW_LENGTH, 24);
    g->glPixelStorei(GL_PACK_SKIP_PIXELS, 8);
    g->glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    g->glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    g->glPixelStorei(GL_PACK_SKIP_IMAGES, 0);
    std::vector<uint8_t> whole(2 * 2 * 48, 0xEE), want(whole.size(), 0xEE);
    g->glGetCompressedTexImage(GL_TEXTURE_2D_ARRAY, 0, whole.data());
    ASSERT_EQ(g->glGetError(), GLenum(GL_NO_ERROR));
    for (int layer = 0; layer < kLayers; ++layer)
        for (int by = 0; by < kBlocksY; ++by)
            for (int bx = 0; bx < kBlocksX; ++bx)
                std::copy_n(blockAt(layer, bx, by), kBlock, want.begin() + (layer * 96 + by * 48 + 16 + bx * kBlock));
    EXPECT_EQ(whole, want);
    for (GLenum pname :
         {GL_PACK_COMPRESSED_BLOCK_WIDTH, GL_PACK_COMPRESSED_BLOCK_HEIGHT, GL_PACK_COMPRESSED_BLOCK_DEPTH,
          GL_PACK_COMPRESSED_BLOCK_SIZE, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_PIXELS})
        g->glPixelStorei(pname, 0);
    g->glDeleteTextures(1, &texture);
}

}  // namespace
