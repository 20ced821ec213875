#include "library/pictures.h"

#include <SDL/SDL.h>
#include <SDL/SDL_rotozoom.h>
#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/files.h"
#include "core/state.h"
#include "library/picture_decode.h"
#include "library/search.h"
#include "library/tags.h"
#include "screen/skin.h"
#include "screen/text.h"

namespace {
constexpr int BOX_X = 3;
constexpr int BOX_Y = 20;
constexpr int BOX_SIZE = 150;
constexpr double BOX_ZOOM_WIDTH = 150.01;  // a hair over the box, so the scaled width is never 149
constexpr size_t MIN_KEY_LENGTH = 2;       // passes over the one-space album or artist of untagged files
// A cover inside a music file is read whole before it is decoded; a larger one is passed over.
constexpr size_t EMBEDDED_PICTURE_LIMIT = 16u << 20;

enum PictureState { NOTHING_TO_SHOW = 0, SHOW_LOADED = 1, SHOW_SCALED = 2 };

// Where the chosen picture came from, for those who show the cover elsewhere.
char source_file[600] = "";
bool source_inside = false;

void release_pictures() {
    SDL_FreeSurface(state.picture_scaled);
    SDL_FreeSurface(state.picture);
    state.picture_scaled = nullptr;
    state.picture = nullptr;
}

// Loads a listed picture into `picture`; anything but a readable regular file loads nothing.
bool load_picture(const char* name) {
    if (!is_regular_file(name)) return false;
    state.picture = decode_picture_file(name, BOX_SIZE);
    if (state.picture && !absolute_path(name, source_file, sizeof source_file)) source_file[0] = '\0';
    return state.picture != nullptr;
}

bool load_first_match(const char* key) {
    if (strlen(key) < MIN_KEY_LENGTH) return false;
    for (int i = 0; i < state.picture_count; ++i) {
        const char* name = state.picture_files.at(i);
        if (find_no_case(name, key) && load_picture(name)) return true;
    }
    return false;
}

// The names of a folder's own picture, in order of preference.
const char* const FOLDER_PICTURE_NAMES[] = {"cover", "folder", "front"};
constexpr int FOLDER_PICTURE_KINDS = static_cast<int>(std::size(FOLDER_PICTURE_NAMES));
const char* const PICTURE_EXTENSIONS[] = {"jpg", "jpeg", "png"};

// Which of FOLDER_PICTURE_NAMES `name` is (with a picture extension, in any case), or -1.
int folder_picture_rank(const char* name) {
    const char* dot = strrchr(name, '.');
    if (!dot) return -1;
    bool picture = false;
    for (const char* ext : PICTURE_EXTENSIONS) picture = picture || strcasecmp(dot + 1, ext) == 0;
    if (!picture) return -1;
    size_t base = static_cast<size_t>(dot - name);
    for (int rank = 0; rank < FOLDER_PICTURE_KINDS; ++rank) {
        const char* folder_name = FOLDER_PICTURE_NAMES[rank];
        if (strlen(folder_name) == base && strncasecmp(name, folder_name, base) == 0) return rank;
    }
    return -1;
}

bool load_folder_picture() {
    for (int rank = 0; rank < FOLDER_PICTURE_KINDS; ++rank)
        for (int i = 0; i < state.picture_count; ++i) {
            const char* name = state.picture_files.at(i);
            if (folder_picture_rank(name) == rank && load_picture(name)) return true;
        }
    return false;
}

// Chooses among the listed pictures of the working directory.
bool load_picture_file() {
    if (state.picture_count == 1) return load_picture(state.picture_files.at(0));
    return load_first_match(state.track_path) || load_first_match(state.tag_title) ||
           load_first_match(state.tag_album) || load_first_match(state.tag_artist) || load_folder_picture();
}

// The cover inside the track's own file, read from the directory the browser lists, where the
// track's text names it.
bool load_embedded_picture() {
    if (!is_regular_file(state.track_path)) return false;
    std::vector<uint8_t> bytes;
    if (!read_embedded_picture(state.track_path, &bytes, EMBEDDED_PICTURE_LIMIT)) return false;
    state.picture = decode_picture_bytes(bytes.data(), bytes.size(), BOX_SIZE);
    source_inside = state.picture != nullptr;
    return state.picture != nullptr;
}

// Makes the 150-pixel-wide copy of a wider picture. Redraws copy only that, so the decoded
// picture is let go at once.
void scale_picture() {
    int w = state.picture->w;
    if (w <= BOX_SIZE) {
        state.picture_state = SHOW_LOADED;
        return;
    }
    float zoom = static_cast<float>(BOX_ZOOM_WIDTH / w);
    state.picture_scaled = rotozoomSurfaceXY(state.picture, 0.0, zoom, zoom, SMOOTHING_ON);
    SDL_FreeSurface(state.picture);
    state.picture = nullptr;
    if (state.picture_scaled) state.picture_state = SHOW_SCALED;
}

// The directory part of a playlist path: before its last "/" past the first character, or "/"
// for a file in the root. False when the path has no "/" at all.
bool track_directory(const char* path, char (&dir)[SLOT_SIZE]) {
    const char* slash = strrchr(path, '/');
    if (!slash) return false;
    if (slash == path) return copy_text(dir, "/");
    size_t len = static_cast<size_t>(slash - path);
    if (len >= sizeof dir) return false;
    memcpy(dir, path, len);
    dir[len] = '\0';
    return true;
}

bool change_to(const char* dir) { return chdir(dir) == 0; }

// A playlist's tracks lie anywhere: the pictures are those of the track's own directory.
bool load_picture_file_in(const char* dir) {
    // When the directory cannot be entered the working directory's pictures are listed instead.
    bool entered = change_to(dir);
    list_pictures();
    bool loaded = load_picture_file();
    // Back to the directory the browser lists; should it have gone meanwhile, there is nowhere
    // better to be.
    if (entered) change_to(state.current_dir);
    return loaded;
}

// Decodes and scales the choice for the present track once; redraws only copy it. False when
// a playlist path names no directory: nothing is chosen then.
bool choose_picture() {
    char dir[SLOT_SIZE];
    bool in_playlist = state.playlist_loaded != 0;
    if (in_playlist && !track_directory(state.track_path, dir)) return false;
    release_pictures();
    state.picture_state = NOTHING_TO_SHOW;
    source_file[0] = '\0';
    source_inside = false;
    bool loaded = (in_playlist ? load_picture_file_in(dir) : load_picture_file()) || load_embedded_picture();
    if (loaded) scale_picture();
    return true;
}

bool same_track_as_last_choice() {
    return strcmp(state.track_path, state.track_path_tail) == 0 && strcmp(state.current_dir, state.track_dir_tail) == 0 &&
           strcmp(state.tag_album, state.track_album_tail) == 0;
}

void keep_track_of_choice() {
    copy_text_cut(state.track_path_tail, sizeof state.track_path_tail, state.track_path);
    copy_text_cut(state.track_dir_tail, sizeof state.track_dir_tail, state.current_dir);
    copy_text_cut(state.track_album_tail, sizeof state.track_album_tail, state.tag_album);
}

void draw_panel() {
    if (!state.screen) return;
    fill_rect(BOX_X, BOX_Y, BOX_SIZE, BOX_SIZE, 0, 248, 0);
    fill_rect(BOX_X + 1, BOX_Y + 1, BOX_SIZE - 2, BOX_SIZE - 2, 0, 0, 0);
    Rgb c = text_colour_rgb();
    draw_text_11(state.screen, "No image found.", 35, 80, c.r, c.g, c.b);
}

void draw_choice() {
    switch (state.picture_state) {
        case SHOW_LOADED:
            blit_region(state.picture, state.screen, 0, 0, BOX_X, BOX_Y, BOX_SIZE, BOX_SIZE);
            break;
        case SHOW_SCALED:
            blit_region(state.picture_scaled, state.screen, 0, 0, BOX_X, BOX_Y, BOX_SIZE, BOX_SIZE);
            break;
        default: draw_panel(); break;
    }
}
}  // namespace

bool is_picture_name(const char* name) {
    return strstr(name, ".jpg") || strstr(name, ".jpeg") || strstr(name, ".png") || folder_picture_rank(name) >= 0;
}

void list_pictures() {
    state.picture_count = 0;
    DIR* stream = opendir(".");
    if (!stream) return;
    // "." and ".." are no picture names, so no entry needs skipping.
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (!entry) break;
        if (is_picture_name(entry->d_name)) state.picture_files.append(state.picture_count, entry->d_name);
    }
    // A listing cut short by a read error is not trusted.
    if (errno != 0) state.picture_count = 0;
    closedir(stream);
}

const char* picture_source(bool* inside) {
    if (!same_track_as_last_choice() && strlen(state.track_path) > 1) {
        keep_track_of_choice();
        choose_picture();
    }
    *inside = source_inside;
    return source_file;
}

void forget_picture() {
    source_file[0] = '\0';
    source_inside = false;
    release_pictures();
    state.picture_state = NOTHING_TO_SHOW;
    state.track_path_tail[0] = '\0';
    state.track_dir_tail[0] = '\0';
    state.track_album_tail[0] = '\0';
}

void show_picture() {
    if (!same_track_as_last_choice()) {
        keep_track_of_choice();
        if (!choose_picture()) return;  // a path without a directory: nothing chosen, nothing drawn this time
    }
    draw_choice();
}
