#version 450 compatibility
// The compatibility profile at 450: built-in inputs and state beside the
// program's own uniforms, inputs and outputs.
uniform vec4 scale;
uniform float lift[2];
layout(location = 3) in vec4 extra;
out vec4 tint;
void main() {
    tint = gl_Color * scale + extra;
    vec4 p = gl_ModelViewProjectionMatrix * gl_Vertex;
    p.y += lift[0] - lift[1];
    gl_Position = p;
}
