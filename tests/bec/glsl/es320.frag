#version 320 es
precision mediump float;
uniform mediump sampler2DArray layers;
in vec3 uvw;
layout(location = 0) out vec4 colour;
layout(location = 1) out vec4 bright;
void main() {
    colour = textureLod(layers, uvw, 0.0);
    bright = max(colour - 0.5, vec4(0.0));
}
