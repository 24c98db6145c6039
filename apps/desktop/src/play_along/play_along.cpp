/*
 * Starts, ends and reports on the game held by a PlayAlong. Starting builds the chart, connects
 * either an audio channel or MIDI as the input and switches the other off, then installs a fresh
 * judge and starts the loop thread unless one is already running. Stopping disconnects both inputs
 * and takes the judge out for its summary. The game, the feed and the thread list each have their
 * own lock, and the `running` flag tells whether a loop must be started.
 */
#include "play_along/play_along.hpp"

#include <string>
#include <utility>

#include "answers/play_payloads.hpp"
#include "app/app.hpp"
#include "app/document_names.hpp"
#include "audio/engine_queries.hpp"
#include "audio/shared_engine.hpp"
#include "midi_input/play_along_switch.hpp"
#include "ortle/document/lent.hpp"

namespace ortle::desktop {
namespace {

constexpr std::size_t kSampleCapacity = 65536;

play::JudgeWindows judge_windows(const Windows& w) { return {w.perfect, w.good, w.ok, w.any_octave}; }

}  // namespace

// The loop thread holds a reference to this object, so it must be joined before the members go.
PlayAlong::~PlayAlong() { stop_threads(); }

void PlayAlong::keep_thread(base::Thread thread) {
    std::lock_guard guard(threads_mutex_);
    // Joining waits for the earlier loops, so a new thread may be handed over only once they have
    // finished or are about to. Afterwards the list holds just the new one.
    for (base::Thread& ended : threads_) (void)ended.join();
    threads_.clear();
    threads_.push_back(std::move(thread));
}

void PlayAlong::stop_threads() {
    {
        // The game is cleared, and its lock released, before the joins, so a loop waiting for that
        // lock can go on and end.
        auto game = lock_game();
        game_.reset();
    }
    std::vector<base::Thread> threads;
    {
        std::lock_guard guard(threads_mutex_);
        // Swapped out so that the joins run without holding the list's mutex.
        threads.swap(threads_);
    }
    for (base::Thread& thread : threads) (void)thread.join();
    // The feed goes last, when no joined thread can still be using it.
    auto feed = lock_feed();
    feed_.reset();
}

PlayJudgement judgement_view(const play::JudgeEvent& event) {
    PlayJudgement view;
    switch (event.kind) {
        case play::JudgeKind::Hit: view.kind = JudgementKind::Hit; break;
        case play::JudgeKind::Wrong: view.kind = JudgementKind::Wrong; break;
        case play::JudgeKind::Miss: view.kind = JudgementKind::Miss; break;
    }
    view.note = event.note;
    // An event without a grade leaves the view's grade unset.
    if (event.grade) {
        switch (*event.grade) {
            case play::JudgeGrade::Perfect: view.grade = HitGrade::Perfect; break;
            case play::JudgeGrade::Good: view.grade = HitGrade::Good; break;
            case play::JudgeGrade::Ok: view.grade = HitGrade::Ok; break;
        }
    }
    view.offset_ms = event.offset_ms;
    view.points = event.points;
    view.score = event.score;
    view.streak = event.streak;
    view.multiplier = event.multiplier;
    return view;
}

base::Result<play::Chart> chart_for_track(Docs& docs, Audio& audio, std::uint64_t track,
                                          std::optional<play::ChartDifficulty> difficulty) {
    base::Result<SongSnapshot> snapshot = song_snapshot(docs);
    if (!snapshot) return base::fail(std::move(snapshot).error());
    // The lambda limits how long the engine is held: it is let go once the chart is built, before
    // the difficulty is applied.
    base::Result<play::Chart> chart = [&]() -> base::Result<play::Chart> {
        const std::optional<SharedEngine> engine = shared_engine(audio);
        if (!engine) return base::fail("Open a song first.");
        return play::build_chart(snapshot->song, engine->timeline(), track, engine->variant == 1);
    }();
    if (!chart) return chart;
    return play::apply_difficulty(std::move(*chart), difficulty.value_or(play::ChartDifficulty::Medium));
}

// A failure to build the chart or connect the input returns before the game is touched, so a judge
// already in place stays.
base::Result<play::Chart> start_play_along(App& app, Docs& docs, Audio& audio, MidiInput& input, PlayAlong& play,
                                           std::uint64_t track, const std::optional<Windows>& windows,
                                           std::optional<std::uint16_t> channel,
                                           std::optional<play::ChartDifficulty> difficulty) {
    // Settled once, so that the chart and the default judge windows follow the same difficulty.
    const play::ChartDifficulty d = difficulty.value_or(play::ChartDifficulty::Medium);
    base::Result<play::Chart> chart = chart_for_track(docs, audio, track, d);
    if (!chart) return chart;

    if (channel) {
        base::Result<std::optional<PlayAlongAttachment>> attached = set_play_along_engine(audio, true, *channel);
        if (!attached) return base::fail(std::move(attached).error());
        // Two ways to fail: an error from the call itself, or success with nothing attached, which
        // is reported as audio not running.
        if (!*attached) return base::fail(std::string(kAudioNotRunning));
        PlayAlongAttachment& capture = **attached;
        // Built outside the feed lock, which is then held only for the move. The capture's samples
        // and marks are moved out, so it must not be used for them afterwards.
        AudioFeed feed{audio::analyse_frame(double(capture.sample_rate)),
                       {},
                       {},
                       std::move(capture.samples),
                       std::move(capture.marks),
                       double(capture.sample_rate),
                       capture.latency};
        feed.samples.reserve(kSampleCapacity);
        {
            auto guard = play.lock_feed();
            play.feed() = std::move(feed);
        }
        (void)set_midi_play_along(input, false);
    } else {
        // MIDI is switched on first because it can fail; the audio feed and capture are given up
        // only after it has succeeded.
        if (base::Result<void> on = set_midi_play_along(input, true); !on) return base::fail(std::move(on).error());
        {
            auto guard = play.lock_feed();
            play.feed().reset();
        }
        (void)set_play_along_engine(audio, false, 0);
    }

    // Windows given by the caller replace those of the difficulty entirely.
    const play::JudgeWindows chosen = windows ? judge_windows(*windows) : play::windows_for(d);
    play::Judge judge = play::new_judge(*chart, chosen);
    {
        auto guard = play.lock_game();
        play.game() = std::move(judge);
        // exchange returns the old value. True means a loop is already running and only the judge
        // was replaced; false means this call has claimed the flag and must start the thread. The
        // judge is stored first, under the same lock.
        if (!play.running().exchange(true)) {
            base::Result<base::Thread> thread = base::start_thread("", [&app, &play] { play_along_loop(app, play); });
            if (thread) {
                play.keep_thread(std::move(*thread));
            } else {
                // No game runs without its thread: as if the game had been stopped at once.
                play.running().store(false);
                play.game().reset();
                // stop_play_along takes the game lock itself, so it has to be released here first.
                guard.unlock();
                (void)stop_play_along(input, audio, play);
                return base::fail(std::move(thread).error());
            }
        }
    }
    return chart;
}

// Switches off both inputs whichever was in use, ignoring errors, so it can also be called with no
// game. It neither joins the loop thread nor changes the `running` flag.
play::GameSummary stop_play_along(MidiInput& input, Audio& audio, PlayAlong& play) {
    (void)set_midi_play_along(input, false);
    (void)set_play_along_engine(audio, false, 0);
    {
        auto guard = play.lock_feed();
        play.feed().reset();
    }
    std::optional<play::Judge> judge;
    {
        auto guard = play.lock_game();
        // Taking the judge out ends the game and lets the summary be worked out without the lock.
        // A second stop finds none and returns a default summary.
        judge = std::exchange(play.game(), std::nullopt);
    }
    if (judge) return play::game_summary(*judge);
    return play::GameSummary{};
}

// Leaves the game in place and works under the lock, since the judge may be replaced at any time.
// No game gives nullopt here, not a default summary.
std::optional<play::GameSummary> play_along_summary(PlayAlong& play) {
    auto guard = play.lock_game();
    if (!play.game()) return std::nullopt;
    return play::game_summary(*play.game());
}

}  // namespace ortle::desktop
