// glGetInternalformativ in a core context of the linked driver: the answers
// gathered in a scratch of the caller's size come back narrowed, a size of 0
// or below writes nothing (a negative one is refused), and without memory
// for the scratch the query records GL_OUT_OF_MEMORY and writes nothing.
#include <GL/glcorearb.h>

#include "gl/context/gl_context.h"
#include "tests/gl/api/core_context_fixture.h"
#include "tests/gl/api/recording_compiler.h"

namespace {

// The hardware layer's sample counts of every format, largest first.
void sampleCounts(GLContext*, uint32_t, uint32_t, uint32_t pname, int32_t count, int64_t* results) {
    const int64_t counts[] = {8, 4, 2};
    for (int32_t i = 0; pname == GL_SAMPLES && i < count && i < 3; ++i) results[i] = counts[i];
    if (pname == GL_NUM_SAMPLE_COUNTS && count > 0) results[0] = 3;
}

class InternalformatQuery : public apitest::CoreContextTest {};

TEST_F(InternalformatQuery, AnswersWithinTheCallersSize) {
    gl->hooks.GetInternalformat = sampleCounts;
    auto query = proc<PFNGLGETINTERNALFORMATIVPROC>("glGetInternalformativ");
    ASSERT_NE(query, nullptr);

    struct Case {
        const char* what;
        GLsizei count;
        size_t failBytes;  // the scratch allocation of this size fails
        GLenum error;
        std::vector<GLint> written;  // the first four values afterwards
    };
    const Case cases[] = {
        {"two of three", 2, 0, GL_NO_ERROR, {8, 4, -1, -1}},
        {"more room than answers", 4, 0, GL_NO_ERROR, {8, 4, 2, -1}},
        {"size 0", 0, 0, GL_NO_ERROR, {-1, -1, -1, -1}},
        {"negative size", -1, 0, GL_INVALID_VALUE, {-1, -1, -1, -1}},
        {"no memory for the scratch", 3, 3 * sizeof(int64_t), GL_OUT_OF_MEMORY, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLint values[4] = {-1, -1, -1, -1};
        apitest::g_failCallocBytes = c.failBytes;
        query(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, c.count, values);
        EXPECT_EQ(apitest::g_failCallocBytes, 0u) << "the scratch was asked for";
        apitest::g_failCallocBytes = 0;
        EXPECT_EQ(takeError(), c.error);
        EXPECT_EQ(std::vector<GLint>(values, values + 4), c.written);
    }
}

// A size far past the answer into an array that holds just the answer:
// only the answered cells are written (AddressSanitizer reports any write
// past the array).
TEST_F(InternalformatQuery, ALargeSizeWritesOnlyTheAnswer) {
    gl->hooks.GetInternalformat = sampleCounts;
    auto query = proc<PFNGLGETINTERNALFORMATIVPROC>("glGetInternalformativ");
    ASSERT_NE(query, nullptr);
    GLint one = -1;
    query(GL_RENDERBUFFER, GL_RGBA8, GL_NUM_SAMPLE_COUNTS, 64, &one);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(one, 3);
    GLint three[3] = {-1, -1, -1};
    query(GL_RENDERBUFFER, GL_RGBA8, GL_SAMPLES, 64, three);
    EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(std::vector<GLint>(three, three + 3), (std::vector<GLint>{8, 4, 2}));
    // A query refused for its pname (a value between the query's) writes
    // nothing.
    query(GL_RENDERBUFFER, GL_RGBA8, 0x82AB, 64, &one);
    EXPECT_EQ(takeError(), GLenum(GL_INVALID_ENUM));
    EXPECT_EQ(one, 3);
}

// The answers beyond the sample counts come from the format's description
// and the context's limits; a format that makes no image of the target
// answers false, zero or GL_NONE, and has no sample counts.
TEST_F(InternalformatQuery, FormatAnswersAndTheUnsupportedOnes) {
    gl->hooks.GetInternalformat = sampleCounts;
    auto query = proc<PFNGLGETINTERNALFORMATI64VPROC>("glGetInternalformati64v");
    ASSERT_NE(query, nullptr);
    const GLint64 size = gl->limits.maxTextureSize, cube = gl->limits.maxCubeMapTextureSize;
    const struct {
        GLenum target, format, pname;
        GLint64 answer;
    } kCases[] = {
        {GL_TEXTURE_2D, GL_RGBA8, GL_INTERNALFORMAT_SUPPORTED, GL_TRUE},
        {GL_TEXTURE_2D, GL_RGBA8, GL_INTERNALFORMAT_PREFERRED, GL_RGBA8},
        {GL_TEXTURE_2D, GL_RGB10_A2, GL_INTERNALFORMAT_ALPHA_SIZE, 2},
        {GL_TEXTURE_2D, GL_R16F, GL_INTERNALFORMAT_RED_TYPE, GL_FLOAT},
        {GL_TEXTURE_2D, GL_SRGB8_ALPHA8, GL_COLOR_ENCODING, GL_SRGB},
        {GL_TEXTURE_2D, GL_DEPTH_COMPONENT24, GL_COLOR_ENCODING, GL_NONE},
        {GL_TEXTURE_2D, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENTS, GL_TRUE},
        {GL_TEXTURE_CUBE_MAP, GL_RGBA8, GL_MAX_COMBINED_DIMENSIONS, cube * cube * 6},
        {GL_TEXTURE_1D, GL_RGBA8, GL_MAX_HEIGHT, 0},
        {GL_TEXTURE_2D, GL_RGBA8, GL_MAX_WIDTH, size},
        {GL_TEXTURE_2D, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_TEXTURE_COMPRESSED_BLOCK_SIZE, 16},
        {GL_TEXTURE_2D, GL_R32UI, GL_SHADER_IMAGE_ATOMIC, GL_FULL_SUPPORT},
        {GL_TEXTURE_2D, GL_R32UI, GL_IMAGE_COMPATIBILITY_CLASS, GL_IMAGE_CLASS_1_X_32},
        {GL_RENDERBUFFER, GL_RGBA8, GL_TEXTURE_IMAGE_FORMAT, GL_NONE},
        // Unsupported: a pixel format, a compressed format in a volume, a
        // legacy format in a core context, a buffer texture of another.
        {GL_TEXTURE_2D, GL_RGB_INTEGER, GL_INTERNALFORMAT_SUPPORTED, GL_FALSE},
        {GL_TEXTURE_3D, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_MAX_WIDTH, 0},
        {GL_TEXTURE_2D, 0x8040 /* GL_LUMINANCE8 */, GL_INTERNALFORMAT_PREFERRED, GL_NONE},
        {GL_TEXTURE_BUFFER, GL_RGB8, GL_INTERNALFORMAT_SUPPORTED, GL_FALSE},
        {GL_RENDERBUFFER, GL_RGB_INTEGER, GL_NUM_SAMPLE_COUNTS, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.target << " " << c.format << " " << c.pname);
        GLint64 value = -1;
        query(c.target, c.format, c.pname, 1, &value);
        EXPECT_EQ(takeError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(value, c.answer);
    }
}

}  // namespace
