#version 330 core
in Fragment {
    vec4 colour;
} fin;
out vec4 result;
void main() { result = fin.colour; }
