/*
 * Builds the imported score from the tracks, bars and marks that a Guitar Pro reader has gathered.
 * For each track it first derives the slide and legato letters, which also puts the notes in time
 * order, and then converts the notes. The letters must come first, because the conversion moves
 * from the notes and doesn't carry over their slide and legato flags. Bar starts become a tick
 * list with a closing entry, which also turns section bars into ticks.
 */
#include "ortle/core/gp/assembly.hpp"

#include <algorithm>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"

namespace ortle::core {
namespace {

// String and fret are copied either way, so readers must consult has_position before using them.
// It is false on a track without tuning, and for a dead note on string 0.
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

// Looks at each pair of neighbours on one string and marks the later note according to the earlier
// one's flags. Afterwards the notes are in tick order, with equal ticks ordered by string, so
// indexes held from before the call no longer apply.
void derive_legato_letters(std::vector<GpNote>& notes) {
    // Sorting small keys instead of the notes themselves: a stable sort on (string, tick) is a
    // plain sort on (string, tick, index), and so on for the final (tick, string order) sort.
    struct Key {
        std::uint32_t string;
        double tick;
        std::size_t index;
        std::size_t rank = 0;  // place in the (string, tick) order
    };
    std::vector<Key> keys;
    keys.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) keys.push_back({notes[i].string, notes[i].tick, i, 0});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.string != b.string) return a.string < b.string;
        // Ticks are compared both ways before falling back to the index, which keeps notes at
        // equal ticks in their input order.
        if (base::total_order_less(a.tick, b.tick)) return true;
        if (base::total_order_less(b.tick, a.tick)) return false;
        return a.index < b.index;
    });
    for (std::size_t k = 1; k < keys.size(); ++k) {
        const GpNote& earlier = notes[keys[k - 1].index];
        GpNote& later = notes[keys[k].index];
        // The first note on a string has no predecessor, and a technique already present is kept.
        if (earlier.string != later.string || later.technique != 0) continue;
        const bool lower = later.pitch < earlier.pitch;
        // Slide wins when both flags are set. Going from pitch 60 to 57 gives '\' for a slide or
        // 'p' for legato; an equal or higher pitch gives '/' or 'h'.
        if (earlier.slide) {
            later.technique = static_cast<std::uint8_t>(lower ? '\\' : '/');
        } else if (earlier.legato) {
            later.technique = static_cast<std::uint8_t>(lower ? 'p' : 'h');
        }
    }
    // Rank in string order breaks ties of equal ticks.
    for (std::size_t k = 0; k < keys.size(); ++k) keys[k].rank = k;
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (base::total_order_less(a.tick, b.tick)) return true;
        if (base::total_order_less(b.tick, a.tick)) return false;
        return a.rank < b.rank;
    });
    std::vector<GpNote> sorted;
    sorted.reserve(notes.size());
    // Each index occurs once among the keys, so each note is moved exactly once.
    for (const Key& key : keys) sorted.push_back(std::move(notes[key.index]));
    notes = std::move(sorted);
}

base::Result<GuitarProScore> assemble_guitar_pro_score(std::string title, std::string artist,
                                                       std::vector<GpTrack> tracks, std::vector<GpBar> bars,
                                                       std::vector<ScoreBarMark> bar_marks,
                                                       std::vector<ScoreTempo> tempos,
                                                       std::vector<GpSection> sections,
                                                       std::vector<ScoreChord> chords,
                                                       std::vector<std::string> warnings) {
    // Checked on every track, the cut ones included: a file whose notes all lie past the
    // sixteenth track has notes, and the tracks warning says why the song holds none of them.
    const bool any_note = std::any_of(tracks.begin(), tracks.end(), [](const GpTrack& t) { return !t.notes.empty(); });
    if (!any_note) return base::fail("This Guitar Pro file has no notes.");
    if (tracks.size() > kGuitarProMaxTracks) {
        // Has to run before the resize, as the message reports the original number of tracks.
        warnings.push_back(base::fill("{} tracks; only the first 16 were brought in.", tracks.size()));
        tracks.resize(kGuitarProMaxTracks);
    }

    GuitarProScore out;
    ImportedScore& score = out.score;
    score.title = std::move(title);
    score.artist = std::move(artist);
    score.tracks.reserve(tracks.size());
    for (GpTrack& track : tracks) {
        derive_legato_letters(track.notes);
        // Remembered here because the tuning itself may be moved out below.
        const bool tuned = !track.tuning.empty();
        ScoreTrack part;
        part.name = std::move(track.name);
        part.notes.reserve(track.notes.size());
        for (GpNote& note : track.notes) part.notes.push_back(to_score_note(std::move(note), tuned));
        // A drum track drops its tuning, though its notes may still have positions from it.
        if (!track.drums && tuned) part.tuning = std::move(track.tuning);
        part.has_program = track.has_program;
        part.program = track.program;
        part.drums = track.drums;
        part.capo = track.capo;
        score.tracks.push_back(std::move(part));
    }

    score.bar_ticks.reserve(bars.size() + 1);
    for (const GpBar& bar : bars) score.bar_ticks.push_back(bar.start);
    // The extra entry is the end of the last bar: two bars of 3840 ticks give 0, 3840 and 7680.
    // With no bars the list is a single 0.
    score.bar_ticks.push_back(bars.empty() ? 0.0 : bars.back().start + bars.back().length);

    for (GpSection& section : sections) {
        // The closing entry counts as valid, so a section one past the last bar lands on the end
        // tick; those further out are dropped.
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
