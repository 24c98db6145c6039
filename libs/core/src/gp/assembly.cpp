#include "ortle/core/gp/assembly.hpp"

#include <algorithm>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::core {
namespace {

bool tick_before(const GpNote& a, const GpNote& b) { return base::total_order_less(a.tick, b.tick); }

ScoreNote to_score_note(GpNote&& note, bool tuned) {
    ScoreNote out;
    out.lyric = std::move(note.lyric);
    out.tick = note.tick;
    out.has_position = tuned && !(note.dead && note.string == 0);
    out.string = note.string;
    out.fret = note.fret;
    out.has_velocity = note.has_velocity;
    out.velocity = note.velocity;
    out.pitch = note.pitch;
    out.dead = note.dead;
    out.technique = note.technique;
    return out;
}

}  // namespace

void derive_legato_letters(std::vector<GpNote>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const GpNote& a, const GpNote& b) {
        if (a.string != b.string) return a.string < b.string;
        return tick_before(a, b);
    });
    for (std::size_t i = 1; i < notes.size(); ++i) {
        const GpNote& earlier = notes[i - 1];
        GpNote& later = notes[i];
        if (earlier.string != later.string || later.technique != 0) continue;
        const bool lower = later.pitch < earlier.pitch;
        if (earlier.slide) {
            later.technique = static_cast<std::uint8_t>(lower ? '\\' : '/');
        } else if (earlier.legato) {
            later.technique = static_cast<std::uint8_t>(lower ? 'p' : 'h');
        }
    }
    std::stable_sort(notes.begin(), notes.end(), tick_before);
}

base::Result<GuitarProScore> assemble_guitar_pro_score(std::string title, std::string artist,
                                                       std::vector<GpTrack> tracks, std::vector<GpBar> bars,
                                                       std::vector<ScoreBarMark> bar_marks,
                                                       std::vector<ScoreTempo> tempos,
                                                       std::vector<GpSection> sections,
                                                       std::vector<ScoreChord> chords,
                                                       std::vector<std::string> warnings) {
    if (tracks.size() > kGuitarProMaxTracks) {
        warnings.push_back(base::fill("{} tracks; only the first 16 were brought in.", tracks.size()));
        tracks.resize(kGuitarProMaxTracks);
    }
    // Checked on the tracks that are kept: notes only in cut tracks would give an empty song.
    const bool any_note = std::any_of(tracks.begin(), tracks.end(), [](const GpTrack& t) { return !t.notes.empty(); });
    if (!any_note) return base::fail("This Guitar Pro file has no notes.");

    GuitarProScore out;
    ImportedScore& score = out.score;
    score.title = std::move(title);
    score.artist = std::move(artist);
    score.tracks.reserve(tracks.size());
    for (GpTrack& track : tracks) {
        derive_legato_letters(track.notes);
        const bool tuned = !track.tuning.empty();
        ScoreTrack part;
        part.name = std::move(track.name);
        part.notes.reserve(track.notes.size());
        for (GpNote& note : track.notes) part.notes.push_back(to_score_note(std::move(note), tuned));
        if (!track.drums && tuned) part.tuning = std::move(track.tuning);
        part.has_program = track.has_program;
        part.program = track.program;
        part.drums = track.drums;
        part.capo = track.capo;
        score.tracks.push_back(std::move(part));
    }

    score.bar_ticks.reserve(bars.size() + 1);
    for (const GpBar& bar : bars) score.bar_ticks.push_back(bar.start);
    score.bar_ticks.push_back(bars.empty() ? 0.0 : bars.back().start + bars.back().length);

    for (GpSection& section : sections) {
        if (section.bar >= score.bar_ticks.size()) continue;
        score.sections.push_back(ScoreSection{std::move(section.text), score.bar_ticks[section.bar]});
    }

    score.bar_marks = std::move(bar_marks);
    score.tempos = std::move(tempos);
    score.chords = std::move(chords);
    out.warnings = std::move(warnings);
    return out;
}

}  // namespace ortle::core
