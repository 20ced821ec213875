// What a played track shows in the window: its length, bit rate and genre in the bottom panel
// and the song information view, the progress knob and the title, each region drawn the same
// way by every path that draws it. Driven through the main loop; the frames compared are the
// ones handed to the window.
#include <SDL/SDL.h>
#include <SDL/SDL_ttf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/startup.h"
#include "playback/engine/music.h"
#include "screen/main_screen.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"

namespace {
// A WAV header for 8 kHz mono 8-bit sound of `seconds`, the sound itself a hole in the file: a
// track of hours that takes no room.
void write_long_wav(const std::string& path, uint32_t seconds) {
    const uint32_t data = seconds * 8000;
    auto le = [](uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const std::string header = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                               le(8000, 4) + le(8000, 4) + le(1, 2) + le(8, 2) + "data" + le(data, 4);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(header.size()) + data), 0);
    close(fd);
}
}  // namespace

class TrackPanel : public PlayerTest {
protected:
    // Runs a shell command in the test's directory (the media tools make files there).
    void shell(const std::string& command) {
        ASSERT_EQ(system(("cd '" + dir + "' && " + command).c_str()), 0) << command;
    }

    // The main loop started in the test's directory; B on the file `name`, as a user plays it.
    void play(const std::string& name, int view) {
        start_loop();
        state.screen_view = view;
        state.dir_cursor = state.dir_count;
        state.file_cursor = 0;
        while (state.file_cursor < state.music_count && name != state.music_files.at(state.file_cursor))
            ++state.file_cursor;
        ASSERT_LT(state.file_cursor, state.music_count) << name;
        press(BUTTON_B);
        pass();
        ASSERT_TRUE(music_playing()) << name;
    }

    void next_case() {
        TearDown();
        SetUp();
    }

    // The song information's row at `y` as shown, from x 153: its label and `value` (drawn by
    // `draw_value`), rows y + 1 to y + 9, which the rows above and below leave alone.
    bool view_row_shows(int y, const char* label, const std::function<void()>& draw_value) {
        return shown.region_matches(153, y + 1, 167, 9, [&] {
            if (label) draw_expected({label, 153, y, 11, text_colour_rgb()});
            draw_value();
        });
    }

    ShownFrame shown;
};

// From 100 minutes on the length box and the view show hours, minutes and seconds (the hours
// alone where those do not fit the box); below, minutes and seconds at their places.
TEST_F(TrackPanel, LongTracksShowTheirLengthLegibly) {
    struct Case {
        uint32_t seconds;
        const char* box;  // null: minutes and seconds at their places
        int box_x;
        const char* view;
    } cases[] = {
        {5999, nullptr, 0, nullptr},
        {6000, "1:40:00", 254, "1:40:00"},
        {7384, "2:03:04", 254, "2:03:04"},
        {36000, "10:00:00", 254, "10:00:00"},
        {360000, "100:00:00", 252, "100:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        write_long_wav(path("long.wav"), c.seconds);
        play("long.wav", 1);
        ASSERT_EQ(state.track_length, static_cast<int>(c.seconds));
        const Rgb t = text_colour_rgb(), v = list_colour_rgb();
        EXPECT_TRUE(shown.region_matches(248, 170, 36, 8, [&] {
            if (c.box) {
                draw_text_7(state.screen, c.box, c.box_x, 171, t.r, t.g, t.b);
            } else {
                draw_expected({"99", 254, 171, 7, t});
                draw_expected({":", 260, 171, 7, t});
                draw_expected({"59", 264, 171, 7, t});
            }
        })) << "the length box";
        EXPECT_TRUE(view_row_shows(65, "Track Length :", [&] {
            reopen_font(9);
            if (c.view) {
                draw_expected({c.view, 233, 67, 0, v});
            } else {
                draw_expected({"99", 233, 67, 0, v});
                draw_expected({":", 244, 67, 0, v});
                draw_expected({"59", 247, 67, 0, v});
            }
        })) << "the song information";
        next_case();
    }
}

// Lengths beyond what even hours, minutes and seconds fit in show the hours alone.
TEST_F(TrackPanel, LengthOfThousandsOfHoursShowsItsHours) {
    start_program_for_test();
    struct Case {
        int seconds, room;
        const char* text;
    } cases[] = {{6000, 36, "1:40:00"}, {3600000, 36, "1000:00:00"}, {36000000, 36, "10000h"}, {36000, 20, "10h"}};
    for (const Case& c : cases) {
        char text[LONG_LENGTH_TEXT];
        long_length_text(c.seconds, state.font_7, c.room, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

// The bit rate of a constant-rate stream is shown as its number, whether an Info header (as
// FFmpeg and LAME write) leads it or none does; a Xing header, or frames whose rates differ,
// show "VBR".
TEST_F(TrackPanel, BitRateOfConstantAndVariableStreams) {
    struct Case {
        const char* make;
        const char* shown;
    } cases[] = {
        {"ffmpeg -nostdin -v error -i t.wav -c:a libmp3lame -b:a 128k s.mp3", "128"},
        {"lame --quiet -b 128 t.wav s.mp3", "128"},
        {"lame --quiet -t -b 96 t.wav s.mp3", "96"},
        {"ffmpeg -nostdin -v error -i t.wav -c:a libmp3lame -q:a 2 s.mp3", "VBR"},
        {"lame --quiet -t -V 4 t.wav s.mp3", "VBR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        shell("sox -n -r 44100 -c 2 -b 16 t.wav synth 3 sine 440 vol 0.3 && " + std::string(c.make));
        play("s.mp3", 1);
        const Rgb t = text_colour_rgb(), v = list_colour_rgb();
        EXPECT_TRUE(shown.region_matches(0, 208, 47, 13, [&] {
            reopen_font(10);
            draw_expected({c.shown, 6, 209, 0, t});
        })) << "the kbps box";
        EXPECT_TRUE(view_row_shows(135, "Kbps :", [&] { draw_expected({c.shown, 188, 135, 11, v}); }))
            << "the song information";
        next_case();
    }
}

// A genre given as a text is shown as that text; a number, or a number before a name, as the
// table's name; from ID3v2, Vorbis comments and iTunes tags alike.
TEST_F(TrackPanel, GenresShowTheirText) {
    struct Case {
        const char* file;
        const char* genre;
        const char* shown;
    } cases[] = {
        {"g.mp3", "Post-Rock", "Post-Rock"}, {"g.mp3", "(17)", "Rock"}, {"g.mp3", "(17)Rock", "Rock"},
        {"g.mp3", "17", "Rock"},             {"g.ogg", "Post-Rock", "Post-Rock"}, {"g.m4a", "Synthpop", "Synthpop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.genre);
        shell("sox -n -r 44100 -c 1 -b 16 t.wav synth 3 sine 440 vol 0.3 && ffmpeg -nostdin -v error -i t.wav "
              "-metadata title=Song -metadata 'genre=" +
              std::string(c.genre) + "' " + c.file);
        play(c.file, 1);
        const Rgb v = list_colour_rgb();
        EXPECT_TRUE(view_row_shows(125, "Genre :", [&] { draw_expected({c.shown, 194, 125, 11, v}); }));
        next_case();
    }
}

// The knob at the end of the track and past it, drawn by the clock's second and by the main
// screen's redraw alike: at 100 % at x 227, from 101 % to 130 % nowhere, above that at 0 %.
// (The bar is compared up to the length box.)
TEST_F(TrackPanel, KnobAtAndPastTheEndIsTheSameInEveryDrawing) {
    struct Case {
        int position;  // after the second that the clock counts
        int knob_x;    // -1: none
    } cases[] = {{50, 127}, {100, 227}, {101, -1}, {110, -1}, {130, -1}, {131, 27}};
    write_long_wav(path("long.wav"), 100);
    make_dir("sub");
    play("long.wav", 0);
    ASSERT_EQ(state.track_length, 100);
    auto bar = [](int knob_x) {
        if (knob_x >= 0) draw_sprite(sprite::progress_knob, knob_x, 172);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        state.position = c.position - 1;
        advance_ms(1000);
        pass();
        ASSERT_EQ(state.position, c.position);
        EXPECT_TRUE(shown.region_matches(27, 172, 227, 7, [&] { bar(c.knob_x); })) << "the clock's second";
        // UP and DOWN move the cursor between the folder and the file: two redraws.
        press(BUTTON_UP);
        pass();
        EXPECT_TRUE(shown.region_matches(27, 172, 227, 7, [&] { bar(c.knob_x); })) << "the main screen";
        press(BUTTON_DOWN);
        pass();
    }
}

// A title of more than 255 characters is cut after its 255th, the same in the panel after the
// start and after a redraw of the whole screen (a skin loaded), and in the view.
TEST_F(TrackPanel, LongTitleIsCutTheSameByEveryDrawing) {
    std::string title;
    for (int i = 0; title.size() < 300; ++i) title += "W" + std::to_string(i % 10);
    const std::string cut = title.substr(0, 255);
    shell("sox -n -r 44100 -c 1 -b 16 t.wav synth 3 sine 440 vol 0.3 && ffmpeg -nostdin -v error -i t.wav "
          "-id3v2_version 3 -metadata title=" +
          title + " s.mp3");
    start_program_for_test();
    write_file("look.skin", read_file(builtin_skin_path()));
    play("s.mp3", 1);
    EXPECT_EQ(std::string(state.tag_title), cut);
    const Rgb t = text_colour_rgb();
    auto panel = [&] {
        reopen_font(18);
        draw_expected({cut.c_str(), 88, 191, 0, t});
    };

    EXPECT_TRUE(shown.region_matches(88, 186, 228, 22, panel)) << "after the start";
    EXPECT_TRUE(view_row_shows(45, nullptr, [&] { draw_expected({cut.c_str(), 154, 45, 11, list_colour_rgb()}); }))
        << "in the view";
    for (int b : {BUTTON_SELECT, BUTTON_A, BUTTON_X}) {
        press(b);
        pass();
    }
    ASSERT_EQ(state.screen_mode, MODE_PICKER);
    state.picker_cursor = 0;
    press(BUTTON_B);
    pass();
    EXPECT_TRUE(shown.region_matches(88, 186, 228, 22, panel)) << "after the skin's redraw";
}
