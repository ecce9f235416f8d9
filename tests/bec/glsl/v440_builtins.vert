#version 440
// The common built-in functions.
uniform mat4 mvp;
in vec4 position;
out vec4 v;
void main() {
    vec3 p = position.xyz;
    v.x = length(p) + distance(p, vec3(1.0)) + pow(abs(p.x), 2.0);
    v.y = exp(p.y) + log(abs(p.y) + 1.0) + exp2(p.z) + log2(abs(p.z) + 1.0) + atan(p.x, p.y) + atan(p.z);
    v.y += asin(clamp(p.x, -1.0, 1.0)) + acos(clamp(p.y, -1.0, 1.0));
    v.z = sqrt(abs(p.x)) + inversesqrt(abs(p.y) + 1.0) + sign(p.z) + sin(p.x) + cos(p.y) + tan(p.z);
    v.w = min(p.x, p.y) + max(p.y, p.z) + mod(p.x, 2.0) + radians(p.y) + degrees(p.z);
    gl_Position = mvp * position;
}
