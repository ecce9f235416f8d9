#version 100
#extension GL_EXT_shader_framebuffer_fetch : enable
// gl_LastFragData redeclared at another precision, read at a run-time index.
precision mediump float;
varying vec4 tint;
uniform int buffer;
lowp vec4 gl_LastFragData[gl_MaxDrawBuffers];
void main() {
    gl_FragColor = gl_LastFragData[buffer] * 0.5 + tint;
}
