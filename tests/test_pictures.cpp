/*
 * Checks how pictures are listed, chosen, decoded and drawn into the 150x150 box at (3, 20), or
 * replaced there by a panel with text when none can be shown. A typical test puts fixtures into a
 * directory, has list_pictures() fill state.picture_files, installs a track and its tags with
 * play(), calls show_picture(), and compares the global state and its surfaces with the pixels on
 * the screen. Listing works on the current working directory, so tests with subdirectories change
 * into them first and come back afterwards. The last group follows the same path through button
 * presses and passes of the main loop.
 */
#include <SDL/SDL.h>
#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "library/picture_decode.h"
#include "library/pictures.h"
#include "screen/main_screen.h"
#include "screen/screenshot.h"
#include "screen/text.h"
#include "tests/harness.h"
#include "tests/make_pictures.h"

namespace {
// The picture fixtures by width: 15x15, 120x90, 227x149, 300x450, 600x600.
constexpr const char* SMALL = "mutagen_image.jpg";
// Smaller than the box both ways, so it is drawn as decoded and leaves part of the box untouched.
constexpr const char* MEDIUM = "picture_120x90.jpg";
// The fixture that takes the zoom path: it is still wider than 150 after decoding and ends as
// 150x98.
constexpr const char* WIDE = "libjpeg-turbo_testorig.jpg";
// Comes out of the decoder at half size, 150x225, so its lower 75 rows fall outside the box.
constexpr const char* TALL = "picture_300x450.jpg";
// Decoded at a quarter of its size it fills the box exactly, 150x150, and needs no zoom.
constexpr const char* LARGE = "picture_600x600.jpg";
constexpr const char* NOT_A_FILE = "";     // a directory under a picture's name
constexpr const char* BROKEN = "broken";  // a file that is no JPEG
constexpr const char* PNG = "png";        // a real PNG, 200x100: yellow left half, magenta right

// Written as pixel() returns colours, 0xRRGGBB. shows_panel() expects it on the border of the box.
constexpr uint32_t PANEL_GREEN = 0x00F800;

// A picture to put on disk: the name it gets there and the fixture that decides its content. Both
// pointers are borrowed, so a name built at run time must live until place() returns.
struct Picture {
    const char* name;
    const char* fixture;
};

// Adds the mapped blocks to the ordinary ones, because glibc serves large requests, such as big
// pixel buffers, with mmap and does not count them in uordblks. Without hblkhd a leak of large
// surfaces could go unnoticed.
size_t heap_in_use() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// Fixture for the tests that call the picture functions directly. place() and play() prepare what
// show_picture() works on; box_shows(), shows_panel() and scribble_box() establish whether it
// really drew.
class Pictures : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        load_builtin_skin();
        copy_text(state.cwd_buffer, dir.c_str());       // as the scan leaves it
    }

    // An empty `sub` means the test directory itself; any other has to exist already, so callers
    // run make_dir() first.
    void place(const std::string& sub, const Picture& p) {
        std::string name = sub.empty() ? p.name : sub + "/" + p.name;
        // These comparisons are of addresses, not of text. A table has to use the named constants
        // to get a directory, a broken file or the PNG; other values are taken as fixture names to
        // copy.
        if (p.fixture == NOT_A_FILE)
            make_dir(name);
        else if (p.fixture == BROKEN)
            write_file(name, "not a picture at all");
        else if (p.fixture == PNG)
            write_png(name);
        else
            copy_fixture(p.fixture, name);
    }

    // Paints all of the surface yellow, then covers columns 100 to 199 with magenta. The two flat
    // halves let a test tell from one pixel each whether the scaled picture kept its sides. A
    // failed ASSERT leaves this helper only, and the calling test goes on.
    void write_png(const std::string& name) {
        SDL_Surface* png = SDL_CreateRGBSurface(SDL_SWSURFACE, 200, 100, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        ASSERT_NE(png, nullptr);
        SDL_Rect right{100, 0, 100, 100};
        SDL_FillRect(png, nullptr, SDL_MapRGB(png->format, 255, 255, 0));
        SDL_FillRect(png, &right, SDL_MapRGB(png->format, 255, 0, 255));
        EXPECT_TRUE(save_png(png, path(name).c_str()));
        SDL_FreeSurface(png);
    }

    // A new current track in its own slot, with the tags the track start leaves for it.
    void play(const char* text, const char* title = nullptr, const char* album = " ", const char* artist = " ") {
        // The slot moves before it is used, so the first track of a test sits in slot 1, and the
        // modulo brings the index back to 0 after the last slot.
        slot = (slot + 1) % MUSIC_CAPACITY;
        state.music_files.set(slot, text);
        // Points at the list's own entry rather than at `text`, as it would for a track started
        // from the list.
        state.track_path = state.music_files.at(slot);
        // A null title stands for an untagged track, which gets its own text as title. The default
        // album and artist are one space, too short to be used as search keys.
        copy_text(state.tag_title, title ? title : text);
        copy_text(state.tag_album, album);
        copy_text(state.tag_artist, artist);
    }

    // The picture box shows `s` from its top-left corner, over w x h pixels.
    bool box_shows(SDL_Surface* s, int w, int h) const {
        // A missing surface counts as a mismatch, so callers get a failed expectation instead of a
        // crash.
        if (!s) return false;
        // Nothing is clipped here: w and h must fit both the surface and the box. Callers with
        // taller pictures pass at most 150 rows, for example 150 of the 225 rows of the tall
        // fixture.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (pixel(3 + x, 20 + y) != surface_rgb(s, x, y)) return false;
        return true;
    }

    // Recognises the panel by a few samples: green on the border, black just inside it and in an
    // empty spot, and some text in the middle.
    bool shows_panel() const {
        // The text colour comes from the current settings, so it is packed into the 0xRRGGBB form
        // of pixel() instead of being a constant here.
        Rgb c = text_colour_rgb();
        uint32_t text = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
        bool has_text = false;
        // One pixel in the text colour anywhere in this strip is enough; the wording itself is not
        // checked.
        for (int y = 82; y < 95; ++y)
            for (int x = 35; x < 140; ++x) has_text = has_text || pixel(x, y) == text;
        // The corners of the box are (3, 20) and (3 + 149, 20 + 149) = (152, 169). The black
        // samples at (4, 21) and (151, 168) show that the border is one pixel thick there.
        return pixel(3, 20) == PANEL_GREEN && pixel(152, 169) == PANEL_GREEN && pixel(100, 20) == PANEL_GREEN &&
               pixel(4, 21) == 0 && pixel(151, 168) == 0 && pixel(30, 150) == 0 && has_text;
    }

    // The surface that redraws copy to the box.
    SDL_Surface* shown_surface() const {
        // State 2 means the zoomed copy is drawn and 1 the decoded picture as it is. In other
        // states there is no surface, hence the null that callers assert against.
        return state.picture_state == 2 ? state.picture_scaled : state.picture_state == 1 ? state.picture : nullptr;
    }

    // Overwrites the box with a colour that no fixture is expected to match, so that a later match
    // proves a new drawing and not the remains of the last one. It reads back as 0x010203.
    void scribble_box() {
        SDL_Rect box{3, 20, 150, 150};
        SDL_FillRect(state.screen, &box, SDL_MapRGB(state.screen->format, 1, 2, 3));
    }

    // Index of the current track after play(). Tests use it to add neighbouring entries to the
    // list.
    int slot = 0;
};

TEST_F(Pictures, ListingTakesPictureNamesAndTheFoldersOwnPictureInAnyCase) {
    // Empty files will do, because the listing goes by name and opens none of them.
    for (const char* f : {"a.jpg", "b.jpg.txt", "c.JPG", "d.jpeg", "e.png", "f.PNG", "Cover.JPG", "FOLDER.Png",
                          "front.jpeg", "coverage.JPG", "cover.gif", "song.mp3"})
        write_file(f, "");
    // A directory with a picture's name is listed too; it is passed over later, when loading it
    // fails.
    make_dir("g.jpg");
    // Both counts start with values the listing did not produce: the old 40 has to be replaced,
    // while the music count must come through unchanged.
    state.music_count = 3;
    state.picture_count = 40;
    list_pictures();
    std::vector<std::string> listed;
    for (int i = 0; i < state.picture_count; ++i) listed.push_back(state.picture_files.at(i));
    // Directory order is not defined, so the names are sorted before comparing. Byte order puts
    // the capitals first.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Cover.JPG", "FOLDER.Png", "a.jpg", "b.jpg.txt", "d.jpeg", "e.png",
                                                "front.jpeg", "g.jpg"}));
    EXPECT_EQ(state.music_count, 3);
}

TEST_F(Pictures, ListingOfAVanishedDirectoryIsEmptyAndTheProgramGoesOn) {
    make_dir("gone");
    write_file("gone/a.jpg", "");
    // The process stands inside the directory while it is deleted. The file has to go first, since
    // rmdir() removes only empty directories, and absolute paths are used because relative ones
    // would start inside `gone`.
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(remove(path("gone/a.jpg").c_str()), 0);
    ASSERT_EQ(rmdir(path("gone").c_str()), 0);
    // A stale count that must not survive the failed listing.
    state.picture_count = 5;
    list_pictures();
    EXPECT_EQ(state.picture_count, 0);
    // Leaves the deleted directory, where relative paths no longer lead anywhere.
    ASSERT_EQ(chdir(dir.c_str()), 0);
}

TEST_F(Pictures, TheOnlyPictureIsShownForEveryTrack) {
    place("", {"cover.jpg", MEDIUM});
    list_pictures();
    // None of these names or tags occurs in "cover.jpg", so no match by text can explain the
    // result.
    for (const char* track : {"a.mp3", "Blue Train.mp3", "zz top.ogg"}) {
        scribble_box();
        play(track, "Untitled", "Some Album", "Nobody");
        show_picture();
        ASSERT_EQ(state.picture_state, 1) << track;
        ASSERT_EQ(state.picture->w, 120);
        EXPECT_TRUE(box_shows(state.picture, 120, 90)) << track;
    }
}

// The keys are searched for inside the picture names without regard to case, with title before
// album before artist. If no match loads, cover, folder and front are tried in that order, and
// after them the panel is left.
TEST_F(Pictures, ChoiceByTrackTitleAlbumAndArtist) {
    // Pictures within one case never share a fixture, so the width is enough to tell which file
    // was taken.
    struct Case {
        const char* what;
        // Searched for whole, extension included: "Blue Train.mp3" is found in "Blue
        // Train.mp3.jpg" but not in "blue train.jpg".
        const char* track;
        const char* title;  // null: untagged, the title is the track's text
        const char* album;
        const char* artist;
        std::vector<Picture> pictures;
        int width;  // of the chosen picture; 0 when the panel is drawn
    } cases[] = {
        {"name of the track", "Blue Train.mp3", nullptr, " ", " ",
         {{"front.jpg", SMALL}, {"Blue Train.mp3.jpg", MEDIUM}}, 120},
        {"the name ends in .mp3, the title too", "Blue Train.mp3", nullptr, " ", " ",
         {{"back.jpg", SMALL}, {"blue train.jpg", MEDIUM}}, 0},
        {"nothing else matches: the folder's own picture", "Blue Train.mp3", nullptr, " ", " ",
         {{"front.jpg", SMALL}, {"blue train.jpg", MEDIUM}}, 15},
        {"album", "track01.mp3", "So What", "Kind of Blue", "Miles Davis",
         {{"cover.jpg", SMALL}, {"kind of blue.jpg", MEDIUM}}, 120},
        {"title before album", "t.mp3", "Giant Steps", "Kind of Blue", " ",
         {{"kind of blue.jpg", SMALL}, {"GIANT STEPS.jpg", MEDIUM}}, 120},
        {"album before artist", "t.mp3", "Song", "Ballads", "Coltrane",
         {{"coltrane.jpg", SMALL}, {"ballads.jpg", MEDIUM}}, 120},
        {"artist", "t.mp3", "Song", "Album", "Coltrane", {{"x.jpg", SMALL}, {"Coltrane live.jpg", MEDIUM}}, 120},
        {"one-character keys are passed over", "t.mp3", "t", " ", "A", {{"x a y.jpg", SMALL}, {"t.jpg", MEDIUM}}, 0},
        {"a directory under the name is not loaded", "t.mp3", "Song", "Kind of Blue", " ",
         {{"kind of blue.jpg", NOT_A_FILE}, {"Kind of Blue (back).jpg", MEDIUM}}, 120},
        {"a picture that does not load is passed over", "t.mp3", "Song", "Kind of Blue", " ",
         {{"kind of blue.jpg", BROKEN}, {"Kind of Blue (back).jpg", MEDIUM}}, 120},
        {"the only listed name does not load", "t.mp3", "Song", "Album", " ", {{"cover.jpg", BROKEN}}, 0},
        {"no pictures", "t.mp3", "Song", "Album", "Artist", {}, 0},
        {"PNG and .jpeg pictures match like .jpg", "t.mp3", "Song", "Kind of Blue", "Miles",
         {{"miles.png", SMALL}, {"Kind of Blue.jpeg", MEDIUM}}, 120},
        {"cover before folder before front, any case", "t.mp3", "Song", "Album", " ",
         {{"FRONT.JPG", SMALL}, {"Cover.png", MEDIUM}, {"folder.jpeg", WIDE}}, 120},
        {"folder before front", "t.mp3", "Song", "Album", " ",
         {{"front.png", SMALL}, {"Folder.JPEG", MEDIUM}, {"x.jpg", WIDE}}, 120},
        {"a folder picture that does not load gives way to the next", "t.mp3", "Song", "Album", " ",
         {{"cover.jpg", BROKEN}, {"front.jpg", MEDIUM}}, 120},
        {"only whole names count", "t.mp3", "Song", "Album", " ",
         {{"covers.jpg", SMALL}, {"my cover.png", MEDIUM}}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A directory of its own keeps the pictures of earlier cases out of this case's listing.
        std::string sub = "case" + std::to_string(n++);
        make_dir(sub);
        for (const Picture& p : c.pictures) place(sub, p);
        // The path is relative, which works because each round returns to the test directory.
        ASSERT_EQ(chdir(sub.c_str()), 0);
        list_pictures();
        scribble_box();
        play(c.track, c.title, c.album, c.artist);
        forget_picture();  // each case as the first track of a run
        show_picture();
        // Goes back before the checks, so a failing one cannot leave the process in the
        // subdirectory. The picture is in memory by now.
        ASSERT_EQ(chdir(dir.c_str()), 0);
        if (c.width == 0) {
            EXPECT_EQ(state.picture_state, 0) << c.what;
            EXPECT_TRUE(shows_panel()) << c.what;
        } else {
            // Stops the test here on null, since the next line reads through the pointer.
            ASSERT_NE(state.picture, nullptr) << c.what;
            EXPECT_EQ(state.picture->w, c.width) << c.what;
        }
    }
}

// The order of tracks matters: the folder's picture, then a match by album, then the folder's
// picture again, which has to return after another one was shown.
TEST_F(Pictures, TheFoldersOwnPictureServesEveryTrackNothingElseMatches) {
    place("", {"cover.png", PNG});
    place("", {"Live at Home.jpg", MEDIUM});
    list_pictures();
    struct Case {
        const char* track;
        const char* title;  // null: untagged
        const char* album;
        bool own_picture;
    } cases[] = {
        {"a.mp3", "Song", "Studio", false},
        {"b.mp3", "Song", "Live at Home", true},
        {"c.mp3", nullptr, " ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        // Puts the background back over the whole screen, so nothing of the previous track's
        // picture can satisfy the checks.
        restore_region(0, 0, 320, 240);
        play(c.track, c.title, c.album);
        show_picture();
        if (c.own_picture) {
            ASSERT_EQ(state.picture_state, 1);
            EXPECT_TRUE(box_shows(state.picture, 120, 90));
            continue;
        }
        // The PNG zoomed by 150.01 / 200: yellow, then magenta from x 75.
        ASSERT_EQ(state.picture_state, 2);
        EXPECT_TRUE(box_shows(state.picture_scaled, 150, 75));
        // Column 30 lies left of the seam at 75 and column 120 right of it, both far enough away
        // not to meet blended pixels.
        EXPECT_EQ(pixel(3 + 30, 20 + 40), 0xFFFF00u);
        EXPECT_EQ(pixel(3 + 120, 20 + 40), 0xFF00FFu);
    }
}

TEST_F(Pictures, WidePicturesAreShownAtTheBoxWidth) {
    // JPEGs come from the decoder at a DCT scale already; what is still wider is zoomed.
    struct Case {
        const char* fixture;
        // The height may exceed the box, as with 225. For the zoomed one it is 149 * 150.01 / 227
        // = 98.46, hence 98.
        int shown_w, shown_h;  // of the surface drawn in the box
        int state;             // 1: as decoded, 2: zoomed
    } cases[] = {{LARGE, 150, 150, 1}, {TALL, 150, 225, 1}, {WIDE, 150, 98, 2}, {MEDIUM, 120, 90, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::string name = std::string("cover-") + c.fixture;
        place("", {name.c_str(), c.fixture});
        // The list is filled by hand with this one name, because files of earlier rounds are still
        // in the directory. The track's text is the fixture's name, which occurs in "cover-" plus
        // that name, so it matches.
        state.picture_files.set(0, name.c_str());
        state.picture_count = 1;
        restore_region(0, 0, 320, 240);
        play(c.fixture);
        show_picture();
        EXPECT_EQ(state.picture_state, c.state);
        SDL_Surface* shown = shown_surface();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->w, c.shown_w);
        EXPECT_EQ(shown->h, c.shown_h);
        // Only rows inside the box can be compared: 150 for the tall picture, 98 for the zoomed
        // one.
        int drawn_h = std::min(c.shown_h, 150);
        EXPECT_TRUE(box_shows(shown, c.shown_w, drawn_h));
        // Cut at the bottom of the box; a smaller picture leaves the rest of the box alone.
        EXPECT_TRUE(shows_background(0, 170, 160, 20));
        // For the 120x90 picture these two areas are the 30 columns from x 123 and the 60 rows
        // from y 110. For a picture that fills the box they have no area.
        EXPECT_TRUE(shows_background(3 + c.shown_w, 20, 150 - c.shown_w, 150));
        EXPECT_TRUE(shows_background(3, 20 + drawn_h, c.shown_w, 150 - drawn_h));
    }
}

TEST_F(Pictures, ScaledPicturesKeepTheirLayout) {
    // 600x600 in four quadrants: red, green / blue, white.
    place("", {"q.jpg", LARGE});
    // "q.mp3" does not occur in "q.jpg"; the picture is shown because it is the only one in the
    // list.
    list_pictures();
    play("q.mp3");
    show_picture();
    // The quadrants are 75 pixels wide on the screen, so 37 and 112 are their middles. The
    // comparison allows some difference because JPEG does not keep colours exactly.
    EXPECT_TRUE(near_colour(pixel(3 + 37, 20 + 37), 0xFF0000));
    EXPECT_TRUE(near_colour(pixel(3 + 112, 20 + 37), 0x00FF00));
    EXPECT_TRUE(near_colour(pixel(3 + 37, 20 + 112), 0x0000FF));
    EXPECT_TRUE(near_colour(pixel(3 + 112, 20 + 112), 0xFFFFFF));

    // 300x450: red and blue halves over 300 rows, then green; the box shows the top 150 rows.
    ASSERT_EQ(remove("q.jpg"), 0);
    place("", {"t.jpg", TALL});
    list_pictures();
    play("t.mp3");
    show_picture();
    // At half scale the coloured part is exactly 150 rows, so green stays outside the box. Had all
    // 450 rows been squeezed into the box, green would begin at row 100 and row 145 would fail.
    for (int y : {2, 75, 145}) {
        EXPECT_TRUE(near_colour(pixel(3 + 30, 20 + y), 0xFF0000)) << "row " << y;
        EXPECT_TRUE(near_colour(pixel(3 + 120, 20 + y), 0x0000FF)) << "row " << y;
    }
}

TEST_F(Pictures, RedrawsWithoutLoadingAgain) {
    state.screen_view = 2;
    state.dir_count = 0;
    state.dir_cursor = 0;
    for (const char* fixture : {LARGE, WIDE}) {  // shown as decoded, and zoomed
        SCOPED_TRACE(fixture);
        place("", {"cover.jpg", fixture});
        list_pictures();
        play(fixture);
        // A second entry gives the cursor somewhere to go. Moving it changes the list on the
        // screen but not the current track.
        state.music_files.set(slot + 1, "b.mp3");
        state.music_count = slot + 2;
        state.file_cursor = slot;
        show_picture();
        SDL_Surface* shown = shown_surface();
        ASSERT_NE(shown, nullptr);
        int state_before = state.picture_state;
        // With the file gone, only a picture kept from the first choice can still be drawn.
        ASSERT_EQ(remove("cover.jpg"), 0);
        // With the box overwritten, the final comparison holds only if draw_main_screen() really
        // draws the picture again.
        scribble_box();
        state.file_cursor = slot + 1;
        draw_main_screen();
        EXPECT_EQ(state.picture_state, state_before);
        // The same address means the surface was kept, not decoded anew.
        EXPECT_EQ(shown_surface(), shown);
        EXPECT_TRUE(box_shows(shown, 150, std::min(shown->h, 150)));
    }
}

TEST_F(Pictures, ManyTrackChangesDoNotAccumulatePictures) {
    // Pictures beside the music and inside it, each kind zoomed and unzoomed, in turn.
    place("", {"alpha.jpg", WIDE});
    place("", {"beta.jpg", MEDIUM});
    copy_fixture("id3v24_utf8_cover.mp3", "gamma.mp3");
    // An ID3v2 tag holding a large cover, followed by real audio data. The cover decodes to
    // 200x150 and so needs the zoom.
    write_file("delta.mp3", id3v2_cover_tag(make_jpeg(1600, 1200)) + read_file(fixture_path("short.ogg")));
    list_pictures();
    // Exactly one listed picture would be shown for every track, so the test depends on there
    // being two.
    ASSERT_EQ(state.picture_count, 2);
    struct Track {
        const char* name;
        const char* album;
        int state;
    } tracks[] = {{"a.mp3", "Alpha", 2}, {"b.mp3", "Beta", 1}, {"gamma.mp3", "Gamma", 1}, {"delta.mp3", "Delta", 2}};
    // A failed ASSERT in here ends only this call; the loops below carry on.
    auto change = [&](int i) {
        const Track& t = tracks[i % 4];
        play(t.name, "Song", t.album);
        show_picture();
        ASSERT_EQ(state.picture_state, t.state) << t.name;
    };
    // Three rounds over the four tracks let one-time allocations happen before the baseline is
    // taken.
    for (int i = 0; i < 12; ++i) change(i);
    size_t before = heap_in_use();
    // 200 changes make 50 of each kind. Even the smallest surface, 120x90, takes 32,400 bytes at
    // three bytes a pixel, so losing it each time would add about 1.6 million, above the limit
    // below.
    for (int i = 0; i < 200; ++i) change(i);
    // Fifty lost pictures of any kind would be several megabytes.
    EXPECT_LT(heap_in_use(), before + 1000000);
}

TEST_F(Pictures, TheCoverInsideTheTrackWhenNoPictureFileMatches) {
    std::string large = make_jpeg(1600, 1200);
    write_file("large cover.mp3", id3v2_cover_tag(large) + read_file(fixture_path("short.ogg")));
    // The tag is built around the first 200 bytes of the picture, so the cover is found but cannot
    // be decoded, and the panel is expected.
    write_file("damaged cover.mp3", id3v2_cover_tag(large.substr(0, 200)) + read_file(fixture_path("short.ogg")));
    copy_fixture("id3v24_utf8_cover.mp3", "id3v2.mp3");
    copy_fixture("flac_tagged.flac", "flac.flac");
    copy_fixture("vorbis_tagged.ogg", "vorbis.ogg");
    copy_fixture("opus_tagged.opus", "opus.opus");
    copy_fixture("mutagen_has-tags.m4a", "m4a.m4a");
    copy_fixture("tagged128.mp3", "no cover.mp3");
    struct Case {
        const char* track;
        std::vector<Picture> pictures;
        // The large cover has 1200 / 8 = 150 rows after decoding; times 150.01 / 200 that is
        // 112.5, rounded to 113.
        int shown_w, shown_h;  // 0: the panel
    } cases[] = {
        {"id3v2.mp3", {}, 120, 90},  // each file's front cover, not the back cover before it
        {"flac.flac", {}, 120, 90},
        {"vorbis.ogg", {}, 120, 90},
        {"opus.opus", {}, 120, 90},
        {"m4a.m4a", {}, 2, 2},  // the first of its covers, a PNG of 2x2
        {"large cover.mp3", {}, 150, 113},  // decoded at 1/8 to 200x150, then zoomed
        {"damaged cover.mp3", {}, 0, 0},
        {"no cover.mp3", {}, 0, 0},
        {"id3v2.mp3", {{"a.jpg", SMALL}, {"id3v2.mp3.jpg", TALL}}, 150, 225},  // a match beside it comes first
        {"id3v2.mp3", {{"a.jpg", SMALL}, {"Folder.jpg", TALL}}, 150, 225},     // the folder's picture too
        {"id3v2.mp3", {{"only.jpg", BROKEN}}, 120, 90},                      // a picture file that does not load
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.track) + " with " + std::to_string(c.pictures.size()) + " pictures");
        std::string sub = "case" + std::to_string(n++);
        make_dir(sub);
        for (const Picture& p : c.pictures) place(sub, p);
        // The track is moved, not copied, because several cases use the same file. It goes back
        // below, so the next case finds it in its old place.
        ASSERT_EQ(rename(path(c.track).c_str(), path(sub + "/" + c.track).c_str()), 0);
        ASSERT_EQ(chdir(sub.c_str()), 0);
        // Has to name the directory the track is in now, as it would after a scan there; SetUp()
        // left the test directory in it.
        copy_text(state.cwd_buffer, path(sub).c_str());
        list_pictures();
        restore_region(0, 0, 320, 240);
        // These tags occur in none of the picture names, which leaves the track's text, the
        // folder's picture, a sole picture and the cover inside the track.
        play(c.track, "Song", "Album", "Artist");
        show_picture();
        // Both paths are absolute, so this works while the process is still in the subdirectory.
        ASSERT_EQ(rename(path(sub + "/" + c.track).c_str(), path(c.track).c_str()), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        if (c.shown_w == 0) {
            EXPECT_EQ(state.picture_state, 0);
            EXPECT_TRUE(shows_panel());
            continue;
        }
        SDL_Surface* shown = shown_surface();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->w, c.shown_w);
        EXPECT_EQ(shown->h, c.shown_h);
        EXPECT_TRUE(box_shows(shown, c.shown_w, std::min(c.shown_h, 150)));
    }
}

// With a playlist loaded, show_picture() lists the directory of the track by itself, so no
// list_pictures() call appears here.
TEST_F(Pictures, PlaylistTracksUseThePicturesOfTheirOwnDirectory) {
    place("", {"kind of blue.jpg", SMALL});
    make_dir("album");
    // The same name in both directories but another size: 120 means the track's directory was
    // used, 15 the working directory.
    place("album", {"kind of blue.jpg", MEDIUM});
    std::string absolute = dir + "/album/t.mp3";
    state.playlist_loaded = 1;
    struct Case {
        std::string track;
        int width;
    } cases[] = {
        {absolute, 120},
        {"album/t.mp3", 120},                   // relative to the working directory
        {"/vesperon-no-such-dir/t.mp3", 15},    // not enterable: the working directory's pictures
    };
    for (const Case& c : cases) {
        play(c.track.c_str(), "Song", "Kind of Blue");
        show_picture();
        ASSERT_NE(state.picture, nullptr) << c.track;
        EXPECT_EQ(state.picture->w, c.width) << c.track;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // The directory change made for the listing has to be undone each time, also after a
        // directory that cannot be entered; relative playlist entries depend on it.
        EXPECT_EQ(std::string(cwd), dir) << c.track;
    }
}

TEST_F(Pictures, PlaylistTrackInTheRootListsTheRootsPictures) {
    // What the root holds depends on the machine, so the expected number is counted here.
    int root_pictures = 0;
    DIR* root = opendir("/");
    ASSERT_NE(root, nullptr);
    while (const dirent* e = readdir(root)) root_pictures += strstr(e->d_name, ".jpg") != nullptr;
    closedir(root);
    place("", {"kind of blue.jpg", SMALL});  // must not be listed
    state.playlist_loaded = 1;
    // The only slash is the leading one, so the directory part must come out as "/" and not as
    // nothing.
    play("/t.mp3", "Song", "Kind of Blue");
    show_picture();
    EXPECT_EQ(state.picture_count, root_pictures);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), dir);
}

TEST_F(Pictures, PlaylistTrackWithoutDirectoryKeepsThePreviousChoice) {
    place("", {"cover.jpg", MEDIUM});
    state.playlist_loaded = 1;
    play((dir + "/a.mp3").c_str());
    show_picture();
    ASSERT_EQ(state.picture_state, 1);
    // Kept to show below that the surface itself survives, not just an equal picture.
    SDL_Surface* kept = state.picture;

    play("b.mp3");
    scribble_box();
    show_picture();  // nothing chosen, nothing drawn
    EXPECT_EQ(pixel(50, 50), 0x010203u);
    EXPECT_EQ(state.picture_state, 1);
    EXPECT_EQ(state.picture, kept);
    show_picture();  // later calls draw the previous choice
    EXPECT_TRUE(box_shows(state.picture, 120, 90));
}
}  // namespace

namespace {
// Runs the same checks through the main loop, where a button press, the scan and the track start
// supply what play() and list_pictures() supply above.
class PicturesInTheLoop : public Pictures {
protected:
    // One press followed by one pass of the loop, in which the button takes effect.
    void press_and_pass(int button) {
        press(button);
        pass();
    }

    // From the list of the working directory, B on the directory `name`.
    void enter(const char* name) {
        // Stays -1 when the name is not listed, which the ASSERT below reports. That ASSERT leaves
        // only this helper, before any button is pressed.
        state.dir_cursor = -1;
        for (int i = 0; i < state.dir_count; ++i)
            if (strcmp(state.dir_names.at(i), name) == 0) state.dir_cursor = i;
        ASSERT_GE(state.dir_cursor, 0) << name;
        press_and_pass(BUTTON_B);
    }

    // B on the first file of the list.
    void play_first_file() {
        // A cursor equal to the number of directories has moved past them into the file part of
        // the list.
        state.dir_cursor = state.dir_count;
        state.file_cursor = 0;
        press_and_pass(BUTTON_B);
    }
};

// In the second case both tracks have the same text and the same place in the list, so neither can
// reveal the change of folder. The picture has to change all the same.
TEST_F(PicturesInTheLoop, EachFolderShowsItsOwnPictureForTheTrackInTheSameSlot) {
    struct Case {
        const char* what;
        const char* first_track;
        const char* second_track;
    } cases[] = {
        {"other names", "one.wav", "two.wav"},
        {"the same name", "01.wav", "01.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string top = std::string("top ") + c.first_track;
        make_dir(top);
        make_dir(top + "/first");
        make_dir(top + "/second");
        copy_fixture("loop_three_seconds.wav", top + "/first/" + c.first_track);
        copy_fixture("loop_three_seconds.wav", top + "/second/" + c.second_track);
        place(top + "/first", {"first.jpg", MEDIUM});  // the only picture: shown for every track
        place(top + "/second", {"second.jpg", SMALL});
        ASSERT_EQ(chdir(top.c_str()), 0);
        // Called after the chdir, so that the loop starts in the directory holding both folders.
        start_loop();
        state.screen_view = 2;

        struct Folder {
            const char* name;
            const char* track;
            int width, height;  // of its picture
        } folders[] = {{"first", c.first_track, 120, 90}, {"second", c.second_track, 15, 15}};
        for (const Folder& f : folders) {
            // True for every folder but the first: the second is reached by going up and then down
            // again.
            if (&f != folders) enter("..");
            enter(f.name);
            play_first_file();
            ASSERT_STREQ(state.track_path, f.track);
            ASSERT_EQ(state.picture_state, 1);
            EXPECT_EQ(state.picture->w, f.width);
            EXPECT_TRUE(box_shows(state.picture, f.width, f.height));
        }
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
}

TEST_F(PicturesInTheLoop, TheCoverInsideTheTrackIsShownInBothPictureViews) {
    copy_fixture("id3v24_utf8_cover.mp3", "song.mp3");
    copy_fixture("loop_three_seconds.wav", "plain.wav");
    // The expected cover, decoded from the separate picture file with the box width of 150. It
    // belongs to this test and is freed at the end.
    SDL_Surface* front = decode_picture_file(fixture_path("picture_120x90.jpg").c_str(), 150);
    ASSERT_NE(front, nullptr);
    start_loop();
    for (int view : {2, 1}) {
        SCOPED_TRACE(view);
        state.screen_view = view;
        // The track with the cover plays first, so the panel after "plain.wav" shows that the
        // cover was dropped.
        for (const char* track : {"song.mp3", "plain.wav"}) {
            state.dir_cursor = state.dir_count;
            // The order of the list is not assumed: with two files, the wanted one is at 1 when it
            // is not at 0.
            state.file_cursor = strcmp(state.music_files.at(0), track) == 0 ? 0 : 1;
            press_and_pass(BUTTON_B);
            ASSERT_STREQ(state.track_path, track);
        }
        EXPECT_TRUE(shows_panel()) << "a track without a cover";
        // Switches between entries 0 and 1, back to the track with the cover.
        state.file_cursor = 1 - state.file_cursor;
        press_and_pass(BUTTON_B);
        ASSERT_STREQ(state.track_path, "song.mp3");
        EXPECT_TRUE(box_shows(front, 120, 90)) << "the front cover inside the file";
    }
    SDL_FreeSurface(front);
}

// The old cover must be released by the track change itself, since a view without a box does not
// draw a picture that could replace it.
TEST_F(PicturesInTheLoop, ACoverIsLetGoWhenItsTrackGivesWayInAViewWithoutPictures) {
    copy_fixture("id3v24_utf8_cover.mp3", "song.mp3");
    copy_fixture("loop_three_seconds.wav", "plain.wav");
    start_loop();
    state.screen_view = 2;
    auto play_track = [&](const char* track) {
        state.dir_cursor = state.dir_count;
        state.file_cursor = strcmp(state.music_files.at(0), track) == 0 ? 0 : 1;
        press_and_pass(BUTTON_B);
        ASSERT_STREQ(state.track_path, track);
    };
    play_track("song.mp3");
    ASSERT_NE(state.picture, nullptr);
    state.screen_view = 0;  // FILE LIST: no picture box is drawn
    play_track("plain.wav");
    // Both surfaces are checked, because a zoomed copy left behind could be drawn just as well.
    EXPECT_EQ(state.picture, nullptr);
    EXPECT_EQ(state.picture_scaled, nullptr);
    state.screen_view = 2;
    // Back in a picture view, the redraw has to find that the current track has no cover.
    draw_main_screen();
    EXPECT_TRUE(shows_panel()) << "the cover of the track before";
}
}  // namespace
