// The two token-stream readers: each turns a stream into the IL list of the
// data struct. The stream's length is the data struct's `inputLength`.
#pragma once

#include <cstdint>

struct ScmContext;
struct ScmDataStruct;

int32_t ilpParseSm3Program(ScmContext* ctx, ScmDataStruct* ds, const uint32_t* tokens);
int32_t ilpParseSm4Program(ScmContext* ctx, ScmDataStruct* ds, const uint32_t* tokens);
