#pragma once
// Recording into a session slot, on the audio side: the checks that decide whether the track's
// slot can record, the buffers the engine fills (all their room made here, before the recording
// is queued, so the audio thread never allocates), and the two operations the session tick
// calls to collect what the engine finished. Each operation takes the Audio lock itself.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/launch_log.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {
struct RecordingBuffer;
}

namespace ortle::desktop {

class Audio;
struct SessionDocument;

// Seconds of audio a slot recording keeps room for beyond the latency.
inline constexpr double kSlotRecordingSeconds = 120.0;
// The MIDI events a slot recording keeps room for.
inline constexpr std::size_t kSlotRecordingEvents = 16384;
// The round trip a recording trusts: a saved latency from a damaged settings file cannot ask
// for more room than this.
inline constexpr double kMaxRecordingLatency = 2.0;

inline constexpr const char* kSlotOccupied = "That slot already has a clip: record into an empty one.";
inline constexpr const char* kTabSlotRecording =
    "Tab tracks' slots are their sections; record into an audio or MIDI track.";
inline constexpr const char* kMidiSlotNotArmed =
    "Play this MIDI track from your MIDI input (arm it) to record into its slots.";
inline constexpr const char* kRecordingNoMemory =
    "There isn't enough memory to record into this slot; close other programs and try again.";

// The room latency × rate frames occupy: rounded half away from zero, 0 for a latency that is
// not a positive number, clamped to what 64 bits hold.
std::uint64_t latency_frames(double latency, std::uint32_t sample_rate);

// The buffers of an audio recording (latency frames, room for them plus 120 s of samples) or of
// a MIDI recording (room for 16384 events). The latency is taken as 0..2 s; a room memory
// cannot hold refuses with kRecordingNoMemory instead of failing the program.
base::Result<std::unique_ptr<audio::RecordingBuffer>> recording_buffers(bool audio_track, double latency,
                                                                        std::uint32_t sample_rate);

// The practice speed as the speed refusal writes it: percent, rounded half away from zero.
std::string speed_percent(double speed);

// Queues a recording into the empty slot (track, row) of the open document: the checks in order
// (occupied slot, unknown track, tab track, MIDI track not played from the MIDI input, audio
// track not armed, practice speed off 100 %, no input), the buffers, then the sub-command
// ("Audio is still starting." without an engine, or the command ring's refusal).
base::Result<void> record_slot_engine(Audio& audio, const SessionDocument& document, std::string_view track,
                                      std::uint32_t row);

// The slot recordings the engine finished since the last call (those a launch log's drain kept
// first). Empty when there are none.
std::vector<FinishedSlotRecording> take_slot_recordings(Audio& audio);

// The engine's sample rate; 48000 when no engine runs.
std::uint32_t engine_sample_rate(Audio& audio);

}  // namespace ortle::desktop
