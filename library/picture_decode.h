// Decoding pictures into SDL surfaces. JPEGs and PNGs are scaled down while they are decoded, so
// a camera-sized cover costs a fraction of its full size in time and memory.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Surface;

// A JPEG is decoded at the smallest of libjpeg's DCT scales (1/8 to 8/8) that keeps it at
// least `min_width` pixels wide, a PNG reduced by the largest whole factor that does (blocks of
// pixels averaged); a narrower picture is decoded whole. An uncompressed BMP is read whole. The
// content decides the format, not the name; any other format is refused. Damaged data, a PNG or
// BMP of more than 4096 x 4096 pixels (the header tells before anything is decoded), or a JPEG
// still larger at its smallest scale, gives nullptr.
SDL_Surface* decode_picture_file(const char* path, int min_width);
SDL_Surface* decode_picture_bytes(const uint8_t* bytes, size_t len, int min_width);
// A skin sheet: the same formats decoded whole, and only when the header gives exactly this size.
SDL_Surface* decode_sheet_file(const char* path, int width, int height);
