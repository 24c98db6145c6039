#pragma once
// The small clip operations that arrangement edits are built from: new clip ids, the piece of a
// clip between two points, and cutting a range of song time out of a track's clips. Audio clip
// times are seconds, MIDI clip times spaces; positions compare with a tolerance of 1e-6.

#include <string>
#include <unordered_set>
#include <vector>

#include "ortle/project/audio/audio_track.hpp"
#include "ortle/project/midi/midi_track.hpp"

namespace ortle::project {

// The tolerance of clip positions, in the clip's own unit.
inline constexpr double kClipEpsilon = 0.000001;

// "clip-" (or "mc-") and one more than the largest number any id in use has after that prefix
// (1 when none has one); the new id is appended to the ids in use before it is returned.
std::string next_audio_clip_id(std::vector<std::string>& ids_in_use);
std::string next_midi_clip_id(std::vector<std::string>& ids_in_use);

// The ids of every audio clip (audio tracks in order) and of every MIDI clip (MIDI tracks in order).
std::vector<std::string> audio_clip_ids(const std::vector<AudioTrack>& tracks);
std::vector<std::string> midi_clip_ids(const std::vector<MidiTrack>& tracks);

// The part [from, to) of an audio clip, counted in seconds from its start, under `id`: a cut
// edge has no fade, an edge that was already the clip's keeps its fade (fades then fitted to
// the new length); a reversed clip takes its offset from the other end.
AudioClip audio_clip_piece(const AudioClip& clip, double from, double to, std::string id);

// The part [from, to) of a MIDI clip, counted in spaces from its start, under `id`: the notes
// and controller events starting in the part, moved to the piece's start (lengths unchanged).
MidiClip midi_clip_piece(const MidiClip& clip, double from, double to, std::string id);

// Cuts the song-time range [from, to) out of every clip of the track whose id is not exempt: a
// clip inside the range goes, one across an edge keeps the part outside (the part before under
// its own id, the part after under a new id when a part before was made), then the clips are
// sorted by start, stably. A MIDI clip's part before keeps its notes' full lengths.
void clear_audio_range(AudioTrack& track, double from, double to, const std::unordered_set<std::string>& exempt,
                       std::vector<std::string>& ids_in_use);
void clear_midi_range(MidiTrack& track, double from, double to, const std::unordered_set<std::string>& exempt,
                      std::vector<std::string>& ids_in_use);

// Sorts clips by start, stably, in the total order of floating-point values.
void sort_clips_by_start(std::vector<AudioClip>& clips);
void sort_clips_by_start(std::vector<MidiClip>& clips);

}  // namespace ortle::project
