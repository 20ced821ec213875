/*
 * Checks what decode_picture_file and decode_picture_bytes make of JPEG, PNG and BMP pictures, and
 * that both give null for input they refuse. Pictures are made in memory and, apart from two last
 * checks on files, decoded both from a file and straight from the bytes. Good ones are judged by
 * their size and by colours sampled at known places, which reveals flipped or swapped pictures as
 * well as wrong scaling. Many of the bad ones are good pictures cut short or given other header
 * fields. Returned surfaces belong to the test, which frees them.
 */
#include <SDL/SDL.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "library/picture_decode.h"
#include "screen/screenshot.h"
#include "tests/harness.h"
#include "tests/make_pictures.h"

namespace {
// The width in pixels handed to the decoders. The sizes expected below are worked out from 150, so
// a change here means working them out again.
constexpr int BOX = 150;

class PictureDecode : public PlayerTest {};

// The decoded picture keeps the quadrants where make_jpeg painted them.
::testing::AssertionResult keeps_quadrants(SDL_Surface* s, JpegKind kind) {
    // Samples the middle of each quadrant, far from the borders where scaling mixes colours. A 500
    // x 375 picture is read at x 125 and 375 and y 93 and 281.
    for (int qy : {1, 3})
        for (int qx : {1, 3}) {
            int x = s->w * qx / 4, y = s->h * qy / 4;
            // The expected colour is asked for with the decoded size, so the check works at any
            // scale. The comparison allows a small difference because JPEG does not keep colours
            // exactly.
            uint32_t want = quadrant_colour(s->w, s->h, x, y, kind), got = surface_rgb(s, x, y);
            if (!near_colour(got, want))
                return ::testing::AssertionFailure() << std::hex << "at " << x << "," << y << ": " << got << " for " << want;
        }
    return ::testing::AssertionSuccess();
}

// The PNG with other dimensions in its header, the header's checksum made right.
std::string png_claiming(std::string png, uint32_t width, uint32_t height) {
    // PNG stores numbers with the high byte first: 60000 becomes 00 00 EA 60.
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    png.replace(16, 8, be32(width) + be32(height));  // after the signature, the length and "IHDR"
    // The checksum covers the 4 bytes of "IHDR" and the 13 of its data, 17 from offset 12, and is
    // stored right after them at 29. Left as it was, the picture could be refused for its checksum
    // and its size would go untested.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    png.replace(29, 4, be32(static_cast<uint32_t>(crc)));
    return png;
}

// The scale is the smallest n of 8 for which the width, rounded up, is at least 150; n ends at 8,
// so nothing is enlarged. The height uses the same n: for 227 x 149, 6/8 gives 170.25 and 111.75,
// so 171 x 112.
TEST_F(PictureDecode, JpegsAreDecodedAtTheSmallestScaleAtLeastTheBoxWide) {
    struct Case {
        int w, h;
        JpegKind kind;
        int decoded_w, decoded_h;  // libjpeg's scale n/8 rounds up
    } cases[] = {
        {4000, 3000, JpegKind::COLOUR, 500, 375},       // 1/8 is the smallest scale there is
        {1200, 900, JpegKind::COLOUR, 150, 113},        // 1/8 reaches exactly the box
        {1192, 1192, JpegKind::COLOUR, 298, 298},       // 1/8 falls short by a pixel: 2/8
        {600, 600, JpegKind::COLOUR, 150, 150},         // 2/8
        {227, 149, JpegKind::COLOUR, 171, 112},         // 6/8: 5/8 would be 142
        {150, 40, JpegKind::COLOUR, 150, 40},           // already the box's width
        {120, 90, JpegKind::COLOUR, 120, 90},           // narrower pictures are decoded whole
        {2400, 2400, JpegKind::GREY, 300, 300},
        {1600, 1600, JpegKind::CMYK, 200, 200},
        {3000, 3000, JpegKind::PROGRESSIVE, 375, 375},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " kind " + std::to_string(int(c.kind)));
        std::string jpeg = make_jpeg(c.w, c.h, c.kind);
        write_file("p.jpg", jpeg);
        SDL_Surface* from_file = decode_picture_file("p.jpg", BOX);
        SDL_Surface* from_bytes =
            decode_picture_bytes(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), BOX);
        // Both ways of decoding must meet the same expectations. The null check is an ASSERT
        // because the lines after it read through the pointer.
        for (SDL_Surface* s : {from_file, from_bytes}) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->w, c.decoded_w);
            EXPECT_EQ(s->h, c.decoded_h);
            EXPECT_TRUE(keeps_quadrants(s, c.kind));
            SDL_FreeSurface(s);
        }
    }
}

// The factor is the width divided by 150, rounded down, and at least 1. For 4000 x 3000 it is 26:
// 4000 / 26 is 153.8 and gives 153, while 3000 / 26 is 115.4 and gives 116.
TEST_F(PictureDecode, PngsAreReducedByTheLargestWholeFactorThatKeepsTheBoxWidth) {
    struct Case {
        int w, h;
        PngKind kind;
        int decoded_w, decoded_h;  // the width rounds down, the height up: a last partial row is kept
    } cases[] = {
        {4000, 3000, PngKind::RGB, 153, 116},   // 26 x 26 pixels make one
        {1200, 900, PngKind::PALETTE, 150, 113},
        {600, 600, PngKind::GREY, 150, 150},
        {2000, 1000, PngKind::DEEP_RGB, 153, 77},
        {1600, 1200, PngKind::ALPHA, 160, 120},
        {1000, 800, PngKind::INTERLACED, 166, 134},
        {299, 200, PngKind::RGB, 299, 200},     // a factor of 2 would leave it narrower than the box
        {120, 90, PngKind::PALETTE, 120, 90},   // narrower pictures are decoded whole
        {150, 10, PngKind::INTERLACED, 150, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " kind " + std::to_string(int(c.kind)));
        std::string png = make_png(c.w, c.h, c.kind);
        write_file("p.png", png);
        SDL_Surface* from_file = decode_picture_file("p.png", BOX);
        SDL_Surface* from_bytes = decode_picture_bytes(reinterpret_cast<const uint8_t*>(png.data()), png.size(), BOX);
        for (SDL_Surface* s : {from_file, from_bytes}) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->w, c.decoded_w);
            EXPECT_EQ(s->h, c.decoded_h);
            // The quadrant colours are looked up by JPEG kind, so a grey PNG borrows the grey
            // entry and the other PNG kinds use the colour one.
            EXPECT_TRUE(keeps_quadrants(s, c.kind == PngKind::GREY ? JpegKind::GREY : JpegKind::COLOUR));
            if (c.kind == PngKind::ALPHA) {
                // The pixel is read as a whole Uint32 below, which is only valid with four bytes
                // to a pixel.
                ASSERT_EQ(s->format->BytesPerPixel, 4);
                Uint8 r, g, b, a;
                SDL_GetRGBA(*static_cast<Uint32*>(s->pixels), s->format, &r, &g, &b, &a);
                EXPECT_EQ(a, 200) << "the alpha is kept";
            }
            SDL_FreeSurface(s);
        }
    }
}

// An uncompressed BMP whose top half is red on the left and green on the right, its bottom half
// blue: 8 bits with a palette of `colours` entries (red, green, blue, then grey), or 24 or 32
// bits; the rows, each padded to four bytes, stored from the bottom up unless `top_down`.
std::string make_bmp(int w, int h, int bits, bool top_down = false, uint32_t colours = 3) {
    // BMP stores numbers with the low byte first, the reverse of PNG.
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string palette;
    // Each entry is blue, green, red and an unused byte. The explicit length of 4 is needed
    // because a plain literal would end at its first zero byte.
    const std::string bgrx[] = {std::string("\0\0\xFF\0", 4), std::string("\0\xFF\0\0", 4), std::string("\xFF\0\0\0", 4),
                                std::string("\x80\x80\x80\0", 4)};
    // Runs for 8 bits only. Entries from the fourth on are all grey, so `colours` can be raised to
    // 256 or 257 without changing the picture.
    for (uint32_t i = 0; bits == 8 && i < colours; ++i) palette += bgrx[std::min(i, 3u)];
    // Rounds the row up to a multiple of four: 401 pixels of 24 bits are 1203 bytes, stored as
    // 1204.
    const int row = (w * bits / 8 + 3) & ~3;
    // The pixels follow the 14-byte file header, the 40-byte info header and the palette: offset
    // 66 with three colours.
    const uint32_t pixels_at = static_cast<uint32_t>(54 + palette.size());
    // A negative height marks rows stored from the top down. The cast keeps its two's complement
    // bytes, so -300 is written as D4 FE FF FF.
    std::string b = "BM" + le32(pixels_at + row * h) + le32(0) + le32(pixels_at) + le32(40) + le32(w) +
                    le32(static_cast<uint32_t>(top_down ? -h : h)) + le16(1) + le16(static_cast<uint16_t>(bits)) + le32(0) +
                    le32(0) + le32(2835) + le32(2835) + le32(bits == 8 ? colours : 0) + le32(0) + palette;
    for (int y = 0; y < h; ++y) {
        // `y` counts rows as stored. From the bottom up, row 0 of 300 is picture row 299 and
        // therefore blue.
        const bool top = (top_down ? y : h - 1 - y) < h / 2;
        std::string line;
        for (int x = 0; x < w; ++x) {
            const uint32_t colour = !top ? 2 : x < w / 2 ? 0 : 1;
            // With 8 bits a pixel is its palette index; otherwise it is the first two, three or
            // four bytes of the colour.
            line += bits == 8 ? std::string(1, char(colour)) : bgrx[colour].substr(0, bits / 8);
        }
        b += line + std::string(static_cast<size_t>(row) - line.size(), '\0');
    }
    return b;
}

// The contents are BMP while the name says .jpg, so the type has to come from the bytes. The odd
// width of 401 makes the 8 and 24 bit rows need padding.
TEST_F(PictureDecode, UncompressedBmpsAreReadWholeWhateverTheirName) {
    struct Case {
        int bits;
        bool top_down;
    } cases[] = {{24, false}, {24, true}, {32, false}, {8, false}, {8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.top_down ? " bits, top down" : " bits"));
        std::string bmp = make_bmp(401, 300, c.bits, c.top_down);
        write_file("a.jpg", bmp);
        SDL_Surface* from_file = decode_picture_file("a.jpg", BOX);
        SDL_Surface* from_bytes = decode_picture_bytes(reinterpret_cast<const uint8_t*>(bmp.data()), bmp.size(), BOX);
        for (SDL_Surface* s : {from_file, from_bytes}) {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->w, 401) << "no scaling while decoding";
            EXPECT_EQ(s->h, 300);
            // Exact colours are expected, since nothing is compressed or scaled. Rows read in the
            // wrong order would put blue at the top, and swapped channels would exchange red and
            // blue.
            EXPECT_EQ(surface_rgb(s, 10, 10), 0xFF0000u);
            EXPECT_EQ(surface_rgb(s, 390, 10), 0x00FF00u);
            EXPECT_EQ(surface_rgb(s, 390, 290), 0x0000FFu);
            SDL_FreeSurface(s);
        }
    }
}

// libjpeg's default error handler ends the process, so reaching the next case is itself part of
// the test.
TEST_F(PictureDecode, DamagedPicturesDecodeToNothingAndTheProgramGoesOn) {
    std::string jpeg = make_jpeg(640, 480);
    std::string header_cut = jpeg.substr(0, 120);
    std::string no_width = jpeg;
    // The frame header (SOF0, FF C0): length, precision, height, then the width, made zero.
    size_t sof = no_width.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // Counted from the marker, the height is at offsets 5 and 6 and the width at 7 and 8.
    no_width[sof + 7] = 0;
    no_width[sof + 8] = 0;
    std::string bad_tables = jpeg;
    // After the marker come two bytes of length and one for the table's class and number, so the
    // 16 counts start at offset 5. Set to 255 each, they sum to 4080.
    size_t dht = bad_tables.find("\xFF\xC4");
    ASSERT_NE(dht, std::string::npos);
    // Huffman code counts summing past 256: the table is refused.
    for (size_t i = dht + 5; i < dht + 21; ++i) bad_tables[i] = char(0xFF);
    // Pictures that claim 65000 pixels a side: decoding them would take gigabytes.
    auto claim_huge = [](std::string bytes, const char* frame_marker) {
        // Writes FD E8, which is 65000, over the height at offset 5 and the width at 7. The marker
        // is a parameter because progressive files use FF C2 where baseline ones use FF C0.
        size_t at = bytes.find(frame_marker);
        if (at != std::string::npos)
            for (size_t i : {at + 5, at + 7}) bytes.replace(i, 2, "\xFD\xE8");
        return bytes;
    };
    std::string png = make_png(640, 480);
    // Strings with zero bytes inside are given a length, or they would end early. The BMP cut in
    // its rows keeps 10 of 64, each 192 bytes. 257 colours is one more than an 8-bit index can
    // reach. A row of 30000 pixels at 24 bits takes 90000 bytes, more than the 16-bit pitch of an
    // SDL 1.2 surface can hold.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"claims to be huge", claim_huge(jpeg, "\xFF\xC0")},
        {"progressive, claims to be huge", claim_huge(make_jpeg(64, 64, JpegKind::PROGRESSIVE), "\xFF\xC2")},
        {"cut inside its headers", header_cut},
        {"a width of zero", no_width},
        {"a broken Huffman table", bad_tables},
        {"nothing but its start marker", std::string("\xFF\xD8\xFF", 3)},
        {"a PNG cut inside its data", png.substr(0, png.size() / 2)},
        {"a PNG cut inside its header", png.substr(0, 20)},
        {"a PNG claiming 60000 x 60000 pixels", png_claiming(png, 60000, 60000)},
        {"an interlaced PNG claiming 60000 x 60000 pixels", png_claiming(make_png(64, 64, PngKind::INTERLACED), 60000, 60000)},
        {"a PNG past the width PNGs are read to", png_claiming(png, 70000, 10)},
        {"a BMP cut in its rows", make_bmp(64, 64, 24).substr(0, 54 + 64 * 3 * 10)},
        {"a BMP cut in its palette", make_bmp(64, 64, 8, false, 256).substr(0, 54 + 100)},
        {"a BMP of 257 colours", make_bmp(16, 16, 8, false, 257)},
        {"a BMP of 16 bits", make_bmp(16, 16, 16)},
        {"a BMP of 4097 x 4097 pixels", make_bmp(4097, 4097, 8)},
        {"a BMP whose rows are longer than a surface's", make_bmp(30000, 1, 24)},
        {"a PNG of 5000 x 4000 pixels", png_claiming(png, 5000, 4000)},
        {"a GIF", std::string("GIF89a\x01\0\x01\0\0\0\0\x2C\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0\x3B", 29)},
        {"an XPM", "/* XPM */\nstatic char *x[] = {\n\"1 1 1 1\",\n\"a c #FF0000\",\n\"a\"};\n"},
        {"neither JPEG nor anything else", "not a picture at all"},
        {"empty", ""},
    };
    // The name stays .jpg for all contents. `what` goes into the message, as the bytes themselves
    // would not be readable there.
    for (const Case& c : cases) {
        write_file("damaged.jpg", c.bytes);
        EXPECT_EQ(decode_picture_file("damaged.jpg", BOX), nullptr) << c.what;
        EXPECT_EQ(decode_picture_bytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), BOX), nullptr)
            << c.what;
    }
    EXPECT_EQ(decode_picture_file("no such file.jpg", BOX), nullptr);

    // A picture whose data stops early is decoded as far as it goes, as other viewers do.
    std::string data_cut = jpeg.substr(0, jpeg.size() * 2 / 3);
    write_file("cut.jpg", data_cut);
    SDL_Surface* s = decode_picture_file("cut.jpg", BOX);
    ASSERT_NE(s, nullptr);
    // 640 at 2/8 is 160, the same size as for the whole file. The point (40, 30) is the middle of
    // the red top left quadrant, whose rows come early enough in the data to survive the cut.
    EXPECT_EQ(s->w, 160);
    EXPECT_TRUE(near_colour(surface_rgb(s, 40, 30), 0xFF0000));
    SDL_FreeSurface(s);
}
}  // namespace
