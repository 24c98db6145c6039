// Random note, text and space edits on random songs: each either applies, keeping the track
// layout consistent, or refuses; a refusal of an edit that checks before it changes leaves the
// song as it was, and one that works track by track leaves unlisted tracks as they were.

#include "ortle/core/edit/apply.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace ortle::core {
namespace {

// Draws songs and edits from one random engine, so adding, removing or reordering a draw changes
// everything generated after it, even with the same seed.
class Generator {
public:
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // Returns 0 to n - 1. n must be at least 1, because for 0 the upper bound wraps to the largest
    // 64-bit value.
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < static_cast<std::uint64_t>(percent); }

    // Mostly small numbers near the song's size, sometimes extreme ones.
    std::uint64_t index(std::uint64_t typical) {
        switch (below(10)) {
            // The three largest values, which expose index arithmetic that wraps.
            case 0: return std::numeric_limits<std::uint64_t>::max() - below(3);
            // Gives typical + 4090 to typical + 4101, straddling the point 4096 past the end where
            // edits start to be refused as too far.
            case 1: return typical + 4090 + below(12);
            // Reaches up to two past the last valid index, so near misses at the end turn up as
            // well.
            default: return below(typical + 3);
        }
    }

    Song song() {
        testing::SongBuilder builder;
        builder.bars(static_cast<std::uint32_t>(1 + below(3)), static_cast<std::uint32_t>(1 + below(8)));
        const auto tracks = 1 + below(3);
        for (std::uint64_t t = 0; t < tracks; ++t) {
            switch (below(4)) {
                case 0: builder.guitar(static_cast<std::uint8_t>(below(10))); break;
                case 1: builder.bass(static_cast<std::uint8_t>(below(8))); break;
                case 2: builder.track(InstrumentKind::Banjo{}); break;
                default: builder.track(InstrumentKind::Drums{}); break;
            }
            SongTrack& track = builder.track_at(t);
            if (chance(20)) track.time_regions.reset();
            // Covers 0, which stands for the default of 24, and values above the cap of 99.
            track.highest_fret = static_cast<std::uint8_t>(below(130));
            for (std::uint32_t s = 0; s < track.space_count; ++s) {
                // Bytes are overwritten without regard to their role, so records can hold cells,
                // letters and text that the edits themselves would refuse to write.
                for (std::size_t b = 0; b < kSpaceBytes; ++b)
                    if (chance(15)) track.notes[s * kSpaceBytes + b] = static_cast<std::uint8_t>(below(256));
                // The string check keeps below() from being called with 0.
                if (chance(20) && track.strings > 0)
                    track.velocities[NotePlace{s, static_cast<std::uint8_t>(below(track.strings))}] =
                        static_cast<std::uint8_t>(1 + below(127));
                // The dereference relies on each code from 1 to 10 having an effect kind.
                if (chance(15)) builder.effect(t, s, *effect_kind_from_code(static_cast<unsigned>(1 + below(10))),
                                               static_cast<std::uint16_t>(below(128)));
            }
        }
        return builder.build();
    }

    Edit edit(const Song& song) {
        const std::uint64_t tracks = song.tracks.size();
        // Positions are scaled to the first track. Other tracks can drift to different lengths as
        // edits pile up, so the same number may be inside one track and past the end of another.
        const std::uint64_t spaces = song.tracks.empty() ? 8 : song.tracks[0].space_count;
        auto track_list = [&] {
            std::vector<std::uint64_t> list;
            // Zero to three entries, with repeats possible, so empty and duplicate lists are both
            // tried.
            const auto n = below(4);
            for (std::uint64_t i = 0; i < n; ++i) list.push_back(chance(90) ? below(tracks) : index(tracks));
            return list;
        };
        auto note_value = [&]() -> NoteValue {
            switch (below(4)) {
                case 0: return NoteValue::Empty{};
                case 1: return NoteValue::Muted{};
                case 2: return NoteValue::Stop{};
                default: return NoteValue::Fret{static_cast<std::uint8_t>(below(256))};
            }
        };
        auto byte = [&]() -> std::optional<std::uint8_t> {
            if (chance(20)) return std::nullopt;
            // The bound of 16 matches the number of letters and leaves out the literal's closing
            // NUL.
            if (chance(50)) return static_cast<std::uint8_t>("hp/\\^brv~tsx(<{w"[below(16)]);
            return static_cast<std::uint8_t>(below(256));
        };
        switch (below(8)) {
            case 0: return Edit::SetNote{index(tracks), index(spaces), index(8), note_value()};
            case 1: return Edit::SetTechnique{index(tracks), index(spaces), index(8), byte()};
            case 2: return Edit::SetText{index(tracks), index(spaces), chance(50) ? TextLine::Top : TextLine::Bottom, byte()};
            // Start and end are drawn independently, so reversed ranges occur too.
            case 3: return Edit::Clear{track_list(), index(spaces), index(spaces), chance(50)};
            // Counts are mostly 0 to 5, which keeps tracks small over repeated edits; the rest can
            // be large enough to hit the size limit.
            case 4: return Edit::InsertSpaces{track_list(), index(spaces), chance(95) ? below(6) : index(spaces)};
            case 5: return Edit::DeleteSpaces{track_list(), index(spaces), index(spaces)};
            case 6: return Edit::MoveNoteString{index(tracks), index(spaces), index(8), chance(50)};
            default: {
                std::vector<Clip> clips(below(3));
                for (auto& clip : clips) {
                    clip.strings = static_cast<std::uint8_t>(below(12));
                    // 0 to 99 bytes, so a clip has at most four whole spaces and often a partial
                    // one at its end.
                    clip.slots.resize(below(5 * kSpaceBytes));
                    for (auto& b : clip.slots) b = static_cast<std::uint8_t>(below(256));
                    // The place may lie outside the clip's own data: space 4 is beyond even the
                    // longest clip. The velocity check in expect_consistent shows whether such an
                    // entry ends up past the end of the track.
                    if (chance(50)) clip.velocities[NotePlace{static_cast<std::uint32_t>(below(5)), static_cast<std::uint8_t>(below(9))}] = 9;
                }
                return Edit::Paste{chance(90) ? below(tracks) : index(tracks), index(spaces), clips};
            }
        }
    }

private:
    std::mt19937 rng_;
};

// The layout rules that must hold after any edit: the size limit, 20 note bytes per space, two
// time region bytes per space where the track has them, and no velocity beyond the last space.
void expect_consistent(const Song& song, const std::string& context) {
    for (const auto& track : song.tracks) {
        EXPECT_LE(track.space_count, kMaxTrackSpaces) << context;
        EXPECT_EQ(track.notes.size(), std::size_t{track.space_count} * kSpaceBytes) << context;
        if (track.time_regions) {
            EXPECT_EQ(track.time_regions->size(), std::size_t{track.space_count} * 2) << context;
        }
        for (const auto& [place, velocity] : track.velocities) EXPECT_LT(place.space, track.space_count) << context;
    }
}

TEST(ApplyProperty, RandomEditsApplyOrRefuseCleanly) {
    Generator gen(20261217);
    int applied = 0;
    int refused = 0;
    for (int round = 0; round < 400; ++round) {
        Song song = gen.song();
        // Steps build on one another, so later edits also meet songs left half changed by a
        // refused multi-track edit.
        for (int step = 0; step < 12; ++step) {
            const Edit edit = gen.edit(song);
            const std::string context = debug_text(edit);
            const Song before = song;
            const auto result = apply_edit_to_song(song, edit);
            if (result) {
                ++applied;
            } else {
                ++refused;
                EXPECT_FALSE(result.error().empty());
                const auto* clear = std::get_if<Edit::Clear>(&edit.op);
                const auto* insert = std::get_if<Edit::InsertSpaces>(&edit.op);
                const auto* remove = std::get_if<Edit::DeleteSpaces>(&edit.op);
                // Stays null for edits that must check everything before changing anything. Clear,
                // insert and delete work through their list track by track and may stop after some
                // tracks have changed.
                const std::vector<std::uint64_t>* listed =
                    clear ? &clear->tracks : insert ? &insert->tracks : remove ? &remove->tracks : nullptr;
                if (!listed) {
                    EXPECT_EQ(song, before) << context;
                } else {
                    // Tracks not listed stay as they were; the song keeps its track count and bars.
                    const std::set<std::uint64_t> named(listed->begin(), listed->end());
                    // Must be fatal, since the loop below indexes before.tracks with positions
                    // taken from song.tracks.
                    ASSERT_EQ(song.tracks.size(), before.tracks.size());
                    EXPECT_EQ(song.bars, before.bars) << context;
                    for (std::size_t t = 0; t < song.tracks.size(); ++t)
                        if (!named.count(t)) {
                            EXPECT_EQ(song.tracks[t], before.tracks[t]) << context;
                        }
                }
            }
            // Runs after refusals too: a half-finished edit may change listed tracks but must
            // leave them well formed.
            expect_consistent(song, context);
            // Stops at the first failing edit, because later steps would start from a broken song
            // and bury the useful message.
            if (::testing::Test::HasFailure()) return;
        }
    }
    // Both outcomes must have been exercised for the property to mean anything.
    EXPECT_GT(applied, 500);
    EXPECT_GT(refused, 500);
}

}  // namespace
}  // namespace ortle::core
