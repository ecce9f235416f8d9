// The definition of stateMark and the helpers every mark shares. Setters on
// the hottest paths (the clear values, the capability switches) include this
// header to compile the mark into their own code, where a call would cost as
// much as the marking; other units call the instantiations state_dirty.cpp
// makes.
#pragma once

#include <cstdint>

#include "gl/context/gl_context.h"
#include "gl/context/state_dirty.h"

namespace stateMarks {

constexpr uint32_t kHardwareOnlyGroups = DIRTY_IMAGE_UNITS | DIRTY_UNIFORM_BLOCKS | DIRTY_STORAGE_BLOCKS;

inline bool mirrorsToSoftware(const GLContext* context) { return context->api == kApiCompat; }

// Raises bits in a mark word, storing only when one was missing: a command
// repeated between draws then finds its marks set and does not wait on the
// store of its previous call.
template <typename Word, typename Bits>
__attribute__((always_inline)) inline void raise(Word& word, Bits bits) {
    if (__builtin_expect((word & bits) != bits, 0)) word = Word(word | bits);
}

// The sets a mark goes to: hwDirty, and swDirty in a compatibility context.
template <typename Fn>
__attribute__((always_inline)) inline void forSets(GLContext* context, Fn&& fn) {
    fn(context->hwDirty);
    if (mirrorsToSoftware(context)) fn(context->swDirty);
}

}  // namespace stateMarks

template <typename Bits>
void stateMark(GLContext* context, uint32_t group, Bits StateDirtySet::*member, Bits bits) {
    if (group == DIRTY_PIXEL_TRANSFER) {
        stateMarkPixel(context, uint16_t(bits));
        return;
    }
    auto mark = [&](StateDirtySet& set) {
        stateMarks::raise(set.*member, bits);
        stateMarks::raise(set.groups, group);
    };
    if (group & stateMarks::kHardwareOnlyGroups)
        mark(context->hwDirty);
    else
        stateMarks::forSets(context, mark);
}

// The mark of a context that keeps no software set (core and GL ES, where
// stateMarks::mirrorsToSoftware is false), for a group other than the
// pixel-transfer one: the hardware set's bits alone, without the API test.
template <typename Bits>
__attribute__((always_inline)) inline void stateMarkHardware(GLContext* context, uint32_t group,
                                                             Bits StateDirtySet::*member, Bits bits) {
    stateMarks::raise(context->hwDirty.*member, bits);
    stateMarks::raise(context->hwDirty.groups, group);
}
