#pragma once
// Small reads of the open document, each under a hold of Docs of its own, for a command that
// needs one figure of the document before or after its own change.

#include <cstdint>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/document_audio.hpp"

namespace ortle::document {

// The open song's whole space count.
base::Result<std::uint32_t> open_song_space_count(Docs& docs);

// The mixer entry of every MIDI track of the open document, after the song's tab tracks
// (midi_track_mix_entries).
base::Result<std::vector<MixEntry>> midi_track_mixes(Docs& docs);

}  // namespace ortle::document
