// Draws the player's icon for the desktop's menu: an evening sky in a rounded square, a crescent
// moon and the evening star above a note. Every pixel is worked out from shapes, 4x4 samples a
// pixel, so the same file comes out on every run.
//
//   make_icon <out/vesperon.png> [size]
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {
struct Colour {
    double r, g, b, a;
};

Colour over(Colour top, Colour under) {
    double a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

bool in_circle(double x, double y, double cx, double cy, double r) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; }

// The shapes on a unit square (0..1 both ways, y downwards).
Colour sample(double x, double y) {
    // A square with rounded corners of radius 0.18, inset a little.
    const double lo = 0.03, hi = 0.97, r = 0.18;
    double cx = x < lo + r ? lo + r : x > hi - r ? hi - r : x;
    double cy = y < lo + r ? lo + r : y > hi - r ? hi - r : y;
    if (x < lo || x > hi || y < lo || y > hi || !in_circle(x, y, cx, cy, r)) return {0, 0, 0, 0};
    // Sky from deep blue at the top to a dusk orange at the bottom.
    double t = (y - lo) / (hi - lo);
    Colour c{0.10 + 0.75 * t * t, 0.10 + 0.30 * t * t, 0.30 - 0.10 * t, 1};
    // The crescent: a disc with a shifted disc taken out.
    if (in_circle(x, y, 0.36, 0.36, 0.20) && !in_circle(x, y, 0.45, 0.30, 0.17)) c = over({1.0, 0.86, 0.45, 1}, c);
    // The evening star: a four-pointed sparkle.
    double sx = std::fabs(x - 0.72), sy = std::fabs(y - 0.24);
    if (std::sqrt(sx) + std::sqrt(sy) <= std::sqrt(0.09)) c = over({1, 1, 0.92, 1}, c);
    // An eighth note: head, stem and flag.
    const Colour note{0.98, 0.96, 0.90, 1};
    double hx = (x - 0.56) / 0.11, hy = (y - 0.78) / 0.075;
    double rx = hx * 0.94 + hy * 0.34, ry = -hx * 0.34 + hy * 0.94;  // tilted head
    if (rx * rx + ry * ry <= 1) c = over(note, c);
    if (x >= 0.64 && x <= 0.675 && y >= 0.42 && y <= 0.77) c = over(note, c);
    double flag = 0.42 + (x - 0.675) * 0.9;
    if (x >= 0.675 && x <= 0.80 && y >= flag && y <= flag + 0.07 + (x - 0.675) * 0.6) c = over(note, c);
    return c;
}
// An 8-bit RGBA PNG: the corners outside the rounded square are transparent.
bool write_rgba_png(const char* path, const std::vector<uint8_t>& rgba, int size) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = info && !setjmp(png_jmpbuf(png));
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < size; ++y) png_write_row(png, rgba.data() + static_cast<size_t>(y) * size * 4);
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: make_icon <out/vesperon.png> [size]\n");
        return 2;
    }
    int size = argc == 3 ? atoi(argv[2]) : 128;
    if (size < 16 || size > 1024) {
        fprintf(stderr, "make_icon: a size of 16 to 1024 pixels\n");
        return 2;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    constexpr int N = 4;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < N; ++sy)
                for (int sx = 0; sx < N; ++sx) {
                    Colour c = sample((px + (sx + 0.5) / N) / size, (py + (sy + 0.5) / N) / size);
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            auto byte = [](double v) { return static_cast<uint8_t>(std::lround(std::fmin(1, std::fmax(0, v)) * 255)); };
            uint8_t* p = &rgba[(static_cast<size_t>(py) * size + px) * 4];
            if (a > 0) p[0] = byte(r / a), p[1] = byte(g / a), p[2] = byte(b / a), p[3] = byte(a / (N * N));
        }
    if (write_rgba_png(argv[1], rgba, size)) return 0;
    fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
    return 1;
}
