/*
 * Makes small test pictures and cover tags in memory and returns their bytes as strings. Both
 * encoders ask quadrant_colour for the plain colour of a pixel, so a test can compute what a
 * decoder should give back at any point, apart from the grain of NOISY and the losses of JPEG.
 * Pixels are then rearranged into the channel layout the chosen kind needs and handed to libjpeg
 * or libpng row by row. The tag builder takes finished picture bytes and wraps them in ID3v2
 * framing.
 */
#include "tests/make_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>

unsigned quadrant_colour(int width, int height, int x, int y, JpegKind kind) {
    static const unsigned colour[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    static const unsigned grey[4] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    // Quadrants count 0 and 1 above, 2 and 3 below. With an odd size the right and lower parts get
    // the extra pixel: width 5 splits at 2, so columns 0-1 are left and 2-4 right.
    int quadrant = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
    return kind == JpegKind::GREY ? grey[quadrant] : colour[quadrant];
}

namespace {
// A fine, fixed grain of up to 63 levels towards the middle, as dense as a photo's.
void add_grain(unsigned char (&rgb)[3], int x, int y) {
    unsigned grain = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
    // The top six bits of the 32-bit product give 0 to 63. Going down from above 127 and up from
    // the rest keeps a byte in range without clamping: 255 falls to 192 at the lowest, 127 rises
    // to 190 at most.
    for (unsigned char& v : rgb) v = static_cast<unsigned char>(v > 127 ? v - (grain >> 26) : v + (grain >> 26));
}
}  // namespace

std::string make_jpeg(int width, int height, JpegKind kind) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_len = 0;
    // With a null buffer libjpeg allocates the output itself. out and out_len are final after
    // jpeg_finish_compress, and the buffer stays ours to free.
    jpeg_mem_dest(&cinfo, &out, &out_len);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    int components = kind == JpegKind::GREY ? 1 : kind == JpegKind::CMYK ? 4 : 3;
    cinfo.input_components = components;
    cinfo.in_color_space = kind == JpegKind::GREY ? JCS_GRAYSCALE : kind == JpegKind::CMYK ? JCS_CMYK : JCS_RGB;
    // The defaults depend on in_color_space, so that must be set before. Quality and progression
    // change these defaults and must follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (kind == JpegKind::PROGRESSIVE) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * components);
    // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            unsigned c = quadrant_colour(width, height, x, y, kind);
            JSAMPLE rgb[3] = {JSAMPLE(c >> 16), JSAMPLE(c >> 8), JSAMPLE(c)};
            if (kind == JpegKind::NOISY) add_grain(rgb, x, y);
            JSAMPLE* p = &row[static_cast<size_t>(x) * components];
            if (kind == JpegKind::GREY) {
                // Grey colours have three equal bytes, so one of them is the level: 0x555555 gives
                // 0x55.
                p[0] = rgb[2];
            } else if (kind == JpegKind::CMYK) {
                // Inverted inks with no black: each stored value is the colour's own level.
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
                p[3] = 255;
            } else {
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
            }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied by length, since JPEG data holds zero bytes, and before the buffer is
    // freed.
    std::string bytes(reinterpret_cast<char*>(out), out_len);
    free(out);
    return bytes;
}

namespace {
void append_png_bytes(png_structp png, png_bytep data, png_size_t n) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}
void no_flush(png_structp) {}
}  // namespace

std::string make_png(int width, int height, PngKind kind) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng hands its output to append_png_bytes in pieces, with &bytes as the io pointer, so
    // bytes must outlive the writer.
    png_set_write_fn(png, &bytes, append_png_bytes, no_flush);
    const bool grey = kind == PngKind::GREY, deep = kind == PngKind::DEEP_RGB;
    const int colour_type = grey ? PNG_COLOR_TYPE_GRAY
                            : kind == PngKind::ALPHA   ? PNG_COLOR_TYPE_RGB_ALPHA
                            : kind == PngKind::PALETTE ? PNG_COLOR_TYPE_PALETTE
                                                       : PNG_COLOR_TYPE_RGB;
    png_set_IHDR(png, info, width, height, deep ? 16 : 8, colour_type,
                 kind == PngKind::INTERLACED ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const JpegKind colours = grey ? JpegKind::GREY : JpegKind::COLOUR;
    if (kind == PngKind::PALETTE) {
        png_color palette[4];
        for (int q = 0; q < 4; ++q) {
            // A 2x2 picture has one pixel per quadrant, so entry q gets the colour of quadrant q:
            // q = 2 asks for (0, 1), which is blue. The indices written below use the same
            // numbering.
            unsigned c = quadrant_colour(2, 2, q % 2, q / 2, colours);
            palette[q] = {png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
        }
        png_set_PLTE(png, info, palette, 4);
    }
    png_write_info(png, info);
    if (deep) png_set_swap(png);  // 16-bit samples given in the machine's order
    const int passes = png_set_interlace_handling(png);
    const int channels = grey || kind == PngKind::PALETTE ? 1 : kind == PngKind::ALPHA ? 4 : 3;
    std::vector<png_uint_16> deep_row(static_cast<size_t>(width) * 3);
    std::vector<png_byte> row(static_cast<size_t>(width) * channels);
    // An interlaced picture takes seven passes, and libpng expects every full row again in each
    // one, picking out the pixels of that pass itself.
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned c = quadrant_colour(width, height, x, y, colours);
                png_byte rgb[3] = {png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
                if (kind == PngKind::NOISY) add_grain(rgb, x, y);
                png_byte* p = &row[static_cast<size_t>(x) * channels];
                if (kind == PngKind::PALETTE) {
                    p[0] = png_byte((y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0));
                } else if (grey) {
                    p[0] = rgb[2];
                } else {
                    for (int i = 0; i < 3; ++i) {
                        p[i] = rgb[i];
                        // Multiplying by 257 repeats the byte in both halves, so 0 stays 0 and 255
                        // becomes 65535, the full 16-bit range.
                        deep_row[static_cast<size_t>(x) * 3 + i] = png_uint_16(rgb[i] * 257);
                    }
                    if (kind == PngKind::ALPHA) p[3] = 200;
                }
            }
            png_write_row(png, deep ? reinterpret_cast<png_bytep>(deep_row.data()) : row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::string id3v2_cover_tag(const std::string& picture, size_t size) {
    auto be32 = [](size_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    // The tag size uses seven bits per byte, leaving the top bit clear: 190 becomes 0, 0, 1, 62.
    // The frame size in version 2.3 is a plain big-endian number instead.
    auto synchsafe = [](size_t v) {
        return std::string{char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
    };
    // Text encoding 0, the MIME type with its end, picture type 3 for the front cover and an empty
    // description. The length 14 is given because the literal contains zero bytes.
    std::string body = std::string("\0image/jpeg\0\x03\0", 14) + picture;
    std::string frames = "APIC" + be32(body.size()) + std::string(2, '\0') + body;
    // The ten bytes are the tag header, which the stored size leaves out. A 100-byte picture makes
    // a body of 114, frames of 124 and a tag of 134; asking for 200 pads the frames to 190. The
    // test also keeps size - 10 from wrapping below zero.
    if (size > frames.size() + 10) frames.resize(size - 10, '\0');
    return "ID3" + std::string("\x03\0\0", 3) + synchsafe(frames.size()) + frames;
}
