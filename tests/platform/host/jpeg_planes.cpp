// Decodes each picture of a JPEG file or motion-JPEG stream (pictures one
// after the other, each from its SOI to its EOI) with libjpeg-turbo into
// its planes (raw data, the integer IDCT) and writes them one after the
// other: planar 4:2:0 (Y, U, V) or the one plane of a one-component
// picture, cropped to the picture's size. The reference the decode
// engine's pictures are compared with.
//
// usage: jpeg_planes input output
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

struct Error {
    jpeg_error_mgr base;
    jmp_buf jump;
};

void onError(j_common_ptr info) {
    (*info->err->output_message)(info);
    longjmp(reinterpret_cast<Error*>(info->err)->jump, 1);
}

bool decodeOne(const unsigned char* data, size_t size, FILE* out) {
    jpeg_decompress_struct d;
    Error e;
    d.err = jpeg_std_error(&e.base);
    e.base.error_exit = onError;
    jpeg_create_decompress(&d);
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&d);
        return false;
    }
    jpeg_mem_src(&d, data, static_cast<unsigned long>(size));
    jpeg_read_header(&d, TRUE);
    d.raw_data_out = TRUE;
    d.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&d);
    const int n = d.num_components, mcuRows = d.max_v_samp_factor * DCTSIZE;
    const size_t count = size_t(n);
    std::vector<std::vector<unsigned char>> planes(count);
    std::vector<std::vector<JSAMPROW>> rows(count);
    std::vector<JSAMPARRAY> arrays(count);
    std::vector<unsigned> width(count), height(count);
    for (int c = 0; c < n; ++c) {
        const jpeg_component_info& comp = d.comp_info[c];
        width[size_t(c)] = d.MCUs_per_row * unsigned(comp.h_samp_factor) * DCTSIZE;
        height[size_t(c)] = d.total_iMCU_rows * unsigned(comp.v_samp_factor) * DCTSIZE;
        if (n == 1) width[0] = comp.width_in_blocks * DCTSIZE;
        planes[size_t(c)].assign(size_t(width[size_t(c)]) * height[size_t(c)], 0);
        rows[size_t(c)].resize(size_t(comp.v_samp_factor) * DCTSIZE);
        arrays[size_t(c)] = rows[size_t(c)].data();
    }
    while (d.output_scanline < d.output_height) {
        const unsigned mcu = d.output_scanline / unsigned(mcuRows);
        for (int c = 0; c < n; ++c) {
            const size_t per = rows[size_t(c)].size();
            for (size_t k = 0; k < per; ++k) {
                size_t y = mcu * per + k;
                if (y >= height[size_t(c)]) y = height[size_t(c)] - 1;
                rows[size_t(c)][k] = planes[size_t(c)].data() + y * width[size_t(c)];
            }
        }
        jpeg_read_raw_data(&d, arrays.data(), JDIMENSION(mcuRows));
    }
    const unsigned w = d.output_width, h = d.output_height;
    for (int c = 0; c < n; ++c) {
        const unsigned pw = c ? (w + 1) / 2 : w, ph = c ? (h + 1) / 2 : h;
        for (unsigned y = 0; y < ph; ++y) fwrite(planes[size_t(c)].data() + size_t(y) * width[size_t(c)], 1, pw, out);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: jpeg_planes input output\n");
        return 2;
    }
    FILE* in = fopen(argv[1], "rb");
    if (!in) {
        perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> data;
    unsigned char buffer[65536];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) data.insert(data.end(), buffer, buffer + n);
    fclose(in);
    FILE* out = fopen(argv[2], "wb");
    if (!out) {
        perror(argv[2]);
        return 1;
    }
    // Each picture runs from its SOI to its EOI (the scans of these streams
    // hold no EOI: a 0xFF in entropy-coded data is followed by 0x00).
    size_t start = 0, pictures = 0;
    for (size_t at = 0; at + 1 < data.size(); ++at) {
        if (data[at] != 0xFF) continue;
        if (data[at + 1] == 0xD8) start = at;
        if (data[at + 1] == 0xD9) {
            if (!decodeOne(&data[start], at + 2 - start, out)) return 1;
            ++pictures;
        }
    }
    fclose(out);
    if (pictures == 0) {
        fprintf(stderr, "%s: no picture\n", argv[1]);
        return 1;
    }
    return 0;
}
