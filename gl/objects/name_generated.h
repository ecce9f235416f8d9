// Whether a name counts as generated: it lies in one of the used-name ranges
// of its kind's name table, whether or not an object exists under it yet.
// Binding commands accept such names; direct-state-access commands need an
// object.
#pragma once

#include <cstdint>

struct NameRange;

// Name 0 counts as generated in desktop GL (API code 0 or 1) and not in GL
// ES. Otherwise walks the table's sorted range list from `ranges`. The list
// belongs to a possibly shared table: the caller holds the table's lock.
bool nameWasGenerated(const int32_t* apiCode, const NameRange* ranges, uint32_t name);
