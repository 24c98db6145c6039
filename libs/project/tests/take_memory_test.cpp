/*
 * Checks the byte count that take_memory_bytes gives for whole arrangements, using a table of
 * tracks, a rate and the expected total. The totals follow frames times channels times 4 bytes,
 * where frames are the take's length times the rate passed in. Takes count when an unmuted clip on
 * their own track plays them, and each file counts once.
 */
#include "ortle/project/clips/take_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ortle::project {
namespace {

Take take_file(std::string id, std::string file, double length, std::uint16_t channels = 1) {
    Take t;
    t.id = std::move(id);
    t.file = std::move(file);
    t.length = length;
    t.channels = channels;
    // Fixed for every take, so the cases at rates of 100 and 1000 show that the rate argument sets
    // the frame count, not this field.
    t.sample_rate = 48000;
    return t;
}

AudioClip clip(std::string id, std::string take_id, bool muted = false) {
    AudioClip c;
    c.id = std::move(id);
    // Clips name takes by id, and the lookup stays within the clip's own track.
    c.take = std::move(take_id);
    c.length = 1;
    c.muted = muted;
    return c;
}

AudioTrack track_holding(std::string id, std::vector<Take> takes, std::vector<AudioClip> clips) {
    AudioTrack t;
    t.id = std::move(id);
    t.takes = std::move(takes);
    t.clips = std::move(clips);
    return t;
}

TEST(TakeMemory, AudibleTakesCountedOncePerFile) {
    struct Case {
        const char* name;
        std::vector<AudioTrack> tracks;
        std::uint32_t rate;
        std::uint64_t bytes;
    };
    // Worked totals: 10 s at 48000 in mono is 480000 frames, or 1920000 bytes. The file shared by
    // two tracks is 2 s at 100, so 800 bytes and not 1600. A length of 0.025 s at 100 is 2.5
    // frames, rounded to 3, or 12 bytes. The 1e300 s take must give the largest 64-bit value
    // instead of wrapping.
    const std::vector<Case> cases = {
        {"no tracks", {}, 48000, 0},
        {"two clips of one 10 s mono take, and a muted clip of another",
         {track_holding("a-1", {take_file("take-1", "one.wav", 10), take_file("take-2", "two.wav", 5)},
                {clip("clip-1", "take-1"), clip("clip-2", "take-1"), clip("clip-3", "take-2", true)})},
         48000, 1920000},
        {"a stereo take counts both channels; 0 channels count as 1",
         {track_holding("a-1", {take_file("take-1", "st.wav", 1, 2), take_file("take-2", "none.wav", 1, 0)},
                {clip("clip-1", "take-1"), clip("clip-2", "take-2")})},
         1000, 2 * 4 * 1000 + 1 * 4 * 1000},
        {"a clip whose take is on another track counts nothing",
         {track_holding("a-1", {take_file("take-1", "one.wav", 10)}, {}), track_holding("a-2", {}, {clip("clip-1", "take-1")})}, 48000, 0},
        {"one file played by takes of two tracks counts once",
         {track_holding("a-1", {take_file("take-1", "same.wav", 2)}, {clip("clip-1", "take-1")}),
          track_holding("a-2", {take_file("take-9", "same.wav", 2)}, {clip("clip-2", "take-9")})},
         100, 800},
        {"frames round halves away from zero (2.5 frames make 3)",
         {track_holding("a-1", {take_file("take-1", "x.wav", 0.025)}, {clip("clip-1", "take-1")})}, 100, 12},
        {"a negative or NaN length holds nothing",
         {track_holding("a-1", {take_file("take-1", "neg.wav", -3), take_file("take-2", "nan.wav", std::numeric_limits<double>::quiet_NaN())},
                {clip("clip-1", "take-1"), clip("clip-2", "take-2")})},
         48000, 0},
        {"a length beyond every count saturates",
         {track_holding("a-1", {take_file("take-1", "huge.wav", 1e300, 2)}, {clip("clip-1", "take-1")})}, 48000,
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Arrangement a;
        a.audio_tracks = c.tracks;
        EXPECT_EQ(take_memory_bytes(a, c.rate), c.bytes);
    }
}

}  // namespace
}  // namespace ortle::project
