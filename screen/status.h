// Volume field, time digits and presenting the screen.
#pragma once

struct SDL_Surface;

void draw_volume();
void draw_time_digits();
// Shows the drawn screen, unless the LCD is off.
void present_screen();
// Every drawing on the screen surface marks it; the main loop presents a marked screen at the
// end of its pass, so the window never lags what a handler drew.
void mark_drawn(const SDL_Surface* target);
void present_if_drawn();
