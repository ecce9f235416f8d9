#version 120
#extension GL_ARB_arrays_of_arrays : require
varying vec4 tint;
void main() {
    float weights[2][2];
    weights[0][0] = 0.25;
    weights[0][1] = 0.5;
    weights[1] = weights[0];
    gl_FragColor = tint * (weights[1][0] + weights[0][1]);
}
