// How the 320x240 picture reaches the LCD or a desktop window.
#pragma once

struct SDL_Surface;

constexpr int SCREEN_W = 320;
constexpr int SCREEN_H = 240;

// Whether the screen reaches a person. Without a display, a desktop's SDL falls back to drivers
// that draw nothing or draw text art on the terminal: false then, having said so in one line,
// unless a video driver was chosen on purpose (SDL_VIDEODRIVER). Asked before SDL starts; a
// display it reached is left with SDL's video started on it, which SDL_Init then keeps.
bool display_reachable();
// Sets the video mode and returns the 320x240, 32-bit surface the program draws on; null on failure.
SDL_Surface* open_display();
// Sends the drawn screen to the LCD or window (a dark LCD shows black).
void flip_display(SDL_Surface* screen);
// Called after the LCD enable bit changed, so a window can show the change at once.
void display_lcd_changed();
// Called with the 320x240 picture each time one reaches the LCD or the window, or with null
// when the window is shown dark; tests record what was shown through it. Null stops watching.
using FrameWatcher = void (*)(const SDL_Surface* shown);
void watch_frames(FrameWatcher watcher);
// Whole-number window scale in use (1 on the console).
int display_scale();
// The scale for a desktop of the given size, honouring VESPERON_SCALE (1..6) when set.
int choose_scale(int desktop_w, int desktop_h, const char* env_scale);
