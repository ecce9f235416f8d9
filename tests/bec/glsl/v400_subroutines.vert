#version 400 core
// A subroutine uniform of the vertex stage chooses how the position moves.
subroutine vec4 placeOf(vec4 p);
subroutine uniform placeOf place;
subroutine(placeOf) vec4 still(vec4 p) { return p; }
subroutine(placeOf) vec4 mirrored(vec4 p) { return vec4(-p.x, p.yzw); }
in vec4 position;
void main() { gl_Position = place(position); }
