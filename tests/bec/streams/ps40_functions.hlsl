float4 main(float4 v : TEXCOORD0) : SV_Target
{
    float4 a = pow(abs(v), 2.2);
    float3 n = normalize(v.xyz);
    return a + float4(n, 1.0);
}
