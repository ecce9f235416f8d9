// The per-API dispatch templates. Each starts from the no-op template; the
// entries of the API sets are written over it as the entry functions are
// built (so far the string, error and integer queries).
#include "gl/api/flush_entries.h"
#include "gl/api/state_query_entries.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"

namespace {

template <typename Fn>
void put(DispatchTable& table, int slot, Fn* entry) {
    table.slots[slot] = reinterpret_cast<DispatchEntry>(entry);
}

DispatchTable makeTemplate(uint64_t header, glsig::glGetString* getString) {
    DispatchTable table = makeNoopTemplate();
    table.header = header;
    put(table, glslot::glGetString, getString);
    put(table, glslot::glGetError, &glGetError_core);
    put(table, glslot::glGetIntegerv, &glGetIntegerv_core);
    put(table, glslot::glFlush, &glFlush_all);
    put(table, glslot::glFinish, &glFinish_all);
    return table;
}

}  // namespace

const DispatchTable dispatchTemplateEs1 = makeTemplate(kEsTemplateHeader, &glGetString_es1);
const DispatchTable dispatchTemplateEs2 = makeTemplate(kEsTemplateHeader, &glGetString_es2);
const DispatchTable dispatchTemplateCore = makeTemplate(kDesktopTemplateHeader, &glGetString_core);
const DispatchTable dispatchTemplateCompat = makeTemplate(kDesktopTemplateHeader, &glGetString_core);
DispatchTable dispatchTemplateCompile = makeTemplate(kDesktopTemplateHeader, &glGetString_core);
