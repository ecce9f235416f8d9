#version 320 es
// GL ES 3.2: a texture array and several outputs.
uniform mat4 mvp;
in vec4 position;
out vec3 uvw;
void main() {
    uvw = position.xyz;
    gl_Position = mvp * position;
}
