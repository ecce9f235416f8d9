#version 400
// Functions with out parameters and an early return, shadow sampling.
uniform mat4 mvp;
uniform mat4 lightMatrix;
in vec4 position;
out vec4 shadowCoord;
void project(in mat4 m, in vec4 p, out vec4 result) {
    result = m * p;
}
void main() {
    project(mvp, position, gl_Position);
    project(lightMatrix, position, shadowCoord);
}
