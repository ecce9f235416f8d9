// The choice of a conversion's stages on contexts made as the loader makes
// them: the fast converters against the general pipeline for every pair
// they cover, their edge values, the stage lists chosen for a table of
// sources, destinations and transfer states, and the drawing runs with
// zoom (zoom runs, the row walk, the read rectangle's clip).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/format_index.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_pipeline.h"
#include "gl/pixel/pixel_rect.h"
#include "gl/pixel/stages/fast_convert.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

class PixelChoiceTest : public dritest::HarnessContexts {
protected:
    GLContext* make() {
        GLContext* gl = makeContext(__DRI_API_OPENGL, 3, 0);
        if (gl) image = contextPixelImage(gl);
        if (image) pixelImageReset(image);
        return gl;
    }
    // A width x 4 storage-to-storage conversion from `src` to `dst`,
    // stages chosen by `choose`; returns the destination bytes.
    template <typename Choose>
    std::vector<uint8_t> convert(GLContext* gl, FormatIndex src, FormatIndex dst, const std::vector<uint8_t>& in,
                                 int32_t width, Choose choose) {
        constexpr int32_t height = 4;
        std::vector<uint8_t> out(size_t(width) * height * 16 + 64, 0xCD);
        pixelImageReset(image);
        pixelImageSetSourceStorage(gl, image, width, height, 1, src, in.data());
        pixelImageSetDest(gl, image, dst, out.data());
        image->applyTransfer = 0;
        image->clampToDest = 1;
        PixelPipelineRequest request{};
        request.srcKind = kPixelSideMemory;
        request.dstKind = kPixelSideMemory;
        request.transferKind = kPixelTransferSimple;
        if (!choose(request)) return {};
        chosen = image->stageCount;
        const PixelRowRunner runner = image->stageCount == 0   ? pixelRowsCopy
                                      : image->stageCount == 1 ? pixelRowsOneStage
                                      : image->stageCount == 2 ? pixelRowsTwoStages
                                                               : pixelRowsChain;
        runner(gl, image);
        return out;
    }
    PixelImage* image = nullptr;
    int32_t chosen = 0;
};

int32_t bytesPerPixel(FormatIndex f) {
    const FormatDesc& d = formatDesc(f);
    return d.compression ? 0 : int32_t(d.bitsPerPixel / 8);
}

// Every converter of the main table gives the bytes of the general
// pipeline for the same pair (compressors included: both feed the same
// encoder). The source bytes are random; the sources with a padding byte
// give it as 255, as the converters write it.
TEST_F(PixelChoiceTest, FastConvertersMatchTheGeneralPipeline) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    std::mt19937 random(138);
    int compared = 0;
    for (const FastConvertRecord& r : fastConvertTable) {
        if (!r.convert) continue;
        SCOPED_TRACE(::testing::Message() << r.sourceFormat << " to " << r.destFormat);
        const int32_t width = 8;
        std::vector<uint8_t> in(size_t(width) * 4 * 16);
        for (uint8_t& b : in) b = uint8_t(random());
        // 32-bit unsigned components above 16 bits saturate: keep some.
        const auto general = convert(gl, r.sourceFormat, r.destFormat, in, width, [&](PixelPipelineRequest& q) {
            return choosePixelPipelineGeneral(gl, image, &q);
        });
        ASSERT_FALSE(general.empty()) << "the general pipeline converts the pair";
        // The converter as the conversion's only stage.
        const auto fast = convert(gl, r.sourceFormat, r.destFormat, in, width, [&](PixelPipelineRequest& q) {
            if (!choose_pixel_pipeline(gl, image, &q)) return false;
            // A packed-word source with a four-component destination looks
            // in the widening table first, which has no such key: the
            // general pipeline converts those four pairs.
            const bool widening =
                formatDesc(r.sourceFormat).elementsPerPixel < formatDesc(r.destFormat).elementsPerPixel;
            const bool reached = image->stageCount == 1 && image->stages[0] == r.convert;
            EXPECT_EQ(reached, !widening || r.sourceFormat == 0);
            image->stageCount = 1;
            image->stages[0] = r.convert;
            return true;
        });
        const FormatDesc& d = formatDesc(r.destFormat);
        const size_t bytes = d.compression ? size_t(width / 4) * (d.block & 0xFF)
                                           : size_t(width) * 4 * size_t(bytesPerPixel(r.destFormat));
        EXPECT_EQ(0, memcmp(general.data(), fast.data(), bytes));
        ++compared;
    }
    EXPECT_EQ(compared, 193);
}

// The byte uploads into packed, 16-bit and half-float layouts under the
// unpack states a client sets: the conversion through its real entry
// (choice and row runner) writes the bytes the general pipeline writes for
// the same layout, and nothing outside the region. Random bytes, and a
// sweep giving every channel every byte value (the field conversions
// truncate, so values such as 17 x k are where a rounding slip shows).
TEST_F(PixelChoiceTest, ByteUploadsMatchTheGeneralPipelineUnderClientLayouts) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    struct Layout {
        int32_t width, height, depth;
        int32_t rowLength, skipPixels, skipRows, alignment, swapBytes;
        int32_t destX, destY;
        bool sweep;
    };
    const Layout layouts[] = {
        {256, 1, 1, 0, 0, 0, 4, 0, 0, 0, true},    // every byte value in every channel
        {1, 1, 1, 0, 0, 0, 1, 0, 0, 0, false},     // one pixel
        {37, 5, 2, 41, 3, 2, 8, 0, 5, 1, false},   // odd width, skips, a padded row, two images
        {13, 3, 1, 0, 1, 0, 2, 1, 2, 3, false},    // swapped bytes (no effect on bytes), alignment 2
        {9000, 2, 1, 0, 0, 0, 4, 0, 1, 0, false},  // rows longer than a span
    };
    std::mt19937 random(2929);
    int pairs = 0;
    for (const FastConvertRecord& r : fastConvertTable) {
        const FormatIndex src = r.sourceFormat, dst = r.destFormat;
        if (src == dst || (src != 0 && src != 146 && src != 175) || formatDesc(dst).compression) continue;
        ++pairs;
        const int32_t srcBytes = bytesPerPixel(src), dstBytes = bytesPerPixel(dst);
        for (const Layout& l : layouts) {
            SCOPED_TRACE(::testing::Message() << src << " to " << dst << ", width " << l.width);
            const int32_t rowPixels = (l.rowLength ? l.rowLength : l.width);
            const int64_t rowBytes = (int64_t(rowPixels) * srcBytes + l.alignment - 1) / l.alignment * l.alignment;
            std::vector<uint8_t> in(size_t(rowBytes * (l.height + l.skipRows) * l.depth + 64));
            for (size_t i = 0; i < in.size(); ++i) {
                const uint32_t pixel = uint32_t(i / size_t(srcBytes)), channel = uint32_t(i % size_t(srcBytes));
                // An odd multiple of the pixel is a bijection of its low byte.
                in[i] = l.sweep ? uint8_t(pixel * (2 * channel + 1) + channel * 37) : uint8_t(random());
            }
            PixelStoreRecord& unpack = gl->pixelStore.unpack;
            unpack.rowLength = l.rowLength;
            unpack.skipPixels = l.skipPixels;
            unpack.skipRows = l.skipRows;
            unpack.alignment = l.alignment;
            unpack.swapBytes = l.swapBytes;
            const size_t outBytes = size_t(l.width + l.destX + 1) * (l.height + l.destY + 1) * l.depth * dstBytes + 256;
            auto run = [&](bool general) {
                std::vector<uint8_t> out(outBytes, 0xCD);
                pixelImageReset(image);
                pixelImageSetSourceClient(gl, image, l.width, l.height, l.depth, src, in.data());
                pixelImageSetDestOffset(gl, image, l.destX, l.destY, dst, out.data());
                image->applyTransfer = 1;
                if (!general) {
                    pixelImageConvert(gl, image, kPixelTransferSimple);
                    // The upload took the pair's one stage (none for a copy).
                    EXPECT_EQ(image->stageCount, r.convert ? 1 : 0);
                    if (r.convert) {
                        EXPECT_EQ(image->stages[0], r.convert);
                    }
                    return out;
                }
                PixelPipelineRequest request{};
                request.srcKind = kPixelSideMemory;
                request.dstKind = kPixelSideMemory;
                request.transferKind = kPixelTransferSimple;
                if (!choosePixelPipelineGeneral(gl, image, &request)) return std::vector<uint8_t>{};
                EXPECT_GT(image->stageCount, 1);
                const PixelRowRunner runner = image->stageCount == 2 ? pixelRowsTwoStages : pixelRowsChain;
                pixelImageRunImages(gl, image, runner);
                return out;
            };
            const std::vector<uint8_t> general = run(true), fast = run(false);
            ASSERT_FALSE(general.empty()) << "the general pipeline converts the pair";
            EXPECT_EQ(general, fast);
        }
    }
    pixelStoreDefaults(&gl->pixelStore);
    EXPECT_GT(pairs, 0);

    // A luminance level kept as RGBA bytes, read back into 5-6-5 and
    // 16-bit RGBA: red alone is its value, so the table stages (which take
    // green and blue as stored) must not serve it.
    std::vector<uint8_t> level(64 * 4);
    for (uint8_t& b : level) b = uint8_t(random());
    for (const FormatIndex dst : {FormatIndex(127), FormatIndex(152)}) {
        SCOPED_TRACE(::testing::Message() << "luminance read back to " << dst);
        auto readBack = [&](bool general) {
            std::vector<uint8_t> out(64 * 8 + 64, 0xCD);
            pixelImageReset(image);
            pixelImageSetSourceStorage(gl, image, 64, 1, 1, 146, level.data());
            pixelImageSetDest(gl, image, dst, out.data());
            image->readback = 1;
            image->textureLuminance = GL_LUMINANCE;
            if (!general) {
                pixelImageConvert(gl, image, kPixelTransferSimple);
                return out;
            }
            PixelPipelineRequest request{};
            request.srcKind = kPixelSideMemory;
            request.dstKind = kPixelSideMemory;
            request.transferKind = kPixelTransferSimple;
            EXPECT_TRUE(choosePixelPipelineGeneral(gl, image, &request));
            pixelRowsChain(gl, image);
            return out;
        };
        EXPECT_EQ(readBack(true), readBack(false));
    }
}

// A chain of three or more stages clears its spans only as far as a
// step's stages reach into them: what the spans held before (here bytes of
// 0xAB in all of both) never reaches the destination.
TEST_F(PixelChoiceTest, ChainsGiveTheSameBytesWhateverTheSpansHeld) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    std::mt19937 random(139);
    int chains = 0;
    for (const FastConvertRecord& r : fastConvertTable) {
        if (!r.convert) continue;
        SCOPED_TRACE(::testing::Message() << r.sourceFormat << " to " << r.destFormat);
        for (const int32_t width : {3, 8, 37}) {
            std::vector<uint8_t> in(size_t(width) * 4 * 16);
            for (uint8_t& b : in) b = uint8_t(random());
            auto run = [&](uint8_t held) {
                return convert(gl, r.sourceFormat, r.destFormat, in, width, [&](PixelPipelineRequest& q) {
                    if (!choosePixelPipelineGeneral(gl, image, &q)) return false;
                    memset(image->spanA, held, sizeof image->spanA);
                    memset(image->spanB, held, sizeof image->spanB);
                    return true;
                });
            };
            const auto clean = run(0), dirty = run(0xAB);
            ASSERT_FALSE(clean.empty());
            if (chosen < 3) continue;
            ++chains;
            EXPECT_EQ(clean, dirty) << "width " << width;
        }
    }
    EXPECT_GT(chains, 0) << "no pair of the table converts through a chain";
}

TEST_F(PixelChoiceTest, ConvertersKeepFieldsAndEdgeValues) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    image->pixelsPerCall = 1;
    // 171 to 207: 0x1234 (B 1, G 2, R 3, A 4) becomes 0x4123.
    uint16_t w = 0x1234, out16 = 0;
    fastConverterOf(171, 207)(gl, image, &w, &out16);
    EXPECT_EQ(out16, 0x4123);
    // 0 to 204: bytes 10 11 12 become FF 12 11 10.
    const uint8_t rgb[3] = {0x10, 0x11, 0x12};
    uint8_t out4[4] = {};
    fastConverterOf(0, 204)(gl, image, rgb, out4);
    EXPECT_EQ(out4[0], 0xFF);
    EXPECT_EQ(out4[1], 0x12);
    EXPECT_EQ(out4[3], 0x10);
    // 17 to 10: 70000, 65535, 0 saturate to 65535, 65535, 0.
    const uint32_t wide[3] = {70000, 65535, 0};
    uint16_t narrow[3] = {};
    fastConverterOf(17, 10)(gl, image, wide, narrow);
    EXPECT_EQ(narrow[0], 65535);
    EXPECT_EQ(narrow[1], 65535);
    EXPECT_EQ(narrow[2], 0);
    // 127 and 132 exchange the low and high five bits.
    uint16_t rgb565 = 0xF81F & 0xF800, out565 = 0;
    fastConverterOf(127, 132)(gl, image, &rgb565, &out565);
    EXPECT_EQ(out565, 0x001F);
    // sRGB bytes to linear floats: 0, 255, below and above the threshold.
    image->srcElements = 4;
    const uint8_t srgb[4] = {0, 255, 10, 11};
    float linear[4] = {};
    readSrgbToLinearFloat(gl, image, srgb, linear);
    EXPECT_EQ(linear[0], 0.0f);
    EXPECT_EQ(linear[1], 1.0f);
    EXPECT_FLOAT_EQ(linear[2], (10.0f / 255.0f) / 12.92f);
    EXPECT_FLOAT_EQ(linear[3], float(std::pow(double(((11.0f / 255.0f) + 0.055f) / 1.055f), 2.4000000953674316)));
    // Four bytes to three.
    const uint8_t bgra[4] = {1, 2, 3, 4};
    uint8_t three[3] = {};
    readBgra8ToRgb8(gl, image, bgra, three);
    EXPECT_EQ(three[0], 3);
    EXPECT_EQ(three[2], 1);
    // A span of zero pixels writes nothing.
    image->pixelsPerCall = 0;
    uint8_t untouched[4] = {7, 7, 7, 7};
    for (const FastConvertRecord& r : fastConvertTable)
        if (r.convert && formatDesc(r.destFormat).compression == 0) r.convert(gl, image, rgb, untouched);
    readSrgbToLinearFloat(gl, image, srgb, untouched);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(untouched[3], 7);
}

// The stages chosen for uploads and reads by source, destination and
// transfer state.
TEST_F(PixelChoiceTest, PipelineChoiceFollowsFormatsAndTransferState) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    std::vector<uint8_t> in(1024), out(4096);
    auto choose = [&](FormatIndex src, FormatIndex dst, uint32_t kind) {
        pixelImageReset(image);
        pixelImageSetSourceStorage(gl, image, 8, 2, 1, src, in.data());
        pixelImageSetDest(gl, image, dst, out.data());
        PixelPipelineRequest request{};
        request.srcKind = kPixelSideMemory;
        request.dstKind = kPixelSideMemory;
        request.transferKind = kind;
        EXPECT_TRUE(choose_pixel_pipeline(gl, image, &request));
        return request;
    };
    // Equal formats: one same-format copy.
    choose(146, 146, kPixelTransferSimple);
    ASSERT_EQ(image->stageCount, 1);
    EXPECT_EQ(image->stages[0], stageCopySameFormat);
    // RGB bytes to RGBA bytes through the null widening record.
    choose(0, 146, kPixelTransferSimple);
    ASSERT_EQ(image->stageCount, 1);
    EXPECT_EQ(image->stages[0], fastConverterOf(0, 146));
    // Alpha bytes widen but have no main-table row: the general pipeline.
    choose(44, 146, kPixelTransferSimple);
    EXPECT_GT(image->stageCount, 1);
    // A colour scale turns the fast path off.
    gl->state.pixelMode.redScale = 2.0f;
    const PixelPipelineRequest scaled = choose(136, 207, kPixelTransferSimple);
    EXPECT_EQ(scaled.primaryTransfer, 1);
    EXPECT_NE(image->stages[0], fastConverterOf(136, 207));
    gl->state.pixelMode.redScale = 1.0f;
    choose(136, 207, kPixelTransferSimple);
    EXPECT_EQ(image->stages[0], fastConverterOf(136, 207));
    // Reads: GL_FIXED_ONLY clamps a normalized buffer, which leaves the
    // bytes of a byte buffer read as bytes as they are: with the clamp or
    // without it, BGRA bytes read as RGBA take one stage, RGBA as RGB bytes
    // one, RGBA as RGBA none. A clamped read into floats takes the general
    // pipeline.
    for (const uint32_t clamp : {GL_FIXED_ONLY, GL_FALSE}) {
        gl->state.colorBuffer.clampReadColor = clamp;
        EXPECT_EQ(choose(175, 146, kPixelTransferRead).clamp, clamp == GL_FIXED_ONLY ? 1 : 0);
        ASSERT_EQ(image->stageCount, 1);
        EXPECT_EQ(image->stages[0], fastConverterOf(175, 146));
        choose(146, 0, kPixelTransferRead);
        ASSERT_EQ(image->stageCount, 1);
        EXPECT_EQ(image->stages[0], readRgba8ToRgb8);
        choose(146, 146, kPixelTransferRead);
        EXPECT_EQ(image->stageCount, 0);
    }
    gl->state.colorBuffer.clampReadColor = GL_FIXED_ONLY;
    EXPECT_EQ(choose(146, kFormatRgba32f, kPixelTransferRead).clamp, 1);
    EXPECT_GT(image->stageCount, 1);
    gl->state.colorBuffer.clampReadColor = GL_FALSE;
    // A float buffer is not clamped under GL_FIXED_ONLY; an integer one
    // read as integers builds no clamp.
    gl->state.colorBuffer.clampReadColor = GL_FIXED_ONLY;
    EXPECT_EQ(choose(kFormatRgba32f, kFormatRgba32f, kPixelTransferRead).clamp, 0);
    uint8_t sized = 0;
    const FormatIndex rgbaUint = formatIndexFromFormatType(GL_RGBA_INTEGER, GL_UNSIGNED_INT, &sized);
    EXPECT_EQ(choose(rgbaUint, rgbaUint, kPixelTransferRead).clamp, 0);
    // Packed destinations report their components.
    choose(kFormatRgba32f, 127, kPixelTransferSimple);
    EXPECT_EQ(image->dstElements, 3);
    choose(kFormatRgba32f, 136, kPixelTransferSimple);
    EXPECT_EQ(image->dstElements, 4);
}

// Zoom runs and the row walk of the drawing runs, with a final stage that
// records the rows it is asked to draw.
std::vector<float> drawnRows;
std::vector<uint8_t> drawnFirstBytes;
void recordRow(GLContext*, PixelImage* image, const void* span, void*) {
    drawnRows.push_back(image->drawY);
    drawnFirstBytes.push_back(*static_cast<const uint8_t*>(span));
}

TEST_F(PixelChoiceTest, ZoomRunsAndTheRowWalk) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    image->width = 4;
    image->drawX = 10.0f;
    image->zoomX = 0.5f;
    pixelZoomRuns(gl, image);
    EXPECT_EQ(image->zoomRuns[0], 1);
    EXPECT_EQ(image->zoomRuns[1], 2);
    EXPECT_EQ(image->zoomRuns[2], 1);
    image->width = 3;
    image->zoomX = 2.0f;
    image->dstX0 = 10;
    image->xDir = 1;
    image->dstSpanWidth = 6;
    pixelZoomRuns(gl, image);
    EXPECT_EQ(image->zoomRuns[0], 2);
    EXPECT_EQ(image->zoomRuns[1], 2);
    EXPECT_EQ(image->zoomRuns[2], 2);
    // A row far wider than the table writes no more than its entries.
    image->width = 5000;
    image->zoomX = 0.25f;
    pixelZoomRuns(gl, image);

    // zoomY 0.5 from 10.0 over four rows draws rows 1 and 3 at 10.5, 11.5;
    // a single row is drawn; zoomY 1 draws every row.
    const uint8_t rows[4] = {0, 1, 2, 3};
    auto walk = [&](float zoomY, int32_t height) {
        drawnRows.clear();
        drawnFirstBytes.clear();
        image->width = 1;
        image->height = height;
        image->zoomX = 1.0f;
        image->zoomY = zoomY;
        image->drawY = 10.0f;
        image->srcRow = rows;
        image->srcRowStride = 1;
        image->stageCount = 0;
        image->stages[kPixelFinalStage] = recordRow;
        drawRowsDirect(gl, image);
    };
    walk(0.5f, 4);
    ASSERT_EQ(drawnRows.size(), 2u);
    EXPECT_EQ(drawnRows[0], 10.5f);
    EXPECT_EQ(drawnFirstBytes[0], 1);
    EXPECT_EQ(drawnRows[1], 11.5f);
    EXPECT_EQ(drawnFirstBytes[1], 3);
    walk(0.5f, 1);
    EXPECT_EQ(drawnRows.size(), 1u);
    walk(1.0f, 4);
    ASSERT_EQ(drawnRows.size(), 4u);
    EXPECT_EQ(drawnRows[3], 13.0f);
}
}  // namespace
