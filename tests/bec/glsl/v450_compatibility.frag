#version 450 compatibility
uniform sampler2D tex;
in vec4 tint;
void main() {
    vec4 c = texture(tex, gl_FragCoord.xy * 0.01) * tint;
    if (c.a < 0.1)
        discard;
    gl_FragColor = c;
}
