// The audio under one clip folded to mono, and a clip's tempo: the frame range rounded and held
// inside the file, the mean of the channels, the look-ups and their sentences, and the tempo of a
// clip over the middle of a sox click track against aubio's on the same stretch cut by sox.

#include "ortle/audio/record/clip_mono.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <vector>

#include "ortle/audio/dsp/file_tempo.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "programs.hpp"
#include "temp_folder.hpp"
#include "test_wav.hpp"

namespace ortle::audio {
namespace {

namespace bt = base::testing;
using testing::write_float_wav;
namespace fs = std::filesystem;

project::AudioTrack track_with(const std::string& id, const std::string& file, project::AudioClip clip) {
    project::AudioTrack track;
    track.id = id;
    track.name = "Gtr " + id;
    project::Take take;
    take.id = "take-1";
    take.file = file;
    track.takes.push_back(take);
    clip.take = "take-1";
    track.clips.push_back(clip);
    return track;
}

project::AudioClip mono_clip(double offset, double length) {
    project::AudioClip c;
    c.id = "clip-1";
    c.start = 2.0;
    c.offset = offset;
    c.length = length;
    c.reversed = true;
    return c;
}

TEST(ClipMonoAudio, FrameRangeAndChannelMean) {
    bt::TempFolder temp("clip_mono");
    // Ten stereo frames at 10 Hz: left 2i, right 0 (a mean of i), so each sample names its frame.
    std::vector<float> samples;
    for (int i = 0; i < 10; ++i) {
        samples.push_back(2.0f * static_cast<float>(i));
        samples.push_back(0.0f);
    }
    write_float_wav(temp.path / "take.wav", 10, 2, samples);
    const double huge = std::numeric_limits<double>::max();
    const struct {
        const char* what;
        double offset, length;
        std::vector<float> frames;
    } cases[] = {
        {"whole frames", 0.2, 0.3, {2, 3, 4}},
        {"halves round away from zero", 0.15, 0.2, {2, 3}},
        {"past the end stops at the file's end", 0.7, 5.0, {7, 8, 9}},
        {"a negative offset starts at the first frame", -0.4, 0.6, {0, 1}},
        {"a length too large for a count saturates", 0.8, huge, {8, 9}},
        {"an offset past the end gives nothing", 3.0, 1.0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<project::AudioTrack> tracks{
            track_with("a-1", "take.wav", mono_clip(c.offset, c.length))};
        auto audio = clip_mono_audio(tracks, "clip-1", temp.path);
        ASSERT_TRUE(audio) << audio.error();
        EXPECT_EQ(audio->samples, c.frames);
        EXPECT_EQ(audio->sample_rate, 10u);
        EXPECT_EQ(audio->start, 2.0);
        EXPECT_TRUE(audio->reversed);
        EXPECT_EQ(audio->track_name, "Gtr a-1");
    }
}

TEST(ClipMonoAudio, Sentences) {
    bt::TempFolder temp("clip_mono");
    write_float_wav(temp.path / "take.wav", 10, 1, std::vector<float>(10, 0.5f));
    project::AudioTrack elsewhere = track_with("a-1", "take.wav", mono_clip(0, 1));
    elsewhere.takes.clear();  // the clip's take is on another track only
    const project::AudioTrack owner = track_with("a-2", "take.wav", mono_clip(0, 1));
    const fs::path missing = temp.path / "gone.wav";
    const struct {
        const char* what;
        std::vector<project::AudioTrack> tracks;
        std::string clip;
        std::string sentence;
    } cases[] = {
        {"no clip of that id", {owner}, "clip-9", "No clip clip-9."},
        {"the first track holding the clip counts",
         {elsewhere, owner},
         "clip-1",
         "That clip's recording is missing."},
        {"a file outside the media folder",
         {track_with("a-1", "../take.wav", mono_clip(0, 1))},
         "clip-1",
         "Gtr a-1: ../take.wav is not a file of the media folder."},
        {"an absolute path",
         {track_with("a-1", "/etc/passwd", mono_clip(0, 1))},
         "clip-1",
         "Gtr a-1: /etc/passwd is not a file of the media folder."},
        {"a missing file",
         {track_with("a-1", "gone.wav", mono_clip(0, 1))},
         "clip-1",
         "Could not read " + missing.string() + ": No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto audio = clip_mono_audio(c.tracks, c.clip, temp.path);
        ASSERT_FALSE(audio);
        EXPECT_EQ(audio.error(), c.sentence);
    }
}

// aubio's beat tracker's tempo: 60 over the median interval between the beats it finds.
std::optional<double> aubio_tempo_bpm(const fs::path& file) {
    const auto aubio = bt::find_program("aubio");
    if (!aubio) return std::nullopt;
    const auto out = bt::program_output(*aubio, {"tempo", file});
    if (!out) return std::nullopt;
    std::istringstream in(*out);
    double bpm = 0.0;
    if (!(in >> bpm)) return std::nullopt;
    return bpm;
}

TEST(ClipTempo, AClipOverTheMiddleOfAClickTrack) {
    const auto sox = bt::find_program("sox");
    if (!sox) GTEST_SKIP() << "sox is not installed";
    bt::TempFolder temp("clip_mono");
    // 24 clicks at 120 BPM (12 s at 44.1 kHz, 22050 samples a beat); the clip plays 3.1 s to 9.1 s
    // of it from 10 s on the timeline.
    const fs::path clicks = temp.path / "clicks.wav";
    ASSERT_EQ(bt::run_program(*sox, {"-V1", "-D", "-r", "44100", "-n", "-c", "1", "-b", "16", clicks, "synth", "882s",
                                     "sine", "1000", "pad", "0", "21168s", "repeat", "23"}),
              0);
    project::AudioClip c = mono_clip(3.1, 6.0);
    c.start = 10.0;
    const std::vector<project::AudioTrack> tracks{track_with("a-1", "clicks.wav", c), track_with("a-2", "x.wav", {})};
    // The clip lies on a-1; asking through a-2 analyses it all the same.
    auto estimate = clip_tempo_op(tracks, "a-2", "clip-1", temp.path);
    ASSERT_TRUE(estimate) << estimate.error();
    EXPECT_NEAR(estimate->bpm, 120.0, 1.0);
    // The first click inside the clip sounds at 3.5 s of the file: 10.4 s on the timeline.
    EXPECT_NEAR(estimate->first_beat, 10.4, 0.02);

    // A clip that starts on a click has its first beat on its start (the onset frames' 10 ms).
    for (const double offset : {3.0, 5.5}) {
        project::AudioClip on = mono_clip(offset, 6.0);
        on.start = 10.0;
        const std::vector<project::AudioTrack> on_click{track_with("a-1", "clicks.wav", on)};
        auto from_start = clip_tempo_op(on_click, "a-1", "clip-1", temp.path);
        ASSERT_TRUE(from_start) << from_start.error();
        EXPECT_NEAR(from_start->bpm, 120.0, 1.0) << offset;
        EXPECT_NEAR(from_start->first_beat, 10.0, 0.02) << offset;
    }

    const fs::path cut = temp.path / "cut.wav";
    ASSERT_EQ(bt::run_program(*sox, {"-V1", "-D", clicks, cut, "trim", "3.1", "6.0"}), 0);
    const auto reference = aubio_tempo_bpm(cut);
    if (!reference) GTEST_SKIP() << "aubio (aubio-tools) is not installed: checked against the clicks only";
    EXPECT_NEAR(estimate->bpm, *reference, 1.0);
}

TEST(ClipTempo, Sentences) {
    bt::TempFolder temp("clip_mono");
    write_float_wav(temp.path / "short.wav", 1000, 1, std::vector<float>(3900, 0.5f));
    write_float_wav(temp.path / "silence.wav", 1000, 1, std::vector<float>(20000, 0.0f));
    const std::vector<project::AudioTrack> short_clip{track_with("a-1", "short.wav", mono_clip(0, 3.9))};
    const std::vector<project::AudioTrack> silent{track_with("a-1", "silence.wav", mono_clip(0, 20))};
    const struct {
        const char* what;
        const std::vector<project::AudioTrack>& tracks;
        std::string track, clip, sentence;
    } cases[] = {
        {"no such track, though the clip exists", short_clip, "a-7", "clip-1", "No audio track a-7."},
        {"no such clip", short_clip, "a-1", "clip-3", "No clip clip-3."},
        {"under 4 seconds", short_clip, "a-1", "clip-1", std::string(kNoSteadyBeat)},
        {"digital silence", silent, "a-1", "clip-1", std::string(kNoSteadyBeat)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto estimate = clip_tempo_op(c.tracks, c.track, c.clip, temp.path);
        ASSERT_FALSE(estimate);
        EXPECT_EQ(estimate.error(), c.sentence);
    }
}

}  // namespace
}  // namespace ortle::audio
