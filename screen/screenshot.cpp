/*
 * Writes a surface to a PNG file as 8-bit RGB, dropping alpha, one row at a time through a single
 * reused buffer. Opening the path truncates what was there, and a false return leaves the file in
 * place.
 */
#include "screen/screenshot.h"

#include <SDL/SDL.h>
#include <png.h>

#include <cstdio>
#include <vector>

bool save_png(SDL_Surface* surface, const char* path) {
    if (!surface) return false;
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero, so
    // later failures end in this cleanup too.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, surface->w, surface->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<size_t>(surface->w) * 3);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const int bpp = surface->format->BytesPerPixel;
    for (int y = 0; y < surface->h; ++y) {
        const Uint8* src = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
        for (int x = 0; x < surface->w; ++x) {
            const Uint8* p = src + x * bpp;
            // Three-byte pixels are joined low byte first: 0x10, 0x20, 0x30 give 0x302010.
            Uint32 v = bpp == 4 ? *reinterpret_cast<const Uint32*>(p)
                       : bpp == 3 ? static_cast<Uint32>(p[0] | (p[1] << 8) | (p[2] << 16))
                       : bpp == 2 ? *reinterpret_cast<const Uint16*>(p)
                                  : *p;
            SDL_GetRGB(v, surface->format, &row[x * 3], &row[x * 3 + 1], &row[x * 3 + 2]);
        }
        png_write_row(png, row.data());
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes buffered bytes, so a full disk may show only here.
    return fclose(f) == 0;
}
