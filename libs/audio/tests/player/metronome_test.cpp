/*
 * Checks the metronome from the sound of one click up to the lists of clicks that count in a start
 * or a launch. The ClickVoice tests set a voice with sound_click and render it into buffers, whose
 * length, level and pitch they measure. The CountIn tests fill a CountInList from a Timeline's
 * clicks and compare ticks and accents. Both objects keep state between calls: a voice continues
 * where its last render ended, and a launch count-in depends on the list's cursor and on the
 * memory of the previous request.
 */
#include "dsp_oracles.hpp"
#include "ortle/audio/player/metronome.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "song_builder.hpp"
#include "temp_folder.hpp"
#include "test_values.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace ortle::audio {
namespace {

using core::testing::SongBuilder;

using testing::kRateHz;

// The buffers start at zero, so frames the click does not reach read as silence. The voice is
// taken by reference and advances, so a second call returns the next part of the same click. Both
// channels must match, which lets the tests look at the left one alone.
std::vector<float> rendered(ClickVoice& voice, std::size_t frames) {
    std::vector<float> left(frames, 0.0f);
    std::vector<float> right(frames, 0.0f);
    render_click(voice, left, right);
    EXPECT_EQ(left, right);
    return left;
}

// Returns the index of the first non-zero sample, or the buffer's size if it is silent throughout.
std::size_t first_sound(const std::vector<float>& samples) {
    return static_cast<std::size_t>(
        std::find_if(samples.begin(), samples.end(), [](float s) { return s != 0.0f; }) - samples.begin());
}

// Returns the largest absolute sample, and 0 for a silent or empty buffer.
float peak(const std::vector<float>& samples) {
    float m = 0;
    for (float s : samples) m = std::max(m, std::abs(s));
    return m;
}

TEST(ClickVoice, LengthDelayAndLoudness) {
    struct Case {
        const char* name;
        std::uint8_t sound;
        std::size_t length;  // frames
    };
    // At 48000 Hz these lengths are 60, 50 and 120 ms.
    const Case cases[] = {{"beep", kSoundBeep, 2880}, {"side stick", kSoundSideStick, 2400}, {"woodblock", kSoundWoodblock, 5760}};
    for (const Case& c : cases) {
        ClickVoice voice;
        // 10 ticks ahead at 0.04 ticks per frame: 250 frames of silence first.
        sound_click(voice, 110, 100, 0.04, 127, false, c.sound, kRateHz);
        // The extra 100 frames give room to see that the sound has stopped. Together with the
        // check on the last frame of the click, this pins the length from both sides.
        const std::vector<float> out = rendered(voice, 250 + c.length + 100);
        const std::size_t first = first_sound(out);
        EXPECT_GE(first, 250u) << c.name;
        EXPECT_LE(first, 251u) << c.name;  // a sine starts at 0
        EXPECT_TRUE(std::all_of(out.begin() + 250 + c.length, out.end(), [](float s) { return s == 0.0f; })) << c.name;
        EXPECT_NE(out[250 + c.length - 1], 0.0f) << c.name;
        EXPECT_EQ(voice.remaining, 0u) << c.name;
    }
}

TEST(ClickVoice, AccentVolumeAndOneVoice) {
    ClickVoice quiet;
    // Each level gets its own voice, as a new click restarts the voice it is given. The woodblock
    // lasts 5760 frames, so rendering 6000 includes its peak wherever that falls.
    sound_click(quiet, 0, 0, 0.04, 64, false, kSoundWoodblock, kRateHz);
    ClickVoice loud;
    sound_click(loud, 0, 0, 0.04, 127, false, kSoundWoodblock, kRateHz);
    ClickVoice accented;
    sound_click(accented, 0, 0, 0.04, 127, true, kSoundWoodblock, kRateHz);
    const float p_quiet = peak(rendered(quiet, 6000));
    const float p_loud = peak(rendered(loud, 6000));
    const float p_accented = peak(rendered(accented, 6000));
    // Loudness is linear in the volume, 64 / 127 or about 0.504, and an accent multiplies it by
    // 1.33 even at volume 127, without being capped.
    EXPECT_NEAR(p_quiet / p_loud, 64.0f / 127.0f, 1e-4f);
    EXPECT_NEAR(p_accented / p_loud, 1.33f, 1e-4f);

    // Volume 0 is silent but still restarts (and so ends) what the voice was playing.
    ClickVoice voice;
    // After 100 of the beep's 2880 frames, 2780 are still to come. The click at volume 0 must cut
    // them off, which the silent render below confirms.
    sound_click(voice, 0, 0, 0.04, 127, false, kSoundBeep, kRateHz);
    (void)rendered(voice, 100);
    sound_click(voice, 0, 0, 0.04, 0, false, kSoundBeep, kRateHz);
    EXPECT_EQ(peak(rendered(voice, 3000)), 0.0f);
    EXPECT_EQ(voice.remaining, 0u);

    // A click earlier than the position sounds at once.
    sound_click(voice, 50, 100, 0.04, 127, false, kSoundBeep, kRateHz);
    // The distance is (50 − 100) / 0.04 = −1250 frames, which has to become 0 and not a negative
    // delay.
    EXPECT_EQ(voice.delay, 0u);
}

// The noise burst: xorshift from 0x9E3779B9; its first value is 0x510C4619, i.e. -0.366812…
TEST(ClickVoice, NoiseFromXorshift) {
    ClickVoice voice;
    sound_click(voice, 0, 0, 0.04, 127, false, kSoundSideStick, kRateHz);
    // Rendering a single frame steps the generator once, so the state checked below is its first
    // output. Scaled to the range −1 to 1, that is 0x510C4619 / 2^31 − 1 = −0.366813; the click's
    // first sample at volume 127 is this times 0.38.
    const std::vector<float> out = rendered(voice, 1);
    EXPECT_NEAR(out[0], -0.36681293f * 0.38f, 1e-6f);
    EXPECT_EQ(voice.noise_state, 0x510C4619u);
}

// numpy finds the beep at 1100 Hz, and at 1600 Hz when accented.
TEST(ClickVoice, BeepPitchesByFft) {
    if (!testing::python_with_mido()) GTEST_SKIP() << "no python3 with numpy and mido";
    base::testing::TempFolder dir("clicks");
    std::vector<std::filesystem::path> files;
    for (bool accented : {false, true}) {
        ClickVoice voice;
        sound_click(voice, 0, 0, 0.04, 100, accented, kSoundBeep, kRateHz);
        files.push_back(dir.path / (accented ? "accented.f32" : "plain.f32"));
        // 4800 frames hold the whole beep of 2880 and the silence after it.
        ASSERT_TRUE(testing::write_floats(files.back(), rendered(voice, 4800)));
    }
    // The rate goes first, then the plain file and the accented one. The two results are read back
    // in that same order.
    std::vector<std::filesystem::path> arguments{"48000"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const std::optional<std::string> output = testing::player_check_output("click_peaks.py", arguments);
    ASSERT_TRUE(output);
    std::istringstream lines(*output);
    // Starting from 0 makes output that cannot be parsed fail the pitch checks instead of
    // comparing unset values.
    double plain = 0;
    double accented = 0;
    lines >> plain >> accented;
    EXPECT_NEAR(plain, 1100.0, 2.0);
    EXPECT_NEAR(accented, 1600.0, 2.0);
}

TEST(CountInList, HoldsAtMostItsRoom) {
    CountInList list;
    // Adding past the capacity is refused: the list stays at its size and add returns false,
    // without dropping earlier clicks.
    for (int i = 0; i < 70; ++i) list.add({double(i), 0});
    EXPECT_EQ(list.size(), CountInList::capacity);
    EXPECT_FALSE(list.add({1, 1}));
    list.cut(10);
    EXPECT_EQ(list.size(), 10u);
    // Cutting only shortens; a length above the current size changes nothing.
    list.cut(20);
    EXPECT_EQ(list.size(), 10u);
}

// A hand-made Timeline whose clicks come every `beat` ticks, accented every `per_bar` clicks.
Timeline clicking(std::size_t count, std::uint64_t beat, std::size_t per_bar) {
    // The click at index 0 is accented for any per_bar, which must not be 0 because it is a
    // divisor. A count of 0 gives a Timeline without clicks.
    Timeline timeline;
    timeline.render.ticks_per_quarter = 960;
    for (std::size_t i = 0; i < count; ++i) {
        timeline.clicks.push_back({i * beat, static_cast<std::uint8_t>(i % per_bar == 0)});
    }
    return timeline;
}

TEST(CountIn, BarsBeforeAStart) {
    const TimelinePair pair = build_timeline(1, SongBuilder().bars(3, 12).build());  // 3/4
    CountInList list;
    // A 3/4 bar is 2880 ticks, so two bars before 5760 begin at 0. The return value is the tick
    // where counting starts, and the first click of each bar of three carries the accent.
    EXPECT_EQ(fill_count_in(list, &pair.main, 5760, 2), 0.0);
    std::vector<CountInClick> expected;
    for (int i = 0; i < 6; ++i) expected.push_back({960.0 * i, static_cast<std::uint8_t>(i % 3 == 0)});
    EXPECT_EQ(std::vector<CountInClick>(list.clicks().begin(), list.clicks().end()), expected);

    // 8 bars of 16 clicks ask for 128: only 64 are made, and the count-in starts 64 clicks early.
    const Timeline sixteenths = clicking(64, 240, 16);
    CountInList full;
    // The 64 clicks kept are those nearest the start: 64 × 240 = 15360 ticks, beginning at 4640.
    // That is four whole bars of 16, so clicks 0 and 16 are still bar starts with an accent.
    EXPECT_EQ(fill_count_in(full, &sixteenths, 20000, 8), 20000 - 64 * 240.0);
    EXPECT_EQ(full.size(), 64u);
    EXPECT_EQ(full[0].accent, 1);
    EXPECT_EQ(full[16].accent, 1);

    CountInList none;
    // With no bars to count, the start tick comes back unchanged and the list stays empty.
    EXPECT_EQ(fill_count_in(none, &pair.main, 960, 0), 960.0);
    EXPECT_EQ(none.size(), 0u);
}

TEST(CountIn, BeatGrid) {
    const TimelinePair three_four = build_timeline(1, SongBuilder().bars(2, 12).build());
    const Timeline no_clicks = clicking(0, 240, 4);
    const Timeline one_click = clicking(1, 240, 4);
    const Timeline unaccented = [] {
        Timeline t = clicking(5, 480, 100);
        // The helper accents index 0, the only accent among these five clicks; clearing it leaves
        // a Timeline with no bar start marked.
        t.clicks[0].accent = 0;
        return t;
    }();
    struct Case {
        const char* name;
        const Timeline* timeline;
        double tick;
        std::uint32_t beats;
        double beat_ticks;
    };
    // Ticks outside the clicks take the nearest bar's grid. Where no spacing can be measured, the
    // result is one beat of 960 ticks, even for the Timelines built with a beat of 240. In the
    // last case all five clicks count as one bar, 480 ticks apart.
    const Case cases[] = {
        {"inside a 3/4 bar", &three_four.main, 1500, 3, 960},
        {"before the first click", &three_four.main, -10, 3, 960},
        {"past the last click", &three_four.main, 99999, 3, 960},
        {"no Timeline", nullptr, 0, 1, 960},
        {"no clicks", &no_clicks, 0, 1, 960},
        {"no click after the bar start", &one_click, 500, 1, 960},
        {"no accent: the first click starts the bar", &unaccented, 1000, 5, 480},
    };
    for (const Case& c : cases) {
        const BeatGrid grid = beat_grid_at(c.timeline, c.tick);
        EXPECT_EQ(grid.beats, c.beats) << c.name;
        EXPECT_EQ(grid.beat_ticks, c.beat_ticks) << c.name;
    }
}

TEST(CountIn, LaunchCountIns) {
    const TimelinePair pair = build_timeline(1, SongBuilder().bars(4, 16).build());  // 4/4
    CountInList list;
    // The memory carries the last request from call to call, so the steps below build on each
    // other and cannot be reordered.
    LaunchCountInMemory memory;
    // One bar at a bar start: four clicks, the launch a bar later.
    EXPECT_EQ(queue_launch_count_in(list, memory, &pair.main, 3840, 1), 7680.0);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], (CountInClick{3840, 1}));
    EXPECT_EQ(list[3], (CountInClick{3840 + 3 * 960.0, 0}));
    // The same tick with no more bars adds nothing.
    EXPECT_EQ(queue_launch_count_in(list, memory, &pair.main, 3840 + 1e-7, 1), 7680.0 + 1e-7);
    EXPECT_EQ(list.size(), 4u);
    // The same tick with more bars adds only the missing bar.
    EXPECT_EQ(queue_launch_count_in(list, memory, &pair.main, 3840, 2), 11520.0);
    // Two bars from 3840 end at 11520. The first bar is already queued, so only the four clicks
    // from 7680 on are added.
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(list[4], (CountInClick{7680, 1}));
    // Asking for fewer bars brings the launch forward to 7680 but does not take queued clicks out.
    EXPECT_EQ(queue_launch_count_in(list, memory, &pair.main, 3840, 1), 7680.0);
    EXPECT_EQ(list.size(), 8u);
    // Another tick: the clicks are added after the unsounded ones.
    list.cursor = 3;
    // With the cursor at 3, five clicks have yet to sound, so the list must not be cleared. The
    // new bar is appended after all eight, even though clicks from 7680 on are already there for
    // the earlier request.
    EXPECT_EQ(queue_launch_count_in(list, memory, &pair.main, 7680, 1), 11520.0);
    EXPECT_EQ(list.size(), 12u);
    // Once every click has sounded the list starts over.
    list.cursor = list.size();
    // With the cursor at the end nothing is waiting, so the old entries are dropped and the cursor
    // returns to 0. This keeps repeated launches from filling the list's fixed room.
    EXPECT_EQ(queue_launch_count_in(list, memory, &pair.main, 11520, 1), 15360.0);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list.cursor, 0u);
    EXPECT_EQ(list[0].tick, 11520.0);
}

}  // namespace
}  // namespace ortle::audio
