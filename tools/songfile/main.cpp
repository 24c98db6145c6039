// songfile: reads and converts song files through the real readers and writers.
//   songfile read FILE          prints a JSON summary of the song (of a .tnv or .ortle project
//                               file also its track and clip counts), or the reader's sentence
//   songfile convert IN OUT     reads IN and writes OUT in the format of OUT's extension

#include "ortle/base/safe_file.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/import/import_file.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/json/write/writer.hpp"
#include "ortle/project/container/project_file.hpp"
#include "ortle/project/songfiles/song_exports.hpp"
#include "ortle/project/songfiles/song_imports.hpp"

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

// Written as the exports write: through a temporary file, so a failure leaves the target as it was.
bool write_file(const std::string& path, const Bytes& bytes) { return ortle::base::write_file_safely(path, bytes).has_value(); }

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

// A song as read from a file with the project around it: a project file's own, or the one an
// import builds (track names, capos, velocities, lyrics, chords, sections, a MIDI file's parts
// as MIDI tracks), with what the import moved or left out.
struct Loaded {
    Song song;
    ortle::project::Project project;
    std::vector<std::string> warnings;
    bool project_file = false;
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
        const auto& setups = loaded.project.tracks;
        const bool named = i < setups.size() && setups[i].name && !setups[i].name->empty();
        w.string(named ? *setups[i].name : std::string(summaries[i].name));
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
    if (!loaded.project_file) {
        for (const ortle::project::MidiTrack& track : loaded.project.arrangement.midi_tracks) {
            std::size_t notes = 0;
            for (const auto& clip : track.clips) notes += clip.notes.size();
            w.begin_object();
            w.key("name");
            w.string(track.name);
            w.key("program");
            w.u64(track.program);
            w.key("note_count");
            w.u64(notes);
            w.end_object();
        }
    }
    w.end_array();
    w.key("warnings");
    w.begin_array();
    for (const std::string& warning : loaded.warnings) w.string(warning);
    w.end_array();
    if (loaded.project_file) write_project_counts(w, loaded.project);
    w.end_object();
    out.push_back('\n');
    return out;
}

bool is_one_of(const std::string& ext, std::initializer_list<std::string_view> known) {
    return std::find(known.begin(), known.end(), ext) != known.end();
}

// The import format a file's extension names, if any: a tool's choice of command, as the user
// picks the import menu's entry. The reader inside the format is still chosen by content.
std::optional<ImportFormat> import_format(const std::string& ext) {
    if (is_one_of(ext, {".musicxml", ".xml", ".mxl"})) return ImportFormat::MusicXml;
    if (is_one_of(ext, {".mid", ".midi"})) return ImportFormat::Midi;
    if (ext == ".txt") return ImportFormat::TextTab;
    if (is_one_of(ext, {".gp3", ".gp4", ".gp5", ".gpx", ".gp"})) return ImportFormat::GuitarPro;
    return std::nullopt;
}

// The song in a file, or the reader's sentence: a song file as it is, a project file with its
// project, a MusicXML, Guitar Pro, MIDI or text tab file through the import the editor's import
// commands use (song, project and warnings).
std::optional<Loaded> load(const std::string& path) {
    Loaded loaded;
    if (is_one_of(extension_of(path), {".tnv", ".ortle"})) {
        auto opened = ortle::project::open_project(path);
        if (!opened) {
            std::cerr << path << ": " << ortle::project::project_error_text(opened.error()) << "\n";
            return std::nullopt;
        }
        loaded.song = std::move(opened->song);
        loaded.project = std::move(opened->project);
        loaded.project_file = true;
        return loaded;
    }
    const auto bytes = read_file(path);
    if (!bytes) {
        std::cerr << "songfile: cannot read " << path << "\n";
        return std::nullopt;
    }
    if (const auto format = import_format(extension_of(path))) {
        auto imported = ortle::project::import_document_bytes(*format, *bytes, import_fallback_title(path));
        if (!imported) {
            std::cerr << path << ": " << imported.error() << "\n";
            return std::nullopt;
        }
        loaded.song = std::move(imported->song);
        loaded.project = std::move(imported->project);
        loaded.warnings = std::move(imported->warnings);
        return loaded;
    }
    auto song = read_kve_song(*bytes);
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
        // As the editor does: open (upgrading an older format, taking the set-ups' velocities),
        // then save or export with the export commands' defaults.
        EditSession session = edit_session_from_song(std::move(loaded->song));
        ortle::project::apply_note_velocities(session, loaded->project);
        Bytes out;
        if (ext == ".musicxml") {
            const MusicXmlExport exported = ortle::project::musicxml_export(session.song, loaded->project);
            for (const std::string& warning : exported.warnings) std::cerr << args[2] << ": " << warning << "\n";
            out.assign(exported.text.begin(), exported.text.end());
        } else if (ext == ".mid") {
            // Repeats played out, muted strings sounding, every track, no bank selects, the
            // project's MIDI tracks appended.
            out = ortle::project::midi_export(session.song, loaded->project, ortle::project::MidiExportChoice{});
        } else if (ext == ".txt") {
            // 80 characters a line, every track, no page breaks, string names with flats.
            ortle::project::TextExportChoice choice;
            for (std::size_t t = 0; t < session.song.tracks.size(); ++t) choice.tracks.push_back(t);
            const std::string text = ortle::project::text_export(session.song, choice);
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
