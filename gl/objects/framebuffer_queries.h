// Framebuffer attachment and parameter queries: glGetFramebufferAttachment-
// Parameteriv for the window-system framebuffer and for framebuffer
// objects, glFramebufferParameteri and glGetFramebufferParameteriv (and
// their named forms). A query that writes nothing leaves the caller's
// variable as it was.
#pragma once

#include <cstdint>

struct GLContext;
struct FramebufferObject;

void getDefaultFramebufferAttachmentParameter(GLContext* context, uint32_t target, uint32_t attachment, uint32_t pname,
                                              int32_t* params);
void getFramebufferAttachmentParameter(GLContext* context, FramebufferObject* framebuffer, uint32_t attachment,
                                       uint32_t pname, int32_t* params);
void implFramebufferParameteri(GLContext* context, uint32_t target, uint32_t pname, int32_t param,
                               FramebufferObject* framebuffer);
void implNamedFramebufferParameteri(GLContext* context, uint32_t framebuffer, uint32_t pname, int32_t param,
                                    FramebufferObject* record);
void getFramebufferParameter(GLContext* context, FramebufferObject* framebuffer, uint32_t pname, int32_t* params);
// The samples a framebuffer object draws with: those of the first
// attachment (by point) that has an image, or without attachments its
// default sample count rounded up to a count the chip has (2, 4 or 8);
// 0 for one sample.
int32_t framebufferObjectSamples(const FramebufferObject* framebuffer);
