// songfile: reads and converts song files through the real readers and writers.
//   songfile read FILE          prints a JSON summary of the song (of a .tnv or .ortle project
//                               file also its track and clip counts), or the reader's sentence
//   songfile convert IN OUT     reads IN and writes OUT in the format of OUT's extension

#include "ortle/core/edit/session.hpp"
#include "ortle/core/import/score_files.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/musicxml/writer.hpp"
#include "ortle/core/midi/midi_import.hpp"
#include "ortle/core/midi/midi_writer.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/texttab/build.hpp"
#include "ortle/core/texttab/writer.hpp"
#include "ortle/base/text.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/container/project_file.hpp"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <string_view>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ortle::core;
using Bytes = std::vector<std::uint8_t>;

// Bytes of a whole file, or nothing when it cannot be read.
std::optional<Bytes> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string extension_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::size_t bar_total(const Song& song) {
    if (const auto* list = std::get_if<BarList>(&song.bars)) return list->bars.size();
    const std::size_t lines = bar_line_map(song).size();
    return lines > 0 ? lines - 1 : 0;
}

// Cells that sound: fretted and muted notes.
std::size_t note_total(const SongTrack& track) {
    std::size_t count = 0;
    const std::size_t strings = std::min<std::size_t>(track.strings, kMaxStrings);
    for (std::size_t at = 0; at + kSpaceBytes <= track.notes.size(); at += kSpaceBytes) {
        for (std::size_t s = 0; s < strings; ++s) {
            const std::uint8_t cell = track.notes[at + s];
            if (cell >= kCellFret || cell == kCellMuted) ++count;
        }
    }
    return count;
}

// A song as read from a file: for an imported score also the names its tracks get, what the
// import moved or left out and, from a MIDI file, the parts that stay MIDI.
struct Loaded {
    Song song;
    std::vector<std::string> track_names;
    std::vector<std::uint8_t> capos;
    std::vector<std::string> warnings;
    std::vector<MidiPart> midi_parts;
    std::vector<std::map<NotePlace, std::uint8_t>> velocities;  // per track; the song file holds none
    std::optional<ortle::project::Project> project;             // from a project file
};

// The counts of a project's tracks and clips.
void write_project_counts(ortle::json::PrettyWriter& w, const ortle::project::Project& project) {
    const auto& arrangement = project.arrangement;
    std::size_t takes = 0;
    std::size_t audio_clips = 0;
    std::size_t midi_clips = 0;
    for (const auto& track : arrangement.audio_tracks) {
        takes += track.takes.size();
        audio_clips += track.clips.size();
    }
    for (const auto& track : arrangement.midi_tracks) midi_clips += track.clips.size();
    w.key("project");
    w.begin_object();
    w.key("tab_tracks");
    w.u64(project.tracks.size());
    w.key("audio_tracks");
    w.u64(arrangement.audio_tracks.size());
    w.key("midi_tracks");
    w.u64(arrangement.midi_tracks.size());
    w.key("buses");
    w.u64(arrangement.buses.size());
    w.key("takes");
    w.u64(takes);
    w.key("audio_clips");
    w.u64(audio_clips);
    w.key("midi_clips");
    w.u64(midi_clips);
    w.key("plugin_states");
    w.u64(project.plugin_states.size());
    w.end_object();
}

std::string summary_json(const Loaded& loaded) {
    const Song& song = loaded.song;
    const std::vector<TrackSummary> summaries = track_summary(song, 0, {});
    std::string out;
    ortle::json::PrettyWriter w(out);
    w.begin_object();
    w.key("title");
    w.string(song.title);
    w.key("artist");
    w.string(song.artist);
    w.key("tempo");
    w.u64(song.tempo);
    w.key("bar_count");
    w.u64(bar_total(song));
    w.key("tracks");
    w.begin_array();
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        const SongTrack& track = song.tracks[i];
        w.begin_object();
        w.key("name");
        w.string(i < loaded.track_names.size() ? loaded.track_names[i] : std::string(summaries[i].name));
        w.key("instrument_kind");
        w.string(summaries[i].category);
        w.key("string_count");
        w.u64(track.strings);
        w.key("tuning");
        w.begin_array();
        const std::size_t strings = std::min<std::size_t>(track.strings, kMaxStrings);
        for (const std::int16_t pitch : track_string_pitches(track, 0, strings)) w.i64(pitch);
        w.end_array();
        w.key("note_count");
        w.u64(note_total(track));
        w.end_object();
    }
    w.end_array();
    w.key("midi_parts");
    w.begin_array();
    for (const MidiPart& part : loaded.midi_parts) {
        w.begin_object();
        w.key("name");
        w.string(part.name);
        w.key("program");
        w.u64(part.program);
        w.key("note_count");
        w.u64(part.notes.size());
        w.end_object();
    }
    w.end_array();
    w.key("warnings");
    w.begin_array();
    for (const std::string& warning : loaded.warnings) w.string(warning);
    w.end_array();
    if (loaded.project) write_project_counts(w, *loaded.project);
    w.end_object();
    out.push_back('\n');
    return out;
}

bool is_one_of(const std::string& ext, std::initializer_list<std::string_view> known) {
    return std::find(known.begin(), known.end(), ext) != known.end();
}

// The song in a file, or the reader's sentence: a song file as it is, a project file with its
// project, a MusicXML, Guitar Pro, MIDI or text tab file through the import that the editor's
// import commands use.
std::optional<Loaded> load(const std::string& path) {
    if (is_one_of(extension_of(path), {".tnv", ".ortle"})) {
        auto opened = ortle::project::open_project(path);
        if (!opened) {
            std::cerr << path << ": " << ortle::project::project_error_text(opened.error()) << "\n";
            return std::nullopt;
        }
        Loaded loaded;
        loaded.song = std::move(opened->song);
        loaded.project = std::move(opened->project);
        return loaded;
    }
    const auto bytes = read_file(path);
    if (!bytes) {
        std::cerr << "songfile: cannot read " << path << "\n";
        return std::nullopt;
    }
    Loaded loaded;
    Bytes song_bytes;
    const std::string ext = extension_of(path);
    const bool musicxml = is_one_of(ext, {".musicxml", ".xml", ".mxl"});
    const bool midi = is_one_of(ext, {".mid", ".midi"});
    const bool text = ext == ".txt";
    if (musicxml || midi || text || is_one_of(ext, {".gp3", ".gp4", ".gp5", ".gpx", ".gp"})) {
        auto imported = musicxml ? musicxml_file_to_song(*bytes)
                        : midi   ? midi_file_to_song(*bytes)
                        : text   ? text_tab_file_to_song(*bytes)
                                 : guitar_pro_file_to_song(*bytes);
        if (!imported) {
            std::cerr << path << ": " << imported.error() << "\n";
            return std::nullopt;
        }
        song_bytes = std::move(imported->song_bytes);
        loaded.track_names = std::move(imported->track_names);
        loaded.capos = std::move(imported->capos);
        loaded.warnings = std::move(imported->warnings);
        loaded.midi_parts = std::move(imported->midi_parts);
        loaded.velocities = std::move(imported->velocities);
    }
    auto song = read_kve_song(song_bytes.empty() ? *bytes : song_bytes);
    if (!song) {
        std::cerr << path << ": " << kve_read_error_message(song.error()) << "\n";
        return std::nullopt;
    }
    loaded.song = std::move(song->song);
    return loaded;
}

int usage() {
    std::cerr << "usage: songfile read FILE\n"
                 "       songfile convert IN OUT   (OUT's extension picks the format: .kve, .musicxml, .mid, .txt)\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "read") {
        const auto loaded = load(args[1]);
        if (!loaded) return 1;
        std::cout << summary_json(*loaded);
        return 0;
    }
    if (args.size() == 3 && args[0] == "convert") {
        const std::string ext = extension_of(args[2]);
        if (!is_one_of(ext, {".kve", ".musicxml", ".mid", ".txt"})) {
            std::cerr << "songfile: cannot write " << (ext.empty() ? "files without an extension" : ext + " files")
                      << "; known: .kve, .musicxml, .mid, .txt\n";
            return 1;
        }
        auto loaded = load(args[1]);
        if (!loaded) return 1;
        // As the editor does: open (upgrading an older format, taking an import's velocities),
        // then save or export.
        EditSession session = edit_session_from_song(std::move(loaded->song));
        for (std::size_t t = 0; t < loaded->velocities.size(); ++t) {
            set_track_velocities(session, t, loaded->velocities[t]);
        }
        Bytes out;
        if (ext == ".musicxml") {
            const MusicXmlExport exported =
                write_musicxml(session.song, loaded->track_names, loaded->capos, {}, {}, {});
            for (const std::string& warning : exported.warnings) std::cerr << args[2] << ": " << warning << "\n";
            out.assign(exported.text.begin(), exported.text.end());
        } else if (ext == ".mid") {
            // The editor's MIDI export with its defaults: repeats played out, muted strings
            // sounding, every track, no bank selects.
            RenderedSong rendered = render_for_midi_export(session.song, MidiExportOptions{});
            // Tracks named by an import keep those names, as the editor's tracks do.
            for (std::size_t t = 0; t < loaded->track_names.size() && t < rendered.tracks.size(); ++t) {
                if (!ortle::base::trim_white_space(loaded->track_names[t]).empty()) {
                    rendered.tracks[t].name = loaded->track_names[t];
                }
            }
            finish_midi_export(rendered, false);
            out = write_midi_file(rendered);
        } else if (ext == ".txt") {
            // The text export's writer: 80 characters a line, strings named with flats.
            const std::string text = write_text_tab(session.song, ExportTextOptions{}, true);
            out.assign(text.begin(), text.end());
        } else {
            auto bytes = save_session_song(session);
            if (!bytes) {
                std::cerr << args[2] << ": " << bytes.error() << "\n";
                return 1;
            }
            out = std::move(*bytes);
        }
        if (!write_file(args[2], out)) {
            std::cerr << "songfile: cannot write " << args[2] << "\n";
            return 1;
        }
        return 0;
    }
    return usage();
}
