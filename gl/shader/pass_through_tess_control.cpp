// The tessellation-control shader a link inserts for a program that has a
// tessellation-evaluation shader and none of its own: it passes the
// context's default patch levels through and copies no vertex data.
#include <cstdio>

#include "gl/context/gl_context.h"
#include "gl/shader/shader_commands.h"

void buildPassThroughTessControlShader(const GLContext* context, char (&text)[kPassThroughTessControlBytes]) {
    snprintf(text, sizeof text,
             "#version 440\n"
             "\n"
             "layout(vertices=%u) out;\n"
             "uniform vec2 inner_tess_level;\n"
             "uniform vec4 outer_tess_level;\n"
             "void main()\n"
             "{\n"
             "gl_TessLevelInner[0] = inner_tess_level.x;\n"
             "gl_TessLevelInner[1] = inner_tess_level.y;\n"
             "gl_TessLevelOuter[0] = outer_tess_level.x;\n"
             "gl_TessLevelOuter[1] = outer_tess_level.y;\n"
             "gl_TessLevelOuter[2] = outer_tess_level.z;\n"
             "gl_TessLevelOuter[3] = outer_tess_level.w;\n"
             "}",
             context->state.patch.vertices);
}
