#pragma once
// The narrow doors into the running engine that other features use: the play-along capture and
// position, the live MIDI input feed, the output pairs beyond the first, the device's name, the
// instruments folder and the loudness reset. Each takes the Audio lock for its whole run; the
// queries answer none or 0 without an engine.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "audio/audio_state.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/graph/block_render.hpp"
#include "ortle/audio/midi/midi_in.hpp"

namespace ortle::desktop {

inline constexpr const char* kAudioNotRunning = "Audio is not running.";
// What a command that needs the song's engine answers while no song is open.
inline constexpr const char* kOpenASong = "Open a song first.";

// What the play-along game reads: the capture's reading ends, the engine's rate and the measured
// round trip of the running device in seconds (0 when none was measured).
struct PlayAlongAttachment {
    audio::RingConsumer<float> samples;
    audio::RingConsumer<audio::CaptureMark> marks;
    std::uint32_t sample_rate = 0;
    double latency = 0.0;
};

// Attach: a new capture of the input channel whose writing end goes to the engine (command 28),
// "Audio is not running." without an engine, or the send's refusal (nothing stays attached).
// Detach: command 28 without a capture (dropped without an engine); succeeds with none.
base::Result<std::optional<PlayAlongAttachment>> set_play_along_engine(Audio& audio, bool attach,
                                                                       std::uint16_t channel);

struct PlayAlongPosition {
    bool playing = false;
    double seconds = 0.0;  // meaningful while playing
};
// None without an engine or a timeline, or while the engine still plays an older timeline; not
// playing while stopped or counting in; else the song time in seconds of the timeline in use.
std::optional<PlayAlongPosition> play_along_position(Audio& audio);

// Keeps the feed's target track (none without a feed) and sends the feed with command 26.
void set_live_midi_input(Audio& audio, audio::Owned<audio::MidiInputState> feed);
std::optional<std::uint16_t> live_midi_track(Audio& audio);

// max(c, 2) / 2 − 1 for an engine with c output channels, at most 7; 0 without an engine.
std::uint32_t extra_output_pairs(Audio& audio);
std::optional<std::string> engine_device_name(Audio& audio);
std::optional<std::filesystem::path> current_instruments_folder(Audio& audio);
// Asks the running engine to start its loudness measurement afresh.
void request_loudness_reset(Audio& audio);

}  // namespace ortle::desktop
