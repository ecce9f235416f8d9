#version 300 es
#extension GL_EXT_shader_framebuffer_fetch : enable
#extension GL_EXT_shader_framebuffer_fetch_non_coherent : enable
// Two draw buffers read back, one of them non-coherent and integer.
precision mediump float;
in vec4 tint;
layout(location = 0) inout vec4 colour;
layout(noncoherent, location = 1) inout highp ivec4 count;
void main() {
    if (colour.r < 0.5)
        colour += tint;
    count += ivec4(tint * 4.0);
}
