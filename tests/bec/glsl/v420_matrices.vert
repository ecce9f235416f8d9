#version 420
// Matrix arithmetic: products both ways, transpose, a dynamic index into a
// uniform array.
uniform mat4 bones[8];
uniform mat3 normalMatrix;
in vec4 position;
in vec3 normal;
in int bone;
out vec3 n;
void main() {
    mat4 m = bones[bone];
    n = transpose(normalMatrix) * normal + normal * normalMatrix;
    gl_Position = m * position;
}
