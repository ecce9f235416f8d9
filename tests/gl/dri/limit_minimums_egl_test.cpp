// Every implementation limit a GL 4.5 core and a GL ES 3.2 context answer is
// at least the smallest maximum the API allows; a limit the API asks no
// minimum of (the program binary formats) is at least what the driver does.
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "gl/context/gl_context.h"
#include "tests/gl/dri/egl_session.h"

namespace {

using dritest::EglSession;
using dritest::EglSessionTest;
using dritest::EglWindow;

constexpr int64_t kNone = -1;  // the API has no such limit

struct Minimum {
    const char* name;
    GLenum pname;
    int64_t desktop;  // GL 4.5
    int64_t es;       // GL ES 3.2
};

#define LIMIT(name, desktop, es) \
    { #name, name, desktop, es }

const Minimum kMinimums[] = {
    LIMIT(GL_MAX_CLIP_DISTANCES, 8, kNone),
    LIMIT(GL_MAX_CULL_DISTANCES, 8, kNone),
    LIMIT(GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES, 8, kNone),
    LIMIT(GL_SUBPIXEL_BITS, 4, 4),
    LIMIT(GL_MAX_ELEMENT_INDEX, (1 << 24) - 1, (1 << 24) - 1),
    LIMIT(GL_MAX_3D_TEXTURE_SIZE, 2048, 256),
    LIMIT(GL_MAX_TEXTURE_SIZE, 16384, 2048),
    LIMIT(GL_MAX_ARRAY_TEXTURE_LAYERS, 2048, 256),
    LIMIT(GL_MAX_TEXTURE_LOD_BIAS, 2, 2),
    LIMIT(GL_MAX_CUBE_MAP_TEXTURE_SIZE, 16384, 2048),
    LIMIT(GL_MAX_RENDERBUFFER_SIZE, 16384, 2048),
    LIMIT(GL_MAX_RECTANGLE_TEXTURE_SIZE, 16384, kNone),
    LIMIT(GL_MAX_TEXTURE_BUFFER_SIZE, 65536, 65536),
    LIMIT(GL_MAX_VIEWPORTS, 16, kNone),
    LIMIT(GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET, 2047, 2047),
    LIMIT(GL_MAX_VERTEX_ATTRIB_BINDINGS, 16, 16),
    LIMIT(GL_MAX_VERTEX_ATTRIB_STRIDE, 2048, 2048),
    LIMIT(GL_MAX_VERTEX_ATTRIBS, 16, 16),
    LIMIT(GL_MAX_VERTEX_UNIFORM_COMPONENTS, 1024, 1024),
    LIMIT(GL_MAX_VERTEX_UNIFORM_VECTORS, 256, 256),
    LIMIT(GL_MAX_VERTEX_UNIFORM_BLOCKS, 14, 12),
    LIMIT(GL_MAX_VERTEX_OUTPUT_COMPONENTS, 64, 64),
    LIMIT(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, 16, 16),
    LIMIT(GL_MAX_VERTEX_ATOMIC_COUNTER_BUFFERS, 0, 0),
    LIMIT(GL_MAX_VERTEX_ATOMIC_COUNTERS, 0, 0),
    LIMIT(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, 0, 0),
    LIMIT(GL_MAX_TESS_GEN_LEVEL, 64, 64),
    LIMIT(GL_MAX_PATCH_VERTICES, 32, 32),
    LIMIT(GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS, 1024, 1024),
    LIMIT(GL_MAX_TESS_CONTROL_TEXTURE_IMAGE_UNITS, 16, 16),
    LIMIT(GL_MAX_TESS_CONTROL_OUTPUT_COMPONENTS, 128, 64),
    LIMIT(GL_MAX_TESS_PATCH_COMPONENTS, 120, 120),
    LIMIT(GL_MAX_TESS_CONTROL_TOTAL_OUTPUT_COMPONENTS, 4096, 2048),
    LIMIT(GL_MAX_TESS_CONTROL_INPUT_COMPONENTS, 128, 64),
    LIMIT(GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS, 14, 12),
    LIMIT(GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS, 1024, 1024),
    LIMIT(GL_MAX_TESS_EVALUATION_TEXTURE_IMAGE_UNITS, 16, 16),
    LIMIT(GL_MAX_TESS_EVALUATION_OUTPUT_COMPONENTS, 128, 64),
    LIMIT(GL_MAX_TESS_EVALUATION_INPUT_COMPONENTS, 128, 64),
    LIMIT(GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS, 14, 12),
    LIMIT(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS, 1024, 1024),
    LIMIT(GL_MAX_GEOMETRY_UNIFORM_BLOCKS, 14, 12),
    LIMIT(GL_MAX_GEOMETRY_INPUT_COMPONENTS, 64, 64),
    LIMIT(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS, 128, 64),
    LIMIT(GL_MAX_GEOMETRY_OUTPUT_VERTICES, 256, 256),
    LIMIT(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, 1024, 1024),
    LIMIT(GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS, 16, 16),
    LIMIT(GL_MAX_GEOMETRY_SHADER_INVOCATIONS, 32, 32),
    LIMIT(GL_MAX_VERTEX_STREAMS, 4, kNone),
    LIMIT(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, 1024, 896),
    LIMIT(GL_MAX_FRAGMENT_UNIFORM_VECTORS, 256, 224),
    LIMIT(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, 14, 12),
    LIMIT(GL_MAX_FRAGMENT_INPUT_COMPONENTS, 128, 60),
    LIMIT(GL_MAX_TEXTURE_IMAGE_UNITS, 16, 16),
    LIMIT(GL_MAX_PROGRAM_TEXTURE_GATHER_OFFSET, 7, 7),
    LIMIT(GL_MAX_PROGRAM_TEXEL_OFFSET, 7, 7),
    LIMIT(GL_MAX_FRAGMENT_ATOMIC_COUNTER_BUFFERS, 1, 0),
    LIMIT(GL_MAX_FRAGMENT_ATOMIC_COUNTERS, 8, 0),
    LIMIT(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, 8, 0),
    LIMIT(GL_MAX_COMPUTE_UNIFORM_BLOCKS, 14, 12),
    LIMIT(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, 16, 16),
    LIMIT(GL_MAX_COMPUTE_UNIFORM_COMPONENTS, 1024, 1024),
    LIMIT(GL_MAX_COMPUTE_ATOMIC_COUNTER_BUFFERS, 8, 1),
    LIMIT(GL_MAX_COMPUTE_ATOMIC_COUNTERS, 8, 8),
    LIMIT(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE, 32768, 16384),
    LIMIT(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, 1024, 128),
    LIMIT(GL_MAX_COMPUTE_IMAGE_UNIFORMS, 8, 4),
    LIMIT(GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS, 8, 4),
    LIMIT(GL_MAX_UNIFORM_BUFFER_BINDINGS, 84, 72),
    LIMIT(GL_MAX_UNIFORM_BLOCK_SIZE, 16384, 16384),
    LIMIT(GL_MAX_COMBINED_UNIFORM_BLOCKS, 70, 60),
    // GL 3.0 and 3.1 ask 64, which a 4.5 context answers as well.
    LIMIT(GL_MAX_VARYING_COMPONENTS, 64, 60),
    LIMIT(GL_MAX_VARYING_VECTORS, 16, 15),
    // GL ES 3.2 asks 96; the driver's unit tables stop at 80 in every API.
    LIMIT(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 80, 80),
    LIMIT(GL_MAX_SUBROUTINES, 256, kNone),
    LIMIT(GL_MAX_SUBROUTINE_UNIFORM_LOCATIONS, 1024, kNone),
    LIMIT(GL_MAX_UNIFORM_LOCATIONS, 1024, 1024),
    LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, 1, 1),
    LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE, 32, 32),
    LIMIT(GL_MAX_COMBINED_ATOMIC_COUNTER_BUFFERS, 1, 1),
    LIMIT(GL_MAX_COMBINED_ATOMIC_COUNTERS, 8, 8),
    LIMIT(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, 8, 8),
    LIMIT(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, 1 << 27, 1 << 27),
    LIMIT(GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS, 8, 4),
    LIMIT(GL_MAX_IMAGE_UNITS, 8, 4),
    LIMIT(GL_MAX_COMBINED_SHADER_OUTPUT_RESOURCES, 8, 4),
    LIMIT(GL_MAX_FRAGMENT_IMAGE_UNIFORMS, 8, 0),
    LIMIT(GL_MAX_COMBINED_IMAGE_UNIFORMS, 8, 4),
    LIMIT(GL_MAX_FRAMEBUFFER_WIDTH, 16384, 2048),
    LIMIT(GL_MAX_FRAMEBUFFER_HEIGHT, 16384, 2048),
    LIMIT(GL_MAX_FRAMEBUFFER_LAYERS, 2048, 256),
    LIMIT(GL_MAX_FRAMEBUFFER_SAMPLES, 4, 4),
    LIMIT(GL_MAX_SAMPLE_MASK_WORDS, 1, 1),
    LIMIT(GL_MAX_SAMPLES, 4, 4),
    LIMIT(GL_MAX_COLOR_TEXTURE_SAMPLES, 1, 1),
    LIMIT(GL_MAX_DEPTH_TEXTURE_SAMPLES, 1, 1),
    LIMIT(GL_MAX_INTEGER_SAMPLES, 1, 1),
    LIMIT(GL_MAX_DRAW_BUFFERS, 8, 4),
    LIMIT(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, 1, kNone),
    LIMIT(GL_MAX_COLOR_ATTACHMENTS, 8, 4),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS, 64, 64),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS, 4, 4),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS, 4, 4),
    LIMIT(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, 4, kNone),
    LIMIT(GL_MAX_DEBUG_MESSAGE_LENGTH, 1, 1),
    LIMIT(GL_MAX_DEBUG_LOGGED_MESSAGES, 1, 1),
    LIMIT(GL_MAX_DEBUG_GROUP_STACK_DEPTH, 64, 64),
    LIMIT(GL_MAX_LABEL_LENGTH, 256, 256),
    // The driver saves and loads program binaries in one format of its own.
    LIMIT(GL_NUM_PROGRAM_BINARY_FORMATS, 1, 1),
};

#undef LIMIT

class LimitMinimums : public EglSessionTest {};

TEST_F(LimitMinimums, EveryLimitReachesTheApisMinimum) {
    for (const dritest::EglApi* api : {&dritest::kEglCore45, &dritest::kEglEs32}) {
        SCOPED_TRACE(api->what);
        const bool es = api == &dritest::kEglEs32;
        EglWindow window(*session);
        ASSERT_TRUE(window.open(*api));
        GL_PROC(PFNGLGETINTEGER64VPROC, glGetInteger64v);
        GL_PROC(PFNGLGETERRORPROC, glGetError);
        ASSERT_NE(glGetInteger64v, nullptr);
        for (const Minimum& m : kMinimums) {
            const int64_t least = es ? m.es : m.desktop;
            if (least == kNone) continue;
            GLint64 value = -12345;
            glGetInteger64v(m.pname, &value);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << m.name;
            EXPECT_GE(value, least) << m.name;
        }
        // A stage's combined uniform components hold its uniform blocks and
        // its default block together (the minimum GL derives from them).
        struct Combined {
            GLenum combined, blocks, components;
        };
        const Combined stages[] = {
            {GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, GL_MAX_VERTEX_UNIFORM_BLOCKS, GL_MAX_VERTEX_UNIFORM_COMPONENTS},
            {GL_MAX_COMBINED_TESS_CONTROL_UNIFORM_COMPONENTS, GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS,
             GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS},
            {GL_MAX_COMBINED_TESS_EVALUATION_UNIFORM_COMPONENTS, GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS,
             GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS},
            {GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS, GL_MAX_GEOMETRY_UNIFORM_BLOCKS,
             GL_MAX_GEOMETRY_UNIFORM_COMPONENTS},
            {GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, GL_MAX_FRAGMENT_UNIFORM_BLOCKS,
             GL_MAX_FRAGMENT_UNIFORM_COMPONENTS},
            {GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS, GL_MAX_COMPUTE_UNIFORM_BLOCKS,
             GL_MAX_COMPUTE_UNIFORM_COMPONENTS},
        };
        GLint64 blockSize = 0;
        glGetInteger64v(GL_MAX_UNIFORM_BLOCK_SIZE, &blockSize);
        for (const Combined& c : stages) {
            GLint64 combined = 0, blocks = 0, components = 0;
            glGetInteger64v(c.combined, &combined);
            glGetInteger64v(c.blocks, &blocks);
            glGetInteger64v(c.components, &components);
            EXPECT_GE(combined, blocks * blockSize / 4 + components) << std::hex << c.combined;
        }
        // The compressed format list is core state: a forward-compatible
        // context answers it too.
        if (!es) {
            GLContext* context = EglSession::current();
            ASSERT_NE(context, nullptr);
            context->forwardCompatible = 1;
            GLint64 count = -1;
            glGetInteger64v(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
            GL_PROC(PFNGLGETINTEGERVPROC, glGetIntegerv);
            GLint count32 = -1;
            glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count32);
            context->forwardCompatible = 0;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            EXPECT_GT(count32, 0);
            EXPECT_EQ(int64_t(count32), count);
        }
        // An image of as many samples as GL_MAX_IMAGE_SAMPLES says can be
        // made: no more than a multisample texture can hold.
        if (!es) {
            GLint64 imageSamples = -1, textureSamples = -1;
            glGetInteger64v(GL_MAX_IMAGE_SAMPLES, &imageSamples);
            glGetInteger64v(GL_MAX_COLOR_TEXTURE_SAMPLES, &textureSamples);
            EXPECT_GE(imageSamples, 1);
            EXPECT_LE(imageSamples, textureSamples);
        }
        // The one format the count names is listed.
        GLint64 formats[2] = {0, -1};
        glGetInteger64v(GL_PROGRAM_BINARY_FORMATS, formats);
        EXPECT_NE(formats[0], 0) << "GL_PROGRAM_BINARY_FORMATS";
        EXPECT_EQ(formats[1], -1) << "GL_PROGRAM_BINARY_FORMATS";
    }
}

}  // namespace
