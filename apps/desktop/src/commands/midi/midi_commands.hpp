#pragma once
// The MIDI track and clip commands: adding, changing and removing MIDI tracks (the engine's
// mixer then gets every MIDI track's entry), placing, changing, copying, splitting and joining
// MIDI clips, replacing a clip's notes, and a clip's notes as strings and frets. Every change
// runs in the project edit (document/project_edit.hpp) and answers the document view.

#include <optional>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/midi/midi_track_ops.hpp"
#include "ortle/project/midi/notes_as_tab.hpp"
#include "ortle/project/payloads/track_patches.hpp"

namespace ortle::desktop {

base::Result<DocumentView> add_midi_track(Docs& docs, Audio& audio, const project::NewMidiTrack& track);
base::Result<DocumentView> remove_midi_track(Docs& docs, Audio& audio, const std::string& id);
// Every effect of the patch is built at 48000 Hz first: a spec that cannot be built is refused
// with its sentence before the document is looked at.
base::Result<DocumentView> update_midi_track(Docs& docs, Audio& audio, const std::string& id,
                                             const project::MidiTrackPatch& patch);

base::Result<DocumentView> set_midi_notes(Docs& docs, const std::string& clip, std::vector<project::MidiNote> notes,
                                          std::optional<std::vector<project::MidiCc>> cc);
base::Result<DocumentView> add_midi_clip(Docs& docs, const std::string& track, double start, double length);
base::Result<DocumentView> delete_midi_clip(Docs& docs, const std::string& id);
base::Result<DocumentView> update_midi_clip(Docs& docs, const std::string& id, const project::MidiClipPatch& patch);
base::Result<DocumentView> duplicate_midi_clip(Docs& docs, const std::string& id, double start,
                                               const std::optional<std::string>& track);
base::Result<DocumentView> split_midi_clip(Docs& docs, const std::string& id, double at);
base::Result<DocumentView> join_midi_clips(Docs& docs, const std::vector<std::string>& clips);

// add_midi_track, remove_midi_track, update_midi_track, set_midi_notes, add_midi_clip,
// delete_midi_clip, update_midi_clip, duplicate_midi_clip, split_midi_clip, join_midi_clips,
// midi_notes_as_tab.
void register_midi_commands(CommandSet& commands);

}  // namespace ortle::desktop
