#version 110
uniform sampler2D tex;
uniform float cutoff;
varying vec4 vColour;
varying vec2 vUv;
void main() {
    vec4 t = texture2D(tex, vUv);
    if (t.a < cutoff)
        discard;
    gl_FragColor = t * vColour;
}
