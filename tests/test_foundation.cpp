/*
 * Checks the player's groundwork: the assets written to /tmp, skin sheets and the colours sampled
 * from them, text and digits, the clock and LCD registers, bounded string helpers and the reset of
 * the shared state. Drawing tests call the player's functions and compare pixels with a reference
 * or with known sprites. They first start the program or load the built-in skin, which readies
 * what they draw with. Tests that involve a second user run in a forked child with its own /tmp
 * and hand their problems back as text, where an empty string means success.
 */
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/startup.h"
#include "device/buttons.h"
#include "device/display.h"
#include "device/registers.h"
#include "playback/memory_file.h"
#include "screen/status.h"
#include "screen/text.h"
#include "tests/harness.h"
#include "tests/unprivileged.h"

namespace {
// Makes a 32-bit surface with red in bits 16 to 23 and blue lowest, the width that surface_pixel()
// reads. The caller frees it.
SDL_Surface* make_surface(int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

// The pitch counts bytes, so it is divided by 4 to step in 32-bit pixels. The mask drops the top
// byte, which holds no colour. The surface must be 32 bits deep and x and y must lie inside it, as
// nothing is checked here.
uint32_t surface_pixel(SDL_Surface* s, int x, int y) {
    return static_cast<const Uint32*>(s->pixels)[y * s->pitch / 4 + x] & 0xFFFFFF;
}

// Rightmost column holding a non-black pixel, or -1.
int rightmost_ink(SDL_Surface* s) {
    // Columns are scanned from the right, so the first lit pixel found settles the answer. Text
    // drawn in black would count as no ink.
    for (int x = s->w - 1; x >= 0; --x)
        for (int y = 0; y < s->h; ++y)
            if (surface_pixel(s, x, y)) return x;
    return -1;
}

// Compares colours only, at the same position in both surfaces; the rectangle must lie inside
// both.
bool same_pixels(SDL_Surface* a, SDL_Surface* b, int x, int y, int w, int h) {
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx)
            if (surface_pixel(a, x + dx, y + dy) != surface_pixel(b, x + dx, y + dy)) return false;
    return true;
}

// Draws `text` with an independently opened font of `size` points onto a copy of the region.
void render_reference(SDL_Surface* dst, const char* text, int size, int x, int y, Rgb c) {
    TTF_Font* f = TTF_OpenFont(font_path(), size);
    // A failed ASSERT leaves only this helper. The calling test goes on, with the failure already
    // recorded.
    ASSERT_NE(f, nullptr);
    SDL_Color colour{static_cast<Uint8>(c.r), static_cast<Uint8>(c.g), static_cast<Uint8>(c.b), 0};
    // The rendered text carries alpha, so the blit mixes its edges with what `dst` already holds.
    // The caller must put the right background there first, or the edge pixels will differ.
    SDL_Surface* r = TTF_RenderText_Blended(f, text, colour);
    ASSERT_NE(r, nullptr);
    // A blit uses only the position of the target rectangle, so the zero size does no harm. A
    // negative y simply loses the rows above the edge.
    SDL_Rect to{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(r, nullptr, dst, &to);
    SDL_FreeSurface(r);
    TTF_CloseFont(f);
}

// A 24-bit BMP of w x h whose first row holds `text` 16 pixels before its end and `list` at its end.
std::string bmp_with_samples(int w, int h, Rgb text, Rgb list) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of colour, and (15
    // + 3) & ~3 makes the row 16.
    int row = (w * 3 + 3) & ~3;
    std::string b(54 + row * h, '\0');
    // memcpy is used because offsets such as 2 are not aligned for a 32-bit store. The bytes go
    // out in the machine's own order, which must be little-endian to suit the format.
    auto put32 = [&](int at, uint32_t v) { memcpy(&b[at], &v, 4); };
    auto put16 = [&](int at, uint16_t v) { memcpy(&b[at], &v, 2); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    // Pixel data starts at byte 54, after the 14-byte file header and the 40-byte information
    // header.
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    put16(26, 1);
    put16(28, 24);
    size_t first_row = 54 + static_cast<size_t>(row) * (h - 1);  // bottom-up: the first row is stored last
    // The format stores a pixel as blue, green, red, the reverse of the order in Rgb.
    auto set = [&](int x, Rgb c) {
        b[first_row + x * 3] = static_cast<char>(c.b);
        b[first_row + x * 3 + 1] = static_cast<char>(c.g);
        b[first_row + x * 3 + 2] = static_cast<char>(c.r);
    };
    // A sheet narrower than 16 has no such pixel. For the 4 x 4 case x would be -12, and the
    // sample would land at 90 - 36 = 54, in a different row.
    if (w >= 16) set(w - 16, text);
    set(w - 1, list);
    return b;
}
}  // namespace

TEST_F(PlayerTest, AssetsAreWrittenByteForByte) {
    start_program_for_test();
    // The fixed names, or this user's own where another user holds them.
    for (auto [reported, fixed] : {std::pair(font_path(), FONT_PATH), std::pair(builtin_skin_path(), BUILTIN_SKIN_PATH)}) {
        char own[300];
        // The buffer receives the per-user variant of the fixed name, so that either outcome can
        // be accepted below.
        ASSERT_TRUE(user_asset_path(own, sizeof own, fixed));
        EXPECT_TRUE(strcmp(reported, fixed) == 0 || strcmp(reported, own) == 0) << reported;
    }
    EXPECT_EQ(asset_font_size, 65932u);
    EXPECT_EQ(asset_skin_size, 485334u);
    std::string font = read_file(font_path()), skin = read_file(builtin_skin_path());
    // The sizes are asserted, not just expected, because the memcmp calls below read that many
    // bytes from both sides.
    ASSERT_EQ(font.size(), asset_font_size);
    ASSERT_EQ(skin.size(), asset_skin_size);
    EXPECT_EQ(memcmp(font.data(), asset_font, font.size()), 0);
    EXPECT_EQ(memcmp(skin.data(), asset_skin, skin.size()), 0);
    EXPECT_EQ(font, read_file(fixture_path("../../assets/Vera.ttf")));
}

namespace {
// Directory order is not defined, so the names are sorted to be comparable with the literal lists
// in the tests.
std::vector<std::string> tmp_entries() {
    std::vector<std::string> names = names_in("/tmp");
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const std::string& name : names) all += name + " ";
    return all;
}

// Takes a full path, unlike read_file() with its names inside the test's directory. A file that
// cannot be opened yields an empty string, which then fails the comparison with the expected
// bytes.
std::string file_bytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// In a forked child with a /tmp of its own: the names `taken` are planted by another user
// (root), then the child, as the second user (nobody) or still as root, runs `body`, which
// reports its problems.
std::string in_own_tmp(const std::vector<const char*>& taken, bool second_user, const std::function<std::string()>& body) {
    return report_of_child([&]() -> std::string {
        // The order matters: the private /tmp comes first so that the real one is not touched, and
        // the names are planted while the child is still root so that they belong to root. Only
        // then may the rights be dropped.
        if (!private_tmp()) return "no mount namespace";
        for (const char* name : taken) std::ofstream(name) << "another user's";
        // The mode given to mkdir is reduced by the umask, so chmod sets it again; otherwise the
        // second user might be unable to write here.
        if (mkdir("/tmp/music", 0777) != 0 || chmod("/tmp/music", 0777) != 0) return "cannot make /tmp/music";
        if ((second_user && !drop_root_rights()) || chdir("/tmp/music") != 0) return "cannot become the second user";
        // The player's files beside the music, not in a /tmp of the test's own.
        setenv("XDG_STATE_HOME", "/tmp/music", 1);
        return body();
    });
}
}  // namespace

// A run writes the two assets under stable names and leaves nothing else in /tmp; a second user
// who meets the fixed names held by another (root here) uses names of its own, which the
// memory file then remembers.
TEST_F(PlayerTest, AssetsTakeStableNamesAndLeaveNothingElseInTmp) {
    // Both the private mount and the change of user need root's rights.
    if (geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    struct Case {
        bool second_user;
        std::vector<const char*> taken;
        const char *font, *skin;
        std::vector<std::string> in_tmp;
    } cases[] = {
        {false, {}, FONT_PATH, BUILTIN_SKIN_PATH, {"layout.skin", "music", "myfont.ttf"}},
        {true, {FONT_PATH, BUILTIN_SKIN_PATH}, "/tmp/myfont-65534.ttf", "/tmp/layout-65534.skin",
         {"layout-65534.skin", "layout.skin", "music", "myfont-65534.ttf", "myfont.ttf"}},
    };
    for (const Case& c : cases) {
        std::string report = in_own_tmp(c.taken, c.second_user, [&c]() -> std::string {
            std::string problems;
            // Failures are gathered as text because the parent sees only the returned report;
            // several can be listed in one run.
            auto expect = [&](bool ok, const std::string& what) {
                if (!ok) problems += what + "; ";
            };
            if (!start_program()) return "start-up failed";
            expect(strcmp(font_path(), c.font) == 0, std::string("font at ") + font_path());
            expect(strcmp(builtin_skin_path(), c.skin) == 0, std::string("sheet at ") + builtin_skin_path());
            expect(file_bytes(c.font) == std::string(reinterpret_cast<const char*>(asset_font), asset_font_size), "font bytes");
            expect(file_bytes(c.skin) == std::string(reinterpret_cast<const char*>(asset_skin), asset_skin_size), "sheet bytes");
            struct stat st;
            // lstat makes sure that the name itself is a regular file owned by the running user,
            // not a link to one.
            expect(lstat(c.skin, &st) == 0 && st.st_uid == geteuid() && S_ISREG(st.st_mode), "sheet owned by the user");
            for (const char* name : c.taken) expect(file_bytes(name) == "another user's", std::string(name) + " untouched");
            // The next start finds the same names.
            char again[300];
            // The second user again asks for the fixed name and must again be given its own,
            // although a file of that name now exists from the first start.
            expect(strcmp(write_asset(FONT_PATH, asset_font, asset_font_size, again, sizeof again), c.font) == 0, "same name");

            // A memory file naming the sheet under its fixed name loads the run's own, and the
            // one written remembers the run's stable name.
            std::ofstream(state.memory_path) << "/tmp/music\nx\nno\nx\n" << BUILTIN_SKIN_PATH << "\nno\nno\nno\none\n140\nfil\n";
            // Both unnamed streams close at the end of their statements, so the files are complete
            // before main_loop_start() runs.
            std::ofstream(state.marker_path);
            main_loop_start();
            expect(strcmp(state.loaded_skin_path, c.skin) == 0, std::string("loaded ") + state.loaded_skin_path);
            expect(state.skin && state.skin->w == SHEET_W, "the built-in sheet shown");
            write_memory_file();
            // The line breaks on both sides make this match a whole line, so a longer path that
            // merely contains the name does not pass.
            expect(file_bytes(state.memory_path).find(std::string("\n") + c.skin + "\n") != std::string::npos, "remembered name");
            // The memory and marker files belong in /tmp/music, so the listing of /tmp must show
            // just the assets, the planted names and that directory.
            expect(tmp_entries() == c.in_tmp, "nothing else in /tmp: " + joined(tmp_entries()));
            return problems;
        });
        // A system that refuses the mount cannot run these cases, so the test is skipped rather
        // than failed.
        if (report == "no mount namespace") GTEST_SKIP() << report;
        EXPECT_EQ(report, "") << (c.second_user ? "second user" : "first user");
    }
}

// Where even the user's own name is taken by someone else, start-up says so and stops,
// leaving no temporary file behind.
TEST_F(PlayerTest, AssetNamesAllTakenStopTheStartLeavingNothing) {
    if (geteuid() != 0) GTEST_SKIP() << "playing another user needs root";
    // The sheet's own name is left free on purpose. Its absence from the expected listing below
    // shows that nothing of the sheet remains once the font has failed.
    std::string report = in_own_tmp({FONT_PATH, BUILTIN_SKIN_PATH, "/tmp/myfont-65534.ttf"}, true, []() -> std::string {
        std::string problems;
        // Only the child's standard error is redirected; the test program keeps its own.
        if (!freopen("/tmp/music/errors", "w", stderr)) return "cannot catch standard error";
        if (start_program()) problems += "started; ";
        // The message has to reach the file before it is read back through a separate stream.
        fflush(stderr);
        if (file_bytes("/tmp/music/errors").find("cannot write the font to /tmp/myfont.ttf or /tmp/myfont-65534.ttf") ==
            std::string::npos)
            problems += "no message: " + file_bytes("/tmp/music/errors");
        if (tmp_entries() != std::vector<std::string>{"layout.skin", "music", "myfont-65534.ttf", "myfont.ttf"})
            problems += "files left in /tmp: " + joined(tmp_entries()) + "; ";
        return problems;
    });
    if (report == "no mount namespace") GTEST_SKIP() << report;
    EXPECT_EQ(report, "");
}

TEST_F(PlayerTest, AssetReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    write_file("victim", "precious");
    std::string fixed = path("asset");
    ASSERT_EQ(symlink(path("victim").c_str(), fixed.c_str()), 0);
    const unsigned char data[] = {'n', 'e', 'w'};
    char out[300];
    // The planted link must not push the asset to another name: the returned path is still the
    // fixed one.
    EXPECT_STREQ(write_asset(fixed.c_str(), data, sizeof data, out, sizeof out), fixed.c_str());
    EXPECT_EQ(read_file("victim"), "precious");
    EXPECT_EQ(read_file("asset"), "new");
    struct stat st;
    // With lstat a surviving link would show as a link, so this proves that the name now holds a
    // file of its own.
    ASSERT_EQ(lstat(fixed.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST_F(PlayerTest, SkinColoursComeFromTheEndOfTheFirstRow) {
    start_program_for_test();
    struct Case {
        int width, height;
        Rgb text, list;
        bool taken;  // only the layout's size is a sheet
    } cases[] = {
        {SHEET_W, SHEET_H, {0, 0, 255}, {255, 0, 0}, true},   // a blue label colour and red list lines
        {SHEET_W, SHEET_H, {10, 20, 30}, {40, 50, 60}, true},
        {200, 20, {1, 2, 3}, {7, 8, 9}, false},                // another width: refused, colours kept
        {SHEET_W, SHEET_H - 1, {1, 2, 3}, {7, 8, 9}, false},
        {4, 4, {1, 2, 3}, {7, 8, 9}, false},
    };
    // The expected colours carry over from case to case, starting with those of the built-in
    // sheet. After the two accepted sheets they are {10, 20, 30} and {40, 50, 60}, and the three
    // refused ones must leave them so.
    Rgb text{0, 248, 0}, list{255, 255, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        write_file("other.skin", bmp_with_samples(c.width, c.height, c.text, c.list));
        EXPECT_EQ(load_skin(path("other.skin").c_str()), c.taken);
        if (c.taken) {
            text = c.text;
            list = c.list;
        }
        Rgb t = text_colour_rgb(), l = list_colour_rgb();
        EXPECT_EQ((std::vector<int>{t.r, t.g, t.b}), (std::vector<int>{text.r, text.g, text.b}));
        EXPECT_EQ((std::vector<int>{l.r, l.g, l.b}), (std::vector<int>{list.r, list.g, list.b}));
    }
}

TEST_F(PlayerTest, BuiltinSheetGivesGreenAndWhiteAndAFailedLoadKeepsIt) {
    load_builtin_skin();
    Rgb t = text_colour_rgb(), l = list_colour_rgb();
    EXPECT_EQ((std::vector<int>{t.r, t.g, t.b}), (std::vector<int>{0, 248, 0}));
    EXPECT_EQ((std::vector<int>{l.r, l.g, l.b}), (std::vector<int>{255, 255, 255}));
    // The surface is compared by address below: a failed load must keep the very same sheet, not
    // load a new copy.
    SDL_Surface* before = state.skin;
    write_file("broken.skin", "not an image");
    EXPECT_FALSE(load_skin(path("broken.skin").c_str()));
    EXPECT_FALSE(load_skin(path("missing.skin").c_str()));
    EXPECT_EQ(state.skin, before);
    EXPECT_EQ(text_colour_rgb().g, 248);
}

TEST_F(PlayerTest, TimeDigitsShowTheClock) {
    load_builtin_skin();
    struct Case {
        int mt, mu, st, su;
        int shown[4];
    } cases[] = {
        {0, 3, 0, 7, {0, 3, 0, 7}},
        {0, 0, 5, 10, {0, 0, 5, 0}},   // a seconds value of 10 before the roll-over shows 0
        {12, 4, 5, 9, {2, 4, 5, 9}},   // from 100 minutes on the tens show their last digit
        {0, 0, -1, 3, {0, 0, 0, 3}},   // a digit borrowed below 0 shows 0
    };
    // The four digits are set directly, without running the clock, so that values outside 0 to 9
    // can be shown too.
    for (const Case& c : cases) {
        state.min_tens = c.mt;
        state.min_units = c.mu;
        state.sec_tens = c.st;
        state.sec_units = c.su;
        draw_time_digits();
        // Left edges of the two minute and two second digits; the wider gap between 39 and 57
        // separates the pairs.
        const int xs[4] = {28, 39, 57, 68};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(shows_sprite(sprite::digit(c.shown[i]), xs[i], 193)) << c.mt << c.mu << ":" << c.st << c.su;
    }
}

TEST_F(PlayerTest, VolumeFieldTexts) {
    load_builtin_skin();
    SDL_Surface* expected = make_surface(320, 240);
    struct Case {
        int volume;
        const char* number_text;
        bool headphones;
    } cases[] = {{0, "0 (Mute)", false}, {1, "1", true},      {10, "10", true},
                 {11, "11", false},      {119, "119", false}, {120, "120 (Max)", false}};
    for (const Case& c : cases) {
        state.volume = c.volume;
        draw_volume();
        // Copying the whole skin wipes the previous case and gives the reference text the same
        // background to blend with as the real field.
        SDL_BlitSurface(state.skin, nullptr, expected, nullptr);
        // Drawn at y = -1, so the top row of the text is cut off in the reference as well.
        render_reference(expected, c.number_text, 9, 248, -1, text_colour_rgb());
        if (c.headphones) render_reference(expected, "HeadPhones", 9, 260, -1, text_colour_rgb());
        EXPECT_TRUE(same_pixels(state.screen, expected, 210, 0, 110, 9)) << c.volume;
    }
    // One above the highest labelled volume, 120: the field must be cleared to plain background,
    // not keep the previous text.
    state.volume = 121;
    draw_volume();
    EXPECT_TRUE(shows_background(210, 0, 110, 9));
    SDL_FreeSurface(expected);
}

TEST_F(PlayerTest, NumbersAreDrawnInDecimal) {
    start_program_for_test();
    // Makes 9 points the current font size, the same as the reference below uses.
    reopen_font(9);
    SDL_Surface* got = make_surface(200, 20);
    SDL_Surface* want = make_surface(200, 20);
    struct Case {
        int n;
        // The cases cover zero, a minus sign and the ten digits of the largest int.
        const char* text;
    } cases[] = {{0, "0"}, {-5, "-5"}, {INT_MAX, "2147483647"}};
    for (const Case& c : cases) {
        SDL_FillRect(got, nullptr, 0);
        SDL_FillRect(want, nullptr, 0);
        draw_number(got, c.n, 3, 2, 255, 255, 255);
        render_reference(want, c.text, 9, 3, 2, WHITE);
        EXPECT_TRUE(same_pixels(got, want, 0, 0, 200, 20)) << c.n;
    }
    SDL_FreeSurface(got);
    SDL_FreeSurface(want);
}

TEST_F(PlayerTest, CopyingMembersCutAt255CharactersAndDrawTextDoesNot) {
    start_program_for_test();
    reopen_font(11);
    // 300 characters exceed the limit by 45, which makes the cut and the full text end far apart.
    std::string text(300, 'W');
    int w255 = 0, w300 = 0, h = 0;
    TTF_SizeText(state.font_11, text.substr(0, 255).c_str(), &w255, &h);
    TTF_SizeText(state.font_11, text.c_str(), &w300, &h);
    // The surface is 50 pixels wider than the full text, so its right edge cannot be mistaken for
    // a cut.
    SDL_Surface* wide = make_surface(w300 + 50, 30);
    draw_text_11(wide, text.c_str(), 0, 0, 255, 255, 255);
    int cut_end = rightmost_ink(wide);
    SDL_FillRect(wide, nullptr, 0);
    draw_text(wide, text.c_str(), 0, 0, 255, 255, 255);
    int full_end = rightmost_ink(wide);
    EXPECT_LE(cut_end, w255);
    // The lower bound keeps a text cut much too early, or not drawn at all, from passing. The 20
    // pixels leave room for the blank margin after the last letter.
    EXPECT_GT(cut_end, w255 - 20);
    EXPECT_GT(full_end, w255 + 100);
    SDL_FreeSurface(wide);
}

TEST_F(PlayerTest, TextClipsAtTheTopEdgeAndEmptyTextDrawsNothing) {
    start_program_for_test();
    SDL_Surface* at0 = make_surface(100, 30);
    SDL_Surface* atm2 = make_surface(100, 30);
    SDL_FillRect(at0, nullptr, 0);
    SDL_FillRect(atm2, nullptr, 0);
    draw_text_9(at0, "Vol", 0, 0, 255, 255, 255);
    draw_text_9(atm2, "Vol", 0, -2, 255, 255, 255);
    // Without this, two blank surfaces would pass the comparison below.
    EXPECT_NE(rightmost_ink(at0), -1);
    // Row y of the shifted text must equal row y + 2 of the other, so y stops at 27 to stay inside
    // the 30 rows.
    for (int y = 0; y + 2 < 30; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(surface_pixel(atm2, x, y), surface_pixel(at0, x, y + 2));
    SDL_FillRect(at0, nullptr, 0);
    draw_text_9(at0, "", 0, 0, 255, 255, 255);
    EXPECT_EQ(rightmost_ink(at0), -1);
    SDL_FreeSurface(at0);
    SDL_FreeSurface(atm2);
}

TEST_F(PlayerTest, ColourComponentsKeepTheirLowEightBits) {
    start_program_for_test();
    SDL_Surface* a = make_surface(60, 20);
    SDL_Surface* b = make_surface(60, 20);
    SDL_FillRect(a, nullptr, 0);
    SDL_FillRect(b, nullptr, 0);
    // 2555 is 9 * 256 + 251, so its low eight bits are 251, the blue used for the second surface.
    draw_text_12(a, "Hi", 0, 0, 255, 255, 2555);
    draw_text_12(b, "Hi", 0, 0, 255, 255, 251);
    EXPECT_TRUE(same_pixels(a, b, 0, 0, 60, 20));
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
}

TEST_F(PlayerTest, ReopenFontReplacesTheCurrentFont) {
    start_program_for_test();
    TTF_Font* a = reopen_font(12);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(state.current_font, a);
    TTF_Font* b = reopen_font(12);
    // The two fonts are not compared with each other: if the old one has been closed, the new one
    // may be given the same address.
    EXPECT_EQ(state.current_font, b);
    EXPECT_EQ(TTF_FontHeight(b), TTF_FontHeight(state.font_12));
}

TEST_F(PlayerTest, NothingReachesTheWindowWhileTheLcdIsOff) {
    load_builtin_skin();
    SDL_Surface* window = SDL_GetVideoSurface();
    ASSERT_NE(window, nullptr);
    present_screen();
    // This pixel is remembered from before the fill, so a change while the LCD is off would give
    // itself away.
    uint32_t shown = surface_pixel(window, 100, 100);
    SDL_FillRect(state.screen, nullptr, SDL_MapRGB(state.screen->format, 255, 0, 255));
    state.lcd_is_off = 1;
    present_screen();
    EXPECT_EQ(surface_pixel(window, 100, 100), shown);
    state.lcd_is_off = 0;
    // The fill was held back, not lost: presenting again after the flag is cleared shows it.
    present_screen();
    EXPECT_EQ(surface_pixel(window, 100, 100), 0xFF00FFu);
}

TEST(Registers, PllValueForEveryCpuSetting) {
    struct Case {
        int cpu_speed, mhz;
        uint16_t value;
    } cases[] = {{0, 140, 0x3004}, {1, 140, 0x3004}, {2, 120, 0x2804},
                 {3, 115, 0x2604}, {4, 100, 0x2004}, {5, 150, 0x3504}};
    volatile uint8_t* w = register_window();
    for (const Case& c : cases) {
        EXPECT_EQ(cpu_speed_mhz(c.cpu_speed), c.mhz);
        *reinterpret_cast<volatile uint32_t*>(w + REG_SAVED) = 0xCAFEF00D;
        // REG_SAVED holds a known pattern before each change of clock and must still hold it
        // afterwards. The volatile pointers make the compiler really read the registers again.
        set_cpu_clock(cpu_speed_mhz(c.cpu_speed));
        EXPECT_EQ(*reinterpret_cast<volatile uint16_t*>(w + REG_PLL), c.value) << c.cpu_speed;
        EXPECT_EQ(*reinterpret_cast<volatile uint32_t*>(w + REG_SAVED), 0xCAFEF00Du);
    }
}

TEST_F(PlayerTest, LcdSwitchTouchesOnlyItsBitAndTheWindowGoesBlack) {
    load_builtin_skin();
    volatile uint16_t& lcd = *reinterpret_cast<volatile uint16_t*>(register_window() + REG_LCD);
    // The mixed pattern would reveal a write that sets or clears other bits, and the OR makes sure
    // that the enable bit is set at the outset.
    lcd = 0xA5A5 | LCD_ENABLE_BIT;
    // The window must hold a picture first, or the checks for black would prove little.
    present_screen();
    switch_lcd_off();
    EXPECT_EQ(lcd, (0xA5A5 | LCD_ENABLE_BIT) & ~LCD_ENABLE_BIT);
    EXPECT_EQ(state.lcd_is_off, 1);
    EXPECT_FALSE(lcd_enabled());
    SDL_Surface* window = SDL_GetVideoSurface();
    EXPECT_EQ(surface_pixel(window, 0, 100), 0u);
    EXPECT_EQ(surface_pixel(window, 160, 230), 0u);
    switch_lcd_on();
    EXPECT_EQ(lcd, 0xA5A5 | LCD_ENABLE_BIT);
    EXPECT_EQ(state.lcd_is_off, 0);
    // Switching on must also bring the picture back, without a separate call to present_screen().
    EXPECT_EQ(surface_pixel(window, 160, 230), pixel(160, 230));
}

TEST(Helpers, BoundedCopyAndJoinRefuseWhatDoesNotFit) {
    char small[8] = "keep";
    // Eight characters need nine bytes with the terminator, one more than the buffer has. The
    // refusal must leave the old text whole.
    EXPECT_FALSE(copy_text(small, "12345678"));
    EXPECT_STREQ(small, "keep");
    EXPECT_TRUE(copy_text(small, "1234567"));
    EXPECT_STREQ(small, "1234567");
    // "abc/defg" is eight characters and one too long, while "abc/def" with its terminator fills
    // the eight bytes exactly.
    EXPECT_FALSE(join_path(small, "abc", "defg"));
    EXPECT_STREQ(small, "1234567");
    EXPECT_TRUE(join_path(small, "abc", "def"));
    EXPECT_STREQ(small, "abc/def");
    char cut[4];
    // This variant does write what fits, three characters and the terminator, and returns false to
    // report the cut.
    EXPECT_FALSE(copy_text_cut(cut, sizeof cut, "abcdef"));
    EXPECT_STREQ(cut, "abc");

    static PathTable<3> table;
    int count = 0;
    // A name as long as the slot leaves no room for the terminator. Its refusal must not raise
    // `count`, which is why three later appends still fit.
    std::string long_name(SLOT_SIZE, 'n');
    EXPECT_FALSE(table.append(count, long_name.c_str()));
    EXPECT_TRUE(table.append(count, "a"));
    EXPECT_TRUE(table.append(count, "b"));
    EXPECT_TRUE(table.append(count, "c"));
    EXPECT_FALSE(table.append(count, "d"));
    EXPECT_EQ(count, 3);
    // Valid positions are 0 to 2. Reading outside them gives an empty string, which callers can
    // use without a null check, and writing there is refused.
    EXPECT_STREQ(table.at(3), "");
    EXPECT_STREQ(table.at(-1), "");
    EXPECT_FALSE(table.set(3, "x"));
}

TEST_F(PlayerTest, ResetPutsEveryFieldBackToItsStartValue) {
    // These fields get values other than their start values, so that a reset which skips one of
    // them is noticed.
    state.volume = 3;
    state.music_count = 7;
    state.music_files.set(0, "a.mp3");
    copy_text(state.loaded_skin_path, "/elsewhere");
    state.music_finished = 1;
    reset_player_state();
    EXPECT_EQ(state.volume, 120);
    EXPECT_EQ(state.music_count, 0);
    EXPECT_STREQ(state.music_files.at(0), "");
    EXPECT_STREQ(state.loaded_skin_path, "/tmp/layout.skin");
    EXPECT_STREQ(state.track_path, "x");
    EXPECT_EQ(state.music_finished.load(), 0);
    // The pointer must refer to the state's own buffer, so the addresses are compared, not the
    // texts.
    EXPECT_EQ(state.current_dir, state.cwd_buffer);
}
