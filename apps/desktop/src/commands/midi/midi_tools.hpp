#pragma once
// The piano roll's note tools, the groove a source gives (for the preview and the groove tool)
// and an audio clip transcribed into a new MIDI track, as melody or as drums. The tools and the
// transcription run in the project edit and answer the document view; the groove preview
// changes nothing. Audio is read and analysed while Docs is held, so that what is read is the
// document's as it stands.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "args/argument_records.hpp"
#include "audio/audio_state.hpp"
#include "dispatch/commands.hpp"
#include "document/docs.hpp"
#include "document/status.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/result.hpp"
#include "ortle/project/groove/groove_source.hpp"
#include "ortle/project/payloads/note_tool.hpp"

namespace ortle::desktop {

// The hits heard in an audio clip's part of its take, at song positions through the timeline:
// the take's file a bare name of the media folder, read and folded to one channel, the frames
// from trunc(offset × rate) to trunc((offset + length) × rate), onsets found with their levels,
// velocities over 40 dB below the loudest. "No hits were found in that clip." when none is heard.
base::Result<std::vector<project::GrooveHit>> audio_groove_hits(const project::AudioTrack& track,
                                                                const project::AudioClip& clip,
                                                                const project::Take& take,
                                                                const std::filesystem::path& media_folder,
                                                                const audio::Timeline& timeline);

// Adds a MIDI track named "{audio track} (MIDI)" holding the notes heard in the audio clip,
// written on whole bars, and answers its id.
base::Result<std::string> transcribe_clip_to_track(project::Arrangement& arrangement, const std::string& clip_id,
                                                   ToMidi kind, const std::filesystem::path& media_folder,
                                                   const audio::Timeline& timeline,
                                                   std::span<const double> bar_starts);

base::Result<DocumentView> note_tool(Docs& docs, Audio& audio, const std::string& clip,
                                     const std::vector<std::uint64_t>& notes, const project::NoteTool& tool);
base::Result<project::Groove> groove_of(Docs& docs, Audio& audio, const project::GrooveSource& source);
base::Result<DocumentView> audio_to_midi_track(Docs& docs, Audio& audio, const std::string& clip, ToMidi kind);

// midi_note_tool, midi_groove_of and audio_to_midi_track.
void register_midi_tool_commands(CommandSet& commands);

}  // namespace ortle::desktop
