#version 420
in vec3 n;
layout(location = 0) out vec4 colour;
void main() {
    colour = vec4(n * 0.5 + 0.5, 1.0);
}
