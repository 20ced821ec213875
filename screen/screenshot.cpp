#include "screen/screenshot.h"

// Placeholder bodies, replaced as the module is built.
bool save_png(SDL_Surface*, const char*) { return false; }
