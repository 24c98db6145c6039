#pragma once
// Many AddBarLine and SetBarLine edits on one song at once: the batch keeps the song's bar lines
// in an ordered map, answers and refuses each edit exactly as the edit applied to the song would,
// and writes the song's bar list once at the end, where edits one by one rebuild it every time.

#include "ortle/base/result.hpp"
#include "ortle/core/edit/edit.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/song.hpp"

#include <cstdint>
#include <map>
#include <optional>

namespace ortle::core {

class BarLineBatch {
public:
    // Starts from the bar lines of the song, which the batch is later stored into unchanged.
    explicit BarLineBatch(const Song& song);

    // The line at the space as `bar_line_map` would show it after the edits taken so far.
    std::optional<BarLine> line_at(std::uint32_t space) const;

    // Takes the edit as applying it to the song would, with the same refusals and sentences; a
    // refused edit changes nothing.
    base::Result<void> apply(const Edit::AddBarLine& e);
    base::Result<void> apply(const Edit::SetBarLine& e);

    // The number of edits taken (those that left the song as it was included).
    std::uint64_t taken() const { return taken_; }

    // Gives the song the bar list of the edits taken, leaving it untouched when none changed it.
    void store(Song& song) const;

private:
    // Drops what the song's bar list cannot hold, as writing and reading it back would.
    void settle(std::map<std::uint32_t, BarLine>::iterator changed);

    std::map<std::uint32_t, BarLine> lines_;
    std::uint32_t end_ = 0;
    std::uint64_t taken_ = 0;
    bool changed_ = false;
};

// Stores the batch into the session's song and counts a revision per edit taken, leaving the
// session as `apply_edit_counted` with each of those edits would.
void apply_bar_line_batch(EditSession& session, const BarLineBatch& batch);

}  // namespace ortle::core
