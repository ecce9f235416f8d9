float4 main(float4 p : POSITION, float4 c : COLOR) : SV_Position
{
    return p * c - p / c + c;
}
