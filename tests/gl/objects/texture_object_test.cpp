// Texture objects and units in contexts made through the driver's records
// on a simulated screen, with recording hooks in place of the hardware
// layer's texture entries: default and proxy textures, the bind steps with
// their dirty marks and unit copies, reference counts across sharing
// contexts, deletion, priorities, the lock under two threads, and
// completeness over hand-filled level records.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "gl/context/dri_records.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/gl_error.h"
#include "gl/objects/buffer_object.h"
#include "gl/context/image_units.h"
#include "gl/objects/texture_object.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/objects/image_units.h"

#ifndef GL_TEXTURE_EXTERNAL_OES
#define GL_TEXTURE_EXTERNAL_OES 0x8D65
#endif

namespace {

struct TexHookCall {
    std::string hook;
    void* texture;
    uint32_t unit;
};

struct TexRecorder {
    std::vector<TexHookCall> calls;
    int count(const std::string& hook) const {
        int n = 0;
        for (const TexHookCall& c : calls) n += c.hook == hook;
        return n;
    }
};
TexRecorder* g_tex = nullptr;
int g_hwTexture;

int recEnsure(GLContext*, void* t) {
    static_cast<TextureObject*>(t)->hwTexture = &g_hwTexture;
    if (g_tex) g_tex->calls.push_back({"Ensure", t, 0});
    return 1;
}
void recFree(GLContext*, void* t) {
    static_cast<TextureObject*>(t)->hwTexture = nullptr;
    if (g_tex) g_tex->calls.push_back({"Free", t, 0});
}
void recReleaseTargets(GLContext*, void* t) {
    if (g_tex) g_tex->calls.push_back({"ReleaseTargets", t, 0});
}
void recUnit(GLContext*, uint32_t unit) {
    if (g_tex) g_tex->calls.push_back({"UnitChanged", nullptr, unit});
}

constexpr uint64_t kBindBits = 0x6;                       // byte 0: image contents and definition
constexpr uint64_t kParameterBits = 0x7FFFFFF0ull << 32;  // every parameter bit

class TextureObjectTest : public dritest::HarnessContexts {
protected:
    void SetUp() override {
        HarnessContexts::SetUp();
        g_tex = &rec;
    }
    void TearDown() override {
        HarnessContexts::TearDown();
        g_tex = nullptr;
    }

    GLContext* make(int api = __DRI_API_OPENGL_CORE, unsigned major = 4, unsigned minor = 5,
                    GLContext* share = nullptr) {
        GLContext* gl = makeContext(api, major, minor, share);
        if (!gl) return nullptr;
        // The default textures give their hardware records back through the
        // real hook before the recording hooks take over.
        for (TextureTargetIndex index = 0; index < kTextureTargets; ++index)
            if (TextureObject* t = defaultTexture(gl, index); t && t->hwTexture) gl->hooks.FreeTextureObject(gl, t);
        gl->hooks.EnsureTextureObject = recEnsure;
        gl->hooks.FreeTextureObject = recFree;
        gl->hooks.TextureReleaseTargets = recReleaseTargets;
        gl->hooks.TextureUnitChanged = recUnit;
        return gl;
    }
    static uint32_t gen(GLContext* gl) {
        uint32_t name = 0;
        implGenTextures(gl, 1, &name);
        return name;
    }
    static uint64_t unitBits(const StateDirtySet& set, uint32_t unit) {
        return set.textureUnitBits ? set.textureUnitBits[unit] : 0;
    }
    static bool unitMarked(const StateDirtySet& set, uint32_t unit) {
        return (set.textureUnitMask[unit / 64] >> (unit % 64)) & 1;
    }
    static void clearDirty(GLContext* gl) {
        for (StateDirtySet* set : {&gl->hwDirty, &gl->swDirty}) {
            set->groups = 0;
            set->textureUnitMask[0] = set->textureUnitMask[1] = 0;
            if (set->textureUnitBits)
                for (uint32_t u = 0; u < gl->modules.textures->unitCount; ++u) set->textureUnitBits[u] = 0;
        }
    }

    TexRecorder rec;
};

TEST_F(TextureObjectTest, TargetsNumberAndTheDefaultTexturesCarryTheirTargetsSamplers) {
    struct TargetCase {
        uint32_t target;
        TextureTargetIndex index;
    } targets[] = {
        {GL_TEXTURE_1D, 0},
        {GL_TEXTURE_2D, 1},
        {GL_TEXTURE_3D, 2},
        {GL_TEXTURE_CUBE_MAP, 3},
        {GL_TEXTURE_CUBE_MAP_POSITIVE_X, 3},
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, 3},
        {GL_TEXTURE_RECTANGLE, 4},
        {GL_TEXTURE_1D_ARRAY, 5},
        {GL_TEXTURE_2D_ARRAY, 6},
        {GL_TEXTURE_BUFFER, 7},
        {GL_TEXTURE_2D_MULTISAMPLE, 8},
        {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 9},
        {GL_TEXTURE_CUBE_MAP_ARRAY, 10},
        {GL_TEXTURE_EXTERNAL_OES, 11},
        {GL_TEXTURE_BINDING_CUBE_MAP, 12},  // a query enum, not a target
        {GL_RGBA, 12},
    };
    for (const TargetCase& c : targets) EXPECT_EQ(textureTargetToIndex(c.target), c.index) << std::hex << c.target;
    EXPECT_EQ(textureIndexToTarget(3), uint32_t(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(textureIndexToTarget(12), 0u);

    GLContext* core = make();
    GLContext* compat = make(__DRI_API_OPENGL, 4, 5);
    ASSERT_TRUE(core && compat);
    struct DefaultCase {
        TextureTargetIndex index;
        uint32_t wrapS, wrapR, minFilter, magFilter;
        uint32_t faces, levels;
    } defaults[] = {
        {kTexture2D, GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 1, 15},
        {kTextureCubeMap, GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 6, 15},
        {kTextureRectangle, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR, 1, 1},
        {kTexture2DArray, GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 2048, 15},
        {kTextureBuffer, GL_REPEAT, GL_REPEAT, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 1, 1},
        // Multisample textures start clamped to the edge, as GL reports them.
        {kTexture2DMultisample, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, 1, 1},
        {kTexture2DMultisampleArray, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, 2048, 15},
        {kTextureExternal, GL_CLAMP_TO_EDGE, GL_REPEAT, GL_LINEAR, GL_LINEAR, 1, 1},  // R keeps GL_REPEAT
    };
    const uint32_t lastUnit = core->modules.textures->unitCount - 1;
    EXPECT_EQ(core->modules.textures->unitCount, 80u);
    for (const DefaultCase& c : defaults) {
        for (TextureObject* t : {defaultTexture(core, c.index), proxyTexture(core, c.index)}) {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->head.name, 0u);
            EXPECT_EQ(t->targetIndex, c.index);
            EXPECT_EQ(t->params.glTarget, textureIndexToTarget(c.index));
            EXPECT_EQ(t->params.sampler.wrapS, c.wrapS) << c.index;
            EXPECT_EQ(t->params.sampler.wrapR, c.wrapR) << c.index;
            EXPECT_EQ(t->params.sampler.minFilter, c.minFilter) << c.index;
            EXPECT_EQ(t->params.sampler.magFilter, c.magFilter) << c.index;
            EXPECT_EQ(t->faceCount, c.faces) << c.index;
            EXPECT_EQ(t->levelCount, c.levels) << c.index;
            EXPECT_EQ(t->params.maxLevel, 1000);
            EXPECT_FLOAT_EQ(t->params.sampler.minLod, -1000.0f);
            EXPECT_EQ(t->params.hwComponentMapping, 0x3fff0u);
            EXPECT_EQ(t->refCount, 0u);
            // Every level record starts without a format.
            const TextureImage* level0 = textureImage(t, 0, 0);
            ASSERT_NE(level0, nullptr);
            EXPECT_EQ(level0->formatIndex, 22u);  // core profile
            EXPECT_EQ(level0->uploadFormatIndex, kFormatNone);
            EXPECT_EQ(level0->generation, 1);
        }
        EXPECT_EQ(boundTexture(core, 0, c.index), defaultTexture(core, c.index));
        EXPECT_EQ(boundTexture(core, lastUnit, c.index), defaultTexture(core, c.index));
        EXPECT_NE(defaultTexture(core, c.index), defaultTexture(compat, c.index));  // per context
    }
    EXPECT_EQ(defaultTexture(core, kTexture2D)->params.depthTextureMode, uint32_t(GL_RED));
    EXPECT_EQ(defaultTexture(compat, kTexture2D)->params.depthTextureMode, uint32_t(GL_LUMINANCE));
    EXPECT_EQ(textureImage(defaultTexture(compat, kTexture2D), 0, 0)->formatIndex, kFormatNone);
    EXPECT_EQ(boundTexture(core, 0, kUnitSampledSlot), nullptr);
}

TEST_F(TextureObjectTest, BindingMakesTheTextureOnceMarksTheUnitAndWritesTheUnitCopyBack) {
    GLContext* gl = make(__DRI_API_OPENGL, 4, 5);  // compatibility: both dirty sets
    ASSERT_NE(gl, nullptr);
    const uint32_t name = gen(gl);
    EXPECT_EQ(implIsTexture(gl, name), nullptr);  // generated, never bound

    clearDirty(gl);
    implBindTexture(gl, GL_TEXTURE_2D, name);
    TextureObject* t = boundTexture(gl, 0, kTexture2D);
    ASSERT_NE(t, defaultTexture(gl, kTexture2D));
    EXPECT_EQ(implIsTexture(gl, name), t);
    EXPECT_EQ(t->refCount, 1u);
    EXPECT_EQ(t->changeSerial, 1u);
    ASSERT_EQ(rec.count("Ensure"), 1);
    EXPECT_EQ(rec.calls.back().texture, t);
    for (StateDirtySet* set : {&gl->hwDirty, &gl->swDirty}) {
        EXPECT_TRUE(unitMarked(*set, 0));
        EXPECT_EQ(set->groups & DIRTY_TEXTURE_UNITS, DIRTY_TEXTURE_UNITS);
        if (set->textureUnitBits) {
            EXPECT_EQ(unitBits(*set, 0), kBindBits | kParameterBits);
        }
    }
    EXPECT_EQ(gl->drawPathsStale, 1);

    // A rebind of the recorded name does nothing at all.
    clearDirty(gl);
    implBindTexture(gl, GL_TEXTURE_2D, name);
    EXPECT_EQ(rec.count("Ensure"), 1);
    EXPECT_FALSE(unitMarked(gl->hwDirty, 0));
    // The all-ones name binds nothing.
    implBindTexture(gl, GL_TEXTURE_2D, kTextureNoBind);
    EXPECT_EQ(boundTexture(gl, 0, kTexture2D), t);

    // The name is a 2D texture for life; another target is refused and
    // nothing changes.
    implBindTexture(gl, GL_TEXTURE_3D, name);
    EXPECT_EQ(glTakeError(gl), kGLInvalidOperation);
    EXPECT_EQ(boundTexture(gl, 0, kTexture3D), defaultTexture(gl, kTexture3D));
    implBindTexture(gl, GL_RGBA, name);
    EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);

    // The setters keep the unit copy; leaving the unit writes it back into
    // the texture except the level range, which stays the texture's own.
    TextureParams& copy = gl->modules.textures->units[0].params[kTexture2D];
    copy.sampler.minFilter = GL_LINEAR;
    copy.priority = 0.25f;
    copy.baseLevel = 3;
    copy.swizzle[0] = GL_ONE;
    implBindTexture(gl, GL_TEXTURE_2D, 0);
    EXPECT_EQ(t->params.sampler.minFilter, uint32_t(GL_LINEAR));
    EXPECT_FLOAT_EQ(t->params.priority, 0.25f);
    EXPECT_EQ(t->params.baseLevel, 0);
    EXPECT_EQ(t->params.swizzle[0], uint32_t(GL_RED));
    EXPECT_EQ(t->refCount, 0u);
    // The unit now carries the default texture's copy; the default is
    // bound again and asked for its hardware record.
    EXPECT_EQ(copy.sampler.minFilter, uint32_t(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(rec.calls.back().texture, defaultTexture(gl, kTexture2D));

    // A cube-map face names an image, not a kind of texture: the bind is
    // refused and makes nothing.
    for (uint32_t face : {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}) {
        implBindTexture(gl, face, 777);
        EXPECT_EQ(glTakeError(gl), kGLInvalidEnum);
        EXPECT_EQ(implIsTexture(gl, 777), nullptr);
    }
    // A name never generated makes its texture in a compatibility context.
    implBindTexture(gl, GL_TEXTURE_CUBE_MAP, 777);
    TextureObject* cube = implIsTexture(gl, 777);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->targetIndex, kTextureCubeMap);
    EXPECT_EQ(cube->faceCount, 6u);
}

TEST_F(TextureObjectTest, UnitsSwitchThroughTheHookAndDeletingLeavesTheDefaultBound) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    uint32_t names[2] = {};
    implGenTextures(gl, 2, names);
    implActiveTexture(gl, GL_TEXTURE0 + 3);
    EXPECT_EQ(gl->state.texture.activeUnit, 3u);
    ASSERT_EQ(rec.count("UnitChanged"), 1);
    EXPECT_EQ(rec.calls.back().unit, 3u);
    implBindTexture(gl, GL_TEXTURE_2D, names[0]);
    TextureObject* a = boundTexture(gl, 3, kTexture2D);
    implBindTexture(gl, GL_TEXTURE_2D_ARRAY, names[1]);
    TextureObject* b = boundTexture(gl, 3, kTexture2DArray);

    // Binding to another unit switches there and back, telling the hook both times.
    rec.calls.clear();
    implBindTextureUnit(gl, 7, names[0], a);
    EXPECT_EQ(boundTexture(gl, 7, kTexture2D), a);
    EXPECT_EQ(gl->state.texture.activeUnit, 3u);
    ASSERT_EQ(rec.count("UnitChanged"), 2);
    EXPECT_EQ(rec.calls.front().unit, 7u);
    EXPECT_EQ(rec.calls.back().unit, 3u);
    EXPECT_EQ(a->refCount, 2u);
    bindMultiTexture(gl, GL_TEXTURE0 + 9, GL_TEXTURE_2D_ARRAY, names[1], kTexture2DArray);
    EXPECT_EQ(boundTexture(gl, 9, kTexture2DArray), b);
    EXPECT_EQ(gl->state.texture.activeUnit, 3u);
    implClientActiveTexture(gl, GL_TEXTURE0 + 2);
    EXPECT_EQ(gl->modules.textures->clientActiveUnit, 2u);

    // The sampled slot of a unit holding the texture is cleared with it.
    gl->modules.textures->bindings[7].slots[kUnitSampledSlot] = a;
    rec.calls.clear();
    implDeleteTextures(gl, 2, names);
    for (uint32_t unit : {3u, 7u}) EXPECT_EQ(boundTexture(gl, unit, kTexture2D), defaultTexture(gl, kTexture2D));
    EXPECT_EQ(boundTexture(gl, 9, kTexture2DArray), defaultTexture(gl, kTexture2DArray));
    EXPECT_EQ(gl->modules.textures->bindings[7].slots[kUnitSampledSlot], nullptr);
    EXPECT_EQ(gl->modules.textures->units[3].boundName[kTexture2D], 0u);
    EXPECT_EQ(rec.count("Free"), 2);
    EXPECT_EQ(implIsTexture(gl, names[0]), nullptr);
    // Deleting unknown names and name 0 is quiet.
    const uint32_t unknown[] = {0, 4242};
    implDeleteTextures(gl, 2, unknown);
    EXPECT_EQ(glTakeError(gl), kGLNoError);
}

TEST_F(TextureObjectTest, SharedTexturesCountReferencesPerContextAndLiveUntilTheLastUnbind) {
    GLContext* first = make();
    ASSERT_NE(first, nullptr);
    GLContext* second = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    GLContext* third = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    ASSERT_TRUE(second && third);
    ASSERT_EQ(first->names.textures, third->names.textures);
    EXPECT_EQ(first->names.textures->sharingContexts, 3);
    EXPECT_EQ(second->slotIndex, 2);
    EXPECT_EQ(third->slotIndex, 3);

    const uint32_t name = gen(first);
    for (GLContext* gl : {first, second, third}) implBindTexture(gl, GL_TEXTURE_2D, name);
    TextureObject* t = implIsTexture(second, name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->refCount, 3u);
    ASSERT_GE(t->contextBindCountsCapacity, 8u);  // (sharers + 1) x 2
    for (GLContext* gl : {first, second, third}) EXPECT_EQ(t->contextBindCounts[gl->slotIndex], 1);
    // A second unit of one context counts in that context's entry.
    implBindTextureUnit(third, 5, name, t);
    EXPECT_EQ(t->contextBindCounts[third->slotIndex], 2);
    EXPECT_EQ(t->refCount, 4u);

    // The third context lets go of it completely: the texture leaves its
    // hardware bindings there.
    rec.calls.clear();
    implBindTexture(third, GL_TEXTURE_2D, 0);
    implBindTextureUnit(third, 5, 0, defaultTexture(third, kTexture2D));
    EXPECT_EQ(t->contextBindCounts[third->slotIndex], 0);
    EXPECT_EQ(rec.count("ReleaseTargets"), 1);

    // Deleted in the first context while the second still samples it.
    rec.calls.clear();
    implDeleteTextures(first, 1, &name);
    EXPECT_EQ(boundTexture(first, 0, kTexture2D), defaultTexture(first, kTexture2D));
    EXPECT_EQ(boundTexture(second, 0, kTexture2D), t);
    EXPECT_EQ(rec.count("Free"), 0);
    EXPECT_TRUE(t->head.flags & kTextureDeleteRequested);
    EXPECT_EQ(implIsTexture(second, name), nullptr);
    // The name is free again; a new texture of it is another object.
    implBindTexture(third, GL_TEXTURE_2D, name);
    TextureObject* reused = implIsTexture(third, name);
    EXPECT_NE(reused, t);
    EXPECT_EQ(t->refCount, 1u);

    // The last unbind frees it (the leak check sees the rest).
    implBindTexture(second, GL_TEXTURE_2D, 0);
    ASSERT_EQ(rec.count("Free"), 1);
    for (const TexHookCall& c : rec.calls) {
        if (c.hook == "Free") {
            EXPECT_EQ(c.texture, static_cast<void*>(t));
        }
    }
    EXPECT_EQ(implIsTexture(third, name), reused);

    // Destroying the contexts releases what they still hold.
    destroy(third);
    destroy(second);
    EXPECT_EQ(first->names.textures->refCount, 1);
}

// Image units hold their texture as texture units do: a rebind with another
// access keeps the one reference, deleting unbinds the deleting context's
// units while a sharing context's unit keeps the texture alive, and the
// last unbind, or the end of the context that holds it, frees it.
TEST_F(TextureObjectTest, ImageUnitsHoldTheirTexturesUntilUnbound) {
    GLContext* first = make();
    ASSERT_NE(first, nullptr);
    GLContext* second = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    ASSERT_NE(second, nullptr);
    uint32_t names[2] = {};
    implCreateTextures(first, GL_TEXTURE_2D, 2, names, kTexture2D);
    TextureObject* t = implIsTexture(first, names[0]);
    TextureObject* other = implIsTexture(first, names[1]);
    ASSERT_TRUE(t && other);
    EXPECT_EQ(t->refCount, 0u);

    implBindImageTexture(first, 1, names[0], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    implBindImageTexture(first, 1, names[0], 0, GL_FALSE, 0, GL_READ_WRITE, GL_RGBA8);
    EXPECT_EQ(t->refCount, 1u) << "a rebind keeps the unit's one reference";
    EXPECT_EQ(first->imageUnits[1].access, uint32_t(GL_READ_WRITE));
    implBindImageTexture(second, 2, names[0], 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_R32F);
    EXPECT_EQ(t->refCount, 2u);
    EXPECT_EQ(t->contextBindCounts[first->slotIndex], 1);
    EXPECT_EQ(t->contextBindCounts[second->slotIndex], 1);
    // Another texture on the same unit moves the reference.
    implBindImageTexture(first, 1, names[1], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    EXPECT_EQ(t->refCount, 1u);
    EXPECT_EQ(other->refCount, 1u);
    implBindImageTexture(first, 1, names[0], 0, GL_FALSE, 0, GL_READ_ONLY, GL_RGBA8);
    EXPECT_EQ(other->refCount, 0u);
    EXPECT_EQ(other->imageUnitUsers, nullptr);

    // Deleted in the first context: its unit lets go as if 0 were bound,
    // the second context's unit keeps the texture.
    rec.calls.clear();
    implDeleteTextures(first, 1, &names[0]);
    EXPECT_EQ(first->imageUnits[1].texture, nullptr);
    // As context creation leaves a unit, whatever format it had.
    EXPECT_EQ(first->imageUnits[1].format, uint32_t(GL_R8));
    EXPECT_EQ(first->imageUnits[1].access, uint32_t(GL_READ_ONLY));
    EXPECT_EQ(second->imageUnits[2].texture, t);
    EXPECT_EQ(rec.count("Free"), 0);
    EXPECT_EQ(t->refCount, 1u);
    EXPECT_TRUE(t->head.flags & kTextureDeleteRequested);
    ASSERT_NE(t->imageUnitUsers, nullptr);
    EXPECT_EQ(t->imageUnitUsers->item, static_cast<void*>(&second->imageUnits[2]));
    EXPECT_EQ(t->imageUnitUsers->next, nullptr);
    // Its last unbind frees it.
    implBindImageTexture(second, 2, 0, 0, GL_FALSE, 0, GL_READ_ONLY, GL_R32UI);
    ASSERT_EQ(rec.count("Free"), 1);
    // The format passed with name 0 is not kept.
    EXPECT_EQ(second->imageUnits[2].format, uint32_t(GL_R8));
    EXPECT_EQ(rec.calls.back().texture, static_cast<void*>(t));

    // A deleted texture held by a context that ends goes with it.
    implBindImageTexture(second, 3, names[1], 0, GL_TRUE, 0, GL_READ_ONLY, GL_RGBA8);
    implDeleteTextures(first, 1, &names[1]);
    EXPECT_EQ(rec.count("Free"), 1);
    destroy(second);
    EXPECT_EQ(rec.count("Free"), 2);
}

// Contexts that join and leave a share group give their share index back:
// the textures' per-context counts stay as long as the most contexts that
// shared at once, and an index handed on starts from zero counts.
TEST_F(TextureObjectTest, ContextsThatComeAndGoGiveTheirShareIndexBack) {
    GLContext* first = make();
    ASSERT_NE(first, nullptr);
    const uint32_t name = gen(first);
    implBindTexture(first, GL_TEXTURE_2D, name);
    TextureObject* t = implIsTexture(first, name);
    ASSERT_NE(t, nullptr);
    GLContext* kept = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    ASSERT_NE(kept, nullptr);
    NameTable* table = first->names.textures;
    for (int round = 0; round < 20; ++round) {
        GLContext* a = make(__DRI_API_OPENGL_CORE, 4, 5, first);
        GLContext* b = make(__DRI_API_OPENGL_CORE, 4, 5, first);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->slotIndex, 3) << round;
        ASSERT_EQ(b->slotIndex, 4) << round;
        for (GLContext* gl : {a, b}) implBindTexture(gl, GL_TEXTURE_2D, name);
        EXPECT_EQ(t->contextBindCounts[3], 1);
        EXPECT_EQ(t->contextBindCounts[4], 1);
        // The lower index first: it waits for the next context; the highest
        // then takes it along.
        destroy(a);
        EXPECT_EQ(table->sharingContexts, 4);
        destroy(b);
        EXPECT_EQ(table->sharingContexts, 2);
    }
    EXPECT_LE(t->contextBindCountsCapacity, 10u) << "(4 sharers + 1) x 2";

    // An index given back below the highest goes to the next context, its
    // counts cleared even where the leaving context still held references.
    GLContext* a = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    GLContext* b = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    ASSERT_TRUE(a && b);
    t->contextBindCounts[a->slotIndex] = 7;
    destroy(a);
    EXPECT_EQ(t->contextBindCounts[3], 0);
    GLContext* c = make(__DRI_API_OPENGL_CORE, 4, 5, first);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->slotIndex, 3);
    implBindTexture(c, GL_TEXTURE_2D, name);
    EXPECT_EQ(t->contextBindCounts[3], 1);
    EXPECT_EQ(table->sharingContexts, 4);
    EXPECT_EQ(glTakeError(first), kGLNoError);
}

TEST_F(TextureObjectTest, PrioritiesClampAndReachTheUnitsThatHoldTheTexture) {
    GLContext* gl = make(__DRI_API_OPENGL, 2, 1);
    ASSERT_NE(gl, nullptr);
    const uint32_t name = gen(gl);
    implBindTexture(gl, GL_TEXTURE_2D, name);
    TextureObject* t = boundTexture(gl, 0, kTexture2D);
    struct Case {
        float given, stored;
    } cases[] = {{-0.5f, 0.0f}, {2.0f, 1.0f}, {0.5f, 0.5f}, {NAN, 1.0f}, {0.0f, 0.0f}, {1.0f, 1.0f}};
    uint32_t serial = t->changeSerial;
    for (const Case& c : cases) {
        clearDirty(gl);
        const uint32_t names[] = {0, 9999, name};  // 0 and unknown names are skipped
        const float priorities[] = {0.3f, 0.3f, c.given};
        implPrioritizeTextures(gl, 3, names, priorities);
        EXPECT_FLOAT_EQ(t->params.priority, c.stored) << c.given;
        EXPECT_FLOAT_EQ(gl->modules.textures->units[0].params[kTexture2D].priority, c.stored);
        EXPECT_EQ(t->changeSerial, ++serial);
        EXPECT_TRUE(unitMarked(gl->hwDirty, 0));
        EXPECT_TRUE(unitMarked(gl->swDirty, 0));
        if (gl->hwDirty.textureUnitBits) {
            EXPECT_EQ(unitBits(gl->hwDirty, 0), 0x20ull << 32);
        }
    }
    EXPECT_EQ(glTakeError(gl), kGLNoError);
}

TEST_F(TextureObjectTest, BindAndDeleteOfSharedTexturesFromTwoThreads) {
    GLContext* a = make();
    ASSERT_NE(a, nullptr);
    GLContext* b = make(__DRI_API_OPENGL_CORE, 4, 5, a);
    ASSERT_NE(b, nullptr);
    constexpr int kNames = 16;
    uint32_t names[kNames];
    implGenTextures(a, kNames, names);
    for (uint32_t name : names) implBindTexture(a, GL_TEXTURE_2D, name);
    auto work = [&](GLContext* gl, int seed) {
        for (int round = 0; round < 200; ++round) {
            const uint32_t name = names[(round * 7 + seed) % kNames];
            implBindTexture(gl, GL_TEXTURE_2D, name);
            implBindTextureUnit(gl, 1, 0, defaultTexture(gl, kTexture2D));
            if (round % 5 == seed) implDeleteTextures(gl, 1, &name);
        }
        implBindTexture(gl, GL_TEXTURE_2D, 0);
    };
    g_tex = nullptr;  // the hooks run on both threads: nothing is recorded
    std::thread ta(work, a, 0), tb(work, b, 3);
    ta.join();
    tb.join();
    g_tex = &rec;
    implDeleteTextures(a, kNames, names);
    for (uint32_t name : names) EXPECT_EQ(implIsTexture(a, name), nullptr);
}

// Level records filled by hand: (face, level) inner size, border, format,
// layers.
void defineLevel(TextureObject* t, uint32_t face, uint32_t level, int32_t w, int32_t h, int32_t d,
                 FormatIndex format = 22, int32_t border = 0, int32_t layers = 1) {
    TextureImage* image = textureImage(t, face, level);
    ASSERT_NE(image, nullptr);
    image->innerWidth = w;
    image->innerHeight = h;
    image->innerDepth = d;
    image->width = w + 2 * border;
    image->height = h ? h + 2 * border : 0;
    image->depth = d;
    image->border = border;
    image->formatIndex = format;
    image->layerCount = layers;
    auto lg = [](int32_t v) { return v > 1 ? int32_t(std::floor(std::log2(double(v)))) : 0; };
    image->log2Width = lg(w);
    image->log2Height = lg(h);
    image->log2Depth = lg(d);
    t->head.flags &= ~(kTextureCompletenessCached | kTextureComplete);
}

void defineChain(TextureObject* t, uint32_t face, int32_t w, int32_t h, FormatIndex format = 22, int32_t layers = 1) {
    for (uint32_t level = 0;; ++level) {
        defineLevel(t, face, level, w, h, 1, format, 0, layers);
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

FormatIndex integerFormatIndex() {
    for (FormatIndex i = 0; i < kFormatEmpty; ++i)
        if (formatDesc(i).red.type == GL_UNSIGNED_INT && formatDesc(i).compression == kCompressionNone) return i;
    return kFormatNone;
}

TEST_F(TextureObjectTest, CompletenessOverHandFilledLevels) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const FormatIndex integer = integerFormatIndex();
    ASSERT_NE(integer, kFormatNone);
    const FormatIndex other = 23;
    struct Case {
        const char* what;
        TextureTargetIndex index;
        void (*fill)(TextureObject*, FormatIndex integer, FormatIndex other);
        uint32_t minFilter, magFilter;
        bool complete;
    } cases[] = {
        {"no image", kTexture2D, [](TextureObject*, FormatIndex, FormatIndex) {}, GL_LINEAR, GL_LINEAR, false},
        {"zero height", kTexture2D, [](TextureObject* t, FormatIndex, FormatIndex) { defineLevel(t, 0, 0, 4, 0, 1); },
         GL_LINEAR, GL_LINEAR, false},
        {"base beyond the levels", kTexture2D,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             defineChain(t, 0, 4, 4);
             t->params.baseLevel = 15;
         },
         GL_LINEAR, GL_LINEAR, false},
        {"base level only, no mipmap filter", kTexture2D,
         [](TextureObject* t, FormatIndex, FormatIndex) { defineLevel(t, 0, 0, 8, 8, 1); }, GL_LINEAR, GL_LINEAR, true},
        {"base level only, mipmap filter", kTexture2D,
         [](TextureObject* t, FormatIndex, FormatIndex) { defineLevel(t, 0, 0, 8, 8, 1); }, GL_LINEAR_MIPMAP_LINEAR,
         GL_LINEAR, false},
        {"5x3 chain", kTexture2D, [](TextureObject* t, FormatIndex, FormatIndex) { defineChain(t, 0, 5, 3); },
         GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, true},
        {"5x3 chain with a 2x2 second level", kTexture2D,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             defineChain(t, 0, 5, 3);
             defineLevel(t, 0, 1, 2, 2, 1);
         },
         GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, false},
        {"chain level of another format", kTexture2D,
         [](TextureObject* t, FormatIndex, FormatIndex o) {
             defineChain(t, 0, 4, 4);
             defineLevel(t, 0, 2, 1, 1, 1, o);
         },
         GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, false},
        {"chain cut at max level", kTexture2D,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             defineLevel(t, 0, 0, 8, 8, 1);
             defineLevel(t, 0, 1, 4, 4, 1);
             t->params.maxLevel = 1;
         },
         GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, true},
        {"2D array, same layers", kTexture2DArray,
         [](TextureObject* t, FormatIndex, FormatIndex) { defineChain(t, 0, 4, 4, 22, 3); }, GL_LINEAR_MIPMAP_LINEAR,
         GL_LINEAR, true},
        {"2D array, a level with other layers", kTexture2DArray,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             defineChain(t, 0, 4, 4, 22, 3);
             defineLevel(t, 0, 1, 2, 2, 1, 22, 0, 2);
         },
         GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false},
        {"cube, six equal faces", kTextureCubeMap,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             for (uint32_t f = 0; f < 6; ++f) defineChain(t, f, 4, 4);
         },
         GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
        {"cube, not square", kTextureCubeMap,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             for (uint32_t f = 0; f < 6; ++f) defineLevel(t, f, 0, 4, 2, 1);
         },
         GL_LINEAR, GL_LINEAR, false},
        {"cube, a face of another format", kTextureCubeMap,
         [](TextureObject* t, FormatIndex, FormatIndex o) {
             for (uint32_t f = 0; f < 6; ++f) defineLevel(t, f, 0, 4, 4, 1, f == 4 ? o : 22);
         },
         GL_LINEAR, GL_LINEAR, false},
        {"cube, a face with a border", kTextureCubeMap,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             for (uint32_t f = 0; f < 6; ++f) defineLevel(t, f, 0, 4, 4, 1, 22, f == 2 ? 1 : 0);
         },
         GL_LINEAR, GL_LINEAR, false},
        {"cube, a face of another size", kTextureCubeMap,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             for (uint32_t f = 0; f < 6; ++f) defineLevel(t, f, 0, f == 5 ? 2 : 4, f == 5 ? 2 : 4, 1);
         },
         GL_LINEAR, GL_LINEAR, false},
        {"cube, a face's chain broken", kTextureCubeMap,
         [](TextureObject* t, FormatIndex, FormatIndex) {
             for (uint32_t f = 0; f < 6; ++f) defineChain(t, f, 4, 4);
             defineLevel(t, 3, 1, 1, 1, 1);
         },
         GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, false},
        {"integer, nearest filters", kTexture2D,
         [](TextureObject* t, FormatIndex i, FormatIndex) { defineChain(t, 0, 4, 4, i); }, GL_NEAREST_MIPMAP_NEAREST,
         GL_NEAREST, true},
        {"integer, linear magnification", kTexture2D,
         [](TextureObject* t, FormatIndex i, FormatIndex) { defineChain(t, 0, 4, 4, i); }, GL_NEAREST, GL_LINEAR,
         false},
        {"buffer texture", kTextureBuffer,
         [](TextureObject* t, FormatIndex, FormatIndex) { defineLevel(t, 0, 0, 64, 1, 1); }, GL_LINEAR_MIPMAP_LINEAR,
         GL_LINEAR, true},
        {"view without images", kTexture2D, [](TextureObject* t, FormatIndex, FormatIndex) { t->isView = 1; },
         GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, true},
    };
    for (const Case& c : cases) {
        uint32_t name = 0;
        implCreateTextures(gl, textureIndexToTarget(c.index), 1, &name, c.index);
        TextureObject* t = implIsTexture(gl, name);
        ASSERT_NE(t, nullptr) << c.what;
        c.fill(t, integer, other);
        t->params.sampler.minFilter = c.minFilter;
        t->params.sampler.magFilter = c.magFilter;
        EXPECT_EQ(checkTextureCompleteness(gl, t, nullptr, 0), c.complete) << c.what;
        if (!t->isView) {
            EXPECT_TRUE(t->head.flags & kTextureCompletenessCached) << c.what;
            EXPECT_EQ((t->head.flags & kTextureComplete) != 0, c.complete) << c.what;
        }
        implDeleteTextures(gl, 1, &name);
    }
}

TEST_F(TextureObjectTest, TheIntegerOverrideAnswersOnceAndTheMipmapRangeMarksOnlyChanges) {
    GLContext* gl = make();
    ASSERT_NE(gl, nullptr);
    const uint32_t name = gen(gl);
    implBindTexture(gl, GL_TEXTURE_2D, name);
    TextureObject* t = boundTexture(gl, 0, kTexture2D);
    defineChain(t, 0, 8, 8, integerFormatIndex());
    t->params.sampler.minFilter = GL_NEAREST;
    t->params.sampler.magFilter = GL_LINEAR;
    EXPECT_TRUE(checkTextureCompleteness(gl, t, nullptr, 1));   // the override, once
    EXPECT_FALSE(checkTextureCompleteness(gl, t, nullptr, 1));  // the cache answers afterwards
    // A sampler object's filters decide when one is bound.
    SamplerState nearest = t->params.sampler;
    nearest.magFilter = GL_NEAREST;
    t->head.flags &= ~kTextureCompletenessCached;
    EXPECT_TRUE(checkTextureCompleteness(gl, t, &nearest, 0));

    // The range follows the filter asked for; byte 6 is marked only when
    // it changes.
    t->params.sampler.minFilter = GL_NEAREST_MIPMAP_NEAREST;
    t->params.sampler.magFilter = GL_NEAREST;
    clearDirty(gl);
    EXPECT_TRUE(checkTextureCompleteness(gl, t, nullptr, 0));
    EXPECT_EQ(t->computedMaxLevel, 3);
    EXPECT_TRUE(unitMarked(gl->hwDirty, 0));
    if (gl->hwDirty.textureUnitBits) {
        EXPECT_EQ(unitBits(gl->hwDirty, 0), 4ull << 48);
    }
    clearDirty(gl);
    computeTextureMipmapRange(gl, t);
    EXPECT_FALSE(unitMarked(gl->hwDirty, 0));
    EXPECT_TRUE(t->head.flags & kTextureCompletenessCached);  // unchanged range keeps the cache
    t->params.maxLevel = 1;
    computeTextureMipmapRange(gl, t);
    EXPECT_EQ(t->computedMaxLevel, 1);
    EXPECT_TRUE(unitMarked(gl->hwDirty, 0));
    EXPECT_FALSE(t->head.flags & kTextureCompletenessCached);
    // Immutable storage fixes the range; a buffer texture is its base level.
    t->params.immutable = 1;
    t->params.immutableLevels = 3;
    computeTextureMipmapRange(gl, t);
    EXPECT_EQ(t->computedMaxLevel, 2);
    t->clampToBaseLevel = 1;
    computeTextureMipmapRange(gl, t);
    EXPECT_EQ(t->computedMaxLevel, 0);
}

}  // namespace
