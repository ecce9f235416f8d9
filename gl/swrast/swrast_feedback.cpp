// Feedback and selection: the point, line and triangle functions of the
// GL_FEEDBACK and GL_SELECT render modes. Feedback writes tokens and
// vertices into the application's buffer (feedbackWriteValue drops what
// does not fit and records the overflow); selection widens the pending
// hit's depth range.
#include <GL/gl.h>

#include <initializer_list>

#include "gl/context/drawable.h"
#include "gl/context/gl_context.h"
#include "gl/fixedfunc/selection_feedback.h"
#include "gl/swrast/swrast_context.h"
#include "gl/swrast/swrast_renderbuffer.h"

namespace {

void token(GLContext* context, uint32_t value) { feedbackWriteValue(context, float(value)); }

// Rows of a flipped drawable count from its top; feedback reports them
// from the bottom, as the application sees them.
float feedbackWindowY(const GLContext* context, float y) {
    return swrastRowsFromTop(context) ? float(swrastDrawHeight(context)) - y : y;
}

float signedArea(const SwrastVertex* a, const SwrastVertex* b, const SwrastVertex* c) {
    return (a->position[0] - c->position[0]) * (b->position[1] - c->position[1]) -
           (b->position[0] - c->position[0]) * (a->position[1] - c->position[1]);
}

uint8_t faceOf(const SwrastContext* s, const SwrastVertex* a, const SwrastVertex* b, const SwrastVertex* c) {
    return signedArea(a, b, c) >= 0 ? s->faceOfNonNegativeArea : s->faceOfNegativeArea;
}

void lineToken(GLContext* context, SwrastContext* s) {
    if (s->stippleValid) {
        token(context, GL_LINE_TOKEN);
    } else {
        token(context, GL_LINE_RESET_TOKEN);
        s->stippleValid = 1;
    }
}

bool flatShaded(const GLContext* context) { return context->state.lighting.shadeModel == GL_FLAT; }

}  // namespace

void swrastFeedbackVertex(GLContext* context, const SwrastVertex* v) {
    const uint32_t type = context->feedbackBuffer.type;
    if (type < GL_2D || type > GL_4D_COLOR_TEXTURE) return;
    feedbackWriteValue(context, v->position[0]);
    feedbackWriteValue(context, feedbackWindowY(context, v->position[1]));
    if (type != GL_2D) feedbackWriteValue(context, v->position[2]);
    if (type == GL_4D_COLOR_TEXTURE) feedbackWriteValue(context, v->position[3]);
    if (type == GL_3D_COLOR || type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE)
        for (int i = 0; i < 4; ++i) feedbackWriteValue(context, v->colorInUse[i]);
    if (type == GL_3D_COLOR_TEXTURE || type == GL_4D_COLOR_TEXTURE)
        for (int i = 0; i < 4; ++i) feedbackWriteValue(context, v->texCoords[0][i]);
}

void swrastFeedbackPoint(GLContext* context, SwrastVertex* v) {
    token(context, GL_POINT_TOKEN);
    swrastFeedbackVertex(context, v);
}

void swrastFeedbackLine(GLContext* context, SwrastVertex* a, SwrastVertex* b) {
    SwrastContext* s = swrastOf(context);
    float* own = a->colorInUse;
    if (flatShaded(context)) a->colorInUse = b->colorInUse;
    lineToken(context, s);
    swrastFeedbackVertex(context, a);
    swrastFeedbackVertex(context, b);
    a->colorInUse = own;
}

void swrastFeedbackTriangle(GLContext* context, SwrastVertex* a, SwrastVertex* b, SwrastVertex* c) {
    SwrastContext* s = swrastOf(context);
    const uint8_t face = faceOf(s, a, b, c);
    if (face == s->culledFace) return;
    const bool back = face == kFaceBack && (s->features & SWRAST_TWO_SIDE);
    SwrastVertex* vertices[3] = {a, b, c};
    const SwrastVertex* provoking = flatShaded(context) && s->currentVertex ? s->currentVertex : nullptr;
    for (SwrastVertex* v : vertices) {
        const SwrastVertex* from = provoking ? provoking : v;
        v->colorInUse = const_cast<float*>(back ? from->backColor : from->color);
    }
    switch (s->polygonMode[face == kFaceBack ? 1 : 0]) {
    case kFacePoint:
        for (SwrastVertex* v : vertices)
            if (v->edgeFlag) {
                token(context, GL_POINT_TOKEN);
                swrastFeedbackVertex(context, v);
            }
        break;
    case kFaceLine:
        for (int i = 0; i < 3; ++i) {
            if (!vertices[i]->edgeFlag) continue;
            lineToken(context, s);
            swrastFeedbackVertex(context, vertices[i]);
            swrastFeedbackVertex(context, vertices[(i + 1) % 3]);
        }
        break;
    default:
        token(context, GL_POLYGON_TOKEN);
        feedbackWriteValue(context, 3.0f);
        for (SwrastVertex* v : vertices) swrastFeedbackVertex(context, v);
        break;
    }
    for (SwrastVertex* v : vertices) v->colorInUse = v->color;
}

void swrastSelectHitVertex(GLContext* context, SwrastVertex* v) { selectRecordHitDepth(context, v->position[2]); }

void swrastSelectLine(GLContext* context, SwrastVertex* a, SwrastVertex* b) {
    selectRecordHitDepth(context, a->position[2]);
    selectRecordHitDepth(context, b->position[2]);
}

// Culling follows the same faces as feedback.
void swrastSelectTriangle(GLContext* context, SwrastVertex* a, SwrastVertex* b, SwrastVertex* c) {
    const SwrastContext* s = swrastOf(context);
    if (context->state.enables.cullFace && faceOf(s, a, b, c) == s->culledFace) return;
    for (const SwrastVertex* v : {a, b, c}) selectRecordHitDepth(context, v->position[2]);
}

void swrastFeedbackDrawPixelsToken(GLContext* context, const SwrastVertex* rasterPos) {
    token(context, GL_DRAW_PIXEL_TOKEN);
    swrastFeedbackVertex(context, rasterPos);
}

void swrastFeedbackCopyPixelsToken(GLContext* context, const SwrastVertex* rasterPos) {
    token(context, GL_COPY_PIXEL_TOKEN);
    swrastFeedbackVertex(context, rasterPos);
}

void swrastFeedbackBitmapToken(GLContext* context, const SwrastVertex* rasterPos) {
    token(context, GL_BITMAP_TOKEN);
    swrastFeedbackVertex(context, rasterPos);
}

void swrastRasterPosVertex(GLContext* context, SwrastVertex* v) {
    CurrentState& c = context->state.current;
    *v = SwrastVertex{};
    for (int i = 0; i < 3; ++i) v->position[i] = c.rasterPos[i];
    v->clipW = c.rasterPos[3];
    v->position[3] = c.rasterPos[3] != 0.0f ? 1.0f / c.rasterPos[3] : 0.0f;
    const CurrentAttribSlot& color = c.rasterColorSelected ? *c.rasterColorSelected : c.rasterColor[0];
    const CurrentAttribSlot& secondary =
        c.rasterSecondaryColorSelected ? *c.rasterSecondaryColorSelected : c.rasterSecondaryColor[0];
    const float front[4] = {color.x, color.y, color.z, color.w};
    const float second[4] = {secondary.x, secondary.y, secondary.z, secondary.w};
    for (int i = 0; i < 4; ++i) {
        v->color[i] = v->backColor[i] = front[i];
        v->secondaryColor[i] = v->backSecondaryColor[i] = second[i];
    }
    for (int u = 0; u < 8; ++u) {
        const CurrentAttribSlot& t = c.rasterTexCoords[u];
        v->texCoords[u][0] = t.x;
        v->texCoords[u][1] = t.y;
        v->texCoords[u][2] = t.z;
        v->texCoords[u][3] = t.w;
    }
    v->colorInUse = v->color;
    v->secondaryInUse = v->secondaryColor;
    v->fogCoord = c.rasterDistance;
    v->pointSize = c.rasterPointSize;
}
