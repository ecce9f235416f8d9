cbuffer Transform : register(b0) { float4x4 mvp; float4 tint; };
struct Out { float4 pos : SV_Position; float4 color : COLOR; };
Out main(float4 p : POSITION, float4 c : COLOR)
{
    Out o;
    o.pos = mul(mvp, p);
    o.color = c * tint;
    return o;
}
