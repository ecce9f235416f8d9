#version 440
in vec4 v;
out vec4 colour;
void main() {
    bvec4 big = greaterThan(v, vec4(1.0));
    colour = any(big) ? v : vec4(all(lessThan(v, vec4(0.5))) ? 1.0 : 0.0);
    colour.xy = faceforward(v.xy, v.zw, v.xy) + refract(v.xy, normalize(v.zw), 0.9);
    colour += fwidth(v);
}
