#version 430
in float weight;
out vec4 colour;
void main() {
    colour = vec4(fract(weight), floor(weight), ceil(weight), 1.0);
}
