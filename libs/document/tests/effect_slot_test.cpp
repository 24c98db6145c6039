// The effect slot of an audio track that the effect parameter and bypass commands name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ortle/document/effect_slot.hpp"

using namespace ortle;
using namespace ortle::document;

TEST(EffectSlot, FirstAudioTrackWithTheIdAndItsSlot) {
    std::vector<project::AudioTrack> tracks(3);
    tracks[0].id = "a-1";
    tracks[0].effects.resize(2);
    tracks[1].id = "a-2";
    tracks[2].id = "a-2";  // a second track with the same id is never looked at
    tracks[2].effects.resize(4);
    struct Case {
        std::string track;
        std::size_t slot;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"a-1", 0, "0"},         {"a-1", 1, "0"},          {"a-1", 2, "No such effect."},
        {"a-2", 0, "No such effect."}, {"a-3", 0, "No audio track a-3."}, {"A-1", 0, "No audio track A-1."},
        {"", 0, "No audio track ."},
    };
    for (const Case& c : cases) {
        auto found = find_audio_track_slot(tracks, c.track, c.slot);
        EXPECT_EQ(found ? std::to_string(*found) : found.error(), c.result) << c.track << " " << c.slot;
    }
}
