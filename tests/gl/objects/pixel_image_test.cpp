// The pixel-conversion descriptor on contexts made as the loader makes them:
// the layouts of both sides under the pixel-store sets, the set-up
// operations, the stage lists of memory conversions and the row runners
// (padding of block rows, images, rows longer than a span), and the pixel
// state operations (maps, dirty marks).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "gl/context/ctx_process_init.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/format_index.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/pixel_maps.h"
#include "gl/context/pixel_store.h"
#include "gl/context/state_dirty.h"
#include "platform/heapfault/calloc_fault.h"
#include "tests/gl/dri/dri_fixture.h"

namespace {

FormatIndex indexOf(uint32_t format, uint32_t type) {
    uint8_t sized = 0;
    return formatIndexFromFormatType(format, type, &sized);
}

class PixelImageTest : public dritest::HarnessContexts {
protected:
    GLContext* make(int api = __DRI_API_OPENGL) {
        GLContext* gl = makeContext(api, api == __DRI_API_OPENGL ? 3 : 3, api == __DRI_API_OPENGL ? 0 : 2);
        if (gl) image = contextPixelImage(gl);
        if (image) pixelImageReset(image);
        return gl;
    }
    PixelImage* image = nullptr;
};

// Layouts: bitmap skips, row alignment, swapped elements, defaults of the
// row length.
TEST_F(PixelImageTest, SourceLayoutsFollowThePixelStore) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const uint8_t data[128] = {};  // the skips below reach byte 102
    // A bitmap with 11 pixels skipped starts at byte 1, bit 3, and is not
    // plain.
    gl->pixelStore.unpack.skipPixels = 11;
    pixelImageSetSourceClient(gl, image, 16, 2, 1, kFormatEmpty, data);
    EXPECT_EQ(image->srcRow, data + 1);
    EXPECT_EQ(image->srcBitOffset, 3);
    EXPECT_EQ(image->srcPlain, 0);
    gl->pixelStore.unpack.skipPixels = 0;
    // GL_RGB bytes, width 5: rows of 16 bytes at alignment 4, 15 at 1.
    const FormatIndex rgb = indexOf(GL_RGB, GL_UNSIGNED_BYTE);
    pixelImageSetSourceClient(gl, image, 5, 2, 1, rgb, data);
    EXPECT_EQ(image->srcRowStride, 16);
    EXPECT_EQ(image->srcStore.rowLength, 5) << "a row length of 0 means the width";
    gl->pixelStore.unpack.alignment = 1;
    pixelImageSetSourceClient(gl, image, 5, 2, 1, rgb, data);
    EXPECT_EQ(image->srcRowStride, 15);
    // Swapped two-byte elements are not plain; swapped bytes are.
    gl->pixelStore.unpack.swapBytes = 1;
    pixelImageSetSourceClient(gl, image, 5, 2, 1, indexOf(GL_RGB, GL_UNSIGNED_SHORT), data);
    EXPECT_EQ(image->srcPlain, 0);
    pixelImageSetSourceClient(gl, image, 5, 2, 1, rgb, data);
    EXPECT_EQ(image->srcPlain, 1);
    // Skips of rows and images, with a row length and image height.
    gl->pixelStore.unpack = PixelStoreRecord{};
    gl->pixelStore.unpack.alignment = 4;
    gl->pixelStore.unpack.rowLength = 7;
    gl->pixelStore.unpack.imageHeight = 3;
    gl->pixelStore.unpack.skipRows = 1;
    gl->pixelStore.unpack.skipPixels = 2;
    gl->pixelStore.unpack.skipImages = 1;
    pixelImageSetSourceClient(gl, image, 2, 2, 1, rgb, data);
    EXPECT_EQ(image->srcRowStride, 24) << "7 x 3 bytes rounded to 4";
    EXPECT_EQ(image->srcImageStride, 72);
    EXPECT_EQ(image->srcRow, data + 2 * 3 + 24 + 72);
    // Internal storage: tight rows of the width.
    pixelImageSetSourceStorage(gl, image, 5, 2, 1, rgb, data);
    EXPECT_EQ(image->srcRowStride, 15);
    EXPECT_EQ(image->srcRow, data);
    // A format past the numbering lays out as nothing.
    pixelImageSetSourceStorage(gl, image, 5, 2, 1, kFormatIndexCount + 5, data);
    EXPECT_EQ(image->srcRowStride, 0);
    EXPECT_EQ(image->srcElements, 0);
}

// Strides are kept in 64 bits: a row length near 2^31 does not wrap.
TEST_F(PixelImageTest, StridesOfHugeRowLengthsDoNotWrap) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    gl->pixelStore.unpack.rowLength = 0x40000000;
    gl->pixelStore.unpack.imageHeight = 4;
    pixelImageSetSourceClient(gl, image, 1, 1, 1, indexOf(GL_RGBA, GL_FLOAT), nullptr);
    EXPECT_EQ(image->srcRowStride, int64_t(0x40000000) * 16);
    EXPECT_EQ(image->srcImageStride, int64_t(0x40000000) * 16 * 4);
}

struct Conversion {
    const char* what;
    uint32_t srcFormat, srcType, dstFormat, dstType;
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
};

std::vector<uint8_t> bytesOf(std::initializer_list<float> values) {
    std::vector<uint8_t> b(values.size() * 4);
    memcpy(b.data(), values.begin(), b.size());
    return b;
}

std::vector<uint8_t> words16(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> b(values.size() * 2);
    memcpy(b.data(), values.begin(), b.size());
    return b;
}

std::vector<uint8_t> words32(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> b(values.size() * 4);
    memcpy(b.data(), values.begin(), b.size());
    return b;
}

// One pixel through the stage list a memory conversion chooses.
TEST_F(PixelImageTest, MemoryConversionsBetweenClasses) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const Conversion cases[] = {
        {"RGBA bytes to 5_6_5",
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         GL_RGB,
         GL_UNSIGNED_SHORT_5_6_5,
         {255, 128, 0, 7},
         words16({0xFBE0})},  // 31, 31 (0.50196 x 63 = 31.6 truncated), 0
        {"float RGBA past the range to 4_4_4_4", GL_RGBA, GL_FLOAT, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
         bytesOf({2.0f, -1.0f, 0.5f, 1.0f}), words16({0xF07F})},  // clamped first: 15, 0, 7, 15
        {"luminance-alpha bytes to BGRA bytes",
         GL_LUMINANCE_ALPHA,
         GL_UNSIGNED_BYTE,
         GL_BGRA,
         GL_UNSIGNED_BYTE,
         {10, 200},
         {10, 10, 10, 200}},
        {"red float to RGB half", GL_RED, GL_FLOAT, GL_RGB, GL_HALF_FLOAT, bytesOf({1.0f}), words16({0x3C00, 0, 0})},
        {"BGRA 8_8_8_8_REV to RGBA bytes",
         GL_BGRA,
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_RGBA,
         GL_UNSIGNED_BYTE,
         words32({0x80112233}),
         {0x11, 0x22, 0x33, 0x80}},
        {"RGB float to 10F_11F_11F", GL_RGB, GL_FLOAT, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV,
         bytesOf({1.0f, 1.0f, 1.0f}), words32({0x3C0u | 0x3C0u << 11 | 0x1E0u << 22})},
        {"RGBA integer bytes to unsigned shorts",
         GL_RGBA_INTEGER,
         GL_BYTE,
         GL_RGBA_INTEGER,
         GL_UNSIGNED_SHORT,
         {0xFF, 5, 0x80, 127},
         words16({0, 5, 0, 127})},  // signed -1 and -128 saturate at 0
        {"depth float to 24_8", GL_DEPTH_COMPONENT, GL_FLOAT, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, bytesOf({1.0f}),
         words32({0xFFFFFF00})},
        {"depth-stencil 24_8 to depth floats", GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_DEPTH_COMPONENT, GL_FLOAT,
         words32({0xFFFFFF80}), bytesOf({1.0f})},
        {"snorm bytes to floats",
         GL_RGBA,
         GL_BYTE,
         GL_RGBA,
         GL_FLOAT,
         {0x80, 0x81, 0, 127},
         bytesOf({-1.0f, -1.0f, 0.0f, 1.0f})},
        {"half NaN and infinity to floats", GL_RG, GL_HALF_FLOAT, GL_RG, GL_FLOAT, words16({0x7E00, 0xFC00}),
         words32({0x7F800001, 0xFF800000})},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(c.what);
        pixelImageReset(image);
        std::vector<uint8_t> out(c.out.size() + 4, 0xEE);
        pixelImageSetSourceStorage(gl, image, 1, 1, 1, indexOf(c.srcFormat, c.srcType), c.in.data());
        pixelImageSetDest(gl, image, indexOf(c.dstFormat, c.dstType), out.data());
        pixelImageConvertSimple(gl, image, 1);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + c.out.size()), c.out);
        EXPECT_EQ(out[c.out.size()], 0xEE) << "nothing past the pixel";
    }
    // Integer and normalised sides do not meet in an upload: nothing is
    // written.
    pixelImageReset(image);
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    pixelImageSetSourceStorage(gl, image, 1, 1, 1, indexOf(GL_RGBA_INTEGER, GL_UNSIGNED_BYTE), in);
    pixelImageSetDest(gl, image, indexOf(GL_RGBA, GL_UNSIGNED_BYTE), out);
    pixelImageConvertSimple(gl, image, 0);
    EXPECT_EQ(out[0], 0xEE);
    // ReadPixels gives the sum of the colours as luminance (a float source
    // is not clamped).
    pixelImageReset(image);
    const std::vector<uint8_t> rgba = bytesOf({0.3f, 0.6f, 0.9f, 1.0f});
    float lum = 0;
    pixelImageSetSourceStorage(gl, image, 1, 1, 1, indexOf(GL_RGBA, GL_FLOAT), rgba.data());
    pixelImageSetDest(gl, image, indexOf(GL_LUMINANCE, GL_FLOAT), &lum);
    pixelImageConvertRead(gl, image);
    EXPECT_EQ(lum, 0.3f + 0.6f + 0.9f);
}

// Swapped client elements on both roads, and images in turn.
TEST_F(PixelImageTest, SwapsAndImages) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    gl->pixelStore.unpack.swapBytes = 1;
    const std::vector<uint8_t> in = words16({0x0102, 0x0304});
    std::vector<uint8_t> out(4);
    pixelImageSetSourceClient(gl, image, 1, 1, 1, indexOf(GL_RG, GL_UNSIGNED_SHORT), in.data());
    pixelImageSetDest(gl, image, indexOf(GL_RG, GL_UNSIGNED_SHORT), out.data());
    pixelImageConvertSimple(gl, image, 1);
    EXPECT_EQ(out, words16({0x0201, 0x0403}));
    gl->pixelStore.unpack.swapBytes = 0;
    gl->pixelStore.pack.swapBytes = 1;
    pixelImageReset(image);
    pixelImageSetSourceStorage(gl, image, 1, 1, 1, indexOf(GL_RG, GL_UNSIGNED_SHORT), in.data());
    pixelImageSetDestClient(gl, image, indexOf(GL_RG, GL_UNSIGNED_SHORT), out.data());
    pixelImageConvertSimple(gl, image, 1);
    EXPECT_EQ(out, words16({0x0201, 0x0403}));
    gl->pixelStore.pack.swapBytes = 0;

    // Three images, each one image stride further on both sides.
    pixelImageReset(image);
    std::vector<uint8_t> three(3 * 2 * 2);
    for (size_t i = 0; i < three.size(); ++i) three[i] = uint8_t(i * 10);
    std::vector<uint8_t> copy(three.size() * 4);
    pixelImageSetSourceStorage(gl, image, 2, 2, 3, indexOf(GL_LUMINANCE, GL_UNSIGNED_BYTE), three.data());
    pixelImageSetDest(gl, image, indexOf(GL_RGBA, GL_UNSIGNED_BYTE), copy.data());
    pixelImageConvertSimple(gl, image, 1);
    for (size_t i = 0; i < three.size(); ++i) {
        EXPECT_EQ(copy[i * 4], three[i]) << i;
        EXPECT_EQ(copy[i * 4 + 3], 255) << i;
    }
}

// A row longer than a span runs in pieces: every pixel converts and nothing
// past the row is written.
TEST_F(PixelImageTest, RowsLongerThanASpanRunInPieces) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    // The expansion writes four floats a pixel into spanB: without pieces a
    // row this long would run past the descriptor.
    const int32_t width = kPixelSpanPixels * 4 + 77;
    std::vector<uint8_t> in(size_t(width) * 2);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7);
    std::vector<uint8_t> out(size_t(width) * 4 + 1, 0xEE);
    pixelImageSetSourceStorage(gl, image, width, 1, 1, indexOf(GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE), in.data());
    pixelImageSetDest(gl, image, indexOf(GL_RGBA, GL_UNSIGNED_BYTE), out.data());
    pixelImageConvertSimple(gl, image, 1);
    for (int32_t p = 0; p < width; p += 1013) {
        EXPECT_EQ(out[size_t(p) * 4], in[size_t(p) * 2]) << p;
        EXPECT_EQ(out[size_t(p) * 4 + 3], in[size_t(p) * 2 + 1]) << p;
    }
    EXPECT_EQ(out[size_t(width - 1) * 4 + 3], in[size_t(width - 1) * 2 + 1]);
    EXPECT_EQ(out.back(), 0xEE);
}

// Block-row padding reads only the client's image and writes only the
// real rows. A compression of client bytes steps four rows at a time (the
// unpack reads the step's four rows itself), a decompression into client
// floats writes four rows a step. The client buffers end with the last
// pixel of the last row, as GL lets them, so a read or write past them is
// a heap overflow.
TEST_F(PixelImageTest, BlockRowPaddingStaysInsideTheImages) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const FormatIndex bytes = indexOf(GL_RGBA, GL_UNSIGNED_BYTE), floats = indexOf(GL_RGBA, GL_FLOAT);
    const FormatIndex dxt5 = indexOf(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_UNSIGNED_BYTE);
    const float* ubyte = conversionTables().ubyteToFloat;
    struct Case {
        const char* what;
        int32_t rowLength, skipRows, depth;
        bool destinationBlocks;
    } cases[] = {
        // Rows of 3 pixels: the last row ends 4 bytes before a whole row.
        {"a row length past the width", 3, 0, 1, false},
        // The skipped rows are behind the first row: the image still has
        // 6 rows (8 steps of rows to read), not the 4 the image height
        // less the skipped rows counts.
        {"skipped rows", 2, 2, 1, false},
        {"three images", 3, 0, 3, false},
        {"decoded rows of three images into skipped rows", 2, 2, 3, true},
    };
    constexpr int32_t width = 2, height = 6;
    constexpr size_t blockRowBytes = 16;  // one DXT5 block per block row
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pixelImageReset(image);
        gl->pixelStore.unpack = PixelStoreRecord{};
        gl->pixelStore.pack = PixelStoreRecord{};
        gl->pixelStore.unpack.alignment = gl->pixelStore.pack.alignment = 1;
        // Source: pixel (x, y) of image i holds 40 i + 4 y + x in every byte.
        const int32_t rowLength = c.destinationBlocks ? width : c.rowLength;
        const int32_t skipRows = c.destinationBlocks ? 0 : c.skipRows;
        gl->pixelStore.unpack.rowLength = rowLength;
        gl->pixelStore.unpack.skipRows = skipRows;
        gl->pixelStore.unpack.imageHeight = c.depth > 1 ? skipRows + height : 0;
        const size_t srcStride = size_t(rowLength) * 4, srcImage = srcStride * (skipRows + height);
        const size_t srcBytes = srcImage * (c.depth - 1) + srcStride * (skipRows + height - 1) + width * 4;
        std::vector<uint8_t> src(srcBytes);
        for (int32_t i = 0; i < c.depth; ++i)
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                    memset(&src[i * srcImage + (skipRows + y) * srcStride + x * 4], 40 * i + 4 * y + x, 4);
        // Compressed: two block rows an image, tight.
        gl->pixelStore.pack.imageHeight = c.depth > 1 ? height : 0;
        std::vector<uint8_t> blocks(blockRowBytes * 2 * size_t(c.depth), 0xCD);
        pixelImageSetSourceClient(gl, image, width, height, c.depth, bytes, src.data());
        pixelImageSetDestClient(gl, image, dxt5, blocks.data());
        pixelImageConvertSimple(gl, image, 1);
        EXPECT_EQ(image->srcBlockRows, 4);
        for (size_t k = 0; k < blocks.size(); k += blockRowBytes)
            EXPECT_FALSE(blocks[k] == 0xCD && blocks[k + 1] == 0xCD) << "block row " << k / blockRowBytes;
        if (!c.destinationBlocks) continue;
        // Decoded into tight float rows under the pack state's skipped rows;
        // the block rows of each image are read from the compressed copy.
        pixelImageReset(image);
        gl->pixelStore.unpack = PixelStoreRecord{};
        gl->pixelStore.unpack.alignment = 1;
        gl->pixelStore.unpack.imageHeight = c.depth > 1 ? height : 0;
        gl->pixelStore.pack.skipRows = c.skipRows;
        gl->pixelStore.pack.imageHeight = c.skipRows + height;
        const size_t dstStride = width * 16;
        const size_t dstImage = dstStride * (c.skipRows + height);
        std::vector<float> dst(dstImage * c.depth / 4, -1.0f);
        pixelImageSetSourceClient(gl, image, width, height, c.depth, dxt5, blocks.data());
        pixelImageSetDestClient(gl, image, floats, dst.data());
        pixelImageConvertSimple(gl, image, 1);
        EXPECT_EQ(image->dstBlockRows, 4);
        for (int32_t i = 0; i < c.depth; ++i)
            for (int32_t y = 0; y < height; ++y) {
                const float* px = dst.data() + (i * dstImage + (c.skipRows + y) * dstStride) / 4;
                // Alpha: eight levels between 8-bit ends, close to exact.
                EXPECT_NEAR(px[1 * 4 + 3], ubyte[40 * i + 4 * y + 1], 2.0f / 255.0f) << "image " << i << " row " << y;
            }
        EXPECT_EQ(dst[0], -1.0f) << "the skipped rows are left alone";
    }
    gl->pixelStore.unpack = PixelStoreRecord{};
    gl->pixelStore.pack = PixelStoreRecord{};
    gl->pixelStore.unpack.alignment = gl->pixelStore.pack.alignment = 4;
}

// The convolution runners: delay steps run the stages up to the filter's
// and write nothing, extra steps start at it with no source row read; the
// spans alternate and the last stage called writes the destination row.
struct StageCall {
    int32_t row, stage;
    char input, output;  // 'S' source row, 'A' spanA, 'B' spanB, 'D' destination row

    bool operator==(const StageCall& o) const {
        return row == o.row && stage == o.stage && input == o.input && output == o.output;
    }
};
std::ostream& operator<<(std::ostream& os, const StageCall& c) {
    return os << "{row " << c.row << ", stage " << c.stage << ", " << c.input << " -> " << c.output << "}";
}
std::vector<StageCall> stageCalls;
const uint8_t* convolveSource;
uint8_t* convolveDest;

char spanName(const PixelImage* image, const void* p) {
    if (p == image->spanA) return 'A';
    if (p == image->spanB) return 'B';
    const auto* b = static_cast<const uint8_t*>(p);
    if (b >= convolveSource && b < convolveSource + 4) return 'S';
    if (b >= convolveDest && b < convolveDest + 4) return 'D';
    return '?';
}

template <int Stage>
void recordStage(GLContext*, PixelImage* image, const void* input, void* output) {
    stageCalls.push_back({image->convRow, Stage, spanName(image, input), spanName(image, output)});
    if (Stage == 1) image->width = 99;  // a stage may change the width; each step starts from the entry's
    EXPECT_NE(image->convBuffers, nullptr);
}

TEST_F(PixelImageTest, ConvolutionRunnersDelayAndDrain) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint8_t src[4], dst[4];
    for (const bool span : {false, true}) {
        SCOPED_TRACE(span ? "read-back kinds" : "texture kinds");
        pixelImageReset(image);
        image->width = 1;
        image->height = 2;
        image->pixelsPerCall = 1;
        image->stageCount = 3;
        image->stages[0] = recordStage<0>;
        image->stages[1] = recordStage<1>;
        image->stages[2] = recordStage<2>;
        image->convStageIndex = 1;
        image->convDelayRows = 1;
        image->convExtraRows = 1;
        image->srcRowStride = 1;
        image->dstRowStride = 1;
        // Rows are one byte apart: S and D name any row of the source and
        // destination.
        convolveSource = src;
        convolveDest = dst;
        image->srcRow = src;
        image->dstRow = dst;
        stageCalls.clear();
        (span ? pixelRowsConvolveSpan : pixelRowsConvolve)(gl, image);
        const std::vector<StageCall> expected = {
            {0, 0, 'S', 'A'}, {0, 1, 'A', 'D'},                    // delay: up to the filter, into dstRow
            {1, 0, 'S', 'A'}, {1, 1, 'A', 'B'}, {1, 2, 'B', 'D'},  // the second source row, written
            {2, 1, 'A', 'B'}, {2, 2, 'B', 'D'},                    // extra: from the filter, on spanA
        };
        EXPECT_EQ(stageCalls, expected);
        EXPECT_EQ(image->width, 1);
        EXPECT_EQ(image->dstRow, dst + 2) << "only the rows after the delay advance the destination";
        EXPECT_EQ(image->srcRow, src + 2);
        EXPECT_EQ(image->srcY, span ? 3.0f : 0.0f);
        EXPECT_EQ(image->convBuffers, nullptr) << "the row buffers live for one run";
    }
    // Without the row buffers nothing runs and the error is recorded.
    glTakeError(gl);
    stageCalls.clear();
    image->srcRow = src;
    vantaCallocFailAt(1);
    pixelRowsConvolve(gl, image);
    vantaCallocFailAt(0);
    EXPECT_TRUE(stageCalls.empty());
    EXPECT_EQ(glTakeError(gl), uint32_t(GL_OUT_OF_MEMORY));
}

// A pixel map that cannot be stored is left empty and says so: the command
// records GL_OUT_OF_MEMORY instead of passing for done.
TEST_F(PixelImageTest, PixelMapWithoutMemoryRecordsTheError) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const float three[] = {0.1f, 0.2f, 0.3f};
    for (const int32_t size : {3, 0}) {
        SCOPED_TRACE(size);
        glTakeError(gl);
        vantaCallocFailAt(1);
        EXPECT_FALSE(storePixelMapFloat(gl, GL_PIXEL_MAP_R_TO_R, size, three));
        vantaCallocFailAt(0);
        EXPECT_EQ(glTakeError(gl), uint32_t(GL_OUT_OF_MEMORY));
        EXPECT_EQ(pixelMapSize(gl, GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I), 0u);
        EXPECT_EQ(pixelMap(gl, GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I)->values, nullptr);
    }
    EXPECT_TRUE(storePixelMapFloat(gl, GL_PIXEL_MAP_R_TO_R, 3, three));
    EXPECT_EQ(glTakeError(gl), uint32_t(GL_NO_ERROR));
    EXPECT_EQ(pixelMapSize(gl, GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I), 3u);
}

// Pixel maps: sizes, the conversion of each value type, the defaults.
TEST_F(PixelImageTest, PixelMapsStoreTheirValues) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    auto values = [&](uint32_t map) {
        const PixelMap* m = pixelMap(gl, map - GL_PIXEL_MAP_I_TO_I);
        std::vector<uint32_t> v(size_t(m->size));
        if (m->size) memcpy(v.data(), m->values, v.size() * 4);
        return v;
    };
    for (uint32_t map = GL_PIXEL_MAP_I_TO_I; map <= GL_PIXEL_MAP_A_TO_A; ++map)
        EXPECT_EQ(values(map), std::vector<uint32_t>{0}) << "one entry of 0 after set-up";
    const float half[] = {-1.5f, 2.5f};
    ASSERT_TRUE(storePixelMapFloat(gl, GL_PIXEL_MAP_I_TO_I, 2, half));
    EXPECT_EQ(values(GL_PIXEL_MAP_I_TO_I), (std::vector<uint32_t>{uint32_t(-2), 3}));
    const float alpha[] = {-0.5f, 1.5f};
    ASSERT_TRUE(storePixelMapFloat(gl, GL_PIXEL_MAP_A_TO_A, 2, alpha));
    EXPECT_EQ(values(GL_PIXEL_MAP_A_TO_A), (std::vector<uint32_t>{0, 0x3F800000}));
    const uint16_t top = 65535;
    ASSERT_TRUE(storePixelMapUshort(gl, GL_PIXEL_MAP_G_TO_G, 1, &top));
    EXPECT_EQ(values(GL_PIXEL_MAP_G_TO_G), std::vector<uint32_t>{0x3F800000});
    const uint32_t all = 0xFFFFFFFF;
    ASSERT_TRUE(storePixelMapUint(gl, GL_PIXEL_MAP_S_TO_S, 1, &all));
    EXPECT_EQ(values(GL_PIXEL_MAP_S_TO_S), std::vector<uint32_t>{0xFFFFFFFF});
    const float three[] = {0.1f, 0.2f, 0.3f};
    ASSERT_TRUE(storePixelMapFloat(gl, GL_PIXEL_MAP_R_TO_R, 3, three));
    EXPECT_EQ(pixelMapSize(gl, 6), 3u);
    ASSERT_TRUE(storePixelMapFloat(gl, GL_PIXEL_MAP_R_TO_R, 0, three));
    EXPECT_EQ(values(GL_PIXEL_MAP_R_TO_R), std::vector<uint32_t>{0}) << "no entries: back to the default";
    // A map enum outside the ten.
    glTakeError(gl);
    getPixelMapStorage(gl, GL_PIXEL_MAP_A_TO_A + 1);
    EXPECT_EQ(glTakeError(gl), uint32_t(GL_INVALID_ENUM));
    freePixelMap(gl, GL_PIXEL_MAP_A_TO_A + 1);
}

// The operations after a change call the hooks in every API and mark the
// pixel state only in a compatibility context.
TEST_F(PixelImageTest, PixelStateChangesMarkOnlyCompatibilityContexts) {
    static int calls;
    for (const int api : {__DRI_API_OPENGL, __DRI_API_OPENGL_CORE}) {
        SCOPED_TRACE(api);
        GLContext* gl = makeContext(api, api == __DRI_API_OPENGL ? 3 : 4, api == __DRI_API_OPENGL ? 0 : 5);
        ASSERT_NE(gl, nullptr);
        calls = 0;
        auto count = [](GLContext*) -> intptr_t { return ++calls, 0; };
        gl->hooks.PixelStoreChanged = count;
        gl->hooks.PixelZoomChanged = count;
        gl->hooks.PixelTransferChanged = count;
        gl->hooks.PixelMapChanged = count;
        gl->swDirty.pixelBits = 0;
        implPixelStorei(gl, GL_UNPACK_ALIGNMENT, 1);
        implPixelZoom(gl, 2.0f, -1.0f);
        implPixelTransferi(gl, GL_RED_SCALE, 2);
        implPixelMapfv(gl, GL_PIXEL_MAP_R_TO_R, 0, nullptr);
        EXPECT_EQ(calls, 4);
        EXPECT_EQ(gl->state.pixelMode.zoomX, 2.0f);
        EXPECT_EQ(gl->state.pixelMode.zoomY, -1.0f);
        const bool compat = gl->api == kApiCompat;
        EXPECT_EQ(gl->swDirty.pixelBits & (PIXEL_STORE | PIXEL_TRANSFER | PIXEL_ZOOM),
                  compat ? PIXEL_STORE | PIXEL_TRANSFER | PIXEL_ZOOM : 0);
    }
}

}  // namespace
