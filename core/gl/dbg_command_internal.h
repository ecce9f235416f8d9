// What the interpreter's command units share: the split command line, the
// context a handler runs in, and the ways a command writes (queued for the
// clears, or at once into the command buffer).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/gl/dbg_state.h"

struct CIL2Server_v7q;

namespace dbg {

constexpr uint32_t kCommandBytes = 32;
constexpr uint32_t kArgBytes = 128;

struct Line {
    char cmd[kCommandBytes];
    char a[4][kArgBytes];
    long a5;
    char a5Text[kArgBytes];  // the fifth word as written (a layout word for some commands)
};

struct Ctx {
    CIL2Server_v7q* server;
    DBG_HWCTX_FLAGS_V7Q* flags;
    const Line& line;
    DBG_STATE_V7Q& dbg;
    const char* a(int i) const { return line.a[i - 1]; }
    uint32_t num(int i) const { return uint32_t(std::strtoul(line.a[i - 1], nullptr, 10)); }
    uint32_t on(int i) const { return num(i) != 0; }
};

// Appends a whole register write to the queue the clears emit; a write that
// does not fit whole is dropped whole.
void queue(DBG_STATE_V7Q& dbg, std::initializer_list<uint32_t> words);
// Writes the words at once, in a reservation of their own.
void writeNow(CIL2Server_v7q* server, std::initializer_list<uint32_t> words);

// Commands of dbg_descriptor_commands.cpp: descriptor bases, UAV binding,
// constant-buffer patches and the forced wait.
void cmdForceDWait(Ctx& c);
void cmdBindUsharp(Ctx& c);
void cmdBindUsharpUntyped(Ctx& c);
void cmdSetBufferAddrToCb(Ctx& c);
void cmdSetBufferRangeToCb(Ctx& c);
void cmdForceSetPsUsharpBase(Ctx& c);
void cmdForceSetPsTssharpBase(Ctx& c);
// Destroys the copies the untyped binding made of the named buffers.
void releaseShadows(CIL2Server_v7q* server, DBG_STATE_V7Q& dbg);

}  // namespace dbg
