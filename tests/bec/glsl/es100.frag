precision mediump float;
uniform sampler2D tex;
varying vec2 vUv;
void main() {
    vec4 c = texture2D(tex, vUv);
    if (gl_FrontFacing)
        c.rgb = 1.0 - c.rgb;
    gl_FragColor = c * (gl_FragCoord.x > 0.5 ? 1.0 : 0.5);
}
