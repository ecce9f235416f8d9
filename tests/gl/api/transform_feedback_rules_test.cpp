// The begin rule on the outputs of the program feeding transform feedback:
// every captured output's binding index needs a buffer in the current
// object, whether the capture list comes from the shaders or from
// glTransformFeedbackVaryings. Made on records, since no program here links
// with captured outputs.
#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include "gl/api/transform_feedback_rules.h"
#include "gl/context/gl_error.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_object.h"

namespace {

TEST(TransformFeedbackRules, EveryCapturedOutputNeedsItsBuffer) {
    LinkedXfbEntry entries[2] = {{0, 0, 0, -1}, {1, 1, 0, -1}};
    uint32_t varyingToEntry[2] = {1, 0};
    struct Case {
        const char* what;
        bool fromShader;
        uint32_t outputs;
        uint32_t boundMask;  // binding indices holding a buffer
        uint32_t error;
    };
    const Case cases[] = {
        {"shader outputs, both buffers", true, 2, 0x3, 0},
        {"shader outputs, only binding 0", true, 2, 0x1, kGLInvalidOperation},
        {"shader output on binding 0 only", true, 1, 0x1, 0},
        {"varyings, only binding 1", false, 1, 0x2, 0},
        {"varyings, only binding 0", false, 1, 0x1, kGLInvalidOperation},
        {"no outputs", true, 0, 0x3, kGLInvalidOperation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramLinkInfo info{};
        info.xfbFromShader = c.fromShader;
        info.xfbEntries = entries;
        if (c.fromShader) {
            info.xfbShaderVaryingCount = c.outputs;
        } else {
            info.xfbVaryingCount = c.outputs;
            info.xfbLinkedVaryingCount = c.outputs;
            info.xfbVaryingEntryMap = varyingToEntry;
        }
        ProgramObject program{};
        program.linkInfo = &info;
        TransformFeedbackObject current{};
        for (uint32_t i = 0; i < 2; ++i)
            if (c.boundMask & (1u << i)) current.bindings[i].name = 5 + i;
        EXPECT_EQ(transformFeedbackBeginError(GL_TRIANGLES, &current, &program), c.error);
    }
    // The mode and the object are checked before the program.
    TransformFeedbackObject active{};
    active.head.state = kXfbActive;
    EXPECT_EQ(transformFeedbackBeginError(GL_LINE_LOOP, &active, nullptr), uint32_t(kGLInvalidEnum));
    EXPECT_EQ(transformFeedbackBeginError(GL_POINTS, &active, nullptr), uint32_t(kGLInvalidOperation));
    // Resume: active and paused, and the program it began with.
    ProgramObject other{};
    active.head.state = kXfbActive | kXfbPaused;
    active.program = &other;
    EXPECT_TRUE(transformFeedbackMayResume(&active, &other));
    EXPECT_FALSE(transformFeedbackMayResume(&active, nullptr));
    active.head.state = kXfbActive;
    EXPECT_FALSE(transformFeedbackMayResume(&active, &other));
}

}  // namespace
