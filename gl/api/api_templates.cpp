// The per-API dispatch templates. Each starts from the no-op template; the
// entries of the API sets are written over it as the entry functions are
// built (so far the string, error and integer queries, flush and finish, the
// clears, the clear values, the viewport and the scissor box).
#include "gl/api/clear_entries.h"
#include "gl/api/flush_entries.h"
#include "gl/api/state_query_entries.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"

namespace {

template <typename Fn>
void put(DispatchTable& table, int slot, Fn* entry) {
    table.slots[slot] = reinterpret_cast<DispatchEntry>(entry);
}

// What an API set carries: its header, string query and glClear entry, and
// whether it has the buffer clears of GL 3 and GL ES 3. The display-list
// compile set records the clear, clear-value and viewport commands rather
// than running them: until display lists record them it leaves their slots
// as they are.
struct TemplateSpec {
    uint64_t header;
    glsig::glGetString* getString;
    glsig::glClear* clear;
    bool bufferClears;
    bool compiles = false;
};

DispatchTable makeTemplate(const TemplateSpec& spec) {
    DispatchTable table = makeNoopTemplate();
    table.header = spec.header;
    put(table, glslot::glGetString, spec.getString);
    put(table, glslot::glGetError, glGetError_core);
    put(table, glslot::glGetIntegerv, glGetIntegerv_core);
    put(table, glslot::glFlush, glFlush_all);
    put(table, glslot::glFinish, glFinish_all);
    if (spec.compiles) return table;
    put(table, glslot::glClear, spec.clear);
    put(table, glslot::glClearColor, glClearColor_core);
    put(table, glslot::glClearDepthf, glClearDepthf_core);
    put(table, glslot::glClearStencil, glClearStencil_core);
    put(table, glslot::glViewport, glViewport_core);
    put(table, glslot::glScissor, glScissor_core);
    if (!spec.bufferClears) return table;
    put(table, glslot::glClearDepth, glClearDepth_core);
    put(table, glslot::glClearBufferiv, glClearBufferiv_core);
    put(table, glslot::glClearBufferuiv, glClearBufferuiv_core);
    put(table, glslot::glClearBufferfv, glClearBufferfv_core);
    put(table, glslot::glClearBufferfi, glClearBufferfi_core);
    put(table, glslot::glClearNamedFramebufferiv, glClearNamedFramebufferiv_core);
    put(table, glslot::glClearNamedFramebufferuiv, glClearNamedFramebufferuiv_core);
    put(table, glslot::glClearNamedFramebufferfv, glClearNamedFramebufferfv_core);
    put(table, glslot::glClearNamedFramebufferfi, glClearNamedFramebufferfi_core);
    return table;
}

}  // namespace

const DispatchTable dispatchTemplateEs1 = makeTemplate({kEsTemplateHeader, glGetString_es1, glClear_core, false});
const DispatchTable dispatchTemplateEs2 = makeTemplate({kEsTemplateHeader, glGetString_es2, glClear_es2, true});
const DispatchTable dispatchTemplateCore = makeTemplate({kDesktopTemplateHeader, glGetString_core, glClear_core, true});
const DispatchTable dispatchTemplateCompat =
    makeTemplate({kDesktopTemplateHeader, glGetString_core, glClear_compat, true});
DispatchTable dispatchTemplateCompile =
    makeTemplate({kDesktopTemplateHeader, glGetString_core, glClear_compat, true, true});
