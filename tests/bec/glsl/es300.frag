#version 300 es
precision highp float;
uniform highp sampler2D tex;
in vec4 tint;
flat in int index;
layout(location = 0) out vec4 colour;
void main() {
    colour = texture(tex, tint.xy) + float(index);
}
