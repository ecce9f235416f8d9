float4 main(float4 a : TEXCOORD0, float4 b : TEXCOORD1) : SV_Target
{
    return a * b + a / b - b;
}
