// Attachment and parameter answers. Framebuffer objects answer from their
// attachment records and the formats of the attached images; the
// window-system framebuffer answers from the context's visual.
#include "gl/objects/framebuffer_queries.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "gl/context/gl_context.h"
#include "gl/context/gl_error.h"
#include "gl/context/name_table.h"
#include "gl/objects/format_desc.h"
#include "gl/objects/framebuffer_object.h"
#include "gl/objects/texture_object.h"
#include "gl/context/room_hooks.h"

namespace {

// A window-system buffer as the visual describes it.
struct WindowBuffer {
    enum Kind { Absent, Colour, Depth, Stencil } kind;
};

bool checksFull(const GLContext* context) { return glChecksArguments(context); }

void put(int32_t* params, int32_t value) {
    if (params) *params = value;
}

// Which buffer the attachment enum names; false when it names none (the
// error, if any, recorded).
bool selectWindowBuffer(GLContext* context, uint32_t attachment, WindowBuffer* out) {
    const VisualConfig& v = context->visual;
    out->kind = WindowBuffer::Absent;
    switch (attachment) {
    case GL_FRONT_LEFT: out->kind = WindowBuffer::Colour; return true;
    case GL_FRONT_RIGHT: out->kind = v.stereo ? WindowBuffer::Colour : WindowBuffer::Absent; return true;
    case GL_BACK_LEFT: out->kind = v.doubleBuffered ? WindowBuffer::Colour : WindowBuffer::Absent; return true;
    case GL_BACK_RIGHT:
        out->kind = v.doubleBuffered || v.stereo ? WindowBuffer::Colour : WindowBuffer::Absent;
        return true;
    case GL_BACK:
        if (!v.doubleBuffered) {
            glRecordErrorIn(context, kGLInvalidOperation);
            return false;
        }
        out->kind = WindowBuffer::Colour;
        return true;
    case GL_AUX0:
    case GL_AUX1:
    case GL_AUX2:
    case GL_AUX3:
        out->kind = int32_t(attachment - GL_AUX0) < v.auxBuffers ? WindowBuffer::Colour : WindowBuffer::Absent;
        return true;
    case GL_DEPTH: out->kind = v.depthBits ? WindowBuffer::Depth : WindowBuffer::Absent; return true;
    case GL_STENCIL: out->kind = v.stencilBits ? WindowBuffer::Stencil : WindowBuffer::Absent; return true;
    default:
        if (checksFull(context)) {
            glRecordErrorIn(context, kGLInvalidEnum);
            return false;
        }
        return true;
    }
}

TextureObject* textureByName(GLContext* context, uint32_t name) {
    if (!name || !context->names.textures) return nullptr;
    return static_cast<TextureObject*>(nameTableObject(context, context->names.textures, name));
}

FormatIndex attachmentFormat(const FramebufferAttachment& a) {
    if (!a.object) return kFormatNone;
    if (a.type == GL_RENDERBUFFER) return static_cast<const RenderbufferObject*>(a.object)->requestedFormat;
    const TextureImage* image = textureViewImage(static_cast<const TextureObject*>(a.object), a.face, a.level);
    return image ? image->formatIndex : kFormatNone;
}

uint32_t reportedType(uint32_t type) {
    switch (type) {
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_SIGNED_NORMALIZED:
    case GL_UNSIGNED_NORMALIZED:
    case GL_UNSIGNED_BYTE: return type;
    default: return 0;
    }
}

bool isTexturePname(uint32_t pname) {
    return pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL ||
           pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE ||
           pname == GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER || pname == GL_FRAMEBUFFER_ATTACHMENT_LAYERED;
}

bool isImagePname(uint32_t pname) {
    return pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE || pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME ||
           (pname >= GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING && pname <= GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
}

// The argument checks of a framebuffer object's query; false with the
// error recorded.
bool checkObjectQuery(GLContext* context, const FramebufferObject* fb, uint32_t attachment, int32_t index,
                      uint32_t pname) {
    if (index < 0) {
        const bool beyond = attachment >= GL_COLOR_ATTACHMENT8 && attachment <= GL_COLOR_ATTACHMENT0 + 31;
        glRecordErrorIn(context, beyond ? kGLInvalidOperation : kGLInvalidEnum);
        return false;
    }
    if (index == kFramebufferDepthStencil) {
        const FramebufferAttachment& d = fb->attachments[kFramebufferDepthAttachment];
        const FramebufferAttachment& s = fb->attachments[kFramebufferStencilAttachment];
        if (d.type != s.type || d.name != s.name || pname == GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE) {
            glRecordErrorIn(context, kGLInvalidOperation);
            return false;
        }
    }
    const FramebufferAttachment& a =
        fb->attachments[index == kFramebufferDepthStencil ? kFramebufferDepthAttachment : uint32_t(index)];
    if (!a.type) {
        if (pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE || pname == GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME)
            return true;
        glRecordErrorIn(context, kGLInvalidOperation);
        return false;
    }
    if (isImagePname(pname) || (a.type == GL_TEXTURE && isTexturePname(pname))) return true;
    glRecordErrorIn(context, kGLInvalidEnum);
    return false;
}

}  // namespace

void getDefaultFramebufferAttachmentParameter(GLContext* context, uint32_t, uint32_t attachment, uint32_t pname,
                                              int32_t* params) {
    WindowBuffer buffer{};
    if (!selectWindowBuffer(context, attachment, &buffer)) return;
    const VisualConfig& v = context->visual;
    const bool colour = buffer.kind == WindowBuffer::Colour;
    switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING: return put(params, colour && v.srgbCapable ? GL_SRGB : GL_LINEAR);
    case GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE:
        if (colour) return put(params, v.rgbaMode ? GL_UNSIGNED_NORMALIZED : GL_INDEX);
        if (buffer.kind == WindowBuffer::Depth) return put(params, GL_UNSIGNED_NORMALIZED);
        if (buffer.kind == WindowBuffer::Stencil) return put(params, GL_UNSIGNED_INT);
        return;
    case GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE: return put(params, colour ? v.redBits : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE: return put(params, colour ? v.greenBits : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE: return put(params, colour ? v.blueBits : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE: return put(params, colour ? v.alphaBits : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE: return put(params, buffer.kind == WindowBuffer::Depth ? v.depthBits : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE:
        return put(params, buffer.kind == WindowBuffer::Stencil ? v.stencilBits : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE: {
        const bool depthOrStencil = attachment == GL_DEPTH || attachment == GL_STENCIL;
        return put(params, depthOrStencil && buffer.kind == WindowBuffer::Absent ? GL_NONE : GL_FRAMEBUFFER_DEFAULT);
    }
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME:
        if (context->major > 3 || context->minor > 0) return put(params, 0);
        return glRecordErrorIn(context, kGLInvalidEnum);
    default:
        if (checksFull(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
}

void getFramebufferAttachmentParameter(GLContext* context, FramebufferObject* fb, uint32_t attachment, uint32_t pname,
                                       int32_t* params) {
    if (!fb) return;
    int32_t index = framebufferAttachmentIndex(attachment);
    if (checksFull(context)) {
        if (!checkObjectQuery(context, fb, attachment, index, pname)) return;
    } else if (index < 0) {
        index = 0;
    }
    const uint32_t point = index == kFramebufferDepthStencil ? kFramebufferDepthAttachment : uint32_t(index);
    const FramebufferAttachment& a = fb->attachments[point];
    const bool depthOrStencil = point >= kFramebufferDepthAttachment;
    const FormatIndex format = attachmentFormat(a);
    const FormatDesc& d = formatDesc(format);
    const bool known = format < kFormatNone;
    switch (pname) {
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE: return put(params, int32_t(a.type));
    case GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME: return put(params, int32_t(a.name));
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL: return put(params, int32_t(a.level));
    case GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING:
        if (!a.object) return put(params, 0);
        return put(params, !depthOrStencil && known && d.colorSpace == kColorSpaceSrgb ? GL_SRGB : GL_LINEAR);
    case GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE: {
        if (!a.object || !known) return put(params, 0);
        uint32_t type = 0;
        for (const FormatChannel* c : {&d.red, &d.alpha, &d.depth, &d.stencil, &d.luminance, &d.intensity})
            if (!type && c->type) type = c->type;
        // Depth and stencil points keep integer types to themselves.
        if (depthOrStencil && (type == GL_INT || type == GL_UNSIGNED_INT)) return;
        return put(params, int32_t(reportedType(type)));
    }
    case GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE: return put(params, a.object && known ? int32_t(d.red.bits) : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE: return put(params, a.object && known ? int32_t(d.green.bits) : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE: return put(params, a.object && known ? int32_t(d.blue.bits) : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE: return put(params, a.object && known ? int32_t(d.alpha.bits) : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE: return put(params, a.object && known ? int32_t(d.depth.bits) : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE: return put(params, a.object && known ? int32_t(d.stencil.bits) : 0);
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE: {
        const TextureObject* t = textureByName(context, a.name);
        return put(params,
                   t && t->targetIndex == kTextureCubeMap ? int32_t(GL_TEXTURE_CUBE_MAP_POSITIVE_X + a.face) : 0);
    }
    case GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER: {
        const TextureObject* t = textureByName(context, a.name);
        if (!t) return;
        if (t->targetIndex == kTexture3D) return put(params, int32_t(a.layer));
        if (t->targetIndex == kTexture1DArray || t->targetIndex == kTexture2DArray ||
            t->targetIndex == kTexture2DMultisampleArray || t->targetIndex == kTextureCubeMapArray)
            return put(params, int32_t(a.face));
        return;
    }
    case GL_FRAMEBUFFER_ATTACHMENT_LAYERED:
        if (textureByName(context, a.name)) put(params, a.layered);
        return;
    default: return;
    }
}

void implNamedFramebufferParameteri(GLContext*, uint32_t, uint32_t pname, int32_t param, FramebufferObject* fb) {
    if (!fb) return;
    switch (pname) {
    case GL_FRAMEBUFFER_DEFAULT_WIDTH: fb->defaultWidth = uint32_t(param); break;
    case GL_FRAMEBUFFER_DEFAULT_HEIGHT: fb->defaultHeight = uint32_t(param); break;
    case GL_FRAMEBUFFER_DEFAULT_LAYERS: fb->defaultLayers = uint32_t(param); break;
    case GL_FRAMEBUFFER_DEFAULT_SAMPLES: fb->defaultSamples = uint32_t(param); break;
    case GL_FRAMEBUFFER_DEFAULT_FIXED_SAMPLE_LOCATIONS: fb->defaultFixedSampleLocations = uint8_t(param); break;
    default: break;
    }
    invalidateFramebufferObject(fb);
}

void implFramebufferParameteri(GLContext* context, uint32_t, uint32_t pname, int32_t param, FramebufferObject* fb) {
    implNamedFramebufferParameteri(context, fb ? fb->head.name : 0, pname, param, fb);
}

int32_t framebufferObjectSamples(const FramebufferObject* framebuffer) {
    if (!framebuffer) return 0;
    for (const FramebufferAttachment& a : framebuffer->attachments) {
        if (!a.object) continue;
        if (a.type == GL_RENDERBUFFER) return static_cast<const RenderbufferObject*>(a.object)->samples;
        if (a.type == GL_TEXTURE) return static_cast<const TextureObject*>(a.object)->params.samples;
    }
    const uint32_t wanted = framebuffer->defaultSamples;
    if (wanted <= 1) return 0;
    int32_t samples = 2;
    while (samples < 8 && uint32_t(samples) < wanted) samples *= 2;
    return samples;
}

void getFramebufferParameter(GLContext* context, FramebufferObject* fb, uint32_t pname, int32_t* params) {
    const VisualConfig& v = context->visual;
    // A framebuffer object answers with the samples it draws with, the
    // window-system framebuffer with its visual's.
    const bool object = fb && fb->head.name != 0;
    switch (pname) {
    case GL_FRAMEBUFFER_DEFAULT_WIDTH: return put(params, fb ? int32_t(fb->defaultWidth) : 0);
    case GL_FRAMEBUFFER_DEFAULT_HEIGHT: return put(params, fb ? int32_t(fb->defaultHeight) : 0);
    case GL_FRAMEBUFFER_DEFAULT_LAYERS: return put(params, fb ? int32_t(fb->defaultLayers) : 0);
    case GL_FRAMEBUFFER_DEFAULT_SAMPLES: return put(params, fb ? int32_t(fb->defaultSamples) : 0);
    case GL_FRAMEBUFFER_DEFAULT_FIXED_SAMPLE_LOCATIONS:
        return put(params, fb ? int32_t(fb->defaultFixedSampleLocations) : 0);
    case GL_DOUBLEBUFFER: return put(params, v.doubleBuffered ? 1 : 0);
    case GL_STEREO: return put(params, v.stereo ? 1 : 0);
    case GL_SAMPLE_BUFFERS: return put(params, object ? int32_t(framebufferObjectSamples(fb) > 0) : v.sampleBuffers);
    case GL_SAMPLES: return put(params, object ? framebufferObjectSamples(fb) : v.samples);
    // The read format and type answer as glGetIntegerv does for the same
    // framebuffer: one value, whichever query asks.
    case GL_IMPLEMENTATION_COLOR_READ_TYPE:
    case GL_IMPLEMENTATION_COLOR_READ_FORMAT: return gRoomHooks.getIntegerv(context, pname, params);
    default:
        if (checksFull(context)) glRecordErrorIn(context, kGLInvalidEnum);
        return;
    }
}
