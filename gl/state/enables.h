// Capability and array enables, shared by every API set: glEnable,
// glDisable, glIsEnabled and their indexed forms, the client-state arrays
// and the generic attribute arrays. The entry functions make their API's
// checks first; these make only the checks the GL asks of every API.
#pragma once

#include <cstdint>

struct GLContext;
struct VertexArrayObject;

void implEnable(GLContext* context, uint32_t cap);
void implDisable(GLContext* context, uint32_t cap);
// index: the draw buffer of GL_BLEND, the viewport of GL_SCISSOR_TEST;
// other capabilities ignore it.
void implEnableDisablei(GLContext* context, uint32_t cap, uint32_t index, uint8_t enable);
uint8_t implIsEnabled(GLContext* context, uint32_t cap);
// Recomputes the texture target the unit samples (enabledTarget).
void updateTextureUnitEnables(GLContext* context, uint32_t unit);

// glEnable and glDisable of the core profile: a capability the profile
// removed (the legacy ones) gets GL_INVALID_OPERATION, a client-state array
// GL_INVALID_ENUM (clientArrayOutsideCore), any other is enabled
// or disabled as implEnable and implDisable do, the capability looked up
// once for both.
void implEnableCore(GLContext* context, uint32_t cap);
void implDisableCore(GLContext* context, uint32_t cap);
// The client-state arrays, which glEnable, glDisable and glIsEnabled of a
// core-profile context (or one without GL_ARB_compatibility) do not know
// (GL_INVALID_ENUM).
bool clientArrayOutsideCore(const GLContext* context, uint32_t cap);

void implEnableClientState(GLContext* context, uint32_t array);
void implDisableClientState(GLContext* context, uint32_t array);
void implEnableVertexAttribArray(GLContext* context, uint32_t index);
void implDisableVertexAttribArray(GLContext* context, uint32_t index);
// vao null: the context's default vertex-array record, bound or not. The
// name is resolved by the caller.
void implEnableVertexArrayAttrib(GLContext* context, uint32_t name, uint32_t index, VertexArrayObject* vao);
void implDisableVertexArrayAttrib(GLContext* context, uint32_t name, uint32_t index, VertexArrayObject* vao);
