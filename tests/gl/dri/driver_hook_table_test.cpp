// The driver hook table: entry order and names, and the default each entry
// holds before a hardware context fills it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gl/context/driver_hook_table.h"
#include "gl/context/gl_context.h"

namespace {

struct ContextDeleter {
    void operator()(GLContext* c) const { free(c); }
};
using ContextPtr = std::unique_ptr<GLContext, ContextDeleter>;
ContextPtr bareContext() { return ContextPtr(static_cast<GLContext*>(calloc(1, sizeof(GLContext)))); }

TEST(HookTable, EntriesSitAtTheirNumbers) {
    struct Case {
        int index;
        const char* name;
    };
    // Every group boundary of the table.
    const Case cases[] = {
        {0, "MakeCurrent"},
        {18, "HwContext"},
        {19, "EmitDraw"},
        {26, "DrawDone"},
        {57, "ColorTableChanged"},
        {73, "EnsureTextureObject"},
        {147, "Flush"},
        {170, "FreeRenderbufferPrivate"},
        {188, "BeforeRender"},
        {189, "GetDriverFlags"},
        {203, "ContextOpHook"},
        {216, "PlayerCommand"},
        {236, "BlitImage"},
    };
    for (const Case& c : cases) EXPECT_STREQ(hookName(c.index), c.name) << c.index;
    EXPECT_EQ(hookName(237), nullptr);
    EXPECT_EQ(hookName(-1), nullptr);
    // The indexed groups reach the entries the draw kinds and colour-table
    // targets name.
    DriverHookTable t{};
    EXPECT_EQ(&(t.*kEmitDrawHooks[6]), &t.EmitDrawKind6);
    EXPECT_EQ(&(t.*kSubmitDrawHooks[0]), &t.DrawDone);
    EXPECT_EQ(&(t.*kCopyColorSubTableHooks[3]), &t.CopyColorSubTable3);
    EXPECT_EQ(&(t.*kContextOpHookEntries[7]), &t.ContextOpHook7);
}

TEST(HookTable, DefaultsFollowTheTable) {
    struct Case {
        int first, last;
        HookDefault kind;
    };
    const Case cases[] = {
        {0, 1, HookDefault::ReturnsOne},      {2, 3, HookDefault::DoesNothing},
        {4, 4, HookDefault::Empty},           {5, 17, HookDefault::DoesNothing},
        {18, 18, HookDefault::Empty},         {19, 19, HookDefault::DoesNothing},
        {20, 25, HookDefault::Empty},         {26, 26, HookDefault::DoesNothing},
        {27, 33, HookDefault::Empty},         {34, 39, HookDefault::DoesNothing},
        {40, 40, HookDefault::Empty},         {41, 74, HookDefault::DoesNothing},
        {75, 75, HookDefault::ReturnsZero},   {76, 78, HookDefault::Empty},
        {79, 79, HookDefault::DoesNothing},   {80, 82, HookDefault::Empty},
        {83, 100, HookDefault::DoesNothing},  {101, 101, HookDefault::Empty},
        {102, 104, HookDefault::DoesNothing}, {105, 107, HookDefault::Empty},
        {108, 121, HookDefault::DoesNothing}, {122, 123, HookDefault::Empty},
        {124, 126, HookDefault::DoesNothing}, {127, 127, HookDefault::ReturnsZero},
        {128, 129, HookDefault::DoesNothing}, {130, 140, HookDefault::Empty},
        {141, 143, HookDefault::DoesNothing}, {144, 146, HookDefault::Empty},
        {147, 149, HookDefault::DoesNothing}, {150, 151, HookDefault::Empty},
        {152, 152, HookDefault::DoesNothing}, {153, 155, HookDefault::Empty},
        {156, 159, HookDefault::DoesNothing}, {160, 163, HookDefault::Empty},
        {164, 166, HookDefault::DoesNothing}, {167, 180, HookDefault::Empty},
        {181, 183, HookDefault::ReturnsZero}, {184, 186, HookDefault::Empty},
        {187, 187, HookDefault::ReturnsZero}, {188, 189, HookDefault::DoesNothing},
        {190, 229, HookDefault::Empty},       {230, 230, HookDefault::DoesNothing},
        {231, 236, HookDefault::Empty},
    };
    int covered = 0;
    auto ctx = bareContext();
    hookTableInitDefaults(&ctx->hooks);
    for (const Case& c : cases) {
        for (int i = c.first; i <= c.last; ++i, ++covered) {
            EXPECT_EQ(hookDefaultOf(i), c.kind) << hookName(i);
            EXPECT_EQ(hookEntry(&ctx->hooks, i) == nullptr, c.kind == HookDefault::Empty) << hookName(i);
        }
    }
    EXPECT_EQ(covered, kDriverHookCount);
}

// A context whose device fills nothing still makes current, unbinds, is
// destroyed and treats every texture as not resident.
TEST(HookTable, DefaultsAnswerAsADeviceWithoutHardware) {
    auto ctx = bareContext();
    hookTableInitDefaults(&ctx->hooks);
    DriverHookTable& t = ctx->hooks;
    void* binding = nullptr;
    EXPECT_EQ(t.MakeCurrent(ctx.get(), &binding), 1);
    EXPECT_EQ(binding, nullptr);
    EXPECT_EQ(t.LoseCurrent(ctx.get(), nullptr, 0), 1);
    EXPECT_EQ(t.DestroyContext(ctx.get()), 1);
    EXPECT_EQ(t.IsTextureResident(ctx.get(), nullptr), 0);
    EXPECT_EQ(t.UnmapBuffer(ctx.get(), nullptr), 0);
    EXPECT_EQ(t.CanCacheVertices(ctx.get()), 0);
    uint64_t flags = 0x1234;
    t.GetDriverFlags(ctx.get(), &flags);
    EXPECT_EQ(flags, 0x1234u);  // the default writes nothing
    t.Flush(ctx.get());
    t.BeforeRender(ctx.get());
    EXPECT_EQ(t.HwContext, nullptr);
    EXPECT_EQ(t.DrawableResized, t.NotifyEvent);  // both the do-nothing default
    EXPECT_EQ(t.Draw, nullptr);
}

}  // namespace
