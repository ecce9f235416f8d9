#version 400
layout(triangles, fractional_odd_spacing, cw) in;
in vec3 controlNormal[];
patch in vec4 centre;
out vec4 colour;
void main() {
    vec3 n = gl_TessCoord.x * controlNormal[0] + gl_TessCoord.y * controlNormal[1] +
             gl_TessCoord.z * controlNormal[2];
    colour = vec4(n * 0.5 + 0.5, gl_TessLevelOuter[1] / 64.0);
    gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position +
                  gl_TessCoord.z * gl_in[2].gl_Position + centre * 0.01;
}
