float4 main(float4 c : COLOR, float2 t : TEXCOORD0) : SV_Target
{
    float s = dot(t, t);
    return c * s + float4(t, 0.5, 1.0) * 0.25;
}
