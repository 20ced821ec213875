#include "library/picture_decode.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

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

// A surface whose pixels are the bytes R, G, B (and A with 4 channels) in that order.
SDL_Surface* byte_order_surface(uint32_t width, uint32_t height, int channels) {
    if (static_cast<uint64_t>(width) * height * channels > PICTURE_MEMORY_LIMIT) return nullptr;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 r = 0x000000FF, g = 0x0000FF00, b = 0x00FF0000, a = channels == 4 ? 0xFF000000 : 0;
#else
    const Uint32 r = channels == 4 ? 0xFF000000 : 0xFF0000, g = r >> 8, b = r >> 16, a = channels == 4 ? 0xFF : 0;
#endif
    return SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height), 8 * channels, r, g, b, a);
}

SDL_Surface* rgb_surface(JDIMENSION width, JDIMENSION height) { return byte_order_surface(width, height, 3); }

// Decodes from a file or from memory (whichever is given). Only plain C objects live in this
// frame, so the error handler's longjmp skips no destructor.
SDL_Surface* decode_jpeg(FILE* file, const uint8_t* bytes, size_t len, int min_width) {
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
    bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    choose_scale(&cinfo, min_width);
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
SDL_Surface* decode_png(FILE* file, const uint8_t* bytes, size_t len, int min_width) {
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
    // Palette, grey and 16-bit pictures all arrive as 8-bit RGB, with alpha where they have any.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    const int channels = png_get_channels(png, info);
    if (channels != 3 && channels != 4) png_longjmp(png, 1);
    const uint32_t k = min_width > 0 && width / static_cast<uint32_t>(min_width) > 1 ? width / min_width : 1;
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
// Smaller than any picture SDL_image reads (a BMP's headers alone take 54 bytes). Its format
// tests read their magic bytes without checking how many came, so shorter data is kept from it.
constexpr size_t SMALLEST_OTHER_PICTURE = 32;
}  // namespace

SDL_Surface* decode_picture_file(const char* path, int min_width) {
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    uint8_t head[SMALLEST_OTHER_PICTURE];
    const size_t got = fread(head, 1, sizeof head, file);
    const bool jpeg = starts_as_jpeg(head, got), png = starts_as_png(head, got);
    if (!jpeg && !png) {
        fclose(file);
        return got < sizeof head ? nullptr : IMG_Load(path);
    }
    rewind(file);
    SDL_Surface* surface = jpeg ? decode_jpeg(file, nullptr, 0, min_width) : decode_png(file, nullptr, 0, min_width);
    fclose(file);
    return surface;
}

SDL_Surface* decode_picture_bytes(const uint8_t* bytes, size_t len, int min_width) {
    if (starts_as_jpeg(bytes, len)) return decode_jpeg(nullptr, bytes, len, min_width);
    if (starts_as_png(bytes, len)) return decode_png(nullptr, bytes, len, min_width);
    if (len < SMALLEST_OTHER_PICTURE || len > INT_MAX) return nullptr;
    return IMG_Load_RW(SDL_RWFromConstMem(bytes, static_cast<int>(len)), 1);
}
