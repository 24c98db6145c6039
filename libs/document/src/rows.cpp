/*
 * Turns project data into the plain rows, entries and names that callers show or hand on. It lists
 * the sources that can feed a cue bus, writes track setups out as JSON entries, resolves sound
 * source files against the media folder, and makes text fit for file names. Bad input mostly
 * degrades instead of failing: a setup that cannot be written becomes null, and a file outside the
 * folder becomes a warning.
 */
#include "ortle/document/rows.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <variant>

#include "ortle/base/format.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/project/mixing/levels.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::document {

namespace {

CueSourceRow row_for(std::string id, std::string name, CueSourceKind kind, const project::Routing& routing,
                     std::string_view cue_bus, bool follows_fader) {
    // The row starts as not in the cue, at silent level and unmuted, and stays so when no send
    // goes to the cue bus. With several sends to it, the first one counts.
    CueSourceRow row{std::move(id), std::move(name), kind, false, project::silent_db, false, follows_fader};
    const auto send = std::find_if(routing.sends.begin(), routing.sends.end(),
                                   [&](const project::BusSend& s) { return s.bus == cue_bus; });
    if (send != routing.sends.end()) {
        row.in_cue = true;
        row.level_db = send->level_db;
        row.mute = send->mute;
    }
    return row;
}

bool is_builtin(const project::SoundSource& source) { return std::holds_alternative<project::BuiltIn>(source); }

// The stored file as the engine opens it: a name from the project is joined to the media folder
// only when it stays inside it (a shared project or a package may name any path).
std::optional<std::string> resolve_file(const std::filesystem::path& folder, const std::string& stored) {
    // An absolute name is refused before the join, since joining an absolute path with operator/
    // would discard the folder.
    if (stored.empty() || stored.front() == '/' || !project::stays_inside_folder(stored)) return std::nullopt;
    return base::decode_utf8_lossy((folder / stored).native());
}

std::string outside_folder(const std::string& stored) {
    return base::fill("\"{}\" isn't a file of this song's audio folder.", stored);
}

}  // namespace

std::vector<CueSourceRow> cue_source_rows(const project::Project& project, std::string_view cue_bus,
                                          std::span<const std::string> tab_names) {
    std::vector<CueSourceRow> rows;
    const project::Arrangement& arr = project.arrangement;
    rows.reserve(project.tracks.size() + arr.audio_tracks.size() + arr.midi_tracks.size());
    // Rows come out as tabs, then audio tracks, then MIDI tracks, each in project order. A tab
    // beyond the end of tab_names gets a numbered name, so index 2 becomes "Track 3"; an empty
    // name that is present is kept.
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const project::TrackSetup& setup = project.tracks[i];
        std::string name = i < tab_names.size() ? tab_names[i] : base::fill("Track {}", i + 1);
        rows.push_back(row_for(setup.id, std::move(name), CueSourceKind::Tab, setup.routing, cue_bus,
                               is_builtin(setup.source)));
    }
    for (const project::AudioTrack& t : arr.audio_tracks)
        rows.push_back(row_for(t.id, t.name, CueSourceKind::Audio, t.routing, cue_bus, false));
    for (const project::MidiTrack& t : arr.midi_tracks)
        rows.push_back(row_for(t.id, t.name, CueSourceKind::Midi, t.routing, cue_bus, is_builtin(t.source)));
    return rows;
}

// Covers tracks from up to but not including to, counted from 0, while the ids count from 1. With
// two setups, from 1 and to 4, it gives t-2 with its setup, then t-3 and t-4 with null.
std::vector<json::Value> setup_snapshot_entries(std::span<const project::TrackSetup> setups, std::uint64_t from,
                                                std::uint64_t to) {
    std::vector<json::Value> out;
    // Also keeps the unsigned subtraction below from wrapping.
    if (to <= from) return out;
    // Caps the memory reserved up front, so a range far beyond the setups doesn't claim it all at
    // once; the vector still grows as entries are added.
    out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(to - from, setups.size() + 64)));
    for (std::uint64_t c = from; c < to; ++c) {
        json::Value setup;  // null
        if (c < setups.size()) {
            // One setup that fails to convert becomes null, and the other entries are still
            // written.
            try {
                setup = json::to_value(setups[static_cast<std::size_t>(c)]);
            } catch (const std::exception&) {
                setup = json::Value();
            }
        }
        out.emplace_back(json::Object{{"id", json::Value(base::fill("t-{}", c + 1))}, {"setup", std::move(setup)}});
    }
    return out;
}

// Returns a source whose file names are resolved paths, adding a warning for each file refused. A
// refused sample falls back to the built-in sound, while a refused kit pad is left out, so a kit
// can come back with no pads. The track index counts from 0 and is reported from 1.
project::SoundSource resolve_engine_source(const std::filesystem::path& media_folder, std::size_t track,
                                           const project::SoundSource& source, std::vector<std::string>& warnings) {
    if (const auto* sample = std::get_if<project::Sample>(&source)) {
        auto file = resolve_file(media_folder, sample->file);
        if (file) return project::Sample{std::move(*file), sample->settings};
        warnings.push_back(base::fill("Track {}: sample instrument: {}", track + 1, outside_folder(sample->file)));
        return project::BuiltIn{};
    }
    if (const auto* kit = std::get_if<project::Kit>(&source)) {
        project::Kit out;
        for (const project::KitPad& pad : kit->pads) {
            auto file = resolve_file(media_folder, pad.file);
            if (!file) {
                warnings.push_back(
                    base::fill("Track {}: drum kit pad {}: {}", track + 1, pad.key, outside_folder(pad.file)));
                continue;
            }
            out.pads.push_back(pad);
            out.pads.back().file = std::move(*file);
        }
        return out;
    }
    return project::clone_sound_source(source);
}

// Keeps ASCII letters, digits, '-', '.' and '_', and puts one '_' for each other character,
// however many bytes it takes: "Solo 1é.wav" becomes "Solo_1_.wav". Empty text stays empty.
std::string file_safe_name(std::string_view text) {
    // Invalid bytes are replaced first, so the loop below steps over whole characters.
    const std::string valid = base::is_valid_utf8(text) ? std::string(text) : base::decode_utf8_lossy(text);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        if (c < 0x80) {
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                              c == '.' || c == '_';
            out.push_back(keep ? static_cast<char>(c) : '_');
            ++i;
            continue;
        }
        const auto decoded = base::decode_utf8_at(valid, i);
        out.push_back('_');
        // Advances by at least one byte when decoding fails, so the loop ends.
        i += decoded ? decoded->length : 1;
    }
    return out;
}

}  // namespace ortle::document
