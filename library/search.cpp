#include "library/search.h"

// Placeholder bodies, replaced as the module is built.
const char* find_no_case(const char*, const char*) { return nullptr; }
void search_music() {}
