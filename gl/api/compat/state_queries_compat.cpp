// The compatibility profile's glGetString: the device's strings, the ARB
// program error string and, unlike the core profile, the context's
// extension string, which the driver option bit 0x20 shortens in place to
// its first 160 characters and "..." for applications that copy it into a
// fixed buffer.
#include <cstring>

#include "gl/api/core/entry_frame.h"
#include "gl/api/state_query_entries.h"
#include "gl/context/gl_device.h"
#include "gl/context/hook_calls.h"

namespace {

constexpr uint64_t kShortExtensionString = 0x20;
constexpr size_t kShortenedLength = 160;

}  // namespace

const char* answerExtensionString(GLContext* context) {
    char* text = const_cast<char*>(context->limits.extensions);
    if (!text) return "";
    if ((hookGetDriverFlags(context) & kShortExtensionString) && strlen(text) >= kShortenedLength + 3)
        memcpy(text + kShortenedLength, "...", 4);
    return text;
}

GLubyte const* glGetString_compat_body(GLContext* context, GLenum name) {
    if (context->beginEnd == kBeginEndInside) return refuseWith<const GLubyte*>(context, kGLInvalidOperation);
    if (name == GL_EXTENSIONS) return reinterpret_cast<const GLubyte*>(answerExtensionString(context));
    // The other names answer as in the core profile; an unknown one is
    // refused whether or not the context checks arguments.
    return glGetString_core_body(context, name);
}
