// Dispatch-table set-up.
#include "gl/context/dispatch_setup.h"

#include "gl/dispatch/dispatch_slots.h"
#include "gl/dispatch/dispatch_templates.h"
#include "gl/context/gl_context.h"
#include "gl/immediate/imm_begin_end.h"
#include "gl/immediate/vcache_current_entries.h"
#include "gl/immediate/vcache_record_entries.h"
#include "gl/immediate/vcache_replay_entries.h"
#include "gl/immediate/dispatch_setup.h"

const int kImmediateModeSlots[kImmediateModeSlotCount] = {
    glslot::glBegin,
    glslot::glColor3b,
    glslot::glColor3bv,
    glslot::glColor3d,
    glslot::glColor3dv,
    glslot::glColor3f,
    glslot::glColor3fv,
    glslot::glColor3i,
    glslot::glColor3iv,
    glslot::glColor3s,
    glslot::glColor3sv,
    glslot::glColor3ub,
    glslot::glColor3ubv,
    glslot::glColor3ui,
    glslot::glColor3uiv,
    glslot::glColor3us,
    glslot::glColor3usv,
    glslot::glColor4b,
    glslot::glColor4bv,
    glslot::glColor4d,
    glslot::glColor4dv,
    glslot::glColor4f,
    glslot::glColor4fv,
    glslot::glColor4i,
    glslot::glColor4iv,
    glslot::glColor4s,
    glslot::glColor4sv,
    glslot::glColor4ub,
    glslot::glColor4ubv,
    glslot::glColor4ui,
    glslot::glColor4uiv,
    glslot::glColor4us,
    glslot::glColor4usv,
    glslot::glEdgeFlag,
    glslot::glEdgeFlagv,
    glslot::glEnd,
    glslot::glNormal3b,
    glslot::glNormal3bv,
    glslot::glNormal3d,
    glslot::glNormal3dv,
    glslot::glNormal3f,
    glslot::glNormal3fv,
    glslot::glNormal3i,
    glslot::glNormal3iv,
    glslot::glNormal3s,
    glslot::glNormal3sv,
    glslot::glTexCoord1d,
    glslot::glTexCoord1dv,
    glslot::glTexCoord1f,
    glslot::glTexCoord1fv,
    glslot::glTexCoord1i,
    glslot::glTexCoord1iv,
    glslot::glTexCoord1s,
    glslot::glTexCoord1sv,
    glslot::glTexCoord2d,
    glslot::glTexCoord2dv,
    glslot::glTexCoord2f,
    glslot::glTexCoord2fv,
    glslot::glTexCoord2i,
    glslot::glTexCoord2iv,
    glslot::glTexCoord2s,
    glslot::glTexCoord2sv,
    glslot::glTexCoord3d,
    glslot::glTexCoord3dv,
    glslot::glTexCoord3f,
    glslot::glTexCoord3fv,
    glslot::glTexCoord3i,
    glslot::glTexCoord3iv,
    glslot::glTexCoord3s,
    glslot::glTexCoord3sv,
    glslot::glTexCoord4d,
    glslot::glTexCoord4dv,
    glslot::glTexCoord4f,
    glslot::glTexCoord4fv,
    glslot::glTexCoord4i,
    glslot::glTexCoord4iv,
    glslot::glTexCoord4s,
    glslot::glTexCoord4sv,
    glslot::glVertex2d,
    glslot::glVertex2dv,
    glslot::glVertex2f,
    glslot::glVertex2fv,
    glslot::glVertex2i,
    glslot::glVertex2iv,
    glslot::glVertex2s,
    glslot::glVertex2sv,
    glslot::glVertex3d,
    glslot::glVertex3dv,
    glslot::glVertex3f,
    glslot::glVertex3fv,
    glslot::glVertex3i,
    glslot::glVertex3iv,
    glslot::glVertex3s,
    glslot::glVertex3sv,
    glslot::glVertex4d,
    glslot::glVertex4dv,
    glslot::glVertex4f,
    glslot::glVertex4fv,
    glslot::glVertex4i,
    glslot::glVertex4iv,
    glslot::glVertex4s,
    glslot::glVertex4sv,
    glslot::glMultiTexCoord1d,
    glslot::glMultiTexCoord1dv,
    glslot::glMultiTexCoord1f,
    glslot::glMultiTexCoord1fv,
    glslot::glMultiTexCoord1i,
    glslot::glMultiTexCoord1iv,
    glslot::glMultiTexCoord1s,
    glslot::glMultiTexCoord1sv,
    glslot::glMultiTexCoord2d,
    glslot::glMultiTexCoord2dv,
    glslot::glMultiTexCoord2f,
    glslot::glMultiTexCoord2fv,
    glslot::glMultiTexCoord2i,
    glslot::glMultiTexCoord2iv,
    glslot::glMultiTexCoord2s,
    glslot::glMultiTexCoord2sv,
    glslot::glMultiTexCoord3d,
    glslot::glMultiTexCoord3dv,
    glslot::glMultiTexCoord3f,
    glslot::glMultiTexCoord3fv,
    glslot::glMultiTexCoord3i,
    glslot::glMultiTexCoord3iv,
    glslot::glMultiTexCoord3s,
    glslot::glMultiTexCoord3sv,
    glslot::glMultiTexCoord4d,
    glslot::glMultiTexCoord4dv,
    glslot::glMultiTexCoord4f,
    glslot::glMultiTexCoord4fv,
    glslot::glMultiTexCoord4i,
    glslot::glMultiTexCoord4iv,
    glslot::glMultiTexCoord4s,
    glslot::glMultiTexCoord4sv,
    glslot::glFogCoordf,
    glslot::glFogCoordfv,
    glslot::glFogCoordd,
    glslot::glFogCoorddv,
    glslot::glSecondaryColor3b,
    glslot::glSecondaryColor3bv,
    glslot::glSecondaryColor3d,
    glslot::glSecondaryColor3dv,
    glslot::glSecondaryColor3f,
    glslot::glSecondaryColor3fv,
    glslot::glSecondaryColor3i,
    glslot::glSecondaryColor3iv,
    glslot::glSecondaryColor3s,
    glslot::glSecondaryColor3sv,
    glslot::glSecondaryColor3ub,
    glslot::glSecondaryColor3ubv,
    glslot::glSecondaryColor3ui,
    glslot::glSecondaryColor3uiv,
    glslot::glSecondaryColor3us,
    glslot::glSecondaryColor3usv,
    glslot::glVertexAttrib1d,
    glslot::glVertexAttrib1dvNV,
    glslot::glVertexAttrib1f,
    glslot::glVertexAttrib1fv,
    glslot::glVertexAttrib1s,
    glslot::glVertexAttrib1svNV,
    glslot::glVertexAttrib2d,
    glslot::glVertexAttrib2dv,
    glslot::glVertexAttrib2f,
    glslot::glVertexAttrib2fv,
    glslot::glVertexAttrib2s,
    glslot::glVertexAttrib2svNV,
    glslot::glVertexAttrib3d,
    glslot::glVertexAttrib3dv,
    glslot::glVertexAttrib3f,
    glslot::glVertexAttrib3fv,
    glslot::glVertexAttrib3sNV,
    glslot::glVertexAttrib3svNV,
    glslot::glVertexAttrib4Nbv,
    glslot::glVertexAttrib4Niv,
    glslot::glVertexAttrib4Nsv,
    glslot::glVertexAttrib4Nub,
    glslot::glVertexAttrib4Nubv,
    glslot::glVertexAttrib4Nuiv,
    glslot::glVertexAttrib4Nusv,
    glslot::glVertexAttrib4bv,
    glslot::glVertexAttrib4dNV,
    glslot::glVertexAttrib4dvNV,
    glslot::glVertexAttrib4fNV,
    glslot::glVertexAttrib4fv,
    glslot::glVertexAttrib4iv,
    glslot::glVertexAttrib4sNV,
    glslot::glVertexAttrib4svNV,
    glslot::glVertexAttrib4ubv,
    glslot::glVertexAttrib4uiv,
    glslot::glVertexAttrib4usv,
};

namespace {

template <typename Fn>
DispatchEntry asEntry(Fn* fn) {
    return reinterpret_cast<DispatchEntry>(fn);
}

// The glBegin and glEnd entries of each set.
struct BeginEnd {
    DispatchEntry begin, end;
};

BeginEnd beginEndOf(ImmediateSet set) {
    switch (set) {
    case ImmediateSet::Plain: return {asEntry(immBegin), asEntry(immEnd)};
    case ImmediateSet::Recording: return {asEntry(vcacheBegin), asEntry(vcacheEnd)};
    case ImmediateSet::Replay: return {asEntry(vcacheBeginCompare), asEntry(vcacheEndCompare)};
    case ImmediateSet::CurrentValue: return {asEntry(vcacheBegin), asEntry(immRejectEndOutside)};
    }
    return {nullptr, nullptr};
}

}  // namespace

DispatchEntry immediateSetEntry(ImmediateSet set, int slot) {
    const BeginEnd ends = beginEndOf(set);
    if (slot == glslot::glBegin) return ends.begin;
    if (slot == glslot::glEnd) return ends.end;
    DispatchEntry entry = nullptr;
    switch (set) {
    case ImmediateSet::Recording: entry = vcacheRecordingEntry(slot); break;
    case ImmediateSet::Replay: entry = vcacheReplayingEntry(slot); break;
    case ImmediateSet::CurrentValue: entry = vcacheCurrentEntry(slot); break;
    default: break;
    }
    // The plain set is the compatibility entries.
    return entry ? entry : dispatchTemplateCompat.slots[slot];
}

void dispatchInstallImmediateSet(DispatchTable* copy, ImmediateSet set) {
    for (int slot : kImmediateModeSlots) copy->slots[slot] = immediateSetEntry(set, slot);
}

void dispatchInstallLiveBegin(DispatchTable* live, bool vertexCache) {
    live->slots[glslot::glBegin] = vertexCache ? asEntry(vcacheBegin) : asEntry(immBegin);
}

void dispatchInstallContextSets(GLContext* context, bool vertexCache) {
    ContextDispatch& d = context->dispatch;
    dispatchInstallImmediateSet(&d.dispatchCompat, ImmediateSet::CurrentValue);
    dispatchInstallImmediateSet(&d.dispatchBegin, vertexCache ? ImmediateSet::Recording : ImmediateSet::Plain);
    dispatchInstallLiveBegin(&d.dispatchCompat, vertexCache);
    dispatchInstallImmediateSet(&d.dispatchReplay, ImmediateSet::Replay);
}

void dispatchVertexCacheOff(GLContext* context) {
    dispatchInstallImmediateSet(&context->dispatch.dispatchBegin, ImmediateSet::Plain);
    dispatchInstallLiveBegin(&context->dispatch.dispatchCompat, false);
}

void dispatchPatchCompileTemplate() {
    for (int slot : kCompileExecuteSlots) dispatchTemplateCompile.slots[slot] = dispatchTemplateCompat.slots[slot];
}

uint32_t dispatchOffsetOf(const GLContext* context, const DispatchTable* copy) {
    return uint32_t(reinterpret_cast<const char*>(&copy->slots[0]) - reinterpret_cast<const char*>(context));
}
