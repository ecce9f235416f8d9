#version 150
// Triangles in, a strip out: every vertex of the input emitted with a
// colour from its normal, then the strip ended.
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec3 normal[];
out vec4 colour;
uniform float shrink;
void main() {
    vec4 centre = (gl_in[0].gl_Position + gl_in[1].gl_Position + gl_in[2].gl_Position) / 3.0;
    for (int i = 0; i < gl_in.length(); ++i) {
        colour = vec4(normalize(normal[i]) * 0.5 + 0.5, 1.0);
        gl_Position = mix(gl_in[i].gl_Position, centre, shrink);
        EmitVertex();
    }
    EndPrimitive();
}
