/*
 * Checks what read_tags and read_embedded_picture get out of ID3v2, FLAC, Ogg, Opus and MPEG-4
 * files. Some files are fixtures, some are made by command line tools, and the odd or damaged ones
 * are put together byte by byte. The builders nest: a body goes into frame, frames go into tag,
 * and audio bytes follow; atom, item and mp4_with_items do the same for MPEG-4. A test writes the
 * result to its own directory and reads it back by path. Expected texts are UTF-8, whatever
 * encoding the tag uses.
 */
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "library/tags.h"
#include "playback/track_start.h"
#include "tests/harness.h"

namespace {
// A file that cannot be opened gives an empty string, not an error.
std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the highest byte first: 200 in four bytes is 00 00 00 C8. With three bytes, anything
// above 24 bits is lost.
std::string big_endian(uint32_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Puts seven bits in each byte and leaves the top bit clear, so 200 becomes 00 00 01 48, that is
// 128 + 72. Values need to stay below 2^28.
std::string syncsafe(uint32_t v) {
    std::string s;
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (7 * i)) & 0x7F);
    return s;
}

// A frame of a 2.2 (three-letter id), 2.3 or 2.4 tag.
std::string frame(int major, const std::string& id, const std::string& body, int format_flags = 0) {
    // A 2.2 frame has a 6-byte header: three letters, a three-byte size and no flags. The later
    // versions have 10 bytes.
    if (major == 2) return id + big_endian(static_cast<uint32_t>(body.size()), 3) + body;
    // Only 2.4 writes frame sizes syncsafe. Below 128 both forms give the same bytes, so a mix-up
    // shows only with longer bodies.
    std::string size = major == 4 ? syncsafe(static_cast<uint32_t>(body.size())) : big_endian(static_cast<uint32_t>(body.size()), 4);
    // The zero is added as a char because a "\0" literal would add nothing. It is the first flag
    // byte; format_flags is the second.
    return id + size + '\0' + static_cast<char>(format_flags) + body;
}

std::string tag(int major, const std::string& frames, int flags = 0) {
    // The size in the header counts the frames alone, without these ten bytes, and is syncsafe in
    // all versions.
    return std::string("ID3") + static_cast<char>(major) + '\0' + static_cast<char>(flags) +
           syncsafe(static_cast<uint32_t>(frames.size())) + frames;
}

// Inserts a zero after every 0xFF that is followed by 0xE0 or more, or by zero, or ends the data.
std::string unsynchronise(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        // Past the end, next counts as zero, so a final 0xFF gets its zero byte too.
        unsigned char next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
        // A real zero after 0xFF needs the extra byte as well: FF 00 becomes FF 00 00. Otherwise a
        // reader that drops the zero after 0xFF would lose a byte of the data.
        if (static_cast<unsigned char>(s[i]) == 0xFF && (next >= 0xE0 || next == 0)) out += '\0';
    }
    return out;
}

// The leading zero byte is the encoding mark for Latin-1.
std::string text_body(const std::string& latin1) { return std::string(1, '\0') + latin1; }

// Audio bytes that follow a tag: a frame header and a little silence.
const std::string AUDIO = std::string("\xFF\xFB\x90\x64", 4) + std::string(400, '\0');

// Holds plain pointers, so a text that is not a literal has to outlive the case that uses it.
struct Fields {
    const char* title;
    const char* artist;
    const char* album;
    const char* year;
    const char* comment;
    int genre;
};

// A field the file lacks is expected as "", so the reader has to leave an empty string in it; a
// missing genre is -1.
void expect_fields(const TagFields& t, const Fields& f) {
    EXPECT_STREQ(t.title, f.title);
    EXPECT_STREQ(t.artist, f.artist);
    EXPECT_STREQ(t.album, f.album);
    EXPECT_STREQ(t.year, f.year);
    EXPECT_STREQ(t.comment, f.comment);
    EXPECT_EQ(t.genre, f.genre);
}
}  // namespace

class Tags : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        // Genres written as words are looked up in this table, so without it a tag saying "Rock"
        // could not give 17.
        fill_genre_names();
    }
};

TEST_F(Tags, RealAndToolMadeFilesGiveTheirFields) {
    struct Case {
        const char* fixture;
        Fields want;
    } cases[] = {
        // ID3v2.2 with iTunes's described comments beside the plain one.
        {"mutagen_id3v22-test.mp3",
         {"cosmic american", "Anais Mitchell", "Hymns for the Exiled", "2004", "Waterbug Records, www.anaismitchell.com", -1}},
        // ID3v2.3, Latin-1, genre by name.
        {"mutagen_vbri.mp3",
         {"I Can Walk On Water I Can Fly", "Basshunter", "I Can Walk On Water I Can Fly", "2007", "Ripped by THSLIVE", 3}},
        // ID3v2.4 in UTF-8, a described comment first, a dated year, two pictures.
        {"id3v24_utf8_cover.mp3", {"J\xC3\xB3ga", "Bj\xC3\xB6rk", "Homogenic", "1997", "utf-8 comment", 52}},
        // ID3v2.3 in UTF-16 with byte order marks, genre "(17)".
        {"id3v23_utf16.mp3",
         {"\xC3\x9C" "berlied", "\xC3\x98rsted \xCE\xA3", "\xC3\x85ngstr\xC3\xB6m", "1999", "utf-16 comment", 17}},
        {"flac_tagged.flac",
         {"Sj\xC3\xB6" "fn \xC3\x85ngstr\xC3\xB6m", "Bj\xC3\xB6rk", "Vespertine", "2001", "flac comment", 52}},
        {"vorbis_tagged.ogg", {"Glass \xC3\x9Cnder", "Ogg Artist", "Ogg Album", "2003", "ogg comment", 8}},
        {"clementine_beep.ogg", {"Beep ogg", "", "", "", "", -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // A new object for each file keeps fields of the previous one from passing as results.
        TagFields t;
        ASSERT_TRUE(read_tags(fixture_path(c.fixture).c_str(), &t));
        expect_fields(t, c.want);
    }
    // Comments under other names only, an ID3v1 tag alone, no tag at all.
    for (const char* none : {"taglib_test.ogg", "tagged128.mp3", "short.wav", "no such file.mp3"}) {
        TagFields t;
        // A file that does not exist is answered like a file without a readable tag.
        EXPECT_FALSE(read_tags(fixture_path(none).c_str(), &t)) << none;
    }
}

TEST_F(Tags, Id3v2LayoutsAndEncodings) {
    // Encoding byte 1, the little-endian mark FF FE, two characters and a two-byte terminator. The
    // explicit lengths are needed because the zero bytes would otherwise end the literals.
    const std::string utf16le_bom = std::string("\x01\xFF\xFE", 3) + std::string("S\0\xF8\0", 4) + std::string("\0\0", 2);
    // Encoding byte 2 stands for big-endian UTF-16, which carries no mark.
    const std::string utf16be = std::string("\x02", 1) + std::string("\0S\0\xF8", 4);
    const std::string no_bom = std::string("\x01", 1) + std::string("\0N\0o", 4);
    // U+1F3B5 as a surrogate pair.
    const std::string pair = std::string("\x01\xFE\xFF\xD8\x3C\xDF\xB5", 7);
    // Encoding byte 3 stands for UTF-8.
    const std::string utf8 = std::string("\x03", 1) + "\xC3\xA9t\xC3\xA9";
    // With its encoding byte the title makes a body of 200 bytes. Written as a plain number, the
    // size ends in C8, whose top bit no syncsafe byte has set. A reader that only masked it would
    // take 72 bytes and lose its place before the next frame.
    const std::string long_title(199, 'p');
    struct Case {
        const char* what;
        // In the 2.3 case the tag flags 0x80 and 0x40 announce unsynchronisation and an extended
        // header, here a size of 6 and six zero bytes. In the 2.4 case the frame flags 0x03
        // announce unsynchronisation and a data length. That length is 5, the size of the text
        // body before the extra zero makes it 6. In a 2.3 frame, 0x80 means compressed and 0x40
        // encrypted.
        std::string file;
        Fields want;
    } cases[] = {
        {"2.2 three-letter ids, UTF-16 with a little-endian mark, genre with its name",
         tag(2, frame(2, "TT2", utf16le_bom) + frame(2, "TP1", text_body("Two")) + frame(2, "TYE", text_body("1988")) +
                    frame(2, "TCO", text_body("(17)Rock"))),
         {"S\xC3\xB8", "Two", "", "1988", "", 17}},
        {"2.3 unsynchronised, with an extended header; 0xFF bytes in the title",
         tag(3, unsynchronise(big_endian(6, 4) + std::string(6, '\0') + frame(3, "TIT2", text_body("a\xFF\xE0z")) +
                              frame(3, "TALB", text_body("\xFF"))),
             0x80 | 0x40),
         {"a\xC3\xBF\xC3\xA0z", "", "\xC3\xBF", "", "", -1}},
        {"2.4 frame unsynchronised with a data length indicator; big-endian UTF-16; UTF-8",
         tag(4, frame(4, "TIT2", std::string("\0\0\0\x05", 4) + unsynchronise(text_body("\xFF\xE1xy")), 0x03) +
                    frame(4, "TPE1", utf16be) + frame(4, "TALB", utf8) + frame(4, "TDRC", text_body("2011-02-03"))),
         {"\xC3\xBF\xC3\xA1xy", "S\xC3\xB8", "\xC3\xA9t\xC3\xA9", "2011", "", -1}},
        {"2.4 sizes written as plain numbers, as some writers do",
         tag(4, std::string("TIT2") + big_endian(200, 4) + std::string(2, '\0') + text_body(long_title) +
                    frame(4, "TPE1", text_body("After"))),
         {long_title.c_str(), "After", "", "", "", -1}},
        {"UTF-16 without a mark is big-endian; a surrogate pair is one character; genre number",
         tag(3, frame(3, "TIT2", no_bom) + frame(3, "TPE1", pair) + frame(3, "TCON", text_body("9"))),
         {"No", "\xF0\x9F\x8E\xB5", "", "", "", 9}},
        {"a compressed and an encrypted frame are passed over, the next is read",
         tag(3, frame(3, "TIT2", text_body("zipped"), 0x80) + frame(3, "TPE1", text_body("secret"), 0x40) +
                    frame(3, "TIT2", text_body("Plain"))),
         {"Plain", "", "", "", "", -1}},
        {"a frame whose size runs past the tag ends the reading, what came before is kept",
         tag(3, frame(3, "TIT2", text_body("Kept")) + "TPE1" + big_endian(0x7FFFFFFF, 4) + std::string(2, '\0') + "xx"),
         {"Kept", "", "", "", "", -1}},
        {"padding ends the frames",
         tag(3, frame(3, "TIT2", text_body("Before")) + std::string(64, '\0') + frame(3, "TPE1", text_body("Lost"))),
         {"Before", "", "", "", "", -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The audio follows directly, so a reader that went beyond the tag would run into its
        // bytes.
        write_file("t.mp3", c.file + AUDIO);
        TagFields t;
        ASSERT_TRUE(read_tags(path("t.mp3").c_str(), &t));
        expect_fields(t, c.want);
    }
}

TEST_F(Tags, LongTextsAreCutBetweenCharacters) {
    std::string title;
    for (int i = 0; i < 200; ++i) title += "\xC3\xA9";  // 400 bytes of UTF-8
    // The artist's 300 Latin-1 bytes would be 600 bytes as UTF-8, so the cut has to reckon with
    // the converted length.
    write_file("long.mp3", tag(4, frame(4, "TIT2", "\x03" + title) + frame(4, "TPE1", text_body(std::string(300, '\xE9')))) + AUDIO);
    TagFields t;
    ASSERT_TRUE(read_tags(path("long.mp3").c_str(), &t));
    // 127 characters of two bytes make 254. One byte more would keep half of the 128th.
    EXPECT_EQ(strlen(t.title), 254u);
    EXPECT_EQ(std::string(t.title), title.substr(0, 254));
    // Latin-1 é becomes two bytes: 127 of them fit.
    EXPECT_EQ(strlen(t.artist), 254u);
    EXPECT_EQ(std::string(t.artist), title.substr(0, 254));
}

TEST_F(Tags, LargePictureIsPassedOverForTheTextsAndReadOnlyWhenItFits) {
    // A 10 MB picture frame ahead of the title, written as a sparse file.
    const uint32_t picture = 10u << 20;
    // Encoding byte, the type name with its terminator, picture type 3 for the front cover and an
    // empty description: 1 + 11 + 1 + 1 = 14 bytes.
    std::string apic_head = std::string("\0image/jpeg\0\x03\0", 14);
    std::string head = std::string("APIC") + big_endian(picture + static_cast<uint32_t>(apic_head.size()), 4) +
                       std::string(2, '\0') + apic_head;
    std::string title = frame(3, "TIT2", text_body("After the picture"));
    // Counts the frames up to the end of the title. The ten header bytes and the audio are not
    // part of it.
    uint32_t tag_size = static_cast<uint32_t>(head.size()) + picture + static_cast<uint32_t>(title.size());
    std::string header = std::string("ID3\x03\0\0", 6) + syncsafe(tag_size);
    int fd = open(path("big.mp3").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    std::string start = header + head;
    // Writes everything that stands before the picture, so start.size() is the offset of the
    // picture's first byte.
    ASSERT_EQ(write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    // Only the first four bytes of the picture are written; the rest up to the title is a hole
    // that reads as zeros.
    ASSERT_EQ(pwrite(fd, jpeg.data(), jpeg.size(), static_cast<off_t>(start.size())), 4);
    std::string rest = title + AUDIO;
    ASSERT_EQ(pwrite(fd, rest.data(), rest.size(), static_cast<off_t>(start.size() + picture)),
              static_cast<ssize_t>(rest.size()));
    close(fd);

    TagFields t;
    ASSERT_TRUE(read_tags(path("big.mp3").c_str(), &t));
    EXPECT_STREQ(t.title, "After the picture");
    std::vector<uint8_t> bytes;
    // The limit is 1 MiB and the picture has 10 MiB, so it is refused. With 16 MiB below, the same
    // file gives it.
    EXPECT_FALSE(read_embedded_picture(path("big.mp3").c_str(), &bytes, 1u << 20));
    ASSERT_TRUE(read_embedded_picture(path("big.mp3").c_str(), &bytes, 16u << 20));
    // Exactly the picture: the 14 bytes ahead of it in the frame must not be counted in.
    ASSERT_EQ(bytes.size(), picture);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), jpeg);
}

TEST_F(Tags, EmbeddedPictureIsTheFrontCoverElseTheFirst) {
    const std::string front = read_all(fixture_path("picture_120x90.jpg"));
    const std::string back = read_all(fixture_path("mutagen_image.jpg"));
    // Each tool-made file holds the back cover first, then the front cover.
    for (const char* f : {"id3v24_utf8_cover.mp3", "flac_tagged.flac", "vorbis_tagged.ogg"}) {
        SCOPED_TRACE(f);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_embedded_picture(fixture_path(f).c_str(), &bytes, 1 << 20));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), front);
        // The front cover does not fit: no picture, not the smaller back cover.
        EXPECT_FALSE(read_embedded_picture(fixture_path(f).c_str(), &bytes, front.size() - 1));
        // The vector still held the front cover from the call above, so a refusal has to empty it.
        EXPECT_TRUE(bytes.empty());
    }
    // Picture type 4 is the back cover, which is taken when there is no front cover. The type name
    // "-->" marks a link in place of picture data, so that frame is passed over even though it
    // calls itself a front cover. The flag 0x02 marks a 2.4 frame that is unsynchronised by
    // itself.
    struct Case {
        const char* what;
        std::string file;
        std::string want;  // empty: no picture
    } cases[] = {
        {"2.2 PIC frame, UTF-16 description", tag(2, frame(2, "PIC", std::string("\x01JPG\x04\xFF\xFE" "d\0\0\0", 11) + back)), back},
        {"2.3 APIC, only a back cover", tag(3, frame(3, "APIC", std::string("\0image/jpeg\0\x04\0", 14) + back)), back},
        {"2.4 APIC unsynchronised, front after a link",
         tag(4, frame(4, "APIC", std::string("\0-->\0\x03\0", 7) + "http://x/a.jpg") +
                    frame(4, "APIC", unsynchronise(std::string("\0image/jpeg\0\x03\0", 14) + front), 0x02)),
         front},
        {"a picture frame cut short by the tag's end", tag(3, "APIC" + big_endian(5000, 4) + std::string(2, '\0') + "\0image/png\0\x03"), ""},
        {"no picture", tag(3, frame(3, "TIT2", text_body("t"))), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("p.mp3", c.file + AUDIO);
        std::vector<uint8_t> bytes;
        // The expected answer follows from the case: an empty want means that no picture may be
        // reported.
        EXPECT_EQ(read_embedded_picture(path("p.mp3").c_str(), &bytes, 1 << 20), !c.want.empty());
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.want);
    }
}

// A 2.4 tag written at the end of the file, found by its footer ("3DI"), before an ID3v1
// block or without one; its reading stays within the size the footer and header agree on.
TEST_F(Tags, Id3v24TagAppendedAtTheEndIsFoundByItsFooter) {
    const std::string frames = frame(4, "TIT2", text_body("Appended")) + frame(4, "TPE1", text_body("Tail"));
    // Ten bytes laid out like the header, with the letters reversed. The flag 0x10 says that the
    // tag has a footer, and the header carries it too.
    auto footer = [](char major, uint32_t size) {
        return std::string("3DI") + major + '\0' + '\x10' + syncsafe(size);
    };
    const uint32_t size = static_cast<uint32_t>(frames.size());
    // Both sizes count only the frames, so the header begins at the footer's position minus the
    // size minus 10.
    const std::string appended = tag(4, frames, 0x10) + footer(4, size);
    // 3 + 125 makes the 128 bytes of an ID3v1 block, which a reader must step over to find the
    // footer before it.
    const std::string v1 = "TAG" + std::string(125, '\0');
    const std::string image = std::string("\0image/jpeg\0\x03\0", 14) + "JPEGDATA";
    // A title frame that claims the footer and the ID3v1 block's first bytes as well.
    const std::string tail_frame = frame(4, "TPE1", text_body("Tail"));
    // "Cut" with its encoding byte has 4 bytes, but the frame claims 17: the 10 footer bytes and
    // the 3 letters "TAG" as well. Those bytes exist in the file, so only the end of the tag can
    // stop the frame from being read.
    const std::string overlong = tail_frame + "TIT2" + syncsafe(4 + 13) + std::string(2, '\0') + text_body("Cut");
    struct Case {
        const char* what;
        std::string file;
        // An empty title differs from null: the tag is read, but its title frame is refused. In
        // the case with an extra "x", the header claims one byte more than the footer and also
        // lies one byte before the place the footer leads to.
        const char* title;  // null: no tag is read
    } cases[] = {
        {"at the very end", AUDIO + appended, "Appended"},
        {"before an ID3v1 block", AUDIO + appended + v1, "Appended"},
        {"the footer claims more than the file holds", AUDIO + tag(4, frames, 0x10) + footer(4, 1u << 20), nullptr},
        {"header and footer disagree on the size", AUDIO + tag(4, frames + "x", 0x10) + footer(4, size), nullptr},
        {"only 2.4 has a footer", AUDIO + tag(4, frames, 0x10) + footer(3, size), nullptr},
        {"a footer with no header before it", AUDIO + frames + footer(4, size), nullptr},
        {"a frame running past the tag is not read",
         AUDIO + tag(4, overlong, 0x10) + footer(4, static_cast<uint32_t>(overlong.size())) + v1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("t.mp3", c.file);
        TagFields t;
        if (!c.title) {
            EXPECT_FALSE(read_tags(path("t.mp3").c_str(), &t)) << t.title;
            // Without a tag there are no fields to compare.
            continue;
        }
        ASSERT_TRUE(read_tags(path("t.mp3").c_str(), &t));
        EXPECT_STREQ(t.title, c.title);
        // Holds for the overlong case too, because its artist frame stands before the bad title
        // frame.
        EXPECT_STREQ(t.artist, "Tail");
    }
    // The picture of an appended tag is found too.
    write_file("p.mp3", AUDIO + tag(4, frame(4, "APIC", image), 0x10) +
                            footer(4, static_cast<uint32_t>(frame(4, "APIC", image).size())) + v1);
    // The file ends in an ID3v1 block, so the footer has to be found before it here as well.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_embedded_picture(path("p.mp3").c_str(), &bytes, 1 << 20));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "JPEGDATA");
}

// A number counts bare or in parentheses, with text after the closing one ignored, and 255 is the
// highest accepted. Names match in any letter case. What is neither, such as "17x" or an unlisted
// name, gives -1.
TEST_F(Tags, GenreTextsMapToTheTable) {
    struct Case {
        const char* text;
        int index;
    } cases[] = {{"(17)", 17}, {"17", 17}, {"(17)Rock", 17}, {"rock", 17}, {"HARD ROCK", 79}, {"Cult", 58},
                 {"(255)", 255}, {"(256)", -1}, {"1234", -1}, {"(RX)", -1}, {"Synthpop", -1}, {"", -1}, {"17x", -1}};
    for (const Case& c : cases) EXPECT_EQ(genre_index(c.text), c.index) << c.text;
}

namespace {
std::string atom(const std::string& type, const std::string& body) {
    // The size includes the eight bytes of the size field and the type, so an empty atom has size
    // 8.
    return big_endian(static_cast<uint32_t>(8 + body.size()), 4) + type + body;
}

// An iTunes item holding one value of the given data type (1: UTF-8 text, 13: JPEG).
std::string item(const std::string& type, uint32_t data_type, const std::string& value) {
    // The value stands inside a data atom, after four bytes of data type and four zero bytes.
    return atom(type, atom("data", big_endian(data_type, 4) + std::string(4, '\0') + value));
}

// An MPEG-4 file's frame around the items of its tag, the audio data after it.
std::string mp4_with_items(const std::string& items) {
    std::string hdlr = atom("hdlr", std::string(8, '\0') + "mdirappl" + std::string(10, '\0'));
    // meta has four bytes of its own before its first child, unlike moov and udta. A walk that did
    // not skip them would read the sizes at the wrong place.
    std::string meta = atom("meta", std::string(4, '\0') + hdlr + atom("ilst", items));
    return atom("ftyp", "M4A \0\0\0\0M4A mp42") + atom("moov", atom("mvhd", std::string(100, '\0')) + atom("udta", meta)) +
           atom("mdat", std::string(300, '\0'));
}
}  // namespace

TEST_F(Tags, Mp4AndOpusFilesGiveTheirFieldsAndCover) {
    const std::string front = read_all(fixture_path("picture_120x90.jpg"));
    write_file("front.jpg", front);
    // The steps are joined with &&, so the first one that fails, or a missing tool, ends the chain
    // and the assertion below prints the command. The Opus title is split before "fn" because the
    // f would otherwise be taken as part of the hex escape.
    std::string made =
        "cd '" + dir + "' && sox -n -r 44100 -c 2 -b 16 -t wavpcm t.wav synth 0.5 sine 440 vol 0.3 && "
        "ffmpeg -nostdin -v error -i t.wav -i front.jpg -map 0 -map 1 -c:a aac -c:v copy -disposition:v attached_pic "
        "-metadata 'title=Glass \xC3\x9Cnder' -metadata 'artist=Bj\xC3\xB6rk' -metadata album=Vespertine "
        "-metadata date=2001-08-27 -metadata genre=Electronic -metadata 'comment=m4a comment' tagged.m4a && "
        "opusenc --quiet --title 'Sj\xC3\xB6" "fn' --artist 'Opus Artist' --album 'Opus Album' --date 2003 "
        "--genre Jazz --comment 'DESCRIPTION=opus comment' --picture front.jpg t.wav tagged.opus";
    ASSERT_EQ(system(made.c_str()), 0) << made;
    struct Case {
        std::string file;
        Fields want;
    } cases[] = {
        {path("tagged.m4a"), {"Glass \xC3\x9Cnder", "Bj\xC3\xB6rk", "Vespertine", "2001", "m4a comment", 52}},
        {path("tagged.opus"), {"Sj\xC3\xB6" "fn", "Opus Artist", "Opus Album", "2003", "opus comment", 8}},
        {fixture_path("mutagen_has-tags.m4a"), {"", "Test Artist", "", "", "", -1}},
        {fixture_path("mutagen_alac.m4a"), {"empty", "", "", "", "", -1}},
        // The genre as a number: the ID3v1 genre plus one.
        {"", {"Numbered", "", "", "", "", 17}},
    };
    // \251 is the byte 0xA9 that begins these item names. The genre bytes 00 12 are 18, which
    // stands for genre 17.
    write_file("numbered.m4a", mp4_with_items(item("\251nam", 1, "Numbered") + item("gnre", 0, std::string("\0\x12", 2))));
    // Fills in the last case, whose path was left empty above. The index 4 is its place in the
    // table, so a case added before it moves it.
    cases[4].file = path("numbered.m4a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TagFields t;
        ASSERT_TRUE(read_tags(c.file.c_str(), &t));
        expect_fields(t, c.want);
    }
    for (const char* f : {"tagged.m4a", "tagged.opus"}) {
        SCOPED_TRACE(f);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(read_embedded_picture(path(f).c_str(), &bytes, 1 << 20));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), front);
        // One byte less than the cover needs is already too little; the picture is refused, not
        // shortened.
        EXPECT_FALSE(read_embedded_picture(path(f).c_str(), &bytes, front.size() - 1));
    }
    // Of two covers, the first: here a PNG.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_embedded_picture(fixture_path("mutagen_has-tags.m4a").c_str(), &bytes, 1 << 20));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "\x89PNG");
    // This file does give a title, so a tag without a cover must be answered with false.
    EXPECT_FALSE(read_embedded_picture(fixture_path("mutagen_alac.m4a").c_str(), &bytes, 1 << 20));
}

TEST_F(Tags, Mp4CoverOf10MegabytesIsPassedOverForTheTexts) {
    // covr, then the title; the cover's bytes are a hole in a sparse file.
    const uint32_t picture = 10u << 20;
    std::string title = item("\251nam", 1, "After the cover");
    // The covr atom holds 8 bytes of its own header, 16 bytes for the data atom's header, type and
    // zero bytes, and then the picture. Data type 13 is JPEG.
    std::string covr_head = big_endian(8 + 16 + picture, 4) + "covr" + big_endian(16 + picture, 4) + "data" +
                            big_endian(13, 4) + std::string(4, '\0');
    std::string hdlr = atom("hdlr", std::string(8, '\0') + "mdirappl" + std::string(10, '\0'));
    // The sizes are worked out from the inside outwards, because each parent's size is written
    // before its contents. Every level adds its 8 header bytes, and meta 4 more. A wrong sum would
    // make the reader stop before the title.
    uint32_t ilst = 8 + static_cast<uint32_t>(covr_head.size()) + picture + static_cast<uint32_t>(title.size());
    uint32_t meta = 8 + 4 + static_cast<uint32_t>(hdlr.size()) + ilst;
    uint32_t udta = 8 + meta, moov = 8 + udta;
    std::string start = atom("ftyp", "M4A \0\0\0\0M4A mp42") + big_endian(moov, 4) + "moov" + big_endian(udta, 4) +
                        "udta" + big_endian(meta, 4) + "meta" + std::string(4, '\0') + hdlr + big_endian(ilst, 4) +
                        "ilst" + covr_head;
    int fd = open(path("big.m4a").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Ends right after the head of the cover, so the picture starts at start.size() and the title
    // exactly picture bytes later.
    ASSERT_EQ(write(fd, start.data(), start.size()), static_cast<ssize_t>(start.size()));
    // Just enough to begin like a JPEG; the remaining bytes are the hole.
    ASSERT_EQ(pwrite(fd, "\xFF\xD8\xFF\xE0", 4, static_cast<off_t>(start.size())), 4);
    ASSERT_EQ(pwrite(fd, title.data(), title.size(), static_cast<off_t>(start.size() + picture)),
              static_cast<ssize_t>(title.size()));
    close(fd);
    TagFields t;
    ASSERT_TRUE(read_tags(path("big.m4a").c_str(), &t));
    EXPECT_STREQ(t.title, "After the cover");
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(read_embedded_picture(path("big.m4a").c_str(), &bytes, 1u << 20));
    ASSERT_TRUE(read_embedded_picture(path("big.m4a").c_str(), &bytes, 16u << 20));
    // The 16 bytes before the picture in the data atom must not be counted in.
    EXPECT_EQ(bytes.size(), picture);
}

// In the cases with a bad size in front, the good title comes after it and must not be reached,
// since the place of the next atom is no longer known. With size 0 the title stands before the
// open-ended item and is kept. A 32-bit size of 1 means that a 64-bit size follows the type. Size
// 3 is less than the 8 header bytes. The first 90 bytes of the file end inside the mvhd atom,
// before the tag begins.
TEST_F(Tags, DamagedMp4AtomsEndTheWalk) {
    std::string good = item("\251nam", 1, "Title");
    struct Case {
        const char* what;
        std::string file;
        bool found;
    } cases[] = {
        {"the whole", mp4_with_items(good), true},
        {"an item claiming more than its parent", mp4_with_items(big_endian(0xFFFFFF00u, 4) + "\251ART" + good), false},
        {"an item of size 0 runs to the end of its parent", mp4_with_items(good + big_endian(0, 4) + "\251ART"), true},
        {"a 64-bit size beyond the file", mp4_with_items(big_endian(1, 4) + "\251ART" + std::string(8, '\x7F') + good), false},
        {"an atom smaller than its header", mp4_with_items(big_endian(3, 4) + "\251ART" + good), false},
        {"a data atom shorter than its type", mp4_with_items(atom("\251nam", atom("data", "ab"))), false},
        {"cut in the middle", mp4_with_items(good).substr(0, 90), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("d.m4a", c.file);
        TagFields t;
        EXPECT_EQ(read_tags(path("d.m4a").c_str(), &t), c.found);
        // When nothing is found, the title must still be an empty string.
        EXPECT_STREQ(t.title, c.found ? "Title" : "");
    }
}

// The loudness frames a tagger run here does not write: RVA2 (its master volume, in 1/512 dB,
// track or album by its identification), TXXX in UTF-16; values out of all reason are no values.
TEST_F(Tags, Id3v2LoudnessFramesOfOtherWriters) {
    // The identification ends with a zero byte, and the channels follow one after another. Each
    // has a type, a signed 16-bit adjustment, the number of peak bits and the peak itself. In
    // right_then_master the first channel has 16 peak bits, so two bytes must be skipped to reach
    // the master volume.
    auto rva2 = [](const std::string& id, const std::string& channels) { return frame(4, "RVA2", id + '\0' + channels); };
    // Channel type, adjustment, peak bits and peak: front right first, then the master volume.
    const std::string right_then_master = std::string("\x02\x01\x00\x10\x12\x34", 6) + std::string("\x01\xF0\x00\x00", 4);
    // A description that is no loudness name, with no value after it; it must not disturb the
    // reading.
    const std::string utf16_txxx = std::string("\x01\xFF\xFE", 3) + std::string("r\0g\0_\0", 6) + std::string("\0\0", 2);
    struct Case {
        const char* what;
        std::string frames;
        bool has_track, has_album;
        // Gains are in hundredths of a dB. F000 is -4096, and -4096 / 512 = -8 dB gives -800; 0600
        // is 1536, and 1536 / 512 = 3 dB gives 300. The text "-2,5" gives -250. A gain that is
        // absent or refused stays 0.
        int track_gain, album_gain;
    } cases[] = {
        {"RVA2 of the track and of the album", rva2("track", right_then_master) + rva2("ALBUM", std::string("\x01\x06\x00\x00", 4)),
         true, true, -800, 300},
        {"UTF-16 TXXX, a decimal comma",
         frame(3, "TXXX",
               std::string("\x01\xFF\xFE", 3) + std::string("R\0E\0P\0L\0A\0Y\0G\0A\0I\0N\0_\0T\0R\0A\0C\0K\0_\0G\0A\0I\0N\0\0\0", 44) +
                   std::string("\xFF\xFE-\0" "2\0,\0" "5\0", 10)),
         true, false, -250, 0},
        {"no number, a gain of 100 dB, another TXXX",
         frame(4, "TXXX", text_body(std::string("REPLAYGAIN_TRACK_GAIN\0dB", 24))) +
             frame(4, "TXXX", text_body(std::string("replaygain_album_gain\0+100 dB", 29))) + frame(4, "TXXX", utf16_txxx),
         false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The UTF-16 frame is built in the 2.3 form but put into a 2.4 tag. That works because its
        // body has 57 bytes, and below 128 both ways of writing the size agree.
        write_file("t.mp3", tag(4, c.frames) + AUDIO);
        TagFields t;
        // The answer is not checked, as these tags hold no text fields and the test is about the
        // gains alone.
        read_tags(path("t.mp3").c_str(), &t);
        const ReplayGain& g = t.replay_gain;
        EXPECT_EQ(g.has_track, c.has_track);
        EXPECT_EQ(g.has_album, c.has_album);
        EXPECT_EQ(g.track_gain, c.track_gain);
        EXPECT_EQ(g.album_gain, c.album_gain);
    }
}
