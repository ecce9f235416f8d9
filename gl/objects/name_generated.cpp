#include "gl/objects/name_generated.h"

#include "gl/context/gl_limits.h"
#include "gl/context/name_table.h"

bool nameWasGenerated(const int32_t* apiCode, const NameRange* ranges, uint32_t name) {
    if (name == 0) return *apiCode == kApiCore || *apiCode == kApiCompat;
    for (const NameRange* range = ranges; range; range = range->next) {
        if (range->first > name) return false;
        // name - first cannot wrap here, unlike first + count at the top of
        // the name space.
        if (name - range->first < range->count) return true;
    }
    return false;
}
