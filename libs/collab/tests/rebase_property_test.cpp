#include <gtest/gtest.h>

#include "ortle/collab/rebase.hpp"
#include "ortle/core/edit/apply.hpp"
#include "song_builder.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace ortle;
using namespace ortle::collab;
using core::Edit;
namespace ct = ortle::core::testing;

namespace {

// Every space of a test song carries its own marker: string 0 holds the space + 1 as a fret,
// string 1 the track + 1, so that after any edits the original place of a cell can be read back.
constexpr std::uint32_t kSpaces = 32;

core::Song marked_song(std::size_t tracks) {
    ct::SongBuilder b;
    b.bars(2, 16);
    for (std::size_t t = 0; t < tracks; ++t) b.guitar();
    for (std::size_t t = 0; t < tracks; ++t) {
        b.track_at(t).volume = static_cast<std::uint8_t>(10 + t);
        for (std::uint32_t s = 0; s < kSpaces; ++s) {
            b.fret(t, s, 0, static_cast<std::uint8_t>(s + 1));
            b.fret(t, s, 1, static_cast<std::uint8_t>(t + 1));
        }
    }
    return b.build();
}

using Place = std::pair<std::uint64_t, std::uint64_t>;  // (track, space)

// Where each original (track, space) is now.
std::map<Place, Place> marker_places(const core::Song& song) {
    std::map<Place, Place> out;
    for (std::size_t t = 0; t < song.tracks.size(); ++t) {
        for (std::uint32_t s = 0; s < song.tracks[t].space_count; ++s) {
            const core::NoteValue space_cell = ct::cell_at(song.tracks[t], s, 0);
            const core::NoteValue track_cell = ct::cell_at(song.tracks[t], s, 1);
            const auto* space = std::get_if<core::NoteValue::Fret>(&space_cell.value);
            const auto* track = std::get_if<core::NoteValue::Fret>(&track_cell.value);
            if (space && track) out[{std::uint64_t(track->fret - 1), std::uint64_t(space->fret - 1)}] = {t, s};
        }
    }
    return out;
}

// Track identities: the volume of an original track, the string count of a new one.
std::vector<std::pair<int, int>> track_order(const core::Song& song) {
    std::vector<std::pair<int, int>> out;
    for (const core::SongTrack& t : song.tracks) out.emplace_back(t.strings, t.volume);
    return out;
}

AnchoredList plain(const std::vector<Edit>& edits) {
    AnchoredList out;
    for (const Edit& e : edits) out.push_back({e, std::nullopt, std::nullopt});
    return out;
}

// Applies every edit in order; false at the first refusal.
bool apply_all(core::Song& song, const AnchoredList& edits) {
    for (const AnchoredEdit& e : edits)
        if (!core::apply_edit_to_song(song, e.edit)) return false;
    return true;
}

std::string describe(const AnchoredList& edits) {
    std::string out;
    for (const AnchoredEdit& e : edits) out += core::debug_text(e.edit) + "; ";
    return out;
}

class Gen {
public:
    explicit Gen(std::uint32_t seed) : rng_(seed) {}
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 1; }

    std::vector<std::uint64_t> some_tracks(std::size_t count) {
        std::vector<std::uint64_t> out;
        for (std::uint64_t t = 0; t < count; ++t)
            if (coin()) out.push_back(t);
        if (out.empty()) out.push_back(below(count));
        return out;
    }

    // A track edit on a song of `count` tracks; `strings` marks the kind of a new track.
    Edit track_edit(std::size_t count, std::uint8_t strings) {
        switch (below(4)) {
            case 0: return Edit::AddTrack{core::InstrumentKind::Bass{strings}, below(count)};
            case 1: return Edit::AddTrack{core::InstrumentKind::Bass{strings}, std::nullopt};
            case 2: return Edit::DeleteTrack{below(count)};
            default: return Edit::MoveTrack{below(count), below(count)};
        }
    }

    // A remote edit that moves spaces or tracks but writes no cell.
    Edit moving_edit(const core::Song& song) {
        const std::size_t count = song.tracks.size();
        const std::uint64_t len = song.tracks.empty() ? 0 : song.tracks[0].space_count;
        switch (below(5)) {
            case 0: return Edit::InsertSpaces{some_tracks(count), below(len + 1), 1 + below(4)};
            case 1: {
                const std::uint64_t at = below(len);
                return Edit::DeleteSpaces{some_tracks(count), at, 1 + below(6)};
            }
            default: return track_edit(count, 5);
        }
    }

    // A short list of such edits that applies to the song, and the song after it.
    std::pair<std::vector<Edit>, core::Song> remote_list(core::Song song) {
        std::vector<Edit> out;
        const std::uint64_t n = 1 + below(4);
        for (std::uint64_t i = 0; i < n * 4 && out.size() < n; ++i) {
            Edit e = moving_edit(song);
            // Remote edits are prepared the way every client prepares its own.
            for (const Edit& piece : split_edit_by_track_ranges(e, song)) {
                core::Song next = song;
                if (!core::apply_edit_to_song(next, piece)) continue;
                song = std::move(next);
                out.push_back(piece);
            }
        }
        return {out, song};
    }

private:
    std::mt19937 rng_;
};

constexpr int kRounds = 400;

// A cell edit aimed at a marked cell lands where the marker went, or is dropped when it is gone.
TEST(RebaseProperty, ACellEditFollowsItsTarget) {
    for (int round = 0; round < kRounds; ++round) {
        const auto seed = static_cast<std::uint32_t>(1000 + round);
        Gen g(seed);
        const core::Song song = marked_song(2 + g.below(3));
        const Place target{g.below(song.tracks.size()), g.below(kSpaces)};
        const Edit local = Edit::SetNote{target.first, target.second, 2, core::NoteValue::Fret{7}};
        const auto [remote, after] = g.remote_list(song);
        const auto [mine, theirs] = cross_transform(plain({local}), plain(remote));
        const auto places = marker_places(after);
        const auto found = places.find(target);
        SCOPED_TRACE("seed " + std::to_string(seed) + ", remote " + describe(plain(remote)));
        if (found == places.end()) {
            EXPECT_TRUE(mine.empty()) << describe(mine);
        } else {
            ASSERT_EQ(mine.size(), 1u) << describe(mine);
            EXPECT_EQ(mine[0].edit,
                      Edit(Edit::SetNote{found->second.first, found->second.second, 2, core::NoteValue::Fret{7}}));
        }
    }
}

// A range edit covers exactly the places its marked spaces went to (inserted spaces spared).
TEST(RebaseProperty, ARangeEditCoversItsSpacesWhereverTheyWent) {
    for (int round = 0; round < kRounds; ++round) {
        const auto seed = static_cast<std::uint32_t>(5000 + round);
        Gen g(seed);
        const core::Song song = marked_song(2 + g.below(3));
        const std::uint64_t from = g.below(kSpaces);
        const std::uint64_t to = from + 1 + g.below(kSpaces - from);
        const auto tracks = g.some_tracks(song.tracks.size());
        const bool clear = g.coin();
        const Edit local = clear ? Edit(Edit::Clear{tracks, from, to, false}) : Edit(Edit::DeleteSpaces{tracks, from, to - from});
        const auto [remote, after] = g.remote_list(song);
        const auto [mine, theirs] = cross_transform(plain({local}), plain(remote));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", local " + core::debug_text(local) + ", remote " +
                     describe(plain(remote)) + ", got " + describe(mine));
        std::set<Place> expected;
        for (const auto& [original, now] : marker_places(after))
            if (std::count(tracks.begin(), tracks.end(), original.first) && original.second >= from && original.second < to)
                expected.insert(now);
        std::set<Place> covered;
        for (const AnchoredEdit& e : mine) {
            std::vector<std::uint64_t> ts;
            std::uint64_t f = 0, t = 0;
            if (const auto* c = std::get_if<Edit::Clear>(&e.edit.op)) ts = c->tracks, f = c->from, t = c->to;
            if (const auto* d = std::get_if<Edit::DeleteSpaces>(&e.edit.op)) ts = d->tracks, f = d->at, t = d->at + d->count;
            for (const std::uint64_t tr : ts)
                for (std::uint64_t s = f; s < t; ++s) covered.insert({tr, s});
        }
        EXPECT_EQ(covered, expected);
    }
}

// Every space of a paste lands where the marker of its place went, once; none lands twice.
TEST(RebaseProperty, APastePutsEverySpaceWhereItsPlaceWent) {
    for (int round = 0; round < kRounds; ++round) {
        const auto seed = static_cast<std::uint32_t>(9000 + round);
        Gen g(seed);
        const core::Song song = marked_song(3 + g.below(2));
        const std::uint64_t entries = 1 + g.below(2);
        const std::uint64_t track = g.below(song.tracks.size() - entries + 1);
        const std::uint64_t n = 1 + g.below(8);
        const std::uint64_t at = g.below(kSpaces - n + 1);
        Edit::Paste paste{track, at, {}};
        for (std::uint64_t k = 0; k < entries; ++k) {
            core::Clip clip;
            clip.strings = 6;
            for (std::uint64_t i = 0; i < n; ++i) {
                for (std::size_t b = 0; b + 1 < core::kSpaceBytes; ++b) clip.slots.push_back(0);
                clip.slots.push_back(static_cast<std::uint8_t>(k * 50 + i));  // which space of which entry
                clip.velocities[core::NotePlace{static_cast<std::uint32_t>(i), 0}] = static_cast<std::uint8_t>(k * 50 + i);
            }
            paste.clip.push_back(clip);
        }
        const auto [remote, after] = g.remote_list(song);
        const auto [mine, theirs] = cross_transform(plain({Edit(paste)}), plain(remote));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", local " + core::debug_text(Edit(paste)) + ", remote " +
                     describe(plain(remote)) + ", got " + describe(mine));
        const auto places = marker_places(after);
        std::map<std::uint64_t, Place> landed;  // id -> place
        for (const AnchoredEdit& e : mine) {
            const auto& p = std::get<Edit::Paste>(e.edit.op);
            for (std::size_t j = 0; j < p.clip.size(); ++j) {
                const core::Clip& c = p.clip[j];
                for (std::size_t m = 0; m < c.slots.size() / core::kSpaceBytes; ++m) {
                    const std::uint64_t id = c.slots[m * core::kSpaceBytes + core::kSpaceBytes - 1];
                    EXPECT_TRUE(landed.emplace(id, Place{p.track + j, p.at + m}).second) << "twice: " << id;
                    EXPECT_EQ(c.velocities.at(core::NotePlace{static_cast<std::uint32_t>(m), 0}), id);
                }
            }
        }
        for (std::uint64_t k = 0; k < entries; ++k) {
            for (std::uint64_t i = 0; i < n; ++i) {
                const auto found = places.find({track + k, at + i});
                const auto got = landed.find(k * 50 + i);
                if (found == places.end()) EXPECT_TRUE(got == landed.end()) << k << "/" << i;
                else if (got == landed.end()) ADD_FAILURE() << "lost " << k << "/" << i;
                else EXPECT_EQ(got->second, found->second) << k << "/" << i;
            }
        }
    }
}

// Two sides' track edits, each side's list rebased over the other's, end in one track order.
TEST(RebaseProperty, TrackEditsConvergeInEitherOrder) {
    for (int round = 0; round < 2000; ++round) {
        const auto seed = static_cast<std::uint32_t>(20000 + round);
        Gen g(seed);
        const core::Song song = marked_song(5 + g.below(3));
        std::vector<Edit> a, b;
        core::Song sa = song, sb = song;
        for (std::uint64_t i = 0, n = 1 + g.below(2); i < n; ++i) {
            const Edit e = g.track_edit(sa.tracks.size(), 4);
            if (core::apply_edit_to_song(sa, e)) a.push_back(e);
        }
        const auto is_append = [](const Edit& e) {
            const auto* add = std::get_if<Edit::AddTrack>(&e.op);
            return add && !add->after;
        };
        const bool local_append = std::any_of(a.begin(), a.end(), is_append);
        for (std::uint64_t i = 0, n = 1 + g.below(2); i < n; ++i) {
            const Edit e = g.track_edit(sb.tracks.size(), 5);
            // Two appends meet no common order through edits alone: neither side's edit knows
            // how many tracks the other's song has. The shared session needs no such order
            // (it rebuilds its local copy from the confirmed one and the rebased pending edits).
            if (local_append && is_append(e)) continue;
            if (core::apply_edit_to_song(sb, e)) b.push_back(e);
        }
        const auto [a_after, b_after] = cross_transform(plain(a), plain(b));
        SCOPED_TRACE("seed " + std::to_string(seed) + ", a " + describe(plain(a)) + ", b " + describe(plain(b)) +
                     ", a' " + describe(a_after) + ", b' " + describe(b_after));
        core::Song ab = song, ba = song;
        ASSERT_TRUE(apply_all(ab, plain(a)) && apply_all(ab, b_after));
        ASSERT_TRUE(apply_all(ba, plain(b)) && apply_all(ba, a_after));
        EXPECT_EQ(track_order(ab), track_order(ba));
    }
}

// The pairwise definition of the cross transformation, written as it is defined.
std::pair<AnchoredList, AnchoredList> reference_cross(const AnchoredList& a, const AnchoredList& b) {
    if (a.empty()) return {{}, b};
    if (b.empty()) return {a, {}};
    if (a.size() == 1 && b.size() == 1) return {transform_anchored(a[0], b[0], true), transform_anchored(b[0], a[0], false)};
    if (a.size() > 1) {
        auto [a1, b1] = reference_cross({a[0]}, b);
        auto [a2, b2] = reference_cross(AnchoredList(a.begin() + 1, a.end()), b1);
        a1.insert(a1.end(), a2.begin(), a2.end());
        return {a1, b2};
    }
    auto [a1, b1] = reference_cross(a, {b[0]});
    auto [a2, b2] = reference_cross(a1, AnchoredList(b.begin() + 1, b.end()));
    b1.insert(b1.end(), b2.begin(), b2.end());
    return {a2, b1};
}

TEST(RebaseProperty, TheLoopsGiveWhatThePairwiseDefinitionGives) {
    for (int round = 0; round < 500; ++round) {
        const auto seed = static_cast<std::uint32_t>(40000 + round);
        Gen g(seed);
        const core::Song song = marked_song(3);
        // Edits that split (ranges and pastes over inner insertions, insertions over tracks).
        const auto [a, sa] = g.remote_list(song);
        const auto [b, sb] = g.remote_list(song);
        AnchoredList la = plain(a), lb = plain(b);
        la.push_back({Edit::Clear{{0, 1, 2}, 1, 30, false}, std::nullopt, std::nullopt});
        lb.insert(lb.begin(), {Edit::Paste{0, 2, {core::Clip{6, std::vector<std::uint8_t>(200, 1), {}}}}, std::nullopt, std::nullopt});
        SCOPED_TRACE("seed " + std::to_string(seed));
        EXPECT_EQ(cross_transform(la, lb), reference_cross(la, lb));
        EXPECT_EQ(cross_transform(lb, la), reference_cross(lb, la));
    }
}

// Long lists from a peer go through without deep recursion.
TEST(RebaseProperty, LongListsNeedNoDeepCalls) {
    AnchoredList remote;
    for (std::uint64_t i = 0; i < 100000; ++i)
        remote.push_back({Edit::InsertSpaces{{i % 3}, i % 40, 1}, std::nullopt, std::nullopt});
    AnchoredList local;
    for (std::uint64_t i = 0; i < 5; ++i)
        local.push_back({Edit::SetNote{i % 3, 45, 0, core::NoteValue::Fret{1}}, std::nullopt, std::nullopt});
    local.push_back({Edit::InsertSpaces{{0}, 10, 1}, std::nullopt, std::nullopt});
    const auto [mine, theirs] = cross_transform(local, remote);
    EXPECT_EQ(theirs.size(), remote.size());
    ASSERT_EQ(mine.size(), local.size());
    // Track 0 took 33,334 insertions before space 45 (every one at 0..39 on track 0).
    EXPECT_EQ(mine[0].edit, Edit(Edit::SetNote{0, 45 + 33334, 0, core::NoteValue::Fret{1}}));
}

// Peers may send any numbers: no rule crashes or wraps around on them.
TEST(RebaseProperty, ExtremeNumbersNeitherCrashNorWrap) {
    constexpr std::uint64_t max = UINT64_MAX;
    const std::vector<Edit> edits = {
        Edit::InsertSpaces{{0, max}, max, max},
        Edit::DeleteSpaces{{0, max}, max - 1, max},
        Edit::Clear{{0, max}, 0, max, true},
        Edit::SetTimeRegion{0, 5, 3, 32, 1},
        Edit::SetTimeRegion{0, 0, max, 32, 1},
        Edit::SetTimeRegion{0, 0, 8, 3, 0},
        Edit::AddTrack{core::InstrumentKind::Guitar{6}, max},
        Edit::DeleteTrack{max},
        Edit::MoveTrack{max, max},
        Edit::MoveTrack{0, max},
        Edit::Paste{max, max, {core::Clip{6, std::vector<std::uint8_t>(60, 1), {}}, core::Clip{6, {}, {}}}},
        Edit::SetVelocity{max, {{max, 1}, {0, 2}}, {}},
        Edit::ShiftBarLines{4294967295u, 2147483647},
        Edit::RemoveTimeRegion{0, max, true},
    };
    const AnchoredEdit odd_region{Edit::RemoveTimeRegion{0, 9, false}, Region{9, 2, max}, std::nullopt};
    AnchoredList list = plain(edits);
    list.push_back(odd_region);
    std::size_t results = 0;
    for (const AnchoredEdit& a : list)
        for (const AnchoredEdit& b : list)
            for (const bool first : {true, false}) results += transform_anchored(a, b, first).size();
    EXPECT_GT(results, 0u);
    const auto [x, y] = cross_transform(list, list);
    EXPECT_FALSE(y.empty());
    // A place that would pass 2^64 - 1 is dropped, not wrapped round to the start.
    EXPECT_TRUE(transform_edit(Edit::InsertSpaces{{0}, max, 1}, {Edit::InsertSpaces{{0}, 0, 5}, {}, {}}, true).empty());
    EXPECT_TRUE(transform_edit(Edit::ShiftBarLines{4294967295u, 1}, {Edit::ShiftBarLines{0, 1}, {}, {}}, true).empty());
    // Track indices past any song's last track keep their meaning ("at the end", "no track").
    const auto moved = transform_edit(Edit::MoveTrack{0, max}, {Edit::DeleteTrack{max}, {}, {}}, false);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(std::get<Edit::MoveTrack>(moved[0].op).from, 0u);
    EXPECT_GE(std::get<Edit::MoveTrack>(moved[0].op).to, 254u);
}

}  // namespace
