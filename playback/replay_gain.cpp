/*
 * Chooses between track and album loudness from the setting and shuffle, then turns the chosen
 * decibel value into a linear factor for the engine, limited by the peak.
 */
#include "playback/replay_gain.h"

#include <algorithm>
#include <cmath>

#include "core/state.h"
#include "playback/engine/music.h"

ReplayGainSetting replay_gain_choice() {
    if (state.replay_gain == REPLAY_GAIN_ALBUM) return state.shuffle == 1 ? REPLAY_GAIN_TRACK : REPLAY_GAIN_ALBUM;
    return state.replay_gain == REPLAY_GAIN_TRACK ? REPLAY_GAIN_TRACK : REPLAY_GAIN_OFF;
}

int32_t replay_gain_factor(const ReplayGain& values, bool album) {
    bool use_album = values.has_album && (album || !values.has_track);
    if (!use_album && !values.has_track) return MUSIC_UNITY_GAIN;
    // Hundredths of a decibel: -600 gives 10 to the power -0.3, about 0.501, so 32845 where unity
    // is 65536.
    int hundredths = use_album ? values.album_gain : values.track_gain;
    uint32_t peak = use_album ? values.album_peak : values.track_peak;
    // Once per track on the main thread: the samples themselves are scaled in integers.
    double linear = std::pow(10.0, hundredths / 2000.0) * MUSIC_UNITY_GAIN;
    // Keeps peak times gain within 32 bits: a peak of 131072 limits the gain to 32767. A peak of 0
    // sets no limit.
    if (peak > 0) linear = std::min(linear, (double(UINT32_MAX) - 1) / peak);
    return static_cast<int32_t>(std::min(linear, double(INT32_MAX)));
}

int32_t replay_gain_for(const char* path) {
    ReplayGainSetting choice = replay_gain_choice();
    if (choice == REPLAY_GAIN_OFF) return MUSIC_UNITY_GAIN;
    TagFields tags;
    read_tags(path, &tags);
    return replay_gain_factor(tags.replay_gain, choice == REPLAY_GAIN_ALBUM);
}
