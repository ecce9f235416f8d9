float4x4 transform;
struct Out {
    float4 position : SV_Position;
    float4 color : COLOR;
};
Out main(float4 position : POSITION, float4 color : COLOR) {
    Out o;
    o.position = mul(position, transform);
    o.color = color;
    return o;
}
