// The memory an arrangement's audio needs: each take file once, unmuted clips only, at least one
// channel, four bytes a sample.

#include <gtest/gtest.h>

#include <limits>

#include "ortle/project/audio/audio_memory.hpp"

namespace ortle::project {
namespace {

Take take(std::string id, std::string file, double length, std::uint16_t channels) {
    Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.length = length;
    t.channels = channels;
    return t;
}

AudioClip clip_of(std::string take, bool muted = false) {
    AudioClip c;
    c.take = std::move(take);
    c.muted = muted;
    return c;
}

TEST(AudioMemory, CountsEachTakeFileOnceForTheClipsThatPlay) {
    AudioTrack guitar;
    guitar.takes = {take("take-1", "a.wav", 1.0, 2), take("take-2", "b.wav", 2.0, 0), take("take-3", "c.wav", 3.0, 1)};
    guitar.clips = {clip_of("take-1"), clip_of("take-1"), clip_of("take-2"), clip_of("take-3", true),
                    clip_of("take-9")};
    AudioTrack copy;  // another track playing the same file
    copy.takes = {take("take-4", "a.wav", 1.0, 2)};
    copy.clips = {clip_of("take-4")};
    Arrangement arrangement;
    arrangement.audio_tracks = {guitar, copy};
    // 48000 stereo frames and 96000 frames of a take without a channel count (mono).
    EXPECT_EQ(audio_memory_bytes(arrangement, 48000), 48000u * 2 * 4 + 96000u * 4);
    EXPECT_EQ(audio_memory_bytes(arrangement, 0), 0u);
    arrangement.audio_tracks[0].takes[0].length = 0.5000104;  // rounded to whole frames
    EXPECT_EQ(audio_memory_bytes(arrangement, 48000), 24000u * 2 * 4 + 96000u * 4);
}

TEST(AudioMemory, LengthsThatAreNoNumbersCountNothingAndHugeOnesSaturate) {
    Arrangement arrangement;
    arrangement.audio_tracks.resize(1);
    arrangement.audio_tracks[0].takes = {take("take-1", "a.wav", std::numeric_limits<double>::quiet_NaN(), 1),
                                         take("take-2", "b.wav", -4.0, 1)};
    arrangement.audio_tracks[0].clips = {clip_of("take-1"), clip_of("take-2")};
    EXPECT_EQ(audio_memory_bytes(arrangement, 48000), 0u);
    arrangement.audio_tracks[0].takes[1].length = 1e300;
    EXPECT_EQ(audio_memory_bytes(arrangement, 48000), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace ortle::project
