// Renderbuffer storage and the internal-format query: which formats, sizes
// and sample counts a renderbuffer may take, the hand-over to the hardware
// layer, and glGetInternalformativ, whose GL_SAMPLES answer also bounds the
// sample counts of renderbuffers and framebuffer attachments.
#pragma once

#include <cstdint>

#include "gl/objects/format_desc.h"

struct GLContext;

// The GL ES storage checks on the bound renderbuffer; false with one error
// recorded.
bool validateRenderbufferFormat(GLContext* context, uint32_t target, int32_t samples, uint32_t internalFormat,
                                FormatIndex format, bool formatKnown, int32_t width, int32_t height);
// Defines the storage of the bound renderbuffer (the entry function has
// checked and resolved the format). The same storage again changes nothing.
void renderbufferStorage(GLContext* context, uint32_t target, int32_t samples, int32_t multisample,
                         uint32_t internalFormat, FormatIndex format, FormatIndex storageFormat, int32_t width,
                         int32_t height);
// The bound renderbuffer takes the EGL image the description (allocated
// with malloc; the renderbuffer's from now on) names as its storage,
// single-sampled, even at the size it had. False with no renderbuffer bound
// (the description is then the caller's).
bool renderbufferStorageFromImage(GLContext* context, void* description, uint32_t internalFormat, FormatIndex format,
                                  FormatIndex storageFormat, int32_t width, int32_t height);
// glNamedRenderbufferStorage(Multisample): checks, resolves and defines.
void implNamedRenderbufferStorage(GLContext* context, uint32_t renderbuffer, int32_t samples, int32_t multisample,
                                  uint32_t internalFormat, int32_t width, int32_t height);
// Whether samples stays within the first GL_SAMPLES answer of the format.
bool renderbufferSamplesSupported(GLContext* context, uint32_t target, uint32_t internalFormat, int32_t samples);
// glGetInternalformativ's body: up to count answers into results.
void getInternalformat(GLContext* context, uint32_t target, uint32_t internalFormat, uint32_t pname, int32_t count,
                       int64_t* results);
// No answer of the query takes this value: a scratch array is filled with
// it before the query, and the cells still holding it were not answered.
constexpr int64_t kInternalformatUnanswered = INT64_MIN;
// Fills count cells of a scratch array with kInternalformatUnanswered.
void markInternalformatResults(int32_t count, int64_t* results);
// Narrows the answered cells among the first count into the caller's
// array, stopping at the first unanswered one, and frees results (which was
// allocated with calloc or malloc).
void copyInternalformatResults(GLContext* context, int32_t count, int32_t* destination, int64_t* results);
// The largest renderbuffer width and height (GL_MAX_RENDERBUFFER_SIZE).
int32_t maxRenderbufferSize(const GLContext* context);
