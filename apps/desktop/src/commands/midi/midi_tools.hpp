#pragma once
// The piano roll's note tools, the groove a source gives (for the preview and the groove tool)
// and an audio clip transcribed into a new MIDI track, as melody or as drums. The tools and the
// transcription run in the project edit and answer the document view; the groove preview
// changes nothing. Audio is read and analysed while Docs is held, so that what is read is the
// document's as it stands.

#include <cstdint>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "args/argument_records.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/groove/groove.hpp"
#include "ortle/project/payloads/note_tool.hpp"

namespace ortle::desktop {

base::Result<DocumentView> note_tool(Docs& docs, Audio& audio, const std::string& clip,
                                     const std::vector<std::uint64_t>& notes, const project::NoteTool& tool);
base::Result<project::Groove> groove_of(Docs& docs, Audio& audio, const project::GrooveSource& source);
base::Result<DocumentView> audio_to_midi_track(Docs& docs, Audio& audio, const std::string& clip, ToMidi kind);

// midi_note_tool, midi_groove_of and audio_to_midi_track.
void register_midi_tool_commands(CommandSet& commands);

}  // namespace ortle::desktop
