#version 410
// Texel fetches and 3D sampling, a for loop with continue.
uniform mat4 mvp;
uniform sampler2D heights;
in vec2 grid;
out vec3 uvw;
void main() {
    float h = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (i == 2)
            continue;
        h += texelFetch(heights, ivec2(grid) + ivec2(i, 0), 0).r;
    }
    uvw = vec3(grid * 0.125, h);
    gl_Position = mvp * vec4(grid, h, 1.0);
}
