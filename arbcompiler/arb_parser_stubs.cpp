// Parsers of the two program kinds. Until the grammars are in, every program
// is refused as a feature not supported yet.
#include "arbcompiler/arb_context.h"

uint32_t arbParseVertexProgram(ArbParseContext* ctx) {
    arbRaiseError(ctx, kArbErrUnsupported, 0, 0);
    return 0xFFFFFFFF;
}

uint32_t arbParseFragmentProgram(ArbParseContext* ctx) {
    arbRaiseError(ctx, kArbErrUnsupported, 0, 0);
    return 0xFFFFFFFF;
}
