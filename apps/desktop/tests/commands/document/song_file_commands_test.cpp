// The import and export commands through the dispatcher: reader choice by content, the archive
// rules with their sentences, failures that change nothing, the new document's status and title,
// the real files of other programs, and exports read back by midicsv, mido and MuseScore.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "document_fixture.hpp"
#include "file_bytes.hpp"
#include "fixtures.hpp"
#include "midicsv_fields.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/document/song_files.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/container/project_file.hpp"
#include "programs.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "test_program.hpp"
#include "zip_builder.hpp"

namespace song_file_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;
using base::testing::find_program;
using base::testing::program_output;
using base::testing::python_with_modules;
using base::testing::read_file_bytes;
using base::testing::run_program;
using base::testing::TempFolder;
using base::testing::write_file_bytes;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = base::testing::fixture();

using Bytes = std::vector<std::uint8_t>;

// Takes the length from the view. A bare literal passed here ends at its first zero byte, so data
// with zero bytes inside has to come as a std::string made with an explicit length, as the MIDI
// bytes below do.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Gives the text as a quoted and escaped JSON string. It serves in both directions: to build
// arguments, and to write the expected reply of a failed command, which is itself a JSON string.
std::string json_text(std::string_view text) { return json::write_compact(json::Value(std::string(text))); }

std::string path_args(const fs::path& path) { return R"({"path":)" + json_text(path.string()) + "}"; }

// One member of a compact JSON answer, as the JSON reader gives it.
json::Value member(const Outcome& outcome, std::initializer_list<std::string_view> keys) {
    // Follows the keys from the outermost object inwards. With no keys it returns the whole
    // answer, which is how a plain error sentence is read. An answer that doesn't parse is
    // reported as a failure; a key that isn't there quietly gives a default Value.
    auto value = json::parse_text(outcome.json);
    EXPECT_TRUE(value) << outcome.json;
    if (!value) return {};
    json::Value at = *value;
    for (const std::string_view key : keys) {
        const json::Value* next = at.get(key);
        if (!next) return {};
        json::Value inner = *next;  // copied before `at`, which holds it, is replaced
        at = std::move(inner);
    }
    return at;
}

// A value of another type gives a fixed text in place of a null pointer being followed, so the
// comparison fails with something readable.
std::string str(const json::Value& v) { return v.as_string() ? *v.as_string() : "(not a string)"; }
// False stands for a JSON false and equally for a value that isn't a boolean at all.
bool flag(const json::Value& v) { return v.as_bool() && *v.as_bool(); }

// The answer is kept as text, so one comparison before and after a command covers every field of
// the status.
std::string status_text(TestProgram& p) { return p.call("document_status").json; }

// An archive written by Python's zipfile: each entry stored or deflated, in order.
struct PyEntry {
    std::string name;
    std::string content;
    bool deflated = true;
};

// One archive to write: its file name, its entries and, when not 0, a last entry "bomb.xml" of
// that many zero bytes.
struct PyArchive {
    std::string file;
    std::vector<PyEntry> entries;
    std::size_t zero_bomb_bytes = 0;
};

// Two digits per byte, high half first: 'P' (0x50) becomes "50". The bytes are taken as unsigned,
// since a negative char shifted right would give an index outside the digits.
std::string hex_of(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// Writes the archives into the folder with one run of Python; false when Python is missing or
// fails.
bool python_zips(const fs::path& folder, const std::vector<PyArchive>& archives) {
    // Both a missing Python and a failing script end in false. The tests look for Python
    // themselves first and skip, so a false from here means that writing the archives failed.
    const auto python = python_with_modules("zipfile");
    if (!python) return false;
    std::ostringstream script;
    script << "import zipfile\n";
    for (const PyArchive& archive : archives) {
        // Paths, entry names and contents go into the script as hex, so quotes, line feeds and
        // bytes that aren't UTF-8 need no escaping. Paths and names are decoded to text in Python;
        // contents stay bytes.
        script << "z = zipfile.ZipFile(bytes.fromhex('" << hex_of((folder / archive.file).string())
               << "').decode(), 'w')\n";
        for (const PyEntry& e : archive.entries) {
            // The entry is described by a ZipInfo and not by its bare name, which gives it
            // zipfile's fixed default date in place of the current time. The compression is passed
            // separately for each entry.
            script << "z.writestr(zipfile.ZipInfo(bytes.fromhex('" << hex_of(e.name) << "').decode()), bytes.fromhex('"
                   << hex_of(e.content) << "'), " << (e.deflated ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED")
                   << ")\n";
        }
        // The zero bytes are made inside Python, so the script stays short however large the entry
        // is.
        if (archive.zero_bomb_bytes > 0)
            script << "z.writestr('bomb.xml', bytes(" << archive.zero_bomb_bytes << "), zipfile.ZIP_DEFLATED)\n";
        script << "z.close()\n";
    }
    const fs::path script_path = folder / "make_zips.py";
    // The stream is a temporary that is closed at the end of this statement. The script is
    // therefore complete on disk before Python starts on the next line.
    std::ofstream(script_path) << script.str();
    return run_program(*python, {script_path}) == 0;
}

// Sets the declared uncompressed size of every entry (local and central headers) to `size`.
void declare_size(Bytes& zip, std::uint32_t size) {
    // Writes the number as four bytes, lowest first, as ZIP stores it: 0xFFFFFFF0 becomes F0 FF FF
    // FF.
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    };
    // Headers are found by their signature, not by walking the archive's directory. The
    // uncompressed size stands 22 bytes into a local header and 24 bytes into a central one. The
    // bound keeps 30 bytes ahead of i, so the furthest write, up to i + 27, stays inside the
    // archive.
    for (std::size_t i = 0; i + 30 < zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        if (zip[i + 2] == 3 && zip[i + 3] == 4) put(i + 22);
        if (zip[i + 2] == 1 && zip[i + 3] == 2) put(i + 24);
    }
}

// Names score.xml as the score to read. The archive cases rely on that name: one includes such an
// entry, one leaves it out and one fills it with bad bytes.
const std::string kContainer =
    "<?xml version=\"1.0\"?><container><rootfiles><rootfile full-path=\"score.xml\"/></rootfiles></container>";

// A score of one part with a single note, E4, lasting 4 divisions at 1 per quarter. Only the part
// name varies, so the name of the imported track tells which entry of an archive was read.
std::string small_score(std::string_view part_name) {
    return "<score-partwise><part-list><score-part id=\"P1\"><part-name>" + std::string(part_name) +
           "</part-name></score-part></part-list><part id=\"P1\"><measure number=\"1\"><attributes><divisions>1"
           "</divisions></attributes><note><pitch><step>E</step><octave>4</octave></pitch><duration>4</duration>"
           "</note></measure></part></score-partwise>";
}

// The name of the open song's first track as the song view shows it.
std::string first_track_name(TestProgram& p) {
    // Reads the name through current_document, so it sees what the import really installed. No
    // song, no tracks or no name all give an empty string, which none of the wanted names equals.
    const json::Value tracks = member(p.call("current_document"), {"song", "tracks"});
    if (!tracks.as_array() || tracks.as_array()->empty()) return "";
    const json::Value* name = (*tracks.as_array())[0].get("name");
    return name ? str(*name) : "";
}

}  // namespace

TEST(ImportCommands, FailuresChangeNothingAndEmitNothing) {
    TempFolder dir("import_fail");
    const fs::path missing = dir.path / "missing.mid";
    write_file_bytes(dir.path / "latin.xml", bytes_of("<a>caf\xE9</a>"));
    write_file_bytes(dir.path / "pk.mxl", bytes_of("PK but no archive"));
    write_file_bytes(dir.path / "pk.gp", bytes_of("PK but no archive"));
    write_file_bytes(dir.path / "one.gp5", bytes_of("x"));
    write_file_bytes(dir.path / "empty.mid", {});
    write_file_bytes(dir.path / "empty.txt", {});
    // Larger than any reader takes: refused before it is read (a sparse file, nothing written).
    const fs::path huge = dir.path / "huge.musicxml";
    write_file_bytes(huge, {});
    fs::resize_file(huge, core::kImportMaxFileBytes + 1);

    TestProgram p;
    // A document has to be open first: only then does an unchanged status show that a refused
    // import left it alone.
    ASSERT_TRUE(p.call("new_document").ok);
    const std::string before = status_text(p);
    const std::size_t events = p.events().events().size();
    struct Case {
        const char* command;
        fs::path path;
        std::string reply;  // whole, or the start with `prefix`
        bool prefix;
    };
    const Case cases[] = {
        {"import_midi", missing, "Could not read " + missing.string() + ": No such file or directory (os error 2)", false},
        {"import_musicxml", dir.path, "Could not read " + dir.path.string() + ": Is a directory (os error 21)", false},
        {"import_musicxml", dir.path / "latin.xml", "This MusicXML file isn't UTF-8 text.", false},
        {"import_musicxml", huge, "Could not read " + huge.string() + ": File too large (os error 27)", false},
        {"import_musicxml", dir.path / "pk.mxl", "Could not open the .mxl file: ", true},
        {"import_guitar_pro", dir.path / "pk.gp", "Could not open the .gp file: ", true},
        {"import_guitar_pro", dir.path / "one.gp5", "", true},  // the Guitar Pro 5 reader's own refusal
        {"import_midi", dir.path / "empty.mid", "", true},
        {"import_text_file", dir.path / "empty.txt", "", true},
    };
    // Every case is checked against the same status text and event count taken before the loop, so
    // a side effect of one case also fails the cases after it. An empty expected reply with
    // `prefix` matches whatever sentence comes; the check inside then requires that it has no
    // "Could not" wrapping.
    for (const Case& c : cases) {
        const Outcome outcome = p.call(c.command, path_args(c.path));
        ASSERT_FALSE(outcome.ok) << c.command << " " << c.path;
        const json::Value reply = member(outcome, {});
        ASSERT_TRUE(reply.is_string()) << outcome.json;
        if (c.prefix) EXPECT_EQ(str(reply).rfind(c.reply, 0), 0u) << str(reply);
        else EXPECT_EQ(str(reply), c.reply);
        // A reader's own refusal is passed on alone.
        if (c.reply.empty()) {
            EXPECT_EQ(str(reply).find("Could not"), std::string::npos) << str(reply);
        }
        EXPECT_EQ(status_text(p), before) << "docId, path and dirty stay";
        EXPECT_EQ(p.events().events().size(), events) << "nothing is emitted";
    }
    // Words without tab lines are refused by the reader, while a number in place of the text fails
    // as an argument. Neither may touch the document.
    EXPECT_EQ(p.call("import_text_paste", R"({"text":"just words"})").ok, false);
    EXPECT_EQ(status_text(p), before);
    EXPECT_FALSE(p.call("import_midi", "{}").ok) << "path is required";
    EXPECT_FALSE(p.call("import_text_paste", R"({"text":3})").ok);
}

TEST(ImportCommands, FilesPastASongsLimitsAnswerTheReadersSentence) {
    // Small files that ask for more than a song holds: each import answers the reader's sentence,
    // never an allocation failure, and changes nothing.
    TempFolder dir("import_limits");
    const std::string notes = "This song holds more than 500,000 notes, more than Tunvale opens.";
    // The header bytes hold a length of 6, format 1, 0x0401 = 1025 tracks and 0x60 = 96 ticks per
    // quarter. The explicit length 14 is needed because the text has zero bytes in it. The count
    // in the header has to agree with the loop below, and it is one more than the 1,024 parts a
    // song may have.
    Bytes parts = bytes_of(std::string("MThd\0\0\0\x06\0\x01\x04\x01\0\x60", 14));
    for (int i = 0; i < 1025; ++i) {
        // Eight bytes of chunk header and eight of data: a note-on for key 60 with velocity 100,
        // then the end-of-track event. Every track thus has one note, which keeps the file small
        // while the number of parts goes over the limit.
        const Bytes track = bytes_of(std::string("MTrk\0\0\0\x08\0\x90\x3C\x64\0\xFF\x2F\0", 16));
        parts.insert(parts.end(), track.begin(), track.end());
    }
    write_file_bytes(dir.path / "parts.mid", parts);
    std::string score = "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\"><measure>";
    // One note more than the 500,000 allowed. Empty note elements are enough, because the refusal
    // has to come from their number.
    for (int i = 0; i < 500'001; ++i) score += "<note/>";
    score += "</measure></part></score-partwise>";
    write_file_bytes(dir.path / "notes.mxl", core::testing::build_zip({{"score.musicxml", score}}));
    // The third string's line has 1,677,721 dashes, one more than the limit named in the reply.
    // The two lines before it are short, so this one alone makes the file too wide.
    write_file_bytes(dir.path / "wide.txt", bytes_of("e|------|\nB|------|\nG|" + std::string(1'677'721, '-') + "|\n"));

    TestProgram p;
    ASSERT_TRUE(p.call("new_document").ok);
    const std::string before = status_text(p);
    const struct {
        const char* command;
        const char* file;
        std::string reply;
    } cases[] = {
        {"import_midi", "parts.mid", "This song holds more than 1,024 parts, more than Tunvale opens."},
        {"import_musicxml", "notes.mxl", notes},
        {"import_text_file", "wide.txt",
         "This song holds more than 1,677,720 characters on one line of tab, more than Tunvale opens."},
    };
    for (const auto& c : cases) {
        const Outcome outcome = p.call(c.command, path_args(dir.path / c.file));
        ASSERT_FALSE(outcome.ok) << c.file;
        EXPECT_EQ(str(member(outcome, {})), c.reply) << c.file;
        EXPECT_EQ(status_text(p), before) << c.file;
    }
}

TEST(ImportCommands, CompressedMusicXmlArchives) {
    TempFolder dir("import_mxl");
    if (!python_with_modules("zipfile")) GTEST_SKIP() << "python3 is not installed";
    // The UTF-8 byte order mark. The case that uses it shows that a mark at the start of an entry
    // inside an archive doesn't stop the score from being read.
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* what;
        std::vector<PyEntry> entries;
        std::string want;  // the first track's name, or the refusal
        bool ok;
    };
    // The container decides when there is one: score.xml is taken although a.xml comes earlier,
    // and if it is missing, b.xml is not used in its place. Without a container the entries under
    // META-INF are passed over, as are notes.txt and Score.XML, whose ending is in capitals;
    // lib/b.musicxml is found although it lies in a folder.
    const Case cases[] = {
        {"container", {{"META-INF/container.xml", kContainer}, {"a.xml", small_score("Other")}, {"score.xml", small_score("Named")}},
         "Named", true},
        {"container naming a missing entry",
         {{"META-INF/container.xml", kContainer}, {"b.xml", small_score("Other")}},
         "Could not read score.xml in the .mxl file.", false},
        {"no container, letter case differs",
         {{"META-INF/a.xml", small_score("Meta")}, {"notes.txt", "x"}, {"Score.XML", small_score("Upper")}},
         "This .mxl file has no score in it.", false},
        {"no container, lib/b.musicxml",
         {{"META-INF/a.xml", small_score("Meta")}, {"notes.txt", "x"}, {"Score.XML", small_score("Upper")},
          {"lib/b.musicxml", small_score("Lib")}},
         "Lib", true},
        {"a mark inside", {{"score.xml", mark + small_score("Marked"), false}}, "Marked", true},
        {"not UTF-8", {{"META-INF/container.xml", kContainer}, {"score.xml", "<a>\xE9</a>"}},
         "Could not read score.xml in the .mxl file.", false},
        {"stored entries", {{"s.musicxml", small_score("Stored"), false}}, "Stored", true},
    };
    std::vector<PyArchive> archives;
    // The files are named by position, so archives[i] belongs to cases[i]. The two archives for
    // the size checks are added after the loop to keep that pairing.
    for (std::size_t i = 0; i < std::size(cases); ++i) archives.push_back({std::to_string(i) + ".mxl", cases[i].entries});
    archives.push_back({"lying.mxl", {{"score.xml", small_score("Lying")}}});
    archives.push_back({"bomb.mxl", {}, std::size_t{130} << 20});
    ASSERT_TRUE(python_zips(dir.path, archives));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // A fresh program for each case, so a track name left by an earlier import can't make a
        // later case pass.
        TestProgram p;
        const Outcome outcome = p.call("import_musicxml", path_args(dir.path / archives[i].file));
        ASSERT_EQ(outcome.ok, c.ok) << c.what << ": " << outcome.json;
        if (c.ok) {
            EXPECT_EQ(first_track_name(p), c.want) << c.what;
        } else {
            EXPECT_EQ(str(member(outcome, {})), c.want) << c.what;
        }
    }

    // A 1-byte file is plain text, not an archive.
    const fs::path one = dir.path / "one.mxl";
    write_file_bytes(one, bytes_of("P"));
    TestProgram p;
    EXPECT_FALSE(p.call("import_musicxml", path_args(one)).ok);

    // A lying declared size and a deflate bomb are refused without growing memory past the cap.
    Bytes lying = read_file_bytes(dir.path / "lying.mxl");
    // The entry is tiny but now claims almost 4 GiB. The import has to answer with its own
    // sentence and not try to provide that much memory.
    declare_size(lying, 0xFFFFFFF0u);
    write_file_bytes(dir.path / "lying.mxl", lying);
    EXPECT_EQ(p.call("import_musicxml", path_args(dir.path / "lying.mxl")),
              (Outcome{false, json_text("Could not read score.xml in the .mxl file.")}));
    Bytes bomb = read_file_bytes(dir.path / "bomb.mxl");
    // 130 MiB of zeros shrink to less than 1 MiB, so the file itself is small and the refusal has
    // to come from what the entry unpacks to.
    EXPECT_LT(bomb.size(), std::size_t{1} << 20);
    EXPECT_EQ(p.call("import_musicxml", path_args(dir.path / "bomb.mxl")),
              (Outcome{false, json_text("Could not read bomb.xml in the .mxl file.")}));
    // Now the same data claims to be only 100 bytes long. A check of the declared size would let
    // it through, so the refusal must rest on the bytes that really come out.
    declare_size(bomb, 100);
    write_file_bytes(dir.path / "bomb.mxl", bomb);
    EXPECT_EQ(p.call("import_musicxml", path_args(dir.path / "bomb.mxl")),
              (Outcome{false, json_text("Could not read bomb.xml in the .mxl file.")}));
}

TEST(ImportCommands, GuitarProArchives) {
    TempFolder dir("import_gp");
    if (!python_with_modules("zipfile")) GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* what;
        std::vector<PyEntry> entries;
        std::string reply;
    };
    // The entry name is compared with its letter case: "content/score.gpif" isn't
    // "Content/score.gpif", so the first archive counts as having no score. The second has the
    // right name and gets as far as the text check, which 0xFF can't pass in UTF-8.
    const Case cases[] = {
        {"no score entry", {{"VERSION", "7.0"}, {"content/score.gpif", "<GPIF/>"}}, "This .gp file has no score in it."},
        {"not UTF-8", {{"Content/score.gpif", "<GPIF>\xFF</GPIF>"}}, "Could not read the score: it isn't UTF-8 text."},
    };
    std::vector<PyArchive> archives;
    for (std::size_t i = 0; i < std::size(cases); ++i) archives.push_back({std::to_string(i) + ".gp", cases[i].entries});
    archives.push_back({"lying.gp", {{"Content/score.gpif", "<GPIF/>"}}});
    ASSERT_TRUE(python_zips(dir.path, archives));
    TestProgram p;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(p.call("import_guitar_pro", path_args(dir.path / archives[i].file)),
                  (Outcome{false, json_text(cases[i].reply)}))
            << cases[i].what;
    }
    Bytes lying = read_file_bytes(dir.path / "lying.gp");
    // As with the .mxl file, the declared size is raised to almost 4 GiB. Here the reply names the
    // entry and the limit, 67108864 bytes, which is 64 MiB.
    declare_size(lying, 0xFFFFFFF0u);
    write_file_bytes(dir.path / "lying.gp", lying);
    EXPECT_EQ(p.call("import_guitar_pro", path_args(dir.path / "lying.gp")),
              (Outcome{false, json_text("Could not read the score: The archive entry \"Content/score.gpif\" is larger "
                                     "than 67108864 bytes.")}));

    // An entry that cannot be opened (encrypted) counts as no score.
    const auto zip_program = find_program("zip");
    if (!zip_program) GTEST_SKIP() << "zip is not installed";
    fs::create_directories(dir.path / "enc" / "Content");
    std::ofstream(dir.path / "enc" / "Content" / "score.gpif") << "<GPIF/>";
    const fs::path encrypted = dir.path / "enc.gp";
    const fs::path here = fs::current_path();
    // zip stores the path as it is given, so it has to run inside "enc" for the entry to be called
    // "Content/score.gpif". The working folder belongs to the whole process. It is put back before
    // the status is checked, because a failed ASSERT returns from the test at once.
    fs::current_path(dir.path / "enc");
    const int status = run_program(*zip_program, {"-q", "-P", "secret", encrypted, "Content/score.gpif"});
    fs::current_path(here);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(p.call("import_guitar_pro", path_args(encrypted)),
              (Outcome{false, json_text("This .gp file has no score in it.")}));
}

TEST(ImportCommands, NewDocumentStatusTitleAndEvent) {
    TempFolder dir("import_ok");
    TestProgram p;
    // A MIDI file whose song has no title, under several names.
    core::testing::SongBuilder untitled;
    // One bar with a single note and no title set. The program's own MIDI export turns it into the
    // file that is then imported, so the title of each import has to come from the file name.
    untitled.bars(1, 16).guitar().fret(0, 0, 0, 3);
    const auto song_file = core::write_kve_song(untitled.build());
    ASSERT_TRUE(song_file);
    ASSERT_TRUE(write_file_bytes(dir.path / "untitled.kve", *song_file));
    ASSERT_TRUE(p.call("open_document", path_args(dir.path / "untitled.kve")).ok);
    const fs::path made = dir.path / "made.mid";
    ASSERT_TRUE(p.call("export_midi", path_args(made)).ok);
    const Bytes midi = read_file_bytes(made);
    const std::string long_name(150, 'x');
    struct Case {
        std::string name, title;
    };
    // The title is the file name without its ending. ".mid" has nothing before the dot, so the
    // whole name is used, and a name of 150 letters is cut to 100.
    const Case cases[] = {{"Song.mid", "Song"}, {".mid", ".mid"}, {long_name + ".mid", std::string(100, 'x')}};
    for (const Case& c : cases) {
        const fs::path path = dir.path / c.name;
        ASSERT_TRUE(write_file_bytes(path, midi));
        // Counted inside the loop, so each import is held to exactly one new document-changed
        // event. A second one would fail as surely as none.
        const std::size_t events = p.events().named("document-changed").size();
        const Outcome outcome = p.call("import_midi", path_args(path));
        ASSERT_TRUE(outcome.ok) << outcome.json;
        EXPECT_EQ(str(member(outcome, {"song", "title"})), c.title);
        EXPECT_EQ(p.events().named("document-changed").size(), events + 1);
        const Outcome status = p.call("document_status");
        // An imported song has no path although it was read from a file, and it is dirty with an
        // empty undo history. This is why the save without a path after the loop is refused and
        // can't write over the file that was imported.
        EXPECT_TRUE(member(status, {"path"}).is_null());
        EXPECT_EQ(str(member(status, {"kind"})), "kve");
        EXPECT_TRUE(flag(member(status, {"dirty"})));
        EXPECT_FALSE(flag(member(status, {"canUndo"})));
        EXPECT_FALSE(flag(member(status, {"canRedo"})));
        EXPECT_TRUE(member(status, {"upgradedFrom"}).is_null());
    }
    EXPECT_EQ(p.call("save", "{}"), (Outcome{false, json_text("Choose where to save this song (Save As).")}));

    // Pasted tab: "Pasted tab" without a title line, its own title with one; text files with
    // invalid bytes import with U+FFFD.
    const std::string tab = "e|--0--3--|\nB|--1--0--|\nG|--0--0--|\nD|--2--0--|\nA|--3--2--|\nE|-----3--|\n";
    Outcome pasted = p.call("import_text_paste", R"({"text":)" + json_text(tab) + "}");
    ASSERT_TRUE(pasted.ok) << pasted.json;
    EXPECT_EQ(str(member(pasted, {"song", "title"})), "Pasted tab");
    EXPECT_TRUE(flag(member(pasted, {"status", "dirty"})));
    // The line above the tab becomes the title. json_text turns the line feeds into escapes,
    // without which the arguments wouldn't be valid JSON.
    pasted = p.call("import_text_paste", R"({"text":)" + json_text("Blues in A\n\n" + tab) + "}");
    ASSERT_TRUE(pasted.ok) << pasted.json;
    EXPECT_EQ(str(member(pasted, {"song", "title"})), "Blues in A");
    const fs::path text_file = dir.path / "riff.txt";
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow: written in one piece, the "caf" would be read as part of \xBF.
    write_file_bytes(text_file, bytes_of("\xEF\xBB\xBF" "caf\xE9\n" + tab));
    const Outcome text = p.call("import_text_file", path_args(text_file));
    ASSERT_TRUE(text.ok) << text.json;
    // The invalid byte became U+FFFD, which the song file (ISO 8859-1) holds as "?"; read as
    // Latin-1 it would have been "café".
    EXPECT_EQ(str(member(text, {"song", "title"})), "caf?");
}

TEST(ImportCommands, PracticeSettingsGoToTheAudioSide) {
    DocumentFixture f;
    f.open(core::testing::guitar_song(1, 1), {}, "/kept.kve");
    // Opening a document may itself call the audio side, so the record is emptied here and what is
    // found later comes from the import.
    f.audio.clear_calls();
    const std::string tab = "e|--0--|\nB|--1--|\nG|--0--|\nD|--2--|\nA|--3--|\nE|-----|\n";
    ASSERT_TRUE(import_text_paste(f.docs, tab));
    const auto calls = f.audio.calls();
    EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                           [](const std::string& c) { return c.rfind("restore_practice_state", 0) == 0; }),
              calls.end());
    f.with([](OpenDocument& d) {
        EXPECT_FALSE(d.path.has_value());
        // The value that marks a document as never saved, which agrees with the missing path:
        // pasted text is in no file yet. Every track also has a project set-up with an id of its
        // own, although the tab carried none.
        EXPECT_EQ(d.saved_change, kNeverSavedChange);
        EXPECT_EQ(d.project.tracks.size(), d.song().tracks.size()) << "set-ups fitted and given ids";
        EXPECT_FALSE(d.project.tracks.at(0).id.empty());
    });
}

TEST(ImportCommands, FilesOfOtherPrograms) {
    SKIP_WITHOUT_FIXTURE(kFixtures);
    struct Folder {
        const char* folder;
        const char* command;
    };
    const Folder folders[] = {{"guitarpro5", "import_guitar_pro"},
                              {"guitarpro6", "import_guitar_pro"},
                              {"guitarpro7", "import_guitar_pro"},
                              {"musicxml", "import_musicxml"}};
    TestProgram p;
    // Refusals are allowed in the loop, so without this count the test would also pass if every
    // file were refused or the folders were empty.
    std::size_t imported = 0;
    for (const Folder& f : folders) {
        if (!fs::is_directory(kFixtures / f.folder)) continue;
        for (const auto& entry : fs::directory_iterator(kFixtures / f.folder)) {
            const Outcome outcome = p.call(f.command, path_args(entry.path()));
            if (outcome.ok) {
                ++imported;
                continue;
            }
            // A refusal is one sentence, and a .gp or .mxl archive of another program always opens.
            const json::Value reply = member(outcome, {});
            ASSERT_TRUE(reply.is_string()) << entry.path() << ": " << outcome.json;
            // A refusal about the contents is accepted. These two sentences would mean that the
            // archive or its score entry wasn't found, which must not happen with real files.
            EXPECT_EQ(str(reply).find("Could not open the"), std::string::npos) << entry.path();
            EXPECT_EQ(str(reply).find("has no score in it"), std::string::npos) << entry.path();
        }
    }
    EXPECT_GT(imported, 0u);

    // Known facts of a few files.
    const Outcome gp7 = p.call("import_guitar_pro", path_args(kFixtures / "guitarpro7" / "beat-lyrics.gp"));
    ASSERT_TRUE(gp7.ok) << gp7.json;
    // The lyrics aren't read from the song view but from the project settings, where the import
    // put them in the first track's set-up: six entries for this file.
    const Outcome settings = p.call("project_settings");
    const json::Value tracks = member(settings, {"tracks"});
    ASSERT_TRUE(tracks.as_array() && !tracks.as_array()->empty()) << settings.json;
    const json::Value* words = tracks.as_array()->at(0).get("lyrics");
    ASSERT_TRUE(words && words->as_array());
    EXPECT_EQ(words->as_array()->size(), 6u);
    const Outcome mxl = p.call("import_musicxml", path_args(kFixtures / "musicxml" / "compressed.mxl"));
    ASSERT_TRUE(mxl.ok) << mxl.json;
    EXPECT_EQ(str(member(mxl, {"song", "title"})), "Title");
    // A .gp4 file goes to the same command but has to be refused, even though it lies among the
    // Guitar Pro 5 files.
    const Outcome old = p.call("import_guitar_pro", path_args(kFixtures / "guitarpro5" / "Chords.gp4"));
    EXPECT_FALSE(old.ok);
}

TEST(ImportCommands, Utf16CopiesImportAsTheOriginal) {
    const fs::path original = kFixtures / "musicxml" / "tie-destination.musicxml";
    SKIP_WITHOUT_FIXTURE(original);
    const auto iconv = find_program("iconv");
    if (!iconv) GTEST_SKIP() << "iconv is not installed";
    TempFolder dir("import_utf16");
    TestProgram p;
    const Outcome first = p.call("import_musicxml", path_args(original));
    ASSERT_TRUE(first.ok) << first.json;
    // Song and settings of the original are kept as text before the next import replaces the
    // document. Both copies have to give exactly the same two texts.
    const std::string song = json::write_compact(member(first, {"song"}));
    const std::string project = p.call("project_settings").json;
    // iconv writes no byte order mark when the byte order is named in the encoding, so the mark is
    // put in front by hand: FF FE for little-endian, FE FF for big-endian.
    for (const auto& [code, mark] : {std::pair{"UTF-16LE", std::string("\xFF\xFE")}, std::pair{"UTF-16BE", std::string("\xFE\xFF")}}) {
        const auto converted = program_output(*iconv, {"-f", "UTF-8", "-t", code, original});
        ASSERT_TRUE(converted) << code;
        fs::create_directories(dir.path / code);
        // Each copy keeps the original's file name in a folder of its own. A title can come from
        // the file name, so another name could make the songs differ for a reason that has nothing
        // to do with the encoding.
        const fs::path copy = dir.path / code / original.filename();
        write_file_bytes(copy, bytes_of(mark + *converted));
        const Outcome again = p.call("import_musicxml", path_args(copy));
        ASSERT_TRUE(again.ok) << code << ": " << again.json;
        EXPECT_EQ(json::write_compact(member(again, {"song"})), song) << code;
        EXPECT_EQ(p.call("project_settings").json, project) << code;
    }
}

namespace {

// A two-track song with a project: a guitar named "Lead" with capo 2 and bank 3, a drum track
// with capo 2, a guitar on channel 9 with capo 2 and a blank name, and a MIDI track "Keys".
fs::path write_project(const fs::path& folder, std::uint8_t capo) {
    core::testing::SongBuilder builder;
    // Two bars of 16 spaces, and fret 5 on string 0 at the start of each track. The open string is
    // MIDI key 40, so the note is 45 without a capo and 47 with capo 2.
    builder.bars(2, 16).guitar().guitar().guitar().fret(0, 0, 0, 5).fret(1, 0, 0, 5).fret(2, 0, 0, 5);
    builder.track_at(0).bank = 3;
    builder.track_at(0).program = 25;
    builder.track_at(1).drums = true;
    builder.track_at(2).midi_channel = 9;
    builder.track_at(2).program = 30;
    const auto bytes = core::write_kve_song(builder.build());
    EXPECT_TRUE(bytes);
    project::Project project;
    project.tracks.resize(3);
    for (std::size_t i = 0; i < 3; ++i) {
        project.tracks[i].id = "t-" + std::to_string(i + 1);
        project.tracks[i].capo = capo;
    }
    project.tracks[0].name = "Lead";
    project.tracks[2].name = "   ";
    project::MidiTrack keys;
    keys.id = "m-1";
    keys.name = "Keys";
    keys.program = 4;
    // The clip starts at space 16 and its second note at 12 within it, lasting 4, so it ends at
    // space 16 + 12 + 4 = 32, the end of the second bar. At 240 ticks a space this is the 7680
    // that the export test expects.
    keys.clips.push_back(project::MidiClip{"mc-1", 16, 16, {{0, 4, 60, 90}, {12, 4, 64, 90}}, {}, false});
    project.arrangement.midi_tracks.push_back(keys);
    // The capo is part of the file name, so the versions with capo 0 and capo 2 can lie in the
    // same folder.
    const fs::path path = folder / ("song" + std::to_string(capo) + ".tnv");
    EXPECT_TRUE(project::save_project(path, *bytes, project));
    return path;
}

// What mido reads from a MIDI file: per track its name, programs, bank selects, note keys and the
// last note-off tick.
std::optional<std::string> mido_summary(const fs::path& python, const fs::path& file) {
    // Message times are distances from the previous message, so the script adds them up to get the
    // tick. A note-on with velocity 0 counts as a note-off, which it is in MIDI. The output is
    // Python's own notation, with quoted names and bracketed lists, and the expected lines are
    // written the same way.
    const fs::path script = file.parent_path() / "summary.py";
    std::ofstream(script) << R"(import sys, mido
m = mido.MidiFile(sys.argv[1])
for t in m.tracks:
    name = ''; programs = []; banks = 0; keys = []; now = 0; last_off = 0
    for msg in t:
        now += msg.time
        if msg.type == 'track_name': name = msg.name
        if msg.type == 'program_change': programs.append(msg.program)
        if msg.type == 'control_change' and msg.control == 0: banks += 1
        if msg.type == 'note_on' and msg.velocity > 0: keys.append(msg.note)
        if msg.type == 'note_off' or (msg.type == 'note_on' and msg.velocity == 0): last_off = now
    print(repr(name), programs, banks, keys, last_off)
)";
    return program_output(python, {script, file});
}

// Splits at line feeds and drops them. A line feed at the end of the text gives no empty last
// line, so the number of lines equals the number of tracks printed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(ExportCommands, MidiReadBackByMido) {
    const auto python = python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3-mido is not installed";
    TempFolder dir("export_midi");
    TestProgram p;
    EXPECT_EQ(p.call("export_midi", path_args(dir.path / "x.mid")), (Outcome{false, json_text("No song is open.")}));
    EXPECT_FALSE(fs::exists(dir.path / "x.mid"));

    // The export without a capo is the yardstick. The lines of the two drum-like tracks are taken
    // from it into the expected results with capo 2, which shows that the capo leaves them alone.
    ASSERT_TRUE(p.call("open_document", path_args(write_project(dir.path, 0))).ok);
    ASSERT_TRUE(p.call("export_midi", path_args(dir.path / "plain.mid")).ok);
    ASSERT_TRUE(p.call("open_document", path_args(write_project(dir.path, 2))).ok);
    const std::string before = status_text(p);
    const std::size_t events = p.events().events().size();
    struct Case {
        std::string args;
        std::vector<std::string> lines;  // conductor first
    };
    auto plain = mido_summary(*python, dir.path / "plain.mid");
    ASSERT_TRUE(plain);
    const std::vector<std::string> plain_lines = lines_of(*plain);
    // The conductor track, three song tracks and "Keys". Line k + 1 therefore belongs to song
    // track k, so "tracks":[2] selects plain_lines[3].
    ASSERT_EQ(plain_lines.size(), 5u) << *plain;
    // The track list picks song tracks only: "Keys" is there in every case. A number past the last
    // track is ignored, so [5] leaves the conductor and "Keys", and in [2,2,7] the repeated 2
    // gives one track. Null for an option means the same as leaving it out.
    const Case cases[] = {
        // Capo 2 raises the guitar (A2 = 45 on its lowest string, + 2) but not the drums or
        // channel 9 (which play as drums, under the renderer's names); banks
        // are dropped; the blank name leaves the renderer's; Keys appended, its notes not cut.
        {"{}",
         {plain_lines[0], "'Lead' [25] 0 [47] 7680", plain_lines[2], plain_lines[3], "'Keys' [4] 0 [60, 64] 7680"}},
        {R"({"includeBanks":true,"tracks":null,"ignoreRepeats":null})",
         {plain_lines[0], "'Lead' [25] 1 [47] 7680", plain_lines[2], plain_lines[3], "'Keys' [4] 0 [60, 64] 7680"}},
        {R"({"tracks":[5]})", {plain_lines[0], "'Keys' [4] 0 [60, 64] 7680"}},
        {R"({"tracks":[2,2,7]})", {plain_lines[0], plain_lines[3], "'Keys' [4] 0 [60, 64] 7680"}},
    };
    EXPECT_EQ(plain_lines[1], "'Lead' [25] 0 [45] 7680");
    EXPECT_EQ(plain_lines[2], "'Track 2 - Drums' [] 0 [45] 7680");
    EXPECT_EQ(plain_lines[3], "'Track 3 - Drums' [] 0 [45] 7680") << "a blank set-up name leaves the renderer's";
    EXPECT_EQ(plain_lines[4], "'Keys' [4] 0 [60, 64] 7680");
    for (const Case& c : cases) {
        auto args = json::parse_text(c.args);
        ASSERT_TRUE(args);
        // The path is added here, so the rows above need only the options under test.
        args->as_object()->insert("path", json::Value((dir.path / "out.mid").string()));
        ASSERT_EQ(p.call("export_midi", json::write_compact(*args)), (Outcome{true, "null"})) << c.args;
        const auto summary = mido_summary(*python, dir.path / "out.mid");
        ASSERT_TRUE(summary);
        EXPECT_EQ(lines_of(*summary), c.lines) << c.args;
    }
    EXPECT_EQ(status_text(p), before) << "an export changes nothing";
    EXPECT_EQ(p.events().events().size(), events) << "and emits nothing";
    EXPECT_FALSE(p.call("export_midi", R"({"path":"/x","tracks":[-1]})").ok);
    EXPECT_FALSE(p.call("export_midi", R"({"path":"/x","includeBanks":"yes"})").ok);
}

TEST(ExportCommands, BankSelectsSeenByMidicsv) {
    const auto midicsv = find_program("midicsv");
    if (!midicsv) GTEST_SKIP() << "midicsv is not installed";
    TempFolder dir("export_midicsv");
    TestProgram p;
    ASSERT_TRUE(p.call("open_document", path_args(write_project(dir.path, 0))).ok);
    for (const bool banks : {false, true}) {
        const fs::path out = dir.path / "out.mid";
        ASSERT_TRUE(p.call("export_midi", R"({"path":)" + json_text(out.string()) + R"(,"includeBanks":)" +
                                              (banks ? "true" : "false") + "}")
                        .ok);
        const auto csv = program_output(*midicsv, {out});
        ASSERT_TRUE(csv);
        std::size_t cc0 = 0;
        for (const std::string& line : lines_of(*csv)) {
            const auto fields = core::testing::midicsv_fields(line);
            // midicsv prints track, time, type, channel, controller and value. Controller 0 is the
            // bank select, and 3 is the bank that write_project gives the first track. It is the
            // only track with a bank, so there is one such line with the option and none without
            // it.
            if (fields.size() >= 6 && fields[2] == "Control_c" && fields[4] == "0") {
                ++cc0;
                EXPECT_EQ(fields[5], "3");
            }
        }
        EXPECT_EQ(cc0, banks ? 1u : 0u);
    }
}

TEST(ExportCommands, TextOptionsAndWrites) {
    TempFolder dir("export_text");
    TestProgram p;
    ASSERT_TRUE(p.call("open_document", path_args(write_project(dir.path, 0))).ok);
    const fs::path out = dir.path / "tab.txt";
    const std::string target = json_text(out.string());
    struct Case {
        std::string options;
        bool ok;
        std::size_t max_width;  // the longest line; 0: not checked
        bool has_tracks;
    };
    // Widths are pulled into range and not refused: 10 is treated as 30 and 500 as 160. The
    // options may also come as a plain list, but then all four values are needed, so [40,true,[1]]
    // fails. In the object form linesPerPage may be left out, while tracks may not.
    const Case cases[] = {
        {R"({"lineWidth":10,"breakAtBars":false,"tracks":[0,1,2]})", true, 30, true},
        {R"({"lineWidth":500,"breakAtBars":false,"tracks":[0],"linesPerPage":null})", true, 160, true},
        {R"([40,false,[1],20])", true, 40, true},
        {R"({"lineWidth":80,"breakAtBars":false,"tracks":[]})", true, 0, false},
        {R"({"lineWidth":80,"breakAtBars":false})", false, 0, false},
        {R"([40,true,[1]])", false, 0, false},
        {R"({"lineWidth":-1,"breakAtBars":false,"tracks":[]})", false, 0, false},
        {"null", false, 0, false},
    };
    for (const Case& c : cases) {
        // Removes the result of the case before, so that a file found afterwards was written by
        // this call.
        fs::remove(out);
        const Outcome outcome = p.call("export_text", R"({"path":)" + target + R"(,"options":)" + c.options + "}");
        ASSERT_EQ(outcome.ok, c.ok) << c.options << ": " << outcome.json;
        if (!c.ok) {
            EXPECT_FALSE(fs::exists(out)) << "an argument refused writes nothing";
            continue;
        }
        const std::string text = text_of(read_file_bytes(out));
        // Only lines with a bar sign are measured, because the width applies to the tab and a
        // heading may be longer.
        std::size_t widest = 0;
        for (const std::string& line : lines_of(text))
            if (line.find('|') != std::string::npos) widest = std::max(widest, line.size());  // tab lines
        if (c.max_width > 0) {
            EXPECT_LE(widest, c.max_width) << c.options;
        }
        EXPECT_EQ(text.find("Track 1") != std::string::npos || text.find("Track 2") != std::string::npos, c.has_tracks)
            << c.options << "\n" << text;
    }
}

// A project of `tracks` guitar tracks of `bars` bars, a note at the start of every bar.
fs::path write_long_project(const fs::path& folder, std::uint32_t bars, std::size_t tracks) {
    // A long song is needed to fill several pages. The file name holds only the number of tracks,
    // so two songs with the same number of tracks in one folder would take each other's place.
    core::testing::SongBuilder builder;
    builder.bars(bars, 16);
    for (std::size_t t = 0; t < tracks; ++t) builder.guitar();
    for (std::size_t t = 0; t < tracks; ++t)
        for (std::uint32_t bar = 0; bar < bars; ++bar) builder.fret(t, bar * 16, 0, 5);
    const auto bytes = core::write_kve_song(builder.build());
    EXPECT_TRUE(bytes);
    project::Project project;
    project.tracks.resize(tracks);
    for (std::size_t i = 0; i < tracks; ++i) project.tracks[i].id = "t-" + std::to_string(i + 1);
    const fs::path path = folder / ("long" + std::to_string(tracks) + ".tnv");
    EXPECT_TRUE(project::save_project(path, *bytes, project));
    return path;
}

TEST(ExportCommands, TextPagesTrackOrderAndFractions) {
    TempFolder dir("export_text_pages");
    TestProgram p;
    const fs::path out = dir.path / "tab.txt";
    const std::string target = json_text(out.string());
    // Deletes the old file before each export, so the text returned can't be left over from an
    // earlier one.
    auto exported = [&](const std::string& options) {
        fs::remove(out);
        const Outcome outcome = p.call("export_text", R"({"path":)" + target + R"(,"options":)" + options + "}");
        EXPECT_TRUE(outcome.ok) << options << ": " << outcome.json;
        return text_of(read_file_bytes(out));
    };
    ASSERT_TRUE(p.call("open_document", path_args(write_long_project(dir.path, 40, 3))).ok);

    // Lines per page 20 and 0 both give pages of at least 50 lines; null or absent, no pages.
    const struct {
        // Each fragment brings its own comma, because it is placed between the fixed options and
        // the closing brace. The empty one stands for an option that isn't given at all.
        const char* pages;
        bool feeds;
    } paging[] = {{",\"linesPerPage\":20", true}, {",\"linesPerPage\":0", true}, {",\"linesPerPage\":null", false}, {"", false}};
    for (const auto& c : paging) {
        SCOPED_TRACE(c.pages);
        const std::string text =
            exported(std::string(R"({"lineWidth":30,"breakAtBars":true,"tracks":[0,1,2])") + c.pages + "}");
        ASSERT_FALSE(text.empty());
        if (!c.feeds) {
            EXPECT_EQ(text.find('\f'), std::string::npos);
            continue;
        }
        // Each page ends with a form feed, the last one too. The loop below cuts at every form
        // feed and would lose text that followed the final one.
        EXPECT_EQ(text.back(), '\f');
        std::vector<std::string> pages;
        std::size_t start = 0;
        for (std::size_t at; (at = text.find('\f', start)) != std::string::npos; start = at + 1)
            pages.push_back(text.substr(start, at - start));
        ASSERT_GE(pages.size(), 2u);
        // The last page may be shorter, so it isn't held to the 50 lines.
        for (std::size_t k = 0; k + 1 < pages.size(); ++k)
            EXPECT_GE(std::count(pages[k].begin(), pages[k].end(), '\n'), 50) << "page " << k;
    }

    // [2, 0] is written in the song's order.
    const std::string two_of_three = exported(R"({"lineWidth":80,"breakAtBars":false,"tracks":[2,0]})");
    const std::size_t first = two_of_three.find("Track 1");
    const std::size_t third = two_of_three.find("Track 3");
    ASSERT_NE(first, std::string::npos) << two_of_three;
    ASSERT_NE(third, std::string::npos) << two_of_three;
    EXPECT_LT(first, third);
    EXPECT_EQ(two_of_three.find("Track 2"), std::string::npos);

    // [7] on a two-track song writes the heading lines only.
    ASSERT_TRUE(p.call("open_document", path_args(write_long_project(dir.path, 2, 2))).ok);
    // A track number outside the song isn't an error. The export succeeds and writes a text with
    // neither a track heading nor a bar sign.
    const std::string none = exported(R"({"lineWidth":80,"breakAtBars":false,"tracks":[7]})");
    EXPECT_EQ(none.find('|'), std::string::npos) << none;
    EXPECT_EQ(none.find("Track"), std::string::npos) << none;

    // A fraction is refused by the decoder and writes nothing.
    fs::remove(out);
    const Outcome fraction = p.call("export_text", R"({"path":)" + target +
                                                       R"(,"options":{"lineWidth":76.5,"breakAtBars":false,"tracks":[0]}})");
    ASSERT_FALSE(fraction.ok);
    EXPECT_EQ(str(member(fraction, {})).rfind("invalid args `options` for command `export_text`: invalid type: floating point `76.5`", 0), 0u)
        << fraction.json;
    EXPECT_FALSE(fs::exists(out));
}

TEST(ExportCommands, FailedWritesLeaveTheTarget) {
    TempFolder dir("export_fail");
    TestProgram p;
    ASSERT_TRUE(p.call("new_document").ok);
    const fs::path target = dir.path / "kept.musicxml";
    ASSERT_TRUE(p.call("export_musicxml", path_args(target)).ok);
    const Bytes first = read_file_bytes(target);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(p.call("export_musicxml", path_args(target)).ok) << "exporting twice replaces the file";

    write_file_bytes(target, bytes_of("earlier file"));
    // A folder with the name of the temporary file blocks the first step of the write. The target
    // must come through with its earlier content, which shows that it isn't opened or emptied
    // before the new data is ready.
    fs::create_directory(dir.path / "kept.musicxml.saving");
    const std::string before = status_text(p);
    const Outcome failed = p.call("export_musicxml", path_args(target));
    ASSERT_FALSE(failed.ok);
    EXPECT_EQ(str(member(failed, {})).rfind("Could not write " + target.string() + ": ", 0), 0u) << failed.json;
    EXPECT_EQ(text_of(read_file_bytes(target)), "earlier file");
    EXPECT_EQ(status_text(p), before);

    // The parent folder doesn't exist, and an export doesn't create it: the command answers with
    // the system's error.
    const fs::path nowhere = dir.path / "missing" / "out.mid";
    EXPECT_EQ(p.call("export_midi", path_args(nowhere)),
              (Outcome{false, json_text("Could not write " + nowhere.string() + ": No such file or directory (os error 2)")}));
    EXPECT_FALSE(p.call("export_text", R"({"path":)" + json_text(nowhere.string()) +
                                           R"(,"options":{"lineWidth":80,"breakAtBars":false,"tracks":[0]}})")
                     .ok);
}

// The MusicXML export answers what the score could not show: nothing for a plain song, the
// writer's warning for text-line characters.
TEST(ExportCommands, MusicXmlAnswersWhatWasNotCarriedOver) {
    TempFolder dir("export_warnings");
    TestProgram p;
    ASSERT_TRUE(p.call("new_document").ok);
    // The export answers with a list of warnings. An empty list is still written out as "[]", not
    // as null.
    EXPECT_EQ(p.call("export_musicxml", path_args(dir.path / "plain.musicxml")), (Outcome{true, "[]"}));

    core::testing::SongBuilder texts;
    // One character on the top text line and one on the bottom line, at different spaces, make the
    // 2 in the warning. The score is written all the same, so the warning doesn't turn the export
    // into a failure.
    texts.bars(1, 16).guitar().fret(0, 0, 0, 3).text(0, 2, core::TextLine::Top, 'P');
    texts.text(0, 5, core::TextLine::Bottom, 'x');
    const auto song_file = core::write_kve_song(texts.build());
    ASSERT_TRUE(song_file);
    ASSERT_TRUE(write_file_bytes(dir.path / "texts.kve", *song_file));
    ASSERT_TRUE(p.call("open_document", path_args(dir.path / "texts.kve")).ok);
    EXPECT_EQ(p.call("export_musicxml", path_args(dir.path / "texts.musicxml")),
              (Outcome{true, R"(["2 space(s) of text-line characters aren't written to MusicXML."])"}));
    EXPECT_FALSE(read_file_bytes(dir.path / "texts.musicxml").empty());
}

TEST(ExportCommands, MusicXmlOpensInMuseScore) {
    const fs::path fixture = kFixtures / "guitarpro7" / "beat-lyrics.gp";
    SKIP_WITHOUT_FIXTURE(fixture);
    const auto mscore = find_program("mscore3");
    const auto timeout = find_program("timeout");
    const auto env = find_program("env");
    if (!fs::exists("/bin/sh")) GTEST_SKIP() << "no /bin/sh";
    if (!mscore || !timeout || !env) GTEST_SKIP() << "MuseScore 3 (musescore3) is not installed";
    TempFolder dir("export_mscore");
    TestProgram p;
    ASSERT_TRUE(p.call("import_guitar_pro", path_args(fixture)).ok);
    const fs::path score = dir.path / "out.musicxml";
    ASSERT_TRUE(p.call("export_musicxml", path_args(score)).ok);
    // MuseScore gets an empty home of its own, so settings of the user running the test neither
    // affect the result nor are changed. The same folder serves as XDG_RUNTIME_DIR, for which Qt
    // expects access for the owner alone.
    const fs::path home = dir.path / "home";
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    // Through sh, so that what MuseScore writes to its standard error is read too.
    auto run = [&](const fs::path& out) {
        // After -c and the script, sh takes the next argument as $0 and the rest as $@, so exec
        // runs env with everything behind it and no path has to be quoted. The offscreen platform
        // needs no display, and timeout ends a run that hangs for more than 120 seconds.
        return program_output("/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&1", *env, "HOME=" + home.string(),
                                          "XDG_RUNTIME_DIR=" + home.string(), "QT_QPA_PLATFORM=offscreen", *timeout,
                                          "120", *mscore, "-o", out, score});
    };
    const auto printed = run(dir.path / "out.pdf");
    ASSERT_TRUE(printed) << "mscore3 failed";
    EXPECT_EQ(printed->find("Error"), std::string::npos) << *printed;
    ASSERT_TRUE(fs::exists(dir.path / "out.pdf"));
    EXPECT_GT(fs::file_size(dir.path / "out.pdf"), 0u);
    ASSERT_TRUE(run(dir.path / "back.musicxml"));
    auto count = [](const std::string& text, std::string_view what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    const std::string written = text_of(read_file_bytes(score));
    const std::string back = text_of(read_file_bytes(dir.path / "back.musicxml"));
    // Lyrics are counted with and without attributes, because the two programs may write the
    // element differently. Their number has to survive the way through MuseScore.
    const std::size_t lyrics = count(written, "<lyric>") + count(written, "<lyric ");
    EXPECT_GT(lyrics, 0u);
    EXPECT_EQ(count(back, "<lyric>") + count(back, "<lyric "), lyrics);
    // The space at the end matters: without it the search would also count the root element,
    // score-partwise.
    EXPECT_EQ(count(back, "<score-part "), count(written, "<score-part "));
}

}  // namespace song_file_commands_test
