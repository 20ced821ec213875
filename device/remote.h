// The desktop's remote control of the player: media keys, sound menus and panels, scripts
// (MPRIS on the session bus). Requests arrive as commands for the main loop's pass; the player
// tells what it does by publishing a view of itself, which the desktop is answered from.
#pragma once
#include <cstdint>

enum class RemoteAsk { NONE, PLAY, PAUSE, PLAY_PAUSE, STOP, NEXT, PREVIOUS, SEEK, SET_POSITION, VOLUME, LOOP, SHUFFLE, QUIT };

struct RemoteCommand {
    RemoteAsk ask = RemoteAsk::NONE;
    int64_t us = 0;      // SEEK: the offset; SET_POSITION: the position asked for
    double volume = 0;   // VOLUME: 0..1
    bool on = false;     // LOOP: repeat the track; SHUFFLE: shuffle
    unsigned track = 0;  // SET_POSITION: the track it was asked for
};

enum class Playback { STOPPED, PLAYING, PAUSED };

struct RemoteView {
    Playback status = Playback::STOPPED;
    bool loop_track = false;
    bool shuffle = false;
    double volume = 0;
    int64_t position_us = 0;
    int64_t length_us = 0;  // 0: not known
    bool can_step = false;  // there is a list to go to the next or previous track in
    bool can_play = false;
    bool can_seek = false;
    unsigned track = 0;     // changes with every track start; 0: none
    const char* title = "";
    const char* artist = "";
    const char* album = "";
    const char* url = "";
    const char* art_url = "";
};

// Offers the player on the session bus. Without a bus it stays silent and the player goes on as
// ever; when another player holds the name, it takes a name of its own for this process.
void open_remote();
// True while the player is offered on a bus: without one there is nobody to tell anything.
bool remote_active();
// Publishes the player as it stands, telling the desktop each property that changed.
void publish_remote(const RemoteView& view);
// Answers what the bus holds and returns the next command asked for; false when none is left.
bool next_remote_command(RemoteCommand* out);
// Tells the desktop that the position jumped.
void remote_seeked(int64_t position_us);
// What the loop waits on between passes: the bus's descriptor and its events, -1 without one.
int remote_wait_fd(short* events);
