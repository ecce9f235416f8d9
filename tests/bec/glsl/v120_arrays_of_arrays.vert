#version 120
#extension GL_ARB_arrays_of_arrays : enable
// Arrays of arrays before GLSL 4.30: uniform and local arrays of arrays,
// an inner array assigned whole, elements read at constant and run-time
// indexes.
uniform vec4 grid[2][3];
uniform int row;
attribute vec4 position;
varying vec4 tint;
void main() {
    vec4 local[2][2];
    local[0][0] = grid[0][0];
    local[0][1] = grid[1][2];
    local[1] = local[0];
    tint = local[1][1] + local[row][0];
    gl_Position = position + grid[1][0];
}
