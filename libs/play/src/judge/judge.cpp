/*
 * Grades played keys and detected audio onsets against the unmuted notes of a chart, and keeps the
 * score. new_judge turns the chart into targets, ids and states that share one index, and the
 * judging calls then update that one Judge. A played key goes straight to judge_note, while an
 * onset is first narrowed to the open keys it supports. Sweeps with the current time turn targets
 * left behind into misses, and game_summary derives the result from the counters. Targets must be
 * in time order, because every lookup is a binary search on time.
 */
#include "ortle/play/judge/judge.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ortle/audio/analysis/note_detect.hpp"
#include "ortle/core/song/drum_keys.hpp"

namespace ortle::play {
namespace {

// Minus infinity lets the rewind test in sweep_misses fail by itself before any sweep has run; the
// forward-jump test needs its isfinite guard.
constexpr double kNoSweep = -std::numeric_limits<double>::infinity();
constexpr std::uint8_t kOpen = 0;
constexpr std::uint8_t kHit = 1;
// Covers both counted misses and targets skipped silently; a rewind reopens either kind, and hits
// too.
constexpr std::uint8_t kPassed = 2;

// The first target whose time is not less than x.
std::size_t lower_bound_at(const Judge& judge, double x) {
    const auto it = std::lower_bound(judge.targets.begin(), judge.targets.end(), x,
                                     [](const JudgeTarget& t, double v) { return t.time < v; });
    return static_cast<std::size_t>(it - judge.targets.begin());
}

bool matches(const Judge& judge, std::uint8_t target, std::uint8_t key) {
    if (target == key) return true;
    // Keys 40 and 52 both leave 4, so they match when any octave is allowed. Drum keys name kit
    // pieces, so there an octave means nothing.
    return judge.windows.any_octave && !judge.drums && target % 12 == key % 12;
}

JudgeEvent wrong_play(Judge& judge) {
    ++judge.wrong;
    judge.streak = 0;
    JudgeEvent event;
    event.kind = JudgeKind::Wrong;
    event.score = judge.score;
    return event;
}

// Halves away from zero, to one decimal.
double tenths(double value) { return std::round(value * 10.0) / 10.0; }

}  // namespace

JudgeWindows windows_for(ChartDifficulty difficulty) {
    switch (difficulty) {
        case ChartDifficulty::Easy: return {0.08, 0.15, 0.22, true};
        case ChartDifficulty::Expert: return {0.035, 0.07, 0.11, false};
        // Medium and Hard leave the switch and share the windows returned below it.
        case ChartDifficulty::Medium:
        case ChartDifficulty::Hard: break;
    }
    return {0.05, 0.10, 0.15, false};
}

// Streaks 0 to 9 give 1, 10 to 19 give 2, 20 to 29 give 3, and from 30 on it stays at 4.
std::uint32_t streak_multiplier(std::uint32_t streak) { return std::min<std::uint32_t>(streak / 10, 3) + 1; }

Judge new_judge(const Chart& chart, const JudgeWindows& windows) {
    Judge judge;
    judge.windows = windows;
    judge.drums = chart.drums;
    judge.difficulty = std::string(difficulty_name(chart.difficulty));
    judge.last_sweep = kNoSweep;
    for (const ChartNote& note : chart.notes) {
        if (note.muted) continue;
        // Drum keys are remapped here and again in judge_note, so that chart and player are
        // compared in the same reduced set of keys.
        judge.targets.push_back(JudgeTarget{note.t, chart.drums ? core::remap_drum_key(note.key) : note.key});
        judge.ids.push_back(note.id);
    }
    judge.states.assign(judge.targets.size(), kOpen);
    return judge;
}

JudgeEvent judge_note(Judge& judge, double time, std::uint8_t key) {
    if (judge.drums) key = core::remap_drum_key(key);
    const double w = judge.windows.ok;
    std::optional<std::size_t> chosen;
    double best = 0;
    for (std::size_t i = lower_bound_at(judge, time - w); i < judge.targets.size(); ++i) {
        const JudgeTarget& target = judge.targets[i];
        // Both window ends are inclusive, and time order allows stopping at the first target
        // beyond the window.
        if (target.time > time + w) break;
        if (judge.states[i] != kOpen || !matches(judge, target.key, key)) continue;
        const double distance = std::abs(target.time - time);
        // The strict comparison keeps the earlier target when two are equally near.
        if (!chosen || distance < best) {
            chosen = i;
            best = distance;
        }
    }
    if (!chosen) return wrong_play(judge);

    judge.states[*chosen] = kHit;
    const double dt = time - judge.targets[*chosen].time;
    const double size = std::abs(dt);
    if (size > judge.windows.perfect) {
        if (dt < 0) ++judge.early;
        else ++judge.late;
    }
    JudgeGrade grade = JudgeGrade::Ok;
    std::uint32_t worth = 40;
    if (size <= judge.windows.perfect) {
        grade = JudgeGrade::Perfect;
        worth = 100;
        ++judge.perfect;
    } else if (size <= judge.windows.good) {
        grade = JudgeGrade::Good;
        worth = 70;
        ++judge.good;
    } else {
        ++judge.ok;
    }
    // The multiplier comes from the streak before this hit: the tenth hit still counts once, the
    // eleventh twice. The event's multiplier is taken after the increment, so it is the one the
    // next hit will get.
    const std::uint32_t points = worth * streak_multiplier(judge.streak);
    judge.score += points;
    ++judge.streak;
    judge.best_streak = std::max(judge.best_streak, judge.streak);
    judge.offset_sum += dt;

    JudgeEvent event;
    event.kind = JudgeKind::Hit;
    event.note = judge.ids[*chosen];
    event.grade = grade;
    event.offset_ms = tenths(dt * 1000.0);
    event.points = points;
    event.score = judge.score;
    event.streak = judge.streak;
    event.multiplier = streak_multiplier(judge.streak);
    return event;
}

std::vector<std::uint8_t> expected_keys(const Judge& judge, double time) {
    const double w = judge.windows.ok;
    std::vector<std::uint8_t> keys;
    for (std::size_t i = lower_bound_at(judge, time - w); i < judge.targets.size(); ++i) {
        if (judge.targets[i].time > time + w) break;
        if (judge.states[i] == kOpen) keys.push_back(judge.targets[i].key);
    }
    std::sort(keys.begin(), keys.end());
    // Two open targets with the same key give one entry, so one onset hits at most one of them.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

std::vector<JudgeEvent> judge_audio_onset(Judge& judge, double time, const audio::NoteOnset& onset) {
    std::vector<std::uint8_t> keys = expected_keys(judge, time);
    std::erase_if(keys, [&](std::uint8_t key) { return !audio::pitch_class_salience(onset, key, judge.windows.any_octave); });
    std::vector<JudgeEvent> events;
    // An onset that supports no expected key costs one wrong play, however many keys were
    // expected.
    if (keys.empty()) {
        events.push_back(wrong_play(judge));
        return events;
    }
    events.reserve(keys.size());
    for (const std::uint8_t key : keys) events.push_back(judge_note(judge, time, key));
    return events;
}

std::vector<JudgeEvent> sweep_misses(Judge& judge, double now) {
    const double w = judge.windows.ok;
    const std::size_t behind = lower_bound_at(judge, now - w);
    // Only a first sweep with no play before it passes the earlier targets silently, as when a
    // game starts in the middle of a song. An earlier hit or wrong play makes them count as
    // misses.
    const bool first = judge.last_sweep == kNoSweep && judge.wrong == 0 &&
                       std::all_of(judge.states.begin(), judge.states.end(), [](std::uint8_t s) { return s == kOpen; });
    if (first) {
        std::fill(judge.states.begin(), judge.states.begin() + static_cast<std::ptrdiff_t>(behind), kPassed);
    } else if (now < judge.last_sweep - 0.25) {
        // Going back more than 0.25 s reopens everything from the new position on, but score, hits
        // and misses already counted stay.
        std::fill(judge.states.begin() + static_cast<std::ptrdiff_t>(behind), judge.states.end(), kOpen);
        judge.first_open = std::min(judge.first_open, behind);
    }
    // After a jump of more than 2 s the open targets in between are passed before the loop below
    // could count them. Without the finite check, an unset last_sweep would look like such a jump.
    if (std::isfinite(judge.last_sweep) && now > judge.last_sweep + 2.0) {
        for (std::size_t i = lower_bound_at(judge, judge.last_sweep - w); i < behind; ++i)
            if (judge.states[i] == kOpen) judge.states[i] = kPassed;
    }
    judge.last_sweep = now;

    std::vector<JudgeEvent> events;
    for (std::size_t i = judge.first_open; i < behind; ++i) {
        if (judge.states[i] != kOpen) continue;
        judge.states[i] = kPassed;
        ++judge.misses;
        judge.streak = 0;
        JudgeEvent event;
        event.kind = JudgeKind::Miss;
        event.note = judge.ids[i];
        event.score = judge.score;
        events.push_back(event);
    }
    // Keeping the maximum means a small step back does not make later sweeps scan old targets
    // again.
    judge.first_open = std::max(judge.first_open, behind);
    return events;
}

GameSummary game_summary(const Judge& judge) {
    GameSummary s;
    s.total = static_cast<std::uint32_t>(judge.targets.size());
    s.hits = judge.perfect + judge.good + judge.ok;
    // Every note perfect in one streak: 100 for the first ten, 200, 300, then 400 each.
    const std::uint64_t total = s.total;
    for (std::uint64_t band = 0; band < 3; ++band) {
        const std::uint64_t from = band * 10;
        // The comparison also keeps the unsigned subtraction from wrapping. For 12 targets the
        // bands add 1000 and 400.
        if (total > from) s.max_score += 100 * (band + 1) * std::min<std::uint64_t>(total - from, 10);
    }
    if (total > 30) s.max_score += 400 * (total - 30);

    const double ratio = s.total == 0 ? 0.0 : double(s.hits) / double(s.total);
    if (s.hits > 0 && double(judge.perfect) / double(s.hits) >= 0.8 && ratio >= 0.97) s.stars = 5;
    else if (ratio >= 0.9) s.stars = 4;
    else if (ratio >= 0.75) s.stars = 3;
    else if (ratio >= 0.5) s.stars = 2;
    else if (ratio > 0) s.stars = 1;

    // The rank stays empty until hits and misses reach the total. They can exceed it, since
    // reopened targets may be counted twice.
    if (s.total != 0 && std::uint64_t{s.hits} + judge.misses >= s.total) {
        switch (s.stars) {
            case 5: s.rank = judge.misses == 0 ? "S" : "A"; break;
            case 4: s.rank = "A"; break;
            case 3: s.rank = "B"; break;
            case 2: s.rank = "C"; break;
            default: s.rank = "D"; break;
        }
    }
    // Seconds times 10000 are tenths of a millisecond, rounded and then divided by 10: a mean of
    // 0.06166665 s becomes 61.7.
    s.mean_offset_ms = s.hits > 0 ? std::round(judge.offset_sum / s.hits * 10000.0) / 10.0 : 0.0;
    const std::uint64_t judged = std::uint64_t{s.hits} + judge.misses;
    s.accuracy = judged == 0 ? 0.0 : double(s.hits) / double(judged);
    s.score = judge.score;
    s.streak = judge.streak;
    s.best_streak = judge.best_streak;
    s.perfect = judge.perfect;
    s.good = judge.good;
    s.ok = judge.ok;
    s.misses = judge.misses;
    s.wrong = judge.wrong;
    s.early = judge.early;
    s.late = judge.late;
    s.difficulty = judge.difficulty;
    return s;
}

}  // namespace ortle::play
