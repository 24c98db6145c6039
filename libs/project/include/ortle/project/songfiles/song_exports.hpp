#pragma once
// The open song written in another format, with what the project around it adds: text tab
// (the line and page clamps, flat string names), a Standard MIDI File (capos, set-up names, the
// chosen tracks, the project's MIDI tracks, bank selects on request) and MusicXML (set-up names,
// capos, sections, lyrics and chords). The export commands and the song file tool share this path.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ortle/core/midi/midi_writer.hpp"
#include "ortle/core/musicxml/writer.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/core/texttab/writer.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/midi_fx/midi_playback.hpp"
#include "ortle/project/root/project.hpp"

namespace ortle::project {

// The text export's choices as the front end sends them (`export_text`'s `options`): line
// width, break at bars and tracks required, lines per page absent or null for no pages; as an
// object or an array of the four in this order.
struct TextExportChoice {
    std::uint64_t line_width = 80;
    bool break_at_bars = false;
    std::vector<std::uint64_t> tracks;          // song track positions written; none when empty
    std::optional<std::uint64_t> lines_per_page;
    friend bool operator==(const TextExportChoice&, const TextExportChoice&) = default;
};

inline auto describe_json(json::Tag<TextExportChoice>) {
    return json::record<TextExportChoice>("ExportTextOptions", json::field("lineWidth", &TextExportChoice::line_width),
                                          json::field("breakAtBars", &TextExportChoice::break_at_bars),
                                          json::field("tracks", &TextExportChoice::tracks),
                                          json::field("linesPerPage", &TextExportChoice::lines_per_page));
}

// The writer's options: line width within 30–160, lines per page within 50–100, the track list
// as given.
core::ExportTextOptions text_export_options(const TextExportChoice& choice);

// The song as text tab with string names spelled with flats.
std::string text_export(const core::Song& song, const TextExportChoice& choice);

// The MIDI export's choices.
struct MidiExportChoice {
    bool ignore_repeats = false;
    std::optional<std::vector<std::uint64_t>> tracks;  // tab tracks kept by position; absent: all
    bool include_muted = true;
    bool include_banks = false;
};

// The song as the MIDI export renders it: each track with a set-up whose capo is not 0, that is
// no drum track and not on MIDI channel 9, transposed up by the capo (at most 127). None when
// no set-up has a capo (the song itself is rendered).
std::optional<core::Song> capo_song(const core::Song& song, const Project& project);

// A MIDI track's playback form as a rendered track (song ticks, ready to be unrolled).
core::RenderedTrack rendered_midi_track(const MidiPlaybackTrack& track);

// The render of a MIDI export: the song's tracks named by their set-ups (unless blank), only
// the chosen ones kept, the project's MIDI tracks appended along the play order, the length
// raised to the last note end, and bank numbers dropped unless asked for.
core::RenderedSong midi_export_render(const core::Song& song, const Project& project, const MidiExportChoice& choice);

// The Standard MIDI File of that render.
std::vector<std::uint8_t> midi_export(const core::Song& song, const Project& project, const MidiExportChoice& choice);

// The song as MusicXML with the set-ups' names (empty when none), capos, lyrics and chords and
// the arrangement's sections.
core::MusicXmlExport musicxml_export(const core::Song& song, const Project& project);
// The same score handed to `sink` piece by piece as it is written (core::write_musicxml_to); the
// warnings.
std::vector<std::string> musicxml_export_to(const core::MusicXmlSink& sink, const core::Song& song,
                                            const Project& project);

}  // namespace ortle::project
