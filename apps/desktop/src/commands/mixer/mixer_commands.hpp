#pragma once
// The first mixer commands, each one mixer edit (commands/edit/mixer_edit.hpp) answering the
// document view: buses (add, remove, update), audio tracks (add, remove, update), a tab track's
// set-up, and the input of a plug-in instrument.

#include <optional>
#include <string>

#include "dispatch/commands.hpp"
#include "document/docs.hpp"
#include "document/status.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/mixing/buses.hpp"
#include "ortle/project/payloads/track_patches.hpp"

namespace ortle::desktop {

// Refuses with the effect builder's sentence the first effect that cannot be built at 48000 Hz.
base::Result<void> test_build_effects(const project::EffectChain& effects);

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

// add_bus, remove_bus, update_bus, add_audio_track, remove_audio_track, update_audio_track,
// set_track_setup, set_instrument_input.
void register_mixer_commands(CommandSet& commands);

}  // namespace ortle::desktop
