/*
 * Runs the player's main loop inside the test process and checks what a start, a button press, a
 * passing second or the end of a track leaves behind. A test first lays its tracks, and where
 * needed a memory file and a playlist, in the fixture's working directory, because the start reads
 * them. It then sets fields of the shared `state` or queues presses, lets pass() act on them, and
 * checks `state` and the pixels of state.screen. Time moves in two ways: advance_ms drives the
 * clock, while the end of a track comes in real time and is waited for with a bound. The test of
 * the unreadable directory forks, since its process gives up root rights.
 */
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "core/startup.h"
#include "device/registers.h"
#include "playback/engine/music.h"
#include "screen/skin.h"
#include "screen/text.h"
#include "tests/harness.h"
#include "tests/screen_checks.h"
#include "tests/unprivileged.h"

namespace {
// Copies the surface as it is now, so that later passes cannot change the copy. The size is pitch
// times height, so bytes that pad a row are compared too.
std::vector<uint8_t> screen_bytes() {
    SDL_Surface* s = state.screen;
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels);
    return std::vector<uint8_t>(p, p + s->pitch * s->h);
}
}  // namespace

class MainLoop : public PlayerTest {
protected:
    // A memory file naming `track` in the working directory, with its ok marker.
    void remember(const std::string& track, const std::string& skin, const std::string& cpu_token) {
        // The file is one value to a line and the order matters. char(120) is the letter x on a
        // line of its own, and the three "no" lines after the skin are the ones remember_playlist
        // replaces.
        std::string m = dir + "\n" + track + "\nno\n" + std::string(1, char(120)) + "\n" + skin +
                        "\nno\nno\nno\none\n" + cpu_token + "\nfil\ntraaaalala";
        write_file("memory.vesp", m);
        write_file("ok.vesp", "");
    }

    // Turns the remembered state into playlist mode with `list`, a playlist of the working
    // directory.
    void remember_playlist(const std::string& list) {
        std::string m = read_file("memory.vesp");
        const std::string no_playlist = "\nno\nno\nno\n";
        // The lone "no" after the track is followed by the x line, so the first run of three is
        // the one after the skin.
        size_t at = m.find(no_playlist);
        ASSERT_NE(at, std::string::npos);
        // Three lines give way to three others, yes, the directory and the list's name, so the
        // lines after them keep their numbers.
        write_file("memory.vesp", m.replace(at, no_playlist.size(), "\nyes\n" + dir + "\n" + list + "\n"));
    }

    // Both tracks are in place before the start, which counts them. A dir_cursor equal to
    // dir_count stands past the last directory, so the selection is on the files and B plays a.wav
    // at file_cursor 0.
    void start_with_tracks(const char* fixture) {
        copy_fixture(fixture, "a.wav");
        copy_fixture(fixture, "b.wav");
        start_loop();
        ASSERT_EQ(state.music_count, 2);
        state.dir_cursor = state.dir_count;
        state.file_cursor = 0;
    }

    // F_OK asks for existence alone; the file's permissions play no part.
    bool exists(const std::string& name) const { return access(path(name).c_str(), F_OK) == 0; }

    // Packs the colour as 0xRRGGBB, the form pixel() returns, and counts exact matches. The
    // blended edges of smoothed glyphs do not match, which is why callers ask for a handful of
    // pixels and not for a glyph's full area.
    int count_colour(int x, int y, int w, int h, Rgb c) const {
        uint32_t want = (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b);
        int n = 0;
        for (int dy = 0; dy < h; ++dy)
            for (int dx = 0; dx < w; ++dx)
                if (pixel(x + dx, y + dy) == want) ++n;
        return n;
    }
};

TEST_F(MainLoop, StartOpensAudioAndDrawsTheMainScreen) {
    copy_fixture("loop_one_second.wav", "a.wav");
    start_loop();

    int freq = 0, channels = 0;
    Uint16 format = 0;
    // Mix_QuerySpec returns how many times the device has been opened: 0 would mean no audio, 2 a
    // second open without a close.
    ASSERT_EQ(Mix_QuerySpec(&freq, &format, &channels), 1);
    EXPECT_EQ(freq, 44100);
    EXPECT_EQ(format, AUDIO_S16LSB);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(music_volume(-1), 120);

    EXPECT_STREQ(state.default_skin_path, state.loaded_skin_path);
    EXPECT_EQ(state.music_count, 1);
    // `playing` is 1 even though no track has started; clock_stopped is what marks the idle player
    // here.
    EXPECT_EQ(state.playing, 1);
    EXPECT_EQ(state.music_finished, 0);
    EXPECT_EQ(state.clock_stopped, 1) << "without the ok marker nothing plays";
    EXPECT_TRUE(shows_sprite(sprite::icon_up, 4, 20)) << "the list is drawn";
    EXPECT_GT(changed_pixels(248, 0, 60, 9), 0) << "the volume is drawn";
}

// Without an audio device (a driver that cannot start, or one that cannot open) the player
// says so once and plays on the silent driver: a WAV runs its length and gives way to an Ogg,
// as with a sound card.
TEST_F(MainLoop, WithoutAnAudioDeviceEveryTrackStillPlaysSilently) {
    // The first driver name is unknown to SDL, so starting audio fails. The second driver exists,
    // but its output file lies in a directory that does not, so opening the device fails.
    struct Case {
        const char* driver;
        const char* disk_file;
    } cases[] = {{"nosuchdriver", ""}, {"disk", "/nonexistent/audio.raw"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // Google Test sets the fixture up once per test, so a loop over cases renews it by hand.
        // The driver is set after that and before start_loop, as SDL reads these variables when
        // audio starts and opens.
        TearDown();
        SetUp();
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        setenv("SDL_DISKAUDIOFILE", c.disk_file, 1);
        copy_fixture("loop_one_second.wav", "a.wav");
        copy_fixture("tone_eight_seconds.ogg", "b.ogg");

        fflush(stderr);
        // Descriptor 2 itself is redirected, so whatever the process writes to it lands in the
        // file. The duplicate is kept to put the old target back once the start and the first pass
        // are over.
        int saved = dup(2);
        int errors = open(path("errors").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(errors, 0);
        dup2(errors, 2);
        start_loop();
        hold_audio();
        state.dir_cursor = state.dir_count;
        press(BUTTON_B);
        pass();
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
        close(errors);
        unsetenv("SDL_DISKAUDIOFILE");

        std::string said = read_file("errors"), line = "no audio device";
        EXPECT_NE(said.find(line), std::string::npos) << said;
        // Equal first and last positions mean one occurrence. Two misses would compare equal as
        // well, which is why the line is looked for on its own first.
        EXPECT_EQ(said.find(line), said.rfind(line)) << "said once: " << said;
        EXPECT_NE(said.find("goes on without sound"), std::string::npos) << said;
        EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 1);
        EXPECT_STREQ(state.track_path, "a.wav");
        EXPECT_TRUE(music_playing());
        release_audio();
        // Sleeps at most 250 times 20 ms, five seconds for a one-second track. No pass runs
        // meanwhile, because a pass would consume the flag before it is checked.
        for (int waited = 0; state.music_finished == 0 && waited < 5000; waited += 20) SDL_Delay(20);
        ASSERT_EQ(state.music_finished, 1) << "the WAV ends after its second";
        pass();
        EXPECT_STREQ(state.track_path, "b.ogg");
        EXPECT_TRUE(music_playing());
    }
}

TEST_F(MainLoop, StartResumesTheRememberedTrackAndSetsTheClockOfTheSetting) {
    copy_fixture("loop_three_seconds.wav", "a.wav");
    copy_fixture("loop_three_seconds.wav", "b.wav");
    remember("b.wav", "/nonexistent/none.skin", "115");
    start_loop();

    EXPECT_STREQ(state.track_path, "b.wav");
    EXPECT_TRUE(music_playing());
    EXPECT_EQ(state.dir_cursor, state.dir_count);
    EXPECT_FALSE(exists("ok.vesp")) << "the marker is taken away at start";
    ASSERT_NE(state.skin, nullptr) << "an unloadable sheet gives way to the built-in one";
    EXPECT_EQ(state.skin->w, SHEET_W);
    EXPECT_NE(state.text_colour, nullptr);
    EXPECT_STREQ(state.default_skin_path, "/nonexistent/none.skin");
    // The read is volatile because the window stands for a hardware register, whose value the
    // compiler must not assume. It has to hold what pll_value gives for the remembered 115.
    uint16_t pll = *reinterpret_cast<volatile uint16_t*>(register_window() + REG_PLL);
    EXPECT_EQ(pll, pll_value(115));

    // The marker comes back once the clock passes one second.
    advance_ms(1100);
    pass();
    // 1100 ms bring the clock to one second but not past it, so the marker is still missing; the
    // next 1000 make 2100 ms in all and it appears.
    EXPECT_FALSE(exists("ok.vesp"));
    advance_ms(1000);
    pass();
    EXPECT_TRUE(exists("ok.vesp"));
}

// After a resume at start the list's cursor stands on the resumed track, and the end of that
// track starts the entry after it, in a folder and in a playlist alike.
TEST_F(MainLoop, AfterAResumeTheEntryAfterTheResumedTrackFollows) {
    struct Case {
        const char* what;
        const char* playlist;  // the playlist's bytes, or null for the folder's own list
        const char* track;     // remembered
        int cursor;            // where the list stands after the start
        const char* next;      // what the end of the resumed track starts
    };
    // In the playlist c, a, b the remembered a.wav is entry 1, so b.wav at entry 2 follows. The
    // last song of the folder, entry 2 of three, wraps round to a.wav. A track missing from its
    // playlist leaves the cursor at 0, and entry 1 follows.
    const Case cases[] = {
        {"the middle song of a folder", nullptr, "b.wav", 1, "c.wav"},
        {"the last song of a folder", nullptr, "c.wav", 2, "a.wav"},
        {"a playlist entry", "##EXTM3U:\n#EXTINF:\nc.wav\r\n#EXTINF:\na.wav\r\n#EXTINF:\nb.wav\r\n", "a.wav", 1, "b.wav"},
        {"a track the playlist no longer holds", "##EXTM3U:\n#EXTINF:\na.wav\r\n#EXTINF:\nc.wav\r\n", "b.wav", 0,
         "c.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) copy_fixture("loop_one_second.wav", name);
        remember(c.track, "/tmp/layout.skin", "140");
        if (c.playlist) {
            write_file("list.m3u", c.playlist);
            remember_playlist("list.m3u");
        }
        start_loop();
        pass();
        ASSERT_STREQ(state.track_path, c.track);
        EXPECT_EQ(state.file_cursor, c.cursor);
        // The counter and the selected first line of the list say so.
        const int count = state.music_count;
        // The cursor counts from 0 and the counter from 1: cursor 1 in a list of three reads
        // "2/3".
        const std::string counter = std::to_string(c.cursor + 1) + "/" + std::to_string(count);
        const Rgb text = text_colour_rgb();
        EXPECT_TRUE(region_matches(210, 9, 110, 9, [&] { draw_text_9(state.screen, counter.c_str(), 248, 7, text.r, text.g, text.b); }));
        // The list is drawn from the cursor on, so the selected entry is the top line, in red.
        const std::string selected = state.music_files.at(c.cursor);
        EXPECT_TRUE(region_matches(0, 17, 320, 14, [&] { draw_text_14(state.screen, selected.c_str(), 4, 18, RED.r, RED.g, RED.b); }));

        // The second-long track ends in real time; the loop goes on meanwhile, as it does.
        for (uint32_t start = SDL_GetTicks(); strcmp(state.track_path, c.track) == 0 && SDL_GetTicks() - start < 10000;
             SDL_Delay(5))
            pass();
        EXPECT_STREQ(state.track_path, c.next);
        EXPECT_STREQ(state.music_files.at(state.file_cursor), c.next);
        // The next case needs an empty directory and a fresh state. After the last case this
        // leaves a fixture that is set up, as the framework's own TearDown expects.
        TearDown();
        SetUp();
    }
}

TEST_F(MainLoop, KeyboardKeysHaveNoEffect) {
    start_with_tracks("loop_one_second.wav");
    // One pass lets the screen settle first, so that the picture taken next differs later only if
    // a key had an effect.
    pass();
    std::vector<uint8_t> before = screen_bytes();
    int mode = state.screen_mode, dir_cursor = state.dir_cursor, volume = state.volume;

    for (SDLKey key : {SDLK_ESCAPE, SDLK_SPACE, SDLK_F1}) {
        // SDL_PushEvent copies the event into the queue, so the same variable can be turned into
        // the matching release and pushed again.
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
        e.type = e.key.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    pass(3);
    EXPECT_EQ(screen_bytes(), before);
    EXPECT_EQ(state.screen_mode, mode);
    EXPECT_EQ(state.dir_cursor, dir_cursor);
    EXPECT_EQ(state.volume, volume);
    // No track was started, so the path still holds the idle "x"; a key that acted as a play
    // button would have replaced it.
    EXPECT_STREQ(state.track_path, "x");
}

TEST_F(MainLoop, TrackEndingWhileAMenuIsOpenStartsTheNextAtTheNextPass) {
    start_with_tracks("loop_one_second.wav");
    // The next track may already be playing on from the end of the first when the end is seen.
    copy_fixture("loop_three_seconds.wav", "b.wav");
    press(BUTTON_B);
    pass();
    ASSERT_STREQ(state.track_path, "a.wav");
    press(BUTTON_SELECT);
    pass();
    ASSERT_EQ(state.screen_mode, MODE_OPTIONS);

    // The dummy audio driver plays in real time: wait for the hook (bounded).
    for (int waited = 0; state.music_finished == 0 && waited < 5000; waited += 20) SDL_Delay(20);
    ASSERT_EQ(state.music_finished, 1) << "the end-of-music hook is registered";
    hold_audio();
    EXPECT_STREQ(state.track_path, "a.wav") << "nothing advances before the next pass";

    pass();
    EXPECT_STREQ(state.track_path, "b.wav");
    EXPECT_EQ(state.file_cursor, 1);
    // The pass that starts the next track also clears the flag; left at 1, it would make the
    // following pass skip on again.
    EXPECT_EQ(state.music_finished, 0);
    EXPECT_EQ(state.screen_mode, MODE_OPTIONS);
    EXPECT_TRUE(music_playing());
}

TEST_F(MainLoop, ClockStandsStillWhileNothingPlays) {
    start_with_tracks("loop_three_seconds.wav");
    ASSERT_EQ(state.clock_stopped, 1);
    // These are set to values other than zero so that a clock tick that counted one of them down
    // or reset it would show.
    state.lcd_countdown = 2;
    state.unlock_step = 4;
    state.skip_presses = 2;
    pass();
    std::vector<uint8_t> before = screen_bytes();

    // Five seconds go by in steps of one, each with its own pass, so a clock that ran would have
    // reached 5.
    for (int i = 0; i < 5; ++i) {
        advance_ms(1000);
        pass();
    }
    EXPECT_EQ(state.sec_units, 0);
    EXPECT_EQ(state.position, 0);
    EXPECT_EQ(state.lcd_countdown, 2);
    EXPECT_EQ(state.unlock_timer, 0);
    EXPECT_EQ(state.skip_presses, 2);
    EXPECT_EQ(screen_bytes(), before) << "a pass without a second, a press or a timer draws nothing";

    // The same passes while a track plays move the clock.
    state.lcd_countdown = 0;
    // With the countdown and the unlock step back at zero, the second that follows acts on the
    // track's clock alone.
    state.unlock_step = 0;
    press(BUTTON_B);
    pass();
    advance_ms(1000);
    pass();
    EXPECT_EQ(state.sec_units, 1);
    EXPECT_EQ(state.position, 1);
    EXPECT_TRUE(shows_sprite(sprite::digit(1), 68, 193));
}

TEST_F(MainLoop, VolumeKeysWorkInEveryMode) {
    start_loop();
    // The mode is forced into the state without opening its menu. Volume restarts from 100 in each
    // round, so one up and one down give 110 and then 100 whatever the round before did.
    for (int mode : {MODE_BROWSER, MODE_OPTIONS, MODE_PICKER, MODE_CONFIRM_DELETE, MODE_LOCKED, MODE_PLAYER_OPTIONS,
                     MODE_PLAYLIST_NAME, MODE_PLAYLIST_EDITOR, MODE_SEARCH_ENTRY}) {
        state.screen_mode = mode;
        state.volume = 100;
        press(BUTTON_VOL_UP);
        pass();
        EXPECT_EQ(state.volume, 110) << "mode " << mode;
        press(BUTTON_VOL_DOWN);
        pass();
        EXPECT_EQ(state.volume, 100) << "mode " << mode;
        EXPECT_EQ(state.screen_mode, mode);
    }
}

TEST_F(MainLoop, RebuildDrawsTheWholeScreenFromTheState) {
    start_loop();
    copy_text(state.tag_title, "Title");
    copy_text(state.tag_artist, "Artist");
    copy_text(state.tag_album, "Album");
    copy_text(state.bitrate_label, "VBR");
    state.shuffle = 1;
    state.playing = 0;
    // With the screen black, whatever the checks find must have been drawn by the rebuild, not
    // left over from the start.
    SDL_FillRect(state.screen, nullptr, SDL_MapRGB(state.screen->format, 0, 0, 0));

    rebuild_main_screen();
    Rgb text = text_colour_rgb();
    // The rebuild restores the list's background but writes no entries, so a caller that wants the
    // list has to draw it afterwards.
    EXPECT_TRUE(shows_background(0, 17, 320, 150)) << "the list is left to draw_main_screen";
    EXPECT_TRUE(shows_sprite(sprite::icon_pause, 3, 193));
    EXPECT_TRUE(shows_sprite(sprite::shuffle_lamp, 65, 221));
    EXPECT_GT(count_colour(88, 191, 60, 22, text), 10) << "title";
    EXPECT_GT(count_colour(209, 214, 40, 13, text), 5) << "artist";
    EXPECT_GT(count_colour(209, 228, 40, 12, text), 2) << "album";
    EXPECT_GT(count_colour(6, 209, 30, 13, text), 3) << "bit rate";
    EXPECT_GT(count_colour(48, 209, 20, 13, text), 3) << "44";
    EXPECT_GT(changed_pixels(248, 0, 60, 9), 0) << "volume";
}

TEST_F(MainLoop, RebuildKeepsTheClockAndLampsOfAPausedOrStoppedPlayer) {
    start_loop();
    struct Case {
        int playing, stopped, clock_stopped;
        SheetRect icon;
    } cases[] = {{0, 0, 1, sprite::icon_pause}, {1, 1, 1, sprite::icon_stop}, {1, 0, 0, sprite::icon_play}};
    for (const Case& c : cases) {
        state.playing = c.playing;
        state.stopped = c.stopped;
        state.clock_stopped = c.clock_stopped;
        state.repeat_track = 1;
        state.min_units = 3;
        state.sec_tens = 0;
        state.sec_units = 7;
        rebuild_main_screen();
        EXPECT_TRUE(shows_sprite(c.icon, 3, 193)) << c.playing << c.stopped;
        EXPECT_TRUE(shows_sprite(sprite::digit(3), 39, 193));
        EXPECT_TRUE(shows_sprite(sprite::digit(7), 68, 193));
        EXPECT_TRUE(shows_sprite(sprite::repeat_lamp, 172, 214));
    }
}

// Root reads every directory: the child gives that right up so the directory's bits hold.
TEST_F(MainLoop, AnUnreadableRememberedDirectoryGivesWayToTheProgramsOwn) {
    make_dir("locked");
    copy_fixture("loop_one_second.wav", "here.wav");
    remember("here.wav", "/tmp/layout.skin", "140");
    std::string m = read_file("memory.vesp");
    // The memory file begins with the directory, so cutting dir.size() characters removes exactly
    // that name and the locked one takes its place; the newline and the rest stay.
    write_file("memory.vesp", path("locked") + m.substr(dir.size()));
    // The child goes on as a user who does not own these files, so the directory and the memory
    // file are opened to others before the fork.
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    ASSERT_EQ(chmod(path("locked").c_str(), 0311), 0);  // enterable, not readable
    ASSERT_EQ(chmod(path("memory.vesp").c_str(), 0666), 0);
    // Lives in the parent until the test returns, which is after waitpid, so it covers the child's
    // whole run.
    SecondUserAssetsTakenAway assets;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The second user's assets go to a /tmp of the child's own, where the machine allows it.
        private_tmp(dir);
        // Exit code 2 means that the rights could not be dropped or the program not started, 3
        // that the player came up in the wrong state. An ordinary assertion would be recorded in
        // the child and lost to the parent.
        if (!drop_root_rights() || !start_program()) _exit(2);
        main_loop_start();
        char cwd[512];
        bool home = getcwd(cwd, sizeof cwd) && dir == cwd;
        bool idle = state.clock_stopped == 1 && !state.music;
        // _exit skips destructors and exit handlers, so the child does not tear down the fixture
        // it shares with the waiting parent.
        _exit(home && idle && state.music_count == 1 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit code, so this is settled before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The user left the player with a playlist loaded, and the playlist is gone since.
TEST_F(MainLoop, ARememberedPlaylistThatIsGoneStartsOutsidePlaylistMode) {
    copy_fixture("loop_three_seconds.wav", "a.wav");
    copy_fixture("loop_three_seconds.wav", "b.wav");
    remember("a.wav", "/tmp/layout.skin", "140");
    // No file of this name is written, so the memory names a playlist that cannot be opened, and
    // the count of 2 below is the folder's own.
    remember_playlist("gone.m3u");
    start_loop();

    EXPECT_EQ(state.playlist_loaded, 0);
    EXPECT_EQ(state.music_count, 2);
    Rgb c = text_colour_rgb();
    EXPECT_TRUE(region_matches(0, 8, 211, 9, [c] { draw_text_9(state.screen, "None", 46, 7, c.r, c.g, c.b); }));
    // Y deletes the file, as outside playlist mode, and the next start remembers no playlist.
    state.dir_cursor = state.dir_count;
    state.file_cursor = 1;
    // Each press gets a pass of its own, because it acts on the mode the one before it has opened.
    for (int b : {BUTTON_SELECT, BUTTON_START, BUTTON_Y}) {
        press(b);
        pass();
    }
    EXPECT_FALSE(exists("b.wav"));
    ASSERT_TRUE(pass_until_remembered());
    EXPECT_NE(read_file("memory.vesp").find("\nno\nno\nno\n"), std::string::npos);
}
