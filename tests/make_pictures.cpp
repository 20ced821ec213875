#include "tests/make_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

unsigned quadrant_colour(int width, int height, int x, int y, JpegKind kind) {
    static const unsigned colour[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    static const unsigned grey[4] = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
    int quadrant = (y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0);
    return kind == JpegKind::GREY ? grey[quadrant] : colour[quadrant];
}

std::string make_jpeg(int width, int height, JpegKind kind) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long out_len = 0;
    jpeg_mem_dest(&cinfo, &out, &out_len);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    int components = kind == JpegKind::GREY ? 1 : kind == JpegKind::CMYK ? 4 : 3;
    cinfo.input_components = components;
    cinfo.in_color_space = kind == JpegKind::GREY ? JCS_GRAYSCALE : kind == JpegKind::CMYK ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (kind == JpegKind::PROGRESSIVE) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            unsigned c = quadrant_colour(width, height, x, y, kind);
            JSAMPLE rgb[3] = {JSAMPLE(c >> 16), JSAMPLE(c >> 8), JSAMPLE(c)};
            if (kind == JpegKind::NOISY) {
                unsigned grain = (static_cast<unsigned>(x) * 2654435761u) ^ (static_cast<unsigned>(y) * 40503u);
                for (JSAMPLE& v : rgb) v = JSAMPLE(v > 127 ? v - (grain >> 26) : v + (grain >> 26));
            }
            JSAMPLE* p = &row[static_cast<size_t>(x) * components];
            if (kind == JpegKind::GREY) {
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
    std::string bytes(reinterpret_cast<char*>(out), out_len);
    free(out);
    return bytes;
}

std::string id3v2_cover_tag(const std::string& picture, size_t size) {
    auto be32 = [](size_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto synchsafe = [](size_t v) {
        return std::string{char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
    };
    std::string body = std::string("\0image/jpeg\0\x03\0", 14) + picture;
    std::string frames = "APIC" + be32(body.size()) + std::string(2, '\0') + body;
    if (size > frames.size() + 10) frames.resize(size - 10, '\0');
    return "ID3" + std::string("\x03\0\0", 3) + synchsafe(frames.size()) + frames;
}
