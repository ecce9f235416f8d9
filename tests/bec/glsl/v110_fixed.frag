#version 110
uniform sampler2D tex;
uniform sampler2DShadow depth;
void main() {
    vec4 c = gl_Color * texture2DProj(tex, gl_TexCoord[0]);
    c.rgb *= shadow2D(depth, gl_TexCoord[0].xyz).r;
    gl_FragColor = c;
}
