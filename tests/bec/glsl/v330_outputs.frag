#version 330
uniform sampler2D albedo;
in vec2 vUv;
in vec3 world;
layout(location = 0) out vec4 colour;
layout(location = 1) out vec4 position;
layout(location = 2) out vec4 normal;
void main() {
    colour = texture(albedo, vUv);
    position = vec4(world, 1.0);
    normal = vec4(normalize(cross(dFdx(world), dFdy(world))), 0.0);
}
