Texture2D tex : register(t0);
Texture2DArray arr : register(t1);
SamplerState smp : register(s0);

float4 main(float4 uv : TEXCOORD0) : SV_Target
{
    float4 a = tex.Sample(smp, uv.xy);
    float4 d = tex.Load(int3(5, 6, 0));
    float4 e = arr.Sample(smp, uv.xyz);
    float4 s = 0;
    for (float i = 0; i < 4; i += 1) {
        s += tex.Sample(smp, uv.zw + i * 0.1);
        if (s.x > 2.0)
            s = s * 0.5;
    }
    return a + d + e + s;
}
