#pragma once
// How a document enters `Docs` and how the engine hears of it: the one maker of a record, the id
// clean-up every new record gets, the installation that hands a record to the audio side and the
// plug-in slots before swapping it in, and the push that sends the whole playable state again
// after a change.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/document_audio.hpp"
#include "ortle/document/record.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::document {

// A new record from an edit session, a path, the song file's warnings and a project: set-ups
// fitted to the song, their note velocities moved into the song, the session's own history off,
// never-saved when the session has unsaved changes, the next document id, ids de-duplicated.
OpenDocument new_document_state(core::EditSession session, std::optional<std::string> path,
                                std::vector<std::string> warnings, project::Project project);

// Gives every effect whose id is empty or repeated in its chain a fresh "fx-{n}", and every
// plug-in reference without a state key a unique valid one made from its owner and effect.
void dedupe_ids(OpenDocument& document);
// Gives every plug-in reference of the project without a state key a unique valid one made from
// its owner ("{owner}.source" for an instrument, "{owner}.{effect id}" for an effect).
void name_plugin_states(project::Project& project);

// Copies of the effect chains of every tab track set-up, then every MIDI track: the engine's
// per-track chains in its order.
std::vector<project::EffectChain> track_chain_list(const project::Project& project);

// The crash-report line of a song: "{hash of the trimmed, lower-cased title} ({n} tracks)".
std::string song_crash_context(const core::Song& song);

// The song as the engine plays it: each tab track's transpose raised by its set-up's capo
// (saturating; not drum tracks). `storage` holds the copy when one is needed; otherwise the song
// itself is returned.
const core::Song& engine_song(const core::Song& song, const std::vector<project::TrackSetup>& setups,
                              std::optional<core::Song>& storage);
core::Song engine_song_copy(const core::Song& song, const std::vector<project::TrackSetup>& setups);

// One automation list per tab track (set-ups fitted to the song's tracks), then one per MIDI track
// when any MIDI track has automation.
AutomationLists automation_lists(const project::Project& project, std::size_t song_tracks);

// The gain of each track's group: tab tracks (fitted to the song's tracks), then MIDI tracks.
std::vector<float> track_levels(const project::Project& project, std::size_t song_tracks);

// The practice mixer entries a project holds: one per track whose mix sets anything.
std::vector<MixEntry> project_mix_entries(const project::Project& project, const core::Song& song);
// One entry for every MIDI track, in order after the song's `song_tracks` tab tracks: its mute
// and solo, its volume at most 127 (100 when it has none), no pan (that goes with its song data).
std::vector<MixEntry> midi_track_mix_entries(const project::Project& project, std::size_t song_tracks);

// The sound source of each tab track set-up and each MIDI track, resolved against the media folder.
std::vector<project::SoundSource> resolve_track_sources(const OpenDocument& document, const DocumentEngine& engine,
                                                        std::vector<std::string>& warnings);
// The same for another project of the document (a candidate change), against its media folder.
std::vector<project::SoundSource> resolve_track_sources(const OpenDocument& document, const project::Project& project,
                                                        const DocumentEngine& engine, std::vector<std::string>& warnings);

// Lets the audio side check and install the routing plan; its warnings.
std::vector<std::string> push_routing_to_engine(const OpenDocument& document, DocumentEngine& engine);

// Sends the whole playable state of the open document again (called with Docs held) and counts
// the push.
void sync_song_to_engine(OpenDocument& document, DocumentEngine& engine);
// The same, answering with the view.
DocumentView push_song_to_engine(OpenDocument& document, DocumentEngine& engine);
// Sends the sound sources, the chains and the routing again, but not the song: for a change of
// processors alone (a reloaded plug-in), which must not stop and restart what plays (a song
// sent again relocates the transport, ending every held note and clearing the delay lines).
// Counts the push; answers with the view.
DocumentView push_processors_to_engine(OpenDocument& document, DocumentEngine& engine);

struct InstallOptions {
    // Take the project's practice settings and track mixes into the audio state.
    bool apply_practice = false;
    // The document counts as never saved (imports): set before it becomes visible.
    bool never_saved = false;
    // The view also holds the text of the song view's value form.
    bool song_value = false;
};

// Hands the record to the plug-in slots and the audio side, then swaps it into Docs and announces
// it. Installations run one at a time; should the open document have been pushed to the audio
// side meanwhile, the new record is pushed again before anyone else sees it.
DocumentView install_document(Docs& docs, OpenDocument record, InstallOptions options);

}  // namespace ortle::document
