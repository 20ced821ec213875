// Pictures made at run time for the tests and the benchmarks, so that no large file is kept.
#pragma once

#include <cstddef>
#include <string>

// NOISY adds a fine grain to the colour quadrants, which makes the data as dense as a photo's.
enum class JpegKind { COLOUR, GREY, CMYK, PROGRESSIVE, NOISY };

// A JPEG of four quadrants: red and green above, blue and white below (in grey: black, dark
// grey / light grey, white). CMYK is stored inverted with an Adobe marker, as Adobe's programs
// write it.
std::string make_jpeg(int width, int height, JpegKind kind = JpegKind::COLOUR);
// The quadrant colour (0xRRGGBB) that make_jpeg paints at (x, y).
unsigned quadrant_colour(int width, int height, int x, int y, JpegKind kind = JpegKind::COLOUR);

// The forms a PNG can take; each is painted with make_jpeg's quadrants (GREY ones with the grey
// quadrants). ALPHA gives every pixel the alpha 200; NOISY adds make_jpeg's grain.
enum class PngKind { RGB, ALPHA, PALETTE, GREY, DEEP_RGB, INTERLACED, NOISY };
std::string make_png(int width, int height, PngKind kind = PngKind::RGB);

// An ID3v2.3 tag holding `picture` as the front cover in an APIC frame, then the zero padding
// that tag editors leave for later changes, up to `size` bytes in all when that is larger.
std::string id3v2_cover_tag(const std::string& picture, size_t size = 0);
