#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>

#include <cstring>
#include <string>

#include "core/startup.h"
#include "core/utf8.h"
#include "screen/text.h"
#include "tests/harness.h"

namespace {
SDL_Surface* blank(int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(s, nullptr, 0);
    return s;
}

bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
    for (int y = 0; y < a->h; ++y)
        if (memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch, static_cast<Uint8*>(b->pixels) + y * b->pitch,
                   static_cast<size_t>(a->w) * 4) != 0)
            return false;
    return true;
}

// Rightmost column holding ink, or -1.
int ink_end(SDL_Surface* s) {
    for (int x = s->w - 1; x >= 0; --x)
        for (int y = 0; y < s->h; ++y)
            if (static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF) return x;
    return -1;
}

// What SDL_ttf draws for the text taken one byte a Latin-1 character.
SDL_Surface* latin1_reference(const char* text, int w, int h) {
    SDL_Surface* s = blank(w, h);
    SDL_Surface* r = TTF_RenderText_Blended(state.font_11, text, SDL_Color{255, 255, 255, 0});
    SDL_BlitSurface(r, nullptr, s, nullptr);
    SDL_FreeSurface(r);
    return s;
}
}  // namespace

TEST(Utf8, ValidityAndCutsThatNeverSplitACharacter) {
    struct Valid {
        const char* text;
        bool utf8;
    } valid[] = {{"plain", true}, {"Bj\xC3\xB6rk", true}, {"\xF0\x9F\x8E\xB5", true}, {"Bj\xF6rk", false},
                 {"\xC0\xAF", false},          // overlong '/'
                 {"\xED\xA0\x80", false},      // a surrogate
                 {"\xF4\x90\x80\x80", false},  // past U+10FFFF
                 {"\xC3", false}};
    for (const Valid& v : valid) EXPECT_EQ(is_utf8(v.text, strlen(v.text)), v.utf8) << v.text;
    EXPECT_TRUE(drawn_as_utf8("Bj\xC3\xB6rk"));
    EXPECT_FALSE(drawn_as_utf8("Bjork"));

    struct Cut {
        const char* text;
        size_t size;  // of the destination
        const char* want;
    } cuts[] = {
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 4, "\xC3\xA9"},                     // é é é: one whole é fits
        {"a\xC3\xA9", 3, "a"},                                           // half an é is left out
        {"\xF0\x9F\x8E\xB5xyz", 4, ""},                                  // a four-byte character
        {"\xE9\xE9\xE9\xE9", 4, "\xE9\xE9\xE9"},                         // Latin-1: byte for byte
        {"\xC3\xA9\xE9\xE9", 3, "\xC3\xA9"},                             // not UTF-8: byte for byte
    };
    for (const Cut& c : cuts) {
        char out[8];
        EXPECT_FALSE(copy_text_cut(out, c.size, c.text));
        EXPECT_STREQ(out, c.want) << c.text;
    }
}

class Utf8Drawing : public PlayerTest {};

TEST_F(Utf8Drawing, Utf8TextIsDrawnAsUtf8AndOtherBytesAsLatin1) {
    start_program_for_test();
    SDL_Surface* latin1 = latin1_reference("Bj\xF6rk", 80, 20);
    SDL_Surface* ascii = latin1_reference("Bjork", 80, 20);
    SDL_Surface* mojibake = latin1_reference("Bj\xC3\xB6rk", 80, 20);
    SDL_Surface* drawn = blank(80, 20);
    draw_text_11(drawn, "Bj\xC3\xB6rk", 0, 0, 255, 255, 255);
    // The UTF-8 name is the Latin-1 one, as wide as its ASCII spelling: no "BjÃ¶rk".
    EXPECT_TRUE(same_pixels(drawn, latin1));
    EXPECT_EQ(ink_end(drawn), ink_end(ascii));
    EXPECT_LT(ink_end(drawn), ink_end(mojibake));

    SDL_FillRect(drawn, nullptr, 0);
    draw_text_11(drawn, "Bj\xF6rk", 0, 0, 255, 255, 255);
    EXPECT_TRUE(same_pixels(drawn, latin1));
    for (SDL_Surface* s : {latin1, ascii, mojibake, drawn}) SDL_FreeSurface(s);
}

TEST_F(Utf8Drawing, CopyingMembersCutAUtf8TextBetweenCharacters) {
    start_program_for_test();
    std::string e300, e127;
    for (int i = 0; i < 300; ++i) e300 += "\xC3\xA9";
    for (int i = 0; i < 127; ++i) e127 += "\xC3\xA9";
    // 255 bytes hold 127 whole characters; the 128th would be split.
    SDL_Surface* cut = blank(1400, 20);
    SDL_Surface* whole = blank(1400, 20);
    draw_text_11(cut, e300.c_str(), 0, 0, 255, 255, 255);
    draw_text_11(whole, e127.c_str(), 0, 0, 255, 255, 255);
    EXPECT_GT(ink_end(cut), 600);
    EXPECT_TRUE(same_pixels(cut, whole));
    SDL_FreeSurface(cut);
    SDL_FreeSurface(whole);
}

// On the card the path line leaves out the card's mount point; elsewhere it shows the end of
// the path that fits its field (x 46 to 210), cut between characters.
TEST_F(Utf8Drawing, PathLineLeavesOutTheCardElseShowsTheEndThatFits) {
    load_builtin_skin();
    struct Row {
        const char* dir;
        const char* shown;
    } rows[] = {
        {"/mnt/sd", ""},
        {"/mnt/sd/music/rock", "/music/rock"},
        {"/mnt/sd/\xC3\xBC", "/\xC3\xBC"},
        {"/mnt/sdcard/x", "/mnt/sdcard/x"},
        {"/", "/"},
        {"/tmp/explore/lib", "/tmp/explore/lib"},
    };
    for (const Row& r : rows) EXPECT_STREQ(path_line_text(r.dir), r.shown) << r.dir;

    std::string long_dir = "/home/listener/";
    for (int i = 0; i < 60; ++i) long_dir += "\xC3\xA9";
    const char* shown = path_line_text(long_dir.c_str());
    TTF_Font* font = path_line_font(long_dir.c_str());
    auto width = [font](const char* text) {
        int w = 0, h = 0;
        EXPECT_EQ(TTF_SizeUTF8(font, text, &w, &h), 0);
        return w;
    };
    ASSERT_GT(shown, long_dir.c_str());
    ASSERT_LT(shown, long_dir.c_str() + long_dir.size());
    EXPECT_NE(static_cast<unsigned char>(*shown) & 0xC0, 0x80) << "cut inside a character";
    EXPECT_LE(width(shown), 164);
    EXPECT_GT(width(shown - 2), 164) << "one character more would fit";
}

// Characters the skin's font lacks come from the fallback font: each letter of a Japanese,
// Chinese, Korean, Greek and Cyrillic title draws as itself, not as the box the font draws for a
// character no font has, and the title's width counts them as drawn, for the path line's cut too.
TEST_F(Utf8Drawing, LettersTheSkinFontLacksComeFromTheFallbackFontAtTheirWidths) {
    start_program_for_test();
    const char* letters[] = {"\xE6\x97\xA5", "\xE8\xAA\x9E", "\xE4\xB8\xAD", "\xED\x95\x9C", "\xEA\xB5\xAD",
                             "\xCE\xA8", "\xCE\xBB", "\xD0\x96", "\xD1\x8F"};  // 日 語 中 한 국 Ψ λ Ж я
    const char* no_font_has = "\xEA\xA7\xA0";                                       // U+A9E0
    auto drawn = [](const char* text, int w) {
        SDL_Surface* s = blank(w, 20);
        draw_text_9(s, text, 0, 0, 255, 255, 255);
        return s;
    };
    for (TTF_Font* f : state.fallback_fonts) ASSERT_EQ(f, nullptr) << "opened before a text needed it";
    SDL_Surface* box = drawn(no_font_has, 16);
    ASSERT_GE(ink_end(box), 0);
    for (const char* letter : letters) {
        SCOPED_TRACE(letter);
        EXPECT_FALSE(TTF_GlyphIsProvided(state.font_9, static_cast<Uint16>([&] {
            const char* p = letter;
            return next_code_point(&p);
        }()))) << "the skin's font has it: the case shows nothing";
        SDL_Surface* s = drawn(letter, 16);
        EXPECT_GE(ink_end(s), 0);
        EXPECT_FALSE(same_pixels(s, box)) << "drawn as the box";
        SDL_FreeSurface(s);
    }
    SDL_FreeSurface(box);

    const std::string title = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xE4\xB8\xAD\xE6\x96\x87 \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 "
                              "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xD0\xA0\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xB8\xD0\xB9";
    const int width = text_width(state.font_9, title.c_str());
    SDL_Surface* s = drawn(title.c_str(), 400);
    EXPECT_LE(ink_end(s), width);
    EXPECT_GE(ink_end(s), width - 3);
    SDL_FreeSurface(s);

    std::string dir = "/home/listener/";
    for (int i = 0; i < 30; ++i) dir += "\xE9\x9F\xB3";  // 音
    const char* shown = path_line_text(dir.c_str());
    TTF_Font* font = path_line_font(dir.c_str());
    EXPECT_LE(text_width(font, shown), 164);
    EXPECT_GT(text_width(font, shown - 3), 164) << "one character more would fit";
}
