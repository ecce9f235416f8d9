#version 300 es
// GL ES 3.0: a struct uniform, integer arithmetic.
struct Material {
    vec4 colour;
    float gloss;
};
uniform Material material;
uniform mat4 mvp;
in vec4 position;
out vec4 tint;
flat out int index;
void main() {
    tint = material.colour * material.gloss;
    index = int(position.w) * 2;
    gl_Position = mvp * position;
}
