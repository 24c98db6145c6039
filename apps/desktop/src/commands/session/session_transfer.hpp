#pragma once
// The clip-launcher commands that carry material between the session and the arrangement and
// from the disk into a slot, and the session's launch recording switch. Each change runs in the
// project edit (document/project_edit.hpp) on the song timeline the engine plays, which is
// taken (under Audio, released again) before the edit locks Docs: without it "Audio is still
// starting.". A refusal changes nothing; a sample copied into the media folder for a refused
// import is removed again.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "audio/launch_log.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/status.hpp"
#include "ortle/project/session/launch_writer.hpp"

namespace ortle::document {
class Docs;
}  // namespace ortle::document

namespace ortle::desktop {

class Audio;

// Launch recording: on starts a fresh log (null); off takes the log and writes it into the
// arrangement in one project edit (the view), or null when nothing was logged or there is no
// engine or song timeline.
base::Result<std::optional<DocumentView>> record_launches(Docs& docs, Audio& audio, bool on);
base::Result<DocumentView> import_slot_audio(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                                             const std::string& path);
base::Result<DocumentView> slot_to_arrangement(Docs& docs, Audio& audio, const std::string& track, std::uint32_t row,
                                               double at);
base::Result<DocumentView> arrangement_clip_to_slot(Docs& docs, Audio& audio, const std::string& track,
                                                    const std::string& clip, std::uint32_t row);

// The launch writer's events of a launch log's entries, in order.
std::vector<project::LaunchEvent> launch_events(std::span<const LaunchLogEntry> entries);

// record_launches, import_slot_audio, slot_to_arrangement, arrangement_clip_to_slot.
void register_session_transfer_commands(CommandSet& commands);

}  // namespace ortle::desktop
