// The chord and key commands through the dispatcher: audio_clip_chords and audio_clip_key on
// takes of sox plucked chords, midi_clip_chords on MIDI clips (beats, cut notes, repeats),
// put_chords_on_track's placing, span and undo step, song_key on built songs, and the segment
// helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "clip_builders.hpp"
#include "commands/analysis/chord_detect.hpp"
#include "commands/analysis/key_detect.hpp"
#include "media_take_rig.hpp"
#include "mixer_rig.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/json/write/writer.hpp"
#include "programs.hpp"
#include "recording_rig.hpp"
#include "song_builder.hpp"

namespace chord_key_commands_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

namespace fs = std::filesystem;
namespace bt = ortle::base::testing;
using core::testing::SongBuilder;
using project::testing::midi_clip;

// One space lasts 0.125 s at this tempo, so an expected space of 48 goes with 6 s wherever no bar
// repeats.
constexpr double kBar = 2.0;  // seconds of a 16-space bar at 120 BPM

// Only describes a recording: `seconds` has to agree with what ChordRig::chords writes under the
// same file name, as do the 44100 Hz rate and the single channel.
project::Take take(std::string id, std::string file, double seconds) {
    project::Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.length = seconds;
    t.sample_rate = 44100;
    t.channels = 1;
    return t;
}

// `start` and `length` are seconds in the song, and `offset` is the number of seconds into the
// take at which the clip begins.
project::AudioClip clip(std::string id, std::string take_id, double start, double length, double offset = 0) {
    return project::testing::audio_clip(std::move(id), start, length, 0, 0, std::move(take_id), offset);
}

// The notes of each chord of the takes.
const std::vector<const char*> kCNotes = {"C3", "E3", "G3", "C4"};
const std::vector<const char*> kAmNotes = {"A2", "E3", "A3", "C4"};
const std::vector<const char*> kG7Notes = {"G2", "B2", "D3", "F3"};
// The notes are those of a C chord, but the lowest is E2, which is why the expected name is C/E
// and not C.
const std::vector<const char*> kCOverENotes = {"E2", "C3", "G3", "C4"};

// Tests look at `sox` first and skip when it is absent, because every recording here is made by
// running it.
struct ChordRig : MediaTakeRig {

    // A mono take of plucked chords, each `kBar` seconds (its notes on channels of their own,
    // then mixed down); an empty chord is silence.
    void chords(const std::string& file, const std::vector<std::vector<const char*>>& chords) {
        const fs::path work = media / "work";
        fs::create_directories(work);
        std::vector<fs::path> join;
        for (std::size_t i = 0; i < chords.size(); ++i) {
            const fs::path many = work / ("many" + std::to_string(i) + ".wav");
            const fs::path part = work / (std::to_string(i) + ".wav");
            // At least one channel is asked for, since an empty chord still has to give a file of
            // silence.
            std::vector<fs::path> args{"-n", "-r", "44100", "-c", std::to_string(std::max<std::size_t>(chords[i].size(), 1)),
                                       "-b", "16", many};
            // The null input has no end of its own, so `trim` sets the length of a silent bar;
            // `synth` takes its length as an argument.
            if (chords[i].empty()) args.insert(args.end(), {"trim", "0", std::to_string(kBar)});
            else args.insert(args.end(), {"synth", std::to_string(kBar)});
            // Each `pluck` and note pair goes to the next channel of the one `synth` effect, so
            // four notes fill the four channels opened above. An empty chord adds nothing.
            for (const char* n : chords[i]) args.insert(args.end(), {"pluck", n});
            // A failed ASSERT leaves only this helper, so the calling test still runs on and fails
            // again at its own checks.
            ASSERT_TRUE(run_sox(args));
            ASSERT_TRUE(run_sox({many, "-c", "1", part}));
            join.push_back(part);
        }
        // With several inputs and no combining option sox plays them one after another, so chord i
        // starts at i * kBar seconds in the finished take.
        join.insert(join.end(), {"-e", "floating-point", "-b", "32", media / file});
        ASSERT_TRUE(run_sox(join));
        fs::remove_all(work);
    }
};

// The guitar track holds no notes, which lets SongKey use the same song as its empty case. The
// default 8 bars last 16 s, longer than the 12 s of the longest take.
core::Song guitar_song(std::uint32_t bars = 8) { return SongBuilder().bars(bars, 16).guitar().tempo(120).build(); }

// An entry of the reply without its fit, which chords_of checks against a range instead of an
// exact value.
struct Chord {
    double space;
    double seconds;
    std::string name;
};

// A missing or non-numeric value fails the test and comes back as NaN, so a range check on it is
// false as well and cannot pass by accident.
double number(const json::Value* v) {
    double d = std::nan("");
    EXPECT_TRUE(v && v->number_as_f64(d));
    return d;
}

// The entries of a chord list reply (fit checked to lie above 0.55 and at most 1).
std::vector<Chord> chords_of(const Outcome& out) {
    std::vector<Chord> list;
    auto v = json::parse_text(out.json);
    EXPECT_TRUE(out.ok && v && v->is_array()) << out.json;
    // EXPECT does not stop the function, so this return keeps the loop from dereferencing a reply
    // that is a refusal or not an array.
    if (!out.ok || !v || !v->is_array()) return list;
    for (const json::Value& e : *v->as_array()) {
        // Exactly space, seconds, name and fit: a key added to the reply fails here.
        EXPECT_EQ(e.as_object()->size(), 4u);
        const double fit = number(e.get("fit"));
        EXPECT_TRUE(fit > 0.55 && fit <= 1.0) << out.json;
        list.push_back({number(e.get("space")), number(e.get("seconds")), *e.get("name")->as_string()});
    }
    return list;
}

std::string summary(const std::vector<Chord>& chords) {
    std::string s;
    for (const Chord& c : chords) s += c.name + "@" + json::write_compact(json::Value(c.space)) + "/" +
                                       json::write_compact(json::Value(c.seconds)) + " ";
    return s;
}

TEST(AudioClipChords, PluckedChordsAlongTheBars) {
    ChordRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // C held over three bars, then Am, G7 and C/E, one bar each.
    t.open(guitar_song(), {take("take-1", "chords.wav", 6 * kBar)}, {clip("clip-1", "take-1", 0, 6 * kBar)});
    t.chords("chords.wav", {kCNotes, kCNotes, kCNotes, kAmNotes, kG7Notes, kCOverENotes});
    // The song is already open here, but until the engine has run the command refuses in the same
    // words as with no song at all.
    EXPECT_EQ(t.rig.call("audio_clip_chords", R"({"clip":"clip-1"})"), refused_outcome("Open a song first."));
    t.rig.run_engine();
    const Outcome out = t.rig.call("audio_clip_chords", R"({"clip":"clip-1"})");
    // The three C bars merge into one entry at 0. Am opens the fourth bar, at 3 * 16 = space 48
    // and 6 s, and C/E the sixth, at space 80 and 10 s.
    EXPECT_EQ(summary(chords_of(out)), "C@0.0/0.0 Am@48.0/6.0 G7@64.0/8.0 C/E@80.0/10.0 ");
    // rfind with position 0 matches only at the very start, so this fixes the key order without
    // depending on the fit's digits.
    EXPECT_EQ(out.json.rfind(R"([{"space":0.0,"seconds":0.0,"name":"C","fit":)", 0), 0u) << "the keys in order";
    // Detection only reads: it must not announce a changed document.
    EXPECT_EQ(t.rig.changed_events(), 0u);

    // A clip 0.03 s before a bar line: nothing for those 0.03 s, the first chord at the bar line.
    t.open(guitar_song(), {take("take-1", "chords.wav", 6 * kBar)},
           {clip("clip-1", "take-1", kBar - 0.03, 2 * kBar, 2 * kBar - 0.03)});
    // The clip starts at 1.97 s, space 15.76, and 3.97 s into the take, so the take's third bar
    // falls exactly on song space 16. The sliver before it is C as well; were it analysed, the
    // list would begin at 15.76 instead of 16.
    EXPECT_EQ(summary(chords_of(t.rig.call("audio_clip_chords", R"({"clip":"clip-1"})"))), "C@16.0/2.0 Am@32.0/4.0 ");
}

TEST(AudioClipChords, Refusals) {
    ChordRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(t.rig.call("audio_clip_chords", R"({"clip":"clip-1"})"), refused_outcome("Open a song first."));
    auto reversed = clip("clip-r", "take-1", 0, kBar);
    reversed.reversed = true;
    // Both reversed and pointing at a take that does not exist, to show which of the two refusals
    // comes first: the missing recording.
    auto reversed_missing = clip("clip-m", "take-9", 0, kBar);
    reversed_missing.reversed = true;
    t.open(guitar_song(), {take("take-1", "chords.wav", kBar), take("take-2", "quiet.wav", kBar)},
           {clip("clip-1", "take-1", 0, kBar), reversed, reversed_missing, clip("clip-q", "take-2", 0, kBar),
            clip("clip-s", "take-1", 0, 0.05)});
    t.chords("chords.wav", {kCNotes});
    // One chord without notes, that is, one bar of silence.
    t.chords("quiet.wav", {{}});
    t.rig.run_engine();
    // clip-q has a recording but no sound, and clip-s is a 0.05 s cut of the good take. Both end
    // in the same sentence, so too little material is treated like silence.
    for (const auto& [id, sentence] : std::vector<std::pair<std::string, std::string>>{
             {"clip-9", "No clip clip-9."},
             {"clip-r", "Turn Reverse off first: a reversed clip plays its chords backwards."},
             {"clip-m", "That clip's recording is missing."},
             {"clip-q", "No chords were heard in that clip."},
             {"clip-s", "No chords were heard in that clip."}}) {
        EXPECT_EQ(t.rig.call("audio_clip_chords", R"({"clip":")" + id + R"("})"), refused_outcome(sentence)) << id;
    }
    // The plain clip on the same take still gets its answer, so the refusals above come from the
    // clips and not from the recording.
    EXPECT_EQ(summary(chords_of(t.rig.call("audio_clip_chords", R"({"clip":"clip-1"})"))), "C@0.0/0.0 ");
}

TEST(AudioClipKey, KeysOfTakes) {
    ChordRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // The wording differs from the chord command's, which asks for an opened song even when only
    // the engine has not run.
    EXPECT_EQ(t.rig.call("audio_clip_key", R"({"clip":"clip-1"})"), refused_outcome("No song is open."));
    auto reversed = clip("clip-r", "take-1", 0, 6 * kBar);
    reversed.reversed = true;
    t.open(guitar_song(), {take("take-1", "chords.wav", 6 * kBar), take("take-2", "quiet.wav", kBar)},
           {clip("clip-1", "take-1", 0, 6 * kBar), reversed, clip("clip-q", "take-2", 0, kBar),
            clip("clip-s", "take-1", 0, 0.1)});
    t.chords("chords.wav", {kCNotes, kAmNotes, kCNotes, kG7Notes, kCNotes, kCOverENotes});
    t.chords("quiet.wav", {{}});
    // No engine is needed.
    const Outcome out = t.rig.call("audio_clip_key", R"({"clip":"clip-1"})");
    ASSERT_TRUE(out.ok) << out.json;
    const auto v = json::parse_text(out.json);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->get("key")->as_string(), "C major") << out.json;
    // The tonic is a pitch class counted from C = 0.
    EXPECT_EQ(*v->get("tonic")->as_u64(), 0u);
    EXPECT_EQ(*v->get("minor")->as_bool(), false);
    EXPECT_EQ(v->get("alternatives")->as_array()->size(), 3u);
    EXPECT_EQ(v->get("scales")->as_array()->size(), 4u);
    const double confidence = number(v->get("confidence"));
    EXPECT_TRUE(confidence > 0 && confidence <= 1) << confidence;
    // Whole outcomes are compared, so the confidence and the alternatives must match too. The
    // chord command refuses the same kind of clip because there the order in time matters.
    EXPECT_EQ(t.rig.call("audio_clip_key", R"({"clip":"clip-r"})"), out) << "the reversed flag plays no part";
    for (const auto& [id, sentence] : std::vector<std::pair<std::string, std::string>>{
             {"clip-9", "No clip clip-9."},
             {"clip-q", "No notes were heard in that clip."},
             {"clip-s", "No notes were heard in that clip."}}) {
        EXPECT_EQ(t.rig.call("audio_clip_key", R"({"clip":")" + id + R"("})"), refused_outcome(sentence)) << id;
    }
}

// `at` and `length` are spaces counted from the clip's start, and `key` is a MIDI number, with 48
// for C3.
project::MidiNote note(double at, double length, std::uint8_t key, std::uint8_t velocity = 100) {
    return project::MidiNote{at, length, key, velocity};
}

// Opens `song` with MIDI clips on track m-1 and runs the engine.
void open_midi(MixerRig& rig, core::Song song, std::vector<project::MidiClip> clips) {
    project::Project p = mixer_project();
    p.arrangement.midi_tracks[0].clips = std::move(clips);
    rig.open(std::move(song), p);
}

TEST(MidiClipChords, BeatsNotesAndRepeats) {
    MixerRig rig;
    EXPECT_EQ(rig.call("midi_clip_chords", R"({"clip":"k-1"})"), refused_outcome("Open a song first."));
    // Run once, before any song is open; the commands on both songs opened below rely on it.
    rig.run_engine();
    // C for a bar, Am for a bar; the Am's E runs past the clip's end, the G7 lies after it.
    const std::vector<project::MidiNote> notes = {note(0, 16, 48), note(0, 16, 52), note(0, 16, 55),
                                                  note(16, 16, 45), note(16, 16, 48), note(16, 24, 52),
                                                  note(32, 16, 43), note(32, 16, 47), note(32, 16, 53)};
    // k-1 begins at space 16 and is 32 long, so its note at 0 sounds at song space 16 and its G7
    // at 32 begins just where the clip stops. k-3 has notes but no length, k-4 has its only note
    // at 20 in a clip of 16, and k-2 has no notes at all.
    open_midi(rig, guitar_song(), {midi_clip("k-1", 16, 32, notes), midi_clip("k-2", 0, 32, {}),
                                   midi_clip("k-3", 0, 0, notes), midi_clip("k-4", 0, 16, {note(20, 4, 60)})});
    EXPECT_EQ(summary(chords_of(rig.call("midi_clip_chords", R"({"clip":"k-1"})"))), "C@16.0/2.0 Am@32.0/4.0 ");
    // A clip that holds notes but yields no chord answers with an empty list; only a clip without
    // notes is refused, as k-2 is below.
    EXPECT_EQ(rig.call("midi_clip_chords", R"({"clip":"k-3"})"), (Outcome{true, "[]"})) << "no segment";
    EXPECT_EQ(rig.call("midi_clip_chords", R"({"clip":"k-4"})"), (Outcome{true, "[]"})) << "notes only past the clip's end";
    EXPECT_EQ(rig.call("midi_clip_chords", R"({"clip":"k-2"})"), refused_outcome("That clip has no notes."));
    EXPECT_EQ(rig.call("midi_clip_chords", R"({"clip":"k-9"})"), refused_outcome("No MIDI clip k-9."));

    // The first bar is played twice: a chord in the second bar starts at 4 s, one in the first
    // at its first playing.
    SongBuilder repeated;
    // Spaces count the written bars and seconds the played ones: bar 1 sounds at 0 s and again at
    // 2 s, bar 2 at 4 s and bar 3 at 6 s.
    repeated.bars(4, 16).bar_marks(0, core::kBarCloseRepeat, 1).guitar().tempo(120);
    const std::vector<project::MidiNote> progression = {note(0, 16, 48), note(0, 16, 52), note(0, 16, 55),
                                                        note(16, 16, 45), note(16, 16, 48), note(16, 16, 52),
                                                        note(32, 16, 43), note(32, 16, 50), note(32, 16, 53),
                                                        note(32, 16, 59)};
    open_midi(rig, repeated.build(), {midi_clip("k-1", 0, 48, progression)});
    // Without the repeat Am and G7 would stand at 2 s and 4 s; their spaces, 16 and 32, are not
    // affected by it.
    EXPECT_EQ(summary(chords_of(rig.call("midi_clip_chords", R"({"clip":"k-1"})"))), "C@0.0/0.0 Am@16.0/4.0 G7@32.0/6.0 ");
}

TEST(ChordSegments, BeatSegments) {
    using S = std::vector<ChordSegment>;
    // These are bar starts, so the lengths are the differences 16, 12, 6 and 7. The last start,
    // 41, opens a bar whose length the list does not give.
    const std::vector<double> bars = {0, 16, 28, 34, 41};
    // The expected beat is 4 spaces in the bars of 16 and 12, 2 in the bar of 6, and 1 in the bar
    // of 7.
    S whole;
    for (double u = 0; u < 16; u += 4) whole.emplace_back(u, u + 4);
    for (double u = 16; u < 28; u += 4) whole.emplace_back(u, u + 4);
    for (double u = 28; u < 34; u += 2) whole.emplace_back(u, u + 2);
    for (double u = 34; u < 41; u += 1) whole.emplace_back(u, u + 1);
    EXPECT_EQ(beat_segments(bars, 0, 41), whole) << "bars of 16, 12, 6 and 7 spaces";
    // The beat lines stay at 4 and 8, counted from the bar's start and not from the clip's, so the
    // first and last pieces are shorter than a beat.
    EXPECT_EQ(beat_segments(bars, 2, 10), (S{{2, 4}, {4, 8}, {8, 10}})) << "cut to the clip";
    EXPECT_EQ(beat_segments(bars, 41, 49), (S{{41, 45}, {45, 49}})) << "16-space bars after the last start";
    // Carrying on from 16 in steps of 16 puts a bar start at 96, so 100 and 104 are beat lines
    // although the list ends far earlier.
    EXPECT_EQ(beat_segments(std::vector<double>{0, 16}, 100, 108), (S{{100, 104}, {104, 108}}));
    // Bars of 16 from 41 on: one starts at 1e9 + 1.
    EXPECT_EQ(beat_segments(bars, 1e9, 1e9 + 4), (S{{1e9, 1e9 + 1}, {1e9 + 1, 1e9 + 4}})) << "far past the song";
    EXPECT_TRUE(beat_segments(bars, 0, 0).empty());
    // A range wholly before the first bar gives no pieces.
    EXPECT_TRUE(beat_segments(bars, -8, -1).empty());
    // The end lies 1e-10 past the beat at 4, so it yields no sliver of its own and the one piece
    // ends at exactly 4.
    EXPECT_EQ(beat_segments(bars, 3.5, 4.0 + 1e-10), (S{{3.5, 4.0}})) << "a piece within 1e-9 of the beat adds nothing";
}

TEST(ChordSegments, MergeByName) {
    using audio::ChordMatch;
    // The two matches differ in their last two fields, 0 and 7, which come out as the names C and
    // G, and in the fit, where 1.2 lies above the limit of 1.
    const ChordMatch c{0, 0.9f, 0, 0};
    const ChordMatch g{0, 1.2f, 7, 7};
    const std::vector<ChordSegment> segments = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}};
    // Entry i belongs to segment i; nullopt marks a segment in which no chord was found.
    const std::vector<std::optional<ChordMatch>> matches = {c, std::nullopt, c, c, g};
    // The function turns a space into seconds. Multiplying by 10 keeps the two fields of a result
    // apart, so swapping them would show.
    const auto merged = merge_chord_segments(segments, matches, [](double s) { return s * 10; });
    // Segment 0 stands alone, 1 is the gap, 2 and 3 join under the start of 2, and 4 has another
    // name.
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0], (DetectedChord{0, 0, "C", 0.9f}));
    EXPECT_EQ(merged[1], (DetectedChord{2, 20, "C", 0.9f})) << "a gap ends the run";
    EXPECT_EQ(merged[2], (DetectedChord{4, 40, "G", 1.0f})) << "the fit is at most 1";
    // Two segments are passed with five matches: the surplus matches are ignored, which leaves the
    // single C of segment 0.
    EXPECT_EQ(merge_chord_segments(std::span(segments).first(2), matches, [](double s) { return s; }).size(), 1u);
}

// The chord symbols (space, text) of tab track 0.
std::vector<std::pair<std::uint32_t, std::string>> symbols(MixerRig& rig, std::size_t track = 0) {
    std::vector<std::pair<std::uint32_t, std::string>> out;
    const project::Project p = rig.project();
    for (const auto& w : p.tracks.at(track).chords) out.emplace_back(w.space, w.text);
    return out;
}

// Repeats a string and not a char, because "é" takes more than one byte in UTF-8.
std::string times(const std::string& text, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += text;
    return out;
}

// Builds the command's arguments. Seconds and fit are constants, since placement goes by the space
// alone, and names pass through the JSON writer so that they are quoted properly.
std::string put(const std::vector<std::pair<double, std::string>>& chords, std::uint64_t track = 0) {
    std::string list;
    for (const auto& [space, name] : chords)
        list += std::string(list.empty() ? "" : ",") + R"({"space":)" + json::write_compact(json::Value(space)) +
                R"(,"seconds":0,"name":)" + json::write_compact(json::Value(name)) + R"(,"fit":0.5})";
    return R"({"track":)" + std::to_string(track) + R"(,"chords":[)" + list + "]}";
}

TEST(PutChordsOnTrack, PlacesAndReplaces) {
    using Symbols = std::vector<std::pair<std::uint32_t, std::string>>;
    SongBuilder tuplets;
    // Three spaces of 160 ticks fill 480 ticks, as much as two ordinary spaces of 240. Song space
    // 10 is tick 2400; past the tuplet remain 1920 ticks, or 8 spaces, which gives 3 + 8 = 11 on
    // this track.
    tuplets.bars(4, 16).guitar().guitar().time_pairs(1, 0, 3, 2, 3).track(core::InstrumentKind::Drums{});
    struct Case {
        const char* name;
        // The symbols on the target track when the song is opened, and what undo must bring back.
        Symbols before;
        // Sent in this order, which need not be sorted: where two land on one space, the later
        // entry wins, so 3 and 3.1 leave only D on 3.
        std::vector<std::pair<double, std::string>> chords;
        std::size_t track;
        Symbols after;
    };
    // The cleared span runs from the lowest to the highest placed space, both included: 24 and 8
    // remove the F at 12 but leave 0 and 30. A blank name still widens the span, so 4 to 8 loses
    // both C and F. The length limit counts characters, not bytes: a blank plus 21 "é" is cut to
    // the blank and 19 "é", then trimmed to 19. With 64 spaces in the song, both 1000 and 63.9 end
    // on 63, and the later D stays.
    const std::vector<Case> cases = {
        {"the span replaced", {{0, "C"}, {12, "F"}, {30, "G"}}, {{24, "Am"}, {8, "Dm"}}, 0,
         {{0, "C"}, {8, "Dm"}, {24, "Am"}, {30, "G"}}},
        {"one chord replaces its own space", {{0, "C"}, {4, "F"}}, {{4.2, "G"}}, 0, {{0, "C"}, {4, "G"}}},
        {"the later of two on one space", {}, {{3, "C"}, {3.1, "D"}}, 0, {{3, "D"}}},
        {"halfway goes to the earlier space", {}, {{2.5, "C"}, {5.51, "D"}}, 0, {{2, "C"}, {6, "D"}}},
        {"a blank name clears without writing", {{4, "C"}, {6, "F"}, {9, "G"}}, {{4, "  "}, {8, "Am"}}, 0,
         {{8, "Am"}, {9, "G"}}},
        {"names cut to 20 characters, then trimmed", {}, {{0, "abcdefghijklmnopqrstuvwxy"}, {1, " " + times("é", 21)}}, 0,
         {{0, "abcdefghijklmnopqrst"}, {1, times("é", 19)}}},
        {"before the first space", {}, {{-3, "C"}}, 0, {{0, "C"}}},
        {"past the end: the last space", {}, {{1000, "C"}, {63.9, "D"}}, 0, {{63, "D"}}},
        // Spaces 0..2 of track 1 take 160 ticks each: tick 2400 is track space 11.
        {"a tuplet region", {}, {{10.0, "C"}, {0.3, "D"}}, 1, {{0, "D"}, {11, "C"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MixerRig rig;
        project::Project p = mixer_project();
        for (const auto& [space, text] : c.before) p.tracks[c.track].chords.push_back({space, text});
        rig.open(tuplets.build(), p);
        rig.run_engine();
        // Taken after opening, so the comparisons below count only what the command adds.
        const std::size_t undo = rig.undo_steps();
        const Outcome out = rig.call("put_chords_on_track", put(c.chords, c.track));
        ASSERT_TRUE(out.ok) << out.json;
        EXPECT_NE(out.json.find(R"("status":)"), std::string::npos) << "the document view";
        EXPECT_EQ(symbols(rig, c.track), c.after);
        // One step however many symbols were removed and written, so that a single undo reverses
        // the whole call.
        EXPECT_EQ(rig.undo_steps(), undo + 1);
        EXPECT_EQ(rig.changed_events(), 1u);
        // The same symbols again record nothing and still answer with the view.
        const Outcome again = rig.call("put_chords_on_track", put(c.chords, c.track));
        ASSERT_TRUE(again.ok) << again.json;
        EXPECT_EQ(rig.undo_steps(), undo + 1);
        EXPECT_EQ(rig.changed_events(), 1u);
        ASSERT_TRUE(rig.call("undo").ok);
        // Undo must restore the symbols cleared from the span as well as take away the new ones.
        EXPECT_EQ(symbols(rig, c.track), c.before);
    }
}

TEST(PutChordsOnTrack, Refusals) {
    MixerRig rig;
    // No song is open yet, so the empty list is checked before the song is.
    EXPECT_EQ(rig.call("put_chords_on_track", R"({"track":0,"chords":[]})"), refused_outcome("No chords to put on the track."));
    EXPECT_EQ(rig.call("put_chords_on_track", put({{0, "C"}})), refused_outcome("No song is open."));
    rig.open(SongBuilder().bars(2, 16).guitar().track(core::InstrumentKind::Drums{}).build(), mixer_project());
    const project::Project before = rig.project();
    EXPECT_EQ(rig.call("put_chords_on_track", R"({"track":0,"chords":[]})"), refused_outcome("No chords to put on the track."));
    // Tracks count from 0 in the arguments and from 1 in the sentence, so index 2 is reported as
    // track 3.
    EXPECT_EQ(rig.call("put_chords_on_track", put({{0, "C"}}, 2)), refused_outcome("No track 3."));
    // The number shown is the index plus one, here 2^64, which must not wrap round to 0 in 64
    // bits.
    EXPECT_EQ(rig.call("put_chords_on_track", put({{0, "C"}}, UINT64_MAX)),
              refused_outcome("No track 18446744073709551616."));
    EXPECT_EQ(rig.call("put_chords_on_track", put({{0, "C"}}, 1)), refused_outcome("Drum tracks have no chords."));
    const std::string head = "invalid args `chords` for command `put_chords_on_track`: ";
    EXPECT_EQ(rig.call("put_chords_on_track", R"({"track":0,"chords":[{"space":1,"seconds":0,"name":"C"}]})"),
              refused_outcome(head + "missing field `fit`"));
    EXPECT_EQ(rig.call("put_chords_on_track", R"({"track":0,"chords":[{"space":1,"seconds":0,"name":"C","fit":"x"}]})"),
              refused_outcome(head + "invalid type: string \"x\", expected f32"));
    EXPECT_EQ(rig.project(), before) << "refusals change nothing";
    // 1e-50 is too small for a 32-bit float and -1e300 too large, yet neither stops the call,
    // unlike the missing or mistyped fit above.
    EXPECT_TRUE(rig.call("put_chords_on_track",
                         R"({"track":0,"chords":[{"space":1,"seconds":-1e300,"name":"C","fit":1e-50,"extra":[]}]})")
                    .ok)
        << "seconds and fit of any value, other keys ignored";
    EXPECT_EQ(symbols(rig), (std::vector<std::pair<std::uint32_t, std::string>>{{1, "C"}}));
}

core::Song chord_song() {
    // C3, E3 and G3 together (strings E2, A2 and D3 at frets 8, 7 and 5) in bars 1 and 3.
    SongBuilder b;
    b.bars(4, 16).guitar().tempo(120);
    for (std::uint32_t space : {0u, 32u}) b.fret(0, space, 0, 8).fret(0, space, 1, 7).fret(0, space, 2, 5);
    return b.build();
}

TEST(SongKey, FromTheEnginesNotes) {
    MixerRig rig;
    EXPECT_EQ(rig.call("song_key"), refused_outcome("Open a song first."));
    rig.open(chord_song(), mixer_project());
    rig.run_engine();
    const Outcome out = rig.call("song_key");
    ASSERT_TRUE(out.ok) << out.json;
    const auto v = json::parse_text(out.json);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->get("key")->as_string(), "C major");
    EXPECT_NEAR(number(v->get("confidence")), 0.1470692, 1e-5) << "equal weight on C, E and G";
    // Compared as text, so the order of the alternatives is fixed as well.
    EXPECT_EQ(json::write_compact(*v->get("alternatives")), R"(["E minor","G major","C minor"])");

    // A song with only drum hits has key numbers, 36 and 38, but no pitches to judge, so it is
    // refused like the song without any notes.
    MixerRig drums;
    SongBuilder kit;
    kit.bars(2, 16).track(core::InstrumentKind::Drums{}).tempo(120).fret(0, 0, 0, 36).fret(0, 4, 1, 38);
    drums.open(kit.build(), mixer_project());
    drums.run_engine();
    EXPECT_EQ(drums.call("song_key"), refused_outcome("The song has no notes to tell its key from."));
    MixerRig empty;
    empty.open(guitar_song(2), mixer_project());
    empty.run_engine();
    EXPECT_EQ(empty.call("song_key"), refused_outcome("The song has no notes to tell its key from."));
}

TEST(SongKey, NoteWeights) {
    // Part 0 channel 0 unless given: (tick, kind, key, velocity).
    audio::Timeline tl;
    tl.tempo_map = {audio::TempoSegment{0, 120, 0}};
    tl.render.ticks_per_quarter = 960;
    // Channel and part come last with default 0, so that only the events meant for the drum
    // channel, 9, or for another part have to name them.
    auto on = [](std::uint64_t tick, std::uint8_t key, std::uint8_t velocity, std::uint8_t channel = 0, std::uint16_t part = 0) {
        return audio::TimelineEvent{tick, part, audio::kEventNoteOn, key, velocity, 0, channel};
    };
    auto off = [](std::uint64_t tick, std::uint8_t key, std::uint8_t channel = 0, std::uint16_t part = 0) {
        return audio::TimelineEvent{tick, part, audio::kEventNoteOff, key, 0, 0, channel};
    };
    // 1920 ticks a second at 120 BPM.
    tl.events = {on(0, 60, 127), on(0, 62, 127), on(0, 64, 20), on(0, 65, 127, 9), on(0, 67, 127, 1, 1),
                 on(0, 69, 127),
                 off(1920 * 2, 62), off(1920 * 1, 64), off(1920, 65, 9), off(1920 / 2, 67, 1, 1),
                 on(1920 * 3, 69, 127), off(1920 * 4, 69), off(1920 * 5, 71), off(1920 * 10, 60)};
    // The events above are listed for reading, not in time order. The sort puts them in order of
    // tick and, being stable, keeps the written order among equal ticks.
    std::stable_sort(tl.events.begin(), tl.events.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    const audio::PitchProfile p = timeline_note_profile(tl);
    // The profile is indexed by pitch class, key modulo 12, so key 60 counts in p[0]. At full
    // velocity the weight is the length in seconds, up to 2.
    EXPECT_FLOAT_EQ(p[0], 2.0f) << "a 10 s note weighs as one of 2 s";
    EXPECT_FLOAT_EQ(p[2], 2.0f);
    // Velocity 20 of 127 would give about 0.16 for this 1 s note; the floor lifts it to 0.2.
    EXPECT_FLOAT_EQ(p[4], 0.2f) << "the velocity floor";
    EXPECT_FLOAT_EQ(p[5], 0.0f) << "the drum channel";
    EXPECT_FLOAT_EQ(p[7], 0.5f) << "another part and channel";
    // Key 69 starts at 0 s and again at 3 s and ends at 4 s, so only the last second counts.
    // Measured from the first start it would reach the cap of 2.
    EXPECT_FLOAT_EQ(p[9], 1.0f) << "a second start replaces the first";
    EXPECT_FLOAT_EQ(p[11], 0.0f) << "an end without a start";
}

}  // namespace

}  // namespace chord_key_commands_test
