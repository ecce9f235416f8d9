#version 120
varying vec3 shade;
varying vec2 flat2;
void main() {
    gl_FragColor = vec4(shade, 1.0) + vec4(flat2, 0.0, 0.0);
}
