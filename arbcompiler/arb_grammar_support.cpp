#include "arbcompiler/arb_grammar_support.h"

#include <cstring>

void arbSyntaxError(ArbParseContext* ctx, const ArbLocation* lookahead, const char* text, int length) {
    ArbParserState* p = ctx->parser;
    if (p->errorIndex != kArbErrNone) return;
    p->errorIndex = kArbErrSyntax;
    p->errorLine = lookahead->last_line;
    p->errorColumn = lookahead->last_column;
    size_t n = length < 0 ? 0 : size_t(length);
    if (n > kArbErrorTokenSize) n = kArbErrorTokenSize;
    if (text) std::memcpy(p->errorToken, text, n);
    p->errorToken[n] = '\0';
}

uint32_t arbParseResult(ArbParseContext* ctx, int parserResult) {
    if (parserResult == 0) return 0;
    if (parserResult == 2) return 2;
    return ctx->parser->errorIndex == kArbErrSyntax ? 1 : 0xFFFFFFFF;
}
