#version 150
#extension GL_ARB_arrays_of_arrays : require
// An array of arrays of interface blocks between two stages: the elements
// flattened, the last index running fastest, each with varyings of its own.
in vec4 position;
out Ray {
    vec3 direction;
    flat int bounce;
} rays[2][3];
void main() {
    rays[0][2].direction = position.xyz;
    rays[0][2].bounce = 2;
    rays[1][0].direction = -position.xyz;
    rays[1][0].bounce = gl_VertexID;
    gl_Position = position;
}
