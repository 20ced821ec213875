// The player's music engine: one loaded track at a time, decoded in the audio callback and
// fed to the device that SDL_mixer opened (44.1 kHz, signed 16-bit, stereo).
#pragma once

#include <cstdint>

struct Music;  // a loaded track

// What the decoder tells of a track. length_ms is 0 when the format cannot tell;
// bitrate_kbps is the frame rate of a constant-rate MP3, the nominal or average rate of
// every other format, 0 when there is none (modules).
struct MusicInfo {
    long long length_ms;
    int sample_rate;
    int channels;
    int bitrate_kbps;
    bool vbr;  // an MP3 whose frames change their bit rate
};

// The device rate and volume scale the engine renders for.
constexpr int MUSIC_RATE = 44100;
constexpr int MUSIC_MAX_VOLUME = 128;

Music* music_load(const char* path);  // nullptr when no decoder takes it
void music_free(Music* m);            // null-safe; stops it when it plays
const MusicInfo& music_info(const Music* m);
int music_play(Music* m);  // from the start; 0 on success
// From `seconds` into the track; -1, with nothing started, when it cannot be positioned there.
int music_play_from(Music* m, double seconds);
void music_pause();
void music_resume();
void music_halt();    // stops without calling the end hook; the track stays loaded
void music_rewind();  // back to the start of the playing track
int music_set_position(double seconds);  // 0 on success; -1 when nothing plays or it cannot seek
int music_volume(int volume);  // 0..128, -1 queries; returns the previous volume
// The track's own gain, linear in 1/65536 (MUSIC_UNITY_GAIN leaves it as decoded), applied to
// its samples as they are decoded: from its first sample on, also when it follows another
// track at a gapless join. Set it before the track is played or primed; a change while it plays
// takes effect within a chunk.
constexpr int32_t MUSIC_UNITY_GAIN = 1 << 16;
void music_set_gain(Music* m, int32_t gain);
bool music_playing();  // a track is started and not halted or ended (paused counts)
// Where the playing track stands, in milliseconds, from the frames given to the device since
// it was started or positioned; -1 when none plays.
long long music_position_ms();
bool music_paused();
// The track has given the device frames since it was loaded: a file that loads but yields no
// audio has not.
bool music_sounded(const Music* m);
void music_hook_finished(void (*hook)());  // called from the audio thread when a track ends

// Gapless joins. A loaded track is primed on the main thread (its first frames decoded, so the
// audio callback never opens or starts a decoder) and queued: the callback goes on with it at
// the playing track's last sample, in the same buffer, and calls the end hook. The queue holds
// one track; queueing replaces it (null withdraws it) and returns the one it held, which the
// callback has not taken. music_free also withdraws. The playing track may be queued after
// itself, unprimed: at its end the callback takes its decoder back to the start (a seek to the
// first sample, no second open of the file) and plays it again.
bool music_prime(Music* m);  // false when the track gives no frames
Music* music_queue(Music* next);
bool music_joined();       // the callback went on to the queued track and nobody took note yet
bool music_take_joined();  // the same, taking note

// Hands the device that Mix_OpenAudio opened to the engine; again after every open.
void music_attach();
// Renders `bytes` bytes of device output (44.1 kHz S16 stereo) as the audio callback does,
// for a caller that has no device open. Returns the bytes that hold music; silence follows.
int music_render(uint8_t* out, int bytes);
