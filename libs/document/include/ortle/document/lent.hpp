#pragma once
// Copies of the open document lent to work that must not hold `Docs` while it runs (playback-side
// features, transcription, the MIDI tools), each taken with Docs held only for the copy; and the
// step that makes a preset load into a plug-in undoable.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ortle/base/result.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

// The song as the engine plays it (capos applied) and the track set-ups.
struct SongSnapshot {
    core::Song song;
    std::vector<project::TrackSetup> setups;
};

// The same with the arrangement, the document's media folder and its change stamp when copied
// (work that applies its result later compares it with the document's then).
struct RenderSnapshot {
    core::Song song;
    std::vector<project::TrackSetup> setups;
    project::Arrangement arrangement;
    std::filesystem::path media_folder;
    std::string stamp;
};

// A preset loaded into a plug-in slot, with the slot's states before and after.
struct PresetStateChange {
    std::string slot_key;
    std::vector<std::uint8_t> state_before;
    std::vector<std::uint8_t> state_after;
};

// Each refuses with "No song is open." without a song.
base::Result<SongSnapshot> song_snapshot(Docs& docs);
base::Result<RenderSnapshot> render_snapshot(Docs& docs);
// The start of every bar in spaces, beginning with one 0, without repeats of a value.
base::Result<std::vector<double>> song_bar_starts(Docs& docs);
// Makes the preset load an undo step and pushes the document to the engine.
base::Result<DocumentView> apply_preset_state(Docs& docs, PresetStateChange change);

}  // namespace ortle::document
