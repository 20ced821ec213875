#include "library/picture_decode.h"

#include <SDL/SDL.h>

#include <png.h>

#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace {
// What one picture may cost: libjpeg's working memory (a progressive JPEG keeps all its
// coefficients) and the decoded surface are each held below this. The console has 64 MB in all.
constexpr size_t PICTURE_MEMORY_LIMIT = 32u << 20;
// Pixels a picture may hold for a decoder that cannot scale it while decoding: a PNG is read
// whole even when it is reduced, so a larger one would hold the player for seconds.
constexpr uint64_t PICTURE_PIXEL_LIMIT = 4096u * 4096u;

// What a decode takes, judged from the header before any pixel is decoded.
struct Gate {
    int min_width;           // JPEGs are scaled and PNGs reduced towards this width
    uint32_t width, height;  // when not 0, the one size taken (a skin sheet's)
};

bool size_passes(const Gate& gate, uint64_t width, uint64_t height) {
    if (width == 0 || height == 0) return false;
    if (gate.width != 0 && (width != gate.width || height != gate.height)) return false;
    return width * height <= PICTURE_PIXEL_LIMIT;
}

bool starts_as_jpeg(const uint8_t* head, size_t len) {
    return len >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// libjpeg's default error handler ends the process; this one returns to the decoder instead.
struct JpegErrors {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

[[noreturn]] void jump_back(j_common_ptr cinfo) { longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// Warnings (a picture whose data ends early, stray bytes) are no reason to print anything;
// libjpeg decodes such pictures as far as it can.
void stay_silent(j_common_ptr) {}

// The smallest DCT scale n/8 that keeps the picture at least min_width wide.
void choose_scale(jpeg_decompress_struct* cinfo, int min_width) {
    cinfo->scale_denom = 8;
    for (unsigned n = 1; n <= 8; ++n) {
        cinfo->scale_num = n;
        jpeg_calc_output_dimensions(cinfo);
        if (cinfo->output_width >= static_cast<JDIMENSION>(min_width)) return;
    }
}

// Adobe's CMYK JPEGs store the inks inverted: each colour is its ink times the black.
void cmyk_to_rgb(const JSAMPLE* cmyk, Uint8* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        unsigned k = cmyk[3];
        rgb[0] = static_cast<Uint8>(cmyk[0] * k / 255);
        rgb[1] = static_cast<Uint8>(cmyk[1] * k / 255);
        rgb[2] = static_cast<Uint8>(cmyk[2] * k / 255);
    }
}

// The surface when its rows hold every pixel: SDL keeps a row's length in 16 bits, so a wider
// picture would get rows shorter than the pixels written into them.
SDL_Surface* whole_rows(SDL_Surface* surface) {
    if (surface && surface->pitch < static_cast<long>(surface->w) * surface->format->BytesPerPixel) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

// A surface whose pixels are the bytes R, G, B (and A with 4 channels) in that order, or B, G,
// R (and a byte left unused) with `bgr`, the order of BMP files.
SDL_Surface* byte_order_surface(uint32_t width, uint32_t height, int channels, bool bgr = false) {
    if (static_cast<uint64_t>(width) * height * channels > PICTURE_MEMORY_LIMIT) return nullptr;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 byte0 = 0x000000FF, byte1 = 0x0000FF00, byte2 = 0x00FF0000, byte3 = 0xFF000000;
#else
    const Uint32 byte0 = channels == 4 ? 0xFF000000 : 0xFF0000, byte1 = byte0 >> 8, byte2 = byte0 >> 16, byte3 = 0xFF;
#endif
    const Uint32 alpha = channels == 4 && !bgr ? byte3 : 0;
    return whole_rows(SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height),
                                           8 * channels, bgr ? byte2 : byte0, byte1, bgr ? byte0 : byte2, alpha));
}

SDL_Surface* rgb_surface(JDIMENSION width, JDIMENSION height) { return byte_order_surface(width, height, 3); }

// Decodes from a file or from memory (whichever is given). Only plain C objects live in this
// frame, so the error handler's longjmp skips no destructor.
SDL_Surface* decode_jpeg(FILE* file, const uint8_t* bytes, size_t len, const Gate& gate) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    SDL_Surface* volatile surface = nullptr;
    cinfo.err = jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jump_back;
    errors.mgr.output_message = stay_silent;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        SDL_FreeSurface(surface);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = static_cast<long>(PICTURE_MEMORY_LIMIT);
    if (file)
        jpeg_stdio_src(&cinfo, file);
    else
        jpeg_mem_src(&cinfo, bytes, static_cast<unsigned long>(len));
    jpeg_read_header(&cinfo, TRUE);
    if (gate.width != 0 && !size_passes(gate, cinfo.image_width, cinfo.image_height)) longjmp(errors.jump, 1);
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    choose_scale(&cinfo, gate.min_width);
    // A larger picture is taken at the scale that brings it within the limit.
    if (!size_passes(Gate{0, 0, 0}, cinfo.output_width, cinfo.output_height)) longjmp(errors.jump, 1);
    jpeg_start_decompress(&cinfo);
    surface = rgb_surface(cinfo.output_width, cinfo.output_height);
    if (!surface) longjmp(errors.jump, 1);
    JSAMPARRAY cmyk_row =
        cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, cinfo.output_width * 4, 1)
             : nullptr;
    while (cinfo.output_scanline < cinfo.output_height) {
        Uint8* row = static_cast<Uint8*>(surface->pixels) + cinfo.output_scanline * surface->pitch;
        JSAMPROW target = row;
        jpeg_read_scanlines(&cinfo, cmyk ? cmyk_row : &target, 1);
        if (cmyk) cmyk_to_rgb(cmyk_row[0], row, cinfo.output_width);
    }
    // Destroying rather than finishing: whatever follows the last row is not needed.
    jpeg_destroy_decompress(&cinfo);
    return surface;
}
bool starts_as_png(const uint8_t* head, size_t len) { return len >= 8 && png_sig_cmp(head, 0, 8) == 0; }

struct PngBytes {
    const uint8_t* at;
    size_t left;
};

void read_png_bytes(png_structp png, png_bytep out, png_size_t n) {
    PngBytes* source = static_cast<PngBytes*>(png_get_io_ptr(png));
    if (n > source->left) png_error(png, "cut short");
    memcpy(out, source->at, n);
    source->at += n;
    source->left -= n;
}

[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_stay_silent(png_structp, png_const_charp) {}

// Adds a row into the column sums of the reduced picture: each k source columns make one.
void add_row(const png_byte* row, uint32_t* sums, uint32_t out_width, uint32_t k, int channels) {
    for (uint32_t x = 0; x < out_width * k; ++x)
        for (int c = 0; c < channels; ++c) sums[(x / k) * channels + c] += row[x * channels + c];
}

void put_average(uint32_t* sums, uint32_t out_width, int channels, uint32_t pixels_each, Uint8* out) {
    for (uint32_t i = 0; i < out_width * channels; ++i) {
        out[i] = static_cast<Uint8>((sums[i] + pixels_each / 2) / pixels_each);
        sums[i] = 0;
    }
}

// A PNG is reduced while it is read, a row at a time: each k x k block of pixels is averaged
// into one, with k the largest whole factor that keeps the picture at least min_width wide. So
// only a row and the reduced picture are held. An interlaced PNG cannot be read row by row and
// is held whole, within the memory limit. As with JPEGs, only plain C objects live in this frame.
SDL_Surface* decode_png(FILE* file, const uint8_t* bytes, size_t len, const Gate& gate) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_stay_silent);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    SDL_Surface* volatile surface = nullptr;
    png_bytep volatile pixels = nullptr;
    uint32_t* volatile sums = nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(pixels);
        free(sums);
        SDL_FreeSurface(surface);
        return nullptr;
    }
    PngBytes source{bytes, len};
    if (file)
        png_init_io(png, file);
    else
        png_set_read_fn(png, &source, read_png_bytes);
    png_set_user_limits(png, 65500, 65500);
    png_read_info(png, info);
    if (!size_passes(gate, png_get_image_width(png, info), png_get_image_height(png, info))) png_longjmp(png, 1);
    // Palette, grey and 16-bit pictures all arrive as 8-bit RGB, with alpha where they have any.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) png_longjmp(png, 1);
    const uint32_t min_width = static_cast<uint32_t>(gate.min_width);
    const uint32_t k = min_width > 0 && width / min_width > 1 ? width / min_width : 1;
    const uint32_t out_width = width / k, out_height = (height + k - 1) / k;
    surface = byte_order_surface(out_width, out_height, channels);
    const size_t row_bytes = png_get_rowbytes(png, info), rows_held = passes > 1 ? height : 1;
    if (!surface || row_bytes > PICTURE_MEMORY_LIMIT / rows_held) png_longjmp(png, 1);
    pixels = static_cast<png_bytep>(malloc(row_bytes * rows_held));
    sums = static_cast<uint32_t*>(calloc(static_cast<size_t>(out_width) * channels, sizeof(uint32_t)));
    if (!pixels || !sums) png_longjmp(png, 1);
    // Interlaced: each pass fills in more pixels of the rows it is given.
    if (passes > 1)
        for (int pass = 0; pass < passes; ++pass)
            for (uint32_t y = 0; y < height; ++y) png_read_row(png, pixels + y * row_bytes, nullptr);
    uint32_t rows_summed = 0;
    for (uint32_t y = 0; y < height; ++y) {
        png_bytep row = pixels;
        if (passes > 1)
            row += y * row_bytes;
        else
            png_read_row(png, row, nullptr);
        add_row(row, sums, out_width, k, channels);
        if (++rows_summed == k || y + 1 == height) {
            Uint8* out = static_cast<Uint8*>(surface->pixels) + (y / k) * surface->pitch;
            put_average(sums, out_width, channels, rows_summed * k, out);
            rows_summed = 0;
        }
    }
    // Destroying without reading the end: what follows the last row is not needed.
    png_destroy_read_struct(&png, &info, nullptr);
    free(pixels);
    free(sums);
    return surface;
}
bool starts_as_bmp(const uint8_t* head, size_t len) { return len >= 2 && head[0] == 'B' && head[1] == 'M'; }

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

bool read_exactly(SDL_RWops* in, void* out, size_t n) {
    return n == 0 || SDL_RWread(in, out, 1, static_cast<int>(n)) == static_cast<int>(n);
}

// An uncompressed BMP of 8 bits (with its palette), 24 or 32 bits per pixel, as the built-in
// sheet is stored; any other kind is refused. Every length comes from the header and is checked
// before it is used: a row missing from the file makes the picture damaged, never a short read
// into the surface. The pixels keep the file's B, G, R order, as the sheet's colour samples need.
SDL_Surface* decode_bmp(SDL_RWops* in, const Gate& gate) {
    constexpr size_t FILE_HEADER = 14, INFO_HEADER = 40, PALETTE_MAX = 256;
    uint8_t head[FILE_HEADER + INFO_HEADER];
    if (!read_exactly(in, head, sizeof head)) return nullptr;
    const uint8_t* info = head + FILE_HEADER;
    const uint32_t pixels_at = le32(head + 10), info_size = le32(info);
    const int32_t width = static_cast<int32_t>(le32(info + 4)), height = static_cast<int32_t>(le32(info + 8));
    const int bits = le16(info + 14);
    const uint32_t compression = le32(info + 16), colours_used = le32(info + 32);
    if (info_size < INFO_HEADER || le16(info + 12) != 1 || compression != 0 || (bits != 8 && bits != 24 && bits != 32))
        return nullptr;
    // A negative height stores the rows from the top down.
    const bool top_down = height < 0;
    const uint64_t w = width > 0 ? static_cast<uint64_t>(width) : 0;
    const uint64_t h = top_down ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : static_cast<uint64_t>(height);
    if (!size_passes(gate, w, h)) return nullptr;
    const size_t palette_size = bits == 8 ? (colours_used == 0 ? PALETTE_MAX : colours_used) : 0;
    if (palette_size > PALETTE_MAX) return nullptr;
    const int bytes_per_pixel = bits / 8;
    SDL_Surface* surface = bytes_per_pixel == 1
                               ? whole_rows(SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(w), static_cast<int>(h), 8, 0, 0, 0, 0))
                               : byte_order_surface(static_cast<uint32_t>(w), static_cast<uint32_t>(h), bytes_per_pixel, true);
    if (!surface) return nullptr;
    bool whole = true;
    if (palette_size > 0) {
        // Indexes beyond the colours the file gives stay black.
        SDL_Color colours[PALETTE_MAX] = {};
        uint8_t entry[4];
        whole = SDL_RWseek(in, static_cast<int>(FILE_HEADER + info_size), RW_SEEK_SET) >= 0;
        for (size_t i = 0; whole && i < palette_size; ++i) {
            whole = read_exactly(in, entry, sizeof entry);
            colours[i] = SDL_Color{entry[2], entry[1], entry[0], 0};
        }
        SDL_SetColors(surface, colours, 0, static_cast<int>(PALETTE_MAX));
    }
    const size_t row_bytes = w * bytes_per_pixel, padding = (4 - row_bytes % 4) % 4;
    uint8_t pad[4];
    whole = whole && pixels_at <= INT_MAX && SDL_RWseek(in, static_cast<int>(pixels_at), RW_SEEK_SET) >= 0;
    for (uint64_t y = 0; whole && y < h; ++y) {
        Uint8* row = static_cast<Uint8*>(surface->pixels) + (top_down ? y : h - 1 - y) * surface->pitch;
        whole = read_exactly(in, row, row_bytes) && (y + 1 == h || read_exactly(in, pad, padding));
    }
    if (!whole) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

// Only decoders that stay within their data on damaged input, whatever the name says: the
// general image library's other loaders crash or spin on a damaged GIF or XPM.
SDL_Surface* decode_file(const char* path, const Gate& gate) {
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    uint8_t head[8];
    const size_t got = fread(head, 1, sizeof head, file);
    rewind(file);
    SDL_Surface* surface = nullptr;
    if (starts_as_jpeg(head, got)) {
        surface = decode_jpeg(file, nullptr, 0, gate);
    } else if (starts_as_png(head, got)) {
        surface = decode_png(file, nullptr, 0, gate);
    } else if (starts_as_bmp(head, got)) {
        SDL_RWops* in = SDL_RWFromFP(file, 0);
        if (in) {
            surface = decode_bmp(in, gate);
            SDL_RWclose(in);
        }
    }
    fclose(file);
    return surface;
}
}  // namespace

SDL_Surface* decode_picture_file(const char* path, int min_width) { return decode_file(path, Gate{min_width, 0, 0}); }

SDL_Surface* decode_picture_bytes(const uint8_t* bytes, size_t len, int min_width) {
    const Gate gate{min_width, 0, 0};
    if (starts_as_jpeg(bytes, len)) return decode_jpeg(nullptr, bytes, len, gate);
    if (starts_as_png(bytes, len)) return decode_png(nullptr, bytes, len, gate);
    if (!starts_as_bmp(bytes, len) || len > INT_MAX) return nullptr;
    SDL_RWops* in = SDL_RWFromConstMem(bytes, static_cast<int>(len));
    if (!in) return nullptr;
    SDL_Surface* surface = decode_bmp(in, gate);
    SDL_RWclose(in);
    return surface;
}

SDL_Surface* decode_sheet_file(const char* path, int width, int height) {
    return decode_file(path, Gate{width, static_cast<uint32_t>(width), static_cast<uint32_t>(height)});
}
