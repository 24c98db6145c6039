#pragma once
// Small changes the session tests make: a fret set at a cell, a track's setup set, and one of the
// session's own edits recorded, handed out and acknowledged.

#include "ortle/collab/session.hpp"
#include "ortle/core/edit/edit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ortle::collab::testing {

// Sets `fret` on the top string at `space` of `track`.
inline core::Edit note(std::uint64_t track, std::uint64_t space, std::uint8_t fret = 3) {
    return core::Edit::SetNote{track, space, 0, core::NoteValue::Fret{fret}};
}

// Sets the "volume" of the setup of track `track` in the project value.
inline ProjectOp set_setup(const std::string& track, int volume) {
    using core::shared::Step;
    return {ProjectOp::Set{{{Step::Kind::Field, "tracks"}, {Step::Kind::Id, track}, {Step::Kind::Field, "setup"}},
                           json::Object{{"volume", volume}}}};
}

// Records the edit, hands it out and has it acknowledged.
inline void confirmed_own(SharedSession& s, const core::Edit& e) {
    ASSERT_TRUE(record_local_edit(s, e));
    const std::optional<Change> out = next_outgoing(s);
    ASSERT_TRUE(out);
    ASSERT_TRUE(confirm_pending(s, out->id.n, s.seq + 1));
}

}  // namespace ortle::collab::testing
