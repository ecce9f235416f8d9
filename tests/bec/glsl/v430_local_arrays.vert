#version 430
// A local array indexed dynamically, clamp, smoothstep and step.
uniform mat4 mvp;
uniform int pick;
in vec4 position;
out float weight;
void main() {
    float table[4] = float[4](0.1, 0.2, 0.3, 0.4);
    table[1] = clamp(position.x, 0.0, 1.0);
    weight = table[pick] + smoothstep(0.0, 1.0, position.y) + step(0.5, position.z);
    gl_Position = mvp * position;
}
