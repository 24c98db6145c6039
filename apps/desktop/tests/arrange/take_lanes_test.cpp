// The engine's audio lanes built from the arrangement: which clips sound and with what, the
// problems of takes that cannot be loaded, the guide mutes of linked tablature tracks, the
// monitored input, the group's gain, the effect lanes, and the take cache shared and pruned.

#include "arrange/take_lanes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effects/effect_catalog.hpp"
#include "temp_folder.hpp"
#include "test_wav.hpp"

namespace ortle::desktop::take_lanes_test {
namespace {

namespace fs = std::filesystem;
namespace bt = base::testing;

// The length and rate are the same for every take and do not describe the files: both files hold
// one second, and two.wav is written at 24000. The sizes expected below can thus only come from
// what is read from the file.
project::Take take(const std::string& id, const std::string& file) {
    project::Take t;
    t.id = id;
    t.file = file;
    t.length = 10.0;
    t.sample_rate = 48000;
    return t;
}

// The take id is not checked here, so a test can name a take that its track lacks. Times are in
// seconds.
project::AudioClip clip(const std::string& id, const std::string& take_id, double start, double length) {
    project::AudioClip c;
    c.id = id;
    c.take = take_id;
    c.start = start;
    c.length = length;
    return c;
}

// One audio track with two takes on disk, and the state that a build needs. Tests change the
// arrangement and then call build() again.
struct LaneRig {
    LaneRig() {
        // Both files last one second: 48000 mono frames here, and 24000 stereo frames, or 48000
        // interleaved samples, in the next one.
        audio::testing::write_float_wav(temp.path / "one.wav", 48000, 1, std::vector<float>(48000, 0.5f));
        audio::testing::write_float_wav(temp.path / "two.wav", 24000, 2, std::vector<float>(2 * 24000, 0.25f));
        project::AudioTrack track;
        track.id = "a-1";
        track.name = "Gtr";
        track.takes = {take("take-1", "one.wav"), take("take-2", "two.wav")};
        arrangement.audio_tracks.push_back(track);
    }
    // Looks the track up on each call; a reference kept from it would dangle once another audio
    // track is added to the arrangement.
    project::AudioTrack& track() { return arrangement.audio_tracks[0]; }
    // Passes the same cache to every build, so files loaded by one build are there for the next,
    // and pruning can be seen between two calls. 48000 is the engine's rate.
    AudioLanePlan build(std::vector<std::string> armed = {}) {
        return audio_lanes_for_engine(arrangement, tab_ids, temp.path, 48000, cache, armed, catalogue);
    }

    // Declared first, so the folder exists before the constructor body writes into it and outlives
    // the other members.
    bt::TempFolder temp{"take_lanes"};
    project::Arrangement arrangement;
    // Guide mutes name a tablature track by its position in this list, so "t-2" becomes 1.
    std::vector<std::string> tab_ids{"t-1", "t-2"};
    audio::TakeAudioCache cache;
    std::vector<EffectInfo> catalogue = builtin_effect_catalog();
};

TEST(TakeLanes, ClipsThatSound) {
    LaneRig rig;
    project::AudioClip muted = clip("clip-1", "take-1", 0.0, 1.0);
    muted.muted = true;
    project::AudioClip played = clip("clip-2", "take-1", 3.0, 0.5);
    played.offset = 0.5;
    played.gain_db = -6.0f;
    played.fade_in = 0.1;
    played.fade_out = 0.2;
    played.reversed = true;
    // Two clips are to be dropped, one before and one after the other in the list, and the two
    // that remain must keep their order.
    rig.track().clips = {muted, clip("clip-3", "take-9", 1.0, 1.0), played, clip("clip-4", "take-2", 5.0, 1.0)};
    const AudioLanePlan plan = rig.build();
    // A clip whose take is not on the track is dropped without a word; it is not reported as a
    // problem.
    EXPECT_TRUE(plan.problems.empty());
    ASSERT_EQ(plan.lanes.size(), 1u);
    const std::vector<EngineLaneClip>& clips = plan.lanes[0].clips;
    ASSERT_EQ(clips.size(), 2u) << "the muted clip and the clip of a take not on its track are left out";
    const EngineLaneClip& c = clips[0];
    EXPECT_EQ(c.start, 3.0);
    EXPECT_EQ(c.length, 0.5);
    // 0.5 s at the engine's 48000 frames per second is 24000 frames.
    EXPECT_EQ(c.offset_frames, 24000u);
    // -6 dB as a factor is 10^(-6/20), about 0.5012.
    EXPECT_NEAR(c.gain, 0.501f, 0.001f);
    EXPECT_EQ(c.fade_in, 0.1);
    EXPECT_EQ(c.fade_out, 0.2);
    EXPECT_TRUE(c.reversed);
    EXPECT_EQ(c.channels, 1u);
    // The lane carries the whole take, one second, although the clip plays only half a second of
    // it.
    ASSERT_EQ(c.audio->size(), 48000u);
    // The stereo take at half the rate arrives at the engine's rate, interleaved.
    EXPECT_EQ(clips[1].channels, 2u);
    // 24000 frames at 24000 Hz become 48000 frames at the engine's rate, times two channels.
    EXPECT_EQ(clips[1].audio->size(), 2u * 48000u);
    // The lanes hold the cache's own samples; the file only muted clips play stays out of it.
    ASSERT_EQ(rig.cache.size(), 2u);
    EXPECT_EQ(rig.cache.at(rig.temp.path / "one.wav").samples.get(), c.audio.get());

    // Offsets: negative is 0, halves away from zero, too large saturates.
    const struct {
        double offset;
        std::uint64_t frames;
    } offsets[] = {{-1.0, 0}, {0.5 / 48000.0, 1}, {1e300, std::numeric_limits<std::uint64_t>::max()}};
    for (const auto& o : offsets) {
        rig.track().clips = {clip("clip-1", "take-1", 0.0, 1.0)};
        rig.track().clips[0].offset = o.offset;
        const AudioLanePlan p = rig.build();
        ASSERT_EQ(p.lanes[0].clips.size(), 1u);
        EXPECT_EQ(p.lanes[0].clips[0].offset_frames, o.frames) << o.offset;
    }
    // The first build had loaded both files; the later ones play only take-1, so two.wav has to be
    // gone.
    EXPECT_EQ(rig.cache.size(), 1u) << "the cache is pruned to the files played";
}

TEST(TakeLanes, ProblemsLeaveOnlyTheirClipSilent) {
    LaneRig rig;
    rig.track().takes.push_back(take("take-3", "gone.wav"));
    // This path leads out of the media folder and is refused with the name as the take gives it,
    // whereas a missing file is reported with its full path.
    rig.track().takes.push_back(take("take-4", "../one.wav"));
    rig.track().clips = {clip("clip-1", "take-3", 0.0, 1.0), clip("clip-2", "take-4", 1.0, 1.0),
                         clip("clip-3", "take-1", 2.0, 1.0)};
    const AudioLanePlan plan = rig.build();
    // Problems come in clip order, with the track's name in front.
    const std::vector<std::string> problems{
        "Gtr: " + (rig.temp.path / "gone.wav").string() + ": No such file or directory (os error 2)",
        "Gtr: ../one.wav is not a file of the media folder."};
    EXPECT_EQ(plan.problems, problems);
    ASSERT_EQ(plan.lanes[0].clips.size(), 1u);
    EXPECT_EQ(plan.lanes[0].clips[0].start, 2.0);
}

// Each case has the same two clips, from 1 to 3 s and from 5 to 6 s, and links the track to a
// tablature track or to none.
TEST(TakeLanes, GuideMutes) {
    const double inf = std::numeric_limits<double>::infinity();
    using Ranges = std::vector<std::pair<double, double>>;
    const struct {
        const char* what;
        std::optional<std::string> linked;
        project::Guide guide;
        bool muted_clips;
        // Muted clips make no sound to duck under, so they give no ranges; a permanent mute does
        // not look at the clips and runs from minus to plus infinity.
        std::optional<Ranges> ranges;  // none: no guide mute
    } cases[] = {
        {"under the clips", "t-2", project::Guide::MuteUnderClips, false, Ranges{{1, 3}, {5, 6}}},
        {"all clips muted", "t-2", project::Guide::MuteUnderClips, true, std::nullopt},
        {"always mute", "t-2", project::Guide::AlwaysMute, true, Ranges{{-inf, inf}}},
        {"always play", "t-2", project::Guide::AlwaysPlay, false, std::nullopt},
        {"a linked track that is no tab track", "t-7", project::Guide::MuteUnderClips, false, std::nullopt},
        {"not linked", std::nullopt, project::Guide::AlwaysMute, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LaneRig rig;
        rig.track().linked_track = c.linked;
        rig.track().guide = c.guide;
        rig.track().clips = {clip("clip-1", "take-1", 1.0, 2.0), clip("clip-2", "take-1", 5.0, 1.0)};
        for (auto& cl : rig.track().clips) cl.muted = c.muted_clips;
        const AudioLanePlan plan = rig.build();
        if (!c.ranges) {
            EXPECT_TRUE(plan.guide_mutes.empty());
            continue;
        }
        ASSERT_EQ(plan.guide_mutes.size(), 1u);
        EXPECT_EQ(plan.guide_mutes[0].tab_track, 1u);
        EXPECT_EQ(plan.guide_mutes[0].ranges, *c.ranges);
    }
}

// First the rule for hearing the input: Auto needs the track to be armed, On does not, Off wins
// over arming, and without an input there is nothing to monitor. Then the gains and automation of
// one busy track.
TEST(TakeLanes, InputMixAndAutomation) {
    const struct {
        const char* what;
        project::Monitor monitor;
        bool armed;
        bool has_input;
        std::optional<std::uint16_t> input;
    } monitors[] = {
        {"auto and armed", project::Monitor::Auto, true, true, 3},
        {"auto, not armed", project::Monitor::Auto, false, true, std::nullopt},
        {"on", project::Monitor::On, false, true, 3},
        {"off and armed", project::Monitor::Off, true, true, std::nullopt},
        {"no input", project::Monitor::On, true, false, std::nullopt},
    };
    for (const auto& m : monitors) {
        SCOPED_TRACE(m.what);
        LaneRig rig;
        rig.track().monitor = m.monitor;
        if (m.has_input) rig.track().input = project::AudioInput{std::nullopt, 3};
        const AudioLanePlan plan = rig.build(m.armed ? std::vector<std::string>{"a-1"} : std::vector<std::string>{});
        EXPECT_EQ(plan.lanes[0].input, m.input);
    }

    LaneRig rig;
    project::TrackGroup group;
    group.id = "g-1";
    group.members = {"a-1"};
    group.gain_db = 3.0f;
    rig.arrangement.groups.push_back(group);
    rig.track().mix.gain_db = -3.0f;
    rig.track().mix.pan = -0.5f;
    // The flag at the end of a point becomes 1 or 0 in the ramp point that the lane gets.
    rig.track().automation = {{0.5, "gain", -6.0f, true}, {1.0, "pan", 0.25f, false}};
    project::EffectSpec boost;
    boost.id = "fx-1";
    boost.kind = "drive.boost";
    boost.params = {{"gain", 6.0f}};
    project::EffectSpec plugin;
    plugin.id = "fx-2";
    plugin.kind = "plugin";
    rig.track().effects = {boost, plugin};
    // The points of fx-1's gain are given with 2.0 s before 1.0 s and must come out in time order.
    rig.track().fx_automation = {{2.0, "fx-1", "gain", 9.0f, false},  {1.0, "fx-1", "gain", 3.0f, true},
                                 {1.0, "mix", "gain", 0.0f, false},   {1.0, "fx-9", "gain", 1.0f, false},
                                 {1.5, "fx-1", "push", 0.75f, false}, {1.0, "fx-2", "7", 0.5f, false}};
    const AudioLanePlan plan = rig.build();
    const EngineAudioLane& lane = plan.lanes[0];
    EXPECT_FLOAT_EQ(lane.gain, 1.0f) << "-3 dB in a group at +3 dB";
    EXPECT_EQ(lane.pan, -0.5f);
    ASSERT_EQ(lane.gain_points.size(), 1u);
    // The group's +3 dB is added to the automation too: -6 dB becomes -3 dB. The pan point below
    // passes unchanged.
    EXPECT_EQ(lane.gain_points[0], (audio::RampPoint{0.5, -3.0f, 1}));
    ASSERT_EQ(lane.pan_points.size(), 1u);
    EXPECT_EQ(lane.pan_points[0], (audio::RampPoint{1.0, 0.25f, 0}));

    ASSERT_EQ(lane.effect_lanes.size(), 3u) << "no lane for mix points or effects not in the chain";
    const EffectAutomationLane& gain = lane.effect_lanes[0];
    EXPECT_EQ(gain.param, "gain");
    EXPECT_EQ(gain.effect_index, 0u);
    EXPECT_EQ(gain.value, 6.0f) << "the effect's own setting";
    EXPECT_EQ(gain.points, (std::vector<audio::RampPoint>{{1.0, 3.0f, 1}, {2.0, 9.0f, 0}}));
    EXPECT_EQ(lane.effect_lanes[1].param, "push");
    EXPECT_EQ(lane.effect_lanes[1].value, 0.5f) << "the catalogue's default";
    // The index is the effect's place in the chain, where the plug-in comes second.
    EXPECT_EQ(lane.effect_lanes[2].effect_index, 1u);
    EXPECT_EQ(lane.effect_lanes[2].value, std::nullopt) << "a plug-in's parameter has no set value";
}

TEST(TakeLanes, SlotClipsKeepTheirTakesInTheCache) {
    LaneRig rig;
    rig.track().clips = {clip("clip-1", "take-1", 0.0, 1.0), clip("clip-2", "take-2", 1.0, 1.0)};
    (void)rig.build();
    // Makes sure that both files were cached, so that the size of 1 below really shows one being
    // dropped.
    ASSERT_EQ(rig.cache.size(), 2u);
    project::SlotClip slot;
    slot.id = "sc-1";
    project::AudioContent content;
    content.take = "take-2";
    slot.content = content;
    project::TrackSlots slots;
    slots.track = "a-1";
    slots.clips = {slot};
    rig.arrangement.session.tracks.push_back(slots);
    // With no clips left on the timeline, only the session slot still refers to a take.
    rig.track().clips.clear();
    (void)rig.build();
    ASSERT_EQ(rig.cache.size(), 1u);
    // The cache is keyed by full path. one.wav is pruned, and two.wav stays because the slot's
    // content names take-2.
    EXPECT_EQ(rig.cache.begin()->first, rig.temp.path / "two.wav");
}

}  // namespace
}  // namespace ortle::desktop::take_lanes_test
