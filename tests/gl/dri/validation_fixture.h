// A bare GL context record for the state-validation tests: the limits of
// its API, the dirty sets' arrays, the live state and hwStateCopy with
// their storage, default hooks, and small program records made by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gl/context/gl_context.h"
#include "gl/context/gl_limits.h"
#include "gl/shader/program_link_info.h"
#include "gl/shader/shader_context.h"
#include "gl/shader/shader_object.h"
#include "gl/context/state_dirty.h"
#include "gl/dri/gl_limits.h"
#include "gl/state/gl_state_block.h"

namespace validationtest {

class BareContext {
public:
    explicit BareContext(int32_t api) : c_(static_cast<GLContext*>(calloc(1, sizeof(GLContext)))) {
        c_->api = api;
        limitsFillDefaults(&c_->limits, api);
        hookTableInitDefaults(&c_->hooks);
        EXPECT_TRUE(stateDirtyAllocArrays(c_));
        EXPECT_TRUE(stateBlockAllocStorage(&c_->state, &c_->stateStorage[0], c_->limits.maxDrawBuffers));
        EXPECT_TRUE(stateBlockAllocStorage(&c_->hwStateCopy, &c_->stateStorage[1], c_->limits.maxDrawBuffers));
        c_->modules.programs = &programs_;
    }
    ~BareContext() {
        stateDirtyFreeArrays(c_);
        stateBlockFreeStorage(&c_->stateStorage[0]);
        stateBlockFreeStorage(&c_->stateStorage[1]);
        free(const_cast<char*>(c_->limits.extensions));
        free(c_);
    }
    BareContext(const BareContext&) = delete;
    BareContext& operator=(const BareContext&) = delete;

    GLContext* operator->() const { return c_; }
    GLContext* get() const { return c_; }
    void use(ProgramObject* program) { programs_.current = program; }

    // Every detail field and group of hwDirty cleared, the arrays kept.
    void clearDirty() {
        StateDirtySet& d = c_->hwDirty;
        StateDirtySet keep = d;
        memset(&d, 0, sizeof d);
        d.textureUnitBits = keep.textureUnitBits;
        d.lightBits = keep.lightBits;
        d.imageUnitBits = keep.imageUnitBits;
        d.viewportBits = keep.viewportBits;
        d.clipPlaneBits = keep.clipPlaneBits;
        d.uniformBlockBits = keep.uniformBlockBits;
        d.storageBlockBits = keep.storageBlockBits;
        memset(d.textureUnitBits, 0, 8 * c_->limits.maxCombinedTextureImageUnits);
        memset(d.viewportBits, 0, c_->limits.maxViewports);
        memset(d.lightBits, 0, 2 * kDirtyLightSlots);
        memset(d.clipPlaneBits, 0, kDirtyClipPlanes);
    }

private:
    GLContext* c_;
    ProgramState programs_{};
};

// A linked program record with its link information, owned by the test.
struct ProgramDeleter {
    void operator()(ProgramObject* p) const {
        free(p->linkInfo);
        free(p);
    }
};
using ProgramPtr = std::unique_ptr<ProgramObject, ProgramDeleter>;

inline ProgramPtr makeProgram(uint32_t name, bool vertex, bool fragment, bool compute = false) {
    ProgramPtr p(static_cast<ProgramObject*>(calloc(1, sizeof(ProgramObject))));
    p->head.name = name;
    p->kind = kObjectKindProgram;
    p->hasVertex = vertex;
    p->hasFragment = fragment;
    p->hasCompute = compute;
    p->linkStatus = 1;
    p->linkInfo = static_cast<ProgramLinkInfo*>(calloc(1, sizeof(ProgramLinkInfo)));
    return p;
}

}  // namespace validationtest
