#version 330 core
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in Vertex {
    vec3 normal;
    flat int id;
} vin[];
out Fragment {
    vec4 colour;
};
void main() {
    for (int i = 0; i < 3; ++i) {
        colour = vec4(normalize(vin[i].normal), float(vin[i].id & 1));
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
}
