#version 400
layout(vertices = 3) out;
uniform float detail;
in vec3 normal[];
out vec3 controlNormal[];
patch out vec4 centre;
void main() {
    controlNormal[gl_InvocationID] = normal[gl_InvocationID];
    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;
    barrier();
    if (gl_InvocationID == 0) {
        centre = (gl_out[0].gl_Position + gl_out[1].gl_Position + gl_out[2].gl_Position) / 3.0;
        gl_TessLevelInner[0] = detail;
        for (int k = 0; k < 3; ++k) gl_TessLevelOuter[k] = detail + float(k);
    }
}
