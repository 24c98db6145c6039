#pragma once
// The clips of the clip-launcher session and the session status table.
//
// A session clip is built on the desktop side from a slot's material (a section of a tablature
// track, a MIDI clip or an audio take), shared with the engine by reference count and never
// changed once sent. The status table lives in the shared player status; the audio thread writes
// one row per session track once per block and the desktop side reads the rows as they are.

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "ortle/audio/engine/chase_entries.hpp"
#include "ortle/audio/engine/shared_records.hpp"

namespace ortle::audio {

struct Timeline;

inline constexpr std::uint8_t kClipNoteOff = 7;
inline constexpr std::uint8_t kClipNoteOn = 9;
inline constexpr std::uint8_t kUseDefaultQuantise = 0xFF;

// One event of an event clip; `time` counts ticks from the clip's start.
struct ClipEvent {
    double time = 0;
    std::uint8_t kind = 0;  // 7 note off, 9 note on, below 7 a channel setting (1 a pan change)
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t data3 = 0;
    std::uint8_t channel = 0;
    friend bool operator==(const ClipEvent&, const ClipEvent&) = default;
};

// A tablature or MIDI clip: its events by time, the channel settings in force where a tablature
// section begins (compact chase entries) and its channels, the track's main channel first.
struct EventClipContent {
    std::vector<ClipEvent> events;
    std::vector<ChaseEntry> initial;
    std::vector<std::uint8_t> channels;
};

// An audio clip: interleaved samples of a take.
struct AudioClipContent {
    std::shared_ptr<const std::vector<float>> take;
    std::uint32_t channels = 1;   // at least 1
    std::uint64_t offset = 0;     // frames skipped at the take's start
    std::uint64_t usable_frames = 0;
    std::uint32_t value = 0;      // the caller's own word
    float gain = 1.0f;            // a factor on every sample
};

// Filled by the desktop side after a clip is built.
struct ClipHead {
    std::uint32_t count_in_bars = 0;
    std::shared_ptr<const void> shared;  // released with the head
};

struct SessionClip {
    ClipHead head;
    std::variant<EventClipContent, AudioClipContent> content;
    double length = 1;  // ticks, at least 1
    std::uint8_t looping = 1;
    std::uint8_t launch_mode = 0;  // 0 trigger, 1 gate, 2 toggle, 3 repeat
    std::uint8_t quantise = kUseDefaultQuantise;
    // Three values a clip may bring, each with its own reader:
    // the audio clip's own tempo in ticks per second (its voice plays the take at that pace),
    std::optional<double> own_tempo;
    // the transport's fixed playback rate while it plays, a factor (0.75 for a 75 % practice
    // speed; the latest launched playing clip that brings one decides),
    std::optional<double> playback_rate;
    // and the section position the audio tracks' rigs follow while it plays (same rule).
    std::optional<double> rig_position;
    // Passes after which the voice ends (0: no limit), and the clip launched when it does.
    std::uint32_t loop_limit = 0;
    std::shared_ptr<const SessionClip> follow_up;
    std::int32_t follow_up_id = -1;

    bool is_audio() const { return std::holds_alternative<AudioClipContent>(content); }
    const EventClipContent* events() const { return std::get_if<EventClipContent>(&content); }
    const AudioClipContent* audio() const { return std::get_if<AudioClipContent>(&content); }
};

// A MIDI clip's note: start and end in ticks from the clip start.
struct ClipNote {
    double start = 0;
    double end = 0;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::uint8_t extra = 0;
};

// The section [start, end) of part `part` of a Timeline: notes still held at the end are closed
// at the clip's length, note offs without their note on inside the section are dropped.
std::shared_ptr<SessionClip> build_tab_clip(const Timeline& timeline, std::uint16_t part, double start, double end);
// A MIDI clip on one channel: control events and notes from before the length.
std::shared_ptr<SessionClip> build_midi_clip(std::uint8_t channel, const std::vector<ClipEvent>& control,
                                             const std::vector<ClipNote>& notes, double length);
// An audio clip over `take` (interleaved, `channels` of them; 0 counts as 1).
std::shared_ptr<SessionClip> build_audio_clip(std::shared_ptr<const std::vector<float>> take, std::uint32_t channels,
                                              std::uint64_t offset, std::uint32_t value, double length);
// A copy of the clip with its head replaced (the old head's reference goes with the old clip).
std::shared_ptr<SessionClip> set_clip_head(const SessionClip& clip, ClipHead head);

// Status flag bits of a session track.
inline constexpr std::uint32_t kStatusNeedsReset = 1u << 0;
inline constexpr std::uint32_t kStatusRecording = 1u << 1;
inline constexpr std::uint32_t kStatusRecordPending = 1u << 2;
inline constexpr std::uint32_t kStatusOffArrangement = 1u << 3;  // the track plays launcher clips

enum class PendingState : std::uint8_t { None, Stop, Clip };

struct SessionTrackStatus {
    bool playing = false;
    std::int32_t playing_id = -1;
    bool recording = false;
    std::int32_t recording_id = -1;
    PendingState pending = PendingState::None;
    std::int32_t pending_id = -1;
    double due = 0;
    double position = 0;
    double length = 0;
    std::int32_t passes = 0;
    std::uint32_t flags = 0;  // bits 0, 2 and 3
    std::int32_t record_pending_id = -1;  // the id a recording waiting for its start records under
};

// Session track `index` of kind 0 (tablature, below 64) or 1 (audio, below 128); none outside.
std::optional<SessionTrackStatus> session_track_status(const SessionStatusTable& table, std::uint8_t kind,
                                                       std::uint16_t index);
// The value the session follows; none when 0.
std::optional<double> session_value(const SessionStatusTable& table);
// The audio thread's writer of one row (track 0..191).
void write_session_track(SessionStatusTable& table, std::size_t track, std::int32_t playing_id,
                         std::int32_t pending_id, double due, double position, double length, std::uint32_t flags,
                         std::int32_t recording_id, std::int32_t pass_count,
                         std::int32_t record_pending_id = -1) noexcept;

}  // namespace ortle::audio
