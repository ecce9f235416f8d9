// A GL sequence run on llvmpipe and on the built driver in the same test:
// the sequence records the error of each call and the values it reads, and
// both runs must record the same numbers. Each recorded number keeps the
// source line that recorded it, so a difference names its call.
#pragma once

#include <GL/gl.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/gl/dri/egl_session.h"
#include "tests/gl/dri/llvmpipe_peer.h"

namespace dritest {

// The source line of each value the running sequence records.
inline std::vector<int>& recordedLines() {
    static std::vector<int> lines;
    return lines;
}

// Records the error of the call just made, or a value read. Where this
// driver follows a rule llvmpipe does not share, `rule` and `ruleValue`
// check the rule's answer here and record nothing on llvmpipe (whose error
// is cleared).
struct PeerRecorder {
    GLenum (*getError)();
    PeerValues& out;
    bool onPeer = isPeer();
    void error(int line = __builtin_LINE()) { value(double(getError()), line); }
    void value(double v, int line = __builtin_LINE()) {
        out.push_back(v);
        recordedLines().push_back(line);
    }
    void rule(GLenum expected, int line = __builtin_LINE()) {
        const GLenum got = getError();
        if (!onPeer) {
            EXPECT_EQ(got, expected) << "line " << line;
        }
    }
    void ruleValue(double got, double expected, int line = __builtin_LINE()) {
        if (!onPeer) {
            EXPECT_EQ(got, expected) << "line " << line;
        }
    }
    static bool isPeer() {
        const auto getString = glProcOf<const GLubyte* (*)(GLenum)>("glGetString");
        const GLubyte* renderer = getString ? getString(GL_RENDERER) : nullptr;
        return renderer && strstr(reinterpret_cast<const char*>(renderer), "llvmpipe");
    }
};

class PeerSequenceTest : public EglSessionTest {
protected:
    // Runs the sequence on llvmpipe, then in a compatibility context here
    // (changed by `prepare` first, when given); every recorded number must
    // agree.
    void compareWithLlvmpipe(void (*sequence)(PeerValues&), void (*prepare)(GLContext*) = nullptr) {
        PeerValues expected;
        std::string why;
        ASSERT_TRUE(runOnLlvmpipe(sequence, &expected, &why)) << why;
        ASSERT_TRUE(session->makeCurrent(kEglCompat));
        if (prepare) {
            GLContext* context = EglSession::current();
            ASSERT_NE(context, nullptr);
            prepare(context);
        }
        PeerValues got;
        recordedLines().clear();
        sequence(got);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t at = 0; at < got.size(); ++at) EXPECT_EQ(got[at], expected[at]) << "line " << recordedLines()[at];
    }
};

}  // namespace dritest
