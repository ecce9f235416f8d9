// The three exports of the ARB program compiler. One compile builds a parse
// context, parses, assigns registers, writes tokens, copies the results into
// the caller's record, reports the error and frees the context.
#include <cstring>
#include <mutex>

#include "arbcompiler/arb_context.h"
#include "arbcompiler/arb_error_report.h"
#include "arbcompiler/arb_instructions.h"
#include "arbcompiler/arb_memory.h"
#include "arbcompiler/arb_pools.h"
#include "arbcompiler/arb_register_assign.h"

#define ARB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The scanners keep library-wide state: one compile at a time.
std::mutex g_compileLock;

constexpr uint32_t kInvalidArgument = 0x80070057;

uint32_t copyResults(ArbParseContext* ctx, ArbProgramRecord* record, const uint32_t* tokens, uint32_t size) {
    void* code = nullptr;
    if (arbAllocMem(size, kArbMemTag, &code) != 0) return 1;
    std::memcpy(code, tokens, size);
    record->code = static_cast<uint32_t*>(code);
    record->codeSize = size;
    ArbProgramInfo* info = ctx->info;
    record->paramBindingCount = info->bindingCount;
    if (info->bindingCount && record->paramBindings)
        std::memcpy(record->paramBindings, reinterpret_cast<void*>(arbPoolInfo(ctx, 1, kPoolParamBindings)),
                    info->bindingCount * sizeof(ArbParamBinding));
    record->inputDeclCount = info->inputCount;
    if (info->inputCount && record->inputDecls)
        std::memcpy(record->inputDecls, info->firstInput, info->inputCount * sizeof(uint32_t));
    if (ctx->target == kArbVertexTarget) {
        record->texCoordOutCount = kArbTexCoordOutMasks;
        if (record->texCoordOutMasks)
            std::memcpy(record->texCoordOutMasks, info->texCoordOutMasks, kArbTexCoordOutMasks * sizeof(uint32_t));
    } else {
        record->samplerCount = kArbSamplerWords;
        if (record->samplerTable)
            std::memcpy(record->samplerTable, info->firstSampler, kArbSamplerWords * sizeof(uint32_t));
        record->texCoordSetMask = info->texCoordSetMask;
    }
    return 0;
}

uint32_t compile(uint32_t target, ArbProgramRecord* record) {
    if (!record) return target == kArbVertexTarget ? 1 : kInvalidArgument;
    std::lock_guard<std::mutex> lock(g_compileLock);
    ArbParseContext* ctx = arbCreateParseContext(target, record);
    if (!ctx) return target == kArbVertexTarget ? 1 : kInvalidArgument;
    ctx->parser->resetScanner(nullptr);
    uint32_t result = ctx->parser->parse(ctx) != 0 ? 1 : 0;
    if (result == 0) result = arbFinishProgram(ctx);
    if (result == 0) {
        uint32_t* tokens = nullptr;
        uint32_t size = 0;
        result = arbGenerateTokens(ctx, &tokens, &size) == 0 ? copyResults(ctx, record, tokens, size) : 1;
    }
    arbReportError(ctx, record);
    arbDestroyParseContext(ctx);
    return result;
}

}  // namespace

ARB_EXPORT uint32_t __glCompilerCreateVertexProgramARB(ArbProgramRecord* record) {
    try {
        return compile(kArbVertexTarget, record);
    } catch (...) {
        return 1;
    }
}

ARB_EXPORT uint32_t __glCompilerCreateFragmentProgramARB(ArbProgramRecord* record) {
    try {
        return compile(kArbFragmentTarget, record);
    } catch (...) {
        return 1;
    }
}

// Releases the token stream; `code` keeps its value, as callers expect.
ARB_EXPORT uint32_t __glCompilerDeleteProgramARB(ArbProgramRecord* record) {
    if (record && record->code) arbFreeMem(record->code);
    return 0;
}
