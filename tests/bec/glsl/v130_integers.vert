#version 130
// Integer and unsigned arithmetic, a flat integer varying, bit operations.
uniform mat4 mvp;
uniform int base;
uniform uint mask;
in vec4 position;
in int id;
flat out int vId;
flat out uint vBits;
out float vScale;
void main() {
    int k = id * 3 + base;
    vId = k / 2 - k % 5;
    vBits = (uint(id) << 2u) & mask | 1u;
    vScale = float(abs(k)) * 0.25;
    gl_Position = mvp * position;
}
