#include "core/remote_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/browser.h"
#include "core/files.h"
#include "core/startup.h"
#include "core/state.h"
#include "device/remote.h"
#include "device/storage.h"
#include "library/pictures.h"
#include "library/tags.h"
#include "playback/engine/music.h"
#include "playback/play_clock.h"
#include "playback/sequence.h"
#include "screen/status.h"

namespace {
// The track as the desktop knows it: its number, which changes with every track start, and
// the texts of its metadata.
struct Known {
    std::string path;  // the playing file it was made for
    unsigned number = 0;
    std::string title, artist, album, url, art_url;
} known;
unsigned tracks_started = 0;

// A cover inside a music file is larger than any sensible one past this.
constexpr size_t COVER_LIMIT = 16u << 20;

std::string trimmed(const char* text) {
    std::string s = text;
    size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// A file:// URL: every byte but the unreserved ones and "/" percent-encoded.
std::string file_url(const char* path) {
    std::string url = "file://";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(path); *p; ++p) {
        if (isalnum(*p) || strchr("/-._~", *p)) {
            url.push_back(static_cast<char>(*p));
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", *p);
            url += hex;
        }
    }
    return url;
}

// FNV-1a of the track's path and size: the cache file's name, which changes when the file does.
std::string cover_name(const char* path, int64_t size, const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    std::string key = std::string(path) + "\n" + std::to_string(size);
    for (unsigned char c : key) h = (h ^ c) * 1099511628211ull;
    bool png = bytes.size() > 4 && memcmp(bytes.data(), "\x89PNG", 4) == 0;
    char name[40];
    snprintf(name, sizeof name, "cover-%016llx.%s", static_cast<unsigned long long>(h), png ? "png" : "jpg");
    return name;
}

// The cover inside the playing file, written once into the cache directory, where the
// desktop's viewers can read it.
std::string cached_cover_url(const char* path) {
    char dir[300];
    struct stat st;
    std::vector<uint8_t> bytes;
    if (!player_cache_dir(dir, sizeof dir) || stat(path, &st) != 0 || !read_embedded_picture(path, &bytes, COVER_LIMIT))
        return "";
    char file[400];
    if (!join_path(file, dir, cover_name(path, st.st_size, bytes).c_str())) return "";
    if (access(file, F_OK) != 0 && !write_file_atomically(file, bytes.data(), bytes.size())) return "";
    return file_url(file);
}

void learn_track() {
    known.path = state.playing_path;
    known.number = *state.playing_path ? ++tracks_started : 0;
    known.title = trimmed(state.tag_title);
    known.artist = trimmed(state.tag_artist);
    known.album = trimmed(state.tag_album);
    known.url = *state.playing_path ? file_url(state.playing_path) : "";
    known.art_url.clear();
    if (!*state.playing_path) return;
    bool inside = false;
    const char* picture = picture_source(&inside);
    if (*picture) known.art_url = file_url(picture);
    if (inside) known.art_url = cached_cover_url(state.playing_path);
}

int64_t position_us() {
    if (!state.music || nothing_plays()) return 0;
    long long ms = music_position_ms();
    return (ms >= 0 ? ms : state.position * 1000LL) * 1000;
}

RemoteView view() {
    if (known.path != state.playing_path) learn_track();
    RemoteView v;
    bool loaded = state.music && *state.playing_path;
    v.status = !loaded || nothing_plays() ? Playback::STOPPED : state.playing == 1 ? Playback::PLAYING : Playback::PAUSED;
    v.loop_track = state.repeat_track == 1;
    v.shuffle = state.shuffle == 1;
    v.volume = static_cast<double>(state.volume) / VOLUME_MAX;
    v.position_us = position_us();
    v.length_us = loaded ? music_info(state.music).length_ms * 1000 : 0;
    v.can_step = state.music_count > 0;
    v.can_play = state.music_count > 0 || loaded;
    v.can_seek = loaded && v.length_us > 0;
    v.track = known.number;
    v.title = known.title.c_str();
    v.artist = known.artist.c_str();
    v.album = known.album.c_str();
    v.url = known.url.c_str();
    v.art_url = known.art_url.c_str();
    return v;
}

bool on_main_screen() { return state.screen_mode == MODE_BROWSER || state.screen_mode == MODE_OPTIONS; }

// R, L and B act on the file part of the list: the selection goes there first, as a person
// would move it before pressing.
void press_on_files(int button) {
    if (state.music_count == 0) return;
    state.dir_cursor = state.dir_count;
    handle_browser_button(button);
}

// Play: X resumes a paused track, B plays the selected song when nothing plays.
void play() {
    if (nothing_plays() || !state.music) {
        press_on_files(BUTTON_B);
    } else if (state.playing == 0) {
        handle_browser_button(BUTTON_X);
    }
}

void seek_to_us(int64_t us) {
    int64_t length = state.music ? music_info(state.music).length_ms * 1000 : 0;
    // Past the end is the next track, as the desktop's clients expect.
    if (length > 0 && us >= length) {
        press_on_files(BUTTON_R);
        return;
    }
    if (seek_to_second(static_cast<int>(std::max<int64_t>(us, 0) / 1000000))) remote_seeked(position_us());
}

void run(const RemoteCommand& c) {
    if (c.ask == RemoteAsk::QUIT) exit_to_launcher();
    if (c.ask == RemoteAsk::VOLUME) {
        // Set as the volume keys set it: the engine's level, the panel's bar, remembered.
        state.volume = static_cast<int>(std::lround(std::min(1.0, std::max(0.0, c.volume)) * VOLUME_MAX));
        music_volume(state.volume);
        draw_volume();
        return;
    }
    // The rest are the main screen's buttons; elsewhere (a menu, the keyboard, the lock) the
    // buttons mean other things, and the request is let go.
    if (!on_main_screen()) return;
    switch (c.ask) {
        case RemoteAsk::NEXT: press_on_files(BUTTON_R); break;
        case RemoteAsk::PREVIOUS: press_on_files(BUTTON_L); break;
        case RemoteAsk::STOP: handle_browser_button(BUTTON_A); break;
        case RemoteAsk::PLAY: play(); break;
        case RemoteAsk::PAUSE:
            if (state.playing == 1 && !nothing_plays()) handle_browser_button(BUTTON_X);
            break;
        case RemoteAsk::PLAY_PAUSE:
            if (state.playing == 1 && !nothing_plays() && state.music) {
                handle_browser_button(BUTTON_X);
            } else {
                play();
            }
            break;
        case RemoteAsk::SEEK: seek_to_us(position_us() + c.us); break;
        case RemoteAsk::SET_POSITION:
            if (c.track == known.number && c.us >= 0) seek_to_us(c.us);
            break;
        case RemoteAsk::LOOP:
            if (c.on != (state.repeat_track == 1)) handle_browser_button(BUTTON_START);
            break;
        case RemoteAsk::SHUFFLE:
            if (c.on != (state.shuffle == 1)) handle_browser_button(BUTTON_Y);
            break;
        default: break;
    }
}
}  // namespace

void remote_control_pass() {
    // Without a bus nothing is asked, and the cover is not looked for.
    if (!remote_active()) return;
    // The view is published again after each request, so that the next one (and every answer
    // to the desktop) sees what the last one did.
    RemoteCommand c;
    for (publish_remote(view()); next_remote_command(&c); publish_remote(view())) run(c);
}
