#pragma once
// `PlayAlong`, the managed state of the play-along game: the judge of the running game behind
// the game lock, the audio feed of an audio game behind the feed lock, and the flag of the
// play-along thread, which every 5 ms drains the MIDI input's recorded events and the captured
// input audio, judges what was played, sweeps the missed notes and sends each judgement as a
// `play-along` event.
//
// Lock order: the game lock, then Audio, then MidiInput, then the feed lock, each of the last
// three taken alone. Nothing takes the game lock while holding any of them; the commands take
// every lock alone.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "app/document_names.hpp"
#include "app/events.hpp"
#include "args/argument_records.hpp"
#include "ortle/audio/analysis/note_detect.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/play/chart/chart.hpp"
#include "ortle/play/judge/judge.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {

class App;
class Audio;
class MidiInput;

// What an audio game listens to: the capture's rings, the note detector and the marks that tie
// captured samples to song time.
struct AudioFeed {
    audio::NoteDetector analyser;
    std::deque<audio::CaptureMark> marks;  // in capture order; song seconds NaN while stopped
    std::vector<float> samples;            // this pass's samples
    audio::RingConsumer<float> sample_ring;
    audio::RingConsumer<audio::CaptureMark> mark_ring;
    double sample_rate = 0;
    double latency = 0;  // seconds, the device's measured round trip
};

class PlayAlong {
public:
    PlayAlong() = default;
    PlayAlong(const PlayAlong&) = delete;
    PlayAlong& operator=(const PlayAlong&) = delete;
    // Ends the game and waits for the thread.
    ~PlayAlong();

    std::unique_lock<std::mutex> lock_game() { return std::unique_lock(game_mutex_); }
    std::unique_lock<std::mutex> lock_feed() { return std::unique_lock(feed_mutex_); }
    // Reach these only while holding the matching lock.
    std::optional<play::Judge>& game() { return game_; }
    std::optional<AudioFeed>& feed() { return feed_; }
    std::atomic<bool>& running() { return running_; }

    // Keeps a started thread; those kept before have ended (a thread starts only after the one
    // before cleared the flag) and are waited for here. Call with the game lock held.
    void keep_thread(base::Thread thread);
    // Ends the game and waits for every thread started so far.
    void stop_threads();

private:
    std::mutex game_mutex_;
    std::optional<play::Judge> game_;
    std::mutex feed_mutex_;
    std::optional<AudioFeed> feed_;
    std::atomic<bool> running_{false};
    std::mutex threads_mutex_;
    std::vector<base::Thread> threads_;
};

// The chart of a tab track of the open song on the timeline the engine plays, thinned for the
// difficulty (medium when none). "No song is open.", "Open a song first." without a running
// engine, "No track N".
base::Result<play::Chart> chart_for_track(Docs& docs, Audio& audio, std::uint64_t track,
                                          std::optional<play::ChartDifficulty> difficulty);

// Starts a game on the track, on the audio input channel given or else on the MIDI input, with
// the windows given or else those of the difficulty; a running game is replaced. A start that
// fails leaves the running game, its feed and the routing as they were.
base::Result<play::Chart> start_play_along(App& app, Docs& docs, Audio& audio, MidiInput& input, PlayAlong& play,
                                           std::uint64_t track, const std::optional<Windows>& windows,
                                           std::optional<std::uint16_t> channel,
                                           std::optional<play::ChartDifficulty> difficulty);

// Switches the MIDI and audio routing off and ends the game: its summary, or an empty one.
play::GameSummary stop_play_along(MidiInput& input, Audio& audio, PlayAlong& play);

// The running game's summary, or none.
std::optional<play::GameSummary> play_along_summary(PlayAlong& play);

// The body of the play-along thread.
void play_along_loop(App& app, PlayAlong& play);

// One pass of the thread (after its sleep): the judgements it made, or none when there is no
// game any more (the flag is cleared then).
std::optional<std::vector<play::JudgeEvent>> play_along_pass(PlayAlong& play, Audio& audio, MidiInput* input);

// The song time of a detected onset through the feed's marks, `latency` samples earlier; none
// before the first mark or while the transport was stopped.
std::optional<double> place_onset(const AudioFeed& feed, double latency, const audio::NoteOnset& onset);

}  // namespace ortle::desktop

namespace ortle::desktop {

struct PlayJudgement;

// The written shape of a judgement (the `play-along` event); a summary is written as it is.
PlayJudgement judgement_view(const play::JudgeEvent& event);

// Each judgement of the play-along game while it runs.
inline constexpr auto kPlayAlong = declare_event<PlayJudgement>("play-along");

}  // namespace ortle::desktop
