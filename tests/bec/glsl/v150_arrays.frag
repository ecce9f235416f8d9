#version 150
uniform sampler2DArray layers;
uniform vec2 viewport;
in vec3 uvw;
out vec4 colour;
void main() {
    vec4 c = texture(layers, uvw);
    vec2 screen = gl_FragCoord.xy / viewport;
    colour = gl_FrontFacing ? c * screen.x : c * screen.y;
}
