// Final EU code: the input is a run of 16-byte code words, handed over in a
// buffer of exactly its size. The listing forms a line for every record and
// the final-code pass (software checks with issue delays, then hardware
// checks) rewrites the code with no fixups; nothing may stay allocated.
#include <cstring>

#include "bec/codegen/post_pass.h"
#include "bec/recompile/dis_eu_listing.h"
#include "token_stream_compile.h"

namespace {
// Longer code says nothing more about the readers of single words.
constexpr size_t kMaxCodeWords = 1 << 12;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t n = size / 16;
    if (n == 0) return 0;
    if (n > kMaxCodeWords) n = kMaxCodeWords;
    ScmClientInfo client{};
    client.chipCode = 12;
    client.clientKind = SCM_CLIENT_GL;
    client.allocate = fuzzbec::allocate;
    client.release = fuzzbec::release;
    client.grow = fuzzbec::grow;
    ScmContext ctx{};
    scmInitContext(&client, &ctx);
    auto ds = std::make_unique<ScmDataStruct>();
    ds->context = &ctx;
    ds->versionToken = data[0] & 1 ? 0xFFFF0300 : 0xFFFE0300;
    {
        std::unique_ptr<uint8_t[]> exact(new uint8_t[n * 16]);
        std::memcpy(exact.get(), data, n * 16);
        disDumpEuCode(ds.get(), exact.get(), uint32_t(n), nullptr, nullptr);
    }
    for (const uint32_t hardware : {0u, 1u}) {
        ctx.optionValues[5] = hardware;
        ctx.optionValues[12] = 1;
        ScmShaderInfo info{};
        void* code = nullptr;
        if (fuzzbec::allocate(n * 16 + 16, 0, &code)) return 0;
        std::memcpy(code, data, n * 16);
        info.code = code;
        info.codeSize = uint32_t(n * 16);
        ds->shaderInfo = &info;
        ds->codeWordCount = uint32_t(n);
        postInsertWaits(ds.get(), info.code, uint32_t(n), 1);
        if (ds->codeWordCount * 16 != info.codeSize) std::abort();
        fuzzbec::release(info.code);
    }
    if (fuzzbec::liveBlocks() != 0) std::abort();
    return 0;
}
