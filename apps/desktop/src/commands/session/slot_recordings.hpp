#pragma once
// Slot recordings becoming slot clips, and what the transport event says of the session.
//
// The session tick runs on the transport thread every 33 ms, before the transport snapshot: it
// collects the slot recordings the engine finished and commits each in its own project edit (for
// audio a WAV file in the media folder and a new take, then the slot clip), one undo step per
// recording, and tells the front end with `session-recorded` {track, row, cut} or {track, row,
// error}. It takes Audio only to collect and to read the sample rate, and never holds it while
// taking Docs. A refused audio recording is not thrown away: its WAV file is kept (in the media
// folder of the open document, or the unsaved-audio folder without one) and the error says so.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/events.hpp"
#include "audio/audio_state.hpp"
#include "audio/launch_log.hpp"
#include "audio/session_player.hpp"
#include "ortle/base/result.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/session/slot_content.hpp"

namespace ortle::audio {
struct SessionStatusTable;
struct Timeline;
}  // namespace ortle::audio

namespace ortle::desktop {

class App;

// A played MIDI event of a recording: its time in ticks (240 a space) from the recording's start.
struct RecordedMidi {
    double tick = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// A finished recording as the commit reads it.
struct SlotRecording {
    std::string track;
    std::uint32_t row = 0;
    double length = 0;  // ticks the slot clip lasts
    std::vector<float> samples;  // mono, at the engine rate
    std::uint64_t start_frame = 0;  // where the recording's own first frame lies in the samples
    std::uint64_t frames = 0;       // its nominal frame count
    std::vector<RecordedMidi> events;
    double ticks = 0;  // song ticks the transport advanced while recording
    bool cut = false;  // it ran past its room and was cut there
};

// The recording the engine handed back, its buffers moved out.
SlotRecording slot_recording(FinishedSlotRecording&& finished);

// The notes and controller moves of a MIDI recording for a clip of `length` spaces: statuses
// 176 and 144 (velocity above 0) before the end start controllers and notes; 128, or 144 with
// velocity 0, ends the first held note of that key; notes last at least 1/240 space, those still
// held end at the clip's end; notes ordered by start, then key.
project::MidiContent recorded_midi_content(std::span<const RecordedMidi> events, double length);

// The stem of a slot recording's file: the track name made file-safe, at most 100 characters.
std::string slot_file_stem(std::string_view track_name);

// Writes the mono 32-bit float WAV of `samples` into `folder` (created with its parents) as
// "{stem} clip {row+1}.wav", or "… ({k}).wav" from k = 2 when that name is taken; an existing
// file is never replaced, also when one appears while writing. The file's name, or "Could not
// create {folder}: {error}" / "Could not write {name}: {error}".
base::Result<std::string> write_slot_wav(const std::filesystem::path& folder, std::string_view stem,
                                         std::uint32_t row, std::span<const float> samples,
                                         std::uint32_t sample_rate);

// What the commit wrote before it finished or was refused: the WAV file's name, if any.
struct CommitTrace {
    std::optional<std::string> file;
};

// Makes the recording the slot clip of its track and row in the working copy: the first failing
// step decides ("Only audio and MIDI tracks record clips.", "Nothing was recorded.", the
// folder's or the file's sentence, the slot's refusal).
base::Result<void> commit_session_recording(project::Arrangement& working, const std::filesystem::path& media_folder,
                                            const SlotRecording& recording, std::uint32_t sample_rate,
                                            CommitTrace* trace = nullptr);

// The `session-recorded` payload: the slot a recording became the clip of (and whether it was
// cut short), or the slot and the sentence why it did not.
struct SessionRecorded {
    std::string track;
    std::uint32_t row = 0;
    bool cut = false;
    friend bool operator==(const SessionRecorded&, const SessionRecorded&) = default;
};
struct SessionRecordRefused {
    std::string track;
    std::uint32_t row = 0;
    std::string error;
    friend bool operator==(const SessionRecordRefused&, const SessionRecordRefused&) = default;
};
using SessionRecordOutcome = std::variant<SessionRecorded, SessionRecordRefused>;

inline auto describe_json(json::Tag<SessionRecorded>) {
    return json::record<SessionRecorded>("SessionRecorded", json::field("track", &SessionRecorded::track),
                                         json::field("row", &SessionRecorded::row),
                                         json::field("cut", &SessionRecorded::cut));
}
inline auto describe_json(json::Tag<SessionRecordRefused>) {
    return json::record<SessionRecordRefused>("SessionRecordRefused",
                                              json::field("track", &SessionRecordRefused::track),
                                              json::field("row", &SessionRecordRefused::row),
                                              json::field("error", &SessionRecordRefused::error));
}
inline auto describe_json(json::Tag<SessionRecordOutcome>) {
    return json::untagged<SessionRecordOutcome>("SessionRecordOutcome", json::fields<SessionRecorded>("recorded"),
                                                json::fields<SessionRecordRefused>("refused"));
}

// Each finished recording of a clip-launcher slot, committed or refused.
inline constexpr auto kSessionRecorded = declare_event<SessionRecordOutcome>("session-recorded");

SessionRecordOutcome session_recorded(const std::string& track, std::uint32_t row, const base::Result<void>& outcome,
                                      bool cut);

// Commits every finished recording (see above); `unsaved_audio` is where a refused recording's
// audio goes when no song is open.
void session_tick(App& app, const std::filesystem::path& unsaved_audio);
// The same with the unsaved-audio folder of the app's local data folder.
void session_tick(App& app);

// The session part of the transport snapshot: the tracks of `ids` that play, have something
// queued, play off the arrangement or record, in that order (kind 0 from 64 and kind 1 from 128
// skipped), or none when none does and the session is inactive. `position` in ticks, `speed` a
// factor. Its tempo is the song's tempo at the position at the rate the session's clips set,
// none when they set none.
std::optional<SessionPlayState> session_play_state(const SessionTrackIds& ids, const audio::SessionStatusTable& table,
                                                   const audio::Timeline& timeline, double position, double speed);

// The clip-launcher session's hooks into the audio side; they keep nothing of their own, so one
// serves every app.
class LauncherSessionHooks final : public SessionHooks {
public:
    void session_tick(App& app) override;
    std::optional<SessionPlayState> session_play_state(const AudioCore& core, audio::Engine& engine,
                                                       const audio::TimelinePair& timeline, double position,
                                                       double speed) override;
    void record_into_slots(project::Arrangement& arrangement, const std::vector<LaunchLogEntry>& entries,
                           double position, const audio::TimelinePair& timeline) override;
};
// The program's one set of hooks.
SessionHooks& launcher_session_hooks();

}  // namespace ortle::desktop
