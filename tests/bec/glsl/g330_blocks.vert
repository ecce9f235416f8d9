#version 330 core
// Interface blocks between the stages: by block name, with and without
// instance names, an array of them into the geometry shader.
in vec4 position;
out Vertex {
    vec3 normal;
    flat int id;
} vout;
void main() {
    vout.normal = position.xyz;
    vout.id = gl_VertexID;
    gl_Position = position;
}
