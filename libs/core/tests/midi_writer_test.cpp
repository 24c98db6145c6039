/*
 * Checks the MIDI writer at three depths: small functions called directly, files written from
 * hand-made RenderedSong values and decoded back here, and a rendered song read back by the
 * midicsv program. For the decoded files, write_midi_file gives the bytes, decode turns them into
 * chunks of events at absolute ticks, and these are compared with literal lists, so the order of
 * events at one tick counts. The midicsv test rebuilds its expected records from the render and
 * sorts both sides, so order does not count there. Track choice, banks and length are tested on
 * the rendered song before writing.
 */
#include "ortle/core/midi/midi_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "ortle/core/midi/smf.hpp"
#include "ortle/core/song/render.hpp"
#include "file_bytes.hpp"
#include "midicsv_fields.hpp"
#include "programs.hpp"
#include "smf_builder.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"

namespace ortle::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One event of a written track as it stands in the file: absolute tick and bytes.
using Written = testing::smf::Event;
using testing::operator+;
using testing::smf::kEndOfTrack;
using testing::smf::meta;

// Header fields and events of a decoded file. chunks[0] is the conductor track with tempos and
// time signatures, so song.tracks[i] is found at chunks[i + 1].
struct WrittenFile {
    std::uint16_t format = 0;
    std::uint16_t tracks = 0;
    std::uint16_t division = 0;
    std::vector<std::vector<Written>> chunks;  // every event, end of track included
};

// Reads n bytes from offset at as one big-endian number, so 00 00 00 06 gives 6. n may be at most
// 4, or the first bytes are shifted out of the result; at() throws if the file ends too early.
std::uint32_t be(const Bytes& b, std::size_t at, int n) {
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

// Reads our own output strictly: no running status is expected, every status byte is present.
WrittenFile decode(const Bytes& file) {
    WrittenFile out;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MThd");
    EXPECT_EQ(be(file, 4, 4), 6u);
    out.format = static_cast<std::uint16_t>(be(file, 8, 2));
    out.tracks = static_cast<std::uint16_t>(be(file, 10, 2));
    out.division = static_cast<std::uint16_t>(be(file, 12, 2));
    // The header is 8 bytes of tag and length plus the 6 bytes checked above, so the first track
    // chunk starts at 14.
    std::size_t at = 14;
    while (at < file.size()) {
        EXPECT_EQ(std::string(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at) + 4), "MTrk");
        // The stored length counts only the bytes after the 8-byte chunk head. The event loop has
        // to land exactly on this position, which is checked once it finishes.
        const std::size_t end = at + 8 + be(file, at + 4, 4);
        EXPECT_LE(end, file.size());
        at += 8;
        std::vector<Written> events;
        std::uint64_t tick = 0;
        while (at < end) {
            std::size_t p = at;
            // read_vlq moves p past the delta, so p is then at the status byte while at still
            // marks the start of the delta.
            const auto delta = read_vlq(file, p);
            EXPECT_TRUE(delta.has_value());
            // Without a delta there is no way to find the next event, so decoding stops with the
            // chunks read so far.
            if (!delta) return out;
            // Deltas are summed, which lets the expected lists name absolute ticks.
            tick += *delta;
            const std::uint8_t status = file.at(p);
            EXPECT_TRUE(status & 0x80) << "running status at byte " << p;
            std::size_t size = 0;
            if (status == 0xFF) {
                // A meta event is FF, a type byte, a length quantity, then the data. q starts at
                // the length and ends just past it, so for FF 51 03 and three data bytes the size
                // is 3 + 3 = 6.
                std::size_t q = p + 2;
                const auto length = read_vlq(file, q);
                size = q - p + *length;
            } else {
                // Program change (Cn) and channel pressure (Dn) carry one data byte, the other
                // channel messages two. The writer is not expected to emit system exclusive
                // events, which would be measured wrongly here.
                size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 2 : 3;
            }
            events.push_back({tick, Bytes(file.begin() + static_cast<std::ptrdiff_t>(p),
                                          file.begin() + static_cast<std::ptrdiff_t>(p + size))});
            at = p + size;
        }
        EXPECT_EQ(at, end);
        out.chunks.push_back(std::move(events));
    }
    return out;
}

// A song without tracks or changes. At 960 ticks per quarter note, 3840 is one bar of 4/4, and it
// is the tick at which the tests expect the end of track.
RenderedSong empty_song() {
    RenderedSong song;
    song.length = 3840;
    return song;
}

// The channel is passed on unmasked, so a test can hand in a value above 15 and see what the
// writer makes of it.
RenderedTrack plain_track(std::uint8_t channel = 0) {
    RenderedTrack track;
    track.name = "Guitar";
    track.channel = channel;
    return track;
}

// end is an absolute tick, not a duration; a note whose end equals its start is empty.
PlayedNote played(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t velocity = 100) {
    PlayedNote n;
    n.start = start;
    n.end = end;
    n.key = key;
    n.velocity = velocity;
    return n;
}

// The written events of the first event track without its name and the six bend-range
// controllers (which follow a program change at tick 0 and precede other controllers there).
std::vector<Written> track_body(const RenderedSong& song) {
    const WrittenFile file = decode(write_midi_file(song));
    // Chunk 1 exists only if the song has at least one track, and it holds at least eight events:
    // the name, the six bend-range controllers and the end of track.
    EXPECT_GE(file.chunks.size(), 2u);
    std::vector<Written> chunk = file.chunks.at(1);
    EXPECT_GE(chunk.size(), 8u);
    chunk.erase(chunk.begin());
    // The bend-range block is found by its first message, controller 101, because a bank select
    // and a program change may stand before it.
    const auto range = std::find_if(chunk.begin(), chunk.end(), [](const Written& w) {
        return w.bytes.size() == 3 && (w.bytes[0] & 0xF0) == 0xB0 && w.bytes[1] == 101;
    });
    EXPECT_LE(range + 6, chunk.end());
    // Only a program change or controller 0 (bank select) may come before the block. Anything else
    // there means that the writer's order at tick 0 has changed.
    EXPECT_TRUE(std::all_of(chunk.begin(), range, [](const Written& w) { return (w.bytes[0] & 0xF0) == 0xC0 || w.bytes[1] == 0; }));
    chunk.erase(range, range + 6);
    return chunk;
}

// Conductor events come out in tick order, and two changes at the same tick are both kept in the
// order given. The header counts the conductor too, so two song tracks make three.
TEST(MidiWriter, HeaderAndConductorTrack) {
    RenderedSong song = empty_song();
    song.tracks = {plain_track(), plain_track(1)};
    // Tempo is stored as microseconds per quarter note: 60000000 / 120 = 500000 = 0x07A120.
    song.tempo_changes = {{0, 120}, {1920, 90.5}};
    // The denominator is written as a power of two: 8 becomes 3 and 4 becomes 2. A denominator of
    // 0 is expected as power 8, that is 256, the value that leaves 0 when cut to one byte.
    song.time_signatures = {{0, 6, 8}, {3840, 4, 4}, {3840, 3, 0}};
    const WrittenFile file = decode(write_midi_file(song));
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.tracks, 3);
    EXPECT_EQ(file.division, 960);
    ASSERT_EQ(file.chunks.size(), 3u);
    // 60000000 / 90.5 = 662983.4 → 662983 = 0x0A1DC7.
    const std::vector<Written> conductor = {
        {0, meta(0x01, "Exported by Tunvale")},
        {0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}},
        {0, {0xFF, 0x58, 4, 6, 3, 24, 8}},
        {1920, {0xFF, 0x51, 3, 0x0A, 0x1D, 0xC7}},
        {3840, {0xFF, 0x58, 4, 4, 2, 24, 8}},
        {3840, {0xFF, 0x58, 4, 3, 8, 24, 8}},
        {3840, kEndOfTrack},
    };
    EXPECT_EQ(file.chunks[0], conductor);

    // Names are written in ISO 8859-1, where Ç is the single byte C7, so the length byte is 5.
    // Title and artist go in front of the export text, in that order.
    song.title = "Ça va";
    song.artist = "Ōtomo";  // beyond ISO 8859-1: "?"
    const WrittenFile named = decode(write_midi_file(song));
    ASSERT_GE(named.chunks[0].size(), 3u);
    EXPECT_EQ(named.chunks[0][0], (Written{0, {0xFF, 0x03, 5, 0xC7, 'a', ' ', 'v', 'a'}}));
    EXPECT_EQ(named.chunks[0][1], (Written{0, meta(0x01, "Artist: ?tomo")}));
    EXPECT_EQ(named.chunks[0][2], (Written{0, meta(0x01, "Exported by Tunvale")}));
}

// Controllers 101 and 100 set to 0 select the bend-range parameter, 6 and 38 set it to 24
// semitones and 0 cents, and 101 and 100 set to 127 deselect it, so that later data entry cannot
// alter the range. 24 semitones are the 2400 cents at which bends are clamped. Channel 0x13 keeps
// its low bits, 3, hence status B3.
TEST(MidiWriter, EventTrackOpensWithNameAndBendRange) {
    RenderedSong song = empty_song();
    song.tracks = {plain_track(0x13)};  // only the low four bits are the channel
    const WrittenFile file = decode(write_midi_file(song));
    const std::vector<Written> expected = {
        {0, meta(0x03, "Guitar")},
        {0, {0xB3, 101, 0}}, {0, {0xB3, 100, 0}},   {0, {0xB3, 6, 24}},
        {0, {0xB3, 38, 0}},  {0, {0xB3, 101, 127}}, {0, {0xB3, 100, 127}},
        {3840, kEndOfTrack},
    };
    EXPECT_EQ(file.chunks.at(1), expected);
}

// Data bytes are cut to seven bits, not clamped: program 0x85 becomes 5 and pan 200 becomes 72.
// Events sharing a tick keep the order in which they were given.
TEST(MidiWriter, ChannelEventsByKind) {
    RenderedSong song = empty_song();
    RenderedTrack track = plain_track(2);
    track.events = {
        {0, ChannelEvent::make_program(0x85, true, 5)},   // bank select, then the program's low 7 bits
        {0, ChannelEvent::make_value(ChannelEventKind::Pan, 200)},
        {10, ChannelEvent::make_value(ChannelEventKind::Reverb, 40)},
        {10, ChannelEvent::make_value(ChannelEventKind::Chorus, 41)},
        {10, ChannelEvent::make_value(ChannelEventKind::Modulation, 42)},
        {20, ChannelEvent::make_pitch_bend(-2400)},
        {20, ChannelEvent::make_controller(7, 99)},
        {30, ChannelEvent::make_program(3, false, 9)},     // no bank without the flag
    };
    song.tracks = {track};
    const std::vector<Written> expected = {
        {0, {0xB2, 0, 5}},    {0, {0xC2, 5}},       {0, {0xB2, 10, 200 & 0x7F}},
        {10, {0xB2, 91, 40}}, {10, {0xB2, 93, 41}}, {10, {0xB2, 1, 42}},
        {20, {0xE2, 1, 0}},   {20, {0xB2, 7, 99}},  {30, {0xC2, 3}},
        {3840, kEndOfTrack},
    };
    EXPECT_EQ(track_body(song), expected);

    // A drum track writes neither program change nor bank select.
    song.tracks[0].drums = true;
    const auto drum = track_body(song);
    EXPECT_TRUE(std::none_of(drum.begin(), drum.end(), [](const Written& w) {
        return (w.bytes[0] & 0xF0) == 0xC0 || (w.bytes[0] == 0xB2 && w.bytes[1] == 0);
    }));
    // Three events go missing for drums: the bank select and the two program changes at ticks 0
    // and 30. The other controllers and the bend stay.
    EXPECT_EQ(drum.size(), expected.size() - 3);
}

// The values fit 8192 + cents * 8191 / 2400, rounded and then held within 0 to 16383. For 200
// cents that is 8192 + 682.6 = 8875. The scale of 8191 makes -2400 land on 1, so 0 is reached only
// by bends below the range.
TEST(MidiWriter, BendValues) {
    struct Case {
        double cents;
        std::uint16_t value;
    };
    for (const Case& c : {Case{0, 8192}, Case{200, 8875}, Case{2400, 16383}, Case{-2400, 1}, Case{5000, 16383},
                          Case{-5000, 0}, Case{-200, 7509}}) {
        EXPECT_EQ(midi_bend_value(c.cents), c.value) << c.cents;
    }
}

// Key 60 is struck again at 480 while its first note would last to 960. The first note is released
// at 480 and its own end is not written, since that would cut the second note short. Velocity 200
// is lowered to 127, and 0 is raised to 1 because a note-on with velocity 0 means a release. The
// note from 500 to 500 leaves no events.
TEST(MidiWriter, NotesOverlapsVelocitiesAndPriorities) {
    RenderedSong song = empty_song();
    RenderedTrack track = plain_track();
    // Given out of order: the writer sorts by start, then key.
    track.notes = {played(480, 1440, 60, 0), played(0, 960, 60, 200), played(0, 480, 64), played(500, 500, 70)};
    song.tracks = {track};
    const std::vector<Written> expected = {
        {0, {0x90, 60, 127}},   {0, {0x90, 64, 100}},
        {480, {0x80, 60, 64}},  {480, {0x80, 64, 64}},  // releases before the key is struck again
        {480, {0x90, 60, 1}},   {1440, {0x80, 60, 64}},
        {3840, kEndOfTrack},
    };
    EXPECT_EQ(track_body(song), expected);
}

// Curve points are added to the track bend in force when the note starts, here +100 cents. The
// track's own bend at 600 is still written during the note, and at the note's end the bend returns
// to that newer value, ahead of the release.
TEST(MidiWriter, NoteBendsFromTheBendInForce) {
    RenderedSong song = empty_song();
    RenderedTrack track = plain_track();
    track.events = {{0, ChannelEvent::make_pitch_bend(100)}, {600, ChannelEvent::make_pitch_bend(-100)}};
    track.bends = {{{100, 0}, {200, 200}, {300, 2400}}};
    PlayedNote bent = played(100, 960, 50);
    bent.has_bend = 1;
    bent.bend_index = 0;
    PlayedNote unknown = played(1000, 1100, 51);
    unknown.has_bend = 1;
    unknown.bend_index = 7;  // no such curve: no bend written
    PlayedNote empty = played(1200, 1200, 52);
    empty.has_bend = 1;  // ends at its start: nothing, not even its bend
    track.notes = {bent, unknown, empty};
    song.tracks = {track};
    // The two data bytes hold seven bits each, low part first: 8533 = 0x42 * 128 + 0x55.
    const std::vector<Written> expected = {
        {0, {0xE0, 0x55, 0x42}},     // +100 cents = 8533
        {100, {0xE0, 0x55, 0x42}},   // base 100 + 0
        {100, {0x90, 50, 100}},
        {200, {0xE0, 0x00, 0x48}},   // 300 cents = 9216
        {300, {0xE0, 0x7F, 0x7F}},   // 2500 clamped to 2400
        {600, {0xE0, 0x2B, 0x3D}},   // −100 cents = 7851
        {960, {0xE0, 0x2B, 0x3D}},   // back to the bend in force at the note's end
        {960, {0x80, 50, 64}},
        {1000, {0x90, 51, 100}},
        {1100, {0x80, 51, 64}},
        {3840, kEndOfTrack},
    };
    EXPECT_EQ(track_body(song), expected);
}

TEST(MidiWriter, TrackEndAndLongDeltas) {
    // An end earlier than the last event gives a delta of 0.
    std::vector<MidiEvent> events = {{500, MidiEventPriority::NoteOn, {0x90, 60, 1}}};
    // Tick 500 is 3 * 128 + 116, written as 83 74. The chunk length of 9 is made up of 2 delta
    // bytes, 3 note bytes, a zero delta and the 3-byte end of track.
    EXPECT_EQ(smf_track_chunk(events, 100),
              (Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x83, 0x74, 0x90, 60, 1, 0x00, 0xFF, 0x2F, 0x00}));
    // A length of 200 does not fit seven bits and takes two quantity bytes; the other two are FF
    // and the type.
    EXPECT_EQ(smf_meta_event(0x01, Bytes(200, 'a')).size(), 2u + 2u + 200u);

    // A delta past four quantity bytes rides on empty text events; the parser finds the right tick.
    const std::uint64_t far = (std::uint64_t{1} << 28) * 2 + 5;
    events = {{far, MidiEventPriority::NoteOn, {0x90, 60, 1}}};
    const Bytes file = testing::smf::header(1, 960, 6, 0) + smf_track_chunk(events, far + 1);
    const auto parsed = parse_smf(file);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    ASSERT_EQ(parsed->tracks.size(), 1u);
    // The fillers must not show up as events of their own: just the note remains, at the full
    // tick.
    ASSERT_EQ(parsed->tracks[0].size(), 1u);
    EXPECT_EQ(parsed->tracks[0][0].tick, far);
}

// The tempo field holds 1 to 0xFFFFFF. 3 bpm would need 20000000 and 0 bpm has no finite value, so
// both take the maximum, while 1e12 bpm rounds to 0 and is raised to 1.
TEST(MidiWriter, SlowTempoIsClampedNotWrapped) {
    RenderedSong song = empty_song();
    song.tempo_changes = {{0, 3.0}, {10, 0.0}, {20, 1e12}};
    const WrittenFile file = decode(write_midi_file(song));
    const std::vector<Written> expected = {
        {0, meta(0x01, "Exported by Tunvale")},
        {0, {0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF}},   // 20,000,000 µs does not fit 24 bits
        {10, {0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF}},
        {20, {0xFF, 0x51, 3, 0x00, 0x00, 0x01}},  // never a zero tempo
        {3840, kEndOfTrack},
    };
    EXPECT_EQ(file.chunks.at(0), expected);
}

TEST(MidiExport, TracksKeptBanksClearedAndLengthRaised) {
    testing::SongBuilder builder;
    builder.bars(1, 16).guitar().guitar().bass();
    builder.track_at(1).bank = 3;
    builder.fret(0, 0, 0, 0).fret(1, 0, 0, 1).fret(2, 0, 0, 2);
    const Song song = builder.build();

    MidiExportOptions options;
    // The numbers are zero-based track indexes. The repeated 1 gives one track, 9 is ignored
    // because the song has three tracks, and the order of the list does not matter.
    options.tracks = std::vector<std::uint64_t>{2, 1, 1, 9};
    RenderedSong rendered = render_for_midi_export(song, options);
    ASSERT_EQ(rendered.tracks.size(), 2u);
    // The first track kept is song track 1, a guitar at fret 1, and the second is the bass at fret
    // 2. The differing keys show which is which.
    EXPECT_EQ(rendered.tracks[0].notes.at(0).key, 41);  // song order kept
    EXPECT_EQ(rendered.tracks[1].notes.at(0).key, 30);
    EXPECT_TRUE(rendered.tracks[0].events.at(0).event.has_bank);

    // finish_midi_export changes the song it is given, so a copy is used to try the flag both ways
    // on the same render.
    RenderedSong kept = rendered;
    finish_midi_export(kept, true);
    EXPECT_TRUE(kept.tracks[0].events.at(0).event.has_bank);
    finish_midi_export(rendered, false);
    EXPECT_FALSE(rendered.tracks[0].events.at(0).event.has_bank);

    // A MIDI track appended after rendering may run past the song: the length follows it.
    RenderedTrack appended = plain_track(5);
    // The note ends 1000 ticks past the song's current end, so the length has to grow by exactly
    // that amount.
    appended.notes = {played(0, rendered.length + 1000, 60)};
    rendered.tracks.push_back(appended);
    const std::uint64_t before = rendered.length;
    finish_midi_export(rendered, false);
    EXPECT_EQ(rendered.length, before + 1000);

    // An empty list selects no tracks. That differs from default options, with which the midicsv
    // test below still gets its tracks.
    options.tracks = std::vector<std::uint64_t>{};
    EXPECT_TRUE(render_for_midi_export(song, options).tracks.empty());
}

// ---------------------------------------------------------------------------------------------
// Written files read back by midicsv

// One midicsv record: track, tick, type and its numbers (texts left out).
using CsvRecord = std::tuple<int, std::uint64_t, std::string, std::vector<long>>;

// Turns each line with at least track, tick and type into a record. std::stol throws on a field
// that does not start with a number, so this relies on midicsv_fields returning only numbers after
// the type.
std::vector<CsvRecord> midicsv_records(const std::filesystem::path& csv) {
    std::vector<CsvRecord> out;
    std::ifstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        const auto fields = testing::midicsv_fields(line);
        if (fields.size() < 3) continue;
        std::vector<long> numbers;
        for (std::size_t i = 3; i < fields.size(); ++i) numbers.push_back(std::stol(fields[i]));
        out.emplace_back(std::stoi(fields[0]), std::stoull(fields[1]), fields[2], numbers);
    }
    return out;
}

// What midicsv must show for a rendered song, built from the render by the documented rules.
std::vector<CsvRecord> expected_records(const RenderedSong& song) {
    // Records are grouped by kind and by note, not in file order, so the caller has to sort before
    // comparing. Overlapping notes on one key, empty notes and values above seven bits are not
    // modelled; a song used here must do without them.
    std::vector<CsvRecord> out;
    for (const TempoChange& t : song.tempo_changes) {
        out.emplace_back(1, t.tick, "Tempo", std::vector<long>{std::lround(60000000.0 / t.bpm)});
    }
    for (const TimeSignatureChange& m : song.time_signatures) {
        // Counts the doublings from 1 up to the denominator: 4 gives 2 and 8 gives 3.
        long shift = 0;
        while ((1 << shift) < m.denominator) ++shift;
        out.emplace_back(1, m.tick, "Time_signature", std::vector<long>{m.numerator, shift, 24, 8});
    }
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const RenderedTrack& track = song.tracks[i];
        // midicsv numbers tracks from 1 and the conductor takes that number, so the first song
        // track is 2.
        const int n = static_cast<int>(i) + 2;
        const long c = track.channel & 0x0F;
        // The bend-range block is expected on drum tracks as well.
        for (const auto& [number, value] : {std::pair{101, 0}, {100, 0}, {6, 24}, {38, 0}, {101, 127}, {100, 127}}) {
            out.emplace_back(n, 0, "Control_c", std::vector<long>{c, number, value});
        }
        for (const TimedChannelEvent& e : track.events) {
            const ChannelEvent& ev = e.event;
            switch (ev.kind) {
                case ChannelEventKind::Program:
                    // This break leaves the switch only; the loop goes on with the next event.
                    if (track.drums) break;
                    if (ev.has_bank) out.emplace_back(n, e.tick, "Control_c", std::vector<long>{c, 0, ev.bank});
                    out.emplace_back(n, e.tick, "Program_c", std::vector<long>{c, ev.program});
                    break;
                case ChannelEventKind::Pan: out.emplace_back(n, e.tick, "Control_c", std::vector<long>{c, 10, ev.value}); break;
                case ChannelEventKind::Reverb: out.emplace_back(n, e.tick, "Control_c", std::vector<long>{c, 91, ev.value}); break;
                case ChannelEventKind::Chorus: out.emplace_back(n, e.tick, "Control_c", std::vector<long>{c, 93, ev.value}); break;
                case ChannelEventKind::Modulation: out.emplace_back(n, e.tick, "Control_c", std::vector<long>{c, 1, ev.value}); break;
                case ChannelEventKind::PitchBend:
                    out.emplace_back(n, e.tick, "Pitch_bend_c", std::vector<long>{c, midi_bend_value(ev.cents)});
                    break;
                case ChannelEventKind::Controller:
                    out.emplace_back(n, e.tick, "Control_c", std::vector<long>{c, ev.controller, ev.value});
                    break;
            }
        }
        for (const PlayedNote& p : track.notes) {
            out.emplace_back(n, p.start, "Note_on_c", std::vector<long>{c, p.key, std::clamp<long>(p.velocity, 1, 127)});
            out.emplace_back(n, p.end, "Note_off_c", std::vector<long>{c, p.key, 64});
            if (p.has_bend == 0) continue;
            // in_force is the last track bend at or before the note's start, at_end the last one
            // at or before its end, and both stay 0 if there is none. The last match wins, so
            // track.events must be in tick order. With bends of 100 at tick 0 and -100 at 600, a
            // note from 100 to 960 gets 100 and -100.
            long in_force = 0;
            long at_end = 0;
            for (const TimedChannelEvent& e : track.events) {
                if (e.event.kind != ChannelEventKind::PitchBend) continue;
                if (e.tick <= p.start) in_force = e.event.cents;
                if (e.tick <= p.end) at_end = e.event.cents;
            }
            // The sum is clamped in cents before conversion. This matters at the low end, where
            // -2400 converts to 1 but anything further down could reach 0.
            for (const BendPoint& b : track.bends.at(p.bend_index)) {
                out.emplace_back(n, b.tick, "Pitch_bend_c",
                                 std::vector<long>{c, midi_bend_value(std::clamp<long>(in_force + b.cents, -2400, 2400))});
            }
            out.emplace_back(n, p.end, "Pitch_bend_c", std::vector<long>{c, midi_bend_value(static_cast<double>(at_end))});
        }
    }
    return out;
}

// An independent check of the file format: another program parses the file, so an error shared by
// the writer and decode above would still show. Without midicsv the test is skipped, not failed.
TEST(MidiWriter, WrittenSongReadsBackInMidicsvEventByEvent) {
    const auto midicsv = base::testing::find_program("midicsv");
    if (!midicsv) GTEST_SKIP() << "midicsv is not installed (Debian package midicsv); written files not read back";

    // Repeats, a tempo change, bends and a vibrato, velocities, a muted cell, a bank, and drums.
    testing::SongBuilder builder;
    builder.bars(3, 16).bar_marks(1, 0x02).bar_marks(1, 0x06, 2).guitar().guitar();
    builder.track_at(0).bank = 2;
    builder.track_at(0).pitch_bend = 50;
    builder.fret(0, 0, 0, 5).letter(0, 1, 0, 'b').fret(0, 4, 1, 7).letter(0, 4, 1, '~');
    builder.fret(0, 8, 2, 9).velocity(0, 8, 2, 30).cell(0, 12, 3, NoteValue::Muted{});
    builder.fret(0, 16, 4, 3).fret(0, 20, 5, 0).fret(0, 40, 0, 12).effect(0, 24, EffectKind::Tempo, 90);
    builder.track_at(1).drums = 1;
    builder.track_at(1).midi_channel = 9;
    builder.fret(1, 0, 0, 0).fret(1, 4, 1, 0).fret(1, 20, 2, 0);
    const Song song = builder.build();

    RenderedSong rendered = render_for_midi_export(song, MidiExportOptions{});
    // Passing true keeps the banks, so the bank set on the first track has to appear as a
    // controller 0 record.
    finish_midi_export(rendered, true);
    // These two checks make sure that the song really contains a played-out repeat and a bend
    // curve; otherwise the comparison could pass without covering them.
    ASSERT_GE(rendered.play_order.size(), 2u) << "the repeat is not played out";
    ASSERT_FALSE(rendered.tracks[0].bends.empty());

    const base::testing::TempFolder dir("midi_writer");
    const auto mid = dir.path / "song.mid";
    const auto csv = dir.path / "song.csv";
    ASSERT_TRUE(base::testing::write_file_bytes(mid, write_midi_file(rendered)));
    ASSERT_EQ(base::testing::run_program(*midicsv, {mid, csv}), 0);
    std::vector<CsvRecord> got;
    for (CsvRecord& record : midicsv_records(csv)) {
        // Only these types are compared. Header, text and end-of-track records are dropped, as
        // expected_records does not build them.
        static const std::vector<std::string> kChecked = {"Tempo", "Time_signature", "Control_c", "Program_c",
                                                          "Pitch_bend_c", "Note_on_c", "Note_off_c"};
        if (std::find(kChecked.begin(), kChecked.end(), std::get<2>(record)) != kChecked.end()) {
            got.push_back(std::move(record));
        }
    }
    std::vector<CsvRecord> expected = expected_records(rendered);
    // Sorting compares whole records, so a missing or doubled event still shows, but the order of
    // events within a tick does not. That order is covered by the tests with literal lists.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace ortle::core
