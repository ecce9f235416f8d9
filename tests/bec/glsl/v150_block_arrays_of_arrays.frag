#version 150
#extension GL_ARB_arrays_of_arrays : require
in Ray {
    vec3 direction;
    flat int bounce;
} rays[2][3];
out vec4 result;
void main() {
    result = vec4(rays[1][0].direction + rays[0][2].direction, float(rays[0][2].bounce + rays[1][0].bounce));
}
