#pragma once
// Per-track rows that document-side operations make from the project's track lists: the rows of
// a cue mix listing, the set-up entries of a shared-session snapshot, a track's sound source in
// the form the engine loads, and the file-safe form of a text. All pure.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/json/record/record.hpp"
#include "ortle/json/value/value.hpp"
#include "ortle/project/root/project.hpp"
#include "ortle/project/sources/sound_source.hpp"

namespace ortle::document {

enum class CueSourceKind : std::uint8_t { Tab, Audio, Midi };

// One track of a cue mix listing, toward one cue bus.
struct CueSourceRow {
    std::string id;
    std::string name;
    CueSourceKind kind = CueSourceKind::Tab;
    bool in_cue = false;       // the track sends to the cue bus
    float level_db = 0;        // that send's level; −∞ (written null) without one
    bool mute = false;         // that send is muted
    bool follows_fader = false;  // a tab or MIDI track playing the built-in instrument
    friend bool operator==(const CueSourceRow&, const CueSourceRow&) = default;
};

// Tab tracks in project order (named from `tab_names` by position, else "Track {n}"), then audio
// tracks, then MIDI tracks, each with its first send whose bus is exactly `cue_bus`.
std::vector<CueSourceRow> cue_source_rows(const project::Project& project, std::string_view cue_bus,
                                          std::span<const std::string> tab_names);

// One {"id": "t-{c+1}", "setup": the set-up's value or null} per index c of [from, to); indexes
// past the list give null.
std::vector<json::Value> setup_snapshot_entries(std::span<const project::TrackSetup> setups, std::uint64_t from,
                                                std::uint64_t to);

// The source of engine track `track` (from 0) as the engine loads it: the file of a sample
// source, and of each kit pad, joined to the media folder. Only names that stay inside the folder
// are taken (not empty, not absolute, never climbing out with ".."); a sample source naming
// another is refused with "Track {}: sample instrument: \"{}\" isn't a file of this song's audio
// folder." in `warnings` and plays the built-in sound, a kit pad is left out with "Track {}: drum
// kit pad {}: \"{}\" isn't …". Every other source is copied.
project::SoundSource resolve_engine_source(const std::filesystem::path& media_folder, std::size_t track,
                                           const project::SoundSource& source, std::vector<std::string>& warnings);

// The text with every character other than an ASCII letter, digit, "-", "." or "_" replaced by
// one "_" (a byte sequence that is not UTF-8 counts as one character).
std::string file_safe_name(std::string_view text);

inline auto describe_json(json::Tag<CueSourceKind>) {
    return json::names<CueSourceKind>(
        "CueSourceKind", {{CueSourceKind::Tab, "tab"}, {CueSourceKind::Audio, "audio"}, {CueSourceKind::Midi, "midi"}});
}

inline auto describe_json(json::Tag<CueSourceRow>) {
    using R = CueSourceRow;
    return json::record<R>("CueSourceRow", json::field("id", &R::id), json::field("name", &R::name),
                           json::field("kind", &R::kind), json::field("inCue", &R::in_cue),
                           json::field("levelDb", &R::level_db), json::field("mute", &R::mute),
                           json::field("followsFader", &R::follows_fader));
}

}  // namespace ortle::document
