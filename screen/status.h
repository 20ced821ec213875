// Volume field, time digits and presenting the screen.
#pragma once

void draw_volume();
void draw_time_digits();
// Shows the drawn screen, unless the LCD is off.
void present_screen();
