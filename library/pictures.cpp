#include "library/pictures.h"

// Placeholder bodies, replaced as the module is built.
void list_pictures() {}
void show_picture() {}
