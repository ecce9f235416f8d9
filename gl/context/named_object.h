// The head every named GL object record starts with: its name, the
// pending-delete flags the name tables test and the debug label. The object
// modules build their records on this head.
#pragma once

#include <cstdint>

// A debug label: the text (owned) and its size including the terminator.
struct ObjectLabel {
    char* text;
    uint32_t size;
};

struct NamedObject {
    uint32_t name;
    uint8_t state;   // transform-feedback objects: bit 3 = deleted while bound
    uint32_t flags;  // other kinds: bit 0 = deleted while in use
    ObjectLabel label;
};
