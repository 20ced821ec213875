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

// A second of tone as an Opus file (in pages of 0.2 s) and as an M4A (AAC or ALAC) with its
// index (moov) ahead of its audio, into the file "made".
const char* const OPUS_TONE =
    "sox -n -r 44100 -c 2 -b 16 -t wavpcm t.wav synth 1 sine 440 vol 0.5 && opusenc --quiet --max-delay 200 t.wav made";
const char* const M4A_TONE = "sox -n -r 44100 -c 2 -b 16 -t wavpcm t.wav synth 1 sine 440 vol 0.5 && "
                             "ffmpeg -nostdin -v error -i t.wav -c:a aac -movflags +faststart -f mp4 made";
const char* const ALAC_TONE = "sox -n -r 44100 -c 2 -b 16 -t wavpcm t.wav synth 1 sine 440 vol 0.5 && "
                              "ffmpeg -nostdin -v error -i t.wav -c:a alac -movflags +faststart -f mp4 made";

// The Ogg page at `at` with its checksum made right again after a change (for the Opus cases,
// which a build without Opus leaves out).
[[maybe_unused]] std::string with_ogg_checksum(std::string page, size_t at) {
    size_t segments = static_cast<unsigned char>(page[at + 26]), len = 27 + segments;
    for (size_t i = 0; i < segments; ++i) len += static_cast<unsigned char>(page[at + 27 + i]);
    page.replace(at + 22, 4, std::string(4, '\0'));
    uint32_t crc = 0;
    for (size_t i = at; i < at + len; ++i) {
        crc ^= static_cast<uint32_t>(static_cast<unsigned char>(page[i])) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) page[at + 22 + i] = static_cast<char>(crc >> (8 * i));
    return page;
}

// The 32-bit size of the first atom of `type` set to `size`.
std::string atom_size_set(std::string mp4, const char* type, uint32_t size) {
    size_t at = mp4.find(type);
    return at == std::string::npos || at < 4 ? mp4 : patched(mp4, at - 4, big_endian_32(size));
}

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

#if VESPERON_OPUS
    bad_track("EmptyOpus", "empty.opus", ""),
    bad_track("RandomOpus", "noise.opus", "OggS" + random_bytes(6000, 10)),
    {"CutOpus", {},
     [](HostileInput& t) {
         t.make_hostile("cut.opus", OPUS_TONE, [](const std::string& opus) { return opus.substr(0, opus.size() / 2); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    // Channels 0 in the Opus header, its page's checksum made right.
    {"OpusOfZeroChannels", {},
     [](HostileInput& t) {
         t.make_hostile("zero_channels.opus", OPUS_TONE,
                        [](const std::string& opus) { return with_ogg_checksum(patched(opus, 28 + 9, std::string(1, '\0')), 0); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
    {"OpusOf200Channels", {},
     [](HostileInput& t) {
         t.make_hostile("many_channels.opus", OPUS_TONE,
                        [](const std::string& opus) { return with_ogg_checksum(patched(opus, 28 + 9, "\xC8"), 0); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
#endif
    bad_track("EmptyM4a", "empty.m4a", ""),
    bad_track("RandomM4a", "noise.m4a", std::string("\0\0\0\x18" "ftypM4A ", 12) + random_bytes(6000, 11)),
    bad_track("RandomAac", "noise.aac", random_bytes(6000, 12)),
    {"CutM4aPlaysItsPart", {},
     [](HostileInput& t) {
         t.make_hostile("cut.m4a", M4A_TONE, [](const std::string& m4a) { return m4a.substr(0, m4a.size() * 2 / 3); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    {"M4aCutInItsIndex", {},
     [](HostileInput& t) {
         t.make_hostile("cut_index.m4a", M4A_TONE, [](const std::string& m4a) { return m4a.substr(0, m4a.find("stsz") + 20); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
    // The demuxer reads the index up to the file's end and plays.
    {"M4aWhoseMoovClaimsGigabytes", {},
     [](HostileInput& t) {
         t.make_hostile("huge_moov.m4a", M4A_TONE, [](const std::string& m4a) { return atom_size_set(m4a, "moov", 0xFFFFFFF0u); });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    {"M4aWithWrongSampleTableSizes", {},
     [](HostileInput& t) {
         t.make_hostile("wrong_sizes.m4a", M4A_TONE, [](const std::string& m4a) {
             return atom_size_set(atom_size_set(m4a, "stsz", 0x7FFFFFFFu), "stco", 3);
         });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
    // Channels 0 in the sample entry and in the AAC configuration: the decoder finds the two
    // channels in the audio itself.
    {"M4aOfZeroChannels", {},
     [](HostileInput& t) {
         t.make_hostile("zero_channels.m4a", M4A_TONE, [](const std::string& m4a) {
             std::string out = patched(m4a, m4a.find("mp4a") + 20, std::string(2, '\0'));
             size_t config = out.find(std::string("\x05\x80\x80\x80\x02", 5));
             if (config != std::string::npos) out[config + 6] = static_cast<char>(out[config + 6] & ~0x78);
             return out;
         });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(true)},
    {"AlacOfZeroChannels", {},
     [](HostileInput& t) {
         t.make_hostile("zero_channels_alac.m4a", ALAC_TONE, [](const std::string& m4a) {
             std::string out = patched(m4a, m4a.find("alac") + 20, std::string(2, '\0'));
             // The decoder's own configuration inside the entry: its channel count.
             size_t cookie = out.find("alac", out.find("alac") + 4);
             return cookie == std::string::npos ? out : patched(out, cookie + 4 + 4 + 9, std::string(1, '\0'));
         });
     },
     [](HostileInput& t) { t.play_hostile_then_good(); }, good_plays_after(false)},
    // Its audio is cut away after the index: nothing decodes.
    {"RealMp4CutAt2000Bytes", {},
     [](HostileInput& t) { t.hostile_then_good("truncated.mp4", t.read_file(fixture_path("mutagen_truncated-64bit.mp4"))); },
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
