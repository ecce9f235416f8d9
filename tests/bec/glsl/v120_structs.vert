#version 120
// Uniform arrays and structs, a non-square matrix and a loop over lights.
struct Light {
    vec3 direction;
    vec3 colour;
};
uniform Light lights[2];
uniform mat4 mvp;
uniform mat3x2 squash;
uniform float weights[3];
attribute vec3 position;
attribute vec3 normal;
varying vec3 shade;
varying vec2 flat2;
void main() {
    shade = vec3(0.0);
    for (int i = 0; i < 2; ++i)
        shade += lights[i].colour * max(dot(normal, lights[i].direction), 0.0) * weights[i];
    flat2 = squash * position;
    gl_Position = mvp * vec4(position, 1.0);
}
