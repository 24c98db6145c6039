// The play-along thread: a pass every 5 ms that judges what was played since the last one.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>
#include <utility>

#include "answers/play_payloads.hpp"
#include "app/app.hpp"
#include "audio/engine_queries.hpp"
#include "audio/shared_engine.hpp"
#include "midi_input/midi_input_state.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/json/write/writer.hpp"
#include "play_along/play_along.hpp"

namespace ortle::desktop {
namespace {

constexpr auto kPass = std::chrono::milliseconds(5);
constexpr std::uint8_t kNoteOnStatus = 0x90;
// The detector completes an onset 0.11 s after it; the sweep waits for that, and 0.03 s more.
constexpr double kDetectionDelay = 0.12 + 0.03;
constexpr double kMarkSeconds = 20.0;

// The played entries of the MIDI input since the last pass: note-ons with a song clock. Every
// entry with a clock also goes to a running recording, which drains the same ring.
std::vector<audio::RecordedMidiEvent> drain_midi(MidiInput& input) {
    std::vector<audio::RecordedMidiEvent> played;
    auto lock = input.lock();
    MidiInputCore& core = input.core();
    if (!core.selection) return played;
    MidiInputSelection& selection = *core.selection;
    std::vector<audio::RecordedMidiEvent> entries = audio::collect_recorded_midi(selection.input.recorded);
    std::erase_if(entries, [](const audio::RecordedMidiEvent& e) { return std::isnan(e.song_tick) || std::isnan(e.played_tick); });
    if (selection.input.flags->record.load()) selection.recorded.insert(selection.recorded.end(), entries.begin(), entries.end());
    // A recording into a MIDI track also brings note-offs and controller changes: they are no
    // played notes.
    for (const audio::RecordedMidiEvent& e : entries)
        if (e.kind == kNoteOnStatus) played.push_back(e);
    return played;
}

// Drains the feed's rings and detects the onsets of the new samples; returns the sweep allowance.
double listen(AudioFeed& feed, play::Judge& judge, std::vector<play::JudgeEvent>& events) {
    while (std::optional<audio::CaptureMark> mark = feed.mark_ring.pop()) feed.marks.push_back(*mark);
    feed.samples.clear();
    while (std::optional<float> sample = feed.sample_ring.pop()) feed.samples.push_back(*sample);
    std::vector<audio::NoteOnset> detections = audio::detect_notes(feed.analyser, feed.samples);
    const auto keep = static_cast<std::uint64_t>(std::floor(feed.sample_rate * kMarkSeconds));
    while (feed.marks.size() > 2 && feed.marks.front().frames_written + keep < feed.marks.back().frames_written)
        feed.marks.pop_front();
    for (const audio::NoteOnset& detection : detections) {
        const std::optional<double> time = place_onset(feed, feed.sample_rate * feed.latency, detection);
        if (!time) continue;
        for (play::JudgeEvent& event : play::judge_audio_onset(judge, *time, detection)) events.push_back(std::move(event));
    }
    return feed.latency + kDetectionDelay;
}

}  // namespace

std::optional<double> place_onset(const AudioFeed& feed, double latency, const audio::NoteOnset& onset) {
    const double target = double(onset.onset) - latency;
    const auto after = std::upper_bound(feed.marks.begin(), feed.marks.end(), target,
                                        [](double v, const audio::CaptureMark& m) { return v < double(m.frames_written); });
    if (after == feed.marks.begin()) return std::nullopt;
    const audio::CaptureMark& m = *(after - 1);
    if (std::isnan(m.song_seconds)) return std::nullopt;
    const double from = double(m.frames_written);
    if (after != feed.marks.end()) {
        const audio::CaptureMark& k = *after;
        const double span = k.song_seconds - m.song_seconds;
        if (!std::isnan(k.song_seconds) && k.frames_written > m.frames_written && span >= 0 && span < 1)
            return m.song_seconds + (target - from) * span / (double(k.frames_written) - from);
    }
    return m.song_seconds + (target - from) / feed.sample_rate;
}

std::optional<std::vector<play::JudgeEvent>> play_along_pass(PlayAlong& play, Audio& audio, MidiInput* input) {
    std::vector<play::JudgeEvent> events;
    auto game = play.lock_game();
    if (!play.game()) {
        play.running().store(false);
        return std::nullopt;
    }
    play::Judge& judge = *play.game();

    // Held (empty without an engine) until the pass is done with the timeline.
    SharedEngine engine;
    bool has_engine = false;
    if (std::optional<SharedEngine> found = shared_engine(audio)) {
        engine = std::move(*found);
        has_engine = true;
    }
    const std::optional<PlayAlongPosition> position = has_engine ? play_along_position(audio) : std::nullopt;
    // 2: no engine or no position on its timeline; 0: stopped or counting in; 1: playing.
    const int code = !position ? 2 : position->playing ? 1 : 0;

    if (input) {
        const std::vector<audio::RecordedMidiEvent> played = drain_midi(*input);
        if (code != 2)
            for (const audio::RecordedMidiEvent& e : played)
                events.push_back(play::judge_note(judge, audio::ticks_to_seconds(engine.timeline(), e.played_tick), e.data1));
    }

    double allowance = 0;
    {
        auto feed = play.lock_feed();
        if (play.feed()) allowance = listen(*play.feed(), judge, events);
    }
    if (code == 1)
        for (play::JudgeEvent& event : play::sweep_misses(judge, position->seconds - allowance)) events.push_back(std::move(event));
    engine = SharedEngine{};
    return events;
}

void play_along_loop(App& app, PlayAlong& play) {
    Audio* audio = app.states().find<Audio>();
    MidiInput* input = app.states().find<MidiInput>();
    if (!audio) {
        auto game = play.lock_game();
        play.running().store(false);
        return;
    }
    for (;;) {
        std::this_thread::sleep_for(kPass);
        std::optional<std::vector<play::JudgeEvent>> events = play_along_pass(play, *audio, input);
        if (!events) return;
        for (const play::JudgeEvent& event : *events) {
            try {
                app.emit(kPlayAlong, judgement_view(event));
            } catch (const std::exception&) {
                // A window that cannot be told misses this judgement.
            }
        }
    }
}

}  // namespace ortle::desktop
