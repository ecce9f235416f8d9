#version 150
// An array of interface blocks between two stages: each element's members
// are varyings of their own.
in vec4 position;
out Light {
    vec3 direction;
    flat int kind;
} lights[2];
void main() {
    lights[0].direction = position.xyz;
    lights[0].kind = 1;
    lights[1].direction = -position.xyz;
    lights[1].kind = gl_VertexID;
    gl_Position = position;
}
