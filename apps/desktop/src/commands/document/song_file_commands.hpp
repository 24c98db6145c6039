#pragma once
// The commands that import a file (or pasted text tab) as a new document and export the open
// song as text tab, a MIDI file or MusicXML.

#include "dispatch/commands.hpp"

namespace ortle::desktop {

// import_midi, import_musicxml, import_guitar_pro, import_text_file, import_text_paste,
// export_text, export_midi, export_musicxml.
void register_song_file_commands(CommandSet& commands);

}  // namespace ortle::desktop
