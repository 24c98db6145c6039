// Rendered audio made into takes: equal channels folded to mono, safe names with "(2)" on a
// clash, the take and its clip, and the refusals.

#include "ortle/audio/wav/rendered_take.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "file_bytes.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

// An arrangement with one audio track, a-1, without takes or clips. The name matters because the
// take's file is named after it.
project::Arrangement with_track(const std::string& name) {
    project::Arrangement arrangement;
    project::AudioTrack track;
    track.id = "a-1";
    track.name = name;
    arrangement.audio_tracks.push_back(track);
    return arrangement;
}

// The fold to mono is decided over the whole buffer: one differing pair keeps both channels in the
// file. The file, the take's channel count and the take's length have to agree afterwards.
TEST(RenderedTake, EqualChannelsFoldToOneChannel) {
    // NaN compares unequal even to itself, so a pair of NaNs counts as differing and the file
    // stays stereo.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        std::vector<float> samples;
        std::uint16_t channels;
        std::uint16_t file_channels;
    } cases[] = {
        {"every left equals its right", {0.5f, 0.5f, -0.25f, -0.25f}, 2, 1},
        {"one pair differs", {0.5f, 0.5f, -0.25f, 0.25f}, 2, 2},
        {"a NaN pair is never equal", {nan, nan, 0.1f, 0.1f}, 2, 2},
        {"one channel stays one", {0.5f, 0.5f, 0.125f}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        base::testing::TempFolder temp("rendered_take");
        project::Arrangement arrangement = with_track("Gtr");
        // The pattern first, then 0.1 s of equal pairs (a clip must last at least 1 ms).
        std::vector<float> samples = c.samples;
        // The padding is equal within each pair, so the pattern alone decides whether the channels
        // fold. It adds 4800 frames for either channel count.
        samples.resize(c.samples.size() + 4800 * c.channels, 0.125f);
        auto take = write_take_wav(arrangement, "a-1", samples, c.channels, 48000, 0.0, temp.path / "media", true);
        ASSERT_TRUE(take) << take.error();
        // Read back from disk, so the channel count comes from what was written and not from the
        // take's own fields.
        auto audio = read_take_audio((temp.path / "media" / "Gtr.wav").string());
        ASSERT_TRUE(audio) << audio.error();
        EXPECT_EQ(audio->channels, c.file_channels);
        EXPECT_EQ(audio->sample_rate, 48000u);
        const project::Take& t = arrangement.audio_tracks[0].takes.at(0);
        EXPECT_EQ(t.id, *take);
        EXPECT_EQ(t.channels, c.file_channels);
        // The length counts frames of the input, whether or not the channels fold: the stereo
        // patterns give (4 + 9600) / 2 = 4802 frames, the mono one 4803.
        EXPECT_DOUBLE_EQ(t.length, static_cast<double>(samples.size() / c.channels) / 48000.0);
        // The last argument of write_take_wav ends up as the take's ai flag; the next test passes
        // false and expects it unset.
        EXPECT_TRUE(t.ai);
        EXPECT_TRUE(std::holds_alternative<project::BouncedTake>(t.source));
    }
}

TEST(RenderedTake, SafeNamesAndOneClipOverTheTake) {
    base::testing::TempFolder temp("rendered_take");
    const auto media = temp.path / "media";
    // The colon and the slash cannot stay in a file name: each becomes an underscore, while the
    // space is kept.
    project::Arrangement arrangement = with_track("Lead: Gtr/1");
    const std::vector<float> samples(4800 * 2, 0.25f);
    auto first = write_take_wav(arrangement, "a-1", samples, 2, 48000, 0.0, media, false);
    ASSERT_TRUE(first) << first.error();
    // The same track, samples and start again: the name is already taken in the media folder, so
    // this take gets another file instead of overwriting the first.
    auto second = write_take_wav(arrangement, "a-1", samples, 2, 48000, 0.0, media, false);
    ASSERT_TRUE(second) << second.error();
    const project::AudioTrack& track = arrangement.audio_tracks[0];
    ASSERT_EQ(track.takes.size(), 2u);
    EXPECT_EQ(track.takes[0].file, "Lead_ Gtr_1.wav");
    EXPECT_EQ(track.takes[1].file, "Lead_ Gtr_1 (2).wav");
    EXPECT_FALSE(track.takes[1].ai);
    EXPECT_TRUE(std::filesystem::exists(media / "Lead_ Gtr_1 (2).wav"));
    // The second take's clip lies over the first's, whole: only it is left.
    ASSERT_EQ(track.clips.size(), 1u);
    EXPECT_EQ(track.clips[0].take, *second);
    EXPECT_EQ(track.clips[0].start, 0.0);
    EXPECT_DOUBLE_EQ(track.clips[0].length, 0.1);
    // The file: the 58-byte float header, then 4800 mono float samples.
    EXPECT_EQ(base::testing::read_file_bytes(media / "Lead_ Gtr_1.wav").size(), 58u + 4800u * 4u);
}

// Each refusal returns a sentence for the user and leaves the track without a take.
TEST(RenderedTake, Refusals) {
    base::testing::TempFolder temp("rendered_take");
    // A plain file at this path makes it impossible to create a folder below it, which is what the
    // last case asks for.
    ASSERT_TRUE(base::testing::write_file_bytes(temp.path / "file", std::vector<std::uint8_t>{1}));
    const std::vector<float> some{0.5f, 0.5f};
    const struct {
        const char* what;
        std::vector<float> samples;
        std::string track;
        std::filesystem::path media;
        std::string sentence;  // the start of it
    } cases[] = {
        {"no samples", {}, "a-1", temp.path / "m", "Nothing to bounce."},
        {"no such track", some, "a-9", temp.path / "m", "No audio track a-9."},
        {"a file where the folder goes", some, "a-1", temp.path / "file" / "m",
         "Could not create " + (temp.path / "file" / "m").string() + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project::Arrangement arrangement = with_track("Gtr");
        auto take = write_take_wav(arrangement, c.track, c.samples, 2, 48000, 0.0, c.media, false);
        ASSERT_FALSE(take);
        // rfind from position 0 finds the sentence only at the very start, so it works as a
        // "starts with". The system's own error text follows the colon and differs between
        // platforms.
        EXPECT_EQ(take.error().rfind(c.sentence, 0), 0u) << take.error();
        EXPECT_TRUE(arrangement.audio_tracks[0].takes.empty());
    }
}

// A range comps exactly that stretch, so a clip starting where it ends keeps its start and
// fades; a take whose comp is refused loses its file again.
TEST(RenderedTake, CompOverTheRangeGivenAndNoFileLeftOnARefusal) {
    base::testing::TempFolder temp("rendered_take_range");
    project::Arrangement arrangement = with_track("Gtr");
    project::AudioTrack& track = arrangement.audio_tracks[0];
    project::Take old;
    old.id = "take-1";
    old.file = "old.wav";
    old.length = 10;
    old.sample_rate = 1000;
    track.takes = {old};
    project::AudioClip next;
    next.id = "clip-1";
    next.take = "take-1";
    // The neighbour starts exactly where the range ends, so a clip even one frame too long would
    // cut into it.
    next.start = 1.0;
    next.length = 1.0;
    track.clips = {next};
    // 1.0005 s of audio from 0: one frame past the range [0, 1].
    const std::vector<float> samples(2001, 0.25f);
    // Without the range the clip would last 2001 / 2000 = 1.0005 s and overlap the neighbour by
    // 0.5 ms.
    auto take = write_take_wav(arrangement, "a-1", samples, 1, 2000, 0.0, temp.path, false, project::TimeRange{0.0, 1.0});
    ASSERT_TRUE(take) << take.error();
    // The new clip comes first, as the clips are in start order, and the neighbour second.
    ASSERT_EQ(arrangement.audio_tracks[0].clips.size(), 2u);
    // Compares the whole clip, so a changed start, offset or fade would show as well as a changed
    // length.
    EXPECT_EQ(arrangement.audio_tracks[0].clips[1], next) << "the neighbour is not cut";
    EXPECT_DOUBLE_EQ(arrangement.audio_tracks[0].clips[0].length, 1.0);

    project::Arrangement refused = with_track("Bass");
    // The take ends at 1.0005 s, so a range from 50 to 60 s has no audio to comp.
    auto outside = write_take_wav(refused, "a-1", samples, 1, 2000, 0.0, temp.path, false, project::TimeRange{50.0, 60.0});
    ASSERT_FALSE(outside);
    EXPECT_EQ(outside.error(), "That range is outside the take.");
    // The file and the take have to go together: a leftover file would also push the next "Bass"
    // take to a "(2)" name.
    EXPECT_FALSE(std::filesystem::exists(temp.path / "Bass.wav"));
    EXPECT_TRUE(refused.audio_tracks[0].takes.empty());
}

}  // namespace
}  // namespace ortle::audio
