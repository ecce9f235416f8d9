#version 400 core
// An array of subroutine uniforms chosen at run time, and a subroutine of
// two types.
subroutine vec4 colourOf(float a);
subroutine float weightOf();
subroutine uniform colourOf colours[2];
subroutine uniform weightOf weight;
uniform int which;
subroutine(colourOf) vec4 red(float a) { return vec4(a, 0.0, 0.0, 1.0); }
subroutine(colourOf) vec4 green(float a) { return vec4(0.0, a, 0.0, 1.0); }
subroutine(weightOf) float halfWeight() { return 0.5; }
subroutine(weightOf) float whole() { return 1.0; }
out vec4 colour;
void main() { colour = colours[which](weight()); }
