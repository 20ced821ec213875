// The one program-wide record of the player and the fixed tables it holds.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

struct SDL_Surface;
struct Music;
struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;

constexpr int SLOT_SIZE = 256;  // every table entry: at most 255 characters and a terminator

// Copies src into dst (of dst_size bytes). Refuses, leaving dst untouched, when src does not fit.
bool copy_text(char* dst, size_t dst_size, const char* src);
// Copies as much of src as fits (always terminated), never splitting a UTF-8 character of a
// UTF-8 text. Returns false when something was cut.
bool copy_text_cut(char* dst, size_t dst_size, const char* src);
// Writes "dir/name" into dst. Refuses, leaving dst untouched, when the result does not fit.
bool join_path(char* dst, size_t dst_size, const char* dir, const char* name);

template <size_t N>
bool copy_text(char (&dst)[N], const char* src) { return copy_text(dst, N, src); }
template <size_t N>
bool join_path(char (&dst)[N], const char* dir, const char* name) { return join_path(dst, N, dir, name); }

// A fixed-capacity table of 256-byte strings. The number of entries in use is kept by the
// owner (a count field of PlayerState), so several tables can share one count.
template <int N>
struct PathTable {
    static constexpr int capacity = N;
    char slots[N][SLOT_SIZE];

    // The text of entry i, or "" for an index outside the table.
    const char* at(int i) const { return (i >= 0 && i < N) ? slots[i] : ""; }
    char* slot(int i) { return (i >= 0 && i < N) ? slots[i] : nullptr; }
    // Writes entry i; refuses an index outside the table or a text that does not fit a slot.
    bool set(int i, const char* text) { return i >= 0 && i < N && copy_text(slots[i], SLOT_SIZE, text); }
    // Appends at `count` and increments it; refuses when the table is full or the text too long.
    bool append(int& count, const char* text) {
        if (count < 0 || count >= N || !set(count, text)) return false;
        ++count;
        return true;
    }
};

enum ScreenMode : int {
    MODE_BROWSER = 0,
    MODE_OPTIONS = 1,
    MODE_PICKER = 2,
    MODE_CONFIRM_DELETE = 3,
    MODE_LOCKED = 5,
    MODE_PLAYER_OPTIONS = 9,
    MODE_PLAYLIST_NAME = 11,
    MODE_PLAYLIST_EDITOR = 12,
    MODE_SEARCH_ENTRY = 14,
    MODE_SEARCHING = 15,
};

// Joystick button numbers as the console's driver delivers them.
enum Button : int {
    BUTTON_UP = 0,
    BUTTON_LEFT = 2,
    BUTTON_DOWN = 4,
    BUTTON_RIGHT = 6,
    BUTTON_START = 8,
    BUTTON_SELECT = 9,
    BUTTON_R = 10,
    BUTTON_L = 11,
    BUTTON_A = 12,
    BUTTON_B = 13,
    BUTTON_Y = 14,
    BUTTON_X = 15,
    BUTTON_VOL_UP = 16,
    BUTTON_VOL_DOWN = 17,
};

// Bits of the raw button word (the crossed pairs L/R and X/Y differ from the button numbers).
enum RawBit : uint32_t {
    RAW_UP = 1u << 0,
    RAW_LEFT = 1u << 2,
    RAW_DOWN = 1u << 4,
    RAW_RIGHT = 1u << 6,
    RAW_START = 1u << 8,
    RAW_SELECT = 1u << 9,
    RAW_L = 1u << 10,
    RAW_R = 1u << 11,
    RAW_A = 1u << 12,
    RAW_B = 1u << 13,
    RAW_X = 1u << 14,
    RAW_Y = 1u << 15,
    RAW_VOL_UP = 1u << 16,
    RAW_VOL_DOWN = 1u << 17,
};

constexpr int DIR_CAPACITY = 256;
constexpr int MUSIC_CAPACITY = 2000;
constexpr int SMALL_LIST_CAPACITY = 100;

constexpr const char* DELETED_MARK = "Deleted";
constexpr const char* REMOVED_MARK = "Deleted from playlist";
constexpr const char* BUILTIN_SKIN_PATH = "/tmp/layout.skin";
constexpr const char* FONT_PATH = "/tmp/myfont.ttf";
constexpr int VOLUME_MAX = 120;

struct PlayerState {
    // Lists read from the card.
    PathTable<DIR_CAPACITY> dir_names;
    PathTable<MUSIC_CAPACITY> music_files;
    PathTable<SMALL_LIST_CAPACITY> skin_files;
    PathTable<SMALL_LIST_CAPACITY> playlist_files;
    PathTable<MUSIC_CAPACITY> picture_files;
    PathTable<MUSIC_CAPACITY> editor_entries;
    PathTable<MUSIC_CAPACITY> playlist_info;  // parallel to music_files, counted by music_count
    PathTable<MUSIC_CAPACITY> search_results;
    PathTable<SMALL_LIST_CAPACITY> genre_names;
    int dir_count = 0;
    int music_count = 0;
    int music_cut = 0;  // 1 when the last listing left music names out, the list being full
    int skin_count = 0;
    int playlist_count = 0;
    int picture_count = 0;
    int editor_count = 0;

    // Cursors and list positions.
    int dir_cursor = 0;
    int file_cursor = 0;
    int picker_cursor = 0;
    int picker_count = 0;
    int up_hold = 0;
    int down_hold = 0;
    int key_column = 0;

    // Screen mode and its companion flags.
    int screen_mode = MODE_BROWSER;
    int skin_browser_open = 0;
    int playlist_browser_open = 0;
    int keyboard_shown = 0;

    // Settings.
    int screen_setup = 0;
    int cpu_speed = 0;
    int screen_view = 0;
    int volume = VOLUME_MAX;
    int shuffle = 0;
    int replay_gain = 0;  // 0 OFF, 1 TRACK, 2 ALBUM: the loudness values applied (playback/replay_gain)
    char default_skin_path[256] = "";
    char loaded_skin_path[260] = "/tmp/layout.skin";
    int saved_screen_setup = 0;

    // Playback status and clock.
    Music* music = nullptr;
    const char* track_path = "x";
    // The absolute path of the track that plays, or "" when none does. Kept as text because
    // the list track_path points into may be rescanned, sorted or shuffled under it, and a
    // resumed track points outside the list.
    char playing_path[600] = "";
    std::atomic<int> music_finished{0};  // written by the audio thread
    int playing = 1;  // 1 when not paused (the play icon is shown)
    int stopped = 0;
    int clock_stopped = 0;
    int repeat_track = 0;
    int track_length = 0;
    int position = 0;
    float progress = 0.0f;
    char bitrate_label[8] = " ? ";  // as the panel shows it: kbps, "VBR" or " ? "
    int sample_rate = 44100;        // of the playing track, shown in kHz
    int sec_units = 0;
    int sec_tens = 0;
    int min_units = 0;
    int min_tens = 0;
    uint32_t clock_base = 0;
    int prev_sec_units = 0;
    int pause_sec_units = 0;
    uint32_t loop_count = 0;
    int skip_reseed = 0;
    int marker_written = 0;
    // Tracks in a row that ended without giving a sound; a track start leaves the memory file
    // until its track has sounded (memory_write_pending).
    int quick_ends = 0;
    int memory_write_pending = 0;
    int seeking = 0;
    int seek_banner = 0;
    int seek_release = 0;
    int rewind_halted = 0;
    // The track prepared to follow the playing one (playback/next_track): its music (null when
    // the entry could not be opened; the playing track itself when it follows itself), the entry
    // it was planned for (index and text) and the directory that entry is relative to, and the
    // file's size (-1: missing) and change time when it was opened, and the loudness value its
    // gain was chosen by. next_planned is 1 while such a plan stands.
    Music* next_music = nullptr;
    int next_planned = 0;
    int next_gain_choice = 0;
    int next_cursor = 0;
    char next_entry[SLOT_SIZE] = "";
    char next_dir[300] = "";
    int64_t next_size = 0;
    int64_t next_changed = 0;
    // The entry of a joined track that the list no longer holds.
    char joined_entry[SLOT_SIZE] = "";
    // When the position file was last written (device clock, ms).
    uint32_t position_saved_ms = 0;
    // Where the current seek began (position, then the four clock digits), for a music that
    // cannot be positioned and goes on from there.
    int seek_origin[5] = {};

    // Lockup and LCD.
    int lcd_countdown = 0;
    int lcd_off = 0;
    int idle_lcd_off = 0;
    int idle_count = 0;
    int user_locked = 0;
    int unlock_step = 0;
    int unlock_timer = 0;
    int skip_presses = 0;
    int lcd_is_off = 0;

    // Text entry and editor.
    char entry_text[500] = "";
    char editor_dir[256] = "";

    // Playlist mode.
    int playlist_loaded = 0;
    int leave_playlist = 0;
    char playlist_path[256] = "";
    char playlist_dir[256] = "";
    char playlist_name[256] = "";
    int playlist_from_memory = 0;
    // 1 while music_files holds exactly the loaded playlist's own entries, read without loss:
    // only then may a removal rewrite the playlist file.
    int playlist_intact = 0;

    // Paths and resume.
    char cwd_buffer[300] = "";
    const char* current_dir = cwd_buffer;
    char start_dir[300] = "";  // the working directory the program started in
    char memory_path[300] = "";
    char marker_path[300] = "";
    char font_file_path[300] = "";
    char resume_dir[256] = "";
    char resume_track[256] = "";
    int resume_pending = 0;
    // Set while the remembered track starts: it goes on from the second in the position file.
    int resume_position_pending = 0;
    int memory_skipped = 0;

    // Tags of the current track.
    char tag_title[500] = "";
    char tag_artist[500] = "";
    char tag_album[500] = "";
    char tag_year[8] = "";
    char tag_comment[32] = "";
    int tag_genre = -1;  // the genre byte 0..255, or -1 when the track has no tag
    char tag_genre_name[256] = "";  // a genre the tag names with a text the table does not hold
    int64_t file_size = 0;

    // Picture view.
    SDL_Surface* picture = nullptr;
    SDL_Surface* picture_scaled = nullptr;
    int picture_state = 0;
    // Copies of what the picture was last chosen for: the text at track_path, the working
    // directory and the album. A new list puts other tracks in the same slots, so the
    // track_path pointer alone cannot tell a change of track.
    char track_path_tail[SLOT_SIZE] = "";
    char track_dir_tail[300] = "";
    char track_album_tail[500] = "";

    // Handles.
    SDL_Surface* screen = nullptr;
    // Something was drawn on the screen since it was last presented.
    int screen_drawn = 0;
    SDL_Surface* skin = nullptr;
    TTF_Font* current_font = nullptr;
    int current_font_size = 0;  // its point size
    // The fallback font for the characters the skin's font lacks, by point size, opened when a
    // text first needs it (screen/text); 1 in fallback_missing once it could not be opened.
    TTF_Font* fallback_fonts[64] = {};
    int fallback_missing = 0;
    TTF_Font* font_7 = nullptr;
    TTF_Font* font_8 = nullptr;
    TTF_Font* font_9 = nullptr;
    TTF_Font* font_11 = nullptr;
    TTF_Font* font_12 = nullptr;
    TTF_Font* font_14 = nullptr;
    TTF_Font* font_18 = nullptr;
    int gpio_fd = -1;
    uint32_t gpio_word = 0;
    const uint8_t* text_colour = nullptr;  // blue, green, red bytes inside the skin sheet
    const uint8_t* list_colour = nullptr;
};

extern PlayerState state;

// Puts every field back to its start value. Handles are forgotten, not released.
void reset_player_state();

// Cursor in the file part of the list (the selection is an entry of music_files).
inline bool cursor_in_files() { return state.dir_cursor >= state.dir_count; }
inline bool is_removed_entry(const char* text) {
    return text[0] == 'D' && (__builtin_strcmp(text, DELETED_MARK) == 0 || __builtin_strcmp(text, REMOVED_MARK) == 0);
}
