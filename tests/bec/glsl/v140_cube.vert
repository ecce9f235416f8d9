#version 140
// Cube and 1D sampling, a do-while loop and a function inlined twice.
uniform mat4 mvp;
in vec4 position;
in vec3 normal;
out vec3 dir;
out float level;
float square(float x) { return x * x; }
void main() {
    dir = reflect(normalize(position.xyz), normal);
    float l = 0.0;
    int n = 0;
    do {
        l += square(float(n)) + square(0.5);
        n++;
    } while (n < 4);
    level = l;
    gl_Position = mvp * position;
}
