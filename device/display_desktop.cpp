// Desktop window: the program draws on a 320x240 surface that is shown scaled by a whole number.
#include <SDL/SDL.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/state.h"
#include "device/display.h"
#include "device/registers.h"

namespace {
SDL_Surface* window = nullptr;
SDL_Surface* last_screen = nullptr;
int scale = 1;
FrameWatcher watcher = nullptr;

void scale_into_window(SDL_Surface* screen) {
    if (scale == 1) {
        SDL_BlitSurface(screen, nullptr, window, nullptr);
        return;
    }
    if (SDL_MUSTLOCK(window)) SDL_LockSurface(window);
    for (int y = 0; y < SCREEN_H; ++y) {
        const Uint32* src = reinterpret_cast<const Uint32*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
        for (int dy = 0; dy < scale; ++dy) {
            Uint32* dst = reinterpret_cast<Uint32*>(static_cast<Uint8*>(window->pixels) + (y * scale + dy) * window->pitch);
            for (int x = 0; x < SCREEN_W; ++x)
                for (int dx = 0; dx < scale; ++dx) dst[x * scale + dx] = src[x];
        }
    }
    if (SDL_MUSTLOCK(window)) SDL_UnlockSurface(window);
}

void show(SDL_Surface* screen) {
    // After SDL has been shut down (and started again) the old window is gone.
    if (!window || SDL_GetVideoSurface() != window) return;
    bool lit = lcd_enabled() && screen;
    if (lit) {
        scale_into_window(screen);
    } else {
        SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
    }
    SDL_Flip(window);
    if (watcher) watcher(lit ? screen : nullptr);
}
}  // namespace

int choose_scale(int desktop_w, int desktop_h, const char* env_scale) {
    if (env_scale && *env_scale) {
        int k = atoi(env_scale);
        if (k >= 1 && k <= 6) return k;
    }
    int best = 1;
    // Leave room for panels and window borders: use at most 85% of the desktop.
    for (int k = 2; k <= 4; ++k)
        if (SCREEN_W * k * 100 <= desktop_w * 85 && SCREEN_H * k * 100 <= desktop_h * 85) best = k;
    return best;
}

bool display_reachable() {
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return true;
    // A display that is named but cannot be reached would also lead SDL to its fallbacks: its X
    // driver alone is tried, and stays started for SDL_Init. An X server with no other client
    // (a bare session, an Xvfb) resets when its last connection closes and drops one made
    // meanwhile, and SDL's driver opens and closes a connection to look before it opens its
    // own: one of this program's is held open across both.
    const char* display = getenv("DISPLAY");
    Display* held = display && *display ? XOpenDisplay(display) : nullptr;
    bool reached = held && setenv("SDL_VIDEODRIVER", "x11", 1) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    unsetenv("SDL_VIDEODRIVER");
    if (held) XCloseDisplay(held);
    if (reached) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    fputs("vesperon: no display: run it in a desktop session, or set DISPLAY\n", stderr);
    return false;
}

SDL_Surface* open_display() {
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    scale = choose_scale(info ? info->current_w : 0, info ? info->current_h : 0, getenv("VESPERON_SCALE"));
    SDL_WM_SetCaption("Vesperon", "Vesperon");
    window = SDL_SetVideoMode(SCREEN_W * scale, SCREEN_H * scale, 32, SDL_SWSURFACE);
    if (!window) return nullptr;
    last_screen = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_W, SCREEN_H, 32, window->format->Rmask,
                                       window->format->Gmask, window->format->Bmask, 0);
    return last_screen;
}

void flip_display(SDL_Surface* screen) {
    last_screen = screen;
    show(screen);
}

void display_lcd_changed() { show(last_screen); }

void watch_frames(FrameWatcher w) { watcher = w; }

int display_scale() { return scale; }
