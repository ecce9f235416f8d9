#version 400
flat in ivec4 fields;
flat in uint bits;
out vec4 colour;
void main() { colour = vec4(fields) / 255.0 + vec4(float(bits & 0xFFu) / 255.0); }
