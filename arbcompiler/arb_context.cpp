#include "arbcompiler/arb_context.h"

#include <cstring>

#include "arbcompiler/arb_hash.h"
#include "arbcompiler/arb_memory.h"
#include "arbcompiler/arb_pools.h"
#include "arbcompiler/arb_scanner.h"

namespace {

template <typename T>
T* allocRecord() {
    void* p = nullptr;
    return arbAllocMem(sizeof(T), kArbMemTag, &p) == 0 ? static_cast<T*>(p) : nullptr;
}

void scannerResetVertex(void*) { vp_restart(nullptr); }
void scannerResetFragment(void*) { fp_restart(nullptr); }

// The scanners read the text up to its stated length, a NUL inside it ending
// the copy, followed by CR, LF and a NUL so that a final keyword is followed
// by a character that cannot continue it.
bool copyProgramText(ArbParseContext* ctx, const ArbProgramRecord* record) {
    const size_t length = record->programLength;
    char* text = arbPoolArray<char>(ctx, kPoolChars, length + 3);
    if (!text) return false;
    if (record->programText) {
        size_t n = 0;
        while (n < length && record->programText[n]) ++n;
        std::memcpy(text, record->programText, n);
    }
    text[length] = '\r';
    text[length + 1] = '\n';
    text[length + 2] = '\0';
    ctx->parser->text = text;
    ctx->parser->textLength = uint32_t(length + 3);
    ctx->parser->readPosition = 0;
    return true;
}

bool createRecords(ArbParseContext* ctx, uint32_t target) {
    if (!arbCreatePools(ctx)) return false;
    auto* symbols = allocRecord<ArbSymbolTable>();
    ctx->symbols = symbols;
    if (!symbols) return false;
    symbols->ctx = ctx;
    symbols->hash = arbHashCreate();
    if (!symbols->hash) return false;
    symbols->hash->user = symbols;

    ctx->instructions = allocRecord<ArbInstructionList>();
    if (!ctx->instructions) return false;
    ctx->instructions->ctx = ctx;

    auto* parser = allocRecord<ArbParserState>();
    ctx->parser = parser;
    if (!parser) return false;
    parser->ctx = ctx;
    parser->errorIndex = kArbErrNone;
    parser->grammar = allocRecord<ArbGrammarState>();
    parser->errorToken = arbPoolArray<char>(ctx, kPoolChars, kArbErrorTokenSize);
    if (!parser->grammar || !parser->errorToken) return false;
    bool vertex = target == kArbVertexTarget;
    parser->parse = vertex ? arbParseVertexProgram : arbParseFragmentProgram;
    parser->resetScanner = vertex ? scannerResetVertex : scannerResetFragment;

    auto* info = allocRecord<ArbProgramInfo>();
    ctx->info = info;
    if (!info) return false;
    info->ctx = ctx;
    info->firstBinding = reinterpret_cast<ArbParamBinding*>(arbPoolInfo(ctx, 1, kPoolParamBindings));
    info->literals = reinterpret_cast<ArbBindingElement**>(arbPoolInfo(ctx, 1, kPoolLiterals));
    info->firstInput = reinterpret_cast<uint32_t*>(arbPoolInfo(ctx, 1, kPoolInputDecls));
    info->firstSampler = reinterpret_cast<uint32_t*>(arbPoolInfo(ctx, 1, kPoolSamplers));
    info->texCoordOutMasks = reinterpret_cast<uint32_t*>(arbPoolInfo(ctx, 1, kPoolOutputMasks));
    if (!vertex) {
        // The sampler table always has one word per texture unit.
        for (uint32_t u = 0; u < kArbSamplerWords; ++u) {
            info->lastSampler = arbPoolNew<uint32_t>(ctx, kPoolSamplers);
            if (!info->lastSampler) return false;
        }
    }
    return true;
}

}  // namespace

ArbParseContext* arbCreateParseContext(uint32_t target, const ArbProgramRecord* record) {
    // The GL driver passes its GLsizei here, so a negative length arrives as
    // a length near 4 GB.
    if (record->programLength > kArbMaxProgramLength) return nullptr;
    auto* ctx = allocRecord<ArbParseContext>();
    if (!ctx) return nullptr;
    ctx->target = target;
    ctx->options = record->options;
    if (!createRecords(ctx, target) || !copyProgramText(ctx, record)) {
        arbDestroyParseContext(ctx);
        return nullptr;
    }
    return ctx;
}

uint32_t arbReadInput(ArbParseContext* ctx, char* buffer, uint32_t max) {
    ArbParserState* p = ctx->parser;
    uint32_t remaining = p->textLength - p->readPosition;
    uint32_t n = max < remaining ? max : remaining;
    std::memcpy(buffer, p->text + p->readPosition, n);
    p->readPosition += n;
    return n;
}

void arbRaiseError(ArbParseContext* ctx, int32_t index, int32_t line, int32_t column) {
    ArbParserState* p = ctx->parser;
    if (p->errorIndex != kArbErrNone) return;
    p->errorIndex = index;
    p->errorLine = line;
    p->errorColumn = column;
}

void arbDestroyParseContext(ArbParseContext* ctx) {
    if (!ctx) return;
    arbFreeMem(ctx->info);
    if (ctx->parser) arbFreeMem(ctx->parser->grammar);
    arbFreeMem(ctx->parser);
    arbFreeMem(ctx->instructions);
    if (ctx->symbols) arbHashDestroy(ctx->symbols->hash);
    arbFreeMem(ctx->symbols);
    arbDestroyPools(ctx);
    arbFreeMem(ctx);
}
