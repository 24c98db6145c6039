#pragma once
// The lead-sheet commands: lead_sheet (the text of one song track, for display; sync, on the GTK
// main thread) and save_lead_sheet (the same text written to a file with CRLF line ends). The
// text is built under Docs; the file is written after the lock is released, through a temporary
// file beside it, so that a failed write keeps the file that was there.

#include <cstdint>
#include <string>

#include "app/document_names.hpp"
#include "dispatch/commands.hpp"
#include "ortle/base/result.hpp"
#include "ortle/document/docs.hpp"

namespace ortle::desktop {

// The lead sheet of song track `track` (from 0). "No song is open."; "No track {}." (the
// position from 1) when the song has no such track. A track without a set-up has no capo,
// lyrics or chords.
base::Result<std::string> build_lead_sheet(Docs& docs, std::uint64_t track);

// The text with every line feed turned into carriage return and line feed, written in place of
// `path`. "Could not write {path}: {reason}"; the file there is then left as it was, and so it
// is when the user may not write it.
base::Result<void> save_lead_sheet(Docs& docs, std::uint64_t track, const std::string& path);

// Registers lead_sheet and save_lead_sheet.
void register_lead_sheet_commands(CommandSet& commands);

}  // namespace ortle::desktop
