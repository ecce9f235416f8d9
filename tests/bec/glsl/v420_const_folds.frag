#version 420
in vec4 v;
out vec4 colour;
void main() {
    vec2 h = unpackHalf2x16(packHalf2x16(vec2(65504.0, 6.1e-5)));
    int k = 3;
    if (k > 2 && k < 4) h.x = -h.x;
    colour = v + h.xyxy;
}
