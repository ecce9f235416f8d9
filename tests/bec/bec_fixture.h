// A data struct with a fresh program and heap, as a compile has them after
// the front end's set-up, for tests of single stages.
#pragma once

#include <cstring>
#include <memory>

#include "bec/ir/ir_memory.h"
#include "bec/ir/ir_types.h"
#include "bec/scm_context.h"
#include "bec/scm_data_struct.h"
#include "bec_test_support.h"

namespace bectest {

struct ProgramFixture {
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmContext ctx{};
    ScmShaderInfo info{};

    explicit ProgramFixture(uint32_t versionToken = 0xFFFE0300, uint32_t words = 16) {
        resetAllocLog();
        ScmClientInfo c = countingClient(SCM_CLIENT_GL);
        scmInitContext(&c, &ctx);
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        ds->versionToken = versionToken;
        ds->context = &ctx;
        ds->shaderInfo = &info;
        ds->inputLength = words;
        irReserveTables(ds.get(), nullptr);
        status = scmInitDataStruct(&ctx, ds.get());
    }
    ~ProgramFixture() {
        scmFreeIr(&ctx, ds.get());
        irFreeHeap(&ctx);
        scmReleaseDataStructTables(&ctx, ds.get());
    }
    IrProgram& prog() { return *ds->program; }
    int32_t status;
};

}  // namespace bectest
