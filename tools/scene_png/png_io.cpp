#include "tools/scene_png/png_io.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace scenepng {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

bool writePng(const std::string& path, const Picture& picture, std::string* why) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.rgba.size() != size_t(picture.width) * size_t(picture.height) * 4)
        return *why = "the picture has no pixels or the wrong size", false;
    File file(fopen(path.c_str(), "wb"));
    if (!file) return *why = "cannot create " + path, false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return *why = "libpng could not start", false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return *why = "libpng failed writing " + path, false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgba.data() + size_t(y) * size_t(picture.width) * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (fflush(file.get()) != 0 || ferror(file.get())) return *why = "cannot write " + path, false;
    return true;
}

bool readPng(const std::string& path, Picture* picture, std::string* why) {
    File file(fopen(path.c_str(), "rb"));
    if (!file) return *why = "cannot open " + path, false;
    png_byte head[8] = {};
    if (fread(head, 1, sizeof head, file.get()) != sizeof head || png_sig_cmp(head, 0, sizeof head) != 0)
        return *why = path + " is not a PNG file", false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return *why = "libpng could not start", false;
    }
    // Rows are read into the picture itself, so that a failure part way
    // leaves no row buffer behind.
    Picture out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return *why = path + " is damaged", false;
    }
    png_init_io(png, file.get());
    png_set_sig_bytes(png, sizeof head);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGBA ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE || width == 0 || height == 0 || width > 16384 ||
        height > 16384) {
        png_destroy_read_struct(&png, &info, nullptr);
        return *why = path + " is not an 8-bit RGBA picture of at most 16384 x 16384", false;
    }
    out.width = int(width);
    out.height = int(height);
    out.rgba.resize(size_t(width) * height * 4);
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, out.rgba.data() + size_t(y) * width * 4, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    *picture = std::move(out);
    return true;
}

}  // namespace scenepng
