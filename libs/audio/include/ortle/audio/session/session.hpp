#pragma once
// The clip-launcher session on the audio thread: 192 session tracks (0..63 the tablature tracks,
// 64..191 the audio tracks), each with a clip voice, a pending action and a recording.
//
// The command applier turns launches, stops and recordings into pending actions; the song
// player's segment step carries them out when they are due, advances the clip voices, and every
// change is reported in the session event ring that the desktop side drains. Nothing here
// allocates or frees: released clips and recording buffers go to the `SessionReleaser`, and the
// placeholder clips of recordings come from a pool made with the session.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "ortle/audio/player/live_midi_input.hpp"
#include "ortle/audio/player/song_player.hpp"
#include "ortle/audio/session/session_clip.hpp"

namespace ortle::audio {

inline constexpr std::size_t kSessionEventRingEntries = 1024;

// What a slot recording captures, made with room on the desktop side: the input channel's
// samples of an audio track, or the played notes of a tablature or MIDI track. The block render
// appends to it while the track records (never past the room, which is never grown on the audio
// thread) and the desktop side gets it back with the recording-ended report.
struct RecordedNote {
    double tick = 0;  // from the recording's start tick
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};
struct RecordingBuffer {
    // Audio: one sample per frame from the recording's first frame on. The input arrives
    // `latency_frames` after what was played, so the recording's own first frame is sample
    // `latency_frames`.
    std::vector<float> samples;
    std::vector<RecordedNote> notes;
    std::uint64_t latency_frames = 0;
    // Audio: frames the recording has run since its start (captured or, once full, not), and
    // its nominal length in frames (0 until the length is fixed).
    std::uint64_t frames = 0;
    std::uint64_t length_frames = 0;
    // Audio: the length is fixed; the capture ends once latency + length frames have run.
    bool length_fixed = false;
    double span = 0;    // ticks recorded, set when the recording ends unfinished
    bool full = false;  // set when a sample or note found no room (it and later ones are lost)
};

enum class SessionEventKind : std::uint64_t {
    RecordingEnded = 0,         // the start second is not known
    RecordingEndedSecond = 1,   // the start second is known
    Launched = 2,
    Stopped = 3,
    RecordingStarted = 4,
    BackToArrangement = 6,
};

struct SessionEvent {
    SessionEventKind kind = SessionEventKind::Launched;
    std::uint64_t second_known = 0;  // kinds 2–4: 1 when `second` is known
    double second = 0;               // kinds 0–1 the start second; 2–4 the main-timeline second
    std::unique_ptr<RecordingBuffer> buffer;  // kinds 0–1: passes to the reader
    double tick = 0;                 // kinds 0–1 the recorded length; 2–4 the tick; 6 the position
    std::uint16_t audio = 0;         // 1 for audio session tracks
    std::uint16_t index = 0;         // within its kind
    std::uint32_t value = 0;         // the clip id (kinds 0–2, 4)
};

// Where the session lets go of clips and buffers. Without one they are freed in place
// (offline renders, tests).
class SessionReleaser {
public:
    virtual void release_clip(std::shared_ptr<const SessionClip> clip) noexcept = 0;
    virtual void release_buffer(std::unique_ptr<RecordingBuffer> buffer) noexcept = 0;

protected:
    ~SessionReleaser() = default;
};

enum class ActionKind : std::uint8_t { Play = 0, Stop = 1, Record = 2, FollowUp = 3, None = 255 };
// What a recording follow-up does once the recording's length is fixed.
enum class FollowUpMode : std::uint32_t { KeepPlaying = 0, Switch = 1, Stop = 2 };

struct SessionAction {
    ActionKind kind = ActionKind::None;
    std::shared_ptr<const SessionClip> clip;  // play, follow-up switching to it
    std::int32_t clip_id = -1;
    std::unique_ptr<RecordingBuffer> buffer;  // record
    std::uint32_t data_word = 0;              // record
    FollowUpMode mode = FollowUpMode::KeepPlaying;
    bool repeat = false;                      // play: queued again at the next boundary
    double due = 0;                           // ticks; −∞ as soon as the transport plays
    std::uint32_t count_in_bars = 0;
    std::uint8_t quantise = 0;
};

enum class VoiceState : std::uint8_t { Playing = 0, Ended = 1, Idle = 2 };

struct ClipVoice {
    double position = 0;  // ticks into the clip
    std::size_t cursor = 0;
    double length = 1;
    double frame_position = 0;
    double previous_frame_position = 0;
    double rate = 1.0;
    // Audio clips: the frames the voice moved on in the segment just played (from
    // `previous_frame_position`); the block render mixes them and clears the count.
    std::uint32_t mix_frames = 0;
    double loop_frames = std::numeric_limits<double>::infinity();
    double ticks_per_frame = 1;  // the clip's own (audio clips)
    std::uint64_t generation = 0;
    std::shared_ptr<const SessionClip> clip;
    std::int32_t clip_id = -1;
    std::uint32_t passes = 0;
    std::uint8_t looping = 0;
    VoiceState state = VoiceState::Idle;
};

struct SessionRecording {
    std::uint64_t state = 2;  // 0 or 1 recording (1: the start second is known), 2 not recording
    double start_second = 0;
    std::uint64_t finished = 0;  // 1 once the length is fixed
    double start_tick = 0;
    std::unique_ptr<RecordingBuffer> buffer;
    double length = 0;
    std::uint32_t data_word = 0;
    std::int32_t clip_id = -1;
    bool active() const { return state != 2; }
};

struct SessionTrack {
    SessionRecording recording;
    ClipVoice voice;
    SessionAction pending;
    std::uint8_t arrangement = 1;  // 1 while the track plays the arrangement
    std::int64_t held_launch = -1;  // the launch id a gate or repeat clip holds
    bool needs_reset = false;
    // A recording-ended report the event ring had no room for; pushed again at each segment.
    std::optional<SessionEvent> waiting;
    bool busy() const {
        return voice.state != VoiceState::Idle || pending.kind != ActionKind::None || recording.active();
    }
    bool at_rest() const { return arrangement == 1 && !busy(); }
};

struct SceneAction {
    std::uint8_t kind = 2;  // 0 time only, 1 tempo change, 2 none
    double tempo = 0;
    double due = 0;
    bool meter_change = false;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
};

class Session final : public SessionHooks {
public:
    // A session for the engine rate, with its pool of placeholder clips.
    explicit Session(double sample_rate = 48000);
    void set_sample_rate(double sample_rate) { sample_rate_ = sample_rate; }

    // --- the session as the segment step sees it
    bool active() const override { return active_; }
    void before_segment(SongPlayer& player, RackOps& rack, double ticks_per_frame) override;
    std::uint32_t limit_segment(const SongPlayer& player, double ticks_per_frame, std::uint32_t frames) override;
    void play_voices(SongPlayer& player, RackOps& rack, double new_position, std::uint32_t frames,
                     double ticks_per_frame) override;
    bool follows_arrangement(std::uint16_t track) const override { return tracks[track].arrangement == 1; }
    bool busy() const override;
    void after_locate(SongPlayer& player, RackOps& rack, double tick) override;

    // --- what the command applier calls
    // Stores `action` as the track's pending action with its due tick (`quantise`, `count_in_bars`).
    void schedule(SongPlayer& player, std::uint16_t track, std::uint8_t quantise, SessionAction action,
                  std::uint32_t count_in_bars);
    // Stops the track at the default quantisation (a recording gets a stopping follow-up).
    void stop_track(SongPlayer& player, std::uint16_t track, bool also_arrangement);
    // Ends everything at once on a busy track: its voice, its pending action, its notes.
    void silence_track(const SongPlayer& player, std::uint16_t track, RackOps& rack);
    // Starts `clip` on the track `offset` ticks in.
    void launch(SongPlayer& player, std::uint16_t track, std::shared_ptr<const SessionClip> clip, std::int32_t id,
                double offset, double ticks_per_frame, RackOps& rack);
    // Ends the track's recording and reports it.
    void finish_recording(const SongPlayer& player, std::uint16_t track);
    // Sustain off and all notes off on the channels of a tablature track (or the clip's).
    void release_channels(const SongPlayer& player, std::uint16_t track, const SessionClip* clip, RackOps& rack) const;
    // Clears or sets the active flag, sets the transport's fixed rate and the session value (both
    // the playing clips' playback rate).
    void status_step(SongPlayer& player);
    // Writes every session track's row and the session value.
    void publish(SessionStatusTable& table, double start_tick) const noexcept;
    // Appends live input collected in a segment to the tablature track's recording when it
    // records and has reached its start at `position`: times from the recording's start tick.
    void record_live_input(std::uint16_t track, double position, const LiveMidiList& input) noexcept;
    // Appends the sub-block's input to every audio track's recording that has started by
    // `position` (or whose length is fixed): `frames` samples of its input channel from frame
    // `offset` of the interleaved `input` (`channels` wide, `input_frames` of them arrived; 0.0
    // past those and for a channel beyond them). A recording whose fixed length is reached
    // finishes, also with `frames` 0.
    void capture_audio(const SongPlayer& player, double position, std::span<const float> input,
                       std::size_t channels, std::size_t input_frames, std::size_t offset,
                       std::size_t frames) noexcept;
    // Hands the event to the ring; false when there is none or it is full (the event stays).
    bool push_event(SessionEvent& event) noexcept;

    void release(std::shared_ptr<const SessionClip>& clip) noexcept;
    void release(std::unique_ptr<RecordingBuffer>& buffer) noexcept;
    void clear_action(SessionAction& action) noexcept;

    std::array<SessionTrack, kSessionTracks> tracks;
    std::uint8_t default_quantise = 5;  // one bar
    std::uint64_t generation = 0;
    SceneAction scene;
    std::uint32_t mode = 2;
    std::optional<double> value;  // the playback rate the session follows
    Owned<RingProducer<SessionEvent>> events;
    SessionReleaser* releaser = nullptr;

private:
    void take_action(SongPlayer& player, RackOps& rack, std::uint16_t track, double p, double d, double ticks_per_frame);
    std::shared_ptr<const SessionClip> placeholder(bool audio, double length) noexcept;
    void report(const SongPlayer& player, SessionEventKind kind, std::uint16_t track, double second_tick,
                double tick, std::uint32_t value) noexcept;
    void deliver(SongPlayer& player, RackOps& rack, std::uint16_t track, const ClipEvent& event) const;
    void send_initial_state(const SongPlayer& player, RackOps& rack, std::uint16_t track, const SessionClip& clip) const;
    double bar_unit(const SongPlayer& player, double start_tick) const;

    double sample_rate_;
    bool active_ = false;
    std::vector<std::shared_ptr<SessionClip>> placeholders_;  // made with the session, reused
};

// Whether the session is active under `mode` and the playback rate it follows: in mode 2 it is
// active only while a track is not at rest or a scene action waits; the rate is the
// `playback_rate` of the most recently launched playing clip that brings one.
struct SessionMode {
    bool active = false;
    std::optional<double> value;
};
SessionMode update_session_mode(std::uint32_t mode, std::span<const SessionTrack> tracks, bool scene_pending);

}  // namespace ortle::audio
