/*
 * Applies a run of bar line edits to an ordered map read once from a song, then writes the whole
 * list back in one call. Each accepted edit is counted, and each one that touches a line passes
 * through settle, which restores the rules on repeats and on the outer lines. Storing does nothing
 * unless a line was touched, and the session's revision rises by the batch's count of accepted
 * edits.
 */
#include "ortle/core/edit/bar_line_batch.hpp"

#include "edit/structure_edits.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/upgrade.hpp"

#include <vector>

namespace ortle::core {

BarLineBatch::BarLineBatch(const Song& song) : end_(song_space_count(song)) {
    for (const BarLine& line : bar_line_map(song)) lines_.emplace_hint(lines_.end(), line.space, line);
}

std::optional<BarLine> BarLineBatch::line_at(std::uint32_t space) const {
    const auto it = lines_.find(space);
    if (it == lines_.end()) return std::nullopt;
    return it->second;
}

base::Result<void> BarLineBatch::apply(const Edit::AddBarLine& e) {
    // Bars lie between lines, so 5 lines make 4 bars; the test for empty keeps 0 - 1 from
    // wrapping.
    const std::uint64_t bars = lines_.empty() ? 0 : lines_.size() - 1;
    ORTLE_TAKE(adding, detail::bar_line_to_add(e.space, end_, lines_.contains(e.space), bars));
    // An accepted edit counts even when no new line is needed.
    ++taken_;
    if (adding) settle(lines_.emplace(e.space, BarLine{e.space}).first);
    return {};
}

base::Result<void> BarLineBatch::apply(const Edit::SetBarLine& e) {
    const auto it = lines_.find(e.space);
    if (it == lines_.end()) return base::fail("There is no bar line there.");
    ORTLE_TRY(detail::mark_bar_line(it->second, e, end_));
    ++taken_;
    settle(it);
    return {};
}

// The iterator must point at an entry, which also ensures that the first and last lines exist.
void BarLineBatch::settle(std::map<std::uint32_t, BarLine>::iterator changed) {
    changed_ = true;
    // A count without a closing repeat is not stored.
    if (!changed->second.close_repeat) changed->second.repeat_count = 0;
    // Edits never move the first and last lines; the first closes no repeat, and the last
    // opens none and is no double bar.
    BarLine& first = lines_.begin()->second;
    BarLine& last = lines_.rbegin()->second;
    first.close_repeat = false;
    first.repeat_count = 0;
    last.double_bar = false;
    last.open_repeat = false;
}

void BarLineBatch::store(Song& song) const {
    if (!changed_) return;
    std::vector<BarLine> lines;
    lines.reserve(lines_.size());
    for (const auto& entry : lines_) lines.push_back(entry.second);
    set_bar_list(song, lines);
}

void apply_bar_line_batch(EditSession& session, const BarLineBatch& batch) {
    batch.store(session.song);
    session.revision += batch.taken();
}

}  // namespace ortle::core
