#version 410
uniform sampler3D volume;
in vec3 uvw;
out vec4 colour;
void main() {
    colour = textureLod(volume, uvw, 0.0) + texture(volume, uvw, 1.0);
}
