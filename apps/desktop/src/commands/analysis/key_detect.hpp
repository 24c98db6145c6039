#pragma once
// The key of one audio clip (`audio_clip_key`, from the take's sound) and of the whole song
// (`song_key`, from the notes the engine plays, each written note once, drums left out): a
// pitch-class profile ranked against the 24 keys, answered as a KeyEstimate.

#include <string>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/audio/analysis/key_names.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

class Audio;

// The profile of a timeline's notes: each note's pitch class gains max(velocity / 127, 0.2) ×
// min(its length, 2 s); notes on MIDI channel 10 (9 from 0) and notes that never end add nothing.
audio::PitchProfile timeline_note_profile(const audio::Timeline& timeline);

// The bodies of audio_clip_key and song_key.
base::Result<audio::KeyEstimate> detect_clip_key(Docs& docs, const std::string& clip);
base::Result<audio::KeyEstimate> detect_song_key(Audio& audio);

void register_key_detect_commands(CommandSet& commands);

}  // namespace ortle::desktop
