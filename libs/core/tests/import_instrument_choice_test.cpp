/*
 * Runs the choices that fit an imported part to an instrument against literal expected values. A
 * part's lowest pitch selects a tuning, an instrument kind and its open pitches give a fretboard,
 * and the keys of a drum part give six lanes, from which a single key then picks a free one. The
 * tests share no state. Lanes are listed in ascending order, and a pick is answered as a position
 * in that list, not as a pitch.
 */
#include "ortle/core/import/instrument_choice.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

using namespace ortle::core;

namespace {

using Pitches = std::vector<std::int16_t>;

// A bass moves to five strings as soon as the part goes below 28, so 27 needs no remark. A guitar
// is retuned first: 39 drops the lowest of six strings, and only 34, six below 40, brings the
// seventh. Beyond the reach of any retuning, as with 17 on a bass (23 - 17 = 6), the plain tuning
// with the extra string comes back without a remark.
TEST(StandardInstrument, PartRangeChoosesInstrumentTuningAndRemark) {
    struct Case {
        bool bass;
        int lowest;
        Pitches tuning;
        std::optional<std::string> remark;
    };
    const std::vector<Case> cases = {
        {true, 40, {28, 33, 38, 43}, std::nullopt},
        {true, 28, {28, 33, 38, 43}, std::nullopt},
        {true, 27, {23, 28, 33, 38, 43}, std::nullopt},
        {true, 26, {23, 28, 33, 38, 43}, std::nullopt},
        {true, 22, {22, 28, 33, 38, 43}, "the lowest string is dropped 1 semitone to reach the part's lowest note"},
        {true, 21, {21, 28, 33, 38, 43}, "the lowest string is dropped 2 semitones to reach the part's lowest note"},
        {true, 20, {20, 25, 30, 35, 40}, "tuned down 3 semitones to reach the part's lowest note"},
        {true, 18, {18, 23, 28, 33, 38}, "tuned down 5 semitones to reach the part's lowest note"},
        {true, 17, {23, 28, 33, 38, 43}, std::nullopt},
        {false, 64, {40, 45, 50, 55, 59, 64}, std::nullopt},
        {false, 40, {40, 45, 50, 55, 59, 64}, std::nullopt},
        {false, 39, {39, 45, 50, 55, 59, 64}, "the lowest string is dropped 1 semitone to reach the part's lowest note"},
        {false, 35, {35, 40, 45, 50, 54, 59}, "tuned down 5 semitones to reach the part's lowest note"},
        {false, 34, {34, 40, 45, 50, 55, 59, 64}, "the lowest string is dropped 1 semitone to reach the part's lowest note"},
        {false, 30, {30, 35, 40, 45, 50, 54, 59}, "tuned down 5 semitones to reach the part's lowest note"},
        {false, 28, {35, 40, 45, 50, 55, 59, 64}, std::nullopt},
        {false, 0, {35, 40, 45, 50, 55, 59, 64}, std::nullopt},
    };
    for (const Case& c : cases) {
        const StandardInstrument got = standard_instrument_for_range(c.bass, c.lowest);
        EXPECT_EQ(got.tuning, c.tuning) << c.bass << " " << c.lowest;
        EXPECT_EQ(got.string_count, c.tuning.size()) << c.lowest;
        EXPECT_EQ(got.bass, c.bass);
        EXPECT_EQ(got.remark, c.remark) << c.bass << " " << c.lowest;
    }
}

TEST(TrackFingeringOptions, FretOffsetsAndHighestFretByKind) {
    // The banjo's pitches are not ascending, and their order has to be kept because lowest_frets
    // matches them by position: the fifth, 67, is the string whose frets start at 5.
    const Fretboard banjo = track_fingering_options(InstrumentKind::Banjo{}, 5, Pitches{62, 55, 59, 62, 67});
    EXPECT_EQ(banjo.open_pitches, (Pitches{62, 55, 59, 62, 67}));
    EXPECT_EQ(banjo.lowest_frets, (std::vector<std::uint8_t>{0, 0, 0, 0, 5}));
    EXPECT_EQ(banjo.highest_fret, 22);

    const Pitches seven = {35, 40, 45, 50, 55, 59, 64};
    const Fretboard guitar7 = track_fingering_options(InstrumentKind::Guitar{7}, 7, seven);
    EXPECT_EQ(guitar7.highest_fret, 27);
    EXPECT_EQ(guitar7.lowest_frets, std::vector<std::uint8_t>(7, 0));
    EXPECT_EQ(track_fingering_options(InstrumentKind::Guitar{6}, 6, Pitches(6, 40)).highest_fret, 24);
    EXPECT_EQ(track_fingering_options(InstrumentKind::Bass{5}, 5, Pitches(5, 30)).highest_fret, 24);
    EXPECT_EQ(track_fingering_options(InstrumentKind::Bass{5}, 5, Pitches(5, 30)).lowest_frets.size(), 5u);

    const Fretboard drums = track_fingering_options(InstrumentKind::Drums{}, 6, Pitches{36, 38, 42, 46, 49, 51});
    EXPECT_EQ(drums.lowest_frets, std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(drums.highest_fret, 99);

    const FingeringOptions settings = import_fingering_settings();
    EXPECT_FALSE(settings.target_fret);
    EXPECT_EQ(settings.keep, 24u);
    EXPECT_EQ(settings.max_span, 4);
}

TEST(DrumLanes, PartKeysChooseSixAscendingLanes) {
    struct Case {
        Pitches keys;
        DrumLanes lanes;
    };
    // Eight different keys for six lanes: 39 and 45 occur once each and lose their place, the
    // others occur at least twice.
    Pitches counted;
    for (const auto& [key, times] : std::vector<std::pair<std::int16_t, int>>{
             {36, 10}, {37, 3}, {38, 10}, {39, 1}, {40, 3}, {41, 2}, {42, 5}, {45, 1}}) {
        for (int i = 0; i < times; ++i) counted.push_back(key);
    }
    // A part with few keys is filled up from the usual set, lowest first: 35 and 38 are joined by
    // 36, 42, 46 and 49, and 51 finds no room. In the last row 61 to 64 tie with one use each, and
    // the highest is left out.
    const std::vector<Case> cases = {
        {{}, {36, 38, 42, 46, 49, 51}},
        {{36, 38, 38}, {36, 38, 42, 46, 49, 51}},
        {{38, 35, 38}, {35, 36, 38, 42, 46, 49}},
        {counted, {36, 37, 38, 40, 41, 42}},
        // The lowest key always gets a lane, however rarely it is used.
        {{50, 50, 50, 60, 60, 61, 62, 63, 64, 27}, {27, 50, 60, 61, 62, 63}},
    };
    for (const Case& c : cases) EXPECT_EQ(drum_lanes_for_part(c.keys), c.lanes);
}

TEST(DrumLanes, PickTakesTheHighestFreeLaneInReach) {
    const Pitches lanes = {36, 38, 42, 46, 49, 51};
    // Key 40 can only use the lanes below it, 36 and 38. With both marked the answer is empty,
    // although four higher lanes are free.
    std::array<bool, 6> used{};
    EXPECT_EQ(pick_drum_lane(lanes, used, 40), std::optional<std::size_t>(1));
    used[1] = true;
    EXPECT_EQ(pick_drum_lane(lanes, used, 40), std::optional<std::size_t>(0));
    used[0] = true;
    EXPECT_EQ(pick_drum_lane(lanes, used, 40), std::nullopt);
    EXPECT_EQ(pick_drum_lane(lanes, std::array<bool, 6>{}, 30), std::nullopt);
    // Reach: a lane at most 24 below the key.
    EXPECT_EQ(pick_drum_lane(lanes, std::array<bool, 6>{}, 60), std::optional<std::size_t>(5));
    // 51 + 24 = 75 is the last key the top lane takes; 76 is 25 above it.
    EXPECT_EQ(pick_drum_lane(lanes, std::array<bool, 6>{}, 75), std::optional<std::size_t>(5));
    EXPECT_EQ(pick_drum_lane(lanes, std::array<bool, 6>{}, 76), std::nullopt);
}

}  // namespace
