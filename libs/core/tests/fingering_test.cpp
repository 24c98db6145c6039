/*
 * Checks how sets of pitches become fretboard shapes: listing the playable shapes, scoring them,
 * and choosing one per set along a passage. The tests build on each other, since the listing order
 * settles ties and the costs settle the rest. Positions are pairs of string and fret, with string
 * 0 the first entry of the open pitches, so a pitch is its open pitch plus the fret. Shapes are
 * compared exactly, including the order of positions inside them.
 */
#include "ortle/core/fingering/fingering.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ortle::core {
namespace {

using Pitches = std::vector<std::int16_t>;
using Shapes = std::vector<FretShape>;

// No target fret, at most 24 shapes kept per set, and at most 4 frets between stopped notes. Tests
// that need another value change one field of a copy.
const FingeringOptions kCallerOptions{std::nullopt, 24, 4};

// Being a function call, it keeps the commas of a braced list inside parentheses, so a shape can
// stand as one macro argument.
FretShape shape(std::initializer_list<FretPosition> positions) { return FretShape(positions); }

TEST(Fingering, DefaultFretboardIsStandardSixStringGuitar) {
    const Fretboard board = default_fingering_options();
    EXPECT_EQ(board.open_pitches, (Pitches{40, 45, 50, 55, 59, 64}));
    EXPECT_TRUE(board.lowest_frets.empty());
    EXPECT_EQ(board.highest_fret, 24);
}

TEST(Fingering, CandidatesInEnumerationOrder) {
    const Fretboard board = default_fingering_options();
    struct Case {
        const char* what;
        Pitches pitches;
        std::vector<FretShape> shapes;
    };
    // The lowest pitch is placed first, whatever the input order. For {50, 45} the search puts 45
    // on string 0 fret 5, then 50 on string 1 fret 5 or string 2 open; only then does it move 45
    // to open string 1. That is why {{1, 0}, {0, 10}} lists string 1 before string 0: positions
    // follow pitch, not string.
    const Case cases[] = {
        {"lowest open string has one position", {40}, {shape({{0, 0}})}},
        {"below the lowest string", {39}, {}},
        {"a set holding an unplayable pitch", {39, 52}, {}},
        {"one pitch, strings ascending", {52}, {shape({{0, 12}}), shape({{1, 7}}), shape({{2, 2}})}},
        {"unison fingered once", {52, 52}, {shape({{0, 12}}), shape({{1, 7}}), shape({{2, 2}})}},
        {"depth first in pitch order, strings not shared",
         {50, 45},
         {shape({{0, 5}, {1, 5}}), shape({{0, 5}, {2, 0}}), shape({{1, 0}, {0, 10}}), shape({{1, 0}, {2, 0}})}},
        {"seven distinct pitches on six strings", {40, 45, 50, 55, 59, 64, 69}, {}},
        {"no pitches", {}, {}},
        {"above the highest fret everywhere", {89}, {}},
        {"highest fret itself", {88}, {shape({{5, 24}})}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fingering_candidates(board, c.pitches, kCallerOptions), c.shapes) << c.what;
    }
}

TEST(Fingering, SpanRuleCountsStoppedNotesOnly) {
    // 52 on string 1 is fret 7, and 7 - 3 = 4 just meets the limit; string 0 can't take 52 at fret
    // 12 because 43 already holds it.
    const Fretboard board{{40, 45}, {}, 24};
    // 43 only fits string 0 (fret 3); 52 and 53 fit string 0 or string 1.
    EXPECT_EQ(fingering_candidates(board, Pitches{43, 52}, kCallerOptions), Shapes{shape({{0, 3}, {1, 7}})});
    EXPECT_TRUE(fingering_candidates(board, Pitches{43, 53}, kCallerOptions).empty());
    // An open string is never refused for span.
    EXPECT_EQ(fingering_candidates(board, Pitches{40, 57}, kCallerOptions), Shapes{shape({{0, 0}, {1, 12}})});
    FingeringOptions wide = kCallerOptions;
    wide.max_span = 5;
    EXPECT_EQ(fingering_candidates(board, Pitches{43, 53}, wide), Shapes{shape({{0, 3}, {1, 8}})});
}

TEST(Fingering, LowestFretsLimitStoppedNotesNotOpenStrings) {
    const Fretboard board{{40, 45}, {5}, 24};
    EXPECT_EQ(fingering_candidates(board, Pitches{40}, kCallerOptions), Shapes{shape({{0, 0}})});
    // These would be frets 1 to 4 on string 0, below its lowest fret 5, and they lie under string
    // 1's open 45.
    for (std::int16_t pitch = 41; pitch <= 44; ++pitch) {
        EXPECT_TRUE(fingering_candidates(board, Pitches{pitch}, kCallerOptions).empty()) << pitch;
    }
    EXPECT_EQ(fingering_candidates(board, Pitches{45}, kCallerOptions), (Shapes{shape({{0, 5}}), shape({{1, 0}})}));
    // Entry 0 behaves like 1; a missing entry too (string 1 here).
    const Fretboard zero{{40, 45}, {0}, 24};
    EXPECT_EQ(fingering_candidates(zero, Pitches{41}, kCallerOptions), Shapes{shape({{0, 1}})});
    EXPECT_EQ(fingering_candidates(zero, Pitches{46}, kCallerOptions), (Shapes{shape({{0, 6}}), shape({{1, 1}})}));
}

TEST(Fingering, ShapeCostTerms) {
    FingeringOptions toward5 = kCallerOptions;
    toward5.target_fret = 5.0f;
    struct Case {
        const char* what;
        FretShape shape;
        const FingeringOptions* options;
        float cost;
    };
    // The terms are 0.5 for each skipped string, 0.6 for each fret of stretch and 0.08 times the
    // mean fret. Frets 3 and 5 with one string between them give 0.5 + 2 * 0.6 + 4 * 0.08 = 2.02.
    // With a target fret, 0.4 times the distance from the lowest stopped fret takes the place of
    // the height term: |7 - 5| * 0.4 = 0.8.
    const Case cases[] = {
        {"height is the mean fret", shape({{0, 12}}), &kCallerOptions, 0.96f},
        {"open strings cost nothing", shape({{1, 0}, {2, 0}}), &kCallerOptions, 0.0f},
        {"skipped string, stretch and mean height", shape({{0, 3}, {2, 5}}), &kCallerOptions, 0.5f + (1.2f + 0.32f)},
        {"two skipped strings, unordered", shape({{3, 2}, {0, 2}}), &kCallerOptions, 1.0f + (0.0f + 0.16f)},
        {"toward a target: lowest stopped fret", shape({{1, 7}, {2, 9}}), &toward5, 0.0f + (1.2f + 0.8f)},
        {"toward a target: open strings count as fret 0", shape({{1, 0}}), &toward5, 2.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(shape_cost(c.shape, *c.options), c.cost) << c.what;
}

TEST(Fingering, HandMoveCost) {
    // The move is measured from the hand to the lowest stopped fret, here 5 and not the first
    // listed 9, so |7 - 5| = 2.
    EXPECT_FLOAT_EQ(hand_move_cost(7.0f, shape({{1, 9}, {2, 5}})), 2.0f);
    EXPECT_FLOAT_EQ(hand_move_cost(2.0f, shape({{1, 9}})), 7.0f);
    EXPECT_FLOAT_EQ(hand_move_cost(3.0f, shape({{1, 0}})), 0.0f);
    EXPECT_FLOAT_EQ(hand_move_cost(8.0f, shape({{1, 0}, {2, 0}})), 2.0f);
    EXPECT_EQ(shape_anchor(shape({{1, 0}, {2, 0}})), std::nullopt);
    EXPECT_EQ(shape_anchor(shape({{1, 9}, {2, 0}, {3, 4}})), std::optional<std::uint8_t>(4));
}

TEST(Fingering, RefingerNotesNearTheHand) {
    const Fretboard board = default_fingering_options();
    // Without a hand position only the shape cost counts, and fret 2 is cheapest at 0.16 against
    // 0.56 for fret 7 and 0.96 for fret 12.
    EXPECT_EQ(refinger_notes(board, Pitches{52}, std::nullopt, kCallerOptions), shape({{2, 2}}));
    EXPECT_EQ(refinger_notes(board, Pitches{52}, 7.0f, kCallerOptions), shape({{1, 7}}));
    EXPECT_EQ(refinger_notes(board, Pitches{52}, 12.5f, kCallerOptions), shape({{0, 12}}));
    EXPECT_EQ(refinger_notes(board, Pitches{39}, 7.0f, kCallerOptions), std::nullopt);
    // A target fret steers the shape cost itself.
    FingeringOptions high = kCallerOptions;
    high.target_fret = 11.0f;
    EXPECT_EQ(refinger_notes(board, Pitches{52}, std::nullopt, high), shape({{0, 12}}));
}

TEST(Fingering, TiesKeepTheEarlierCandidate) {
    // Two strings in unison: every position of a pitch scores the same on either string.
    const Fretboard twins{{40, 40}, {}, 24};
    EXPECT_EQ(refinger_notes(twins, Pitches{45}, std::nullopt, kCallerOptions), shape({{0, 5}}));
    EXPECT_EQ(refinger_notes(twins, Pitches{45}, 3.0f, kCallerOptions), shape({{0, 5}}));
    const std::vector<Pitches> sets = {{45}, {47}, {45}};
    const auto chosen = choose_fingering(twins, sets, kCallerOptions);
    ASSERT_EQ(chosen.size(), 3u);
    for (const auto& entry : chosen) {
        ASSERT_TRUE(entry);
        EXPECT_EQ((*entry)[0].string, 0);
    }
}

// Strings tuned 40, 45, 50 up to fret 12, string 1 stopped only from fret 5: pitch 47 then has
// the single position string 0 fret 7.
const Fretboard kThreeStrings{{40, 45, 50}, {0, 5, 0}, 12};

TEST(Fingering, ChooseFingeringKeepsTheHandStill) {
    // Alone, 52 would go to string 2 fret 2; after 47 at fret 7 it stays at fret 7.
    const std::vector<Pitches> sets = {{47}, {52}};
    EXPECT_EQ(choose_fingering(kThreeStrings, sets, kCallerOptions),
              (std::vector<std::optional<FretShape>>{shape({{0, 7}}), shape({{1, 7}})}));
}

TEST(Fingering, ChooseFingeringCarriesTheHandAcrossOpenShapes) {
    // 50 is played open after fret 7; the hand stays at 7, so 52 is again taken at fret 7.
    const std::vector<Pitches> sets = {{47}, {50}, {52}};
    // An open shape has no anchor of its own. If it reset the hand, 52 would fall to fret 2, the
    // cheapest shape when taken alone.
    EXPECT_EQ(choose_fingering(kThreeStrings, sets, kCallerOptions),
              (std::vector<std::optional<FretShape>>{shape({{0, 7}}), shape({{2, 0}}), shape({{1, 7}})}));
}

TEST(Fingering, ChooseFingeringLinksAcrossUnplayableSets) {
    // 30 and 31 lie below the lowest string and 99 above 50 + 12 = 62, so these sets have no
    // shape. They keep their places in the result as empty entries, and the hand passes over them
    // from 47 to 52.
    const std::vector<Pitches> sets = {{30}, {47}, {30, 31}, {52}, {99}};
    EXPECT_EQ(choose_fingering(kThreeStrings, sets, kCallerOptions),
              (std::vector<std::optional<FretShape>>{std::nullopt, shape({{0, 7}}), std::nullopt, shape({{1, 7}}),
                                                     std::nullopt}));
    EXPECT_EQ(choose_fingering(kThreeStrings, std::vector<Pitches>{{30}, {}}, kCallerOptions),
              (std::vector<std::optional<FretShape>>{std::nullopt, std::nullopt}));
    EXPECT_TRUE(choose_fingering(kThreeStrings, std::vector<Pitches>{}, kCallerOptions).empty());
}

TEST(Fingering, ChooseFingeringKeepZeroActsAsOne) {
    // Only the cheapest shape of each set is kept, so 52 goes to fret 2 whatever came before.
    FingeringOptions one = kCallerOptions;
    one.keep = 0;
    const std::vector<Pitches> sets = {{47}, {52}};
    EXPECT_EQ(choose_fingering(kThreeStrings, sets, one),
              (std::vector<std::optional<FretShape>>{shape({{0, 7}}), shape({{2, 2}})}));
    one.keep = 1;
    EXPECT_EQ(choose_fingering(kThreeStrings, sets, one),
              (std::vector<std::optional<FretShape>>{shape({{0, 7}}), shape({{2, 2}})}));
}

TEST(Fingering, ChooseFingeringLooksAhead) {
    // The first set alone prefers fret 2 (string 2), but the next two sets only fit at fret 7 on
    // string 0, so the whole path is cheaper with the first set at fret 7 as well.
    const Fretboard board{{40, 45, 50}, {0, 5, 0}, 12};
    const std::vector<Pitches> sets = {{52}, {47}, {47}, {47}};
    const auto chosen = choose_fingering(board, sets, kCallerOptions);
    ASSERT_EQ(chosen.size(), 4u);
    EXPECT_EQ(chosen[0], shape({{1, 7}}));
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(chosen[i], shape({{0, 7}}));
}

TEST(Fingering, ManyStringFretboardStaysBounded) {
    // Forty strings in unison: the enumeration is capped instead of listing every permutation.
    const Fretboard board{std::vector<std::int16_t>(40, 40), {}, 24};
    const Pitches pitches = {41, 42, 43, 44, 45};
    const auto shapes = fingering_candidates(board, pitches, kCallerOptions);
    EXPECT_FALSE(shapes.empty());
    EXPECT_LE(shapes.size(), 65536u);
    // Five pitches on 40 strings allow 40 * 39 * 38 * 37 * 36, nearly 79 million, shapes, all
    // within the span since frets 1 to 5 differ by 4. The cap cuts off the end of the list, so the
    // first shape is still the first in search order.
    EXPECT_EQ(shapes.front(), shape({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}));
}

}  // namespace
}  // namespace ortle::core
