#pragma once
// Chord suggestions for one clip of the arrangement and their writing onto a tab track:
// `audio_clip_chords` hears the part of a take an audio clip plays, cut at the song's bar lines;
// `midi_clip_chords` reads a MIDI clip's notes, cut into beats; both reply with the chords where
// they change, each placed in song spaces and in seconds. `put_chords_on_track` writes a reviewed
// list as chord symbols onto a tab track, one undo step.
//
// The audio path copies the project and the media folder under Docs (each briefly) and reads and
// analyses the recording with no lock held; the MIDI path holds Docs from the clip search to the
// merge. Audio is taken only to copy the engine's timeline handle, and never while Docs is held.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/document_names.hpp"
#include "args/argument_records.hpp"
#include "dispatch/commands.hpp"
#include "ortle/audio/analysis/chords.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::desktop {

class Audio;

// (start, end): seconds on the song timeline for an audio clip, spaces for a MIDI clip.
using ChordSegment = std::pair<double, double>;

// The most beat segments one MIDI clip is cut into; the walk stops there.
inline constexpr std::size_t kMaxBeatSegments = std::size_t{1} << 22;

// The boundaries start, every bar start of the timeline strictly between start and end, and end;
// the pairs of consecutive boundaries more than 0.05 s apart.
std::vector<ChordSegment> bar_segments(const audio::Timeline& timeline, double start, double end);

// The beats of the bars (bar starts in spaces, the first 0; bars of 16 spaces past the last
// start), each cut to the clip [s, e].
std::vector<ChordSegment> beat_segments(std::span<const double> bar_starts, double s, double e);

// One entry where a run of equal chord names starts, with that segment's start (as `space`,
// and as `seconds` through `seconds_at`) and its fit (the score, at most 1).
std::vector<DetectedChord> merge_chord_segments(std::span<const ChordSegment> segments,
                                                std::span<const std::optional<audio::ChordMatch>> matches,
                                                const std::function<double(double)>& seconds_at);

// A copy of the open document's project, and its media folder, each under Docs for that one step.
base::Result<project::Project> document_project_copy(Docs& docs);
base::Result<std::filesystem::path> document_media_folder(Docs& docs);

// The command bodies.
base::Result<std::vector<DetectedChord>> detect_audio_clip_chords(Docs& docs, Audio& audio, const std::string& clip);
base::Result<std::vector<DetectedChord>> detect_midi_clip_chords(Docs& docs, Audio& audio, const std::string& clip);

// The space of the track whose start lies nearest to song position `spaces` (240 ticks a plain
// space), the earlier on a tie; space 0 before the first, the last space from the last space's
// start on (also past the track's end tick).
std::uint32_t nearest_track_space(const core::SongTrack& track, double spaces);

// The body of put_chords_on_track: each chord on its nearest space, its name cut to 20
// characters; the track's chord symbols from the least to the greatest placed space replaced.
base::Result<DocumentView> place_chords_on_track(Docs& docs, std::uint64_t track,
                                                 const std::vector<DetectedChord>& chords);

// audio_clip_chords, midi_clip_chords and put_chords_on_track.
void register_chord_detect_commands(CommandSet& commands);

}  // namespace ortle::desktop
