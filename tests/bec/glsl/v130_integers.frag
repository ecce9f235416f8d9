#version 130
uniform sampler2D tex;
flat in int vId;
flat in uint vBits;
in float vScale;
out vec4 colour;
void main() {
    vec2 uv = vec2(float(vId & 7), float(vBits >> 1u)) * vScale;
    colour = texture(tex, uv);
    if (vId > 3 && vBits != 0u || !(vScale < 1.0))
        colour.r = 1.0;
}
