#version 400 core
flat in int id;
out vec4 colour;
void main() { colour = vec4(float(id & 3) / 3.0, float(id >> 2) / 255.0, float(gl_PrimitiveID & 1), 1.0); }
