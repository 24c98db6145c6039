#pragma once
// `MidiInput`, the managed state of the one live MIDI keyboard input: the selection (the port as
// the user named it, the live track, the events gathered for a recording, the recording's MIDI
// track, and the desktop half of the connection: the reading end of the engine's recorded-event
// ring, the four switches it shares with the engine and the open port) and the marker of the
// running step-entry thread; all behind one lock. Lock order: MidiInput, then Audio, then Docs;
// nothing takes MidiInput while holding either of them.
//
// The reply `MidiInputState` {"port", "track", "recording", "step"} says what is open.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/audio/midi/midi_in.hpp"
#include "ortle/audio/midi/midi_ports.hpp"
#include "ortle/base/result.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/json/record/record.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {

class Audio;

inline constexpr std::string_view kChooseMidiInputFirst = "Choose a MIDI input first.";

// The open input.
struct MidiInputSelection {
    std::optional<std::uint16_t> track;  // the live track: tab tracks first, then the MIDI tracks
    std::string port;                    // as the user gave it
    std::vector<audio::RecordedMidiEvent> recorded;
    std::optional<std::string> record_target;  // the MIDI track a recording goes into
    audio::MidiInputDesk input;
    std::unique_ptr<audio::MidiInputPort> connection;  // dropping it closes the port
    // Which opening of an input this is, and which recording of it: a stop that failed gives
    // its events back only to the recording it took them from.
    std::uint64_t serial = 0;
    std::uint64_t take = 0;
};

struct MidiInputCore {
    std::optional<MidiInputSelection> selection;
    bool step_thread_running = false;
    std::uint64_t openings = 0;  // the serial of the last selection
};

class MidiInput {
public:
    explicit MidiInput(std::shared_ptr<audio::MidiPortLayer> ports) : ports_(std::move(ports)) {}
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;
    // Closes the input, which ends the step thread at its next tick, and waits for it.
    ~MidiInput();

    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // The fields; reach them only while holding lock().
    MidiInputCore& core() { return core_; }

    audio::MidiPortLayer& ports() { return *ports_; }

    // Keeps a started step thread until the state ends. A thread is started only after the one
    // before cleared the marker and so left its loop: those kept before are waited for here.
    void keep_thread(base::Thread thread);
    // Closes the input and waits for every step thread started so far.
    void stop_threads();

private:
    std::shared_ptr<audio::MidiPortLayer> ports_;
    std::mutex mutex_;
    MidiInputCore core_;
    std::mutex threads_mutex_;
    std::vector<base::Thread> threads_;
};

// The reply of midi_input_set, midi_input_state and midi_step_mode.
struct MidiInputState {
    std::optional<std::string> port;
    std::optional<std::uint64_t> track;
    bool recording = false;
    bool step = false;
    friend bool operator==(const MidiInputState&, const MidiInputState&) = default;
};

inline auto describe_json(json::Tag<MidiInputState>) {
    using S = MidiInputState;
    return json::record<S>("MidiInputState", json::field("port", &S::port), json::field("track", &S::track),
                           json::field("recording", &S::recording), json::field("step", &S::step));
}

// The state of a core; callers hold the lock.
MidiInputState midi_input_state_of(const MidiInputCore& core);
// The same under the lock.
MidiInputState midi_input_snapshot(MidiInput& input);

// Closes the current input (a recording and its gathered events are lost), takes the engine's
// input away, then with a port opens it under "Tunvale in" with the live track, hands the engine
// its half and keeps the selection; the live track's MIDI effects follow either way. A port that
// cannot be opened answers the opening's sentence and leaves no input open. Without a port the
// track is ignored.
base::Result<MidiInputState> set_midi_input(MidiInput& input, Docs& docs, Audio& audio,
                                            const std::optional<std::string>& port,
                                            std::optional<std::uint16_t> track);

}  // namespace ortle::desktop
