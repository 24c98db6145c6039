#include "ortle/core/midi/smf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "ortle/base/text.hpp"
#include "ortle/base/utf8.hpp"
#include "file_bytes.hpp"
#include "midicsv_fields.hpp"
#include "programs.hpp"
#include "smf_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::core {

// Readable failures: events print as "tick: Kind{fields}".
void PrintTo(const SmfEvent& event, std::ostream* os) {
    *os << event.tick << ": ";
    std::visit(
        [os](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, SmfEvent::NoteOn>) {
                *os << "NoteOn{" << +k.channel << ", " << +k.key << ", " << +k.velocity << "}";
            } else if constexpr (std::is_same_v<K, SmfEvent::NoteOff>) {
                *os << "NoteOff{" << +k.channel << ", " << +k.key << "}";
            } else if constexpr (std::is_same_v<K, SmfEvent::ProgramChange>) {
                *os << "ProgramChange{" << +k.channel << ", " << +k.program << "}";
            } else if constexpr (std::is_same_v<K, SmfEvent::ControlChange>) {
                *os << "ControlChange{" << +k.channel << ", " << +k.controller << ", " << +k.value << "}";
            } else if constexpr (std::is_same_v<K, SmfEvent::Tempo>) {
                *os << "Tempo{" << k.microseconds_per_quarter << "}";
            } else if constexpr (std::is_same_v<K, SmfEvent::TimeSignature>) {
                *os << "TimeSignature{" << +k.numerator << "/" << +k.denominator << "}";
            } else {
                *os << "TrackName{\"" << k.text << "\"}";
            }
        },
        event.kind);
}

namespace {

using Bytes = std::vector<std::uint8_t>;

using testing::be32;
using testing::operator+;
using testing::text_bytes;
using testing::smf::chunk;
using testing::smf::header;
using testing::smf::mtrk;

// A one-track file (division 96) holding the given track data.
Bytes one_track(const Bytes& data) { return header(1) + mtrk(data); }

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

SmfEvent on(std::uint64_t t, std::uint8_t ch, std::uint8_t key, std::uint8_t vel) {
    return {t, SmfEvent::NoteOn{ch, key, vel}};
}
SmfEvent off(std::uint64_t t, std::uint8_t ch, std::uint8_t key) { return {t, SmfEvent::NoteOff{ch, key}}; }
SmfEvent program(std::uint64_t t, std::uint8_t ch, std::uint8_t p) { return {t, SmfEvent::ProgramChange{ch, p}}; }
SmfEvent cc(std::uint64_t t, std::uint8_t ch, std::uint8_t c, std::uint8_t v) {
    return {t, SmfEvent::ControlChange{ch, c, v}};
}
SmfEvent tempo(std::uint64_t t, std::uint32_t us) { return {t, SmfEvent::Tempo{us}}; }
SmfEvent meter(std::uint64_t t, std::uint8_t n, std::uint8_t d) { return {t, SmfEvent::TimeSignature{n, d}}; }
SmfEvent name(std::uint64_t t, std::string text) { return {t, SmfEvent::TrackName{std::move(text)}}; }

// ---------------------------------------------------------------------------------------------
// Variable-length quantities

TEST(SmfVlq, ReadsOneToFourBytesAndMovesPastThem) {
    struct Case { Bytes bytes; std::size_t start; std::uint32_t value; std::size_t end; };
    const Case cases[] = {
        {{0x00}, 0, 0, 1},
        {{0x7F}, 0, 127, 1},
        {{0x81, 0x00}, 0, 128, 2},
        {{0xFF, 0x7F}, 0, 16383, 2},
        {{0x81, 0x80, 0x00}, 0, 16384, 3},
        {{0xC0, 0x80, 0x80, 0x00}, 0, 0x08000000, 4},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0, 0x0FFFFFFF, 4},
        {{0x80, 0x80, 0x80, 0x00}, 0, 0, 4},            // padded zero is still four bytes
        {{0x55, 0x55, 0x83, 0x60, 0x99}, 2, 480, 4},   // from an offset, trailing bytes untouched
    };
    for (const auto& c : cases) {
        std::size_t pos = c.start;
        const auto value = read_vlq(c.bytes, pos);
        ASSERT_TRUE(value.has_value()) << value.error();
        EXPECT_EQ(*value, c.value);
        EXPECT_EQ(pos, c.end);
    }
}

TEST(SmfVlq, RefusesCutOrOverlongQuantitiesWithoutMoving) {
    struct Case { Bytes bytes; std::size_t start; std::string error; };
    const Case cases[] = {
        {{}, 0, "cut short"},
        {{0x00}, 1, "cut short"},
        {{0x80}, 0, "cut short"},
        {{0xFF, 0xFF, 0xFF}, 0, "cut short"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0, "bad length"},
        {{0x80, 0x80, 0x80, 0x80, 0x00}, 0, "bad length"},
        {{0x00, 0x81}, 1, "cut short"},
    };
    for (const auto& c : cases) {
        std::size_t pos = c.start;
        const auto value = read_vlq(c.bytes, pos);
        ASSERT_FALSE(value.has_value()) << "read " << *value;
        EXPECT_EQ(value.error(), c.error);
        EXPECT_EQ(pos, c.start);
    }
}

// ---------------------------------------------------------------------------------------------
// Header and chunks

TEST(SmfParser, RefusesWhatIsNotAMetricalMidiFile) {
    struct Case { const char* what; Bytes bytes; std::string error; };
    const Bytes good = header(1);
    const Case cases[] = {
        {"empty", {}, "Not a MIDI file."},
        {"13 bytes", Bytes(good.begin(), good.end() - 1), "Not a MIDI file."},
        {"other signature", text_bytes("MThx") + Bytes(good.begin() + 4, good.end()), "Not a MIDI file."},
        {"RIFF wrapper", text_bytes("RIFF") + be32(20) + text_bytes("RMIDdata") + good, "Not a MIDI file."},
        {"bad signature wins over SMPTE", text_bytes("mthd") + be32(6) + Bytes{0, 1, 0, 1, 0xE7, 0x28},
         "Not a MIDI file."},
        {"division 0", header(1, 0) + mtrk(kEnd), "This MIDI file uses SMPTE time, which isn't supported."},
        {"division 0x8000", header(1, 0x8000), "This MIDI file uses SMPTE time, which isn't supported."},
        {"25 fps, 40 ticks", header(1, 0xE728) + mtrk(kEnd), "This MIDI file uses SMPTE time, which isn't supported."},
        {"division 0xFFFF", header(0, 0xFFFF), "This MIDI file uses SMPTE time, which isn't supported."},
    };
    for (const auto& c : cases) {
        const auto file = parse_smf(c.bytes);
        ASSERT_FALSE(file.has_value()) << c.what;
        EXPECT_EQ(file.error(), c.error) << c.what;
    }
}

TEST(SmfParser, ReadsChunksUpToTheAnnouncedTrackCount) {
    const Bytes note = {0x00, 0x90, 60, 100};
    const Bytes damaged = {0x00, 0x40};  // a data byte with no running status
    struct Case { const char* what; Bytes bytes; std::vector<SmfTrack> tracks; };
    const Case cases[] = {
        {"exactly the header", header(1), {}},
        {"no tracks announced", header(0) + mtrk(note), {}},
        {"tracks beyond N are not read, damaged or not", header(1) + mtrk(note) + mtrk(damaged), {{on(0, 0, 60, 100)}}},
        {"other chunks are skipped and do not count",
         header(2) + chunk("XFIH", damaged) + mtrk(note) + chunk("MTrX", damaged) + mtrk(kEnd),
         {{on(0, 0, 60, 100)}, {}}},
        {"fewer chunks than announced", header(5) + mtrk(note), {{on(0, 0, 60, 100)}}},
        {"longer header moves the first chunk", header(1, 96, 10) + mtrk(note), {{on(0, 0, 60, 100)}}},
        {"header length past the end", header(1, 96, 0xFFFFFFFF) + mtrk(note), {}},
        {"chunk length past the end is read to the end", header(2) + chunk("MTrk", note, 1000), {{on(0, 0, 60, 100)}}},
        {"chunk of another kind past the end", header(1) + chunk("abcd", note, 0xFFFFFFFF), {}},
        {"fewer than 8 bytes left", header(2) + mtrk(note) + text_bytes("MTrk") + Bytes{0, 0, 0}, {{on(0, 0, 60, 100)}}},
        {"end of track ignores the rest of its chunk",
         header(2) + mtrk(kEnd + damaged) + mtrk(note), {{}, {on(0, 0, 60, 100)}}},
        {"empty track chunk", header(1) + mtrk({}), {{}}},
        {"format 0 file", header(1, 480, 6, 0) + mtrk(note),
         {{on(0, 0, 60, 100)}}},
    };
    for (const auto& c : cases) {
        const auto file = parse_smf(c.bytes);
        ASSERT_TRUE(file.has_value()) << c.what << ": " << file.error();
        EXPECT_EQ(file->tracks, c.tracks) << c.what;
    }
}

TEST(SmfParser, KeepsTheDivision) {
    for (std::uint16_t division : {1, 96, 480, 960, 32767}) {
        const auto file = parse_smf(header(1, division) + mtrk(kEnd));
        ASSERT_TRUE(file.has_value()) << division;
        EXPECT_EQ(file->division, division);
        EXPECT_EQ(file->tracks.size(), 1u);
    }
}

// ---------------------------------------------------------------------------------------------
// Track events

TEST(SmfParser, TurnsTrackDataIntoTimedEvents) {
    struct Case { const char* what; Bytes data; SmfTrack events; };
    const Case cases[] = {
        {"notes on every channel bit", {0x00, 0x95, 64, 90, 0x60, 0x85, 64, 10, 0x00, 0x9F, 1, 2},
         {on(0, 5, 64, 90), off(96, 5, 64), on(96, 15, 1, 2)}},
        {"velocity 0 is a note off", {0x00, 0x90, 60, 100, 0x10, 0x90, 60, 0}, {on(0, 0, 60, 100), off(16, 0, 60)}},
        {"data bytes are taken as they stand", {0x00, 0x90, 60, 0xC8}, {on(0, 0, 60, 200)}},
        {"running status", {0x00, 0x91, 60, 100, 0x01, 62, 90, 0x01, 60, 0},
         {on(0, 1, 60, 100), on(1, 1, 62, 90), off(2, 1, 60)}},
        {"running status survives meta and system exclusive",
         {0x00, 0xB2, 7, 100, 0x00, 0xFF, 0x01, 0x01, 'x', 0x00, 10, 64, 0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 11, 127},
         {cc(0, 2, 7, 100), cc(0, 2, 10, 64), cc(0, 2, 11, 127)}},
        {"one data byte for program change and channel pressure",
         {0x00, 0xC3, 25, 0x00, 26, 0x05, 0xD3, 40, 0x00, 41, 0x00, 0xC3, 27},
         {program(0, 3, 25), program(0, 3, 26), program(5, 3, 27)}},
        {"deltas of dropped events still count",
         {0x0A, 0xE0, 0x00, 0x40, 0x0A, 0xA0, 60, 50, 0x0A, 0xF0, 0x01, 0xF7, 0x0A, 0xFF, 0x7F, 0x02, 1, 2,
          0x0A, 0xFF, 0x01, 0x00, 0x0A, 0xD0, 5, 0x0A, 0x80, 60, 64},
         {off(70, 0, 60)}},
        {"system common statuses take two data bytes and run on",
         {0x00, 0xF1, 0x01, 0x02, 0x01, 0x03, 0x04, 0x00, 0xF6, 0x90, 60, 0x00, 0x99, 36, 127},
         {on(1, 9, 36, 127)}},
        {"the largest delta", {0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1, 2, 0xFF, 0xFF, 0xFF, 0x7F, 0xB0, 1, 3},
         {cc(0x0FFFFFFF, 0, 1, 2), cc(0x1FFFFFFE, 0, 1, 3)}},
        {"tempo needs exactly three bytes",
         {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x51, 0x04, 1, 2, 3, 4, 0x00, 0xFF, 0x51, 0x02, 1, 2,
          0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF},
         {tempo(0, 500000), tempo(0, 0xFFFFFF)}},
        {"time signatures", {0x00, 0xFF, 0x58, 0x04, 6, 3, 24, 8, 0x00, 0xFF, 0x58, 0x02, 3, 0, 0x00, 0xFF, 0x58,
                             0x02, 5, 7, 0x00, 0xFF, 0x58, 0x02, 4, 8, 0x00, 0xFF, 0x58, 0x02, 2, 255,
                             0x00, 0xFF, 0x58, 0x01, 4},
         {meter(0, 6, 8), meter(0, 3, 1), meter(0, 5, 128), meter(0, 4, 4), meter(0, 2, 4)}},
        {"track names are trimmed UTF-8",
         {0x00, 0xFF, 0x03, 0x0A, ' ', 'L', 'e', 'a', 'd', ' ', 0xE2, 0x80, 0x83, '\t', 0x00, 0xFF, 0x03, 0x00},
         {name(0, "Lead"), name(0, "")}},
        {"bad UTF-8 in a name keeps its good parts",
         {0x00, 0xFF, 0x03, 0x06, 'C', 'a', 'f', 0xE9, ' ', 0xFF}, {name(0, "Caf\xEF\xBF\xBD \xEF\xBF\xBD")}},
        {"a name of spaces is kept empty", {0x05, 0xFF, 0x03, 0x03, ' ', ' ', ' '}, {name(5, "")}},
        {"other meta types are passed over",
         {0x00, 0xFF, 0x01, 0x03, 'a', 'b', 'c', 0x00, 0xFF, 0x04, 0x01, 'x', 0x00, 0xFF, 0x54, 0x05, 1, 2, 3, 4, 5,
          0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x20, 0x01, 0x00, 0x00, 0xC0, 0x00},
         {program(0, 0, 0)}},
        {"events after end of track are ignored", kEnd + Bytes{0x00, 0x90, 60, 100}, {}},
        {"no end of track is fine", {0x00, 0x90, 60, 100}, {on(0, 0, 60, 100)}},
        {"system exclusive running past the end ends the track",
         {0x00, 0x90, 60, 100, 0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F, 0x01, 0x02, 0x03}, {on(0, 0, 60, 100)}},
        {"escaped system exclusive", {0x00, 0xF7, 0x02, 0xF3, 0x01, 0x00, 0xB0, 64, 127}, {cc(0, 0, 64, 127)}},
    };
    for (const auto& c : cases) {
        const auto file = parse_smf(one_track(c.data));
        ASSERT_TRUE(file.has_value()) << c.what << ": " << file.error();
        ASSERT_EQ(file->tracks.size(), 1u) << c.what;
        EXPECT_EQ(file->tracks[0], c.events) << c.what;
    }
}

TEST(SmfParser, RefusesDamagedTracks) {
    struct Case { const char* what; Bytes data; std::string error; };
    const Case cases[] = {
        {"data byte first", {0x00, 0x40, 0x40}, "This MIDI file is damaged."},
        {"meta does not set running status", {0x00, 0xFF, 0x01, 0x00, 0x00, 0x40, 0x40}, "This MIDI file is damaged."},
        {"system exclusive does not set it", {0x00, 0xF0, 0x00, 0x00, 0x3C, 0x40}, "This MIDI file is damaged."},
        {"a delta and nothing after it", {0x00, 0x90, 60, 100, 0x00}, "cut short"},
        {"a delta cut off", {0x00, 0x90, 60, 100, 0x81}, "cut short"},
        {"a delta of five bytes", {0x80, 0x80, 0x80, 0x80, 0x00, 0x90, 60, 100}, "bad length"},
        {"meta without its type", {0x00, 0xFF}, "cut short"},
        {"meta without its length", {0x00, 0xFF, 0x03}, "cut short"},
        {"meta data past the end", {0x00, 0xFF, 0x03, 0x05, 'a', 'b'}, "cut short"},
        {"meta length of five bytes", {0x00, 0xFF, 0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, "bad length"},
        {"end of track without its length", {0x00, 0xFF, 0x2F}, "cut short"},
        {"note on without velocity", {0x00, 0x90, 60}, "cut short"},
        {"program change without its byte", {0x00, 0xC0}, "cut short"},
        {"running status without velocity", {0x00, 0x90, 60, 100, 0x00, 62}, "cut short"},
        {"system exclusive length cut off", {0x00, 0xF0, 0x80}, "cut short"},
    };
    for (const auto& c : cases) {
        const auto file = parse_smf(one_track(c.data));
        ASSERT_FALSE(file.has_value()) << c.what;
        EXPECT_EQ(file.error(), c.error) << c.what;
    }
}

TEST(SmfParser, DamageAnywhereFailsTheWholeFile) {
    // The first track is fine; the second chunk claims more bytes than the file holds, and its
    // last event is cut by the end of the file.
    const Bytes bytes = header(2) + mtrk(Bytes{0x00, 0x90, 60, 100} + kEnd) +
                        chunk("MTrk", {0x00, 0x90, 62, 100, 0x00, 0x80, 62}, 100);
    const auto file = parse_smf(bytes);
    ASSERT_FALSE(file.has_value());
    EXPECT_EQ(file.error(), "cut short");
}

TEST(SmfParser, EventCountStaysWithinTheFileSize) {
    // The densest kept events: program changes under running status, two bytes each.
    Bytes data = {0x00, 0xC0, 0x00};
    for (int i = 0; i < 5000; ++i) data.insert(data.end(), {0x00, static_cast<std::uint8_t>(i & 0x7F)});
    const Bytes bytes = one_track(data);
    const auto file = parse_smf(bytes);
    ASSERT_TRUE(file.has_value()) << file.error();
    ASSERT_EQ(file->tracks[0].size(), 5001u);
    EXPECT_LE(file->tracks[0].size() * 2, bytes.size());
    EXPECT_EQ(file->tracks[0].back(), program(0, 0, 4999 & 0x7F));
}

// ---------------------------------------------------------------------------------------------
// Files made by csvmidi from readable CSV sources

// A quoted midicsv string: "" is a quote, \\ a backslash, \ooo an octal byte.
std::string csv_string(std::string_view field) {
    std::string out;
    const auto first = field.find('"');
    const auto last = field.rfind('"');
    if (first == std::string_view::npos || last <= first) return std::string(field);
    for (std::size_t i = first + 1; i < last; ++i) {
        const char c = field[i];
        if (c == '"' && i + 1 < last && field[i + 1] == '"') {
            out += '"';
            ++i;
        } else if (c == '\\' && i + 1 < last && field[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (c == '\\' && i + 3 < last) {
            out += static_cast<char>(std::stoi(std::string(field.substr(i + 1, 3)), nullptr, 8));
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

struct CsvExpectation {
    std::uint16_t division = 0;
    std::map<int, SmfTrack> tracks;  // by the CSV's track number
};

// What the parser must find in a file that csvmidi made from a CSV source: channel messages,
// tempo, time signatures and sequence names, everything else passed over.
CsvExpectation expectation_from_csv(const std::filesystem::path& path) {
    std::ifstream in(path);
    CsvExpectation out;
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = testing::midicsv_fields(line);
        if (fields.size() < 3) continue;
        // The string of a text record is the last field and may hold commas.
        const auto quote = line.find('"');
        const std::string quoted =
            quote == std::string::npos ? std::string() : csv_string(std::string_view(line).substr(quote));
        const int track = std::stoi(fields[0]);
        const std::uint64_t tick = std::stoull(fields[1]);
        const std::string& type = fields[2];
        auto arg = [&](std::size_t i) { return static_cast<std::uint32_t>(std::stoul(fields.at(3 + i))); };
        auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(arg(i)); };
        if (type == "Header") {
            out.division = static_cast<std::uint16_t>(arg(2));
        } else if (type == "Start_track") {
            out.tracks[track];
        } else if (type == "Note_on_c") {
            out.tracks[track].push_back(arg(2) == 0 ? off(tick, u8(0), u8(1)) : on(tick, u8(0), u8(1), u8(2)));
        } else if (type == "Note_off_c") {
            out.tracks[track].push_back(off(tick, u8(0), u8(1)));
        } else if (type == "Program_c") {
            out.tracks[track].push_back(program(tick, u8(0), u8(1)));
        } else if (type == "Control_c") {
            out.tracks[track].push_back(cc(tick, u8(0), u8(1), u8(2)));
        } else if (type == "Tempo") {
            out.tracks[track].push_back(tempo(tick, arg(0)));
        } else if (type == "Time_signature") {
            const std::uint8_t d = arg(1) < 8 ? static_cast<std::uint8_t>(1u << arg(1)) : 4;
            out.tracks[track].push_back(meter(tick, u8(0), d));
        } else if (type == "Title_t") {
            const std::string text = base::decode_utf8_lossy(quoted);
            out.tracks[track].push_back(name(tick, std::string(base::trim_white_space(text))));
        }
    }
    return out;
}

std::vector<std::filesystem::path> csv_sources() {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(TUNVALE_TEST_DATA "/midi")) {
        if (entry.path().extension() == ".csv") out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

void expect_matches_csv(const Bytes& bytes, const std::filesystem::path& csv) {
    const auto expected = expectation_from_csv(csv);
    ASSERT_FALSE(expected.tracks.empty()) << csv;
    const auto file = parse_smf(bytes);
    ASSERT_TRUE(file.has_value()) << csv << ": " << file.error();
    EXPECT_EQ(file->division, expected.division) << csv;
    ASSERT_EQ(file->tracks.size(), expected.tracks.size()) << csv;
    std::size_t i = 0;
    for (const auto& [number, events] : expected.tracks) {
        EXPECT_EQ(file->tracks[i], events) << csv << " track " << number;
        ++i;
    }
}

TEST(SmfParser, CommittedFilesMatchTheirCsvSources) {
    int checked = 0;
    for (const auto& csv : csv_sources()) {
        auto mid = csv;
        mid.replace_extension(".mid");
        if (!std::filesystem::exists(mid)) continue;
        expect_matches_csv(base::testing::read_file_bytes(mid), csv);
        ++checked;
    }
    EXPECT_GE(checked, 1) << "no .mid beside a .csv in " TUNVALE_TEST_DATA "/midi";
}

TEST(SmfParser, FilesMadeByCsvmidiMatchTheirSources) {
    const auto csvmidi = base::testing::find_program("csvmidi");
    if (!csvmidi) GTEST_SKIP() << "csvmidi is not installed (Debian package midicsv); files made from CSV not checked";
    const base::testing::TempFolder dir("smf_test");
    const auto sources = csv_sources();
    ASSERT_FALSE(sources.empty());
    for (const auto& csv : sources) {
        const auto out = dir.path / csv.filename().replace_extension(".mid");
        ASSERT_EQ(base::testing::run_program(*csvmidi, {csv, out}), 0) << csv;
        expect_matches_csv(base::testing::read_file_bytes(out), csv);
    }
}

}  // namespace
}  // namespace ortle::core
