// The bounded imaging reads of the core set (colour table, convolution and
// separable filters, histogram, minmax) through libgbm and EGL in a GL 4.5
// core context. The tables are planted in the context as the imaging
// commands leave them; each read must answer within the caller's size, with
// checks on or off: a result that does not fit writes nothing at all.
#include <GL/glcorearb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/pixel/imaging_checks.h"
#include "tests/gl/dri/egl_surface_session.h"

namespace {

using dritest::EglSession;
using dritest::SurfaceKind;

// Table formats (FormatIndex) the imaging commands give their tables.
constexpr FormatIndex kLuminance32ui = 62;
constexpr FormatIndex kRgba32ui = 161;
constexpr FormatIndex kRgb32f = 19;
constexpr FormatIndex kLuminance32f = 63;
constexpr FormatIndex kRgba32f = 165;
constexpr uint8_t kUntouched = 0xA5;
// The imaging enums the core header leaves out.
constexpr GLenum kHistogram = 0x8024;
constexpr GLenum kProxyHistogram = 0x8025;
constexpr GLenum kMinmax = 0x802E;
constexpr GLenum kColorTable = 0x80D0;
constexpr GLenum kProxyColorTable = 0x80D3;
constexpr GLenum kConvolution1D = 0x8010;
constexpr GLenum kConvolution2D = 0x8011;
constexpr GLenum kSeparable2D = 0x8012;
constexpr GLenum kTableTooLarge = 0x8031;
constexpr GLenum kAbgr = 0x8000;

using GetnTable = void (*)(GLenum, GLenum, GLenum, GLsizei, void*);
using GetnSeparable = void (*)(GLenum, GLenum, GLenum, GLsizei, void*, GLsizei, void*, void*);
using GetnCounts = void (*)(GLenum, GLboolean, GLenum, GLenum, GLsizei, void*);

struct Gl {
    GL_PROC(PFNGLGETERRORPROC, glGetError);
    GL_PROC(PFNGLPIXELSTOREIPROC, glPixelStorei);
    GL_PROC(PFNGLGENBUFFERSPROC, glGenBuffers);
    GL_PROC(PFNGLBINDBUFFERPROC, glBindBuffer);
    GL_PROC(PFNGLBUFFERDATAPROC, glBufferData);
    GL_PROC(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData);
    GL_PROC(GetnTable, glGetnColorTableARB);
    GL_PROC(GetnTable, glGetnConvolutionFilterARB);
    GL_PROC(GetnSeparable, glGetnSeparableFilterARB);
    GL_PROC(GetnCounts, glGetnHistogramARB);
    GL_PROC(GetnCounts, glGetnMinmaxARB);
};

// A client buffer with guard bytes: what a read wrote, and whether it
// stayed inside.
struct Client {
    explicit Client(size_t size) : bytes(size + 64, kUntouched) {}
    void* data() { return bytes.data(); }
    size_t written() const {
        size_t last = 0;
        for (size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] != kUntouched) last = i + 1;
        return last;
    }
    template <typename T>
    T at(size_t i) const {
        T value;
        memcpy(&value, bytes.data() + i * sizeof(T), sizeof(T));
        return value;
    }
    std::vector<uint8_t> bytes;
};

class ImagingReads : public dritest::EglMachine {
protected:
    void SetUp() override {
        dritest::EglMachine::SetUp();
        session = std::make_unique<dritest::EglSurfaceSession>(fd, SurfaceKind::Window);
        ASSERT_TRUE(session->ok());
        context = EglSession::current();
        ASSERT_NE(context, nullptr);
        gl = Gl();
    }
    void TearDown() override {
        session.reset();
        dritest::EglMachine::TearDown();
    }
    // A histogram of `width` bins in the format, counts 1, 2, 3, ...
    HistogramState& plantHistogram(FormatIndex format, uint32_t components, int32_t width) {
        HistogramState& h = context->imaging.histogram;
        free(h.counts);
        h.width = width;
        h.formatIndex = format;
        h.countsBytes = uint32_t(width) * components * 4;
        h.counts = static_cast<uint32_t*>(calloc(1, h.countsBytes));
        for (uint32_t i = 0; i < h.countsBytes / 4; ++i) h.counts[i] = i + 1;
        return h;
    }
    float* plantTable(float** values, size_t floats) {
        free(*values);
        *values = static_cast<float*>(calloc(floats, sizeof(float)));
        for (size_t i = 0; i < floats; ++i) (*values)[i] = float(i) + 0.5f;
        return *values;
    }
    void checks(bool on) { context->validateArguments = on ? 1 : 0; }

    std::unique_ptr<dritest::EglSurfaceSession> session;
    GLContext* context = nullptr;
    Gl gl;
};

TEST_F(ImagingReads, HistogramCountsFitTheCallersSizeOrAreNotWritten) {
    struct Case {
        const char* what;
        FormatIndex table;
        uint32_t components;
        GLenum format;
        GLsizei bufSize;
        GLint skipPixels;
        bool checked;
        GLenum error;
        size_t written;  // bytes
    };
    const Case cases[] = {
        {"exact", kRgba32ui, 4, GL_RGBA, 64, 0, true, GL_NO_ERROR, 64},
        {"one byte short", kRgba32ui, 4, GL_RGBA, 63, 0, true, GL_INVALID_OPERATION, 0},
        {"one byte short, unchecked", kRgba32ui, 4, GL_RGBA, 63, 0, false, GL_NO_ERROR, 0},
        {"negative size, unchecked", kRgba32ui, 4, GL_RGBA, -1, 0, false, GL_NO_ERROR, 0},
        // The counts fit, the skipped pixels in front of them do not.
        {"skipped pixels", kRgba32ui, 4, GL_RGBA, 64, 1, true, GL_INVALID_OPERATION, 0},
        {"skipped pixels, unchecked", kRgba32ui, 4, GL_RGBA, 64, 1, false, GL_NO_ERROR, 0},
        {"skipped pixels, room for them", kRgba32ui, 4, GL_RGBA, 80, 1, true, GL_NO_ERROR, 80},
        // One count a bin asked for as four: the counts' size passes the
        // entry's check, the result is four times as large.
        {"wider result", kLuminance32ui, 1, GL_RGBA, 16, 0, true, GL_INVALID_OPERATION, 0},
        {"wider result, unchecked", kLuminance32ui, 1, GL_RGBA, 16, 0, false, GL_NO_ERROR, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plantHistogram(c.table, c.components, 4);
        gl.glPixelStorei(GL_PACK_SKIP_PIXELS, c.skipPixels);
        Client client(128);
        checks(c.checked);
        gl.glGetnHistogramARB(kHistogram, GL_FALSE, c.format, GL_UNSIGNED_INT, c.bufSize, client.data());
        checks(true);
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(client.written(), c.written);
        if (c.written == 64) {
            for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(client.at<uint32_t>(i), i + 1);
        }
    }
    gl.glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
}

// The GL 4.5 names without the suffix reach the same entries as the ARB
// ones: the same refusals, the same counts written.
TEST_F(ImagingReads, UnsuffixedNamesReachTheSameEntries) {
    using dritest::glProcOf;
    const auto table = glProcOf<GetnTable>("glGetnColorTable");
    const auto filter = glProcOf<GetnTable>("glGetnConvolutionFilter");
    const auto separable = glProcOf<GetnSeparable>("glGetnSeparableFilter");
    const auto histogram = glProcOf<GetnCounts>("glGetnHistogram");
    const auto minmax = glProcOf<GetnCounts>("glGetnMinmax");
    ASSERT_TRUE(table && filter && separable && histogram && minmax);
    Client client(128);
    // A target that names nothing.
    table(0, GL_RGBA, GL_FLOAT, 64, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << "glGetnColorTable";
    filter(0, GL_RGBA, GL_FLOAT, 64, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << "glGetnConvolutionFilter";
    separable(0, GL_RGBA, GL_FLOAT, 64, client.data(), 64, client.data(), nullptr);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << "glGetnSeparableFilter";
    minmax(0, GL_FALSE, GL_RGBA, GL_FLOAT, 64, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << "glGetnMinmax";
    histogram(0, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, 64, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_ENUM)) << "glGetnHistogram";
    EXPECT_EQ(client.written(), 0u);
    // Counts come back as through the suffixed name; one byte short is
    // refused.
    plantHistogram(kRgba32ui, 4, 4);
    histogram(kHistogram, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, 63, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    EXPECT_EQ(client.written(), 0u);
    histogram(kHistogram, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, 64, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_EQ(client.written(), 64u);
    for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(client.at<uint32_t>(i), i + 1);
}

TEST_F(ImagingReads, HistogramReadsEndWithoutAState) {
    HistogramState& h = plantHistogram(kRgba32ui, 4, 2);
    Client client(64);
    // A reset clears the counts after they were read; the histogram stays.
    gl.glGetnHistogramARB(kHistogram, GL_TRUE, GL_RGBA, GL_UNSIGNED_INT, 32, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(client.at<uint32_t>(7), 8u);
    ASSERT_NE(h.counts, nullptr);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(h.counts[i], 0u);
    EXPECT_EQ(h.width, 2);

    struct Case {
        GLenum target;
        bool checked;
        GLenum error;
    };
    const Case cases[] = {
        {kProxyHistogram, true, GL_INVALID_ENUM},
        {kProxyHistogram, false, GL_NO_ERROR},  // a proxy has no counts
        {kMinmax, false, GL_NO_ERROR},          // no state at all
        {GL_TEXTURE_2D, false, GL_NO_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        Client none(64);
        checks(c.checked);
        gl.glGetnHistogramARB(c.target, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, 64, none.data());
        checks(true);
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(none.written(), 0u);
    }
    // Never defined: no counts, nothing written, nothing recorded.
    free(h.counts);
    h = HistogramState{};
    h.formatIndex = kFormatNone;
    gl.glGetnHistogramARB(kHistogram, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, 0, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ImagingReads, MinmaxIsARowOfTwoPixelsWithinTheSize) {
    MinmaxState& m = context->imaging.minmax;
    struct Case {
        const char* what;
        FormatIndex table;
        GLenum format, type;
        GLsizei bufSize;
        bool checked;
        GLenum error;
        size_t written;
    };
    const Case cases[] = {
        {"rgb as rgb floats", kRgb32f, GL_RGB, GL_FLOAT, 24, true, GL_NO_ERROR, 24},
        {"one byte short", kRgb32f, GL_RGB, GL_FLOAT, 23, true, GL_INVALID_OPERATION, 0},
        {"one byte short, unchecked", kRgb32f, GL_RGB, GL_FLOAT, 23, false, GL_NO_ERROR, 0},
        // Two values needed, eight asked for.
        {"wider result", kLuminance32f, GL_RGBA, GL_FLOAT, 8, true, GL_INVALID_OPERATION, 0},
        {"wider result, unchecked", kLuminance32f, GL_RGBA, GL_FLOAT, 8, false, GL_NO_ERROR, 0},
        {"unknown format", kRgb32f, GL_DEPTH_COMPONENT, GL_FLOAT, 64, true, GL_INVALID_ENUM, 0},
        {"packed type of another format", kRgb32f, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, 64, true, GL_INVALID_OPERATION, 0},
        {"unknown type", kRgb32f, GL_RGB, GL_DOUBLE, 64, true, GL_INVALID_ENUM, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.formatIndex = c.table;
        for (int i = 0; i < 8; ++i) m.values[i] = float(i) - 2.5f;
        Client client(64);
        checks(c.checked);
        gl.glGetnMinmaxARB(kMinmax, GL_FALSE, c.format, c.type, c.bufSize, client.data());
        checks(true);
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(client.written(), c.written);
        for (size_t i = 0; i < c.written / 4; ++i) EXPECT_EQ(client.at<float>(i), float(i) - 2.5f);
    }

    // A reset puts the start values back after the read.
    m.formatIndex = kRgb32f;
    m.values[6] = 7.0f;
    Client client(64);
    gl.glGetnMinmaxARB(kMinmax, GL_TRUE, GL_RGB, GL_FLOAT, 24, client.data());
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(client.at<float>(5), 2.5f);
    EXPECT_EQ(m.values[0], 3.4028235e38f);
    EXPECT_EQ(m.values[5], -3.4028235e38f);
    EXPECT_EQ(m.values[6], 7.0f);
    // Unchecked, another target finds no state.
    checks(false);
    gl.glGetnMinmaxARB(kHistogram, GL_TRUE, GL_RGB, GL_FLOAT, 24, client.data());
    checks(true);
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(m.values[6], 7.0f);
}

TEST_F(ImagingReads, ColorTablesAndFiltersAreBoundedByTheirBuffers) {
    ColorTable& table = context->imaging.colorTables[0];  // kColorTable
    table.width = 4;
    table.formatIndex = kRgba32f;
    plantTable(&table.values, 16);
    ConvolutionFilter& filter = context->imaging.convolutionFilters[1];  // kConvolution2D
    filter.width = 3;
    filter.height = 2;
    filter.formatIndex = kRgba32f;
    plantTable(&filter.values, 24);

    using Read = std::function<void(GLsizei, void*)>;
    struct Case {
        const char* what;
        Read read;
        GLsizei bufSize;
        bool checked;
        GLenum error;
        size_t written;
    };
    const Read colorTable = [&](GLsizei n, void* p) { gl.glGetnColorTableARB(kColorTable, GL_RGBA, GL_FLOAT, n, p); };
    const Read filter2D = [&](GLsizei n, void* p) {
        gl.glGetnConvolutionFilterARB(kConvolution2D, GL_RGBA, GL_FLOAT, n, p);
    };
    const Case cases[] = {
        {"colour table", colorTable, 64, true, GL_NO_ERROR, 64},
        {"colour table short", colorTable, 63, true, GL_INVALID_OPERATION, 0},
        {"colour table short, unchecked", colorTable, 63, false, GL_NO_ERROR, 0},
        {"proxy colour table",
         [&](GLsizei n, void* p) { gl.glGetnColorTableARB(kProxyColorTable, GL_RGBA, GL_FLOAT, n, p); }, 64, true,
         GL_INVALID_ENUM, 0},
        {"2D filter", filter2D, 96, true, GL_NO_ERROR, 96},
        {"2D filter short", filter2D, 95, true, GL_INVALID_OPERATION, 0},
        {"2D filter short, unchecked", filter2D, 95, false, GL_NO_ERROR, 0},
        {"separable target",
         [&](GLsizei n, void* p) { gl.glGetnConvolutionFilterARB(kSeparable2D, GL_RGBA, GL_FLOAT, n, p); }, 96, true,
         GL_INVALID_ENUM, 0},
        {"10F_11F_11F with RGBA",
         [&](GLsizei n, void* p) {
             gl.glGetnConvolutionFilterARB(kConvolution2D, GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV, n, p);
         },
         96, true, GL_INVALID_ENUM, 0},
        {"5_9_9_9 with RGBA",
         [&](GLsizei n, void* p) {
             gl.glGetnConvolutionFilterARB(kConvolution2D, GL_RGBA, GL_UNSIGNED_INT_5_9_9_9_REV, n, p);
         },
         96, true, GL_INVALID_OPERATION, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Client client(128);
        checks(c.checked);
        c.read(c.bufSize, client.data());
        checks(true);
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(client.written(), c.written);
        for (size_t i = 0; i < c.written / 4; ++i) EXPECT_EQ(client.at<float>(i), float(i) + 0.5f);
    }
}

TEST_F(ImagingReads, SeparableFilterPartsAreCheckedBeforeEitherIsWritten) {
    ConvolutionFilter& filter = context->imaging.convolutionFilters[2];  // kSeparable2D
    filter.width = 3;
    filter.height = 2;
    filter.formatIndex = kRgba32f;
    plantTable(&filter.values, 24);
    struct Case {
        GLsizei rowSize, columnSize;
        bool checked;
        GLenum error;
        size_t row, column;  // bytes written
    };
    const Case cases[] = {
        {48, 32, true, GL_NO_ERROR, 48, 32},
        {48, 31, true, GL_INVALID_OPERATION, 0, 0},
        {47, 32, false, GL_NO_ERROR, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rowSize << " " << c.columnSize);
        Client row(64), column(64);
        checks(c.checked);
        gl.glGetnSeparableFilterARB(kSeparable2D, GL_RGBA, GL_FLOAT, c.rowSize, row.data(), c.columnSize, column.data(),
                                    nullptr);
        checks(true);
        EXPECT_EQ(gl.glGetError(), c.error);
        EXPECT_EQ(row.written(), c.row);
        EXPECT_EQ(column.written(), c.column);
        if (c.column) {
            EXPECT_EQ(row.at<float>(0), 0.5f);
            EXPECT_EQ(column.at<float>(0), 12.5f);  // the column follows the three row texels
        }
    }
}

TEST_F(ImagingReads, APackBufferMustHoldTheResultPastItsOffset) {
    HistogramState& h = plantHistogram(kRgba32ui, 4, 2);  // 32 bytes
    GLuint buffer = 0;
    gl.glGenBuffers(1, &buffer);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    gl.glBufferData(GL_PIXEL_PACK_BUFFER, 40, nullptr, GL_STREAM_READ);
    ASSERT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    gl.glGetnHistogramARB(kHistogram, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, 32, reinterpret_cast<void*>(12));
    EXPECT_EQ(gl.glGetError(), GLenum(GL_INVALID_OPERATION));
    gl.glGetnHistogramARB(kHistogram, GL_FALSE, GL_RGBA, GL_UNSIGNED_INT, 32, reinterpret_cast<void*>(8));
    EXPECT_EQ(gl.glGetError(), GLenum(GL_NO_ERROR));
    uint32_t stored[8] = {};
    gl.glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 8, 32, stored);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(stored[i], h.counts[i]);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// The argument checks the reads share with the commands that define the
// tables.
TEST_F(ImagingReads, TableChecks) {
    struct Case {
        const char* what;
        uint32_t result, expected;
    };
    const Case cases[] = {
        {"2D filter of width 4",
         validateConvolutionFilterSize(context, kConvolution2D, 4, 3, GL_RGBA, GL_RGBA, GL_FLOAT), GL_INVALID_VALUE},
        {"separable 65535 x 1",
         validateConvolutionFilterSize(context, kSeparable2D, 65535, 1, GL_RGBA, GL_RGBA, GL_FLOAT), 0},
        {"1D height ignored", validateConvolutionFilterSize(context, kConvolution1D, 3, 99, GL_RGBA, GL_RGBA, GL_FLOAT),
         0},
        {"RGB2_EXT", validateConvolutionFilterSize(context, kConvolution1D, 3, 1, 0x804E, GL_RGBA, GL_FLOAT),
         GL_INVALID_ENUM},
        {"5_6_5 with BGR",
         validateConvolutionFilterSize(context, kConvolution1D, 3, 1, GL_RGB, GL_BGR, GL_UNSIGNED_SHORT_5_6_5), 0},
        {"colour table of width 6", validateColorTable(context, kColorTable, GL_RGBA, 6, GL_RGBA, GL_FLOAT),
         GL_INVALID_VALUE},
        {"RGB 8192 bytes", validateColorTable(context, kColorTable, GL_RGB, 8192, GL_RGB, GL_UNSIGNED_BYTE), 0},
        {"RGBA float 16384", validateColorTable(context, kProxyColorTable, GL_RGBA, 16384, GL_RGBA, GL_FLOAT),
         kTableTooLarge},
        {"5_6_5 with RGBA", validateColorTable(context, kColorTable, GL_RGB, 4, GL_RGBA, GL_UNSIGNED_SHORT_5_6_5), 0},
        {"texture target passes", validateColorTable(context, GL_TEXTURE_2D, GL_RGB, 4, GL_RGBA, GL_FLOAT), 0},
        {"minmax 10F_11F_11F with RGBA", validateImagingFormatType(GL_RGBA, GL_UNSIGNED_INT_10F_11F_11F_REV),
         GL_INVALID_OPERATION},
        {"minmax ABGR 4_4_4_4", validateImagingFormatType(kAbgr, GL_UNSIGNED_SHORT_4_4_4_4), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

}  // namespace
