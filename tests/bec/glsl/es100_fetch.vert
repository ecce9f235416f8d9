#version 100
// GL ES 1.0 with framebuffer fetch: the colour to add to the draw buffer's.
attribute vec4 position;
varying vec4 tint;
void main() {
    tint = position * 0.5 + 0.5;
    gl_Position = position;
}
