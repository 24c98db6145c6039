#pragma once
// The mixer commands, each one mixer edit (document/mixer_edit.hpp) answering the
// document view: buses (add, remove, update), audio tracks (add, remove, update), a tab track's
// set-up, the input of a plug-in instrument, routing, cue mixes, track groups and the track mix;
// and the two readers, the routing grid and the cue mixes.

#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/cues.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/routing_grid.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/payloads/track_patches.hpp"

namespace ortle::desktop {

class Audio;

// A bus of the kind (its name trimmed; "Bus" or "Return" when blank) at the end of the buses.
base::Result<DocumentView> add_bus(Docs& docs, const std::string& name, project::BusKind kind);
// The bus removed, and every output, send, instrument input and sidechain that named it.
base::Result<DocumentView> remove_bus(Docs& docs, const std::string& id);
// The patch applied to the bus; its effects are built once before Docs is locked.
base::Result<DocumentView> update_bus(Docs& docs, const std::string& id, const project::BusPatch& patch);

// An audio track (linked to a tab-track set-up when given) at the end of the audio tracks.
base::Result<DocumentView> add_audio_track(Docs& docs, const std::string& name,
                                           const std::optional<std::string>& linked_track);
base::Result<DocumentView> remove_audio_track(Docs& docs, const std::string& id);
// The patch applied to the audio track; its effects are built once before Docs is locked.
base::Result<DocumentView> update_audio_track(Docs& docs, const std::string& id, const project::AudioTrackPatch& patch);

// The name, colour, sound source and capo of the tab track at `track` (from 0); a new source is
// set up in the engine first and refused with the engine's lines when it cannot be.
base::Result<DocumentView> set_track_setup(Docs& docs, std::uint64_t track, const project::TrackSetupPatch& patch);

// The input of the plug-in instrument of the tab-track set-up or MIDI track `track`: the channel
// `source` names, or none.
base::Result<DocumentView> set_instrument_input(Docs& docs, const std::string& track,
                                                const std::optional<std::string>& source);

// The grid with the device's extra output pairs, read from Audio before Docs is locked.
base::Result<RoutingGrid> get_routing_grid(Docs& docs, Audio& audio);
// The track's whole routing, or one cell of a source (project/mixing/routing_edits.hpp).
base::Result<DocumentView> set_routing(Docs& docs, const std::string& track, const project::Routing& routing);
base::Result<DocumentView> set_routing_cell(Docs& docs, const std::string& source, const std::string& dest,
                                            const project::CellPatch& patch);

// Cue mixes (project/mixing/cue_edits.hpp) and their listing.
base::Result<DocumentView> add_cue(Docs& docs, const std::string& name, std::uint16_t pair);
base::Result<DocumentView> set_cue_level(Docs& docs, const std::string& cue, const std::string& source,
                                         std::optional<double> level_db, std::optional<bool> mute);
base::Result<DocumentView> cue_more_me(Docs& docs, const std::string& cue, const std::string& source,
                                       double amount_db);
base::Result<std::vector<CueMixView>> get_cues(Docs& docs);

// Track groups (project/mixing/track_groups.hpp).
base::Result<DocumentView> add_track_group(Docs& docs, const std::string& name, const std::vector<std::string>& members);
base::Result<DocumentView> update_track_group(Docs& docs, const std::string& id, const project::GroupPatch& patch);
base::Result<DocumentView> remove_track_group(Docs& docs, const std::string& id);

// Mute, solo and level of a track of any kind, spread through its group: audio and MIDI tracks
// in the project, tab tracks in the practice mixer. The tab entries are read and written under
// one hold of Audio inside Docs, so a practice-mixer change made meanwhile is not lost.
base::Result<DocumentView> set_track_mix(Docs& docs, Audio& audio, const std::string& track,
                                         const project::MixChange& change);

// add_bus, remove_bus, update_bus, add_audio_track, remove_audio_track, update_audio_track,
// set_track_setup, set_instrument_input.
void register_mixer_commands(CommandSet& commands);
// The routing, cue and group commands (get_routing_grid and set_track_mix take the Audio state,
// so they are registered where it is managed): get_routing_grid, set_routing, set_routing_cell, add_cue, set_cue_level, cue_more_me, get_cues,
// add_track_group, update_track_group, remove_track_group, set_track_mix.
void register_routing_commands(CommandSet& commands);

}  // namespace ortle::desktop
