#pragma once
// The commands that bring audio files into the arrangement or measure a clip's audio: importing
// a WAV file as a take with a clip (one undo step, under Docs throughout) and a clip's tempo in
// the form the warp form takes (the project copied under Docs, the analysis without a lock).

#include <string>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/audio/dsp/file_tempo.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/status.hpp"

namespace ortle::desktop {

base::Result<DocumentView> import_audio(Docs& docs, const std::string& track, const std::string& path, double start);
base::Result<audio::TempoEstimate> clip_tempo(Docs& docs, const std::string& track, const std::string& clip);

// import_audio, clip_tempo.
void register_audio_import_commands(CommandSet& commands);

}  // namespace ortle::desktop
