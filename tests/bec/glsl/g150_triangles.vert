#version 150
in vec4 position;
out vec3 normal;
void main() {
    normal = position.xyz;
    gl_Position = position;
}
