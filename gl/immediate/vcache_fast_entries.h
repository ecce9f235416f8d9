// The vertex cache's specialised glVertex3fv for the common pattern of a
// normal given outside glBegin/glEnd (kept pending) and vertices given with
// glVertex3fv: the vertex carries the pending normal and one stream entry
// (normal and position together) records both, so that primitives with
// normals of their own stay in one batch. The specialisation is nothing but
// what slots 52-61 and 134-141 of the immediate-mode and replay copies
// hold: the specialised glVertex3fv in slot 137, and in the other seventeen
// slots reverting entries that put the general glVertex3fv back and run the
// general entry of their own command.
#pragma once

#include <GL/gl.h>

struct GLContext;

void glVertex3fv_vcFast(const GLfloat* v);
void vcacheReplayVertexEntry(const GLfloat* v);

// Install the specialised state into the immediate-mode copy (when its
// slot 137 holds the general recording entry) or the replay copy (when it
// holds the general replay entry); otherwise nothing changes.
void specializeNormalVertexEntries(GLContext* context);
void specializeNormalVertexReplayEntries(GLContext* context);
// The vertex pipeline no longer reads normals: slot 137 of both copies
// gets its general entry back.
void vcacheUndoNormalSpecialisation(GLContext* context);
// A replay handed back to recording: the immediate-mode copy's slot 137
// follows the replay copy's.
void vcacheFollowReplaySpecialisation(GLContext* context);
