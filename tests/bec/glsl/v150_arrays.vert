#version 150
// Texture arrays, the fragment position and front facing, while with break.
uniform mat4 mvp;
uniform vec4 offsets[4];
uniform int count;
in vec4 position;
out vec3 uvw;
void main() {
    vec4 p = position;
    int i = 0;
    while (true) {
        if (i >= count)
            break;
        p += offsets[i];
        i++;
    }
    uvw = vec3(p.xy, float(count));
    gl_Position = mvp * p;
}
