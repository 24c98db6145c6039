/*
 * Runs one edit through apply_edit_to_song on a by-value copy of the caller's song and checks the
 * outcome with gtest.
 */
#include "apply_checks.hpp"

#include "ortle/core/edit/apply.hpp"

#include <gtest/gtest.h>

namespace ortle::core::testing {

void expect_refused_unchanged(Song song, const Edit& edit, const std::string& sentence) {
    const Song before = song;
    const auto result = apply_edit_to_song(song, edit);
    // ASSERT leaves this function when the edit succeeded, so error() below is asked only of a
    // refusal.
    ASSERT_FALSE(result) << debug_text(edit);
    EXPECT_EQ(result.error(), sentence) << debug_text(edit);
    EXPECT_EQ(song, before) << debug_text(edit);
}

Song applied(Song song, const Edit& edit) {
    const auto result = apply_edit_to_song(song, edit);
    EXPECT_TRUE(result) << debug_text(edit) << ": " << (result ? "" : result.error());
    return song;
}

}  // namespace ortle::core::testing
