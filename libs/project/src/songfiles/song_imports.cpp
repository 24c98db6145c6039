/*
 * Turns the outcome of an importer into a document: a song read back from its bytes, a project
 * with track set-ups, and the warnings. The entry points for file bytes and tab text both end in
 * imported_document, which reads the song first because placing words and finding bar starts
 * depend on it. The format then decides how much the project receives, from track names alone for
 * text tabs to capos, sections, lyrics and chords for MusicXML and Guitar Pro. Velocities kept in
 * the project are put into an edit session by a separate call.
 */
#include "ortle/project/songfiles/song_imports.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/kve/kve_error.hpp"
#include "ortle/core/kve/song_file.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/texttab/build.hpp"
#include "ortle/project/midi_fx/imported_midi.hpp"

namespace ortle::project {
namespace {


// One set-up per track name, named by it.
std::vector<TrackSetup> named_setups(const core::ImportedSong& score) {
    std::vector<TrackSetup> setups;
    setups.reserve(score.track_names.size());
    for (const std::string& name : score.track_names) {
        TrackSetup setup;
        setup.name = name;
        setups.push_back(std::move(setup));
    }
    return setups;
}

// Set-ups and velocity lists match by index; the loop ends with the shorter list, so later set-ups
// keep the velocities they had.
void take_velocities(std::vector<TrackSetup>& setups, const core::ImportedSong& score) {
    for (std::size_t i = 0; i < setups.size() && i < score.velocities.size(); ++i) {
        std::vector<NoteVelocity> list;
        list.reserve(score.velocities[i].size());
        for (const auto& [place, velocity] : score.velocities[i]) list.push_back(NoteVelocity{place.space, place.string, velocity});
        setups[i].velocities = std::move(list);
    }
}

// The space ticks of each song track, worked out once per track that needs them.
class SpaceTicks {
public:
    // Keeps a reference to the song, which must therefore outlive this object and stay unchanged
    // while cached ticks are in use.
    explicit SpaceTicks(const core::Song& song) : song_(song) {}

    // The track must exist in the song, as place_texts checks before calling. The returned
    // reference stays valid when other tracks are added, because a std::map does not move its
    // elements.
    const std::vector<double>& of(std::size_t track) {
        auto found = cache_.find(track);
        if (found == cache_.end()) found = cache_.emplace(track, core::track_space_ticks(song_.tracks[track])).first;
        return found->second;
    }

private:
    const core::Song& song_;
    std::map<std::size_t, std::vector<double>> cache_;
};

enum class Placing { Lyric, Chord };

// The space a lyric or chord at sixteenth `position` lands on, or none.
std::optional<std::uint32_t> place_text(const std::vector<double>& ticks, std::uint32_t position, Placing placing) {
    const double t = static_cast<double>(position) * core::kGridSpaceTicks;
    // Starts out as "not found"; the check at the end turns it into no space.
    std::size_t index = ticks.size();
    if (placing == Placing::Lyric) {
        // The ticks ascend: the first one above t − 1 is the only candidate within 1 tick.
        const auto above = std::upper_bound(ticks.begin(), ticks.end(), t - 1.0);
        // A lyric must match within less than one tick. At position 2, which is tick 480, a space
        // at 480.4 is accepted and one at 481 is refused.
        if (above != ticks.end() && *above - t < 1.0) index = static_cast<std::size_t>(above - ticks.begin());
    } else {
        // A chord takes the first space from one tick before its position onward, however far off:
        // with ticks 0, 240, 960 and 1920, a chord at tick 480 lands on index 2.
        index = static_cast<std::size_t>(std::lower_bound(ticks.begin(), ticks.end(), t - 1.0) - ticks.begin());
    }
    // The last tick is the track's end, not a space.
    if (ticks.empty() || index >= ticks.size() - 1) return std::nullopt;
    return static_cast<std::uint32_t>(index);
}

template <class Entry>
void place_texts(std::vector<TrackSetup>& setups, const core::Song& song, SpaceTicks& ticks,
                 const std::vector<Entry>& entries, Placing placing) {
    for (const Entry& entry : entries) {
        // Entries naming a track that the set-ups or the song lack are dropped, which also keeps
        // both index uses below in range.
        if (entry.track >= setups.size() || entry.track >= song.tracks.size()) continue;
        const auto track = static_cast<std::size_t>(entry.track);
        const auto space = place_text(ticks.of(track), entry.space, placing);
        if (!space) continue;
        auto& list = placing == Placing::Lyric ? setups[track].lyrics : setups[track].chords;
        list.push_back(LyricWord{*space, entry.text});
    }
}

// Stable, so words on the same space keep the order in which they were added.
void sort_by_space(std::vector<LyricWord>& words) {
    std::stable_sort(words.begin(), words.end(), [](const LyricWord& a, const LyricWord& b) { return a.space < b.space; });
}

}  // namespace

// A blank title is replaced by the fallback, decoded leniently from UTF-8 and cut by scalar
// values, so that no character is split.
base::Result<core::Song> imported_song_read_back(const core::ImportedSong& score, std::string_view fallback_title) {
    auto read = core::read_kve_song(score.song_bytes);
    if (!read) return base::fail(core::kve_read_error_message(read.error()));
    core::Song song = std::move(read->song);
    if (base::trim_white_space(song.title).empty()) {
        const std::string fallback = base::decode_utf8_lossy(fallback_title);
        song.title = std::string(base::truncate_scalars(fallback, kImportTitleMaxCharacters));
    }
    return song;
}

Project project_from_import(const core::ImportedSong& score, const core::Song& song) {
    Project project;
    project.tracks = named_setups(score);
    // A track beyond the imported capo list gets capo 0.
    for (std::size_t i = 0; i < project.tracks.size(); ++i) project.tracks[i].capo = i < score.capos.size() ? score.capos[i] : 0;
    take_velocities(project.tracks, score);
    for (const core::ImportedSection& section : score.sections)
        project.arrangement.sections.push_back(Section{section.text, section.space, std::nullopt, {}});
    SpaceTicks ticks(song);
    place_texts(project.tracks, song, ticks, score.lyrics, Placing::Lyric);
    place_texts(project.tracks, song, ticks, score.chords, Placing::Chord);
    for (TrackSetup& setup : project.tracks) {
        sort_by_space(setup.lyrics);
        sort_by_space(setup.chords);
        // Several chords can move forward onto one space; the first is kept. std::unique compares
        // neighbours, so it needs the sort before it. Lyrics sharing a space are all kept.
        const auto last = std::unique(setup.chords.begin(), setup.chords.end(),
                                      [](const LyricWord& a, const LyricWord& b) { return a.space == b.space; });
        setup.chords.erase(last, setup.chords.end());
    }
    return project;
}

// Takes names and velocities for the set-ups and hands the MIDI parts to the arrangement together
// with the song's bar starts; capos, sections and words are not read here.
Project midi_import_project(const core::ImportedSong& score, const core::Song& song) {
    Project project;
    project.tracks = named_setups(score);
    take_velocities(project.tracks, score);
    std::vector<double> bar_starts;
    for (const core::BarLine& line : core::bar_line_map(song)) bar_starts.push_back(static_cast<double>(line.space));
    project.arrangement.midi_tracks = midi_tracks_from_import(score.midi_parts, bar_starts);
    return project;
}

Project text_import_project(const core::ImportedSong& score) {
    Project project;
    project.tracks = named_setups(score);
    return project;
}

base::Result<ImportedDocument> imported_document(core::ImportFormat format, const core::ImportedSong& score,
                                                 std::string_view fallback_title) {
    ORTLE_TAKE(song, imported_song_read_back(score, fallback_title));
    ImportedDocument document;
    switch (format) {
    case core::ImportFormat::Midi: document.project = midi_import_project(score, song); break;
    case core::ImportFormat::MusicXml:
    case core::ImportFormat::GuitarPro: document.project = project_from_import(score, song); break;
    case core::ImportFormat::TextTab: document.project = text_import_project(score); break;
    }
    // The song is moved after the switch because the project builders still read it there.
    document.song = std::move(song);
    document.warnings = score.warnings;
    return document;
}

// Project track i is applied to session track i, and a track without velocities is passed over.
void apply_note_velocities(core::EditSession& session, const Project& project) {
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const std::vector<NoteVelocity>& list = project.tracks[i].velocities;
        if (list.empty()) continue;
        std::map<core::NotePlace, std::uint8_t> map;
        // If a place is listed twice the later velocity wins: 80 followed by 100 leaves 100.
        for (const NoteVelocity& v : list) map.insert_or_assign(core::NotePlace{v.space, v.string}, v.velocity);
        core::set_track_velocities(session, i, map);
    }
}

base::Result<ImportedDocument> import_document_bytes(core::ImportFormat format, std::span<const std::uint8_t> bytes,
                                                     std::string_view fallback_title) {
    ORTLE_TAKE(score, core::import_file_bytes(format, bytes));
    return imported_document(format, score, fallback_title);
}

// Passing TextTab means the resulting project carries track names and no other track settings.
base::Result<ImportedDocument> text_tab_to_document(std::string_view text, std::string_view fallback_title) {
    ORTLE_TAKE(score, core::read_text_tab(text));
    return imported_document(core::ImportFormat::TextTab, score, fallback_title);
}

}  // namespace ortle::project
