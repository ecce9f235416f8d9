// The clipped primitive functions: entries 20 to 59 of the primitive
// table. The point and line members serve both polygon-mode groups.
#pragma once

struct GLContext;

void swrastRenderPointsClipped(GLContext* context);
void swrastRenderLinesClipped(GLContext* context);
void swrastRenderLineLoopClipped(GLContext* context);
void swrastRenderLineStripClipped(GLContext* context);
void swrastRenderTrianglesClipped(GLContext* context);
void swrastRenderTriangleStripClipped(GLContext* context);
void swrastRenderTriangleFanClipped(GLContext* context);
void swrastRenderQuadsClipped(GLContext* context);
void swrastRenderQuadStripClipped(GLContext* context);
void swrastRenderPolygonClipped(GLContext* context);
void swrastRenderTrianglesClippedLineMode(GLContext* context);
void swrastRenderTriangleStripClippedLineMode(GLContext* context);
void swrastRenderTriangleFanClippedLineMode(GLContext* context);
void swrastRenderQuadsClippedLineMode(GLContext* context);
void swrastRenderQuadStripClippedLineMode(GLContext* context);
void swrastRenderPolygonClippedLineMode(GLContext* context);
void swrastRenderPointsClippedAlt(GLContext* context);
void swrastRenderLinesClippedAlt(GLContext* context);
void swrastRenderLineLoopClippedAlt(GLContext* context);
void swrastRenderLineStripClippedAlt(GLContext* context);
void swrastRenderTrianglesClippedAlt(GLContext* context);
void swrastRenderTriangleStripClippedAlt(GLContext* context);
void swrastRenderTriangleFanClippedAlt(GLContext* context);
void swrastRenderQuadsClippedAlt(GLContext* context);
void swrastRenderQuadStripClippedAlt(GLContext* context);
void swrastRenderPolygonClippedAlt(GLContext* context);
void swrastRenderTrianglesClippedLineModeAlt(GLContext* context);
void swrastRenderTriangleStripClippedLineModeAlt(GLContext* context);
void swrastRenderTriangleFanClippedLineModeAlt(GLContext* context);
void swrastRenderQuadsClippedLineModeAlt(GLContext* context);
void swrastRenderQuadStripClippedLineModeAlt(GLContext* context);
void swrastRenderPolygonClippedLineModeAlt(GLContext* context);
