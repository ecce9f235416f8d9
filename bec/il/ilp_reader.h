// The reading position of a token stream: every read is bounded by the
// stream's length and, inside a model 4/5 instruction, by the instruction's
// own length, so no input can make a reader run off its buffer.
#pragma once

#include <cstdint>

struct ScmContext;
struct ScmDataStruct;

struct IlpReader {
    ScmContext* ctx;
    ScmDataStruct* ds;
    const uint32_t* words;
    uint32_t length;  // dwords of the whole stream
    uint32_t pos;     // next dword to read
    uint32_t end;     // first dword the current instruction may not read
    uint32_t opcodeToken;

    // Takes the next dword; false at the bound.
    bool take(uint32_t* out) {
        if (pos >= end || pos >= length) return false;
        *out = words[pos++];
        return true;
    }
    // The dword a read would take next, without taking it.
    bool peek(uint32_t* out) const {
        if (pos >= end || pos >= length) return false;
        *out = words[pos];
        return true;
    }
    const uint32_t* at(uint32_t index) const { return words + index; }
};
