// Saving a surface as a PNG file, for tests, tools and the documentation.
#pragma once

struct SDL_Surface;

bool save_png(SDL_Surface* surface, const char* path);
