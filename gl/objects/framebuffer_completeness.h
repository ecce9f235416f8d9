// Framebuffer completeness as the draws and pixel reads ask it.
#pragma once

struct GLContext;

// Brings the framebuffer's status up to date; non-zero when complete.
int checkFramebufferCompleteness(GLContext* context, void* framebuffer);
