// Tracker modules through libmodplug, rendered straight at the device's rate. Its player keeps
// periods and mixing steps in integers, which a CPU without a floating-point unit needs: a module
// costs there about half of what an MP3 does.
#include <libmodplug/modplug.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "playback/engine/decoder.h"

namespace {
// libmodplug mixes from a copy of the whole file in memory: a larger module is passed over.
constexpr long long MODULE_FILE_LIMIT = 16LL << 20;

// What libmodplug loads beside tracker modules (sampled sound, MIDI, ABC notation, instrument
// patches) is for the other decoders or not music of the card's kinds at all. The bits of
// ModPlug_GetModuleType: its C header leaves them to the library's C++ one.
constexpr int TYPE_WAV = 0x400, TYPE_MIDI = 0x10000, TYPE_ABC = 0x1000000, TYPE_PATCH = 0x2000000;
constexpr int NOT_TRACKER_TYPES = TYPE_WAV | TYPE_MIDI | TYPE_ABC | TYPE_PATCH;

class ModplugDecoder : public Decoder {
public:
    ~ModplugDecoder() override {
        if (file) ModPlug_Unload(file);
    }

    int read(int16_t* out, int frames, PcmFormat* format) override {
        constexpr int FRAME_BYTES = 2 * static_cast<int>(sizeof(int16_t));
        int got = ModPlug_Read(file, out, frames * FRAME_BYTES) / FRAME_BYTES;
        if (got <= 0) return 0;
        *format = PcmFormat{MUSIC_RATE, 2};
        return got;
    }

    bool seek(double seconds) override {
        long long ms = static_cast<long long>(seconds * 1000.0);
        if (ms < 0 || ms > info.length_ms) return false;
        ModPlug_Seek(file, static_cast<int>(ms));
        return true;
    }

    ModPlugFile* file = nullptr;
};

// Every module plays with the same settings: stereo 16-bit at the device's rate, linear
// interpolation, one pass through the song (the end comes when it would loop).
void set_mixing() {
    ModPlug_Settings s;
    ModPlug_GetSettings(&s);
    s.mFlags = MODPLUG_ENABLE_OVERSAMPLING;
    s.mChannels = 2;
    s.mBits = 16;
    s.mFrequency = MUSIC_RATE;
    s.mResamplingMode = MODPLUG_RESAMPLE_LINEAR;
    s.mLoopCount = 0;
    ModPlug_SetSettings(&s);
}

std::vector<char> whole_file(const char* path) {
    long long size = file_bytes(path);
    if (size <= 0 || size > MODULE_FILE_LIMIT) return {};
    std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path, "rb"), fclose);
    if (!f) return {};
    std::vector<char> bytes(static_cast<size_t>(size));
    if (fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return {};
    return bytes;
}
}  // namespace

Decoder* open_module(const char* path) {
    std::vector<char> bytes = whole_file(path);
    if (bytes.empty()) return nullptr;
    [[maybe_unused]] static const bool mixing_set = (set_mixing(), true);
    ModPlugFile* file = ModPlug_Load(bytes.data(), static_cast<int>(bytes.size()));
    if (!file) return nullptr;
    if ((ModPlug_GetModuleType(file) & NOT_TRACKER_TYPES) != 0) {
        ModPlug_Unload(file);
        return nullptr;
    }
    auto* d = new ModplugDecoder;
    d->file = file;
    d->info.sample_rate = MUSIC_RATE;
    d->info.channels = 2;
    // Whole seconds: a song under half a second tells 0, an unknown length.
    d->info.length_ms = std::max(ModPlug_GetLength(file), 0);
    return d;
}
