// Many bar-line edits at once: the batch answers, refuses and leaves the song exactly as the
// AddBarLine and SetBarLine edits applied one at a time do, and the importers that lay their bars
// and repeat signs through it build the same songs as edit by edit.

#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/bar_line_batch.hpp"
#include "ortle/core/edit/bars.hpp"
#include "ortle/core/import/imported_song.hpp"
#include "ortle/core/import/score_to_song.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/queries.hpp"
#include "song_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ortle::core {
namespace {

using testing::guitar_song;
using testing::SongBuilder;

class BatchGenerator {
public:
    explicit BatchGenerator(std::uint32_t seed) : rng_(seed) {}
    std::uint64_t below(std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng_); }
    bool chance(std::uint64_t percent) { return below(100) < percent; }

private:
    std::mt19937 rng_;
};

std::optional<BarLine> line_in(const Song& song, std::uint32_t space) {
    for (const BarLine& line : bar_line_map(song))
        if (line.space == space) return line;
    return std::nullopt;
}

std::string answer(const base::Result<void>& r) { return r ? "ok" : r.error(); }

// One step on the bar lines: an edit given whole, or a mark built, as the importers build them,
// from the line found at its space (an opening repeat keeps a closing one there, a closing
// repeat or double bar keeps an opening one).
struct Step {
    enum Kind { Add, Set, Open, Close } kind = Add;
    std::uint32_t space = 0;
    bool double_bar = false;
    bool open_repeat = false;
    std::optional<std::uint8_t> close_repeat;
};

Step add(std::uint32_t space) { return {Step::Add, space, false, false, std::nullopt}; }
Step open_at(std::uint32_t space) { return {Step::Open, space, false, true, std::nullopt}; }
Step close_at(std::uint32_t space, bool double_bar, std::optional<std::uint8_t> count) {
    return {Step::Close, space, double_bar, false, count};
}

Edit::SetBarLine mark_edit(const Step& step, const std::optional<BarLine>& line) {
    Edit::SetBarLine edit{step.space, step.double_bar, step.open_repeat, step.close_repeat};
    if (step.kind == Step::Open && line && line->close_repeat) edit.close_repeat = line->repeat_count;
    if (step.kind == Step::Close) edit.open_repeat = line && line->open_repeat;
    return edit;
}

// Runs the steps on the song one edit at a time and through one batch: the same answer and the
// same line found at every step, as many edits taken as succeeded, and the same song at the end.
void expect_same_as_one_by_one(const Song& start, const std::vector<Step>& steps, const std::string& what) {
    Song one = start;
    BarLineBatch batch(start);
    std::uint64_t succeeded = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::string where = what + ", step " + std::to_string(i);
        base::Result<void> by_edit;
        base::Result<void> by_batch;
        if (step.kind == Step::Add) {
            by_edit = apply_edit_to_song(one, Edit::AddBarLine{step.space});
            by_batch = batch.apply(Edit::AddBarLine{step.space});
        } else {
            const auto line = line_in(one, step.space);
            ASSERT_EQ(batch.line_at(step.space), line) << where;
            const Edit::SetBarLine edit = step.kind == Step::Set ? Edit::SetBarLine{step.space, step.double_bar,
                                                                                   step.open_repeat, step.close_repeat}
                                                                 : mark_edit(step, line);
            by_edit = apply_edit_to_song(one, edit);
            by_batch = batch.apply(edit);
        }
        ASSERT_EQ(answer(by_batch), answer(by_edit)) << where;
        if (by_edit) ++succeeded;
    }
    EXPECT_EQ(batch.taken(), succeeded) << what;
    Song stored = start;
    batch.store(stored);
    EXPECT_EQ(bar_line_map(stored), bar_line_map(one)) << what;
    EXPECT_TRUE(stored == one) << what;
}

TEST(BarLineBatch, AnswersAndSongsMatchEditsOneByOne) {
    const Song two = guitar_song(1, 2);  // lines 0, 16, 32
    // A song as an older file may hold it: an empty first bar closing a repeat (a close on line
    // 0 that the bar list cannot keep), a count without a closing repeat, and an empty last bar
    // opening a repeat at the end.
    SongBuilder odd;
    odd.bars(1, 0).bars(2, 16).bars(1, 0).guitar();
    odd.bar_marks(0, kBarCloseRepeat, 2).bar_marks(1, kBarDouble, 3).bar_marks(3, kBarOpenRepeat | kBarDouble);
    SongBuilder full;
    full.bars(kMaxBars - 2, 1).bars(1, 4);  // one line short of the most bars

    struct Case {
        std::string what;
        Song song;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"duplicates and both ends", two,
         {add(8), add(8), add(16), add(0), add(32), add(40), add(24), add(4), add(8)}},
        {"marks that cannot go on", two,
         {open_at(32), close_at(0, false, 2), close_at(0, true, std::nullopt), open_at(7), close_at(33, true, 1),
          close_at(32, true, std::nullopt), {Step::Set, 32, false, false, std::uint8_t{0}}}},
        {"each mark sees the marks before it", two,
         {close_at(16, false, 3), open_at(16), close_at(16, true, std::nullopt), open_at(0), close_at(32, false, 0),
          open_at(16), {Step::Set, 16, false, false, std::nullopt}, open_at(16)}},
        {"marks on added lines", two, {add(8), open_at(8), add(12), close_at(12, false, 4), add(12), open_at(12)}},
        {"an odd song read back after the first change", odd.build(),
         {open_at(0), add(8), open_at(0), close_at(32, true, std::nullopt), close_at(32, false, 2), open_at(16)}},
        {"an odd song that no step changes", odd.build(), {add(16), add(0), open_at(32), close_at(5, false, 1)}},
        {"the most bars", full.build(),
         {add(10), add(kMaxBars), add(kMaxBars + 1), add(kMaxBars), add(kMaxBars + 4), open_at(kMaxBars)}},
        {"an empty song", Song{}, {add(0), add(1), open_at(0), close_at(0, false, std::nullopt), open_at(0)}},
    };
    for (const Case& c : cases) expect_same_as_one_by_one(c.song, c.steps, c.what);
}

// A song with bars of random lengths (some empty) and marks, or old per-space bar flags.
Song random_song(BatchGenerator& g) {
    Song song;
    if (g.chance(20)) {
        SpaceBarFlags flags;
        const std::uint64_t n = g.below(40);
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint8_t kinds[] = {0, 0, 1, 2, 3, 4, 9};
            flags.flags.push_back(static_cast<std::uint8_t>(kinds[g.below(7)] | (g.below(4) << 4)));
        }
        song.flag_space_count = static_cast<std::uint32_t>(g.below(n + 6));  // lines past it are cut
        song.bars = std::move(flags);
        return song;
    }
    BarList list;
    const std::uint64_t bars = g.below(12);
    for (std::uint64_t b = 0; b < bars; ++b) {
        Bar bar;
        bar.length = g.chance(20) ? 0 : static_cast<std::uint32_t>(1 + g.below(12));
        bar.flags = g.chance(50) ? static_cast<std::uint8_t>(g.below(8)) : 0;
        bar.repeat_count = static_cast<std::uint8_t>(g.below(4));
        list.bars.push_back(bar);
    }
    song.bar_count = static_cast<std::uint16_t>(bars);
    song.bars = std::move(list);
    return song;
}

TEST(BarLineBatch, RandomStepsMatchEditsOneByOne) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        BatchGenerator g(seed);
        const Song song = random_song(g);
        const std::vector<BarLine> lines = bar_line_map(song);
        const std::uint32_t end = song_space_count(song);
        std::vector<Step> steps(g.below(30));
        for (Step& step : steps) {
            // Spaces of lines already there, of both ends and of anywhere up to just past the end.
            const std::uint64_t pick = g.below(4);
            step.space = pick == 0   ? lines[g.below(lines.size())].space
                         : pick == 1 ? (g.chance(50) ? 0 : end)
                                     : static_cast<std::uint32_t>(g.below(std::uint64_t{end} + 3));
            step.kind = static_cast<Step::Kind>(g.below(4));
            step.double_bar = g.chance(30);
            step.open_repeat = step.kind == Step::Open || g.chance(40);
            if (step.kind != Step::Open && g.chance(50)) step.close_repeat = static_cast<std::uint8_t>(g.below(4));
        }
        expect_same_as_one_by_one(song, steps, "seed " + std::to_string(seed));
    }
}

TEST(BarLineBatch, ImportLinesLeaveTheSessionAsEditsOneByOne) {
    const std::vector<std::vector<std::uint32_t>> cases = {
        {}, {8}, {8, 8, 24, 16}, {0}, {8, 40, 12}, {20, 4, 20, 28, 32},
    };
    for (const auto& spaces : cases) {
        EditSession batched = new_import_session(2, 16);
        batched.revision = 7;
        EditSession one = batched;
        std::string by_edit = "ok";
        for (const std::uint32_t space : spaces) {
            if (auto r = apply_import_edit(one, Edit::AddBarLine{space}); !r) {
                by_edit = r.error();
                break;
            }
        }
        const auto r = add_import_bar_lines(batched, spaces);
        const std::string what = ::testing::PrintToString(spaces);
        EXPECT_EQ(answer(r), by_edit) << what;
        EXPECT_TRUE(batched.song == one.song) << what;
        EXPECT_EQ(batched.revision, one.revision) << what;
    }
    EditSession session = new_import_session(2, 16);
    EXPECT_EQ(answer(add_import_bar_lines(session, std::vector<std::uint32_t>{8, 40, 12})),
              "AddBarLine { space: 40 }: Bar lines go inside the song; use Add Bars to lengthen it.");
}

// The bar lines and bar-mark warnings of a score converted with one edit at a time: bars laid
// along the boundaries, then each mark put on the lines in turn.
struct BarsAndWarnings {
    std::vector<BarLine> lines;
    std::vector<std::string> warnings;
};

BarsAndWarnings converted_one_by_one(const ImportedScore& score) {
    std::vector<std::uint32_t> boundaries;
    for (const double tick : score.bar_ticks) boundaries.push_back(tick_to_space(tick));
    std::uint32_t total = 16;
    if (!boundaries.empty()) total = boundaries.back() == 0 ? 1 : boundaries.back();
    EditSession session = new_import_session((total + 15) / 16, 16);
    const std::vector<std::uint32_t> lengths = bar_lengths(boundaries);
    const bool all_same = std::all_of(lengths.begin(), lengths.end(), [&](std::uint32_t l) { return l == lengths[0]; });
    if (all_same && !lengths.empty() && lengths[0] != 16) {
        EXPECT_TRUE(apply_import_edit(session, Edit::RecreateBarLines{lengths[0]}));
    } else if (!all_same) {
        EXPECT_TRUE(apply_import_edit(session, Edit::RecreateBarLines{0}));
        for (const std::uint32_t b : boundaries) {
            if (b > 0 && b < total) {
                EXPECT_TRUE(apply_import_edit(session, Edit::AddBarLine{b}));
            }
        }
    }
    BarsAndWarnings out;
    for (const ScoreBarMark& mark : score.bar_marks) {
        const std::uint64_t k = mark.bar;
        if (k < boundaries.size() && mark.open_repeat) {
            const Step step = open_at(boundaries[k]);
            (void)apply_edit_counted(session, mark_edit(step, line_in(session.song, step.space)));
        }
        if (k + 1 < boundaries.size() && (mark.close_repeat || mark.double_bar)) {
            Step step = close_at(boundaries[k + 1], mark.double_bar, std::nullopt);
            if (mark.close_repeat) step.close_repeat.emplace(mark.repeat_count);
            if (!apply_edit_counted(session, mark_edit(step, line_in(session.song, step.space)))) {
                out.warnings.push_back("A repeat at the end of bar " + std::to_string(k + 1) + " couldn't be placed.");
            }
        }
    }
    out.lines = bar_line_map(session.song);
    return out;
}

TEST(BarLineBatch, ScoresConvertAsWithEditsOneByOne) {
    for (std::uint32_t seed = 1; seed <= 150; ++seed) {
        BatchGenerator g(seed);
        ImportedScore score;
        // Boundaries that repeat, step back, start past 0 or end off the space grid.
        double tick = g.chance(80) ? 0 : 240.0 * static_cast<double>(g.below(3));
        score.bar_ticks.push_back(tick);
        const bool even = g.chance(15);
        const std::uint64_t bars = g.below(25);
        for (std::uint64_t b = 0; b < bars; ++b) {
            const double step = even ? 4 : g.chance(10) ? -2.0 : static_cast<double>(g.below(10));
            tick = std::max(0.0, tick + step * 240.0 + (g.chance(15) ? static_cast<double>(g.below(200)) : 0.0));
            score.bar_ticks.push_back(tick);
        }
        // Marks on any bar, some past the last, on the first and on the end.
        const std::uint64_t marks = g.below(bars + 4);
        for (std::uint64_t m = 0; m < marks; ++m) {
            ScoreBarMark mark;
            mark.bar = g.below(bars + 3);
            mark.open_repeat = g.chance(50);
            mark.close_repeat = g.chance(50);
            mark.repeat_count = static_cast<std::uint8_t>(g.below(4));
            mark.double_bar = g.chance(30);
            score.bar_marks.push_back(mark);
        }
        const auto imported = score_to_song(score, {});
        ASSERT_TRUE(imported) << imported.error();
        const auto read = read_kve_song(imported->song_bytes);
        ASSERT_TRUE(read);
        const BarsAndWarnings expected = converted_one_by_one(score);
        EXPECT_EQ(bar_line_map(read->song), expected.lines) << "seed " << seed;
        EXPECT_EQ(imported->warnings, expected.warnings) << "seed " << seed;
    }
}

}  // namespace
}  // namespace ortle::core
