#version 140
uniform samplerCube env;
uniform sampler1D ramp;
in vec3 dir;
in float level;
out vec4 colour;
void main() {
    colour = texture(env, dir) * texture(ramp, level * 0.1);
}
