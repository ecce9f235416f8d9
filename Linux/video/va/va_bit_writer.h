// The bit writer of the encode convertors: the parameter sets and slice
// NAL unit headers the driver writes itself into a VA coded buffer. Bits
// are packed most significant first into 32-bit words; a word is stored in
// big-endian byte order once it is complete, the word being filled stays in
// host order. GenerateRBSP closes a NAL unit: it pads to a byte boundary,
// inserts the emulation prevention bytes and copies the bytes out.
#pragma once

#include <cstdint>

constexpr uint32_t QV_BIT_WRITER_STEP = 4096;  // bytes: first buffer and each growth

class BitWriter {
public:
    BitWriter() = default;
    ~BitWriter();
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    // Makes the first buffer (the convertor's init step): false when out of
    // memory, and the writer then writes nothing.
    bool Init();
    // The n low bits of value, n from 0 to 32.
    void PutBits(uint32_t value, uint32_t n);
    // Exp-Golomb ue(v) and se(v).
    void PutUE(uint32_t value);
    void PutSE(int32_t value);
    // The rbsp_stop_one_bit and the zero bits up to the byte boundary.
    void PutTrailingBits();
    // Pads to a byte boundary, inserts 0x03 after every two zero bytes from
    // byte start on, copies the bytes to destination and starts over.
    // Returns the bytes written; 0 (nothing written) without a buffer, or
    // when they would not fit in room bytes.
    uint32_t GenerateRBSP(uint32_t start, uint8_t* destination, uint32_t room);
    // Drops what was written.
    void Clear() { bit_position = 0; }

    uint32_t capacity = 0;       // bytes
    uint32_t* buffer = nullptr;  // capacity / 4 words
    int32_t bit_position = 0;    // bits written

private:
    bool grow(uint32_t bytes);
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(buffer); }
};
