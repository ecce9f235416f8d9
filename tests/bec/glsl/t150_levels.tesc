#version 150
#extension GL_ARB_tessellation_shader: require
layout(vertices = 3) out;
void main() {
    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
    gl_TessLevelOuter = float[4](1.0, 1.0, 1.0, 0.0);
    gl_TessLevelInner = float[2](0.0, 0.0);
}
