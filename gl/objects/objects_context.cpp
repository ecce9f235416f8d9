// The object modules' part of a context: the name tables of buffers,
// transform-feedback
// objects, queries, syncs and registered VDPAU surfaces, the default and
// template objects, and the share-group adoption of the shared tables.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>

#include "gl/context/name_table.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/hook_calls.h"
#include "gl/context/named_object.h"
#include "gl/objects/context_modules.h"

namespace {

void dropTable(GLContext* context, NameTable** slot) {
    nameTableRelease(context, *slot);
    *slot = nullptr;
}

}  // namespace

void makeContextNameTable(GLContext* context, NameTable** slot, const NameTableShape& shape,
                          NameFreeCallback freeObject) {
    *slot = nameTableCreate(shape, freeObject);
    if (!*slot) glRecordErrorIn(context, kGLOutOfMemory);
}

void adoptNameTable(GLContext* context, NameTable** own, NameTable* shared) {
    if (!shared || *own == shared) return;
    nameTableAddRef(shared);
    nameTableRelease(context, *own);
    *own = shared;
}

void initObjectTemplates(GLContext* context) {
    // The records these templates live in are made by the initialisers
    // below; the templates are filled there.
    (void)context;
}

void initSyncState(GLContext* context) {
    makeContextNameTable(context, &context->names.syncs, nametable::kSyncs, deleteSyncObject);
}

void freeSyncState(GLContext* context) { dropTable(context, &context->names.syncs); }

void createVdpauSurfaceTable(GLContext* context) {
    makeContextNameTable(context, &context->names.vdpauSurfaces, nametable::kVdpauSurfaces, freeVdpauSurfaceCallback);
}

void freeVdpauSurfaceTable(GLContext* context) { dropTable(context, &context->names.vdpauSurfaces); }

void shareFramebufferNameTables(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.framebuffers, share->names.framebuffers);
    adoptNameTable(context, &context->names.renderbuffers, share->names.renderbuffers);
}

void shareSyncNameTable(GLContext* context, GLContext* share) {
    adoptNameTable(context, &context->names.syncs, share->names.syncs);
}
