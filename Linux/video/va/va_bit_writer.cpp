// The bit writer of the encode convertors.
#include "Linux/video/va/va_bit_writer.h"

#include <cstdlib>
#include <cstring>

#include "Server/vpm/common/qv_log.h"

namespace {

uint32_t lowBits(uint32_t value, uint32_t n) { return n >= 32 ? value : value & ((1u << n) - 1); }
uint32_t shiftLeft(uint32_t word, uint32_t n) { return n >= 32 ? 0 : word << n; }

uint32_t bigEndian(uint32_t word) {
    const uint8_t b[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    uint32_t out;
    memcpy(&out, b, 4);
    return out;
}

}  // namespace

BitWriter::~BitWriter() { free(buffer); }

bool BitWriter::Init() {
    free(buffer);
    buffer = static_cast<uint32_t*>(calloc(1, QV_BIT_WRITER_STEP));
    capacity = buffer != nullptr ? QV_BIT_WRITER_STEP : 0;
    bit_position = 0;
    return buffer != nullptr;
}

bool BitWriter::grow(uint32_t bytes) {
    auto* grown = static_cast<uint32_t*>(realloc(buffer, bytes));
    if (grown == nullptr) {
        qv_log_error("realloc failed!" QV_AT, QV_WHERE);
        return false;
    }
    buffer = grown;
    capacity = bytes;
    return true;
}

void BitWriter::PutBits(uint32_t value, uint32_t n) {
    if (n == 0) return;
    if (n > 32) n = 32;
    const uint32_t position = uint32_t(bit_position);
    if (buffer == nullptr) {
        bit_position += int32_t(n);
        qv_log_error("no buffer!" QV_AT, QV_WHERE);
        return;
    }
    const uint32_t index = position / 32;
    const uint32_t open = 32 - position % 32;
    value = lowBits(value, n);
    if (n < open) {
        buffer[index] = shiftLeft(buffer[index], n) | value;
        bit_position += int32_t(n);
        return;
    }
    const uint32_t rest = n - open;
    buffer[index] = bigEndian(shiftLeft(buffer[index], open) | (rest ? value >> rest : value));
    // The next word must exist before anything is put into it; a writer
    // that cannot grow keeps what it has and drops the rest.
    if ((index + 1) * 4 >= capacity && !grow(capacity + QV_BIT_WRITER_STEP)) {
        bit_position = int32_t((index + 1) * 32);
        return;
    }
    buffer[index + 1] = lowBits(value, rest);
    bit_position += int32_t(n);
}

void BitWriter::PutUE(uint32_t value) {
    const uint64_t code = uint64_t(value) + 1;
    uint32_t length = 0;
    while ((code >> (length + 1)) != 0) ++length;
    PutBits(0, length);
    // L + 1 bits: more than 32 only for the largest values.
    if (length + 1 > 32) {
        PutBits(uint32_t(code >> 32), length + 1 - 32);
        PutBits(uint32_t(code), 32);
    } else {
        PutBits(uint32_t(code), length + 1);
    }
}

void BitWriter::PutSE(int32_t value) {
    const int64_t v = value;
    PutUE(uint32_t(v > 0 ? 2 * v - 1 : -2 * v));
}

void BitWriter::PutTrailingBits() {
    PutBits(1, 1);
    if (bit_position % 8) PutBits(0, 8 - uint32_t(bit_position % 8));
}

uint32_t BitWriter::GenerateRBSP(uint32_t start, uint8_t* destination, uint32_t room) {
    if (buffer == nullptr) {
        qv_log_error("no buffer!" QV_AT, QV_WHERE);
        bit_position = 0;
        return 0;
    }
    if (bit_position % 8) PutBits(0, 8 - uint32_t(bit_position % 8));
    const uint32_t n = uint32_t(bit_position) / 8;
    // The word being filled is stored once complete: pad it (these bits do
    // not count).
    if (bit_position % 32) PutBits(0, 32 - uint32_t(bit_position % 32));
    bit_position = 0;
    const uint8_t* in = bytes();
    // The size with the emulation prevention bytes first: the caller's room
    // is checked before a byte is written.
    uint32_t total = n;
    for (uint32_t i = start, zeros = 0; i < n; ++i) {
        zeros = in[i] == 0 ? zeros + 1 : 0;
        if (zeros == 2) ++total, zeros = 0;
    }
    if (total > room) {
        qv_log_error("header of %u bytes does not fit in %u!" QV_AT, total, room, QV_WHERE);
        return 0;
    }
    uint32_t out = 0;
    for (uint32_t i = 0, zeros = 0; i < n; ++i) {
        destination[out++] = in[i];
        if (i < start) continue;
        zeros = in[i] == 0 ? zeros + 1 : 0;
        if (zeros == 2) destination[out++] = 0x03, zeros = 0;
    }
    return out;
}
