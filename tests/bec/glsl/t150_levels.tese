#version 150
#extension GL_ARB_tessellation_shader: require
layout(triangles) in;
void main() {
    gl_Position = gl_in[0].gl_Position * gl_TessCoord[0] + gl_in[1].gl_Position * gl_TessCoord[1] +
                  gl_in[2].gl_Position * gl_TessCoord[2];
}
