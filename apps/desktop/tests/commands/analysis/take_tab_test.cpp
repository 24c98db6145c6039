// take_to_tab through the dispatcher on projects whose take is a sox pluck sequence (E2, A2, D3,
// G3 as quarter notes at 120 BPM): the notes on the open strings at spaces 0, 4, 8 and 12, the
// cleared range and its undo, repeats, grid 2, a tuplet region on the target track, a document
// edited while the take is heard, the refusals, muted, missing and reversed clips and a take of
// three channels.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/analysis/take_tab.hpp"
#include "commands/edit/edit_commands.hpp"
#include "media_take_rig.hpp"
#include "mixer_rig.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/document/apply_edit_json.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/json/record/record.hpp"
#include "programs.hpp"
#include "song_builder.hpp"

namespace take_tab_test {

using namespace ortle;
using namespace ortle::desktop;
using namespace ortle::desktop::testing;

namespace {

namespace fs = std::filesystem;
namespace bt = ortle::base::testing;
using core::NoteValue;
using core::testing::SongBuilder;

constexpr const char* kPlucks[] = {"E2", "A2", "D3", "G3"};

// 0.04 s of silence, then each note 0.45 s plucked and 0.05 s of silence: onsets at 0.04 + 0.5 k.
constexpr double kLead = 0.04;
constexpr double kTakeSeconds = kLead + 2.0;

project::Take take(std::string id, std::string file, std::uint16_t channels = 1) {
    project::Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.length = kTakeSeconds;
    t.sample_rate = 48000;
    t.channels = channels;
    return t;
}

project::AudioClip clip(std::string id, std::string take_id, double start, double length = kTakeSeconds) {
    project::AudioClip c;
    c.id = std::move(id);
    c.take = std::move(take_id);
    c.start = start;
    c.length = length;
    return c;
}

core::Song guitar_song(std::uint32_t bars = 4) { return SongBuilder().bars(bars, 16).guitar().tempo(120).build(); }

struct TakeRig : MediaTakeRig {

    // The pluck sequence as a float WAV file in the media folder, `after` sox effects applied.
    void plucks(const std::string& file, const char* const (&notes)[4] = kPlucks, std::vector<fs::path> after = {}) {
        const fs::path work = media / "work";
        fs::create_directories(work);
        std::vector<fs::path> join{work / "lead.wav"};
        ASSERT_TRUE(run_sox({"-n", "-r", "48000", "-c", "1", "-b", "16", join[0], "trim", "0", std::to_string(kLead)}));
        for (int i = 0; i < 4; ++i) {
            const fs::path part = work / (std::to_string(i) + ".wav");
            ASSERT_TRUE(run_sox({"-n", "-r", "48000", "-c", "1", "-b", "16", part, "synth", "0.45", "pluck", notes[i],
                                 "fade", "0", "0.45", "0.1", "pad", "0", "0.05"}));
            join.push_back(part);
        }
        join.insert(join.end(), {"-e", "floating-point", "-b", "32", media / file});
        join.insert(join.end(), after.begin(), after.end());
        ASSERT_TRUE(run_sox(join));
        fs::remove_all(work);
    }

    Outcome take_to_tab(const std::string& args) { return rig.call("take_to_tab", args); }

    core::SongTrack track(std::size_t index = 0) {
        auto guard = rig.docs().lock();
        return (*guard)->song().tracks.at(index);
    }
};

struct Counts {
    std::uint64_t notes = 0;
    std::uint64_t skipped = 0;
};

Counts counts_of(const Outcome& out) {
    auto v = json::parse_text(out.json);
    EXPECT_TRUE(v && v->is_object()) << out.json;
    Counts c;
    if (!v) return c;
    EXPECT_NE(v->get("update"), nullptr);
    if (const json::Value* n = v->get("notes"); n && n->as_u64()) c.notes = *n->as_u64();
    if (const json::Value* s = v->get("skipped"); s && s->as_u64()) c.skipped = *s->as_u64();
    return c;
}

// The (space, string, fret) of every fretted cell of the track.
struct Placed {
    std::uint32_t space;
    std::uint8_t string;
    std::uint8_t fret;
    friend bool operator==(const Placed&, const Placed&) = default;
};

std::vector<Placed> placed(const core::SongTrack& t) {
    std::vector<Placed> out;
    for (std::uint32_t space = 0; space < t.space_count; ++space)
        for (std::uint8_t s = 0; s < t.strings; ++s) {
            const NoteValue cell = core::testing::cell_at(t, space, s);
            if (const auto* f = std::get_if<NoteValue::Fret>(&cell.value)) out.push_back({space, s, f->fret});
        }
    return out;
}

std::string quoted(const std::string& text) { return json::write_compact(json::Value(text)); }

TEST(TakeToTab, PlucksLandOnTheOpenStringsAndTheClearIsOneUndoStep) {
    TakeRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // The user's tab: one note inside the range, one after it (the range ends at 2 s, space 16).
    core::Song song = SongBuilder().bars(4, 16).guitar().tempo(120).fret(0, 2, 5, 7).fret(0, 20, 5, 9).build();
    t.open(song, {take("take-1", "plucks.wav")}, {clip("clip-1", "take-1", 0)});
    t.plucks("plucks.wav");
    const auto before = placed(t.track());
    const std::size_t undo = t.rig.undo_steps();

    const Outcome out = t.take_to_tab(R"({"audioTrack":"a-1","track":0,"to":2.0})");
    ASSERT_TRUE(out.ok) << out.json;
    const Counts c = counts_of(out);
    EXPECT_EQ(c.notes, 4u);
    EXPECT_EQ(c.skipped, 0u);
    EXPECT_EQ(placed(t.track()), (std::vector<Placed>{{0, 0, 0}, {4, 1, 0}, {8, 2, 0}, {12, 3, 0}, {20, 5, 9}}));
    EXPECT_EQ(t.rig.undo_steps(), undo + 1);
    EXPECT_EQ(t.rig.changed_events(), 1u);
    ASSERT_TRUE(t.rig.call("undo").ok);
    EXPECT_EQ(placed(t.track()), before);

    // keep: the user's note stays beside the new ones; no range given reads the whole clip.
    const Outcome kept = t.take_to_tab(R"({"audioTrack":"a-1","track":0,"keep":true,"from":null,"grid":null})");
    ASSERT_TRUE(kept.ok) << kept.json;
    EXPECT_EQ(placed(t.track()),
              (std::vector<Placed>{{0, 0, 0}, {2, 5, 7}, {4, 1, 0}, {8, 2, 0}, {12, 3, 0}, {20, 5, 9}}));
}

TEST(TakeToTab, RepeatsGridAndTimeRegions) {
    TakeRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";

    // Bar 1 is heard twice: a clip in its second pass (from 2 s) writes into the written bar.
    SongBuilder repeated;
    repeated.bars(4, 16).bar_marks(0, core::kBarCloseRepeat, 1).guitar().tempo(120);
    t.open(repeated.build(), {take("take-1", "plucks.wav")}, {clip("clip-1", "take-1", 2.0)});
    t.plucks("plucks.wav");
    ASSERT_TRUE(t.take_to_tab(R"({"audioTrack":"a-1","track":0})").ok);
    EXPECT_EQ(placed(t.track()), (std::vector<Placed>{{0, 0, 0}, {4, 1, 0}, {8, 2, 0}, {12, 3, 0}}));

    // One space late: grid 1 keeps the odd spaces, grid 2 moves them to the even ones.
    for (const auto& [grid, first] : {std::pair{1, 1u}, std::pair{2, 2u}}) {
        SCOPED_TRACE(grid);
        t.open(guitar_song(), {take("take-1", "plucks.wav")}, {clip("clip-1", "take-1", 0.125)});
        ASSERT_TRUE(t.take_to_tab(R"({"audioTrack":"a-1","track":0,"grid":)" + std::to_string(grid) + "}").ok);
        EXPECT_EQ(placed(t.track()), (std::vector<Placed>{{first, 0, 0}, {first + 4, 1, 0}, {first + 8, 2, 0},
                                                          {first + 12, 3, 0}}));
    }

    // Spaces 0..2 of the target track play three in the time of two (160 ticks each), so plain
    // space 4 (0.5 s) is track space 5. The range 0.5 s to 1.0 s clears track spaces 5 to 8 only,
    // and the A2 at 0.54 s lands on space 5.
    SongBuilder tuplets;
    tuplets.bars(4, 16).guitar().tempo(120).time_pairs(0, 0, 3, 2, 3);
    for (const std::uint32_t space : {4u, 5u, 8u, 9u}) tuplets.fret(0, space, 5, 3);
    t.open(tuplets.build(), {take("take-1", "plucks.wav")}, {clip("clip-1", "take-1", 0)});
    ASSERT_EQ(core::track_space_ticks(t.track())[5], 960.0);
    const Outcome out = t.take_to_tab(R"({"audioTrack":"a-1","track":0,"from":0.5,"to":1.0})");
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_EQ(counts_of(out).notes, 1u);
    EXPECT_EQ(placed(t.track()), (std::vector<Placed>{{4, 5, 3}, {5, 1, 0}, {9, 5, 3}}));
}

TEST(TakeToTab, ClipsThatAreHeardAndClipsThatAreNot) {
    TakeRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    const std::vector<Placed> open_strings{{0, 0, 0}, {4, 1, 0}, {8, 2, 0}, {12, 3, 0}};

    // A reversed clip of the reversed take hears the plucks in their order.
    project::AudioClip reversed = clip("clip-1", "take-1", 0);
    reversed.reversed = true;
    t.open(guitar_song(), {take("take-1", "backwards.wav")}, {reversed});
    t.plucks("backwards.wav", kPlucks, {"reverse"});
    ASSERT_TRUE(t.take_to_tab(R"({"audioTrack":"a-1","track":0})").ok);
    EXPECT_EQ(placed(t.track()), open_strings);

    // Three channels: the first two (the plucks) are heard; the third (other notes) is not.
    t.open(guitar_song(), {take("take-1", "three.wav", 3)}, {clip("clip-1", "take-1", 0)});
    t.plucks("mono.wav");
    const char* const others[4] = {"C4", "F4", "B3", "E4"};
    t.plucks("others.wav", others);
    ASSERT_TRUE(t.run_sox({"-M", t.media / "mono.wav", t.media / "mono.wav", t.media / "others.wav", t.media / "three.wav"}));
    ASSERT_TRUE(t.take_to_tab(R"({"audioTrack":"a-1","track":0})").ok);
    EXPECT_EQ(placed(t.track()), open_strings);

    // A take used by two clips (the second from 2.5 s, 1 s of it: E2 and A2 again).
    project::AudioClip again = clip("clip-2", "take-1", 2.5, 1.0);
    t.open(guitar_song(), {take("take-1", "mono.wav")}, {clip("clip-1", "take-1", 0), again});
    const Outcome two = t.take_to_tab(R"({"audioTrack":"a-1","track":0})");
    ASSERT_TRUE(two.ok) << two.json;
    EXPECT_EQ(counts_of(two).notes, 6u);
    EXPECT_EQ(placed(t.track()), (std::vector<Placed>{{0, 0, 0}, {4, 1, 0}, {8, 2, 0}, {12, 3, 0}, {20, 0, 0},
                                                      {24, 1, 0}}));

    // What is not heard: a muted clip, a clip whose take is gone, a clip touching the range.
    project::AudioClip muted = clip("clip-1", "take-1", 0);
    muted.muted = true;
    const struct {
        const char* what;
        std::vector<project::AudioClip> clips;
        std::string args;
    } none[] = {
        {"muted", {muted}, R"({"audioTrack":"a-1","track":0})"},
        {"no take", {clip("clip-1", "take-9", 0)}, R"({"audioTrack":"a-1","track":0})"},
        {"ends where the range starts", {clip("clip-1", "take-1", 0, 1.0)}, R"({"audioTrack":"a-1","track":0,"from":1.0})"},
        {"starts where the range ends", {clip("clip-1", "take-1", 1.0)}, R"({"audioTrack":"a-1","track":0,"to":1.0})"},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.what);
        t.open(guitar_song(), {take("take-1", "mono.wav")}, c.clips);
        const Outcome out = t.take_to_tab(c.args);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.json, quoted("That audio track has no clips there."));
        EXPECT_EQ(t.rig.undo_steps(), 0u);
    }
}

TEST(TakeToTab, TheSongsEndAndAnEmptyWindow) {
    TakeRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    // One bar (2 s) and the plucks from 1 s: the two heard after the song's end are dropped
    // without being counted.
    t.open(guitar_song(1), {take("take-1", "plucks.wav")}, {clip("clip-1", "take-1", 1.0)});
    t.plucks("plucks.wav");
    const Outcome out = t.take_to_tab(R"({"audioTrack":"a-1","track":0})");
    ASSERT_TRUE(out.ok) << out.json;
    EXPECT_EQ(counts_of(out).notes, 2u);
    EXPECT_EQ(counts_of(out).skipped, 0u);
    EXPECT_EQ(placed(t.track()), (std::vector<Placed>{{8, 0, 0}, {12, 1, 0}}));

    // From after to: the clip is read, nothing is heard in the window and nothing is cleared.
    const auto before = placed(t.track());
    const std::size_t undo = t.rig.undo_steps();
    const Outcome empty = t.take_to_tab(R"({"audioTrack":"a-1","track":0,"from":1.6,"to":1.2})");
    ASSERT_TRUE(empty.ok) << empty.json;
    EXPECT_EQ(counts_of(empty).notes, 0u);
    EXPECT_EQ(placed(t.track()), before);
    EXPECT_EQ(t.rig.undo_steps(), undo);
}

TEST(TakeToTab, Refusals) {
    TakeRig t;
    EXPECT_EQ(t.take_to_tab(R"({"audioTrack":"a-1","track":0})").json, quoted("No song is open."));

    core::Song drums = SongBuilder().bars(2, 16).guitar().guitar().guitar().build();
    drums.tracks[1].drums = true;
    drums.tracks[2].midi_channel = 9;
    t.open(drums, {take("take-1", "missing.wav"), take("take-2", "../outside.wav")},
           {clip("clip-1", "take-1", 0, 1.0), clip("clip-2", "take-2", 1.0, 1.0)});
    const std::string missing = (t.media / "missing.wav").string();
    const struct {
        const char* what;
        std::string args;
        std::string reply;  // the whole sentence, or its start when `prefix`
        bool prefix = false;
    } cases[] = {
        {"no such audio track", R"({"audioTrack":"a-9","track":0})", "No audio track a-9."},
        {"a take that cannot be read", R"({"audioTrack":"a-1","track":0,"to":1})", "Could not read " + missing + ": ", true},
        {"a take outside the media folder", R"({"audioTrack":"a-1","track":0,"from":1})",
         "Take: ../outside.wav is not a file of the media folder."},
        {"no clips in the range", R"({"audioTrack":"a-1","track":0,"from":5})", "That audio track has no clips there."},
        {"a negative track", R"({"audioTrack":"a-1","track":-1})", "invalid args", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome out = t.take_to_tab(c.args);
        EXPECT_FALSE(out.ok);
        auto text = json::parse_text(out.json);
        ASSERT_TRUE(text && text->as_string()) << out.json;
        if (c.prefix) {
            EXPECT_EQ(text->as_string()->substr(0, c.reply.size()), c.reply);
        } else {
            EXPECT_EQ(*text->as_string(), c.reply);
        }
    }

    // The track checks come after the clips are read.
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    t.open(drums, {take("take-1", "plucks.wav")}, {clip("clip-1", "take-1", 0)});
    t.plucks("plucks.wav");
    const std::string drum_text = "Take to tab works on guitar and bass tracks (drums can't be heard as pitches).";
    EXPECT_EQ(t.take_to_tab(R"({"audioTrack":"a-1","track":3})").json, quoted("No track 4."));
    EXPECT_EQ(t.take_to_tab(R"({"audioTrack":"a-1","track":1})").json, quoted(drum_text));
    EXPECT_EQ(t.take_to_tab(R"({"audioTrack":"a-1","track":2})").json, quoted(drum_text));
    EXPECT_EQ(t.rig.undo_steps(), 0u);
}

TEST(TakeToTab, ASongChangedWhileTheTakeIsHeardIsLeftAlone) {
    TakeRig t;
    if (!t.sox) GTEST_SKIP() << "sox is not installed";
    t.open(guitar_song(), {take("take-1", "plucks.wav")}, {clip("clip-1", "take-1", 0)});
    t.plucks("plucks.wav");
    // Another command moves the tab one space on while detection runs.
    TakeToTabHooks hooks;
    hooks.detected = [&] {
        std::vector<core::editjson::EditJson> ops{core::editjson::InsertSpaces({0}, 0, 1)};
        ASSERT_TRUE(apply_edit_json(t.rig.docs(), std::move(ops)));
    };
    const auto reply = transcribe_take_range(t.rig.docs(), TakeToTabRequest{"a-1", 0, {}, {}, {}, {}}, hooks);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), kTakeSongChanged);
    EXPECT_TRUE(placed(t.track()).empty());
    EXPECT_EQ(t.rig.undo_steps(), 1u);  // the other command's step only
    // Run again, it writes.
    ASSERT_TRUE(transcribe_take_range(t.rig.docs(), TakeToTabRequest{"a-1", 0, {}, {}, {}, {}}));
    EXPECT_EQ(placed(t.track()).size(), 4u);
}

}  // namespace

}  // namespace take_tab_test
