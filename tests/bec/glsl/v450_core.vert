#version 450 core
// A core profile program: explicit locations, a struct uniform.
struct Transform {
    mat4 model;
    vec4 tint;
};
uniform Transform transform;
uniform mat4 viewProjection;
layout(location = 0) in vec3 position;
layout(location = 0) out vec4 tint;
void main() {
    tint = transform.tint;
    gl_Position = viewProjection * transform.model * vec4(position, 1.0);
}
