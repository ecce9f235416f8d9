// The imaging commands in display lists: colour tables and convolution
// filters keep their images (read when compiled, replayed with the tight
// unpack state); the copies, the histogram and the minmax table keep their
// arguments. Proxy colour tables and the proxy histogram act at once and
// are not kept.
#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/dlist/dlist_exec_entry.h"
#include "gl/dlist/dlist_handlers.h"
#include "gl/dlist/dlist_image_record.h"
#include "gl/dlist/dlist_node.h"
#include "gl/dlist/dlist_param_counts.h"
#include "gl/dlist/dlist_save_entries.h"
#include "gl/dlist/dlist_state_fields.h"
#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/pixel/imaging/imaging_commands.h"
#include "gl/pixel/imaging_checks.h"

using dlfields::at;
using dlfields::executing;
using dlfields::pack;
using dlfields::refusedInsideBeginEnd;
using dlimage::imageArea;
using dlimage::recordImages;

namespace {

constexpr uint32_t kReserved = 0;

}  // namespace

// ---- Colour tables -------------------------------------------------------------------

// A table refused for its target, internal format or width keeps
// GL_INVALID_ENUM; the entry reports every other error when the list runs.
void glColorTable_save_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width, GLenum format,
                            GLenum type, const void* table) {
    EXEC_FIRST(glColorTable, target, internalformat, width, format, type, table);
    if (target >= GL_PROXY_COLOR_TABLE && target <= GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE) {
        DLIST_EXECUTE(glColorTable, target, internalformat, width, format, type, table);
        return;
    }
    const uint32_t error = validateColorTable(context, target, internalformat, width, format, type);
    if (error == kGLInvalidEnum || error == kGLInvalidValue) return dlistSaveErrorInvalidEnum(context);
    const uint64_t area = imageArea(width, 1, 1, format, type);
    const auto head = pack(target, internalformat, width, format, type, uint32_t(area), kReserved, kReserved);
    recordImages(context, kDlColorTable, head.data(), uint32_t(head.size()),
                 {{width, 1, 1, format, type, table, area, false}});
}
const uint8_t* dlExecColorTable(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glColorTable, at<GLenum>(p, 0), at<GLenum>(p, 4), at<GLsizei>(p, 8), at<GLenum>(p, 12),
                  at<GLenum>(p, 16), p + 32);
    return p + 32 + at<uint32_t>(p, 20);
}

void glColorSubTable_save_body(GLContext* context, GLenum target, GLsizei start, GLsizei count, GLenum format,
                               GLenum type, const void* data) {
    EXEC_FIRST(glColorSubTable, target, start, count, format, type, data);
    if (validateColorSubTable(context, target, start, count, format, type)) return dlistSaveErrorInvalidEnum(context);
    const uint64_t area = imageArea(count, 1, 1, format, type);
    const auto head = pack(target, start, count, format, type, uint32_t(area), kReserved, kReserved);
    recordImages(context, kDlColorSubTable, head.data(), uint32_t(head.size()),
                 {{count, 1, 1, format, type, data, area, false}});
}
const uint8_t* dlExecColorSubTable(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glColorSubTable, at<GLenum>(p, 0), at<GLsizei>(p, 4), at<GLsizei>(p, 8), at<GLenum>(p, 12),
                  at<GLenum>(p, 16), p + 32);
    return p + 32 + at<uint32_t>(p, 20);
}

SAVE_FIELDS(glCopyColorTable, kDlCopyColorTable,
            (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width), target, internalformat, x, y,
            width)
REPLAY_FIELDS(dlExecCopyColorTable, glCopyColorTable, true, GLenum, GLenum, GLint, GLint, GLsizei)
SAVE_FIELDS(glCopyColorSubTable, kDlCopyColorSubTable, (GLenum target, GLsizei start, GLint x, GLint y, GLsizei width),
            target, start, x, y, width)
REPLAY_FIELDS(dlExecCopyColorSubTable, glCopyColorSubTable, true, GLenum, GLsizei, GLint, GLint, GLsizei)

// ---- Convolution filters -------------------------------------------------------------

namespace {

// The format and type of a filter: true with the pair the image is copied
// as; else an unknown pair keeps GL_INVALID_ENUM, a packed type with a
// format it does not fit is GL_INVALID_OPERATION at once.
bool filterPair(GLContext* context, GLenum format, GLenum type, uint32_t* copyFormat, uint32_t* copyType) {
    const uint32_t refused = packedImageCopyPair(format, type, false, copyFormat, copyType);
    if (refused == GL_INVALID_OPERATION)
        glRecordErrorIn(context, kGLInvalidOperation);
    else if (refused)
        dlistSaveErrorInvalidEnum(context);
    return refused == 0;
}

}  // namespace

void glConvolutionFilter1D_save_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                     GLenum format, GLenum type, const void* image) {
    EXEC_FIRST(glConvolutionFilter1D, target, internalformat, width, format, type, image);
    if (width < 0) return dlistSaveErrorInvalidValue(context);
    uint32_t copyFormat, copyType;
    if (!filterPair(context, format, type, &copyFormat, &copyType)) return;
    const uint64_t area = imageArea(width, 1, 1, format, type);
    const auto head = pack(target, internalformat, width, format, type, uint32_t(area), kReserved, kReserved);
    recordImages(context, kDlConvolutionFilter1D, head.data(), uint32_t(head.size()),
                 {{width, 1, 1, copyFormat, copyType, image, area, true}});
}
const uint8_t* dlExecConvolutionFilter1D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glConvolutionFilter1D, at<GLenum>(p, 0), at<GLenum>(p, 4), at<GLsizei>(p, 8), at<GLenum>(p, 12),
                  at<GLenum>(p, 16), p + 32);
    return p + 32 + at<uint32_t>(p, 20);
}

void glConvolutionFilter2D_save_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                     GLsizei height, GLenum format, GLenum type, const void* image) {
    EXEC_FIRST(glConvolutionFilter2D, target, internalformat, width, height, format, type, image);
    if (width < 0 || height < 0) return dlistSaveErrorInvalidValue(context);
    uint32_t copyFormat, copyType;
    if (!filterPair(context, format, type, &copyFormat, &copyType)) return;
    const uint64_t area = imageArea(width, height, 1, format, type);
    const auto head =
        pack(target, internalformat, width, height, format, type, kReserved, kReserved, uint32_t(area), kReserved);
    recordImages(context, kDlConvolutionFilter2D, head.data(), uint32_t(head.size()),
                 {{width, height, 1, copyFormat, copyType, image, area, true}});
}
const uint8_t* dlExecConvolutionFilter2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glConvolutionFilter2D, at<GLenum>(p, 0), at<GLenum>(p, 4), at<GLsizei>(p, 8), at<GLsizei>(p, 12),
                  at<GLenum>(p, 16), at<GLenum>(p, 20), p + 40);
    return p + 40 + at<uint32_t>(p, 32);
}

// The row (width pixels) and the column (height pixels) one after the other;
// their sizes are not stored but recomputed from the fields.
void glSeparableFilter2D_save_body(GLContext* context, GLenum target, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLenum format, GLenum type, const void* row, const void* column) {
    EXEC_FIRST(glSeparableFilter2D, target, internalformat, width, height, format, type, row, column);
    if (width < 0 || height < 0) return dlistSaveErrorInvalidValue(context);
    uint32_t copyFormat, copyType;
    if (!filterPair(context, format, type, &copyFormat, &copyType)) return;
    const uint64_t rowArea = imageArea(width, 1, 1, format, type), columnArea = imageArea(height, 1, 1, format, type);
    const auto head = pack(target, internalformat, width, height, format, type, kReserved, kReserved, kReserved,
                           kReserved, kReserved, kReserved);
    recordImages(context, kDlSeparableFilter2D, head.data(), uint32_t(head.size()),
                 {{width, 1, 1, copyFormat, copyType, row, rowArea, true},
                  {height, 1, 1, copyFormat, copyType, column, columnArea, true}});
}
const uint8_t* dlExecSeparableFilter2D(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    const GLsizei width = at<GLsizei>(p, 8), height = at<GLsizei>(p, 12);
    const GLenum format = at<GLenum>(p, 16), type = at<GLenum>(p, 20);
    const uint32_t rowArea = uint32_t(imageArea(width, 1, 1, format, type));
    const uint32_t columnArea = uint32_t(imageArea(height, 1, 1, format, type));
    DLIST_EXECUTE(glSeparableFilter2D, at<GLenum>(p, 0), at<GLenum>(p, 4), width, height, format, type, p + 48,
                  p + 48 + rowArea);
    return p + 48 + rowArea + columnArea;
}

SAVE_FIELDS(glCopyConvolutionFilter1D, kDlCopyConvolutionFilter1D,
            (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width), target, internalformat, x, y,
            width)
REPLAY_FIELDS(dlExecCopyConvolutionFilter1D, glCopyConvolutionFilter1D, true, GLenum, GLenum, GLint, GLint, GLsizei)
SAVE_FIELDS(glCopyConvolutionFilter2D, kDlCopyConvolutionFilter2D,
            (GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height), target,
            internalformat, x, y, width, height)
REPLAY_FIELDS(dlExecCopyConvolutionFilter2D, glCopyConvolutionFilter2D, true, GLenum, GLenum, GLint, GLint, GLsizei,
              GLsizei)

// ---- Histogram and minmax ------------------------------------------------------------
// The sink flag takes one byte and three that nothing reads.

void glHistogram_save_body(GLContext* context, GLenum target, GLsizei width, GLenum internalformat, GLboolean sink) {
    EXEC_FIRST(glHistogram, target, width, internalformat, sink);
    if (target == GL_PROXY_HISTOGRAM) {
        DLIST_EXECUTE(glHistogram, target, width, internalformat, sink);
        return;
    }
    dlfields::recordFields(context, kDlHistogram, target, width, internalformat, sink, uint8_t(0), uint16_t(0));
}
const uint8_t* dlExecHistogram(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glHistogram, at<GLenum>(p, 0), at<GLsizei>(p, 4), at<GLenum>(p, 8), at<GLboolean>(p, 12));
    return p + 16;
}

void glMinmax_save_body(GLContext* context, GLenum target, GLenum internalformat, GLboolean sink) {
    EXEC_FIRST(glMinmax, target, internalformat, sink);
    if (target != GL_MINMAX) return dlistSaveErrorInvalidEnum(context);
    dlfields::recordFields(context, kDlMinmax, target, internalformat, sink, uint8_t(0), uint16_t(0));
}
const uint8_t* dlExecMinmax(GLContext* context, const uint8_t* p) {
    if (refusedInsideBeginEnd(context)) return nullptr;
    DLIST_EXECUTE(glMinmax, at<GLenum>(p, 0), at<GLenum>(p, 4), at<GLboolean>(p, 8));
    return p + 12;
}

// The resets keep their target when it is the table's own.
#define SAVE_RESET(cmd, opcode, own)                                    \
    void cmd##_save_body(GLContext* context, GLenum target) {           \
        EXEC_FIRST(cmd, target);                                        \
        if (target != (own)) return dlistSaveErrorInvalidEnum(context); \
        dlfields::recordFields(context, opcode, target);                \
    }
SAVE_RESET(glResetHistogram, kDlResetHistogram, GL_HISTOGRAM)
REPLAY_FIELDS(dlExecResetHistogram, glResetHistogram, true, GLenum)
SAVE_RESET(glResetMinmax, kDlResetMinmax, GL_MINMAX)
REPLAY_FIELDS(dlExecResetMinmax, glResetMinmax, true, GLenum)
