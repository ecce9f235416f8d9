#version 400 core
// Instanced geometry: four invocations per point, each one a line from the
// point, with the primitive and invocation ids; each invocation draws to a
// layer of its own and hands the primitive id on.
layout(points, invocations = 4) in;
layout(line_strip, max_vertices = 2) out;
flat out int id;
void main() {
    id = gl_PrimitiveIDIn * 4 + gl_InvocationID;
    gl_Layer = gl_InvocationID;
    gl_PrimitiveID = gl_PrimitiveIDIn;
    gl_Position = gl_in[0].gl_Position;
    EmitVertex();
    gl_Position = gl_in[0].gl_Position + vec4(0.1 * float(gl_InvocationID), 0.0, 0.0, 0.0);
    EmitVertex();
    EndPrimitive();
}
