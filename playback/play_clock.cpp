#include "playback/play_clock.h"

// Placeholder bodies, replaced as the module is built.
void clock_tick() {}
bool clock_second() { return false; }
void restart_clock() {}
void stop_playback() {}
void toggle_pause() {}
void resume_by_b() {}
void seek_pass() {}
void update_progress_bar() {}
void volume_up() {}
void volume_down() {}
void resume_at_start() {}
