// GL ES 2.0 without a version line.
uniform mat4 mvp;
attribute vec4 position;
attribute vec2 uv;
varying mediump vec2 vUv;
void main() {
    vUv = uv;
    gl_Position = mvp * position;
}
