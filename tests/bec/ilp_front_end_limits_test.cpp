// What the front end refuses because of a stream's shape rather than memory:
// more functions than a program may have, and call graphs too large to walk.
#include <vector>

#include <gtest/gtest.h>

#include "token_streams.h"
#include "translate_fixture.h"

namespace {

using namespace bectest;
using namespace tokens;

std::vector<uint32_t> ins(uint32_t published, std::vector<uint32_t> rest) {
    std::vector<uint32_t> out{sm4Op(published, uint32_t(rest.size() + 1))};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

constexpr uint32_t kLabelOp = 44, kCallOp = 4, kRetOp = 62;
const uint32_t kLabelOperand = sm4Operand(0, 0, 0, 10, 1);

struct Body {
    std::vector<uint32_t> words;
    void add(const std::vector<uint32_t>& v) { words.insert(words.end(), v.begin(), v.end()); }
    void label(uint32_t n) { add(ins(kLabelOp, {kLabelOperand, n})); }
    void call(uint32_t n) { add(ins(kCallOp, {kLabelOperand, n})); }
    void ret() { add(ins(kRetOp, {})); }
};

TEST(IlpFrontEndLimits, StreamsOfTheWrongShapeAreRefusedAsInvalid) {
    // 5,000 subroutines: more functions than a program may have.
    Body many;
    many.ret();
    for (uint32_t k = 1; k <= 5000; ++k) {
        many.label(k);
        many.ret();
    }
    // 24 functions that each call the next twice: 2^24 call paths.
    Body paths;
    paths.call(1);
    paths.call(1);
    paths.ret();
    for (uint32_t k = 1; k <= 24; ++k) {
        paths.label(k);
        if (k < 24) {
            paths.call(k + 1);
            paths.call(k + 1);
        }
        paths.ret();
    }
    for (const Body* b : {&many, &paths}) {
        Translated t(sm4Program(sm4Version(kSm4Pixel, 4, 0), b->words));
        EXPECT_EQ(t.status, SCM_E_INVALIDARG);
    }
    EXPECT_EQ(outstanding(), 0u);
}

TEST(IlpFrontEndLimits, TooManyFunctionsAreRefusedBeforeTheBlockHeap) {
    // 60 KB of labels: refused from the label count alone, so no block heap
    // is asked for (sized for it, it would take far more than the stream).
    Body labels;
    labels.ret();
    for (uint32_t k = 1; k <= 5000; ++k) labels.label(k);
    Translated t(sm4Program(sm4Version(kSm4Pixel, 4, 0), labels.words));
    EXPECT_EQ(t.status, SCM_E_INVALIDARG);
    EXPECT_LT(t.largestAllocation, 1u << 20);
    EXPECT_EQ(outstanding(), 0u);
}

}  // namespace
