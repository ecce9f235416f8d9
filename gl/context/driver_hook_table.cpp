// Defaults of the driver hook table.
#include "gl/context/driver_hook_table.h"

#include <cstring>
#include <type_traits>

namespace {

struct DefaultRange {
    int first, last;
    HookDefault kind;
};

// Every entry not named here stays empty.
constexpr DefaultRange kDefaults[] = {
    {0, 1, HookDefault::ReturnsOne},      {2, 3, HookDefault::DoesNothing},     {5, 17, HookDefault::DoesNothing},
    {19, 19, HookDefault::DoesNothing},   {26, 26, HookDefault::DoesNothing},   {34, 39, HookDefault::DoesNothing},
    {41, 74, HookDefault::DoesNothing},   {75, 75, HookDefault::ReturnsZero},   {79, 79, HookDefault::DoesNothing},
    {83, 100, HookDefault::DoesNothing},  {102, 104, HookDefault::DoesNothing}, {108, 121, HookDefault::DoesNothing},
    {124, 126, HookDefault::DoesNothing}, {127, 127, HookDefault::ReturnsZero}, {128, 129, HookDefault::DoesNothing},
    {141, 143, HookDefault::DoesNothing}, {147, 149, HookDefault::DoesNothing}, {152, 152, HookDefault::DoesNothing},
    {156, 159, HookDefault::DoesNothing}, {164, 166, HookDefault::DoesNothing}, {181, 183, HookDefault::ReturnsZero},
    {187, 187, HookDefault::ReturnsZero}, {188, 189, HookDefault::DoesNothing}, {230, 230, HookDefault::DoesNothing},
};

template <class Hook>
struct Defaults;

// A default that does nothing answers success where the entry's result is a
// success flag (context destruction stops at a failed DestroyContext), and 0
// elsewhere.
template <class R, class... Args>
struct Defaults<R (*)(Args...)> {
    static R one(Args...) {
        if constexpr (!std::is_void_v<R>) return R(1);
    }
    static R zero(Args...) {
        if constexpr (!std::is_void_v<R>) return R(0);
    }
    static R nothing(Args...) {
        if constexpr (std::is_same_v<R, int>)
            return 1;
        else if constexpr (!std::is_void_v<R>)
            return R(0);
    }
    static R (*pick(HookDefault kind))(Args...) {
        switch (kind) {
        case HookDefault::ReturnsOne: return one;
        case HookDefault::ReturnsZero: return zero;
        case HookDefault::DoesNothing: return nothing;
        case HookDefault::Empty: break;
        }
        return nullptr;
    }
};

template <class T>
T defaultFor(int index) {
    if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>)
        return Defaults<T>::pick(hookDefaultOf(index));
    else
        return nullptr;  // the hardware context's own entry
}

constexpr const char* kNames[kDriverHookCount] = {
#define DRIVER_HOOK_NAME(index, name, type) #name,
    DRIVER_HOOK_LIST(DRIVER_HOOK_NAME)
#undef DRIVER_HOOK_NAME
};

}  // namespace

HookDefault hookDefaultOf(int index) {
    for (const DefaultRange& r : kDefaults)
        if (index >= r.first && index <= r.last) return r.kind;
    return HookDefault::Empty;
}

void hookTableInitDefaults(DriverHookTable* table) {
#define DRIVER_HOOK_DEFAULT(index, name, type) table->name = defaultFor<type>(index);
    DRIVER_HOOK_LIST(DRIVER_HOOK_DEFAULT)
#undef DRIVER_HOOK_DEFAULT
}

const void* hookEntry(const DriverHookTable* table, int index) {
    if (!table || index < 0 || index >= kDriverHookCount) return nullptr;
    const void* word = nullptr;
    memcpy(&word, reinterpret_cast<const char*>(table) + size_t(index) * sizeof(void*), sizeof word);
    return word;
}

const char* hookName(int index) { return index >= 0 && index < kDriverHookCount ? kNames[index] : nullptr; }
