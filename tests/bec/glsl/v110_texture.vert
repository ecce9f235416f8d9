#version 110
// A transform by a uniform matrix, per-vertex colour and a texture
// coordinate passed on.
uniform mat4 mvp;
attribute vec4 position;
attribute vec4 colour;
attribute vec2 uv;
varying vec4 vColour;
varying vec2 vUv;
void main() {
    vColour = colour;
    vUv = uv;
    gl_Position = mvp * position;
    gl_PointSize = 2.0;
}
