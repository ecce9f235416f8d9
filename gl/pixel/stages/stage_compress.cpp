// Compressed-destination stages. A conversion into a block-compressed
// format runs in steps of four rows (pixelsPerCall is four times the
// width): a byte pack turns the float component span into 8-bit
// components, then a compressor gathers each 4 x 4 block from the four rows
// and hands it to the format's block encoder, writing one block row. BC6H
// takes the float RGB span directly. A partial block at the right edge
// repeats its existing columns; the runner repeats the last row below.
#include <algorithm>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "gl/pixel/codec/bc6h_codec.h"
#include "gl/pixel/codec/bc7_codec.h"
#include "gl/pixel/codec/rgtc_codec.h"
#include "gl/pixel/codec/s3tc_codec.h"
#include "gl/pixel/pixel_image.h"
#include "gl/pixel/stages/pixel_stages.h"
#include "gl/pixel/stages/span_bits.h"

namespace {

constexpr FormatIndex kFormatDxt1Rgb = 225;

uint8_t unorm8(float v) {
    const double c = !(v >= 0.0f) ? 0.0 : v > 1.0f ? 1.0 : double(v);
    return uint8_t(std::fma(255.0, c, 0.5));
}

// -1.0 gives -127: the byte -128 is never written.
int8_t snorm8(float v) {
    if (std::isnan(v)) return 0;
    const double c = v < -1.0f ? -1.0 : v > 1.0f ? 1.0 : double(v);
    return int8_t(std::fma(c, 127.0, v > 0.0f ? 0.5 : -0.5));
}

template <bool Signed>
void packBytes(const PixelImage* image, int32_t elements, const void* input, void* output) {
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int64_t n = spanElements(image->pixelsPerCall, elements);
    for (int64_t i = 0; i < n; ++i) out[i] = Signed ? uint8_t(snorm8(in[i])) : unorm8(in[i]);
}

// The row step of the four rows a compressor reads: a stage that reads the
// source itself (a fast conversion of 8-bit client pixels) steps by the
// source's row pitch, one after a byte pack by the packed rows.
int64_t inputRowStep(const PixelImage* image, const void* input, int32_t pixelBytes) {
    if (input == image->srcRow && image->srcRowStride > 0) return image->srcRowStride;
    return int64_t(image->width) * pixelBytes;
}

using BlockEncoder = void (*)(int width, int height, const uint8_t* source, uint8_t* block);

// Rows of the strip that hold pixels: an image of fewer than four rows
// fills only those (the unpack reads no more), and the block's other rows
// repeat its last one, as the runner pads taller images.
int32_t stripRows(const PixelImage* image) { return image->height > 0 && image->height < 4 ? image->height : 4; }

// One block row: full blocks, then a partial one whose columns repeat the
// existing ones cyclically.
void compressRow(const PixelImage* image, const void* input, void* output, int32_t pixelBytes, int32_t blockBytes,
                 BlockEncoder encode) {
    const int32_t width = image->width;
    if (width <= 0) return;
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int64_t step = inputRowStep(image, input, pixelBytes);
    const int32_t full = width / 4, rest = width % 4, rows = stripRows(image);
    uint8_t texels[16 * 4];
    for (int32_t b = 0; b < full; ++b) {
        for (int k = 0; k < 4; ++k)
            memcpy(texels + 4 * k * pixelBytes, in + (k < rows ? k : rows - 1) * step + int64_t(b) * 4 * pixelBytes,
                   size_t(4 * pixelBytes));
        encode(4, 4, texels, out + int64_t(b) * blockBytes);
    }
    if (rest == 0) return;
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 4; ++j)
            memcpy(texels + (4 * k + j) * pixelBytes,
                   in + (k < rows ? k : rows - 1) * step + int64_t(4 * full + j % rest) * pixelBytes,
                   size_t(pixelBytes));
    encode(4, 4, texels, out + int64_t(full) * blockBytes);
}

void rgtcSignedRed(int w, int h, const uint8_t* s, uint8_t* b) {
    rgtcEncodeSignedRedBlock(w, h, reinterpret_cast<const int8_t*>(s), b);
}
void rgtcSignedRedGreen(int w, int h, const uint8_t* s, uint8_t* b) {
    rgtcEncodeSignedRedGreenBlock(w, h, reinterpret_cast<const int8_t*>(s), b);
}

// The encoder's search is costly (some 50 microseconds a block) and
// a pure function of the texels' bits, so a strip's blocks are encoded on
// a few threads when there are enough of them to pay for the threads;
// the bytes are the same whichever thread writes them.
constexpr int32_t kBc6hBlocksPerThread = 8;
constexpr unsigned kBc6hMostThreads = 4;

// The helper threads are started on the first strip that wants them and
// kept: a texture is stored one block row at a time, and starting and
// ending three threads for each row (and the stack unmappings each end
// asks of every core) cost a tenth of an upload's processor time. One
// strip at a time has them; a store on another thread while they are
// busy, in a child after fork (which has none of them) or after a thread
// could not be started encodes on its own thread, to the same bytes.
class StripHelpers {
public:
    static StripHelpers& shared() {
        // Ended at exit (or when the driver is unloaded) by the process
        // that made it only: a child after fork has none of the threads,
        // and its copies of the lock and conditions may count waiters that
        // do not exist in it (ending or signalling them there waits for
        // those forever), so it leaves them as they are.
        struct Keeper {
            const pid_t owner = getpid();
            StripHelpers* const helpers = new StripHelpers(owner);
            ~Keeper() {
                if (getpid() == owner) delete helpers;
            }
        };
        static Keeper keeper;
        return *keeper.helpers;
    }

    // Runs `work` on this thread and on up to `wanted` helpers at once;
    // returns once every one of them has returned from it.
    void run(unsigned wanted, void (*work)(void*), void* data) {
        std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
        if (!busy.owns_lock() || getpid() != owner_) {
            work(data);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (threads_.size() < wanted) {
                pthread_t thread;
                if (pthread_create(&thread, nullptr, &StripHelpers::helperMain, this) != 0) break;
                threads_.push_back(thread);
            }
            work_ = work;
            data_ = data;
            open_ = unsigned(std::min<size_t>(wanted, threads_.size()));
        }
        wake_.notify_all();
        work(data);
        std::unique_lock<std::mutex> lock(mutex_);
        open_ = 0;  // a helper that wakes only now has nothing left to take
        done_.wait(lock, [this] { return running_ == 0; });
        work_ = nullptr;
        data_ = nullptr;
    }

    ~StripHelpers() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
    }

    StripHelpers(const StripHelpers&) = delete;
    StripHelpers& operator=(const StripHelpers&) = delete;

private:
    explicit StripHelpers(pid_t owner) : owner_(owner) {}

    static void* helperMain(void* self) {
        static_cast<StripHelpers*>(self)->serve();
        return nullptr;
    }

    void serve() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || open_ > 0; });
            if (stop_) return;
            --open_;
            ++running_;
            void (*const work)(void*) = work_;
            void* const data = data_;
            lock.unlock();
            work(data);
            lock.lock();
            if (--running_ == 0) done_.notify_all();
        }
    }

    const pid_t owner_;
    std::mutex busy_;  // held by the strip that has the helpers
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<pthread_t> threads_;
    void (*work_)(void*) = nullptr;
    void* data_ = nullptr;
    unsigned open_ = 0;     // helpers the current strip still takes
    unsigned running_ = 0;  // helpers inside its work
    bool stop_ = false;
};

struct Bc6hStrip {
    uint8_t signedFormat;
    const float* texels;
    const int32_t* own;
    int32_t count;
    uint8_t* out;
    std::atomic<int32_t> next{0};
};

void encodeBc6hStrip(void* data) {
    auto* strip = static_cast<Bc6hStrip*>(data);
    for (int32_t i; (i = strip->next.fetch_add(1, std::memory_order_relaxed)) < strip->count;)
        bc6h_encode_block(strip->signedFormat, strip->texels + int64_t(strip->own[i]) * 64,
                          strip->out + int64_t(strip->own[i]) * 16);
}

void encodeBc6hBlocks(uint8_t signedFormat, const float* texels, const int32_t* own, int32_t count, uint8_t* out) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads =
        std::min({kBc6hMostThreads, cores, unsigned(std::max<int32_t>(1, count / kBc6hBlocksPerThread))});
    Bc6hStrip strip{signedFormat, texels, own, count, out};
    if (threads <= 1) {
        encodeBc6hStrip(&strip);
        return;
    }
    StripHelpers::shared().run(threads - 1, encodeBc6hStrip, &strip);
}

void storeBc6h(const PixelImage* image, const void* input, void* output, uint8_t signedFormat) {
    const int32_t width = image->width;
    if (width <= 0) return;
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<uint8_t*>(output);
    const int32_t blocks = (width + 3) / 4, rows = stripRows(image);
    // A block that repeats the one before it (flat regions, and the mipmap
    // levels of a plain colour) takes that block's bytes.
    std::vector<float> texels(size_t(blocks) * 64);
    std::vector<int32_t> own;
    own.reserve(size_t(blocks));
    for (int32_t b = 0; b < blocks; ++b) {
        float* block = texels.data() + int64_t(b) * 64;
        const int32_t columns = width - 4 * b < 4 ? width - 4 * b : 4;
        for (int k = 0; k < 4; ++k)
            for (int j = 0; j < 4; ++j) {
                const float* rgb = in + (int64_t(k < rows ? k : rows - 1) * width + 4 * b + j % columns) * 3;
                float* texel = block + 4 * (4 * k + j);
                texel[0] = rgb[0];
                texel[1] = rgb[1];
                texel[2] = rgb[2];
                texel[3] = 1.0f;
            }
        if (b == 0 || memcmp(block, block - 64, 64 * sizeof(float)) != 0) own.push_back(b);
    }
    encodeBc6hBlocks(signedFormat, texels.data(), own.data(), int32_t(own.size()), out);
    for (int32_t b = 1; b < blocks; ++b)
        if (memcmp(texels.data() + int64_t(b) * 64, texels.data() + int64_t(b - 1) * 64, 64 * sizeof(float)) == 0)
            memcpy(out + int64_t(b) * 16, out + int64_t(b - 1) * 16, 16);
}

}  // namespace

void stagePackS3TCBytes(GLContext*, PixelImage* image, const void* input, void* output) {
    packBytes<false>(image, image->dstFormat == kFormatDxt1Rgb || image->dstFormat == kFormatDxt1Rgb + 1 ? 3 : 4, input,
                     output);
}
void stagePackUnorm8x1(GLContext*, PixelImage* image, const void* input, void* output) {
    packBytes<false>(image, 1, input, output);
}
void stagePackUnorm8x2(GLContext*, PixelImage* image, const void* input, void* output) {
    packBytes<false>(image, 2, input, output);
}
void stagePackSnorm8x1(GLContext*, PixelImage* image, const void* input, void* output) {
    packBytes<true>(image, 1, input, output);
}
void stagePackSnorm8x2(GLContext*, PixelImage* image, const void* input, void* output) {
    packBytes<true>(image, 2, input, output);
}

void stageCompressDXT1RGB(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 3, 8, dxt1EncodeRgbBlock3);
}
void stageCompressDXT1RGBA(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 4, 8, dxt1EncodeRgbaBlock);
}
void stageCompressDXT3(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 4, 16, dxt3EncodeBlock);
}
void stageCompressDXT5(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 4, 16, dxt5EncodeBlock);
}
void stageCompressLATC1(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 1, 8, rgtcEncodeRedBlock);
}
void stageCompressSignedLATC1(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 1, 8, rgtcSignedRed);
}
void stageCompressLATC2(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 2, 16, rgtcEncodeRedGreenBlock);
}
void stageCompressSignedLATC2(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 2, 16, rgtcSignedRedGreen);
}
void stageCompressRGTC1(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 1, 8, rgtcEncodeRedBlock);
}
void stageCompressSignedRGTC1(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 1, 8, rgtcSignedRed);
}
void stageCompressRGTC2(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 2, 16, rgtcEncodeRedGreenBlock);
}
void stageCompressSignedRGTC2(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 2, 16, rgtcSignedRedGreen);
}

void stageCompressBC7(GLContext*, PixelImage* image, const void* input, void* output) {
    compressRow(image, input, output, 4, 16, bc7EncodeBlock);
}

void stageStoreBC6HSigned(GLContext*, PixelImage* image, const void* input, void* output) {
    storeBc6h(image, input, output, 1);
}
void stageStoreBC6HUnsigned(GLContext*, PixelImage* image, const void* input, void* output) {
    storeBc6h(image, input, output, 0);
}

// The write-side rows of a block-compressed format, by FormatIndex.
bool chooseCompressedDest(FormatIndex format, CompressedDestStages* out) {
    struct Row {
        FormatIndex format;
        int32_t elements;
        PixelStage pack, compress;
    };
    static const Row kRows[] = {
        {225, 3, stagePackS3TCBytes, stageCompressDXT1RGB},
        {226, 3, stagePackS3TCBytes, stageCompressDXT1RGB},
        {229, 4, stagePackS3TCBytes, stageCompressDXT1RGBA},
        {232, 4, stagePackS3TCBytes, stageCompressDXT1RGBA},
        {230, 4, stagePackS3TCBytes, stageCompressDXT3},
        {233, 4, stagePackS3TCBytes, stageCompressDXT3},
        {231, 4, stagePackS3TCBytes, stageCompressDXT5},
        {234, 4, stagePackS3TCBytes, stageCompressDXT5},
        {294, 1, stagePackUnorm8x1, stageCompressLATC1},
        {387, 1, stagePackUnorm8x1, stageCompressLATC1},
        {291, 1, stagePackSnorm8x1, stageCompressSignedLATC1},
        {292, 2, stagePackUnorm8x2, stageCompressLATC2},
        {388, 2, stagePackUnorm8x2, stageCompressLATC2},
        {293, 2, stagePackSnorm8x2, stageCompressSignedLATC2},
        {287, 1, stagePackUnorm8x1, stageCompressRGTC1},
        {288, 1, stagePackSnorm8x1, stageCompressSignedRGTC1},
        {289, 2, stagePackUnorm8x2, stageCompressRGTC2},
        {290, 2, stagePackSnorm8x2, stageCompressSignedRGTC2},
        {295, 4, stagePackS3TCBytes, stageCompressBC7},
        {296, 4, stagePackS3TCBytes, stageCompressBC7},
        {297, 3, nullptr, stageStoreBC6HSigned},
        {298, 3, nullptr, stageStoreBC6HUnsigned},
    };
    for (const Row& r : kRows)
        if (r.format == format) {
            *out = CompressedDestStages{r.elements, r.pack, r.compress};
            return true;
        }
    return false;
}
