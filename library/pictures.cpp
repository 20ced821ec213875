#include "library/pictures.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <SDL/SDL_rotozoom.h>
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/files.h"
#include "core/state.h"
#include "library/search.h"
#include "screen/skin.h"
#include "screen/text.h"

namespace {
constexpr int BOX_X = 3;
constexpr int BOX_Y = 20;
constexpr int BOX_SIZE = 150;
constexpr double BOX_ZOOM_WIDTH = 150.01;  // a hair over the box, so the scaled width is never 149
constexpr size_t MIN_KEY_LENGTH = 2;       // passes over the one-space album or artist of untagged files

enum PictureState { NOTHING_TO_SHOW = 0, SHOW_LOADED = 1, SHOW_SCALED = 2 };

void release_pictures() {
    if (state.picture_scaled) SDL_FreeSurface(state.picture_scaled);
    if (state.picture) SDL_FreeSurface(state.picture);
    state.picture_scaled = nullptr;
    state.picture = nullptr;
}

// Loads a listed picture into `picture`; anything but a readable regular file loads nothing.
bool load_picture(const char* name) {
    if (!is_regular_file(name)) return false;
    state.picture = IMG_Load(name);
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

bool load_chosen_picture() {
    if (state.picture_count == 1) return load_picture(state.picture_files.at(0));
    return load_first_match(state.track_path) || load_first_match(state.tag_title) ||
           load_first_match(state.tag_album) || load_first_match(state.tag_artist);
}

// Decodes and scales the choice for the present track once; redraws only copy it.
void choose_picture() {
    release_pictures();
    state.picture_state = NOTHING_TO_SHOW;
    if (!load_chosen_picture()) return;
    int w = state.picture->w;
    float zoom = static_cast<float>(BOX_ZOOM_WIDTH / w);
    if (w > BOX_SIZE) {
        state.picture_scaled = rotozoomSurfaceXY(state.picture, 0.0, zoom, zoom, SMOOTHING_ON);
        if (state.picture_scaled) state.picture_state = SHOW_SCALED;
    } else {
        state.picture_state = SHOW_LOADED;
    }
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
bool choose_picture_beside_track() {
    char dir[SLOT_SIZE];
    if (!track_directory(state.track_path, dir)) return false;
    // When the directory cannot be entered the working directory's pictures are listed instead.
    bool entered = change_to(dir);
    list_pictures();
    choose_picture();
    // Back to the directory the browser lists; should it have gone meanwhile, there is nowhere
    // better to be.
    if (entered) change_to(state.current_dir);
    return true;
}

void draw_panel() {
    if (!state.screen) return;
    SDL_Rect frame{BOX_X, BOX_Y, BOX_SIZE, BOX_SIZE};
    SDL_FillRect(state.screen, &frame, SDL_MapRGB(state.screen->format, 0, 248, 0));
    SDL_Rect inside{BOX_X + 1, BOX_Y + 1, BOX_SIZE - 2, BOX_SIZE - 2};
    SDL_FillRect(state.screen, &inside, SDL_MapRGB(state.screen->format, 0, 0, 0));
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

void list_pictures() {
    state.picture_count = 0;
    DIR* stream = opendir(".");
    if (!stream) return;
    // "." and ".." never contain ".jpg", so no entry needs skipping.
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(stream);
        if (!entry) break;
        if (strstr(entry->d_name, ".jpg")) state.picture_files.append(state.picture_count, entry->d_name);
    }
    // A listing cut short by a read error is not trusted.
    if (errno != 0) state.picture_count = 0;
    closedir(stream);
}

void show_picture() {
    const char* track = state.track_path;
    const char* last = state.track_path_tail;
    if (!last || strcmp(track, last) != 0) {
        state.track_path_tail = track;
        if (state.playlist_loaded == 0) {
            choose_picture();
        } else if (!choose_picture_beside_track()) {
            return;  // a path without a directory: nothing chosen, nothing drawn this time
        }
    }
    draw_choice();
}
