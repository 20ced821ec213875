// Pictures beside the music.
#pragma once

void list_pictures();
void show_picture();
