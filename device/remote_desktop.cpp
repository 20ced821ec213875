// MPRIS through sd-bus. Everything happens on the main loop's thread: the bus is read, and the
// requests answered, only when the loop asks (next_remote_command), and the getters answer from
// the view the loop published last, so nothing here touches the player's state.
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "device/remote.h"

namespace {
constexpr const char* OBJECT = "/org/mpris/MediaPlayer2";
constexpr const char* ROOT = "org.mpris.MediaPlayer2";
constexpr const char* PLAYER = "org.mpris.MediaPlayer2.Player";
constexpr const char* NAME = "org.mpris.MediaPlayer2.vesperon";
// get_metadata builds track ids from this prefix and track_of takes them apart again, so both must
// keep using the same one.
constexpr const char* TRACK_PREFIX = "/org/vesperon/track/";
constexpr const char* NO_TRACK = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

sd_bus* bus = nullptr;

// What the desktop was told last, its texts copied: the view's point into the player's state.
struct Shown {
    // The text pointers in here may outlive what they point to once publish_remote returns; the
    // getters read the strings below instead.
    RemoteView view;
    std::string title, artist, album, url, art_url;
} shown;
// False until the first publish_remote, which has nothing earlier to compare with and so announces
// no change.
bool published = false;

// Requests wait here for the loop's pass; a burst beyond the table is answered but not kept.
constexpr int QUEUE_CAPACITY = 16;
// A ring: queue_head is the oldest entry, and the next free place lies queued entries after it,
// wrapping at the end. With queue_head 14 and queued 3 the next command goes to (14 + 3) % 16 = 1.
RemoteCommand queue[QUEUE_CAPACITY];
int queued = 0;
int queue_head = 0;

void push(const RemoteCommand& c) {
    if (queued == QUEUE_CAPACITY) return;
    queue[(queue_head + queued) % QUEUE_CAPACITY] = c;
    ++queued;
}

// The reply goes out once the request has been through push, so it tells the caller that it was
// received, not that the player has acted.
int ask(sd_bus_message* m, RemoteAsk what) {
    RemoteCommand c;
    c.ask = what;
    push(c);
    return sd_bus_reply_method_return(m, "");
}

int method_quit(sd_bus_message* m, void*, sd_bus_error*) { return ask(m, RemoteAsk::QUIT); }
// The window cannot be raised from here: CanRaise says so, and the call does nothing.
int method_raise(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
int method_next(sd_bus_message* m, void*, sd_bus_error*) { return ask(m, RemoteAsk::NEXT); }
int method_previous(sd_bus_message* m, void*, sd_bus_error*) { return ask(m, RemoteAsk::PREVIOUS); }
int method_pause(sd_bus_message* m, void*, sd_bus_error*) { return ask(m, RemoteAsk::PAUSE); }
int method_play_pause(sd_bus_message* m, void*, sd_bus_error*) { return ask(m, RemoteAsk::PLAY_PAUSE); }
int method_stop(sd_bus_message* m, void*, sd_bus_error*) { return ask(m, RemoteAsk::STOP); }
int method_play(sd_bus_message* m, void*, sd_bus_error*) { return ask(m, RemoteAsk::PLAY); }

int method_seek(sd_bus_message* m, void*, sd_bus_error*) {
    RemoteCommand c;
    c.ask = RemoteAsk::SEEK;
    // "x" is a signed 64-bit number, so an offset can be negative. A failed read returns before
    // push, and sd-bus answers the caller with the error.
    int r = sd_bus_message_read(m, "x", &c.us);
    if (r < 0) return r;
    push(c);
    return sd_bus_reply_method_return(m, "");
}

// The track id names the track the position was meant for; one of another track is ignored.
unsigned track_of(const char* id) {
    size_t n = strlen(TRACK_PREFIX);
    // An id of another form, such as NO_TRACK, gives 0, the number that stands for no track.
    // "/org/vesperon/track/12" gives 12.
    if (strncmp(id, TRACK_PREFIX, n) != 0) return 0;
    return static_cast<unsigned>(strtoul(id + n, nullptr, 10));
}

int method_set_position(sd_bus_message* m, void*, sd_bus_error*) {
    const char* id = nullptr;
    RemoteCommand c;
    c.ask = RemoteAsk::SET_POSITION;
    int r = sd_bus_message_read(m, "ox", &id, &c.us);
    if (r < 0) return r;
    // id points into the message and is not ours to keep, so the number is taken from it now. No
    // comparison with the current track happens here; the command carries the number along.
    c.track = track_of(id);
    push(c);
    return sd_bus_reply_method_return(m, "");
}

int method_open_uri(sd_bus_message* m, void*, sd_bus_error* error) {
    (void)m;
    // sd_bus_error_set returns a negative errno, which makes sd-bus send this error in place of a
    // normal reply.
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "Vesperon plays what it browses");
}

int get_true(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // For "b" sd-bus takes an int from the argument list, here and in the getters below.
    return sd_bus_message_append(reply, "b", 1);
}
int get_false(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 0);
}
int get_identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "Vesperon");
}
int get_desktop_entry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "vesperon");
}
int get_uri_schemes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "as", 1, "file");
}
int get_mime_types(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // The 7 must match the number of types listed: sd-bus takes that many strings from the
    // arguments and can't tell where they end.
    return sd_bus_message_append(reply, "as", 7, "audio/mpeg", "audio/ogg", "audio/x-opus+ogg", "audio/flac", "audio/x-wav",
                                 "audio/mp4", "audio/x-mod");
}
int get_rate(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Must stay a floating literal: "d" takes a double, and an int here would be misread. Rate,
    // MinimumRate and MaximumRate all answer from this, which pins the speed.
    return sd_bus_message_append(reply, "d", 1.0);
}

const char* status_text(Playback p) {
    switch (p) {
        case Playback::PLAYING: return "Playing";
        case Playback::PAUSED: return "Paused";
        default: return "Stopped";
    }
}

int get_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", status_text(shown.view.status));
}
int get_loop(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", shown.view.loop_track ? "Track" : "None");
}
int get_shuffle(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", shown.view.shuffle ? 1 : 0);
}
int get_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", shown.view.volume);
}
int get_position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // As of the last publish_remote or remote_seeked; it isn't moved on between them, so it is as
    // fresh as the loop's publishing.
    return sd_bus_message_append(reply, "x", shown.view.position_us);
}
int get_can_step(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // Answers both CanGoNext and CanGoPrevious, so publish_remote announces the two together;
    // get_can_play does the same for CanPlay and CanPause.
    return sd_bus_message_append(reply, "b", shown.view.can_step ? 1 : 0);
}
int get_can_play(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", shown.view.can_play ? 1 : 0);
}
int get_can_seek(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "b", shown.view.can_seek ? 1 : 0);
}

// One "{sv}" entry of the metadata.
int append_entry(sd_bus_message* reply, const char* key, const char* type, ...) {
    // The key and a variant are nested in one dictionary entry. type serves twice, as the
    // variant's signature and as the format for the arguments, so the two can't disagree. After a
    // failure each later step is skipped and the first error is returned.
    int r = sd_bus_message_open_container(reply, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(reply, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(reply, 'v', type);
    va_list ap;
    va_start(ap, type);
    if (r >= 0) r = sd_bus_message_appendv(reply, type, ap);
    va_end(ap);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
}

int append_text(sd_bus_message* reply, const char* key, const std::string& text) {
    // Leaving the key out is not an error: 0 lets the caller carry on.
    return text.empty() ? 0 : append_entry(reply, key, "s", text.c_str());
}

int get_metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    const RemoteView& v = shown.view;
    // Track 7 becomes "/org/vesperon/track/7", the id a client sends back with SetPosition.
    std::string id = v.track ? TRACK_PREFIX + std::to_string(v.track) : NO_TRACK;
    r = append_entry(reply, "mpris:trackid", "o", id.c_str());
    if (v.track) {
        if (r >= 0 && v.length_us > 0) r = append_entry(reply, "mpris:length", "x", static_cast<int64_t>(v.length_us));
        if (r >= 0) r = append_text(reply, "xesam:title", shown.title);
        // The interface makes the artist a list, so append_text won't do; the 1 is the element
        // count.
        if (r >= 0 && !shown.artist.empty()) r = append_entry(reply, "xesam:artist", "as", 1, shown.artist.c_str());
        if (r >= 0) r = append_text(reply, "xesam:album", shown.album);
        if (r >= 0) r = append_text(reply, "xesam:url", shown.url);
        if (r >= 0) r = append_text(reply, "mpris:artUrl", shown.art_url);
    }
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
}

int set_loop(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error* error) {
    const char* text = nullptr;
    int r = sd_bus_message_read(value, "s", &text);
    if (r < 0) return r;
    // A loop over the whole list is not one of the player's modes.
    if (strcmp(text, "Track") != 0 && strcmp(text, "None") != 0)
        return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "Vesperon repeats a track or nothing");
    RemoteCommand c;
    c.ask = RemoteAsk::LOOP;
    c.on = strcmp(text, "Track") == 0;
    // The view isn't touched: LoopStatus reads as before until a later publish_remote brings the
    // new mode, and that call sends the change. set_shuffle and set_volume work the same way.
    push(c);
    return 1;
}

int set_shuffle(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error*) {
    // sd-bus writes a whole int for "b", too large for the bool in the command, so it goes through
    // a local.
    int on = 0;
    int r = sd_bus_message_read(value, "b", &on);
    if (r < 0) return r;
    RemoteCommand c;
    c.ask = RemoteAsk::SHUFFLE;
    c.on = on != 0;
    push(c);
    return 1;
}

int set_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void*, sd_bus_error*) {
    RemoteCommand c;
    c.ask = RemoteAsk::VOLUME;
    int r = sd_bus_message_read(value, "d", &c.volume);
    if (r < 0) return r;
    push(c);
    return 1;
}

// The player plays at its one speed.
int set_rate(sd_bus*, const char*, const char*, const char*, sd_bus_message*, void*, sd_bus_error*) { return 1; }

// Each property publish_remote names as changed needs this flag in player_vtable, or sd-bus
// refuses the signal.
constexpr uint64_t CHANGES = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
constexpr uint64_t ANYONE = SD_BUS_VTABLE_UNPRIVILEGED;

// sd-bus keeps using the table after registration, so it must live as long as the bus does. The
// signature in each row has to match what its handler reads or appends.
const sd_bus_vtable root_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", method_raise, ANYONE),
    SD_BUS_METHOD("Quit", "", "", method_quit, ANYONE),
    SD_BUS_PROPERTY("CanQuit", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", get_false, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", get_identity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", get_desktop_entry, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", get_uri_schemes, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", get_mime_types, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable player_vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", method_next, ANYONE),
    SD_BUS_METHOD("Previous", "", "", method_previous, ANYONE),
    SD_BUS_METHOD("Pause", "", "", method_pause, ANYONE),
    SD_BUS_METHOD("PlayPause", "", "", method_play_pause, ANYONE),
    SD_BUS_METHOD("Stop", "", "", method_stop, ANYONE),
    SD_BUS_METHOD("Play", "", "", method_play, ANYONE),
    SD_BUS_METHOD("Seek", "x", "", method_seek, ANYONE),
    SD_BUS_METHOD("SetPosition", "ox", "", method_set_position, ANYONE),
    SD_BUS_METHOD("OpenUri", "s", "", method_open_uri, ANYONE),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", get_status, 0, CHANGES),
    SD_BUS_WRITABLE_PROPERTY("LoopStatus", "s", get_loop, set_loop, 0, CHANGES | ANYONE),
    SD_BUS_WRITABLE_PROPERTY("Rate", "d", get_rate, set_rate, 0, CHANGES | ANYONE),
    SD_BUS_WRITABLE_PROPERTY("Shuffle", "b", get_shuffle, set_shuffle, 0, CHANGES | ANYONE),
    SD_BUS_PROPERTY("Metadata", "a{sv}", get_metadata, 0, CHANGES),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", get_volume, set_volume, 0, CHANGES | ANYONE),
    // The position moves on its own: clients ask for it, and are told of jumps by Seeked.
    SD_BUS_PROPERTY("Position", "x", get_position, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", get_rate, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", get_rate, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", get_can_step, 0, CHANGES),
    SD_BUS_PROPERTY("CanGoPrevious", "b", get_can_step, 0, CHANGES),
    SD_BUS_PROPERTY("CanPlay", "b", get_can_play, 0, CHANGES),
    SD_BUS_PROPERTY("CanPause", "b", get_can_play, 0, CHANGES),
    SD_BUS_PROPERTY("CanSeek", "b", get_can_seek, 0, CHANGES),
    SD_BUS_PROPERTY("CanControl", "b", get_true, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

void close_bus() {
    // Flushing first sends replies still waiting. The null afterwards makes remote_active false
    // and keeps later calls off the closed connection.
    sd_bus_flush_close_unref(bus);
    bus = nullptr;
}
}  // namespace

void open_remote() {
    // Without a session bus (a text console, a machine without a desktop) there is nothing to
    // offer, and nothing worth saying.
    if (bus || sd_bus_open_user(&bus) < 0) {
        bus = nullptr;
        return;
    }
    // The object is in place before the name is asked for, so a client that reacts to the name
    // finds it ready. Passing no slot ties both interfaces to the bus's lifetime.
    if (sd_bus_add_object_vtable(bus, nullptr, OBJECT, ROOT, root_vtable, nullptr) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, OBJECT, PLAYER, player_vtable, nullptr) < 0) {
        close_bus();
        return;
    }
    // Flags of 0 neither queue for the name nor replace its holder, so a taken name comes back at
    // once as -EEXIST.
    int r = sd_bus_request_name(bus, NAME, 0);
    if (r == -EEXIST) {
        // Another player holds the name: this one is offered beside it, as the interface allows.
        std::string own = std::string(NAME) + ".instance" + std::to_string(getpid());
        r = sd_bus_request_name(bus, own.c_str(), 0);
        if (r >= 0) fprintf(stderr, "vesperon: another Vesperon has the desktop's controls; this one is %s\n", own.c_str());
    }
    // Covers both requests: without a name of either kind the connection is dropped and
    // remote_active turns false.
    if (r < 0) close_bus();
}

bool remote_active() { return bus != nullptr; }

void publish_remote(const RemoteView& v) {
    // A reference, not a copy: all comparisons must be done before shown.view is overwritten
    // below.
    const RemoteView& was = shown.view;
    // Texts are compared by content with the copied strings. The pointers in v must not be null;
    // an empty text stands for none.
    bool metadata = v.track != was.track || v.length_us != was.length_us || shown.title != v.title ||
                    shown.artist != v.artist || shown.album != v.album || shown.url != v.url || shown.art_url != v.art_url;
    std::vector<const char*> changed;
    if (published) {
        if (v.status != was.status) changed.push_back("PlaybackStatus");
        if (v.loop_track != was.loop_track) changed.push_back("LoopStatus");
        if (v.shuffle != was.shuffle) changed.push_back("Shuffle");
        if (v.volume != was.volume) changed.push_back("Volume");
        if (metadata) changed.push_back("Metadata");
        if (v.can_step != was.can_step) {
            changed.push_back("CanGoNext");
            changed.push_back("CanGoPrevious");
        }
        if (v.can_play != was.can_play) {
            changed.push_back("CanPlay");
            changed.push_back("CanPause");
        }
        if (v.can_seek != was.can_seek) changed.push_back("CanSeek");
    }
    // Stored before the signal is sent, because sd-bus fetches the new values through the getters
    // while emitting it.
    shown.view = v;
    if (metadata) {
        shown.title = v.title;
        shown.artist = v.artist;
        shown.album = v.album;
        shown.url = v.url;
        shown.art_url = v.art_url;
    }
    published = true;
    if (!bus || changed.empty()) return;
    changed.push_back(nullptr);
    sd_bus_emit_properties_changed_strv(bus, OBJECT, PLAYER, const_cast<char**>(changed.data()));
}

bool next_remote_command(RemoteCommand* out) {
    // A failing connection (the bus went away) is let go: the player goes on without it.
    if (bus && queued == 0) {
        int r;
        // Each sd_bus_process handles at most one message: property reads are answered and the
        // loop goes on, while a request fills the queue and stops it. 0 means there is nothing
        // left to do, below 0 a failure.
        while ((r = sd_bus_process(bus, nullptr)) > 0 && queued == 0) {
        }
        if (r < 0) close_bus();
    }
    if (queued == 0) return false;
    *out = queue[queue_head];
    queue_head = (queue_head + 1) % QUEUE_CAPACITY;
    --queued;
    return true;
}

void remote_seeked(int64_t position_us) {
    // Updated with the signal so that a Position read before the next publish gives the same
    // place.
    shown.view.position_us = position_us;
    if (bus) sd_bus_emit_signal(bus, OBJECT, PLAYER, "Seeked", "x", position_us);
}

// Take commands until next_remote_command returns false before waiting on this: messages sd-bus
// has already read in no longer show on the descriptor.
int remote_wait_fd(short* events) {
    if (!bus) return -1;
    int e = sd_bus_get_events(bus);
    *events = static_cast<short>(e > 0 ? e : POLLIN);
    return sd_bus_get_fd(bus);
}
