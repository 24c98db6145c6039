#pragma once
// The clip-launcher session player: what the session view's launches and stops become for the
// engine. A slot of the project's session is built into a launch (a session clip with its launch
// settings and its chain of follow-on launches), tracks are named by the engine's session
// numbering, and one session sub-command at a time is queued to the engine, with the launches it
// carries kept alive on the desktop side.
//
// Every operation on `Audio` takes its lock for the whole run (the caller may hold Docs, taken
// before it) and reads the document without changing it. A failure is one sentence.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/wav/take_cache.hpp"
#include "ortle/base/result.hpp"

namespace ortle::audio {
class Engine;
struct SessionClip;
struct TimelinePair;
}  // namespace ortle::audio
namespace ortle::core {
struct Song;
}
namespace ortle::project {
struct Arrangement;
struct Project;
}  // namespace ortle::project

namespace ortle::desktop {

class Audio;
struct AudioCore;
struct SessionPlayers;

// What the session player reads of the open document.
struct SessionDocument {
    const core::Song& song;
    const project::Project& project;
    std::filesystem::path media_folder;
};

// A launch as the engine plays it: built once, shared with the engine, never changed once sent.
using SlotLaunch = std::shared_ptr<audio::SessionClip>;

// The tracks behind the engine's session numbering, each list in project order.
struct SessionTrackIds {
    std::vector<std::string> tab, midi, audio;
};
SessionTrackIds session_track_ids(const project::Arrangement& arrangement, const std::vector<std::string>& tab_ids);
// Kind 0 for a tab track (its place) or a MIDI track (the tab count plus its place), kind 1 for
// an audio track; the tab tracks decide first, then the MIDI tracks, then the audio tracks. None
// for an id of no track.
std::optional<audio::cmd::TrackRef> find_session_track(const SessionTrackIds& ids, std::string_view track);

inline constexpr const char* kNoSuchTrack = "That track doesn't exist.";
inline constexpr const char* kNoSuchScene = "There's no such scene.";
inline constexpr const char* kTabClipKind = "A tab track's clip must be part of its tab.";
inline constexpr const char* kMidiClipKind = "A MIDI track's clip must hold notes.";
inline constexpr const char* kAudioClipKind = "An audio track's clip must play a take.";
// The Audio state's lock was left by a failing holder: its mirror may be half-changed.
inline constexpr const char* kAudioBroken =
    "Audio stopped working after an internal error; restart Tunvale to play the session again.";

// What a launch is built from.
struct SlotLaunchInputs {
    const project::Project& project;
    std::uint32_t space_count = 0;  // the song's spaces
    const audio::TimelinePair& timeline;
    const std::filesystem::path& media_folder;
    audio::TakeAudioCache& take_cache;
    std::uint32_t sample_rate = 48000;
};

// The launch of the slot at (track, row) with the follow-on launches of the rows after it while
// each asks to go on ("next" after a loop count on a looping clip); none when the slot holds
// nothing. Refusals: "That track doesn't exist.", the clip kind's sentence for its track,
// "{track}: the clip's take is missing.", a take file outside the media folder, the take reader's
// sentence. A follow-on's refusal refuses the whole launch.
base::Result<std::optional<SlotLaunch>> build_slot_launch(const SlotLaunchInputs& in, std::string_view track,
                                                          std::uint32_t row);

// The snapshot every session-player operation takes under the Audio lock. The references live
// as long as that lock is held.
struct SessionPlayerContext {
    std::vector<std::string> armed;
    SessionPlayers& players;
    audio::TakeAudioCache& take_cache;
    std::shared_ptr<audio::Engine> engine;  // none while audio starts or after the device was lost
    std::shared_ptr<const audio::TimelinePair> timeline;
    double latency = 0;         // seconds: the saved round trip plus the engine's processing
    double practice_speed = 1;  // a factor
    std::optional<std::uint16_t> midi_input_target;
    std::uint32_t sample_rate = 48000;
};
SessionPlayerContext session_player_context(AudioCore& core);

// A prepared launch: the track it plays on and what it plays.
struct PreparedLaunch {
    audio::cmd::TrackRef track;
    SlotLaunch launch;
};
// "Audio is still starting." without a song timeline, "That track doesn't exist.", or the
// builder's refusal; none when the slot holds nothing.
base::Result<std::optional<PreparedLaunch>> prepare_slot_launch(SessionPlayerContext& context,
                                                                const SessionDocument& document,
                                                                std::string_view track, std::uint32_t row);

// Keeps every launch (and each follow-on of its chain) alive, then queues the sub-command.
// Without an engine the sub-command is dropped with "Audio is still starting." (the launches stay
// kept); the command ring's refusals pass through. Called with the Audio lock held.
base::Result<void> send_to_session_players(AudioCore& core, audio::cmd::SessionSubCommand command,
                                           std::span<const SlotLaunch> launches);

// ---- the operations (each takes the Audio lock)

// Launches the slot; `down` none counts as a press. A pressed empty slot stops its track, a
// released one sends nothing.
base::Result<void> launch_clip_engine(Audio& audio, const SessionDocument& document, std::string_view track,
                                      std::uint32_t row, std::optional<bool> down);
// Launches every track's slot of the scene row in one sub-command, with the scene's tempo and
// time signature; one track's refusal sends nothing. "There's no such scene." past the rows.
base::Result<void> launch_scene_engine(Audio& audio, const SessionDocument& document, std::uint32_t row);
// Stops the track when it plays, records into or has pending the slot of that row; otherwise
// (and without an engine) succeeds without sending anything.
base::Result<void> stop_clip_engine(Audio& audio, const SessionDocument& document, std::string_view track,
                                    std::uint32_t row);
base::Result<void> stop_track_engine(Audio& audio, const SessionDocument& document, std::string_view track);
base::Result<void> stop_all_engine(Audio& audio);
base::Result<void> back_to_arrangement_engine(Audio& audio);
// Sends every track that plays a slot the rebuilt launch of that slot, so playing clips follow
// an edit; queued launches and idle tracks are left alone, and failures are dropped.
void refresh_playing_slots(Audio& audio, const SessionDocument& document);
// The song timeline the engine plays, or none until audio has started.
std::shared_ptr<const audio::TimelinePair> song_timeline_handle(Audio& audio);

}  // namespace ortle::desktop
