// Decoding pictures into SDL surfaces. JPEGs and PNGs are scaled down while they are decoded, so
// a camera-sized cover costs a fraction of its full size in time and memory.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Surface;

// A JPEG is decoded at the smallest of libjpeg's DCT scales (1/8 to 8/8) that keeps it at
// least `min_width` pixels wide, a PNG reduced by the largest whole factor that does (blocks of
// pixels averaged); a narrower picture is decoded whole. Any other format goes through
// SDL_image. Damaged data, or a picture that would need more than a few tens of megabytes,
// gives nullptr.
SDL_Surface* decode_picture_file(const char* path, int min_width);
SDL_Surface* decode_picture_bytes(const uint8_t* bytes, size_t len, int min_width);
