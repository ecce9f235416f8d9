#version 400
in vec4 colour;
out vec4 fragColour;
void main() { fragColour = colour + vec4(float(gl_PrimitiveID) * 0.001); }
