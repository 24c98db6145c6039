/*
 * Builds grooves from a swing amount or from a clip's notes, checks them, writes and reads them as
 * JSON and applies them to notes. A groove is a length, a grid, and for every grid step an offset
 * from the line and an accent that multiplies velocity. groove_steps turns length and grid into
 * the step count, and its two messages come back through the functions that build or check a
 * groove. Reading JSON does not check a groove's values, so validate_groove has to run afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/project/groove/groove.hpp"
#include "project_json_checks.hpp"
#include "song_builder.hpp"

using namespace ortle;
using namespace ortle::project;

namespace {
using project::testing::expect_readings;
using project::testing::expect_refusals;

constexpr const char* needs_steps = "A groove needs a grid and a length of at least one step.";
constexpr const char* whole_steps = "A groove's length must be a whole number of grid steps (at most 1024).";
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(GrooveSteps, CountsAndRefusals) {
    struct Case {
        double length, grid;
        std::uint32_t steps;
        const char* message;
    };
    // The quotient of length and grid has to be whole within a small tolerance: 4.0000005 passes
    // as 4 steps, 4.00001 does not, and 3 / 2 = 1.5 is refused. A grid longer than the length, or
    // a number that is not finite, gets the other message. Two finite numbers can still overflow,
    // as 1e300 / 1e-300 does, and that counts as too many steps.
    const Case cases[] = {
        {16, 1, 16, nullptr},        {1024, 1, 1024, nullptr},    {4.0000005, 1, 4, nullptr},
        {2, 2, 1, nullptr},          {1, 0x1p-1074, 0, whole_steps},  // a subnormal grid is accepted, then too many steps
        {1025, 1, 0, whole_steps},   {4.00001, 1, 0, whole_steps},    {3, 2, 0, whole_steps},
        {1, 2, 0, needs_steps},      {4, 0, 0, needs_steps},      {4, -1, 0, needs_steps},
        {4, inf, 0, needs_steps},    {inf, 1, 0, needs_steps},    {not_a_number, 1, 0, needs_steps},
        {4, not_a_number, 0, needs_steps},    {1e300, 1e-300, 0, whole_steps},
    };
    for (const Case& c : cases) {
        const auto r = groove_steps(c.length, c.grid);
        if (c.message) {
            ASSERT_FALSE(r) << c.length << " / " << c.grid;
            EXPECT_EQ(r.error(), c.message) << c.length << " / " << c.grid;
        } else {
            ASSERT_TRUE(r) << c.length << " / " << c.grid << ": " << r.error();
            EXPECT_EQ(*r, c.steps);
        }
    }
}

TEST(SwingGroove, OffsetsAndRefusals) {
    auto g = swing_groove(2, 50);
    ASSERT_TRUE(g);
    // A swing groove is two grid steps long and only the second step moves. The amount is where
    // that step falls within the pair: 75 % of 4 is 3, one later than the straight 2, so the
    // offset is 1.
    EXPECT_EQ(*g, (Groove{4, 2, {0, 0}, {1, 1}}));
    g = swing_groove(2, 75);
    ASSERT_TRUE(g);
    EXPECT_EQ(*g, (Groove{4, 2, {0, 1}, {1, 1}}));
    g = swing_groove(1, 66.7);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g->offsets[1], 0.334, 1e-12);
    g = swing_groove(1, 60);
    ASSERT_TRUE(g);
    // The text fixes the rounding as well: 1.2 - 1 is 0.19999999999999996 in double arithmetic. A
    // rearranged formula that yields 0.2 would be as good musically but fails here.
    EXPECT_EQ(json::write_compact(*g), R"({"length":2.0,"grid":1.0,"offsets":[0.0,0.19999999999999996],"velocities":[1.0,1.0]})");

    // Every comparison with NaN is false, so a check for "below 50 or above 75" alone would let it
    // through. It has to be refused like the two amounts just outside the range.
    for (double amount : {49.9, 75.1, not_a_number}) {
        const auto bad = swing_groove(2, amount);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error(), "Swing goes from 50 % (straight) to 75 %.");
    }
    // The amount is valid here, so the refusal comes from the grid.
    const auto no_grid = swing_groove(0, 60);
    ASSERT_FALSE(no_grid);
    EXPECT_EQ(no_grid.error(), needs_steps);
}

TEST(GrooveFromClip, MeansPerStep) {
    // Notes are pairs of position and velocity, and the steps repeat over the clip: positions 0
    // and 2 fall on step 0, 1.2 and 3.2 on step 1, each 0.2 late. The mean velocity is 75, which
    // makes the accents 100 / 75 = 4/3 and 50 / 75 = 2/3.
    auto g = groove_from_clip({{0, 100}, {1.2, 50}, {2, 100}, {3.2, 50}}, 1, 2);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->length, 2);
    EXPECT_EQ(g->grid, 1);
    EXPECT_NEAR(g->offsets[0], 0, 1e-12);
    EXPECT_NEAR(g->offsets[1], 0.2, 1e-12);
    EXPECT_NEAR(g->velocities[0], 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(g->velocities[1], 2.0 / 3.0, 1e-12);
    EXPECT_TRUE(validate_groove(*g));

    // 2.5 lies on line 3 (halves away from zero); -0.5 on line -1, the last step.
    g = groove_from_clip({{2.5, 60}}, 1, 4);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->offsets, (std::vector<double>{0, 0, 0, -0.5}));
    g = groove_from_clip({{-0.5, 60}}, 1, 4);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->offsets, (std::vector<double>{0, 0, 0, 0.5}));
    // A lone note is its own mean, so its accent is 60 / 60 = 1, the same as that of the steps
    // without notes.
    EXPECT_EQ(g->velocities, (std::vector<double>{1, 1, 1, 1}));

    // All velocities 0: every accent is 1; steps without notes get 0 and 1.
    g = groove_from_clip({{0.1, 0}, {0.9, 0}}, 1, 4);
    ASSERT_TRUE(g);
    // With a mean of 0 the usual division would be 0 / 0, which is NaN.
    EXPECT_EQ(g->velocities, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_NEAR(g->offsets[0], 0.1, 1e-12);
    EXPECT_NEAR(g->offsets[1], -0.1, 1e-12);
    EXPECT_EQ(g->offsets[2], 0);

    // Accents are held within 0..4; NaN and huge positions count on step 0 and never crash.
    g = groove_from_clip({{0, 127}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}}, 1, 8);
    ASSERT_TRUE(g);
    // The mean velocity is 134 / 8 = 16.75, so step 0 would get about 7.6 without the upper limit.
    EXPECT_EQ(g->velocities[0], 4);
    // Converting NaN or 1e300 to an integer type is undefined in C++, so these positions must be
    // caught before a line number is made from them.
    g = groove_from_clip({{not_a_number, 10}, {1e300, 10}}, 1, 2);
    ASSERT_TRUE(g);

    // There are no notes here either, so this also shows that the grid is checked before the clip
    // is found empty.
    const auto bad_grid = groove_from_clip({}, 0, 2);
    ASSERT_FALSE(bad_grid);
    EXPECT_EQ(bad_grid.error(), needs_steps);
    const auto empty = groove_from_clip({}, 1, 2);
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error(), "That clip has no notes to take a groove from.");
}

TEST(ValidateGroove, CountsOffsetsAccentsInOrder) {
    struct Case {
        Groove groove;
        const char* message;
    };
    const std::vector<double> four = {1, 1, 1, 1};
    // The order of the checks is steps, list sizes, offsets, accents, and the first failure is the
    // one reported: offset 2 together with accent -1 gives the offset message. The limits
    // themselves are allowed, but without tolerance, so the next double above 1 is refused.
    // Negative zero equals zero and passes as an accent.
    const Case cases[] = {
        {{4, 1, {0, 0, 0, 0}, four}, nullptr},
        {{4, 1, {0, 0, 0, 0}, {1, 1, 1}}, "A groove of 4 steps needs 4 offsets and 4 accents."},
        {{4, 1, {0, 0, 0}, four}, "A groove of 4 steps needs 4 offsets and 4 accents."},
        {{4, 1, {1, -1, 0, 0}, four}, nullptr},
        {{4, 1, {0, std::nextafter(1.0, 2.0), 0, 0}, four}, "A groove step can be off its line by at most one step."},
        {{4, 1, {0, not_a_number, 0, 0}, four}, "A groove step can be off its line by at most one step."},
        {{4, 1, {0, 0, 0, 0}, {4, 0, -0.0, 1}}, nullptr},
        {{4, 1, {0, 0, 0, 0}, {4.01, 1, 1, 1}}, "A groove's accents go from 0 to 4."},
        {{4, 1, {0, 0, 0, 0}, {1, inf, 1, 1}}, "A groove's accents go from 0 to 4."},
        {{4, 1, {0, 0, 0, 0}, {1, -0.5, 1, 1}}, "A groove's accents go from 0 to 4."},
        {{4, 1, {2, 0, 0, 0}, {-1, 1, 1, 1}}, "A groove step can be off its line by at most one step."},
        {{4, 0, {}, {}}, needs_steps},
    };
    for (const Case& c : cases) {
        const auto r = validate_groove(c.groove);
        if (c.message) {
            ASSERT_FALSE(r) << json::write_compact(c.groove);
            EXPECT_EQ(r.error(), c.message);
        } else {
            EXPECT_TRUE(r) << json::write_compact(c.groove) << ": " << r.error();
        }
    }
}

TEST(GroovePresets, TheTwelveInOrder) {
    const auto presets = groove_presets();
    const char* names[] = {"Swing 8ths 54%",  "Swing 8ths 58%",  "Swing 8ths 62%",  "Swing 8ths 66.7% (triplet)",
                           "Swing 8ths 71%",  "Swing 8ths 75%",  "Swing 16ths 54%", "Swing 16ths 58%",
                           "Swing 16ths 62%", "Swing 16ths 66.7% (triplet)", "Swing 16ths 71%", "Swing 16ths 75%"};
    ASSERT_EQ(presets.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(presets[i].name, names[i]);
        const auto& swing = std::get<SwingGroove>(presets[i].source);
        // The 8ths presets come first with grid 2, then the 16ths with grid 1, so one unit of
        // length is a sixteenth.
        EXPECT_EQ(swing.grid, i < 6 ? 2 : 1);
        EXPECT_TRUE(swing_groove(swing.grid, swing.amount));
    }
    // The js delimiter is needed because the name ends in a bracket followed by a quote, which
    // would close a plain raw string too early.
    EXPECT_EQ(json::write_compact(presets[3]),
              R"js({"name":"Swing 8ths 66.7% (triplet)","source":{"kind":"swing","grid":2.0,"amount":66.7}})js");
}

// Every non-finite number of a groove, inside its lists too, is written as null.
TEST(GrooveJson, NonFiniteNumbersWrittenAsNull) {
    const Groove g{2, not_a_number, {not_a_number, 0.25}, {1, std::numeric_limits<double>::infinity()}};
    EXPECT_EQ(json::write_compact(g), R"({"length":2.0,"grid":null,"offsets":[null,0.25],"velocities":[1.0,null]})");
    EXPECT_EQ(json::write_compact(GrooveSource{TemplateGroove{g}}),
              R"({"kind":"template","groove":{"length":2.0,"grid":null,"offsets":[null,0.25],"velocities":[1.0,null]}})");
}

TEST(GrooveJson, SourcesAndGroovesRead) {
    // The kind may stand anywhere in an object, and a field that belongs to another kind is
    // skipped. Ranges are not looked at: an amount of 90 reads, though swing_groove would refuse
    // it. In the written form whole numbers get a decimal point and an unset grid or length
    // becomes null.
    expect_readings<GrooveSource>({
        {R"({"kind":"swing","grid":1,"amount":60})", SwingGroove{1, 60}, R"({"kind":"swing","grid":1.0,"amount":60.0})"},
        {R"({"amount":90,"kind":"swing","grid":1})", SwingGroove{1, 90}, R"({"kind":"swing","grid":1.0,"amount":90.0})"},
        {R"({"kind":"clip","clip":"clip-1"})", ClipGroove{"clip-1", {}, {}},
         R"({"kind":"clip","clip":"clip-1","grid":null,"length":null})"},
        {R"({"kind":"clip","clip":"clip-1","grid":null,"amount":5})", ClipGroove{"clip-1", {}, {}}, nullptr},
        {R"({"kind":"audio","clip":"clip-2","length":32})", AudioGroove{"clip-2", {}, 32},
         R"({"kind":"audio","clip":"clip-2","grid":null,"length":32.0})"},
        {R"(["swing",1,60])", SwingGroove{1, 60}, nullptr},
        {R"(["clip","clip-1",null,null])", ClipGroove{"clip-1", {}, {}}, nullptr},
        {R"({"kind":"template","groove":{"length":2,"grid":1,"offsets":[0,0.3],"velocities":[1,0.8]}})",
         TemplateGroove{{2, 1, {0, 0.3}, {1, 0.8}}},
         R"({"kind":"template","groove":{"length":2.0,"grid":1.0,"offsets":[0.0,0.3],"velocities":[1.0,0.8]}})"},
        {R"({"kind":"template","groove":[2,1,[0,0],[1,1]]})", TemplateGroove{{2, 1, {0, 0}, {1, 1}}}, nullptr},
    });

    // An array has to carry all fields after the kind, so ["clip","clip-1"] is refused where the
    // object form may leave out grid and length. The length in the message does not count the
    // kind.
    expect_refusals<GrooveSource>({
        {R"({"kind":"swing","grid":2})", "missing field `amount`"},
        {R"({"kind":"swing","amount":60})", "missing field `grid`"},
        {R"({"grid":1})", "missing field `kind`"},
        {R"({"kind":"Swing","grid":1,"amount":60})",
         "unknown variant `Swing`, expected one of `swing`, `clip`, `audio`, `template`"},
        {R"({"kind":1,"clip":"clip-1"})", "invalid type: integer `1`, expected variant identifier"},
        {R"(["clip","clip-1"])", "invalid length 1, expected struct variant GrooveSource::Clip with 3 elements"},
        {R"(["template"])", "invalid length 0, expected struct variant GrooveSource::Template with 1 element"},
        {R"({"kind":"template","groove":{"length":2,"grid":1,"offsets":[0,0.3]}})", "missing field `velocities`"},
        {R"({"kind":"template","groove":5})", "invalid type: integer `5`, expected struct Groove"},
        {R"({"kind":"template","groove":[2,1,[0]]})", "invalid length 3, expected struct Groove with 4 elements"},
        {R"({"kind":"template","groove":{"length":2,"grid":1,"offsets":5,"velocities":[]}})",
         "invalid type: integer `5`, expected a sequence"},
        {R"({"kind":"clip","clip":7})", "invalid type: integer `7`, expected a string"},
        {R"("swing")", "invalid type: string \"swing\", expected internally tagged enum GrooveSource"},
    });

    // A template whose groove has 2 steps and 3 offsets reads; the check refuses it.
    const auto t = json::read_text<GrooveSource>(
        R"({"kind":"template","groove":{"length":2,"grid":1,"offsets":[0,0,0],"velocities":[1,1]}})");
    ASSERT_TRUE(t);
    const auto checked = validate_groove(std::get<TemplateGroove>(*t).groove);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error(), "A groove of 2 steps needs 2 offsets and 2 accents.");
}

TEST(ApplyGroove, MovesAccentsAndKeepsNotesInTheClip) {
    const Groove swing{2, 1, {0, 0.5}, {1, 2}};
    // Clip at 10 on the song, 8 long. Notes: on step 0, on step 1 (late by 0.5), off its line.
    std::vector<MidiNote> notes = {{0, 1, 60, 100}, {1, 1, 62, 50}, {2.2, 1, 64, 120}, {5, 1, 65, 90}};
    apply_groove(swing, notes, {0, 1, 2}, 10, 8, 1, 1);
    EXPECT_EQ(notes[0], (MidiNote{0, 1, 60, 100}));
    EXPECT_EQ(notes[1], (MidiNote{1.5, 0.5, 62, 100}));  // end kept at 2, velocity doubled
    EXPECT_NEAR(notes[2].at, 2.0, 1e-12);
    EXPECT_NEAR(notes[2].length, 1.2, 1e-12);
    EXPECT_EQ(notes[2].velocity, 120);
    EXPECT_EQ(notes[3], (MidiNote{5, 1, 65, 90}));  // not chosen

    // Half timing, no accent: halfway to the line; velocity only clamped.
    notes = {{1, 1, 62, 0}, {3, 1, 62, 200}};
    // Halfway from 1 to 1.5 is 1.25, and the end at 2 leaves a length of 0.75. With accent 0 the
    // doubling is not applied, yet 0 and 200 are still brought into 1 to 127.
    apply_groove(swing, notes, {0, 1}, 0, 8, 0.5, 0);
    EXPECT_EQ(notes[0], (MidiNote{1.25, 0.75, 62, 1}));
    EXPECT_EQ(notes[1], (MidiNote{3.25, 0.75, 62, 127}));

    // Nothing chosen: nothing changes; timing and accent 0 keep a note inside the clip as it is.
    const std::vector<MidiNote> before = {{0.3, 1, 60, 64}};
    notes = before;
    apply_groove(swing, notes, {}, 0, 8, 1, 1);
    EXPECT_EQ(notes, before);
    apply_groove(swing, notes, {0}, 0, 8, 0, 0);
    EXPECT_EQ(notes, before);

    // Moved before the clip's start: starts at 0 (a note at −0.4 on the song, clip at 0.6).
    const Groove early{1, 1, {-1}, {1}};
    notes = {{0.4, 1, 60, 64}};
    // The note's end at 1.4 in the clip stays put while its start is held at 0, hence the length.
    apply_groove(early, notes, {0}, 0.6, 8, 1, 0);
    EXPECT_EQ(notes[0].at, 0);
    EXPECT_NEAR(notes[0].length, 1.4, 1e-12);  // moved earlier: longer, end kept
    // Moved past C − m: starts there and is m long.
    const Groove late{1, 1, {1}, {1}};
    notes = {{7.5, 0.4, 60, 64}};
    // The groove sends the note to 8 or later, outside the clip. It is held at 8 - 0.01 = 7.99,
    // and since its old end at 7.9 lies before that, it gets the shortest length, 0.01.
    apply_groove(late, notes, {0}, 0, 8, 1, 0);
    EXPECT_NEAR(notes[0].at, 7.99, 1e-12);
    EXPECT_NEAR(notes[0].length, 0.01, 1e-12);

    // Accents at the ends of their range; an index given twice goes through twice.
    const Groove loud{1, 1, {0}, {4}};
    notes = {{0, 1, 60, 120}};
    // 120 times 4 is 480 and is cut to 127.
    apply_groove(loud, notes, {0}, 0, 8, 1, 1);
    EXPECT_EQ(notes[0].velocity, 127);
    const Groove silent{1, 1, {0}, {0}};
    notes = {{0, 1, 60, 1}};
    apply_groove(silent, notes, {0}, 0, 8, 1, 1);
    // 1 times 0 would be 0, but velocity stops at 1. In MIDI a note-on with velocity 0 means
    // note-off, so the note would be lost.
    EXPECT_EQ(notes[0].velocity, 1);
    const Groove twice{1, 1, {0}, {2}};
    notes = {{0, 1, 60, 10}};
    apply_groove(twice, notes, {0, 0}, 0, 8, 1, 1);
    // The second pass works on the result of the first: 10 becomes 20, then 40.
    EXPECT_EQ(notes[0].velocity, 40);
}

// Bar starts: the bar lines with the song's end, beginning with one 0.
TEST(BarStarts, FromTheBarLines) {
    EXPECT_EQ(bar_starts(core::testing::guitar_song(1, 3)), (std::vector<double>{0, 16, 32, 48}));
    core::testing::SongBuilder odd;
    odd.bars(1, 7).bars(1, 12).guitar();
    // The starts add up the bar lengths, 7 and then 7 + 12 = 19, so two bars give three entries.
    EXPECT_EQ(bar_starts(odd.build()), (std::vector<double>{0, 7, 19}));
    EXPECT_EQ(bar_starts(core::Song{}), (std::vector<double>{0}));
}
