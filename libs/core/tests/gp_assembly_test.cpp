/*
 * Feeds hand-built tracks, bars and sections to assemble_guitar_pro_score and checks the
 * GuitarProScore that comes back. gp_note and gp_guitar make the input, and assemble fills in the
 * arguments that a test leaves open. The tests share no state and open no Guitar Pro file, so each
 * one shows a rule of the assembly step alone: note order, technique letters, positions, limits,
 * or bar ticks.
 */
#include "ortle/core/gp/assembly.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ortle::core {
namespace {

// The pitch is passed in and not worked out from the tuning, so a test must keep it in step with
// the fret: string 2 at fret 7 on gp_guitar's tuning is 59 + 7 = 66.
GpNote gp_note(double tick, std::uint32_t string, std::int32_t fret, std::int16_t pitch) {
    GpNote n;
    n.tick = tick;
    n.string = string;
    n.fret = fret;
    n.pitch = pitch;
    return n;
}

GpTrack gp_guitar(std::vector<GpNote> notes) {
    GpTrack t;
    t.name = "Lead";
    // Open strings run from low to high while string numbers run the other way: string 1 is the
    // last entry, 64, and string 6 the first, 40.
    t.tuning = {40, 45, 50, 55, 59, 64};
    t.notes = std::move(notes);
    return t;
}

base::Result<GuitarProScore> assemble(std::vector<GpTrack> tracks, std::vector<GpBar> bars = {},
                                      std::vector<GpSection> sections = {}) {
    return assemble_guitar_pro_score("T", "A", std::move(tracks), std::move(bars), {}, {}, std::move(sections), {},
                                     {});
}

TEST(GpAssembly, LegatoAndSlideLettersGoOnTheLaterNoteOfAPairOnOneString) {
    struct Case {
        bool legato;
        bool slide;
        std::int32_t second_fret;
        char letter;
    };
    // The first note is at fret 5, so fret 7 goes up and fret 3 goes down. With both flags set the
    // slide's letter wins over the legato one; with neither the technique stays 0.
    const Case cases[] = {
        {true, false, 7, 'h'}, {true, false, 3, 'p'}, {false, true, 7, '/'},
        {false, true, 3, '\\'}, {true, true, 3, '\\'}, {false, false, 7, 0},
    };
    for (const Case& c : cases) {
        GpNote first = gp_note(0, 2, 5, 64);
        first.legato = c.legato;
        first.slide = c.slide;
        // The later note is listed first: pairs come from the per-string order, not file order.
        auto result = assemble({gp_guitar({gp_note(480, 2, c.second_fret, static_cast<std::int16_t>(59 + c.second_fret)), first})});
        ASSERT_TRUE(result) << result.error();
        const auto& notes = result->score.tracks.at(0).notes;
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].tick, 0);
        EXPECT_EQ(notes[0].technique, 0);
        EXPECT_EQ(notes[1].technique, static_cast<std::uint8_t>(c.letter)) << c.second_fret << c.slide;
    }
}

TEST(GpAssembly, ExistingLettersStayAndPairsAreFormedPerString) {
    GpNote first = gp_note(0, 2, 5, 64);
    first.legato = true;
    // This is the next note on string 2 after a legato note, from fret 5 to 7, so it would get 'h'
    // if it had no letter yet. The note at tick 240 lies between them in time but on string 3, so
    // it must not join the pair.
    GpNote bent = gp_note(480, 2, 7, 66);
    bent.technique = 'b';
    GpNote other_string = gp_note(240, 3, 7, 62);
    GpNote legato_alone = gp_note(960, 4, 2, 52);
    legato_alone.legato = true;
    GpNote later_other = gp_note(1200, 5, 3, 48);
    auto result = assemble({gp_guitar({first, bent, other_string, legato_alone, later_other})});
    ASSERT_TRUE(result) << result.error();
    const auto& notes = result->score.tracks.at(0).notes;
    ASSERT_EQ(notes.size(), 5u);
    // Sorted by tick; the bend stays, nothing comes from a pair across strings.
    EXPECT_EQ(notes[0].tick, 0);
    EXPECT_EQ(notes[1].tick, 240);
    EXPECT_EQ(notes[1].technique, 0);
    EXPECT_EQ(notes[2].technique, 'b');
    EXPECT_EQ(notes[4].technique, 0);
}

TEST(GpAssembly, NotesAtOneTickStayInStringOrder) {
    // Given as strings 3, 1, 2, so a sort by tick alone would not give the expected order.
    auto result = assemble({gp_guitar({gp_note(0, 3, 0, 55), gp_note(0, 1, 0, 64), gp_note(0, 2, 0, 59)})});
    ASSERT_TRUE(result);
    const auto& notes = result->score.tracks[0].notes;
    EXPECT_EQ(notes[0].string, 1u);
    EXPECT_EQ(notes[1].string, 2u);
    EXPECT_EQ(notes[2].string, 3u);
}

TEST(GpAssembly, FieldsCarriedAndPositionsDecided) {
    GpNote lyric_note = gp_note(120, 1, 3, 67);
    lyric_note.lyric = "la";
    lyric_note.has_velocity = true;
    lyric_note.velocity = 95;
    // String 0 stands for no string: the note keeps its dead flag but gets no position, unlike the
    // dead note on string 6.
    GpNote dead_unstrung = gp_note(240, 0, 0, 40);
    dead_unstrung.dead = true;
    GpNote dead_strung = gp_note(360, 6, 0, 40);
    dead_strung.dead = true;
    GpTrack g = gp_guitar({lyric_note, dead_unstrung, dead_strung});
    g.has_program = true;
    g.program = 29;
    g.capo = 3;
    GpTrack untuned;
    untuned.name = "Keys";
    // A string number alone is not enough for a position; the track must have a tuning too.
    untuned.notes = {gp_note(0, 1, 0, 60)};
    GpTrack drums;
    drums.drums = true;
    // Six zeros on a drum track must come out as no tuning, not as six strings of pitch 0.
    drums.tuning = {0, 0, 0, 0, 0, 0};
    drums.notes = {gp_note(0, 0, 0, 38)};
    auto result = assemble({g, untuned, drums});
    ASSERT_TRUE(result) << result.error();
    const auto& tracks = result->score.tracks;
    ASSERT_EQ(tracks.size(), 3u);
    EXPECT_EQ(tracks[0].name, "Lead");
    EXPECT_EQ(tracks[0].tuning, (std::vector<std::int16_t>{40, 45, 50, 55, 59, 64}));
    EXPECT_TRUE(tracks[0].has_program);
    EXPECT_EQ(tracks[0].program, 29);
    EXPECT_EQ(tracks[0].capo, 3);
    const auto& n = tracks[0].notes;
    EXPECT_EQ(n[0].lyric, std::optional<std::string>("la"));
    EXPECT_TRUE(n[0].has_position);
    EXPECT_EQ(n[0].string, 1u);
    EXPECT_EQ(n[0].fret, 3);
    EXPECT_TRUE(n[0].has_velocity);
    EXPECT_EQ(n[0].velocity, 95);
    EXPECT_EQ(n[0].pitch, 67);
    EXPECT_FALSE(n[1].has_position);
    EXPECT_TRUE(n[1].dead);
    EXPECT_TRUE(n[2].has_position);
    EXPECT_FALSE(tracks[1].tuning.has_value());
    EXPECT_FALSE(tracks[1].notes[0].has_position);
    EXPECT_FALSE(tracks[2].tuning.has_value());
    EXPECT_TRUE(tracks[2].drums);
    EXPECT_EQ(tracks[2].notes[0].pitch, 38);
}

TEST(GpAssembly, RefusesAFileWithoutNotes) {
    auto result = assemble({gp_guitar({}), gp_guitar({})});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "This Guitar Pro file has no notes.");
    EXPECT_FALSE(assemble({}));
}

TEST(GpAssembly, KeepsSixteenTracksWhenOnlyALaterOneHasNotes) {
    // The note check looks at every track: a file whose only notes lie in the 18th track has
    // notes, so it is read, and the tracks warning tells why the song has none.
    std::vector<GpTrack> tracks(20, gp_guitar({}));
    tracks[17].notes = {gp_note(0, 1, 0, 64)};
    // Called directly because assemble passes no reader warnings. Those passed in come first in
    // the result, ahead of the one about tracks.
    auto result = assemble_guitar_pro_score("", "", tracks, {}, {}, {}, {}, {}, {"reader warning"});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->score.tracks.size(), 16u);
    EXPECT_EQ(result->warnings,
              (std::vector<std::string>{"reader warning", "20 tracks; only the first 16 were brought in."}));
    for (const auto& t : result->score.tracks) EXPECT_TRUE(t.notes.empty());

    tracks[15].notes = {gp_note(0, 1, 0, 64)};
    auto kept = assemble_guitar_pro_score("", "", tracks, {}, {}, {}, {}, {}, {"reader warning"});
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(kept->score.tracks.size(), 16u);
    EXPECT_EQ(kept->score.tracks[15].notes.size(), 1u);
}

TEST(GpAssembly, BarsAndSectionsBecomeTicks) {
    // Each bar is a start and a length. bar_ticks holds the starts plus the end of the last bar,
    // 6720 + 3840 = 10560, so three bars give four ticks.
    const std::vector<GpBar> bars = {{0, 3840}, {3840, 2880}, {6720, 3840}};
    auto result = assemble({gp_guitar({gp_note(0, 1, 0, 64)})}, bars,
                           {{"Intro", 0}, {"Verse", 2}, {"End", 3}, {"Past", 4}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->score.bar_ticks, (std::vector<double>{0, 3840, 6720, 10560}));
    // A section's bar index picks its entry in bar_ticks: 2 gives 6720, and 3, one past the last
    // bar, still gives the end tick. Index 4 has no entry, so "Past" is dropped.
    EXPECT_EQ(result->score.sections,
              (std::vector<ScoreSection>{{"Intro", 0}, {"Verse", 6720}, {"End", 10560}}));
    EXPECT_EQ(result->score.title, "T");
    EXPECT_EQ(result->score.artist, "A");

    auto no_bars = assemble({gp_guitar({gp_note(0, 1, 0, 64)})}, {}, {{"Zero", 0}, {"One", 1}});
    ASSERT_TRUE(no_bars);
    EXPECT_EQ(no_bars->score.bar_ticks, (std::vector<double>{0}));
    EXPECT_EQ(no_bars->score.sections, (std::vector<ScoreSection>{{"Zero", 0}}));
}

}  // namespace
}  // namespace ortle::core
