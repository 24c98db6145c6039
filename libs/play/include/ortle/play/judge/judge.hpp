#pragma once
// The judge of one play-along game: it matches every played note (a MIDI key at a song time, or
// an audio onset and its spectrum) to the nearest open note of the chart, grades the timing,
// keeps the score, the streak and the counts, turns notes the song has passed into misses, and
// sums the game up. Times are seconds on the timeline the chart was built on. The judge has no
// lock: its owner serialises every call.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/play/chart/chart.hpp"

namespace ortle::audio {
struct NoteOnset;
}  // namespace ortle::audio

namespace ortle::play {

// Timing windows in seconds, and whether a key also matches its pitch class in another octave
// (never on drum charts).
struct JudgeWindows {
    double perfect = 0.05;
    double good = 0.1;
    double ok = 0.15;
    bool any_octave = false;
    friend bool operator==(const JudgeWindows&, const JudgeWindows&) = default;
};

// The windows a difficulty plays with when the game is given none.
JudgeWindows windows_for(ChartDifficulty difficulty);

enum class JudgeKind : std::uint8_t { Hit, Wrong, Miss };
enum class JudgeGrade : std::uint8_t { Perfect, Good, Ok };

// One judgement; `multiplier` is the one the next hit gets.
struct JudgeEvent {
    JudgeKind kind = JudgeKind::Hit;
    std::optional<std::uint64_t> note;  // the chart id; none for a wrong note
    std::optional<JudgeGrade> grade;    // hits only
    std::optional<double> offset_ms;    // hits only: played minus note time, one decimal
    std::uint32_t points = 0;
    std::uint64_t score = 0;
    std::uint32_t streak = 0;
    std::uint32_t multiplier = 1;
    friend bool operator==(const JudgeEvent&, const JudgeEvent&) = default;
};

struct GameSummary {
    std::uint64_t score = 0;
    std::uint32_t streak = 0;
    std::uint32_t best_streak = 0;
    std::uint32_t perfect = 0;
    std::uint32_t good = 0;
    std::uint32_t ok = 0;
    std::uint32_t misses = 0;
    std::uint32_t wrong = 0;
    double accuracy = 0;        // hits / (hits + misses)
    double mean_offset_ms = 0;  // one decimal
    std::uint32_t total = 0;
    std::uint32_t hits = 0;
    std::uint32_t early = 0;
    std::uint32_t late = 0;
    std::uint64_t max_score = 0;
    std::uint8_t stars = 0;
    std::string rank;  // empty until every note was hit or missed
    std::string difficulty;
    friend bool operator==(const GameSummary&, const GameSummary&) = default;
};

struct JudgeTarget {
    double time = 0;
    std::uint8_t key = 0;
};

struct Judge {
    std::vector<JudgeTarget> targets;  // the chart's notes that are not dead notes, in chart order
    std::vector<std::uint64_t> ids;    // their chart ids
    std::vector<std::uint8_t> states;  // 0 open, 1 hit, 2 passed
    JudgeWindows windows;
    bool drums = false;
    std::string difficulty;
    std::uint64_t score = 0;
    std::uint32_t streak = 0;
    std::uint32_t best_streak = 0;
    std::uint32_t perfect = 0;
    std::uint32_t good = 0;
    std::uint32_t ok = 0;
    std::uint32_t misses = 0;
    std::uint32_t wrong = 0;
    std::uint32_t early = 0;
    std::uint32_t late = 0;
    double offset_sum = 0;
    double last_sweep = 0;  // −infinity until the first sweep
    // No target before this one is open: the sweeps start their search here.
    std::size_t first_open = 0;
};

// min(streak div 10, 3) + 1.
std::uint32_t streak_multiplier(std::uint32_t streak);

Judge new_judge(const Chart& chart, const JudgeWindows& windows);
// A played key: a hit on the nearest matching open note within the ok window, else a wrong note.
JudgeEvent judge_note(Judge& judge, double time, std::uint8_t key);
// An onset: judge_note for each expected key its spectrum supports, else one wrong note.
std::vector<JudgeEvent> judge_audio_onset(Judge& judge, double time, const audio::NoteOnset& onset);
// The distinct keys of the open notes within the ok window of the time, ascending.
std::vector<std::uint8_t> expected_keys(const Judge& judge, double time);
// Turns the open notes that lie more than the ok window before `now` into misses; the first
// sweep, a jump back and a jump forward are handled without misses.
std::vector<JudgeEvent> sweep_misses(Judge& judge, double now);
GameSummary game_summary(const Judge& judge);

}  // namespace ortle::play
