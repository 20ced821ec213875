// Tags besides ID3v1, each beside the ID3v1 figure: a track start behind an ID3v2 tag of 1 MB
// and of 10 MB (a cover picture ahead of the texts), the search over 2000 files tagged only
// with ID3v2 or only with FLAC comments (a 1 MB picture ahead of the texts), and the scan of a
// directory of 2000 FLAC files.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/player_bench.h"
#include "core/state.h"
#include "library/scan.h"
#include "library/search.h"
#include "playback/track_start.h"

namespace {
enum TagKind { ID3V1, ID3V2, FLAC };
constexpr int FILES = 2000;
constexpr size_t AUDIO_SIZE = 4096;
constexpr size_t SEARCH_PICTURE = 1 << 20;

std::string be(uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string syncsafe(uint32_t v) { return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)}; }

std::string id3_frame(const std::string& id, const std::string& body) { return id + be(body.size(), 4) + std::string(2, '\0') + body; }

// The head of an ID3v2.3 tag whose picture of `picture` bytes comes first, the texts after it;
// returns the bytes before and after the picture.
std::pair<std::string, std::string> id3v2_parts(size_t picture, int n) {
    std::string apic = std::string("\0image/jpeg\0\x03\0", 14);
    std::string texts = id3_frame("TIT2", std::string(1, '\0') + "Title " + std::to_string(n)) +
                        id3_frame("TPE1", std::string(1, '\0') + "Some Artist") +
                        id3_frame("TALB", std::string(1, '\0') + "Some Album") +
                        id3_frame("TCON", std::string(1, '\0') + "(17)");
    std::string head = "APIC" + be(apic.size() + picture, 4) + std::string(2, '\0') + apic;
    uint32_t size = static_cast<uint32_t>(head.size() + picture + texts.size());
    return {std::string("ID3\x03\0\0", 6) + syncsafe(size) + head, texts};
}

// fLaC, STREAMINFO, a picture block, then the comments.
std::pair<std::string, std::string> flac_parts(size_t picture, int n) {
    std::string comments = le32(6) + "vendor" + le32(3);
    for (std::string c : {"TITLE=Title " + std::to_string(n), std::string("ARTIST=Some Artist"), std::string("ALBUM=Some Album")})
        comments += le32(static_cast<uint32_t>(c.size())) + c;
    std::string picture_head = be(3, 4) + be(10, 4) + "image/jpeg" + be(0, 4) + std::string(16, '\0') + be(picture, 4);
    std::string head = "fLaC" + std::string(1, '\0') + be(34, 3) + std::string(34, '\0') + std::string(1, 6) +
                       be(picture_head.size() + picture, 3) + picture_head;
    return {head, std::string(1, char(0x80 | 4)) + be(comments.size(), 3) + comments};
}

// Writes head, `gap` bytes (a hole when `sparse`, else a pattern), then tail.
void write_with_gap(const std::string& path, const std::string& head, size_t gap, const std::string& tail, bool sparse) {
    if (sparse) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || pwrite(fd, head.data(), head.size(), 0) < 0 ||
            pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(head.size() + gap)) < 0)
            abort();
        close(fd);
        return;
    }
    write_bytes(path, head + std::string(gap, '\x5A') + tail);
}

void BM_StartTrackByTag(benchmark::State& s) {
    static BenchDir dir;
    static bool made = false;
    if (!made) {
        std::string mp3 = read_bytes(fixture("tagged128.mp3"));
        std::string audio = mp3.substr(0, mp3.size() - 128);
        write_bytes(dir.file("id3v1.mp3"), mp3);
        for (size_t mb : {1, 10}) {
            auto parts = id3v2_parts((mb << 20) - 200, 1);
            write_with_gap(dir.file("id3v2_" + std::to_string(mb) + "mb.mp3"), parts.first, (mb << 20) - 200,
                           parts.second + audio, false);
        }
        made = true;
    }
    static const char* const names[] = {"id3v1.mp3", "id3v2_1mb.mp3", "id3v2_10mb.mp3"};
    const char* name = names[s.range(0)];
    ensure_player_started();
    dir.enter();
    set_music_list({name});
    for (auto _ : s) {
        state.file_cursor = 0;
        state.track_path = state.music_files.at(0);
        start_track();
    }
    if (!state.music || (strcmp(state.tag_title, "Night Tone") != 0 && strcmp(state.tag_title, "Title 1") != 0))
        s.SkipWithError("the track or its tag was not read");
    s.SetLabel(name);
}
BENCHMARK(BM_StartTrackByTag)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

const std::vector<std::string>& tagged_names(TagKind kind) {
    static std::map<TagKind, std::vector<std::string>> names;
    if (!names.count(kind)) {
        for (std::string n : music_names(FILES)) {
            if (kind == FLAC) n = n.substr(0, n.rfind('.')) + ".flac";
            names[kind].push_back(n);
        }
    }
    return names[kind];
}

const BenchDir& search_dir(TagKind kind) {
    static std::map<TagKind, BenchDir> dirs;
    if (!dirs.count(kind)) {
        const BenchDir& d = dirs[kind];
        const std::vector<std::string>& names = tagged_names(kind);
        for (int i = 0; i < FILES; ++i) {
            std::string path = d.file(names[i]);
            if (kind == ID3V1) {
                write_bytes(path, std::string(AUDIO_SIZE, '\x55') + id3v1_block("Title " + std::to_string(i), "Some Artist", "Some Album"));
                continue;
            }
            auto parts = kind == ID3V2 ? id3v2_parts(SEARCH_PICTURE, i) : flac_parts(SEARCH_PICTURE, i);
            write_with_gap(path, parts.first, SEARCH_PICTURE, parts.second + std::string(AUDIO_SIZE, '\x55'), true);
        }
    }
    return dirs[kind];
}

// A key that matches no name and no tag: every file is read.
void BM_SearchByTag(benchmark::State& s) {
    TagKind kind = static_cast<TagKind>(s.range(0));
    ensure_player_started();
    search_dir(kind).enter();
    copy_text(state.entry_text, "no such words");
    for (auto _ : s) {
        s.PauseTiming();
        set_music_list(tagged_names(kind));
        s.ResumeTiming();
        search_music();
    }
    // The same list again with a key only the tags hold: every file must match.
    set_music_list(tagged_names(kind));
    copy_text(state.entry_text, "some album");
    search_music();
    if (state.music_count != FILES) s.SkipWithError("the tags were not read");
    s.SetLabel(kind == ID3V1 ? "ID3v1" : kind == ID3V2 ? "ID3v2 only, 1 MB picture first" : "FLAC, 1 MB picture first");
}
BENCHMARK(BM_SearchByTag)->Arg(ID3V1)->Arg(ID3V2)->Arg(FLAC)->Unit(benchmark::kMillisecond);

void BM_ScanByKind(benchmark::State& s) {
    TagKind kind = static_cast<TagKind>(s.range(0));
    static std::map<TagKind, BenchDir> dirs;
    ensure_player_started();
    if (!dirs.count(kind))
        for (const std::string& n : tagged_names(kind)) write_bytes(dirs[kind].file(n), "");
    dirs[kind].enter();
    for (auto _ : s) scan_directory();
    if (state.music_count != FILES) s.SkipWithError("not every file was listed");
    s.SetLabel(kind == FLAC ? "2000 .flac" : "2000 .mp3/.ogg/.wav/.mod");
}
BENCHMARK(BM_ScanByKind)->Arg(ID3V1)->Arg(FLAC)->Unit(benchmark::kMillisecond);
}  // namespace
