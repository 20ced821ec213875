// Loudness levelling: the ReplayGain value of a track that the REPLAYGAIN setting and the play
// order choose, turned into the engine's gain for that track.
#pragma once
#include <cstdint>

#include "library/tags.h"

enum ReplayGainSetting { REPLAY_GAIN_OFF, REPLAY_GAIN_TRACK, REPLAY_GAIN_ALBUM, REPLAY_GAIN_SETTINGS };

// The value applied now: ALBUM while a list plays in order, TRACK in shuffle, where the tracks of
// an album do not follow each other.
ReplayGainSetting replay_gain_choice();
// The engine's linear gain (1/65536) for the track's or the album's value: the track's where
// the file holds no album value and the reverse, lowered so that the peak times the gain stays
// below full scale; unity when the file holds neither.
int32_t replay_gain_factor(const ReplayGain& values, bool album);
// The gain for the file at `path` under replay_gain_choice(); unity when OFF (nothing is read).
int32_t replay_gain_for(const char* path);
