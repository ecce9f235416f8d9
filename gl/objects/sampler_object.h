// Sampler objects as texture validation reads them: the sampler block that
// overrides a bound texture's own.
#pragma once

#include <cstdint>

#include "gl/objects/named_object.h"
#include "gl/objects/texture_object.h"

struct SamplerObject {
    NamedObject head;
    uint32_t refCount;
    SamplerState sampler;
};
