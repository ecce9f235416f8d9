// A program's transform-feedback capture list and the count of the objects
// capturing with it.
#include "gl/shader/program_xfb_varyings.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/objects/transform_feedback_object.h"
#include "gl/shader/shader_object.h"
#include "gl/shader/transform_feedback_object.h"

void programCaptureUse(ProgramObject* program, bool active) {
    ProgramLinkInfo* info = program ? program->linkInfo : nullptr;
    if (!info) return;
    if (active)
        ++info->xfbActiveCount;
    else if (info->xfbActiveCount)
        --info->xfbActiveCount;
}

namespace {

// The components a "gl_SkipComponents1" .. "gl_SkipComponents4" marker
// skips, else 0.
int skipMarkerComponents(const char* name) {
    static constexpr char kPrefix[] = "gl_SkipComponents";
    if (strncmp(name, kPrefix, sizeof kPrefix - 1) != 0) return 0;
    const char* digit = name + sizeof kPrefix - 1;
    return digit[0] >= '1' && digit[0] <= '4' && digit[1] == '\0' ? digit[0] - '0' : 0;
}

bool isNextBufferMarker(const char* name) { return strcmp(name, "gl_NextBuffer") == 0; }

void freeNames(char** names, int32_t count) {
    for (int32_t i = 0; names && i < count; ++i) free(names[i]);
    free(names);
}

}  // namespace

void implTransformFeedbackVaryings(GLContext* context, uint32_t, int32_t count, const char* const* names,
                                   uint32_t bufferMode, ProgramObject* program) {
    if (!program || !program->linkInfo || count < 0 || (count > 0 && !names)) return;
    const uint32_t limit = context->limits.maxTransformFeedbackBuffers;
    const bool interleaved = bufferMode == GL_INTERLEAVED_ATTRIBS;
    auto* skips = static_cast<int32_t*>(calloc(limit ? limit : 1, sizeof(int32_t)));
    if (!skips) return glRecordErrorIn(context, kGLOutOfMemory);
    uint32_t buffer = 0;
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char* name = names[i] ? names[i] : "";
        const int skipped = skipMarkerComponents(name);
        const bool nextBuffer = isNextBufferMarker(name);
        if ((skipped || nextBuffer) && !interleaved) {
            free(skips);
            return glRecordErrorIn(context, kGLInvalidOperation);
        }
        if (nextBuffer) {
            if (buffer < limit) skips[buffer] = sum;
            ++buffer;
            sum = 0;
        } else if (skipped) {
            sum += 4 * skipped;
        } else {
            sum = 0;
        }
    }
    if (buffer >= limit) {
        free(skips);
        return glRecordErrorIn(context, kGLInvalidOperation);
    }
    skips[buffer] = sum;

    // Copies first: a copy that cannot be made leaves the program's list as
    // it was.
    auto* copies = static_cast<char**>(calloc(count ? size_t(count) : 1, sizeof(char*)));
    for (int32_t i = 0; copies && i < count; ++i) {
        copies[i] = strdup(names[i] ? names[i] : "");
        if (!copies[i]) {
            freeNames(copies, i);
            copies = nullptr;
        }
    }
    if (!copies) {
        free(skips);
        return glRecordErrorIn(context, kGLOutOfMemory);
    }
    ProgramLinkInfo* info = program->linkInfo;
    freeNames(info->xfbVaryingNames, int32_t(info->xfbVaryingCount));
    free(info->xfbSkipSizes);
    info->xfbBufferMode = bufferMode;
    info->xfbVaryingCount = uint32_t(count);
    info->xfbVaryingNames = copies;
    info->xfbSkipSizes = skips;
}
