#version 150
in Light {
    vec3 direction;
    flat int kind;
} lights[2];
out vec4 result;
void main() {
    result = vec4(lights[1].direction, float(lights[0].kind + lights[1].kind));
}
