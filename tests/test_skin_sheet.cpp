// The skin sheets shipped with the player: the built-in sheet and the sample sheet must both
// follow the layout the drawing code copies from.
#include <SDL/SDL.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/startup.h"
#include "screen/skin.h"
#include "screen/text.h"
#include "tests/harness.h"

namespace {

const char* const SAMPLE_SHEET = FIXTURE_DIR "/../../assets/sample.skin";
// 54 header bytes plus 337 rows of 1440 bytes: 54 + 485280 = 485334. A row of 480 pixels is a
// multiple of four bytes and needs no padding.
constexpr size_t SHEET_BYTES = 485334;
constexpr Rgb SAMPLE_TEXT{255, 176, 0};
constexpr Rgb SAMPLE_LIST{220, 230, 255};

struct Sheet {
    const char* name;
    std::vector<uint8_t> bytes;
    Rgb text, list;  // the colours its two samples must give
};

// A sample file that cannot be opened gives an empty vector and no error here, which is why the
// tests assert the size before they look at pixels.
std::vector<Sheet> shipped_sheets() {
    std::ifstream in(SAMPLE_SHEET, std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    std::vector<uint8_t> sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {{"built-in", std::vector<uint8_t>(asset_skin, asset_skin + asset_skin_size), GREEN, WHITE},
            {"sample", sample, SAMPLE_TEXT, SAMPLE_LIST}};
}

uint32_t little_endian(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t v = 0;
    // Goes from the highest byte down, so 36 00 00 00 gives 0x36, which is 54. at() throws if the
    // field lies beyond the data.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b.at(at + i);
    return v;
}

// Pixel (x, y) of a 24-bit bottom-up sheet, rows of 1440 bytes after the 54-byte header.
Rgb pixel_of(const Sheet& s, int x, int y) {
    // The top row is stored last: pixel (0, 0) lies at 54 + 336 * 1440 = 483894.
    const size_t at = 54 + static_cast<size_t>(SHEET_H - 1 - y) * SHEET_W * 3 + static_cast<size_t>(x) * 3;
    // The file stores blue, green, red, so the bytes are taken in reverse.
    return {s.bytes.at(at + 2), s.bytes.at(at + 1), s.bytes.at(at)};
}

bool same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Counts the pixels of a sheet rectangle that fail a test.
template <typename Test>
int pixels_failing(const Sheet& s, int x, int y, int w, int h, Test ok) {
    int bad = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) bad += ok(pixel_of(s, i, j)) ? 0 : 1;
    return bad;
}

bool is_black(Rgb c) { return c.r == 0 && c.g == 0 && c.b == 0; }
// Takes a range of strong reds, not one exact value, so a sheet may choose its shade.
bool is_red(Rgb c) { return c.r >= 200 && c.g < 64 && c.b < 64; }

// Right and bottom edges are exclusive: a sprite starting at x 320 does not overlap the
// background, which ends there.
bool overlap(const SheetRect& a, const SheetRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool same_rect(const SheetRect& a, const SheetRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// Edges may coincide, so a rectangle also counts as inside itself.
bool inside(const SheetRect& inner, const SheetRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

TEST(SkinSheet, EverySpriteLiesInsideTheSheetAndOutsideTheBackground) {
    // The first 320 by 240 pixels of the sheet are the background picture; a sprite reaching into
    // them would show up in it.
    const SheetRect background{0, 0, 320, 240};
    for (int i = 0; i < SPRITE_TABLE_SIZE; ++i) {
        const NamedSprite& s = SPRITE_TABLE[i];
        SCOPED_TRACE(s.name);
        EXPECT_GE(s.rect.x, 0);
        EXPECT_GE(s.rect.y, 0);
        EXPECT_GT(s.rect.w, 0);
        EXPECT_GT(s.rect.h, 0);
        EXPECT_LE(s.rect.x + s.rect.w, SHEET_W);
        EXPECT_LE(s.rect.y + s.rect.h, SHEET_H);
        EXPECT_FALSE(overlap(s.rect, background));
    }
    // The samples sit right of every sprite in the first row.
    for (int x : {sprite::TEXT_COLOUR_X, sprite::LIST_COLOUR_X}) {
        // A colour sample is a single pixel in the top row, so it is tested as a 1 by 1 rectangle.
        const SheetRect sample{static_cast<int16_t>(x), 0, 1, 1};
        for (int i = 0; i < SPRITE_TABLE_SIZE; ++i) EXPECT_FALSE(overlap(sample, SPRITE_TABLE[i].rect)) << x;
    }
}

TEST(SkinSheet, SpritesShareSheetAreaOnlyWhereTheLayoutNestsThem) {
    // The picker panel holds its own right border and the black fill; the two key frame lines
    // start at the same pixel.
    auto key_frame = [](const SheetRect& r) {
        // Sprites are recognised by their coordinates, so moving one in the table and its constant
        // together keeps the exception working.
        return same_rect(r, sprite::key_frame_vertical) || same_rect(r, sprite::key_frame_horizontal);
    };
    auto in_picker = [](const SheetRect& outer, const SheetRect& inner) {
        return same_rect(outer, sprite::picker_panel) && inside(inner, outer);
    };
    for (int i = 0; i < SPRITE_TABLE_SIZE; ++i)
        for (int j = i + 1; j < SPRITE_TABLE_SIZE; ++j) {
            // j starts after i, so each pair is looked at once and no sprite is compared with
            // itself.
            const NamedSprite &a = SPRITE_TABLE[i], &b = SPRITE_TABLE[j];
            if (!overlap(a.rect, b.rect)) continue;
            // in_picker cares which rectangle is the outer one, and the table may list the two in
            // either order, so both ways are tried.
            const bool nested =
                (key_frame(a.rect) && key_frame(b.rect)) || in_picker(a.rect, b.rect) || in_picker(b.rect, a.rect);
            EXPECT_TRUE(nested) << a.name << " overlaps " << b.name;
        }
}

TEST(SkinSheet, ShippedSheetsAreUncompressedBottomUp24BitBitmapsOfTheLayout) {
    for (const Sheet& s : shipped_sheets()) {
        SCOPED_TRACE(s.name);
        // Must come first, as the plain [] below does not check its range.
        ASSERT_EQ(s.bytes.size(), SHEET_BYTES);
        EXPECT_EQ(s.bytes[0], 'B');
        EXPECT_EQ(s.bytes[1], 'M');
        EXPECT_EQ(little_endian(s.bytes, 2, 4), SHEET_BYTES);
        EXPECT_EQ(little_endian(s.bytes, 10, 4), 54u);  // pixels start after the header
        EXPECT_EQ(little_endian(s.bytes, 14, 4), 40u);  // BITMAPINFOHEADER
        EXPECT_EQ(little_endian(s.bytes, 18, 4), static_cast<uint32_t>(SHEET_W));
        EXPECT_EQ(little_endian(s.bytes, 22, 4), static_cast<uint32_t>(SHEET_H));  // positive: bottom-up
        // One colour plane, then 24 bits per pixel: the two fields are two bytes wide, unlike
        // their neighbours.
        EXPECT_EQ(little_endian(s.bytes, 26, 2), 1u);
        EXPECT_EQ(little_endian(s.bytes, 28, 2), 24u);
        EXPECT_EQ(little_endian(s.bytes, 30, 4), 0u);  // BI_RGB
    }
    EXPECT_EQ(asset_skin_size, SHEET_BYTES);
}

TEST(SkinSheet, ColourSamplesGiveEachSheetItsTextColours) {
    const std::vector<Sheet> sheets = shipped_sheets();
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.bytes.size(), SHEET_BYTES);
        EXPECT_TRUE(same(pixel_of(s, sprite::TEXT_COLOUR_X, 0), s.text));
        EXPECT_TRUE(same(pixel_of(s, sprite::LIST_COLOUR_X, 0), s.list));
    }
    // Compares the expected colours. Were they equal, the checks above could not tell one sheet's
    // samples from the other's.
    EXPECT_FALSE(same(sheets[0].text, sheets[1].text));
}

TEST(SkinSheet, BlackFillAndListWindowAreBlackAndTheKeyFrameIsRed) {
    for (const Sheet& s : shipped_sheets()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.bytes.size(), SHEET_BYTES);
        const SheetRect b = sprite::black_fill;
        EXPECT_EQ(pixels_failing(s, b.x, b.y, b.w, b.h, is_black), 0);
        // Inside its frame the list window is plain black: list lines are white, green and red.
        EXPECT_EQ(pixels_failing(s, 1, 18, 318, 153, is_black), 0);
        // These two share their first pixel, so that corner is tested twice, which does no harm.
        const SheetRect v = sprite::key_frame_vertical, h = sprite::key_frame_horizontal;
        EXPECT_EQ(pixels_failing(s, v.x, v.y, v.w, v.h, is_red), 0);
        EXPECT_EQ(pixels_failing(s, h.x, h.y, h.w, h.h, is_red), 0);
    }
}

TEST(SkinSheet, NoTwoDigitsLookAlike) {
    for (const Sheet& s : shipped_sheets()) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(s.bytes.size(), SHEET_BYTES);
        // Covers the 45 different pairs of digits.
        for (int a = 0; a < 10; ++a)
            for (int b = a + 1; b < 10; ++b) {
                // Both digits are walked with the size of the first, so the comparison relies on
                // all digit cells being equally large.
                const SheetRect ra = sprite::digit(a), rb = sprite::digit(b);
                int differing = 0;
                for (int y = 0; y < ra.h; ++y)
                    for (int x = 0; x < ra.w; ++x)
                        differing += same(pixel_of(s, ra.x + x, ra.y + y), pixel_of(s, rb.x + x, rb.y + y)) ? 0 : 1;
                // At least one whole segment apart.
                EXPECT_GE(differing, 6) << "digits " << a << " and " << b;
            }
    }
}

// An own suite is needed because GoogleTest does not let TEST and TEST_F share one suite name.
class SkinSheetLoad : public PlayerTest {};

TEST_F(SkinSheetLoad, SampleSheetLoadsAsA24BitSheetWithItsOwnTextColours) {
    // The built-in colours are in place first, so colours that load_skin failed to replace would
    // be caught below.
    load_builtin_skin();
    ASSERT_TRUE(load_skin(SAMPLE_SHEET));
    ASSERT_NE(state.skin, nullptr);
    EXPECT_EQ(state.skin->w, SHEET_W);
    EXPECT_EQ(state.skin->h, SHEET_H);
    // Three bytes per pixel shows that loading kept the sheet's 24-bit format.
    EXPECT_EQ(state.skin->format->BytesPerPixel, 3);
    EXPECT_TRUE(same(text_colour_rgb(), SAMPLE_TEXT));
    EXPECT_TRUE(same(list_colour_rgb(), SAMPLE_LIST));
}
