#include "arbcompiler/arb_error_report.h"

#include <cstring>

#include "arbcompiler/arb_pools.h"

namespace {

constexpr const char* kMessages[kArbErrorCount] = {
    "\nProgram syntax error,unrecognized identifier: ",
    "\nIdentifier duplicates!\n",
    "\nIdentifier conflicts with keywords!\n",
    "\nIdentifier not defined yet!\n",
    "\nIndex out of valid range!\n",
    "\nFor ranged array index, lower index is bigger than upper index!\n",
    "\nProgram parameter binding array not fully initialized!\n",
    "\nProgram parameter binding array size is too small!\n",
    "\nConventional attribute binding can not co-exist with generic attribute binding!\n",
    "\nRegister used is not the type that required!\n",
    "\nSwizzle flag for source register not valid!\n",
    "\nWrite mask for destination register not valid!\n",
    "\nScalar suffix not valid!\n",
    "",
    "\nToo much constant register binding!\n",
    "\nToo much temporary register declaration!\n",
    "\nFixed pool can NOT grow !\n",
    "\nSymbol type declaration conflicts with its usage!\n",
    "\nNumber should be dividable by 4!\n",
    "\nToo much address register declaration!\n",
    "\nThis feature is not supported yet!\n",
};

}  // namespace

const char* arbErrorMessage(int32_t index) { return index >= 0 && index < kArbErrorCount ? kMessages[index] : ""; }

char* arbFormatInt(char* out, int32_t value) {
    char digits[12];
    int n = 0;
    int64_t v = value;
    if (v < 0) {
        *out++ = '-';
        v = -v;
    }
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *out++ = digits[--n];
    return out;
}

uint32_t arbFormat(char* buffer, uint32_t size, const char* format, const uintptr_t* arguments) {
    if (size == 0) return 0;
    uint32_t at = 0;
    auto put = [&](char c) {
        if (at + 1 < size) buffer[at++] = c;
    };
    for (const char* f = format; *f; ++f) {
        if (*f != '%' || !f[1]) {
            put(*f);
            continue;
        }
        ++f;
        if (*f == 's') {
            for (const char* s = reinterpret_cast<const char*>(*arguments++); s && *s; ++s) put(*s);
        } else if (*f == 'd') {
            char text[16];
            char* end = arbFormatInt(text, int32_t(*arguments++));
            for (char* c = text; c < end; ++c) put(*c);
        } else if (*f == 'x') {
            uint32_t v = uint32_t(*arguments++);
            for (int shift = 28; shift >= 0; shift -= 4) put("0123456789ABCDEF"[v >> shift & 0xF]);
        } else {
            put(*f);
        }
    }
    buffer[at] = '\0';
    return at;
}

void arbReportError(ArbParseContext* ctx, ArbProgramRecord* record) {
    int32_t index = ctx->parser->errorIndex;
    if (index == kArbErrNone) {
        record->errorCode = -1;
        return;
    }
    uint32_t size = record->errorTextSize > 256 ? record->errorTextSize : 256;
    char* buffer = arbPoolArray<char>(ctx, kPoolChars, size);
    if (buffer) {
        ArbParserState* p = ctx->parser;
        uintptr_t args[3];
        if (index == kArbErrSyntax) {
            args[0] = reinterpret_cast<uintptr_t>(arbErrorMessage(0));
            args[1] = reinterpret_cast<uintptr_t>(p->errorToken);
            arbFormat(buffer, size + 1, "%s '%s'", args);
        } else if (index <= 12) {
            args[0] = uintptr_t(intptr_t(p->errorLine));
            args[1] = uintptr_t(intptr_t(p->errorColumn));
            args[2] = reinterpret_cast<uintptr_t>(arbErrorMessage(index));
            arbFormat(buffer, size + 1, "Error[%d,%d]:%s", args);
        } else {
            args[0] = reinterpret_cast<uintptr_t>(arbErrorMessage(index));
            arbFormat(buffer, size + 1, "%s", args);
        }
        // The report is cut to the caller's buffer and always terminated there.
        if (record->errorText && record->errorTextSize) {
            std::memcpy(record->errorText, buffer, record->errorTextSize - 1);
            record->errorText[record->errorTextSize - 1] = '\0';
        }
    }
    record->errorCode = index;
}
