// Damaged and odd music files on the card, through the decoders of the variant under test: each
// plays or is passed over, nothing crashes, and the good track after it plays.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "core/startup.h"
#include "playback/engine/music.h"
#include "playback/sequence.h"
#include "playback/track_start.h"
#include "tests/hostile.h"

// Under AddressSanitizer: a damaged image header makes the image library ask for an absurd
// allocation; malloc returns null there without the sanitizer, and the library copes with it.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {
std::string big_endian_32(size_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// An ID3v2.3 tag around `frames`.
std::string id3v23(const std::string& frames) {
    size_t n = frames.size();
    std::string size{char((n >> 21) & 0x7F), char((n >> 14) & 0x7F), char((n >> 7) & 0x7F), char(n & 0x7F)};
    return std::string("ID3\x03\0\0", 6) + size + frames;
}

// An APIC frame holding a "PNG" of `bytes` of noise behind the PNG signature.
std::string noise_png_cover(size_t bytes) {
    std::string body = std::string("\0image/png\0\x03\0", 14) + "\x89PNG\r\n\x1a\n" + random_bytes(bytes, 7);
    return "APIC" + big_endian_32(body.size()) + std::string(2, '\0') + body;
}

// A one-second tone, as the media tools make it into the file "made".
std::string mp3_tone(int rate, int channels, double seconds) {
    char c[256];
    snprintf(c, sizeof c,
             "sox -n -r %d -c %d -b 16 -t wavpcm t.wav synth %.2f sine 440 vol 0.5 && "
             "lame --quiet --resample %g -b 64 t.wav made.part && cat made.part >> made",
             rate, channels, seconds, rate / 1000.0);
    return c;
}

// A WAV of half a second at 8 kHz, mono, 16 bits, with its canonical 44-byte header.
const char* const PLAIN_WAV = "sox -n -r 8000 -c 1 -b 16 -t wavpcm made synth 0.5 sine 440";

std::string patched(std::string bytes, size_t at, const std::string& with) { return bytes.replace(at, with.size(), with); }

HostileCase bad_track(const char* name, const char* file, std::string bytes) {
    return {name, {file},
            [file, bytes](HostileInput& t) { t.hostile_then_good(file, bytes); },
            [](HostileInput&) { start_track(); },
            [](HostileInput& t) { t.good_track_still_plays(); }};
}

const std::string TRUNCATED_MP3_NAME = "cut.mp3";

// The good track plays after the hostile one, which was played (or refused at load).
std::function<void(HostileInput&)> good_plays_after(bool played) {
    return [played](HostileInput& t) {
        EXPECT_EQ(t.hostile_played, played);
        EXPECT_STREQ(state.track_path, GOOD);
        EXPECT_EQ(state.file_cursor, 1);
        EXPECT_TRUE(music_playing());
    };
}

const HostileCase CASES[] = {
    bad_track("EmptyMp3", "empty.mp3", ""),
    bad_track("EmptyOgg", "empty.ogg", ""),
    bad_track("EmptyMod", "empty.mod", ""),
    bad_track("EmptyWav", "empty.wav", ""),
    bad_track("RandomMp3", "noise.mp3", random_bytes(6000, 1)),
    bad_track("RandomOgg", "noise.ogg", random_bytes(6000, 2)),
    bad_track("RandomMod", "noise.mod", random_bytes(6000, 3)),
    bad_track("RandomWav", "noise.wav", random_bytes(6000, 4)),
    bad_track("RandomWavWithRiffHeader", "riff.wav", "RIFF\x24\x00\x00\x00WAVEfmt " + random_bytes(3000, 5)),

    {"TruncatedMp3PlaysItsPartThenTheNextStarts", {TRUNCATED_MP3_NAME},
     [](HostileInput& t) {
         std::string whole = t.read_file(fixture_path("tagged128.mp3"));
         t.hostile_then_good(TRUNCATED_MP3_NAME, whole.substr(0, 7001));
     },
     [](HostileInput& t) { t.play_to_the_end(); },
     [](HostileInput&) {
         EXPECT_STREQ(state.track_path, GOOD);
         EXPECT_EQ(state.file_cursor, 1);
         EXPECT_TRUE(music_playing());
     }},

    // An MPEG-2.5 stream at 8 kHz is converted to the device's rate, played to its end, and the
    // next track follows.
    {"Mp3At8kHzPlaysThenTheNextStarts", {"low.mp3"},
     [](HostileInput& t) { t.hostile_then_good("low.mp3", t.read_file(fixture_path("tone_8khz.mp3"))); },
     [](HostileInput& t) { t.play_to_the_end(); },
     [](HostileInput&) {
         EXPECT_STREQ(state.track_path, GOOD);
         EXPECT_EQ(state.file_cursor, 1);
         EXPECT_TRUE(music_playing());
     }},

    // Files that crashed or hung the decoding of the past, made here: each plays or is passed
    // over, and the good track follows.
    {"NoisePngCoverOfOneMegabyteInFront", {},
     [](HostileInput& t) {
         t.make_hostile("cover.mp3", mp3_tone(44100, 2, 1), [](const std::string& mp3) {
             return id3v23(noise_png_cover(1 << 20)) + mp3;
         });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    {"RandomBytesInABigTag", {},
     [](HostileInput& t) {
         t.make_hostile("tag.mp3", mp3_tone(22050, 1, 1), [](const std::string& mp3) {
             return id3v23(random_bytes(256 * 1024, 8)) + mp3;
         });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    {"JoinedMono22kAndStereo44k", {},
     [](HostileInput& t) {
         t.make_hostile("joined.mp3", mp3_tone(22050, 1, 0.6) + " && " + mp3_tone(44100, 2, 0.6),
                        [](const std::string& mp3) { return mp3; });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    {"NoiseInsideMonoAudio", {},
     [](HostileInput& t) {
         t.make_hostile("noisy.mp3", mp3_tone(22050, 1, 1.5), [](const std::string& mp3) {
             return patched(mp3, mp3.size() / 3, random_bytes(mp3.size() / 3, 9));
         });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    // The WAV reader can read Ogg too, through the library that the Ogg decoder may not be.
    {"OggVorbisNamedLikeAWav", {},
     [](HostileInput& t) {
         t.make_hostile("ogg.wav",
                        "sox -n -r 44100 -c 2 -b 16 -t wavpcm t.wav synth 1 sine 440 vol 0.5 && oggenc -Q t.wav -o made",
                        [](const std::string& ogg) { return ogg; });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
    {"WavOfZeroChannels", {},
     [](HostileInput& t) {
         t.make_hostile("zero_channels.wav", PLAIN_WAV,
                        [](const std::string& wav) { return patched(wav, 22, std::string(2, '\0')); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
    {"WavOfRateZero", {},
     [](HostileInput& t) {
         t.make_hostile("zero_rate.wav", PLAIN_WAV,
                        [](const std::string& wav) { return patched(wav, 24, std::string(4, '\0')); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
    {"WavWhoseDataLengthIsFFFFFFF0", {},
     [](HostileInput& t) {
         t.make_hostile("long_data.wav", PLAIN_WAV,
                        [](const std::string& wav) { return patched(wav, 40, "\xF0\xFF\xFF\xFF"); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    {"WavWithoutADataChunk", {},
     [](HostileInput& t) {
         t.make_hostile("no_data.wav", PLAIN_WAV, [](const std::string& wav) { return patched(wav, 36, "junk"); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},

    {"FifoNamedLikeMusicIsNeverOpened", {},
     [](HostileInput& t) {
         ASSERT_EQ(mkfifo(t.path("pipe.mp3").c_str(), 0644), 0);
         t.copy_fixture("loop_three_seconds.wav", GOOD);
         t.open_audio();
         t.set_list({"pipe.mp3", GOOD});
         t.select(0);
     },
     [](HostileInput&) { EXPECT_TRUE(start_track()); },
     [](HostileInput&) {
         EXPECT_STREQ(state.track_path, GOOD);
         EXPECT_TRUE(music_playing());
     }},
};
}  // namespace

class HostileTrack : public HostileInput {};

TEST_P(HostileTrack, PlayerGoesOnAndKeepsEveryFile) { run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, HostileTrack, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The crashers the fuzz targets found in music files, replayed through the same checks.
TEST_F(FuzzReplay, MusicFileRegressionsStayMended) { replay(true); }
