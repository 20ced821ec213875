#include "device/remote.h"

// The console has no desktop to be controlled from.
void open_remote() {}
bool remote_active() { return false; }
void publish_remote(const RemoteView&) {}
bool next_remote_command(RemoteCommand*) { return false; }
void remote_seeked(int64_t) {}
int remote_wait_fd(short*) { return -1; }
