// Drawables through the harness's loaders on a simulated screen: the
// buffers a drawable takes from the DRI2 loader (both record layouts), the
// fetch that asks the loader only when the stamp moved, the buffer sets a
// resize makes, and destruction of contexts and drawables in either order.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "core/chip/rm_resource.h"
#include "core/services/kinterface.h"
#include "core/services/mm.h"
#include "gl/context/drawable.h"
#include "gl/context/dri_config.h"
#include "gl/context/dri_records.h"
#include "gl/dri/dri_screen.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_context_life.h"
#include "gl/context/make_current.h"
#include "tests/gl/dri/dri_fixture.h"
#include "gl/dri/drawable.h"
#include "gl/dri/dri_config.h"
#include "gl/dri/make_current.h"
#include "tools/gl_harness/dri_harness.h"

extern "C" const __DRIextension** __driDriverGetExtensions_tovi(void);

namespace {

using vanta::harness::DriDriver;
using vanta::harness::DriScreenSession;
using vanta::harness::LoaderDrawable;
using vanta::harness::LoaderKind;

// The window system's side: its own descriptor of the device, on which it
// allocates the buffers it hands to the driver by name.
class WindowServer {
public:
    explicit WindowServer(const char* node) : fd_(open(node, O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0) return;
        kinterface_v2tovi->qvCreateDevice(fd_, &device_);
        mgr_ = bufmgr_interface_v2->qvBufmgrCreate(fd_);
    }
    ~WindowServer() {
        for (uint32_t h : live_) bufmgr_interface_v2->qvDestroyAllocation(mgr_, device_, 1, &h, 0);
        if (mgr_) bufmgr_interface_v2->qvBufmgrDestroy(mgr_);
        if (fd_ >= 0) {
            kinterface_v2tovi->qvDestroyDevice(fd_, device_);
            close(fd_);
        }
    }
    // A buffer's global name.
    uint32_t allocate(uint32_t bytes) {
        MM_ALLOCATION_DESC desc{};
        desc.size = bytes;
        desc.alignment = 256;
        QV_CREATE_ALLOCATION_DESC entry{};
        entry.desc = &desc;
        uint32_t resource = 0;
        if (bufmgr_interface_v2->qvCreateAllocation(mgr_, device_, 1, &entry, 0, 0, 0, &resource) != 0) return 0;
        live_.push_back(entry.hAllocation);
        return bufmgr_interface_v2->qvBoLookup(mgr_, entry.hAllocation)->globalName;
    }

private:
    int fd_;
    uint32_t device_ = 0;
    QV_BUFMGR* mgr_ = nullptr;
    std::vector<uint32_t> live_;
};

class DrawableTest : public dritest::SimMachine {
protected:
    void open(LoaderKind kind) {
        ASSERT_TRUE(driver.fromList(__driDriverGetExtensions_tovi()));
        ASSERT_TRUE(session.create(driver, fd, kind));
    }
    void TearDown() override {
        session.destroy();
        server.reset();
        SimMachine::TearDown();
    }

    const __DRIconfig* config(bool doubleBuffered) const {
        for (int i = 0; session.configs[i]; ++i)
            if (bool(configVisual(session.configs[i])->doubleBuffered) == doubleBuffered) return session.configs[i];
        return nullptr;
    }
    __DRIcontext* context(const __DRIconfig* cfg) {
        const uint32_t attribs[] = {__DRI_CTX_ATTRIB_MAJOR_VERSION, 4, __DRI_CTX_ATTRIB_MINOR_VERSION, 5};
        unsigned error = 0;
        return driver.dri2->createContextAttribs(session.screen, __DRI_API_OPENGL_CORE, cfg, nullptr, 2, attribs,
                                                 &error, nullptr);
    }

    DriDriver driver;
    DriScreenSession session;
    std::unique_ptr<WindowServer> server;
};

// The DRI2 loader's list read as five-word records (the interface's
// __DRIbuffer) where /etc/issue names another system, and as six-word
// records where it names the one whose loader passes those.
struct Dri2Case {
    const char* issue;
    int words;
};

TEST_F(DrawableTest, Dri2BuffersAreImportedByNameFromEitherRecordLayout) {
    const Dri2Case cases[] = {{"Debian GNU/Linux 12 \\n \\l\n", 5}, {"Ubuntu 22.04.3 LTS \\n \\l\n", 6}};
    for (const Dri2Case& k : cases) {
        SCOPED_TRACE(k.issue);
        sim.writeFile("/etc/issue", k.issue);
        open(LoaderKind::Dri2);
        EXPECT_EQ(session.screen->priv->notUbuntu, k.words == 5 ? 1 : 0);
        server = std::make_unique<WindowServer>(dritest::kRenderNode);
        const uint32_t frontName = server->allocate(64 * 32 * 4);
        const uint32_t backName = server->allocate(64 * 32 * 4);
        ASSERT_NE(frontName, 0u);
        ASSERT_NE(backName, 0u);

        LoaderDrawable window;
        window.width = 64;
        window.height = 32;
        for (uint32_t record : {0u, 1u}) {
            const uint32_t words[6] = {
                record == 0 ? uint32_t(__DRI_BUFFER_FRONT_LEFT) : uint32_t(__DRI_BUFFER_BACK_LEFT),
                record == 0 ? frontName : backName,
                256,
                4,
                0,
                0xdeadbeef};
            window.dri2Words.insert(window.dri2Words.end(), words, words + k.words);
        }
        window.dri2Count = 2;

        const __DRIconfig* cfg = config(true);
        ASSERT_NE(cfg, nullptr);
        __DRIcontext* c = context(cfg);
        ASSERT_NE(c, nullptr);
        __DRIdrawable* d = driver.dri2->createNewDrawable(session.screen, cfg, &window);
        ASSERT_NE(d, nullptr);
        ASSERT_TRUE(driver.core->bindContext(c, d, d));
        EXPECT_EQ(window.dri2Calls, 1u);
        EXPECT_EQ(window.lastAttachments,
                  (std::vector<unsigned>{__DRI_BUFFER_FRONT_LEFT, 4, __DRI_BUFFER_BACK_LEFT, 4}));
        DriDrawable* dd = d->priv;
        ASSERT_NE(dd->front, nullptr);
        ASSERT_NE(dd->back, nullptr);
        EXPECT_EQ(dd->front->globalName, frontName);
        EXPECT_EQ(dd->back->globalName, backName);
        EXPECT_EQ(dd->back->pitch, 256u);
        EXPECT_EQ(dd->back->bitsPerPixel, 32u);
        EXPECT_EQ(dd->record->width, 64);
        EXPECT_EQ(dd->record->height, 32);
        // The context's buffer set follows the fetched size.
        GLContext* gl = c->priv->context;
        auto* set = static_cast<DrawableBufferSet*>(gl->drawBuffers);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->width, 64);
        EXPECT_EQ(set->height, 32);

        // Same stamp: the loader is not asked again; after invalidate it is.
        ASSERT_TRUE(driver.core->unbindContext(c));
        ASSERT_TRUE(driver.core->bindContext(c, d, d));
        EXPECT_EQ(window.dri2Calls, 1u);
        session.flush->invalidate(d);
        ASSERT_TRUE(driver.core->unbindContext(c));
        ASSERT_TRUE(driver.core->bindContext(c, d, d));
        EXPECT_EQ(window.dri2Calls, 2u);

        ASSERT_TRUE(driver.core->unbindContext(c));
        driver.core->destroyDrawable(d);
        driver.core->destroyContext(c);
        session.destroy();
        server.reset();
    }
}

TEST_F(DrawableTest, AResizeMakesANewBufferSetWhileAnotherContextHoldsTheOld) {
    open(LoaderKind::Dri2);
    LoaderDrawable window;
    window.width = 16;
    window.height = 16;
    const __DRIconfig* cfg = config(true);
    __DRIcontext* first = context(cfg);
    __DRIcontext* second = context(cfg);
    __DRIdrawable* d = driver.dri2->createNewDrawable(session.screen, cfg, &window);
    ASSERT_TRUE(first && second && d);
    ASSERT_TRUE(driver.core->bindContext(first, d, d));
    ASSERT_TRUE(driver.core->unbindContext(first));
    ASSERT_TRUE(driver.core->bindContext(second, d, d));
    DrawableRecord* r = d->priv->record;
    auto* held = static_cast<DrawableBufferSet*>(second->priv->context->drawBuffers);
    EXPECT_EQ(held, r->bufferSets);
    EXPECT_EQ(held->width, 16);

    // The window grows; the second context re-validates on its next event
    // run and keeps the only reference, so its set is updated in place.
    window.width = 40;
    session.flush->invalidate(d);
    driGetDrawableBuffers(d);
    ctxProcessEvents(second->priv->context);
    EXPECT_EQ(second->priv->context->drawBuffers, held);
    EXPECT_EQ(held->width, 40);
    EXPECT_EQ(r->bufferSets, held);
    ASSERT_TRUE(driver.core->unbindContext(second));

    // Destroying the drawable before its contexts leaves them unbound and
    // whole; the contexts then go without touching it.
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(first);
    driver.core->destroyContext(second);
}

TEST_F(DrawableTest, SingleBufferedDrawablesAskTheImageLoaderForTheFrontOnly) {
    open(LoaderKind::Image);
    LoaderDrawable window;
    const __DRIconfig* single = config(false);
    const __DRIconfig* dbl = config(true);
    ASSERT_TRUE(single && dbl);
    struct Case {
        const __DRIconfig* cfg;
        uint32_t mask;
    } cases[] = {{single, __DRI_IMAGE_BUFFER_FRONT}, {dbl, __DRI_IMAGE_BUFFER_BACK}};
    for (const Case& k : cases) {
        __DRIcontext* c = context(k.cfg);
        __DRIdrawable* d = driver.imageDriver->createNewDrawable(session.screen, k.cfg, &window);
        ASSERT_TRUE(c && d);
        ASSERT_TRUE(driver.core->bindContext(c, d, d));
        EXPECT_EQ(window.lastMask, k.mask);
        EXPECT_EQ(window.lastFormat, unsigned(d->priv->imageFormat));
        EXPECT_EQ(d->bufferMask, k.mask);
        ASSERT_TRUE(driver.core->unbindContext(c));
        driver.core->destroyContext(c);
        driver.core->destroyDrawable(d);
    }
}

// The DRI2 road where the loader asks the driver for the buffers it shares:
// allocateBuffer's names come back in the interface's five-word records and
// become the drawable's colour buffers, opened over the same memory.
TEST_F(DrawableTest, BuffersTheDriverAllocatesServeTheDri2Road) {
    open(LoaderKind::Dri2);
    ASSERT_EQ(session.screen->priv->notUbuntu, 1);
    EXPECT_EQ(driver.dri2->allocateBuffer(session.screen, __DRI_BUFFER_BACK_LEFT, 32, 64, 32), nullptr)
        << "32 is a bit count, not an image format";
    __DRIbuffer* front =
        driver.dri2->allocateBuffer(session.screen, __DRI_BUFFER_FRONT_LEFT, __DRI_IMAGE_FORMAT_XRGB8888, 64, 32);
    __DRIbuffer* back =
        driver.dri2->allocateBuffer(session.screen, __DRI_BUFFER_BACK_LEFT, __DRI_IMAGE_FORMAT_XRGB8888, 64, 32);
    ASSERT_TRUE(front && back);
    EXPECT_EQ(back->attachment, unsigned(__DRI_BUFFER_BACK_LEFT));
    EXPECT_NE(back->name, 0u);
    EXPECT_NE(back->name, front->name);
    EXPECT_EQ(back->cpp, 4u);
    EXPECT_GE(back->pitch, 64u * 4);
    EXPECT_EQ(back->flags, 0u);

    LoaderDrawable window;
    window.width = 64;
    window.height = 32;
    for (const __DRIbuffer* b : {front, back}) {
        const uint32_t words[5] = {b->attachment, b->name, b->pitch, b->cpp, b->flags};
        window.dri2Words.insert(window.dri2Words.end(), words, words + 5);
    }
    window.dri2Count = 2;
    const __DRIconfig* cfg = config(true);
    __DRIcontext* c = context(cfg);
    __DRIdrawable* d = driver.dri2->createNewDrawable(session.screen, cfg, &window);
    ASSERT_TRUE(c && d);
    ASSERT_TRUE(driver.core->bindContext(c, d, d));
    ASSERT_NE(d->priv->back, nullptr);
    EXPECT_EQ(d->priv->back->globalName, back->name);
    auto* set = static_cast<DrawableBufferSet*>(c->priv->context->drawBuffers);
    const HwDrawableResources* opened = set->buffers[kBufBackLeft].resources;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(mmGetKMHandle(opened->resource->pAllocation[0].hAllocation), back->name);
    EXPECT_EQ(opened->resource->Width, 64u);
    ASSERT_TRUE(driver.core->unbindContext(c));
    driver.core->destroyDrawable(d);
    driver.core->destroyContext(c);
    driver.dri2->releaseBuffer(session.screen, front);
    driver.dri2->releaseBuffer(session.screen, back);
}

}  // namespace
