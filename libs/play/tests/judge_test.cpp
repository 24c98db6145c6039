// The judge: grades and windows, the choice between targets, octaves and drum keys, the
// multiplier, audio onsets, the sweeps and the summary.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ortle/audio/analysis/note_detect.hpp"
#include "ortle/play/judge/judge.hpp"

namespace ortle::play {
namespace {

// A chart of single notes: (seconds, key).
Chart chart_of(std::vector<std::pair<double, std::uint8_t>> notes, bool drums = false) {
    Chart chart;
    chart.drums = drums;
    chart.difficulty = ChartDifficulty::Medium;
    for (const auto& [t, key] : notes) {
        ChartNote n;
        // The id equals the note's index, so the tests can name a hit or missed note by its place
        // in the list.
        n.id = chart.notes.size();
        n.t = t;
        n.end = t + 0.2;
        n.key = key;
        n.chord = n.id;
        chart.notes.push_back(n);
    }
    return chart;
}

Chart evenly(std::size_t count, std::uint8_t key = 60) {
    std::vector<std::pair<double, std::uint8_t>> notes;
    // Index i lies at i + 1 seconds, so the note at 5 s has id 4. With a second between notes, the
    // medium windows of 0.15 s never overlap.
    for (std::size_t i = 0; i < count; ++i) notes.emplace_back(1.0 + double(i), key);
    return chart_of(notes);
}

TEST(PlayJudge, GradesByTimingUnderMediumWindows) {
    // The optional fields are empty for a wrong play, which carries no grade, offset or note;
    // early and late are the judge's counters afterwards.
    struct Case {
        double offset;
        JudgeKind kind;
        std::optional<JudgeGrade> grade;
        std::optional<double> ms;
        std::uint32_t points;
        std::uint32_t early, late;
    };
    // The medium limits are 0.05, 0.10 and 0.15 s. An offset of -0.04 is still perfect, so it does
    // not count as early, while 0.08 is good and late.
    const std::vector<Case> cases = {
        {0.03, JudgeKind::Hit, JudgeGrade::Perfect, 30.0, 100, 0, 0},
        {-0.04, JudgeKind::Hit, JudgeGrade::Perfect, -40.0, 100, 0, 0},
        {0.08, JudgeKind::Hit, JudgeGrade::Good, 80.0, 70, 0, 1},
        {-0.12, JudgeKind::Hit, JudgeGrade::Ok, -120.0, 40, 1, 0},
        {0.00012345, JudgeKind::Hit, JudgeGrade::Perfect, 0.1, 100, 0, 0},
        {-0.00005, JudgeKind::Hit, JudgeGrade::Perfect, -0.1, 100, 0, 0},
        {0.16, JudgeKind::Wrong, std::nullopt, std::nullopt, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // A fresh judge per case keeps the target open and the streak at zero, so points and score
        // must be equal.
        Judge judge = new_judge(chart_of({{2.0, 60}}), windows_for(ChartDifficulty::Medium));
        const JudgeEvent e = judge_note(judge, 2.0 + c.offset, 60);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(e.grade, c.grade);
        EXPECT_EQ(e.points, c.points);
        EXPECT_EQ(e.score, c.points);
        if (c.ms) {
            ASSERT_TRUE(e.offset_ms);
            EXPECT_NEAR(*e.offset_ms, *c.ms, 1e-9);
            EXPECT_EQ(e.note, 0u);
            EXPECT_EQ(e.streak, 1u);
        } else {
            EXPECT_FALSE(e.offset_ms);
            EXPECT_FALSE(e.note);
            EXPECT_EQ(judge.wrong, 1u);
        }
        EXPECT_EQ(judge.early, c.early);
        EXPECT_EQ(judge.late, c.late);
    }
}

TEST(PlayJudge, WindowsOfEachDifficulty) {
    EXPECT_EQ(windows_for(ChartDifficulty::Easy), (JudgeWindows{0.08, 0.15, 0.22, true}));
    EXPECT_EQ(windows_for(ChartDifficulty::Medium), (JudgeWindows{0.05, 0.10, 0.15, false}));
    EXPECT_EQ(windows_for(ChartDifficulty::Hard), (JudgeWindows{0.05, 0.10, 0.15, false}));
    EXPECT_EQ(windows_for(ChartDifficulty::Expert), (JudgeWindows{0.035, 0.07, 0.11, false}));
    // Expert's ok window ends before medium's.
    Judge expert = new_judge(chart_of({{1.0, 60}}), windows_for(ChartDifficulty::Expert));
    // 0.12 s is outside expert's 0.11 but inside medium's 0.15. The wrong play leaves the target
    // open, so the next line can still hit it, 0.06 s late and within the good limit of 0.07.
    EXPECT_EQ(judge_note(expert, 1.12, 60).kind, JudgeKind::Wrong);
    EXPECT_EQ(judge_note(expert, 1.06, 60).grade, JudgeGrade::Good);
}

TEST(PlayJudge, ChoosesTheNearestOpenTargetAndTheEarlierOnATie) {
    // An ok window of 0.3 s puts several targets in reach of one play, which the medium windows
    // would not do here.
    const JudgeWindows wide{0.05, 0.1, 0.3, false};
    Judge judge = new_judge(chart_of({{1.0, 60}, {1.5, 60}, {1.75, 60}, {1.8, 62}}), wide);
    // 1.25 lies 0.25 from both 1.0 and 1.5.
    EXPECT_EQ(judge_note(judge, 1.25, 60).note, 0u);
    // 1.0 is taken; 1.7 is nearer 1.75 than 1.5, and the nearer 62 is another key.
    EXPECT_EQ(judge_note(judge, 1.7, 60).note, 2u);
    // With 1.75 taken, 1.5 is the nearest open target of this key, 0.2 s away; 1.0 is out of
    // reach.
    EXPECT_EQ(judge_note(judge, 1.7, 60).note, 1u);
    EXPECT_EQ(judge_note(judge, 1.7, 60).kind, JudgeKind::Wrong) << "every target of the key is taken";
    EXPECT_EQ(judge.streak, 0u);
    // The three hits before the wrong play remain the best streak although the current one is back
    // at zero.
    EXPECT_EQ(judge.best_streak, 3u);
    EXPECT_EQ(judge_note(judge, 1.8, 62).note, 3u);
}

TEST(PlayJudge, OctavesMatchOnlyWithAnyOctaveAndNeverOnDrums) {
    JudgeWindows any = windows_for(ChartDifficulty::Medium);
    // The medium timing is kept and only the octave rule changes, so the two judges below differ
    // in nothing else.
    any.any_octave = true;
    Judge octave = new_judge(chart_of({{1.0, 40}}), any);
    EXPECT_EQ(judge_note(octave, 1.0, 52).kind, JudgeKind::Hit);
    Judge exact = new_judge(chart_of({{1.0, 40}}), windows_for(ChartDifficulty::Medium));
    EXPECT_EQ(judge_note(exact, 1.0, 52).kind, JudgeKind::Wrong);

    // Drums: the chart's 39 and the played 39 both count as 38; an octave never matches.
    Judge drums = new_judge(chart_of({{1.0, 39}, {2.0, 36}}, true), any);
    EXPECT_EQ(drums.targets[0].key, 38);
    EXPECT_EQ(judge_note(drums, 1.0, 38).kind, JudgeKind::Hit);
    // 48 is an octave above 36, and the windows allow any octave, yet the drums flag rules the
    // match out. The target stays open for the exact key on the next line.
    EXPECT_EQ(judge_note(drums, 2.0, 48).kind, JudgeKind::Wrong);
    EXPECT_EQ(judge_note(drums, 2.0, 36).kind, JudgeKind::Hit);
}

TEST(PlayJudge, MutedNotesAreNoTargets) {
    Chart chart = chart_of({{1.0, 60}, {2.0, 62}});
    chart.notes[0].muted = true;
    Judge judge = new_judge(chart, windows_for(ChartDifficulty::Medium));
    ASSERT_EQ(judge.targets.size(), 1u);
    // Dropping the muted note shifts the targets, so target 0 must still report the id of chart
    // note 1.
    EXPECT_EQ(judge.ids[0], 1u);
    // The remaining target at 2.0 s is far outside the window, so playing the muted note's time
    // and key finds nothing.
    EXPECT_EQ(judge_note(judge, 1.0, 60).kind, JudgeKind::Wrong);
    EXPECT_EQ(game_summary(judge).total, 1u);
}

TEST(PlayJudge, TheMultiplierGrowsEveryTenHits) {
    Judge judge = new_judge(evenly(32), windows_for(ChartDifficulty::Medium));
    std::vector<JudgeEvent> events;
    for (int i = 0; i < 32; ++i) events.push_back(judge_note(judge, 1.0 + i, 60));
    EXPECT_EQ(events[9].multiplier, 2u) << "the event after the tenth hit already says 2";
    // Nine hits came before this one, so it still earns the single 100.
    EXPECT_EQ(events[9].points, 100u);
    EXPECT_EQ(events[10].points, 200u) << "the eleventh hit";
    EXPECT_EQ(events[20].points, 300u);
    EXPECT_EQ(events[30].points, 400u);
    EXPECT_EQ(events[31].multiplier, 4u);
    // A perfect run must reach exactly the maximum that game_summary computes in its own way: 1000
    // + 2000 + 3000 + 2 * 400 = 6800.
    EXPECT_EQ(game_summary(judge).max_score, game_summary(judge).score);
    EXPECT_EQ(streak_multiplier(1000), 4u);

    // A wrong note resets the streak and keeps the score.
    const JudgeEvent wrong = judge_note(judge, 100.0, 60);
    EXPECT_EQ(wrong.kind, JudgeKind::Wrong);
    EXPECT_EQ(wrong.score, judge.score);
    EXPECT_EQ(wrong.streak, 0u);
    EXPECT_EQ(wrong.multiplier, 1u);
    EXPECT_EQ(judge.best_streak, 32u);
}

TEST(PlayJudge, SweepsPassTheStartSilentlyAndCountMissesAfterwards) {
    const JudgeWindows medium = windows_for(ChartDifficulty::Medium);
    // Notes at 1..10 s. The game starts at 5 s: the first sweep passes 1..4 without misses.
    Judge judge = new_judge(evenly(10), medium);
    // With a 0.15 s window the sweep reaches back to 4.85 s, so the note at 5 s stays open and can
    // be hit below.
    EXPECT_TRUE(sweep_misses(judge, 5.0).empty());
    EXPECT_EQ(judge.misses, 0u);
    EXPECT_EQ(judge_note(judge, 5.0, 60).note, 4u);
    const std::vector<JudgeEvent> missed = sweep_misses(judge, 6.5);
    // The sweep covers everything before 6.35 s: the note at 5 s was hit and is skipped, which
    // leaves the one at 6 s.
    ASSERT_EQ(missed.size(), 1u);
    EXPECT_EQ(missed[0].kind, JudgeKind::Miss);
    EXPECT_EQ(missed[0].note, 5u);
    EXPECT_EQ(missed[0].score, 100u);
    EXPECT_EQ(missed[0].streak, 0u);
    EXPECT_EQ(judge.streak, 0u);
    // The window of the note at 7 s closed at 7.15 s, just before this sweep.
    EXPECT_EQ(sweep_misses(judge, 7.2).at(0).note, 6u);

    // A jump back of more than 0.25 s opens the notes from there on again.
    EXPECT_TRUE(sweep_misses(judge, 4.5).empty());
    EXPECT_EQ(judge_note(judge, 5.0, 60).note, 4u) << "the hit note is open again";
    EXPECT_EQ(judge_note(judge, 6.0, 60).note, 5u) << "so is the missed one";
    // Reopening and hitting the missed note does not take its miss back; the counter still holds
    // the notes at 6 and 7 s.
    EXPECT_EQ(judge.misses, 2u);
    // A small step back reopens nothing.
    EXPECT_TRUE(sweep_misses(judge, 4.3).empty());
    // 4.3 is only 0.2 s behind the last sweep at 4.5, so the note hit again at 5 s stays taken.
    EXPECT_EQ(judge_note(judge, 5.0, 60).kind, JudgeKind::Wrong);

    // A jump forward of more than 2 s passes the jumped-over notes (7 and 8 s) silently...
    EXPECT_TRUE(sweep_misses(judge, 9.0).empty());
    // From 4.3 to 9.0 s is a forward jump. The notes at 5 and 6 s are already hit, so those at 7
    // and 8 s are the ones passed.
    EXPECT_EQ(judge.misses, 2u);
    // ...and the notes after it are missed as usual, in target order.
    EXPECT_EQ(sweep_misses(judge, 9.5).at(0).note, 8u);
    EXPECT_EQ(sweep_misses(judge, 10.5).at(0).note, 9u);
    EXPECT_EQ(judge.misses, 4u);
}

TEST(PlayJudge, AnEarlyPlayMakesTheFirstSweepCountMisses) {
    Judge hit = new_judge(evenly(10), windows_for(ChartDifficulty::Medium));
    EXPECT_EQ(judge_note(hit, 5.0, 60).kind, JudgeKind::Hit);
    // The hit comes before any sweep, so the notes at 1 to 4 s count as misses instead of being
    // passed silently.
    EXPECT_EQ(sweep_misses(hit, 5.0).size(), 4u);
    Judge wrong = new_judge(evenly(10), windows_for(ChartDifficulty::Medium));
    // No target lies within 0.15 s of 5.5, so this play changes no state; the wrong counter alone
    // tells the sweep that play has begun.
    EXPECT_EQ(judge_note(wrong, 5.5, 61).kind, JudgeKind::Wrong);
    EXPECT_EQ(sweep_misses(wrong, 5.0).size(), 4u);
}

TEST(PlayJudge, Summaries) {
    // With no targets and no hits, each ratio in the summary has a zero divisor and must come out
    // as 0.
    const GameSummary none = game_summary(new_judge(Chart{}, windows_for(ChartDifficulty::Medium)));
    EXPECT_EQ(none.total, 0u);
    EXPECT_EQ(none.max_score, 0u);
    EXPECT_EQ(none.stars, 0u);
    EXPECT_EQ(none.rank, "");
    EXPECT_EQ(none.accuracy, 0.0);
    EXPECT_EQ(none.difficulty, "medium");

    // The maximum depends on the number of targets alone, so the windows can be left at their
    // defaults: 10 * 100 + 2 * 200.
    EXPECT_EQ(game_summary(new_judge(evenly(12), {})).max_score, 1400u);
    EXPECT_EQ(game_summary(new_judge(evenly(35), {})).max_score, 1000u + 2000u + 3000u + 2000u);

    // Every note perfect: 5 stars and S; the rank waits until every note is judged.
    Judge all = new_judge(evenly(4), windows_for(ChartDifficulty::Medium));
    // Three plays 10 ms late and a last one 30 ms early cancel out, which gives the mean offset of
    // zero expected below.
    for (int i = 0; i < 3; ++i) (void)judge_note(all, 1.0 + i + 0.01, 60);
    EXPECT_EQ(game_summary(all).rank, "");
    (void)judge_note(all, 4.0 - 0.03, 60);
    GameSummary s = game_summary(all);
    EXPECT_EQ(s.stars, 5u);
    EXPECT_EQ(s.rank, "S");
    EXPECT_NEAR(s.mean_offset_ms, 0.0, 1e-12);
    EXPECT_EQ(s.hits, 4u);
    EXPECT_EQ(s.accuracy, 1.0);

    // 40 notes, 39 perfect and one miss: ratio 0.975, 5 stars, rank A.
    Judge most = new_judge(evenly(40), windows_for(ChartDifficulty::Medium));
    for (int i = 0; i < 39; ++i) (void)judge_note(most, 1.0 + i + 0.002, 60);
    (void)sweep_misses(most, 100.0);
    s = game_summary(most);
    // The sweep at 100 s follows hits, so it is not a silent first sweep, and with no earlier
    // sweep it is not a forward jump either. The last note is therefore a real miss.
    EXPECT_EQ(s.misses, 1u);
    EXPECT_EQ(s.stars, 5u);
    // All 39 hits are perfect and 0.975 passes the 0.97 limit, but a single miss turns the S of
    // five stars into an A.
    EXPECT_EQ(s.rank, "A");
    EXPECT_NEAR(s.accuracy, 39.0 / 40.0, 1e-12);
    EXPECT_NEAR(s.mean_offset_ms, 2.0, 1e-9);

    // Grades and ranks: half the notes hit gives 2 stars and C; wrong notes leave accuracy alone.
    Judge half = new_judge(evenly(4), windows_for(ChartDifficulty::Medium));
    (void)judge_note(half, 1.0 + 0.0333333, 60);
    (void)judge_note(half, 2.0 + 0.09, 60);
    (void)judge_note(half, 2.5, 70);
    (void)sweep_misses(half, 100.0);
    s = game_summary(half);
    EXPECT_EQ(s.stars, 2u);
    EXPECT_EQ(s.rank, "C");
    // The play at 2.5 s raises the wrong counter, while accuracy stays 2 hits out of 4 judged
    // notes.
    EXPECT_EQ(s.wrong, 1u);
    EXPECT_EQ(s.accuracy, 0.5);
    EXPECT_NEAR(s.mean_offset_ms, 61.7, 1e-9) << "(33.3333 + 90) / 2 to one decimal";
    // The first play, 33 ms late, is inside the perfect window and is not counted as late; the
    // second, at 90 ms, is.
    EXPECT_EQ(s.late, 1u);
}

// A plucked tone with harmonics at `key`, `seconds` long at `rate`, after `lead` of silence.
std::vector<float> pluck(double rate, std::uint8_t key, double lead, double seconds) {
    std::vector<float> out(static_cast<std::size_t>((lead + seconds) * rate), 0.0f);
    // Equal temperament with key 69 at 440 Hz: key 57 is an octave lower, 220 Hz.
    const double f = 440.0 * std::pow(2.0, (key - 69) / 12.0);
    for (std::size_t i = static_cast<std::size_t>(lead * rate); i < out.size(); ++i) {
        const double t = double(i) / rate - lead;
        double v = 0;
        // Four harmonics, each weaker in proportion to its number, give the tone a spectrum richer
        // than a plain sine.
        for (int h = 1; h <= 4; ++h) v += std::sin(2 * std::numbers::pi * f * h * t) / h;
        out[i] = static_cast<float>(0.5 * v * std::exp(-3.0 * t));
    }
    return out;
}

TEST(PlayJudge, AudioOnsetsHitTheExpectedKeysTheirSpectrumSupports) {
    const double rate = 48000;
    audio::NoteDetector detector = audio::analyse_frame(rate);
    std::vector<audio::NoteOnset> onsets = audio::detect_notes(detector, pluck(rate, 57, 0.3, 1.0));
    // Half a second of silence goes through the same detector, so an onset reported only after the
    // tone has ended is still collected.
    const auto tail = audio::detect_notes(detector, std::vector<float>(24000, 0.0f));
    onsets.insert(onsets.end(), tail.begin(), tail.end());
    // front() on an empty vector is undefined, so the test must stop here if nothing was detected.
    ASSERT_FALSE(onsets.empty());
    const audio::NoteOnset& a3 = onsets.front();

    // Two notes expected at once: only the one that sounds is hit.
    Judge judge = new_judge(chart_of({{1.0, 57}, {1.0, 64}}), windows_for(ChartDifficulty::Medium));
    // Both targets are 0.02 s from the onset and still open, so both keys are offered to the
    // spectrum check.
    EXPECT_EQ(expected_keys(judge, 1.02), (std::vector<std::uint8_t>{57, 64}));
    const std::vector<JudgeEvent> events = judge_audio_onset(judge, 1.02, a3);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, JudgeKind::Hit);
    EXPECT_EQ(events[0].note, 0u);
    // The key without support is dropped before judging, so its target stays open and costs
    // neither a wrong play nor a miss.
    EXPECT_EQ(expected_keys(judge, 1.02), (std::vector<std::uint8_t>{64}));

    // Nothing it supports is expected: one wrong note, however many keys were expected.
    Judge other = new_judge(chart_of({{1.0, 62}, {1.0, 66}, {1.0, 71}}), windows_for(ChartDifficulty::Medium));
    const std::vector<JudgeEvent> wrong = judge_audio_onset(other, 1.0, a3);
    ASSERT_EQ(wrong.size(), 1u);
    EXPECT_EQ(wrong[0].kind, JudgeKind::Wrong);
    EXPECT_EQ(other.wrong, 1u);
    // At 5 s no target is in the window, so the list is empty before the spectrum is looked at,
    // and the result is again a single event.
    EXPECT_EQ(judge_audio_onset(other, 5.0, a3).size(), 1u) << "nothing expected at all";
}

}  // namespace
}  // namespace ortle::play
