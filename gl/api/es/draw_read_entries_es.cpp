// A read into a pixel-pack buffer the application has mapped would write
// under its mapping: refused before any size or format check.
#include "gl/api/es/draw_read_entries_es.h"

#include "gl/api/core/entry_frame.h"
#include "gl/api/pixel_store_rules.h"
#include "gl/draw/draw_commands.h"
#include "gl/objects/buffer_object.h"
#include "gl/objects/format_index.h"
#include "gl/context/pixel_store.h"
#include "gl/pixel/read_pixels.h"

void glDrawArrays_es2_body(GLContext* context, GLenum mode, GLint first, GLsizei count) {
    drawArrays(context, mode, first, count);
}

void glReadPixels_es2_body(GLContext* context, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, void* pixels) {
    if (entryChecks(context)) {
        const BufferObject* pack = boundBuffer(context, kBufferPixelPack);
        if (pack && pack->mapped) return refuse(context, kGLInvalidOperation);
    }
    uint8_t sized = 0;
    const FormatIndex client = formatIndexFromFormatType(context, format, type, &sized);
    if (!validateReadPixels(context, x, y, width, height, format, type, client)) return;
    implReadPixels(context, x, y, width, height, format, type, client, pixels);
}

void glPixelStorei_es2_body(GLContext* context, GLenum pname, GLint param) {
    if (!storePixelStoreParam(context, pname, param, PixelStoreSet::Es2)) return;
    implPixelStorei(context, pname, param);
}
