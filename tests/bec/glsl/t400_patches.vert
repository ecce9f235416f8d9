#version 400
in vec4 position;
out vec3 normal;
void main() {
    normal = normalize(position.xyz);
    gl_Position = position;
}
