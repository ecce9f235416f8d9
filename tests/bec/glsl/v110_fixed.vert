#version 110
// The compatibility inputs and built-in state uniforms.
void main() {
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_FrontColor = gl_Color;
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
    vec3 n = normalize(gl_NormalMatrix * gl_Normal);
    gl_FrontColor.rgb *= max(dot(n, vec3(0.0, 0.0, 1.0)), 0.0);
}
