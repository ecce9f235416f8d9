// The simulated video processor's passes: an arbitrary register program
// (the input's first 1,076 bytes are its 269 registers, zero-filled; the
// block headers and the end word are put around them as the driver lays a
// program out), with the source and destination addresses naming two
// 256 KiB surfaces whose bytes are the rest of the input, repeated (the
// reference register a deinterlace reads names the source too, the second
// destination of a two-frame one a third surface). A pass either runs
// (copy, fill, scaling, turn, conversion, deinterlace, YUV adjustment,
// blend) or is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kinterface/sim_vpp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kRegisters = 269, kSurfaceBytes = 256 * 1024;
    // The header, 127 registers, a second header, 127, a third, 15, the end.
    std::vector<uint32_t> words(1 + 127 + 1 + 127 + 1 + 15 + 1, 0);
    words[0] = 0x4800007F;
    words[128] = 0x4801FC7F;
    words[256] = 0x4803F80F;
    words[272] = 0xC0000000;
    uint32_t registers[kRegisters] = {};
    const size_t head = size < sizeof registers ? size : sizeof registers;
    std::memcpy(registers, data, head);
    for (size_t r = 0; r < kRegisters; ++r) words[1 + r + r / 127] = registers[r];
    std::vector<uint8_t> source(kSurfaceBytes, 0), target(kSurfaceBytes, 0), second(kSurfaceBytes, 0);
    if (size > head)
        for (size_t k = 0; k < kSurfaceBytes; ++k) source[k] = data[head + k % (size - head)];
    const simgpu::SimAddressAt resolve = [&](size_t word, uint8_t** bytes, uint64_t* out) {
        std::vector<uint8_t>* side = word == 1 || word == 3 ? &source
                                     : word == 6            ? &target
                                     : word == 5            ? &second
                                                            : nullptr;
        if (!side) return false;
        *bytes = side->data();
        *out = side->size();
        return true;
    };
    simgpu::runVppCopy(words, words.size(), 1, resolve);
    return 0;
}
