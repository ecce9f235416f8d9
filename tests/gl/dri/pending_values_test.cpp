// Parked current values and write masks: what each current-value write
// marks, the commit of a parked colour and normal, the bit-by-bit commit of
// the pending mask words, and the one-time installation of the lazy draw
// entries.
#include <GL/glcorearb.h>

#include <cmath>
#include <cstring>

#include "gl/dispatch/dispatch_slots.h"
#include "gl/draw/lazy_validate_entries.h"
#include "gl/context/pending_values.h"
#include "tests/gl/dri/validation_fixture.h"
#include "gl/fixedfunc/pending_values.h"

namespace {

using validationtest::BareContext;

struct Words {
    uint32_t w[4];
};
Words floats(float x, float y, float z, float w) {
    Words r;
    const float f[4] = {x, y, z, w};
    memcpy(r.w, f, 16);
    return r;
}

TEST(PendingState, EachCurrentValueMarksItsOwnItem) {
    struct Row {
        const char* what;
        uint32_t id;
        int slot;
        uint16_t bit;  // 0: generic, no mark
        float storedW;
    };
    const Row rows[] = {
        {"colour", kAttribIdColor, 3, CURRENT_COLOR, 4.0f},
        {"normal keeps w = 1", kAttribIdNormal, 2, CURRENT_NORMAL, 1.0f},
        {"texture unit 0", kAttribIdTexCoord0, 8, CURRENT_TEX_COORD0, 4.0f},
        {"texture unit 7", kAttribIdTexCoord0 + 7, 15, uint16_t(CURRENT_TEX_COORD0 << 7), 4.0f},
        {"secondary colour keeps w = 1", kAttribIdSecondaryColor, 4, CURRENT_SECONDARY_COLOR, 1.0f},
        {"fog coordinate", kAttribIdFogCoord, 5, CURRENT_FOG_COORD, 0.0f},
        {"generic attribute 3", kAttribIdGeneric0 + 3, 19, 0, 4.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (const int32_t api : {kApiCore, kApiCompat}) {
            BareContext c(api);
            c->state.current.genericAttribKinds[3] = 7;
            const Words v = floats(1, 2, 3, 4);
            setCurrentAttrib(c.get(), v.w, r.id);
            const CurrentAttribSlot& slot = c->state.current.attribs[r.slot];
            EXPECT_EQ(slot.x, 1.0f);
            if (r.id != kAttribIdFogCoord) {
                EXPECT_EQ(slot.w, r.storedW);
            }
            EXPECT_EQ(c->hwDirty.currentBits, r.bit);
            EXPECT_EQ(c->hwDirty.groups, r.bit ? DIRTY_CURRENT_VALUES : 0u);
            // The software set follows in compatibility contexts only.
            EXPECT_EQ(c->swDirty.currentBits, api == kApiCompat ? r.bit : 0);
            if (!r.bit) {
                EXPECT_EQ(c->state.current.genericAttribKinds[3], 0);
            }
            // The same value again marks nothing.
            c.clearDirty();
            setCurrentAttrib(c.get(), v.w, r.id);
            EXPECT_EQ(c->hwDirty.currentBits, 0);
        }
    }
}

TEST(PendingState, ComparisonsFollowFloatEquality) {
    BareContext c(kApiCore);
    setCurrentAttrib(c.get(), floats(0, 0, 0, 1).w, kAttribIdColor);
    c.clearDirty();
    // -0 equals +0: nothing marked.
    setCurrentAttrib(c.get(), floats(-0.0f, 0, 0, 1).w, kAttribIdColor);
    EXPECT_EQ(c->hwDirty.currentBits, 0);
    // A NaN never equals, not even itself.
    const Words nan = floats(NAN, 0, 0, 1);
    setCurrentAttrib(c.get(), nan.w, kAttribIdColor);
    c.clearDirty();
    setCurrentAttrib(c.get(), nan.w, kAttribIdColor);
    EXPECT_EQ(c->hwDirty.currentBits, CURRENT_COLOR);
    // Units 0 and 1 in turn: both stay marked.
    c.clearDirty();
    setCurrentAttrib(c.get(), floats(1, 0, 0, 1).w, kAttribIdTexCoord0);
    setCurrentAttrib(c.get(), floats(1, 0, 0, 1).w, kAttribIdTexCoord0 + 1);
    EXPECT_EQ(c->hwDirty.currentBits, uint16_t(CURRENT_TEX_COORD0 | CURRENT_TEX_COORD0 << 1));
    // The fog coordinate compares its first component only; a normal its
    // first three.
    c.clearDirty();
    setCurrentAttrib(c.get(), floats(5, 0, 0, 0).w, kAttribIdFogCoord);
    c.clearDirty();
    setCurrentAttrib(c.get(), floats(5, 9, 9, 9).w, kAttribIdFogCoord);
    setCurrentAttrib(c.get(), floats(0, 0, 0, 9).w, kAttribIdNormal);
    EXPECT_EQ(c->hwDirty.currentBits, 0);
}

TEST(PendingState, AParkedColourIsCommittedOnceAndFeedsTheColourMaterial) {
    BareContext c(kApiCompat);
    c->state.enables.colorMaterialEnable = 1;
    c->state.lighting.colorMaterialFace = GL_FRONT;
    c->state.lighting.colorMaterialMode = GL_DIFFUSE;
    setPendingColorNormal(c.get(), floats(0.5f, 0.25f, 1, 1).w, kAttribIdColor);
    setPendingColorNormal(c.get(), floats(0, 1, 0, 7).w, kAttribIdNormal);
    EXPECT_EQ(c->pendingStateFlags, kPendingColor | kPendingNormal);
    EXPECT_EQ(c->state.current.attribs[3].x, 0.0f) << "parked, not stored";
    EXPECT_EQ(c->pendingCurrentAttribs[2].w, 1.0f);

    commitPendingCurrentState(c.get());
    EXPECT_EQ(c->pendingStateFlags, 0);
    EXPECT_EQ(c->state.current.attribs[3].x, 0.5f);
    EXPECT_EQ(c->state.current.attribs[2].y, 1.0f);
    EXPECT_EQ(c->hwDirty.currentBits, CURRENT_COLOR | CURRENT_NORMAL);
    // The front diffuse material took the colour and was marked.
    EXPECT_EQ(c->state.lighting.front.diffuse[1], 0.25f);
    EXPECT_NE(c->state.lighting.back.diffuse[1], 0.25f);
    EXPECT_EQ(c->hwDirty.lightingBits, uint32_t(LIGHTING_FRONT_DIFFUSE));

    // Nothing is left to commit: a second commit marks nothing.
    c.clearDirty();
    commitPendingCurrentState(c.get());
    EXPECT_EQ(c->hwDirty.groups, 0u);
}

TEST(PendingState, MaskWordsCommitOnlyTheBitsThatDiffer) {
    struct Row {
        const char* what;
        uint32_t maskWord;   // pending bits to set (from 0)
        uint32_t colorWord;  // pending colour mask
        uint32_t groups;
        uint16_t polygonBits;
        uint32_t fragmentTestBits;
        uint8_t lineBits;
    };
    // The state starts with everything off and every colour channel on.
    const Row rows[] = {
        {"nothing differs", 0, 0xFFFFFFFFu, 0, 0, 0, 0},
        {"offset fill", kPendingPolygonOffsetFill, 0xFFFFFFFFu, DIRTY_POLYGON, POLYGON_OFFSET_FILL, 0, 0},
        {"depth test and writes", kPendingDepthTest | kPendingDepthWrite, 0xFFFFFFFFu, DIRTY_FRAGMENT_TESTS, 0,
         FRAGMENT_DEPTH_TEST | FRAGMENT_DEPTH_WRITE_MASK, 0},
        {"stipple in effect", kPendingLineStipple, 0xFFFFFFFFu, DIRTY_LINE, 0, 0, LINE_STIPPLE_ACTIVE},
        {"alpha of draw buffer 1 off", 0, 0xFFFFFF7Fu, DIRTY_FRAGMENT_TESTS, 0, FRAGMENT_COLOR_WRITE_MASKS, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BareContext c(kApiCore);
        memset(c->state.colorBuffer.colorWriteMask, 1, sizeof c->state.colorBuffer.colorWriteMask);
        WriteMaskState& w = c->state.writeMasks;
        w.committedColorMaskWord = 0xFFFFFFFFu;
        w.pendingColorMaskWord = 0xFFFFFFFFu;
        setPendingWriteMaskBits(c.get(), 1, r.maskWord);
        setPendingColorMaskBits(c.get(), 0, ~r.colorWord);
        updatePendingMaskFlags(c.get(), kPendingMaskWord);
        updatePendingMaskFlags(c.get(), kPendingColorMaskWord);
        EXPECT_EQ(c->pendingStateFlags & kPendingMaskWord, r.maskWord ? kPendingMaskWord : 0);
        commitPendingCurrentState(c.get());
        EXPECT_EQ(c->pendingStateFlags, 0);
        EXPECT_EQ(c->hwDirty.groups, r.groups);
        EXPECT_EQ(c->hwDirty.polygonBits, r.polygonBits);
        EXPECT_EQ(c->hwDirty.fragmentTestBits, r.fragmentTestBits);
        EXPECT_EQ(c->hwDirty.lineBits, r.lineBits);
        EXPECT_EQ(w.committedMaskWord, r.maskWord);
        EXPECT_EQ(c->state.colorBuffer.colorWriteMask[1][3], r.colorWord == 0xFFFFFFFFu ? 1 : 0);
    }
}

TEST(PendingState, AMaskSetBackBeforeTheCommitLeavesNothingPending) {
    BareContext c(kApiCore);
    WriteMaskState& w = c->state.writeMasks;
    w.committedColorMaskWord = w.pendingColorMaskWord = 0xFFFFFFFFu;
    setPendingColorMaskBits(c.get(), 0, 0xF);
    updatePendingMaskFlags(c.get(), kPendingColorMaskWord);
    EXPECT_EQ(c->pendingStateFlags, kPendingColorMaskWord);
    setPendingColorMaskBits(c.get(), 1, 0xF);
    updatePendingMaskFlags(c.get(), kPendingColorMaskWord);
    EXPECT_EQ(c->pendingStateFlags, 0);
    // Other values of `which` leave the flags alone.
    c->pendingStateFlags = kPendingNormal;
    updatePendingMaskFlags(c.get(), 2);
    EXPECT_EQ(c->pendingStateFlags, kPendingNormal);
}

TEST(PendingState, LazyDrawEntriesAreInstalledOnceInTheFixedFunctionApis) {
    for (const int32_t api : {kApiCore, kApiCompat, kApiGles1, kApiGles2}) {
        SCOPED_TRACE(api);
        BareContext c(api);
        const bool installs = api == kApiCompat || api == kApiGles1;
        armLazyDrawValidation(c.get());
        EXPECT_EQ(c->drawPathsStale, 1);
        ContextDispatch& d = c->dispatch;
        const auto entry = [](auto f) { return reinterpret_cast<DispatchEntry>(f); };
        const DispatchEntry expected = installs ? entry(lazyValidateDrawArrays) : nullptr;
        EXPECT_EQ(d.dispatchCompat.slots[glslot::glDrawArrays], expected);
        EXPECT_EQ(d.dispatchBegin.slots[glslot::glArrayElement], installs ? entry(lazyValidateArrayElement) : nullptr);
        EXPECT_EQ(d.dispatchReplay.slots[glslot::glArrayElement], installs ? entry(lazyValidateArrayElement) : nullptr);
        EXPECT_EQ(d.dispatchCompat.slots[glslot::glDrawElementsInstancedBaseVertex],
                  installs ? entry(lazyValidateDrawElementsInstancedBaseVertex) : nullptr);
        // Only the compatibility copy gets the draws.
        EXPECT_EQ(d.dispatchBegin.slots[glslot::glDrawArrays], nullptr);
        // Armed already: a second call installs nothing.
        d.dispatchCompat.slots[glslot::glDrawArrays] = nullptr;
        armLazyDrawValidation(c.get());
        EXPECT_EQ(d.dispatchCompat.slots[glslot::glDrawArrays], nullptr);
    }
}

}  // namespace
