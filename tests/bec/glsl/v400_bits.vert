#version 400
// Integer bit functions: fields, counts, the highest and lowest set bits,
// and floating-point bits as integers.
in vec4 position;
in uvec2 packed;
flat out ivec4 fields;
flat out uint bits;
void main() {
    int x = int(packed.x);
    fields = ivec4(bitfieldExtract(x, 4, 8), findMSB(x), findLSB(packed.y), bitCount(packed.x));
    bits = bitfieldInsert(packed.y, packed.x, 8, 4) ^ bitfieldReverse(floatBitsToUint(position.w)) ^
           uint(findMSB(packed.y)) ^ bitfieldExtract(packed.x, 0, 16);
    gl_Position = position * intBitsToFloat(0x3f800000);
}
