// One dot product per row of the cbuffer: four dp4 of the position, the colour passed through.
cbuffer transform { float4 row0; float4 row1; float4 row2; float4 row3; };
void main(float4 position : POSITION, float4 color : COLOR,
          out float4 oPosition : SV_Position, out float4 oColor : COLOR) {
    oPosition.x = dot(position, row0);
    oPosition.y = dot(position, row1);
    oPosition.z = dot(position, row2);
    oPosition.w = dot(position, row3);
    oColor = color;
}
