#include "library/scan.h"

// Placeholder bodies, replaced as the module is built.
bool is_directory(const char*) { return false; }
int32_t sort_key(const char*) { return 0; }
void sort_music() {}
void scan_directory() {}
void enter_directory(const char*) {}
