#version 420
// Packing calls of literals, an if decided by a constant just given, and a
// counted loop writing an element at its counter: what the stand-in settles
// before the back end sees the code.
in vec4 position;
out vec4 v;
void main() {
    uint packed = packHalf2x16(vec2(1.5, -0.25)) ^ packUnorm4x8(vec4(0.0, 0.25, 0.5, 1.0));
    int mode = 2;
    float scale = 1.0;
    if (mode == 2) scale = 0.5;
    float a[4];
    for (int i = 0; i < 4; i++) a[i] = float(i) * scale;
    v = vec4(a[0], a[1], a[2] + float(packed & 255u), a[3]) + unpackSnorm2x16(packSnorm2x16(vec2(-1.0, 0.75))).xyxy;
    gl_Position = position;
}
