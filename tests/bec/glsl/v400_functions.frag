#version 400
uniform sampler2DShadow shadowMap;
uniform float bias;
in vec4 shadowCoord;
out vec4 colour;
float lit(vec3 c) {
    if (c.z > 1.0)
        return 1.0;
    return texture(shadowMap, vec3(c.xy, c.z - bias));
}
void main() {
    vec3 c = shadowCoord.xyz / shadowCoord.w;
    colour = vec4(vec3(mix(0.2, 1.0, lit(c))), 1.0);
}
