#pragma once
// What is heard in an audio clip, as MIDI: the hits of its take placed on the song (the groove
// a MIDI clip can be laid on), and the notes of a new MIDI track, found one pitch at a time or
// as drum hits sorted by their attack. Positions go through the song's timeline, velocities
// over 40 dB below the loudest sound found.

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/arrangement/arrangement.hpp"
#include "ortle/project/groove/groove.hpp"

namespace ortle::sampler {

// The hits heard in an audio clip's part of its take, at song positions through the timeline:
// the take's file a bare name of the media folder, read and folded to one channel, the frames
// from trunc(offset × rate) to trunc((offset + length) × rate), onsets found with their levels.
// "No hits were found in that clip." when none is heard.
base::Result<std::vector<project::GrooveHit>> audio_groove_hits(const project::AudioTrack& track,
                                                                const project::AudioClip& clip,
                                                                const project::Take& take,
                                                                const std::filesystem::path& media_folder,
                                                                const audio::Timeline& timeline);

// Adds a MIDI track named "{audio track} (MIDI)" holding the notes heard in the audio clip
// (melody: pitched notes, at least a quarter space long, a bass program when the middle key lies
// below 48; drums: keys 36, 38 and 42 by attack, a space long, the drums flag), written on whole
// bars, and answers its id. The clip's sentences ("No clip {}.", "That clip's recording is
// missing.", the read's), "Turn Reverse off first: …", then the no-hits or no-pitch sentence.
base::Result<std::string> transcribe_clip_to_track(project::Arrangement& arrangement, const std::string& clip_id,
                                                   bool drums, const std::filesystem::path& media_folder,
                                                   const audio::Timeline& timeline,
                                                   std::span<const double> bar_starts);

}  // namespace ortle::sampler
