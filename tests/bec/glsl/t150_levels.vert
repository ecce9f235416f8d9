#version 150
in vec4 vertex;
void main() { gl_Position = vertex; }
