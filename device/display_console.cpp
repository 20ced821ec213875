// The console's LCD: the video surface itself is the screen.
#include <SDL/SDL.h>

#include "device/display.h"

bool display_reachable() { return true; }

SDL_Surface* open_display() { return SDL_SetVideoMode(SCREEN_W, SCREEN_H, 32, SDL_SWSURFACE); }

void flip_display(SDL_Surface* screen) { SDL_Flip(screen); }

// The backlight itself goes dark; nothing to redraw.
void display_lcd_changed() {}

int display_scale() { return 1; }

int choose_scale(int, int, const char*) { return 1; }
