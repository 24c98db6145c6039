// Track groups under random runs of adds, member updates and removals with known and unknown ids:
// every track is a member of at most one group, no group lists a member twice, and a refused
// change names the first unknown track (or the group) as the commands' sentences do.
#include "ortle/project/mixing/track_groups.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace ortle::project {
namespace {

// Gives the ids "t-1", "t-2" and "t-3" (index plus one) and leaves each other member at its
// default.
std::vector<TrackSetup> setups() {
    std::vector<TrackSetup> out(3);
    for (std::size_t i = 0; i < out.size(); ++i) out[i].id = "t-" + std::to_string(i + 1);
    return out;
}

Arrangement arrangement() {
    Arrangement a;
    a.audio_tracks.resize(2);
    a.audio_tracks[0].id = "a-1";
    a.audio_tracks[1].id = "a-2";
    a.midi_tracks.resize(1);
    a.midi_tracks[0].id = "m-1";
    return a;
}

TEST(TrackGroups, EveryTrackIsInAtMostOneGroup) {
    const std::vector<TrackSetup> tabs = setups();
    const std::vector<std::string> ids{"t-1", "t-2", "t-3", "a-1", "a-2", "m-1", "nobody"};
    const std::vector<std::string> groups{"g-1", "g-2", "g-3", "g-4", "x"};
    // The fixed seed makes a failing run repeat with the same standard library;
    // uniform_int_distribution may draw differently on another.
    std::mt19937 rng(67);
    // The upper bound is inclusive, hence size() - 1, so the list must not be empty. The generator
    // is captured by reference, so each draw moves the shared sequence on.
    auto pick = [&](const std::vector<std::string>& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    for (int run = 0; run < 50; ++run) {
        Arrangement a = arrangement();
        for (int step = 0; step < 40; ++step) {
            std::vector<std::string> members;
            // Ids are drawn with repeats, so a list such as t-1, a-2, t-1 is a normal input that
            // must be stored with t-1 once.
            const int n = std::uniform_int_distribution<int>(0, 5)(rng);
            for (int i = 0; i < n; ++i) members.push_back(pick(ids));
            const Arrangement before = a;
            bool unknown = false;
            for (const std::string& m : members) unknown = unknown || m == "nobody";
            bool refused = false;
            switch (rng() % 3) {
                case 0: {
                    auto added = new_track_group(a, "", members, tabs);
                    // An empty or repeating member list is accepted; "nobody" is the one reason
                    // for a new group to be refused.
                    EXPECT_EQ(added.has_value(), !unknown);
                    refused = !added;
                    break;
                }
                case 1: {
                    GroupPatch patch;
                    patch.members = members;
                    const std::string g = pick(groups);
                    auto changed = apply_group_patch(a, g, patch, tabs);
                    // The unknown member is named even when the group is unknown too. With known
                    // members the patch may still be refused, because the drawn group need not
                    // exist, so that outcome is left open.
                    if (unknown) {
                        ASSERT_FALSE(changed);
                        EXPECT_EQ(changed.error(), "No track nobody.");
                    }
                    refused = !changed;
                    break;
                }
                default:
                    refused = !remove_track_group(a, pick(groups));
                    break;
            }
            if (refused) a = before;  // the commands drop a refused working copy
            // Counting over all groups together catches both faults: a track in two groups and a
            // track twice in one group each give 2.
            std::map<std::string, int> seen;
            for (const TrackGroup& g : a.groups)
                for (const std::string& m : g.members) ++seen[m];
            for (const auto& [member, count] : seen) ASSERT_EQ(count, 1) << member << " in run " << run;
        }
    }
}

TEST(TrackGroups, LinkedChangesFollowTheFlags) {
    Arrangement a = arrangement();
    TrackGroup g;
    g.id = "g-1";
    g.members = {"a-2", "t-1", "a-1", "m-1"};
    g.link_volume = true;
    g.link_solo = true;
    a.groups = {g};
    // Volume and solo are linked but mute is not, and solo has no value here, so the gain of -6 is
    // all that the other members may receive.
    const MixChange change{.mute = true, .solo = std::nullopt, .gain_change_db = -6.0f};
    const auto reached = linked_mix_changes(a, "a-1", change);
    ASSERT_EQ(reached.size(), 4u);
    // The track that was changed comes first with its whole change, mute included, although it
    // stands third in the member list.
    EXPECT_EQ(reached[0], (std::pair<std::string, MixChange>{"a-1", change}));
    for (std::size_t i = 1; i < reached.size(); ++i) {
        EXPECT_EQ(reached[i].second, (MixChange{.mute = std::nullopt, .solo = std::nullopt, .gain_change_db = -6.0f}));
    }
    // The others follow in member order with a-1 left out: a-2, t-1, m-1.
    EXPECT_EQ(reached[1].first, "a-2");
    EXPECT_EQ(reached[3].first, "m-1");
    EXPECT_EQ(linked_mix_changes(a, "a-1", MixChange{.mute = true}).size(), 1u) << "mute is not linked";
    EXPECT_EQ(linked_mix_changes(a, "t-9", change).size(), 1u) << "no group";
}

}  // namespace
}  // namespace ortle::project
