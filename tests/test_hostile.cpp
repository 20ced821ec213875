// Hostile input from the card: odd names, huge folders, foreign playlists, bad memory files and
// skins, read-only places and files that vanish (the damaged music files are in
// tests/engine/test_hostile_tracks.cpp). Each case runs through the real code; after each the
// tables must be within bounds, the player must go on, and the files the case names must still
// hold their bytes.
#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/main_loop.h"
#include "core/menus.h"
#include "core/startup.h"
#include "library/playlist.h"
#include "library/scan.h"
#include "playback/engine/music.h"
#include "playback/memory_file.h"
#include "playback/position_file.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "screen/main_screen.h"
#include "tests/hostile.h"
#include "tests/make_pictures.h"
#include "tests/screen_checks.h"

namespace {
std::string playlist_of(int pairs) {
    std::string s = "##EXTM3U:\n";
    char line[64];
    for (int i = 0; i < pairs; ++i) {
        snprintf(line, sizeof line, "#EXTINF:\nsong%04d.mp3\r\n", i);
        s += line;
    }
    return s;
}

// A sheet saved as BMP: 24-bit grey, or 8-bit with a four-colour palette.
void save_sheet(const std::string& path, int w, int h, int depth) {
    SDL_Surface* s = depth == 8 ? SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0)
                                : SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(s, nullptr);
    if (depth == 8) {
        SDL_Color colours[4] = {{200, 10, 10, 0}, {10, 200, 10, 0}, {10, 10, 200, 0}, {90, 90, 90, 0}};
        SDL_SetColors(s, colours, 0, 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = static_cast<Uint8>((x / 7 + y) % 4);
    } else {
        SDL_FillRect(s, nullptr, 0x808080);
    }
    ASSERT_EQ(SDL_SaveBMP(s, path.c_str()), 0);
    SDL_FreeSurface(s);
}

// Pictures of the kinds a card can hold that no decoder of the player takes: a GIF whose colour
// table is missing, an XPM cut in its colours, a GIF cut just after its graphic control extension.
const std::string DAMAGED_GIF = std::string("GIF89a\x10\0\x10\0\xF7\0\0", 13) + "\x2C\0\0\0\0\x10\0\x10\0\0\x08" + random_bytes(300, 3);
const std::string CUT_XPM = "/* XPM */\nstatic char *cover[] = {\n\"64 64 200 2\",\n\"aa c #FF0000\",\n\"ab c #";
const std::string GIF_CUT_AFTER_CONTROL = std::string("GIF89a\x01\0\x01\0\0\0\0\x21\xF9\x04\x00\x00\x00\x00\x00", 21);

// A PNG of black 1-bit grey pixels: a few kilobytes, however many pixels it holds.
std::string png_of_zeros(uint32_t w, uint32_t h) {
    auto be32 = [](uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
    auto chunk = [&be32](const char* type, const std::string& data) {
        std::string body = type + data;
        uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
        return be32(static_cast<uint32_t>(data.size())) + body + be32(static_cast<uint32_t>(crc));
    };
    std::string raw(static_cast<size_t>((w + 7) / 8 + 1) * h, '\0');  // each row: filter byte 0, then pixels
    uLongf packed_size = compressBound(raw.size());
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    packed.resize(packed_size);
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", be32(w) + be32(h) + std::string("\x01\0\0\0\0", 5)) +
           chunk("IDAT", packed) + chunk("IEND", "");
}

// A skin that is no sheet of the layout, sampled and saved in the SKIN BROWSER: each time the
// screen says REFUSED, the built-in sheet stays and nothing is saved; a memory file naming it
// starts on the built-in sheet.
HostileCase refused_sheet(const char* name, std::function<void(HostileInput&)> make) {
    return {name, {"sheet.skin"},
            [make](HostileInput& t) {
                make(t);
                t.copy_fixture("loop_three_seconds.wav", GOOD);
                t.start_loop();
            },
            [](HostileInput& t) {
                for (int button : {BUTTON_B, BUTTON_A}) {
                    t.skin_browser_press(button);
                    EXPECT_GT(count_colour(265, 104, 55, 14, RED), 0) << "no REFUSED";
                    EXPECT_EQ(state.skin->w, SHEET_W);
                    t.press(BUTTON_SELECT);
                    t.pass();
                }
                EXPECT_STREQ(state.default_skin_path, builtin_skin_path());
                EXPECT_EQ(access(t.path("memory.vesp").c_str(), F_OK), -1);
                t.prepare_restart();
                t.start_with_memory_file(t.dir + "\n" + GOOD + "\nno\nx\n" + t.path("sheet.skin") +
                                         "\nno\nno\nno\none\n140\nfil\ntraaaalala");
                t.pass();
            },
            [](HostileInput& t) {
                ASSERT_NE(state.skin, nullptr);
                EXPECT_EQ(state.skin->w, SHEET_W);
                EXPECT_EQ(text_colour_rgb().g, 248);
                EXPECT_TRUE(t.shows_background(0, 0, 20, 20));
            }};
}

std::function<void(HostileInput&)> sheet_of(std::string bytes) {
    return [bytes](HostileInput& t) { t.write_file("sheet.skin", bytes); };
}

// A damaged picture named as the cover of the track beside it: the box shows "No image found."
// in its green frame and the track plays.
HostileCase refused_cover(const char* name, std::string bytes) {
    return {name, {"cover.jpg"},
            [bytes](HostileInput& t) {
                t.write_file("cover.jpg", bytes);
                t.copy_fixture("loop_three_seconds.wav", GOOD);
                t.start_loop();
                state.screen_view = 2;
            },
            [](HostileInput& t) {
                state.dir_cursor = state.dir_count;
                state.file_cursor = 0;
                t.press(BUTTON_B);
                t.pass(2);
            },
            [](HostileInput& t) {
                EXPECT_TRUE(music_playing());
                EXPECT_EQ(state.picture_state, 0);
                EXPECT_EQ(t.pixel(3, 20), 0x00F800u);
                EXPECT_EQ(t.pixel(10, 30), 0x000000u);
            }};
}

// What can stand at the name of one of the player's own files instead of the file.
enum class Stand { FIFO, ZERO_LINK, DEVICE_LINK, GIGABYTE };

// A device node in the case's directory, so that a write through the link could only ever
// replace the case's own node, never the machine's /dev/null.
bool make_device(HostileInput& t, const char* name, unsigned minor) {
    return mknod(t.path(name).c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
}

// `file` (the memory file, its marker or the position file) is a FIFO, a link to an endless
// device, a link to a device that switches it off, or a sparse file of a gigabyte. The player
// starts, shows the list, plays a track and writes its files: it neither waits, reads the
// endless device nor writes anything through the device link, and the FIFO, the links and the
// devices stay as they were.
HostileCase own_file_taken(const char* name, const char* file, Stand stand) {
    return {name, {GOOD},
            [file, stand](HostileInput& t) {
                t.copy_fixture("loop_three_seconds.wav", GOOD);
                const std::string memory = t.dir + "\n" + GOOD + "\nno\nx\n\nno\nno\nno\none\n140\nfil\ntraaaalala";
                if (strcmp(file, "memory.vesp") != 0) t.write_file("memory.vesp", memory);
                if (strcmp(file, "ok.vesp") != 0) t.write_file("ok.vesp", "");
                const std::string at = t.path(file);
                switch (stand) {
                    case Stand::FIFO: ASSERT_EQ(mkfifo(at.c_str(), 0644), 0); break;
                    case Stand::ZERO_LINK:
                    case Stand::DEVICE_LINK:
                        if (!make_device(t, "device", stand == Stand::ZERO_LINK ? 5 : 3)) {
                            GTEST_SKIP() << "no right to make a device";
                        }
                        ASSERT_EQ(symlink(t.path("device").c_str(), at.c_str()), 0);
                        break;
                    case Stand::GIGABYTE:
                        t.write_file(file, memory);
                        ASSERT_EQ(truncate(at.c_str(), 1 << 30), 0);
                        break;
                }
            },
            [](HostileInput& t) {
                t.start_loop();
                t.pass(3);
                EXPECT_TRUE(t.shows_background(0, 0, 20, 20));
                EXPECT_GT(count_colour(0, 20, 320, 180, RED), 0) << "no list drawn";
                state.dir_cursor = state.dir_count;
                state.file_cursor = 0;
                t.press(BUTTON_B);
                t.pass();
                EXPECT_TRUE(t.pass_until_remembered());
                write_position_file();
                write_marker();
            },
            [file, stand](HostileInput& t) {
                EXPECT_EQ(state.music_count, 1);
                EXPECT_STREQ(state.track_path, GOOD);
                EXPECT_TRUE(music_playing());
                struct stat st;
                ASSERT_EQ(lstat(t.path(file).c_str(), &st), 0);
                if (stand == Stand::FIFO) {
                    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
                }
                if (stand == Stand::ZERO_LINK || stand == Stand::DEVICE_LINK) {
                    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
                    ASSERT_EQ(lstat(t.path("device").c_str(), &st), 0);
                    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "the device was replaced";
                }
                // Nothing was left beside them by a write that was refused.
                for (const std::string& n : names_in(t.dir)) EXPECT_EQ(n.find(".vesperon-write-"), std::string::npos) << n;
            }};
}

HostileCase bad_memory_file(const char* name, std::string bytes, std::function<void(HostileInput&)> check) {
    return {name, {}, [](HostileInput&) {},
            [bytes](HostileInput& t) {
                t.start_with_memory_file(bytes);
                t.pass(3);
            },
            check};
}

HostileCase bad_playlist(const char* name, std::string bytes, std::function<void(HostileInput&)> check) {
    return {name, {"list.m3u"},
            [bytes](HostileInput& t) {
                t.write_file("list.m3u", bytes);
                t.start_loop();
            },
            [](HostileInput& t) {
                t.playlist_browser_load();
                // Whatever was read, starting from it ends (missing files or not).
                if (state.music_count > 0) {
                    state.dir_cursor = state.dir_count;
                    t.press(BUTTON_B);
                    t.pass(2);
                }
            },
            check};
}

HostileCase bad_sheet(const char* name, std::function<void(HostileInput&)> make, int button,
                      std::function<void(HostileInput&)> check) {
    return {name, {"sheet.skin"},
            [make](HostileInput& t) {
                make(t);
                t.start_loop();
                t.copy_fixture("loop_three_seconds.wav", GOOD);
                rescan_directory();
            },
            [button](HostileInput& t) {
                t.skin_browser_press(button);
                t.press(BUTTON_SELECT);
                t.pass(3);
                draw_main_screen();
            },
            check};
}

// Removed while shown, a folder lists as nothing, not even "..". Whatever `buttons` do there (a
// search keeps the list and its ".." then leads out; leaving the keyboard lists the folder again),
// the player ends up in the folder above with its list.
HostileCase removed_folder(const char* name, std::vector<int> buttons) {
    return {name, {GOOD},
            [](HostileInput& t) {
                t.make_dir("gone");
                t.copy_fixture("loop_three_seconds.wav", GOOD);
                t.start_loop();
                ASSERT_TRUE(enter_directory("gone"));
                ASSERT_EQ(rmdir(t.path("gone").c_str()), 0);
            },
            [buttons](HostileInput& t) {
                for (int button : buttons) {
                    t.press(button);
                    t.pass();
                }
            },
            [](HostileInput& t) {
                EXPECT_EQ(std::string(state.current_dir), t.dir);
                ASSERT_GE(state.dir_count, 1);
                EXPECT_STREQ(state.dir_names.at(0), "..");
                ASSERT_EQ(state.music_count, 1);
                EXPECT_STREQ(state.music_files.at(0), GOOD);
            }};
}

const HostileCase CASES[] = {
    // Opening a FIFO for reading waits for a writer that never comes.
    {"FifoNamedLikeASkinIsNeverOpened", {},
     [](HostileInput& t) {
         ASSERT_EQ(mkfifo(t.path("pipe.skin").c_str(), 0644), 0);
         t.start_with_memory_file(t.dir + "\nnone.wav\nno\nx\n" + t.path("pipe.skin") +
                                  "\nno\nno\nno\none\n140\nfil\ntraaaalala");
     },
     [](HostileInput& t) {
         ASSERT_EQ(state.skin_count, 1);
         t.skin_browser_press(BUTTON_B);
         t.press(BUTTON_A);
         t.pass();
     },
     [](HostileInput&) {
         ASSERT_NE(state.skin, nullptr);
         EXPECT_EQ(state.skin->w, SHEET_W) << "the built-in sheet stays in use";
         EXPECT_EQ(state.screen_mode, MODE_PICKER);
     }},

    {"FileVanishedBetweenScanAndStart", {"b.wav"},
     [](HostileInput& t) {
         t.copy_fixture("loop_three_seconds.wav", "a.wav");
         t.copy_fixture("loop_three_seconds.wav", "b.wav");
         t.start_loop();
         ASSERT_EQ(state.music_count, 2);
         ASSERT_EQ(unlink(t.path("a.wav").c_str()), 0);
     },
     [](HostileInput& t) {
         state.dir_cursor = state.dir_count;
         state.file_cursor = 0;
         t.press(BUTTON_B);
         t.pass();
     },
     [](HostileInput&) {
         EXPECT_STREQ(state.track_path, "b.wav");
         EXPECT_TRUE(music_playing());
         EXPECT_STREQ(state.music_files.at(0), "a.wav");
     }},

    // More songs than the list holds, given by the directory in no particular order: the list
    // keeps the first 2000 by its own order and the screen says it once.
    {"DirectoryOf2500Songs", {},
     [](HostileInput& t) {
         char name[32];
         for (int i = 0; i < 2500; ++i) {
             snprintf(name, sizeof name, "t%04d.mp3", (i * 7919) % 2500);
             t.write_file(name, "");
         }
     },
     [](HostileInput& t) {
         t.start_loop();
         EXPECT_GT(count_colour(200, 104, 120, 14, RED), 0) << "nothing says that songs were left out";
         for (int b : {BUTTON_UP, BUTTON_LEFT, BUTTON_UP, BUTTON_DOWN, BUTTON_RIGHT}) {
             t.press(b);
             t.pass();
         }
     },
     [](HostileInput&) {
         ASSERT_EQ(state.music_count, MUSIC_CAPACITY);
         EXPECT_EQ(state.dir_count, 1);
         char name[32];
         for (int i = 0; i < state.music_count; ++i) {
             snprintf(name, sizeof name, "t%04d.mp3", i);
             ASSERT_STREQ(state.music_files.at(i), name);
         }
     }},

    {"DirectoryOf300Subdirectories", {},
     [](HostileInput& t) {
         char name[32];
         for (int i = 0; i < 300; ++i) {
             snprintf(name, sizeof name, "d%03d", i);
             t.make_dir(name);
         }
         t.copy_fixture("loop_three_seconds.wav", GOOD);
     },
     [](HostileInput& t) {
         t.start_loop();
         // LEFT, UP and into the last directory listed, then back up through "..".
         for (int b : {BUTTON_UP, BUTTON_LEFT, BUTTON_UP}) {
             t.press(b);
             t.pass();
         }
         state.dir_cursor = state.dir_count - 1;
         t.press(BUTTON_B);
         t.pass();
         t.press(BUTTON_B);
         t.pass();
     },
     [](HostileInput& t) {
         EXPECT_EQ(state.current_dir, std::string(state.cwd_buffer));
         EXPECT_EQ(std::string(state.current_dir), t.dir);
         EXPECT_EQ(state.dir_count, DIR_CAPACITY);
         EXPECT_STREQ(state.dir_names.at(0), "..");
         EXPECT_EQ(state.music_count, 1);
         for (int i = 1; i < state.dir_count; ++i) EXPECT_TRUE(is_directory(state.dir_names.at(i)));
     }},

    {"NameOf255BytesIsListedWholeAndPlays", {},
     [](HostileInput& t) {
         t.copy_fixture("loop_three_seconds.wav", std::string(251, 'n') + ".wav");
         t.start_loop();
         state.volume = 77;
     },
     [](HostileInput& t) {
         state.dir_cursor = state.dir_count;
         t.press(BUTTON_B);
         t.pass();
         ASSERT_TRUE(t.pass_until_remembered());
     },
     [](HostileInput& t) {
         ASSERT_EQ(state.music_count, 1);
         EXPECT_EQ(std::string(state.music_files.at(0)), std::string(251, 'n') + ".wav");
         EXPECT_TRUE(music_playing());
         // Read back whole, with the lines after it in place.
         t.prepare_restart();
         read_memory_file();
         EXPECT_EQ(std::string(state.resume_track), std::string(251, 'n') + ".wav");
         EXPECT_EQ(state.volume, 77);
     }},

    {"JoinedPathThatDoesNotFitIsNotAdded", {},
     [](HostileInput& t) {
         std::string deep = std::string(100, 'd') + "/" + std::string(100, 'e');
         t.make_dir(std::string(100, 'd'));
         t.make_dir(deep);
         t.copy_fixture("loop_three_seconds.wav", deep + "/" + std::string(60, 'f') + ".wav");
         t.copy_fixture("loop_three_seconds.wav", deep + "/a.wav");
         ASSERT_EQ(chdir(t.path(deep).c_str()), 0);
         t.start_loop();
         state.screen_mode = MODE_PLAYLIST_EDITOR;
     },
     [](HostileInput& t) {
         state.dir_cursor = state.dir_count;
         for (int i = 0; i < state.music_count; ++i) {
             state.file_cursor = i;
             t.press(BUTTON_B);
             t.pass();
         }
         t.press(BUTTON_A);
         t.pass();
     },
     [](HostileInput&) {
         ASSERT_EQ(state.music_count, 2);
         // Only the short name fits beside the directory, once by B and once by A; nothing is cut.
         ASSERT_EQ(state.editor_count, 2);
         std::string whole = std::string(state.current_dir) + "/a.wav";
         EXPECT_EQ(whole, state.editor_entries.at(0));
         EXPECT_EQ(whole, state.editor_entries.at(1));
     }},

    {"NamesWithNewlinePercentAndLatin1", {"new\nline.wav", "100%s%n%d.wav", "caf\xe9.wav"},
     [](HostileInput& t) {
         for (const char* n : {"new\nline.wav", "100%s%n%d.wav", "caf\xe9.wav"})
             t.copy_fixture("loop_three_seconds.wav", n);
         t.start_loop();
         state.screen_view = 1;
         state.volume = 77;
     },
     [](HostileInput& t) {
         ASSERT_EQ(state.music_count, 3);
         state.dir_cursor = state.dir_count;
         for (int i = 0; i < 3; ++i) {
             state.file_cursor = i;
             t.press(BUTTON_B);
             t.pass();
             ASSERT_TRUE(t.pass_until_remembered());
             EXPECT_TRUE(music_playing()) << state.music_files.at(i);
             EXPECT_EQ(state.track_path, state.music_files.at(i));
         }
         // The next start with the memory file this left.
         t.prepare_restart();
         Mix_CloseAudio();
         main_loop_start();
         t.pass(3);
     },
     [](HostileInput&) {
         EXPECT_EQ(state.music_count, 3);
         // The name with a line end, played last, left the memory file's lines in place.
         EXPECT_EQ(state.volume, 77);
         // Whatever was resumed is one of the listed files.
         if (music_playing()) {
             EXPECT_TRUE(is_regular_file(state.track_path));
         }
     }},

    bad_playlist("PlaylistOf5000Entries", playlist_of(5000),
                 [](HostileInput& t) {
                     ASSERT_EQ(state.music_count, MUSIC_CAPACITY);
                     EXPECT_STREQ(state.music_files.at(1999), "song1999.mp3");
                     EXPECT_EQ(state.playlist_intact, 0);
                     // Read with loss: a removal is refused and the file kept whole.
                     t.delete_entry(5);
                     EXPECT_STREQ(state.music_files.at(5), "song0005.mp3");
                 }),
    bad_playlist("PlaylistOfOne10000ByteLine", std::string(10000, 'p'),
                 [](HostileInput&) {
                     EXPECT_EQ(state.playlist_loaded, 1);
                     EXPECT_EQ(state.music_count, 0);
                 }),
    bad_playlist("PlaylistWithA10000BytePath",
                 "##EXTM3U:\n#EXTINF:\n" + std::string(10000, 'p') + "\r\n#EXTINF:\nafter.mp3\r\n",
                 [](HostileInput& t) {
                     ASSERT_EQ(state.music_count, 1);
                     EXPECT_STREQ(state.music_files.at(0), "after.mp3");
                     EXPECT_EQ(state.playlist_intact, 0);
                     t.delete_entry(0);
                     EXPECT_STREQ(state.music_files.at(0), "after.mp3");
                 }),
    bad_playlist("PlaylistOfBinaryJunk", random_bytes(70000, 6),
                 [](HostileInput&) {
                     EXPECT_EQ(state.playlist_loaded, 1);
                     for (int i = 0; i < state.music_count; ++i)
                         EXPECT_EQ(strchr(state.music_files.at(i), '\n'), nullptr);
                 }),
    bad_playlist("PlaylistWithoutLineEnds", "##EXTM3U:#EXTINF:a.mp3#EXTINF:b.mp3",
                 [](HostileInput&) {
                     EXPECT_EQ(state.playlist_loaded, 1);
                     EXPECT_EQ(state.music_count, 0);
                 }),
    // CR alone ends a line as well: both entries are kept, although their files are missing.
    bad_playlist("PlaylistWithCarriageReturnsOnly", "##EXTM3U:\r#EXTINF:\ra.mp3\r#EXTINF:\rb.mp3\r",
                 [](HostileInput&) {
                     EXPECT_EQ(state.playlist_loaded, 1);
                     ASSERT_EQ(state.music_count, 2);
                     EXPECT_STREQ(state.music_files.at(1), "b.mp3");
                 }),

    bad_memory_file("MemoryFileOfGarbage", random_bytes(3000, 7),
                    [](HostileInput&) {
                        EXPECT_NE(state.skin, nullptr);
                        EXPECT_EQ(access("ok.vesp", F_OK), -1);
                    }),
    bad_memory_file("MemoryFileEmpty", "",
                    [](HostileInput& t) {
                        // Every read finds nothing: the settings keep their start values, the
                        // missing volume byte reads as 255, the built-in sheet is used.
                        EXPECT_EQ(state.volume, 255);
                        EXPECT_EQ(state.shuffle, 0);
                        EXPECT_EQ(std::string(state.current_dir), t.dir);
                        EXPECT_EQ(text_colour_rgb().g, 248);
                        EXPECT_FALSE(music_playing());
                    }),
    bad_memory_file("MemoryFileWithOverLongLines",
                    std::string(1000, 'd') + "\n" + std::string(600, 't') + "\nyes\n(\n" + std::string(400, 's') +
                        "\nyes\n" + std::string(400, 'p') + "\nlist.m3u\ntwo\n130\ngfx\ntraaaalala",
                    [](HostileInput& t) {
                        // Each over-long line leaves its field alone and the others stay in place.
                        EXPECT_EQ(std::string(state.current_dir), t.dir);
                        EXPECT_EQ(state.volume, '(');
                        EXPECT_EQ(state.playlist_loaded, 0);
                        EXPECT_EQ(state.screen_setup, 1);
                        EXPECT_EQ(state.cpu_speed, 2);
                        EXPECT_EQ(state.screen_view, 1);
                        EXPECT_EQ(text_colour_rgb().g, 248);
                    }),
    bad_memory_file("MemoryFileNamingMissingDirectoryAndSkin",
                    "/nowhere/at/all\nx\nno\n\x32\n/nowhere/sheet.skin\nno\nno\nno\none\n140\nfil\ntraaaalala",
                    [](HostileInput& t) {
                        EXPECT_EQ(std::string(state.current_dir), t.dir);
                        EXPECT_EQ(state.volume, 0x32);
                        EXPECT_NE(state.skin, nullptr);
                        EXPECT_EQ(text_colour_rgb().g, 248);
                        EXPECT_EQ(list_colour_rgb().r, 255);
                    }),

    own_file_taken("FifoAsMemoryFile", "memory.vesp", Stand::FIFO),
    own_file_taken("EndlessDeviceLinkAsMemoryFile", "memory.vesp", Stand::ZERO_LINK),
    own_file_taken("DeviceLinkAsMemoryFile", "memory.vesp", Stand::DEVICE_LINK),
    own_file_taken("GigabyteMemoryFile", "memory.vesp", Stand::GIGABYTE),
    own_file_taken("FifoAsPositionFile", "position.vesp", Stand::FIFO),
    own_file_taken("EndlessDeviceLinkAsPositionFile", "position.vesp", Stand::ZERO_LINK),
    own_file_taken("DeviceLinkAsPositionFile", "position.vesp", Stand::DEVICE_LINK),
    own_file_taken("GigabytePositionFile", "position.vesp", Stand::GIGABYTE),
    own_file_taken("FifoAsMarker", "ok.vesp", Stand::FIFO),
    own_file_taken("DeviceLinkAsMarker", "ok.vesp", Stand::DEVICE_LINK),
    // A new playlist under the name of one listed a moment before: refused, the keyboard stays
    // for another name, under which the list is saved.
    {"NewPlaylistUnderATakenName", {"mix.m3u"},
     [](HostileInput& t) {
         t.write_file("mix.m3u", playlist_of(4));
         t.copy_fixture("loop_three_seconds.wav", GOOD);
         t.start_loop();
     },
     [](HostileInput& t) {
         for (int b : {BUTTON_SELECT, BUTTON_B, BUTTON_A}) {
             t.press(b);
             t.pass();
         }
         ASSERT_EQ(state.screen_mode, MODE_PLAYLIST_NAME);
         copy_text(state.entry_text, "mix");
         t.press(BUTTON_START);
         t.pass();
         EXPECT_EQ(state.screen_mode, MODE_PLAYLIST_NAME);
         EXPECT_EQ(state.keyboard_shown, 1);
         EXPECT_STREQ(state.entry_text, "mix");
         EXPECT_GT(count_colour(265, 104, 55, 14, RED), 0) << "no REFUSED";
         copy_text(state.entry_text, "mix2");
         t.press(BUTTON_START);
         t.pass();
         ASSERT_EQ(state.screen_mode, MODE_PLAYLIST_EDITOR);
         state.dir_cursor = state.dir_count;
         for (int b : {BUTTON_B, BUTTON_START, BUTTON_SELECT}) {
             t.press(b);
             t.pass();
         }
     },
     [](HostileInput& t) {
         EXPECT_EQ(t.read_file("mix2.m3u"), "##EXTM3U:\n#EXTINF:\n" + t.dir + "/" + GOOD + "\r\n");
     }},
    // A folder whose path takes 254 of a slot's 255 bytes is remembered whole and resumed.
    {"FolderPathOf254Bytes", {},
     [](HostileInput& t) {
         std::string deep = t.dir;
         while (deep.size() < 254) {
             deep += "/" + std::string(std::min<size_t>(100, 254 - deep.size() - 1), 'f');
             ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
         }
         ASSERT_EQ(deep.size(), 254u);
         t.copy_fixture("loop_three_seconds.wav", deep.substr(t.dir.size() + 1) + "/" + GOOD);
         t.start_loop();
         ASSERT_EQ(chdir(deep.c_str()), 0);
         rescan_directory();
         ASSERT_EQ(std::string(state.current_dir), deep);
     },
     [](HostileInput& t) {
         state.dir_cursor = state.dir_count;
         state.file_cursor = 0;
         t.press(BUTTON_B);
         t.pass();
         ASSERT_TRUE(t.pass_until_remembered());
         write_marker();
         const std::string deep = state.current_dir;
         t.prepare_restart();
         t.start_loop();
         t.pass(2);
         EXPECT_EQ(std::string(state.current_dir), deep);
     },
     [](HostileInput&) {
         EXPECT_STREQ(state.track_path, GOOD);
         EXPECT_TRUE(music_playing());
     }},
    refused_sheet("DamagedGifSheet", sheet_of(DAMAGED_GIF)),
    refused_sheet("CutXpmSheet", sheet_of(CUT_XPM)),
    refused_sheet("GifSheetCutAfterItsControlExtension", sheet_of(GIF_CUT_AFTER_CONTROL)),
    refused_sheet("PngSheetOf1x1", sheet_of(make_png(1, 1))),
    refused_sheet("PngSheetOf16383x16383", sheet_of(png_of_zeros(16383, 16383))),
    refused_sheet("BmpSheetOf100x60", [](HostileInput& t) { save_sheet(t.path("sheet.skin"), 100, 60, 24); }),
    refused_cover("DamagedGifCover", DAMAGED_GIF),
    refused_cover("CutXpmCover", CUT_XPM),
    refused_cover("GifCoverCutAfterItsControlExtension", GIF_CUT_AFTER_CONTROL),
    bad_sheet("SheetOf8BitDepthIsCopiedThroughItsPalette",
              [](HostileInput& t) { save_sheet(t.path("sheet.skin"), SHEET_W, SHEET_H, 8); }, BUTTON_B,
              [](HostileInput& t) {
                  ASSERT_NE(state.skin, nullptr);
                  EXPECT_EQ(state.skin->format->BitsPerPixel, 8);
                  // The top right corner is not drawn over by the main screen.
                  EXPECT_EQ(t.pixel(319, 239), t.sheet_pixel(319, 239));
                  EXPECT_EQ(t.pixel(200, 120), t.sheet_pixel(200, 120));
              }),
    bad_sheet("SheetThatIsNoImageKeepsTheCurrentOne",
              [](HostileInput& t) { t.write_file("sheet.skin", "this is not a picture\n"); }, BUTTON_A,
              [](HostileInput& t) {
                  EXPECT_EQ(text_colour_rgb().g, 248);
                  EXPECT_EQ(state.skin->w, SHEET_W);
                  EXPECT_STREQ(state.default_skin_path, builtin_skin_path());
                  EXPECT_EQ(access(t.path("memory.vesp").c_str(), F_OK), -1);
              }),
    bad_sheet("SheetClaimingADepthOf257BitsIsRefused",
              [](HostileInput& t) {
                  t.write_file("sheet.skin", t.read_file(fixture_path("../fuzz/regressions/skin_colours/depth_257_bits.bmp")));
              },
              BUTTON_B,
              [](HostileInput&) {
                  EXPECT_EQ(state.skin->w, SHEET_W);
                  EXPECT_EQ(text_colour_rgb().g, 248);
              }),

    {"CorruptJpegsBesideTheTrack", {"cut.jpg", "junk.jpg"},
     [](HostileInput& t) {
         std::string jpeg = t.read_file(fixture_path("picture_600x600.jpg"));
         t.write_file("cut.jpg", jpeg.substr(0, jpeg.size() / 3));
         t.write_file("junk.jpg", jpeg.substr(0, 20) + random_bytes(4000, 8));
         t.copy_fixture("loop_three_seconds.wav", "cut.wav");
         t.copy_fixture("loop_three_seconds.wav", "junk.wav");
         t.start_loop();
         state.screen_view = 2;
     },
     [](HostileInput& t) {
         state.dir_cursor = state.dir_count;
         for (int i = 0; i < 2; ++i) {
             state.file_cursor = i;
             t.press(BUTTON_B);
             t.pass();
         }
     },
     [](HostileInput&) {
         EXPECT_TRUE(music_playing());
         EXPECT_STREQ(state.track_path, "junk.wav");
         EXPECT_TRUE(state.picture_state >= 0 && state.picture_state <= 2);
     }},

    {"ReadOnlyDirectoryForTheMemoryFile", {"ro/memory.vesp"},
     [](HostileInput& t) {
         t.open_to_all();
         t.make_dir("ro");
         t.write_file("ro/memory.vesp", "/old\nold.mp3\nno\n\x10\n\nno\nno\nno\none\n140\nfil\ntraaaalala");
         ASSERT_EQ(chmod(t.path("ro").c_str(), 0555), 0);
     },
     [](HostileInput& t) {
         int status = t.unprivileged([&t] {
             copy_text(state.memory_path, t.path("ro/memory.vesp").c_str());
             copy_text(state.marker_path, t.path("ro/ok.vesp").c_str());
             state.track_path = "new.mp3";
             write_memory_file();
             state.sec_units = 2;
             maybe_write_marker();
             return state.marker_written == 1 ? 0 : 1;
         });
         if (status < 0) GTEST_SKIP() << "cannot give up root's rights";
         EXPECT_EQ(status, 0);
     },
     [](HostileInput& t) {
         // Nothing was written and no temporary file was left beside the old one.
         EXPECT_EQ(names_in(t.path("ro")), std::vector<std::string>{"memory.vesp"});
     }},

    {"ReadOnlyDirectoryForAPlaylistSaveAndARemoval", {"ro/old.m3u"},
     [](HostileInput& t) {
         t.open_to_all();
         t.make_dir("ro");
         t.write_file("ro/old.m3u", playlist_of(3));
         ASSERT_EQ(chmod(t.path("ro").c_str(), 0555), 0);
         t.start_loop();
     },
     [](HostileInput& t) {
         int status = t.unprivileged([&t] {
             int failures = 0;
             // The editor's save over the old list and as a new one.
             copy_text(state.editor_dir, t.path("ro").c_str());
             state.editor_entries.append(state.editor_count, "/music/a.mp3");
             for (const char* name : {"old.m3u", "new.m3u"}) {
                 copy_text(state.entry_text, name);
                 if (save_playlist()) ++failures;
             }
             // The removal of a loaded entry, which rewrites the file.
             if (chdir(t.path("ro").c_str()) != 0) return 90;
             rescan_directory();
             state.picker_cursor = 0;
             load_playlist();
             if (state.playlist_intact != 1 || state.music_count != 3) return 91;
             state.dir_cursor = state.dir_count;
             state.file_cursor = 1;
             state.screen_mode = MODE_CONFIRM_DELETE;
             handle_confirm_button(BUTTON_Y);
             if (strcmp(state.music_files.at(1), "song0001.mp3") != 0) ++failures;
             return failures;
         });
         if (status < 0) GTEST_SKIP() << "cannot give up root's rights";
         EXPECT_EQ(status, 0);
     },
     [](HostileInput& t) { EXPECT_EQ(names_in(t.path("ro")), std::vector<std::string>{"old.m3u"}); }},

    removed_folder("RemovedFolderKeepsItsListForASearchAndItsParentEntry",
                   {BUTTON_SELECT, BUTTON_Y, BUTTON_START, BUTTON_B}),
    removed_folder("RemovedFolderListedAgainGivesWayToItsParent", {BUTTON_SELECT, BUTTON_Y, BUTTON_SELECT}),

    {"DeletingAFileAnotherProcessRemovedFirst", {"b.wav"},
     [](HostileInput& t) {
         t.copy_fixture("loop_three_seconds.wav", "a.wav");
         t.copy_fixture("loop_three_seconds.wav", "b.wav");
         t.start_loop();
         ASSERT_STREQ(state.music_files.at(0), "a.wav");
         ASSERT_EQ(unlink(t.path("a.wav").c_str()), 0);
     },
     [](HostileInput& t) { t.delete_entry(0); },
     [](HostileInput&) {
         EXPECT_STREQ(state.music_files.at(0), "a.wav");
         EXPECT_STREQ(state.music_files.at(1), "b.wav");
         EXPECT_EQ(state.screen_mode, MODE_BROWSER);
     }},
};
}  // namespace

TEST_P(HostileInput, PlayerGoesOnAndKeepsEveryFile) { run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The crashers the fuzz targets found outside the music files, replayed through the same checks.
TEST_F(FuzzReplay, RegressionsStayMended) { replay(false); }
