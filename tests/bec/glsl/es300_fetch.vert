#version 300 es
// GL ES 3.0 with framebuffer fetch: the colour to add to the draw buffers'.
in vec4 position;
out vec4 tint;
void main() {
    tint = position * 0.5 + 0.5;
    gl_Position = position;
}
