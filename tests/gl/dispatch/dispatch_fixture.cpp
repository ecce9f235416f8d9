#include "dispatch_fixture.h"

#include <cstring>
#include <type_traits>

namespace {

template <typename T>
void bind(void* handle, T* function, const char* name) {
    *function = reinterpret_cast<T>(dlsym(handle, name));
    if (!*function) ADD_FAILURE() << "libglapi.so.0 lacks " << name;
}

template <int Slot, typename Signature>
struct Recorder;

template <int Slot, typename Result, typename... Args>
struct Recorder<Slot, Result(Args...)> {
    static Result call(Args...) {
        g_reachedSlot = Slot;
        return Result();
    }
};

template <typename Signature>
struct Caller;

// Zero for a value, the buffer for a pointer.
template <typename T>
T argumentFor(void* buffer) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(buffer);
    else
        return T();
}

template <typename Result, typename... Args>
struct Caller<Result(Args...)> {
    static void call(void* function) { reinterpret_cast<Result (*)(Args...)>(function)(Args()...); }
    static void callWithBuffer(void* function, [[maybe_unused]] void* buffer) {
        reinterpret_cast<Result (*)(Args...)>(function)(argumentFor<Args>(buffer)...);
    }
};

struct SlotFunctions {
    DispatchEntry recorder[kDispatchSlotCount];
    void (*caller[kDispatchSlotCount])(void*);
    void (*bufferCaller[kDispatchSlotCount])(void*, void*);
    std::map<DispatchEntry, int> entrySlot;

    SlotFunctions() {
#define X(slot, name)                                                                     \
    recorder[slot] = reinterpret_cast<DispatchEntry>(&Recorder<slot, glsig::name>::call); \
    caller[slot] = &Caller<glsig::name>::call;                                            \
    bufferCaller[slot] = &Caller<glsig::name>::callWithBuffer;                            \
    entrySlot[reinterpret_cast<DispatchEntry>(&GLEntryPoint_<slot, glsig::name>::call)] = slot;
        GL_DISPATCH_SLOT_LIST(X)
#undef X
    }
};

const SlotFunctions& slotFunctions() {
    static const SlotFunctions functions;
    return functions;
}

}  // namespace

int g_reachedSlot = -1;

GlapiLibrary& GlapiLibrary::get() {
    static GlapiLibrary library = [] {
        GlapiLibrary l;
        l.handle = dlopen("libglapi.so.0", RTLD_NOW);
        if (!l.handle) {
            ADD_FAILURE() << "cannot open libglapi.so.0: " << dlerror();
            return l;
        }
        bind(l.handle, &l.getDispatchTableSize, "_glapi_get_dispatch_table_size");
        bind(l.handle, &l.addDispatch, "_glapi_add_dispatch");
        bind(l.handle, &l.getContext, "_glapi_get_context");
        bind(l.handle, &l.setContext, "_glapi_set_context");
        bind(l.handle, &l.setDispatch, "_glapi_set_dispatch");
        bind(l.handle, &l.newNopTable, "_glapi_new_nop_table");
        bind(l.handle, &l.getProcAddress, "_glapi_get_proc_address");
        bind(l.handle, &l.getProcOffset, "_glapi_get_proc_offset");
        return l;
    }();
    return library;
}

const EntryRegistration& EntryRegistration::get() {
    static EntryRegistration registration = [] {
        EntryRegistration r;
        GlapiLibrary& glapi = GlapiLibrary::get();
        const GLEntryPointTable& table = glEntryPointTable();
        const unsigned size = glapi.getDispatchTableSize();
        r.table = static_cast<void**>(glapi.newNopTable(size));
        for (int i = 0; i < table.count; ++i) {
            const char* name = table.records[i].names[0];
            if (glapi.getProcOffset(name) < 0) r.newNames.push_back(name);
            r.offsets.push_back(glapi.addDispatch(table.records[i].names, ""));
        }
        for (int i = 0; i < table.count; ++i) {
            const int offset = r.offsets[size_t(i)];
            if (offset >= 0 && unsigned(offset) < size)
                r.table[offset] = reinterpret_cast<void*>(table.records[i].entry);
        }
        return r;
    }();
    return registration;
}

int recordSlot(int record) {
    const auto& map = slotFunctions().entrySlot;
    auto it = map.find(glEntryPointTable().records[record].entry);
    return it == map.end() ? -1 : it->second;
}

void callWithSlotSignature(int slot, void* function) { slotFunctions().caller[slot](function); }

void callWithSlotSignature(int slot, void* function, void* buffer) {
    slotFunctions().bufferCaller[slot](function, buffer);
}

DispatchEntry recordingEntry(int slot) { return slotFunctions().recorder[slot]; }

void DispatchTest::SetUp() {
    GlapiLibrary& glapi = GlapiLibrary::get();
    ASSERT_NE(glapi.handle, nullptr);
    const EntryRegistration& registration = EntryRegistration::get();
    glapiBindContext(glapi.handle, glapi.getContext);
    context_ = static_cast<GLContext*>(calloc(1, sizeof(GLContext)));
    ASSERT_NE(context_, nullptr);
    for (int slot = 0; slot < kDispatchSlotCount; ++slot)
        context_->dispatch.dispatchCompat.slots[slot] = recordingEntry(slot);
    context_->dispatch.dispatchOffset = offsetOf(context_->dispatch.dispatchCompat);
    glapi.setContext(context_);
    glapi.setDispatch(registration.table);
    g_reachedSlot = -1;
}

void DispatchTest::TearDown() {
    GlapiLibrary& glapi = GlapiLibrary::get();
    if (glapi.setContext) glapi.setContext(nullptr);
    if (glapi.setDispatch) glapi.setDispatch(nullptr);
    free(context_);
}
