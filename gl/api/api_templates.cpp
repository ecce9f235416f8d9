// The per-API dispatch templates. Each starts from the no-op template; the
// entries of the API sets are written over it as the entry functions are
// built (so far the string, error and integer queries, flush and finish, the
// clears, the clear values, the viewport and the scissor box; in the core
// set also the removed commands with a result, the forwarders and the
// draws). The
// desktop sets start with their unsupported-command entries.
#include "gl/api/clear_entries.h"
#include "gl/api/core/core_entries.h"
#include "gl/api/flush_entries.h"
#include "gl/api/state_query_entries.h"
#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/dispatch/unsupported_entries.h"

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
    bool core = false;
    // The desktop set's entries of the commands it names but does not
    // implement (no effect, a constant or a forward), or null.
    const UnsupportedEntry* unsupported = nullptr;
    int unsupportedCount = 0;
};

// The core set's own entries of the removed commands with a result, of the
// forwarders and of the draws.
void putCoreEntries(DispatchTable& table) {
    put(table, glslot::glGenLists, &glGenLists_core);
    put(table, glslot::glRenderMode, &glRenderMode_core);
    put(table, glslot::glIsList, &glIsList_core);
    put(table, glslot::glAreTexturesResident, &glAreTexturesResident_core);
    put(table, glslot::glCreateProgram, glCreateProgram_core);
    put(table, glslot::glEndConditionalRender, glEndConditionalRender_core);
    put(table, glslot::glReleaseShaderCompiler, glReleaseShaderCompiler_core);
    put(table, glslot::glPopDebugGroup, glPopDebugGroup_core);
    put(table, glslot::glGetGraphicsResetStatusARB, glGetGraphicsResetStatus_core);
    put(table, glslot::glTextureBarrier, glTextureBarrier_core);
    put(table, glslot::glUnlockArraysEXT, glUnlockArraysEXT_core);
    put(table, glslot::reserved1081, reservedSlot_core);
    put(table, glslot::glDrawArrays, glDrawArrays_core);
    put(table, glslot::glDrawElements, glDrawElements_core);
    put(table, glslot::glDrawRangeElements, glDrawRangeElements_core);
    put(table, glslot::glDrawArraysInstancedARB, glDrawArraysInstanced_core);
    put(table, glslot::glDrawElementsInstancedARB, glDrawElementsInstanced_core);
    put(table, glslot::glMultiDrawArrays, glMultiDrawArrays_core);
    put(table, glslot::glMultiDrawElements, glMultiDrawElements_core);
    put(table, glslot::glDrawElementsBaseVertex, glDrawElementsBaseVertex_core);
    put(table, glslot::glDrawRangeElementsBaseVertex, glDrawRangeElementsBaseVertex_core);
    put(table, glslot::glDrawElementsInstancedBaseVertex, glDrawElementsInstancedBaseVertex_core);
    put(table, glslot::glMultiDrawElementsBaseVertex, glMultiDrawElementsBaseVertex_core);
    put(table, glslot::glDrawArraysInstancedBaseInstance, glDrawArraysInstancedBaseInstance_core);
    put(table, glslot::glDrawElementsInstancedBaseInstance, glDrawElementsInstancedBaseInstance_core);
    put(table, glslot::glDrawElementsInstancedBaseVertexBaseInstance,
        glDrawElementsInstancedBaseVertexBaseInstance_core);
    put(table, glslot::glDrawArraysIndirect, glDrawArraysIndirect_core);
    put(table, glslot::glDrawElementsIndirect, glDrawElementsIndirect_core);
    put(table, glslot::glMultiDrawArraysIndirect, glMultiDrawArraysIndirect_core);
    put(table, glslot::glMultiDrawElementsIndirect, glMultiDrawElementsIndirect_core);
    put(table, glslot::glMultiDrawArraysIndirectCountARB, glMultiDrawArraysIndirectCount_core);
    put(table, glslot::glMultiDrawElementsIndirectCountARB, glMultiDrawElementsIndirectCount_core);
    put(table, glslot::glDispatchCompute, glDispatchCompute_core);
    put(table, glslot::glDispatchComputeIndirect, glDispatchComputeIndirect_core);
    put(table, glslot::glPrimitiveRestartIndex, glPrimitiveRestartIndex_core);
    put(table, glslot::glProvokingVertexEXT, glProvokingVertex_core);
}

DispatchTable makeTemplate(const TemplateSpec& spec) {
    DispatchTable table = makeNoopTemplate();
    table.header = spec.header;
    for (int i = 0; i < spec.unsupportedCount; ++i) table.slots[spec.unsupported[i].slot] = spec.unsupported[i].entry;
    put(table, glslot::glGetString, spec.getString);
    put(table, glslot::glGetError, glGetError_core);
    put(table, glslot::glGetIntegerv, glGetIntegerv_core);
    put(table, glslot::glFlush, glFlush_all);
    put(table, glslot::glFinish, glFinish_all);
    if (spec.core) putCoreEntries(table);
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
const DispatchTable dispatchTemplateCore =
    makeTemplate({kDesktopTemplateHeader, glGetString_core, glClear_core, true, false, true, unsupportedEntriesCore,
                  kUnsupportedEntryCountCore});
const DispatchTable dispatchTemplateCompat =
    makeTemplate({kDesktopTemplateHeader, glGetString_core, glClear_compat, true, false, false,
                  unsupportedEntriesCompat, kUnsupportedEntryCountCompat});
DispatchTable dispatchTemplateCompile =
    makeTemplate({kDesktopTemplateHeader, glGetString_core, glClear_compat, true, true});
