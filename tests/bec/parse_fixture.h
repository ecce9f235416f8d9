// A stream read by the reader its version selects, in a data struct set up
// as the front end sets it up. The stream sits in a buffer of exactly its
// size, so a read past its end is caught by the sanitizers.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "bec/il/il_instr.h"
#include "bec/il/ilp_parse.h"
#include "bec/ir/ir_memory.h"
#include "bec/scm_data_struct.h"
#include "bec/scm_job.h"
#include "bec/scm_status.h"
#include "bec_test_support.h"

namespace bectest {

struct Parsed {
    std::unique_ptr<ScmDataStruct> ds = std::make_unique<ScmDataStruct>();
    ScmContext ctx{};
    std::unique_ptr<uint32_t[]> words;
    int32_t status = SCM_E_INVALIDARG;

    explicit Parsed(const std::vector<uint32_t>& stream, uint32_t kind = SCM_CLIENT_GL) {
        resetAllocLog();
        ScmClientInfo c = countingClient(kind);
        scmInitContext(&c, &ctx);
        std::memset(static_cast<void*>(ds.get()), 0, sizeof *ds);
        words.reset(new uint32_t[stream.size()]);
        std::memcpy(words.get(), stream.data(), stream.size() * sizeof(uint32_t));
        ScmCompileJob job{&ctx, nullptr, words.get(), uint32_t(stream.size()), 0, 0, nullptr, nullptr};
        ds->context = &ctx;
        ds->inputLength = uint32_t(stream.size());
        if (stream.empty()) return;
        ilpNormalizeVersionToken(&job, ds.get());
        status = irReserveTables(ds.get(), words.get());
        if (scmFailed(status)) return;
        status = scmInitDataStruct(&ctx, ds.get());
        if (scmFailed(status)) return;
        status = scmMajorVersion(ds->versionToken) < 4 ? ilpParseSm3Program(&ctx, ds.get(), words.get())
                                                       : ilpParseSm4Program(&ctx, ds.get(), words.get());
    }
    ~Parsed() {
        scmFreeIr(&ctx, ds.get());
        irFreeHeap(&ctx);
        scmReleaseDataStructTables(&ctx, ds.get());
    }
    std::vector<IlInstr*> il() const {
        std::vector<IlInstr*> out;
        for (IlInstr* i = ds->ilList; i; i = i->next) out.push_back(i);
        return out;
    }
    std::vector<uint32_t> opcodes() const {
        std::vector<uint32_t> out;
        for (IlInstr* i : il()) out.push_back(i->ilOpcode);
        return out;
    }
};

}  // namespace bectest
