#include "library/picture_decode.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <climits>
#include <csetjmp>
#include <cstdio>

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

SDL_Surface* rgb_surface(JDIMENSION width, JDIMENSION height) {
    if (static_cast<size_t>(width) * height * 3 > PICTURE_MEMORY_LIMIT) return nullptr;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    const Uint32 r = 0x0000FF, g = 0x00FF00, b = 0xFF0000;
#else
    const Uint32 r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
#endif
    return SDL_CreateRGBSurface(SDL_SWSURFACE, static_cast<int>(width), static_cast<int>(height), 24, r, g, b, 0);
}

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
}  // namespace

SDL_Surface* decode_picture_file(const char* path, int min_width) {
    FILE* file = fopen(path, "rb");
    if (!file) return nullptr;
    uint8_t head[3];
    bool jpeg = starts_as_jpeg(head, fread(head, 1, sizeof head, file));
    if (!jpeg) {
        fclose(file);
        return IMG_Load(path);
    }
    rewind(file);
    SDL_Surface* surface = decode_jpeg(file, nullptr, 0, min_width);
    fclose(file);
    return surface;
}

SDL_Surface* decode_picture_bytes(const uint8_t* bytes, size_t len, int min_width) {
    if (starts_as_jpeg(bytes, len)) return decode_jpeg(nullptr, bytes, len, min_width);
    if (len > INT_MAX) return nullptr;
    return IMG_Load_RW(SDL_RWFromConstMem(bytes, static_cast<int>(len)), 1);
}
