/*
 * Builds one song track from one score part: it chooses an instrument, creates the track, then
 * places the notes space by space. Drum notes go to lanes. Other notes use the positions written
 * in the score if a whole space's worth of them is valid; the rest are queued and fingered
 * together after the loop. Notes with no place are counted and reported in one warning per part,
 * while a refused edit stops the part with an error. Calls must come in part order starting at 0,
 * since the first one also removes the session's starting track.
 */
#include "ortle/core/import/score_tracks.hpp"

#include "ortle/base/ascii.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/fingering/fingering.hpp"
#include "ortle/core/import/imported_song.hpp"
#include "ortle/core/import/instrument_choice.hpp"
#include "ortle/core/import/score_to_song.hpp"

#include <algorithm>
#include <map>

namespace ortle::core {
namespace {

// A part's own tuning is used only with this many strings.
constexpr std::size_t kMinTuning = 4;
constexpr std::size_t kMaxTuning = 8;
// A score position with a fret above this is not used.
constexpr std::int32_t kExplicitFretLimit = 99;
// The fret range a part needs is counted up to this.
constexpr int kRangeCap = 30;
// The track's highest fret is set only when the part needs more than this.
constexpr int kHighestFretThreshold = 24;
// The needed range already stops at 30, so only a fret written in the score can get this high.
constexpr int kHighestFretCap = 99;

bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// The instrument of one part: its kind, string count and tuning (or lanes), lowest first.
struct TrackInstrument {
    InstrumentKind kind;
    std::uint8_t strings = 0;
    std::vector<std::int16_t> tuning;
    bool drums = false;
};

// Tries three sources in order: drum lanes if the part is marked as drums, the part's own tuning
// if its size is usable, and otherwise a standard tuning fitted to the lowest note. Only the last
// can add a warning. The name searches are for lower-case words, so lower_name must already be
// lower case.
TrackInstrument choose_instrument(const ScoreTrack& track, const std::string& name,
                                  const std::string& lower_name, std::vector<std::string>& warnings) {
    TrackInstrument out;
    if (track.drums) {
        // Keys a track cannot hold choose no lane; their notes then find none and are counted.
        std::vector<std::int16_t> keys;
        keys.reserve(track.notes.size());
        for (const ScoreNote& note : track.notes) {
            if (note.pitch >= 0 && note.pitch <= 127) keys.push_back(note.pitch);
        }
        const DrumLanes lanes = drum_lanes_for_part(keys);
        out.kind = InstrumentKind::Drums{};
        out.strings = static_cast<std::uint8_t>(kDrumLanes);
        out.tuning.assign(lanes.begin(), lanes.end());
        out.drums = true;
        return out;
    }
    // Programs count from 0 here, so 32 to 39 is the General MIDI bass group.
    const bool bass = contains(lower_name, "bass") || (track.has_program && track.program >= 32 && track.program <= 39);
    if (track.tuning && track.tuning->size() >= kMinTuning && track.tuning->size() <= kMaxTuning) {
        const auto n = static_cast<std::uint8_t>(track.tuning->size());
        out.strings = n;
        out.tuning = *track.tuning;
        // Only a five-string tuning can be a banjo, matching the five entries that
        // string_fret_offsets returns for that kind.
        if (contains(lower_name, "banjo") && n == 5) {
            out.kind = InstrumentKind::Banjo{};
        } else if (bass) {
            // The string count can overrule the bass hint: with seven or eight strings the part
            // becomes a guitar. Without the hint, four or five strings make a bass and six to
            // eight a guitar.
            out.kind = n <= 6 ? InstrumentKind{InstrumentKind::Bass{n}} : InstrumentKind{InstrumentKind::Guitar{n}};
        } else {
            out.kind = n <= 5 ? InstrumentKind{InstrumentKind::Bass{n}} : InstrumentKind{InstrumentKind::Guitar{n}};
        }
        return out;
    }
    // Stands in for a part without notes; 40 is the open low string of the standard six-string
    // guitar, so no retuning results.
    int lowest = 40;
    if (!track.notes.empty()) {
        lowest = std::min_element(track.notes.begin(), track.notes.end(), [](const ScoreNote& a, const ScoreNote& b) {
                     return a.pitch < b.pitch;
                 })->pitch;
        lowest = std::clamp(lowest, 0, 127);
    }
    // The choice depends on the lowest note alone, so the part's top notes may need high frets;
    // highest_fret_for deals with those afterwards.
    StandardInstrument standard = standard_instrument_for_range(bass, lowest);
    if (standard.remark) warnings.push_back(base::fill("{}: {}.", name, *standard.remark));
    out.strings = standard.string_count;
    out.tuning = std::move(standard.tuning);
    out.kind = standard.bass ? InstrumentKind{InstrumentKind::Bass{out.strings}}
                             : InstrumentKind{InstrumentKind::Guitar{out.strings}};
    return out;
}

// The highest fret to set on the track, when the part needs more than a track offers anyway.
std::optional<std::uint8_t> highest_fret_for(const ScoreTrack& track, const TrackInstrument& instrument) {
    // Drums keep 0, since their range is covered by lanes and not by frets along a neck.
    int needed = 0;
    if (!instrument.drums) {
        if (track.notes.empty()) {
            needed = -1;
        } else {
            const int highest = std::max_element(track.notes.begin(), track.notes.end(),
                                                 [](const ScoreNote& a, const ScoreNote& b) { return a.pitch < b.pitch; })
                                    ->pitch;
            const int lowest_open = *std::min_element(instrument.tuning.begin(), instrument.tuning.end());
            // Measured from the lowest open string, so it is a generous estimate. With 40 as the
            // lowest open pitch, a top note of 64 needs 24 and nothing is set, 67 sets 27, and 100
            // is held to 30.
            needed = std::min(highest - lowest_open, kRangeCap);
        }
    }
    // Written frets count even when explicit_positions later rejects them; a fret of 120 gives 99
    // after the cap.
    std::int32_t explicit_fret = 0;
    for (const ScoreNote& note : track.notes) {
        if (note.has_position) explicit_fret = std::max(explicit_fret, note.fret);
    }
    const std::int64_t h = std::max<std::int64_t>(needed, explicit_fret);
    if (h <= kHighestFretThreshold) return std::nullopt;
    return static_cast<std::uint8_t>(std::min<std::int64_t>(h, kHighestFretCap));
}

// The notes of each space, in the part's order, one note per pitch: a note with a position
// replaces an earlier one of the same pitch without, any other repeat is dropped.
std::map<std::uint32_t, std::vector<const ScoreNote*>> notes_by_space(const ScoreTrack& track) {
    // Keys ascend, so the caller meets the spaces in time order. The pointers refer into
    // track.notes, which must outlive the map.
    std::map<std::uint32_t, std::vector<const ScoreNote*>> spaces;
    for (const ScoreNote& note : track.notes) {
        std::vector<const ScoreNote*>& list = spaces[tick_to_space(note.tick)];
        const auto same = std::find_if(list.begin(), list.end(), [&](const ScoreNote* n) { return n->pitch == note.pitch; });
        if (same == list.end()) {
            list.push_back(&note);
        } else if (note.has_position && !(*same)->has_position) {
            *same = &note;
        }
    }
    return spaces;
}

// Notes of one space waiting to be fingered. They are queued in the part's order and sorted only
// just before fingering.
struct QueuedChord {
    std::uint32_t space = 0;
    std::vector<const ScoreNote*> notes;  // lowest pitch first
};

}  // namespace

// Accepts all the notes or none, so a space never mixes written and chosen positions. Each note
// needs a valid string, used once, and a fret that sounds its pitch: on an open string of 45, fret
// 3 is valid only for pitch 48. The result keeps the order of the input, and the caller pairs the
// two by index.
std::optional<std::vector<std::pair<std::size_t, std::uint8_t>>> explicit_positions(
    std::span<const ScoreNote> notes, std::size_t string_count, std::span<const std::int16_t> tuning) {
    std::vector<std::pair<std::size_t, std::uint8_t>> out;
    std::vector<bool> taken(string_count, false);
    for (const ScoreNote& note : notes) {
        if (!note.has_position) return std::nullopt;
        const auto index = score_tuning_index(string_count, note.string);
        if (!index || *index >= tuning.size()) return std::nullopt;
        if (note.fret < 0 || note.fret > kExplicitFretLimit) return std::nullopt;
        // A dead note is exempt from the pitch test, because it is stored as muted and its fret
        // has no sounding pitch to agree with.
        if (!note.dead && tuning[*index] + note.fret != note.pitch) return std::nullopt;
        if (taken[*index]) return std::nullopt;
        taken[*index] = true;
        out.emplace_back(*index, static_cast<std::uint8_t>(note.fret));
    }
    return out;
}

// The note is set first because the technique and velocity edits address the note at that string
// and space. If one of those is refused, the note itself stays in the session.
base::Result<void> place_score_note(EditSession& session, std::size_t track, bool drum_track, std::uint32_t space,
                                    std::size_t string, std::uint8_t fret, const ScoreNote& note) {
    const NoteValue value = note.dead ? NoteValue{NoteValue::Muted{}} : NoteValue{NoteValue::Fret{fret}};
    if (auto r = apply_import_edit(session, Edit::SetNote{track, space, string, value}); !r) return r;
    // Techniques are dropped without a warning on drum tracks.
    if (note.technique != 0 && !drum_track) {
        if (auto r = apply_import_edit(session, Edit::SetTechnique{track, space, string, note.technique}); !r) {
            return r;
        }
    }
    if (note.has_velocity) {
        Edit::SetVelocity velocity;
        velocity.track = track;
        velocity.notes.emplace_back(space, string);
        velocity.change = VelocityChange::Set{note.velocity};
        ORTLE_TRY(apply_import_edit(session, velocity));
    }
    return {};
}

base::Result<void> add_score_track(EditSession& session, std::size_t index, const ScoreTrack& track,
                                   std::uint32_t total, std::vector<std::string>& track_names,
                                   std::vector<std::string>& warnings) {
    const std::string name = track.name.empty() ? base::fill("Track {}", index + 1) : track.name;
    const std::string lower_name = base::to_ascii_lower_case(name);
    const TrackInstrument instrument = choose_instrument(track, name, lower_name, warnings);

    // The part's track is added before the starting one is deleted, so the session is never
    // without a track.
    if (auto r = apply_import_edit(session, Edit::AddTrack{instrument.kind, std::nullopt}); !r) return r;
    // The new session's own guitar goes, so that song track i is score track i.
    if (index == 0) {
        if (auto r = apply_import_edit(session, Edit::DeleteTrack{0}); !r) return r;
    }
    Edit::SetTrackProps props;
    props.track = index;
    props.props.instrument_kind = instrument.kind;
    props.props.tuning = instrument.tuning;
    // For drums the program is left unset even if the part names one.
    if (track.has_program && !instrument.drums) props.props.program = track.program;
    props.props.highest_fret = highest_fret_for(track, instrument);
    ORTLE_TRY(apply_import_edit(session, props));
    // Names are added only after the track is set up, which keeps this list in step with the
    // tracks.
    track_names.push_back(name);

    std::size_t left_out = 0;
    std::vector<QueuedChord> chords;
    for (auto& [space, notes] : notes_by_space(track)) {
        // The whole space lies past the song's end, so its notes are counted as left out.
        if (space >= total) {
            left_out += notes.size();
            continue;
        }
        if (instrument.drums) {
            // Starts empty at each space, as a lane can hold one note at a time.
            std::array<bool, kDrumLanes> used{};
            for (const ScoreNote* note : notes) {
                std::optional<std::size_t> lane;
                // A free lane tuned to exactly this key is preferred and gives fret 0. The search
                // for a lower lane comes second, as it could give a higher fret.
                for (std::size_t l = 0; l < kDrumLanes; ++l) {
                    if (instrument.tuning[l] == note->pitch && !used[l]) lane = l;
                }
                if (!lane) lane = pick_drum_lane(instrument.tuning, used, note->pitch);
                if (!lane) {
                    ++left_out;
                    continue;
                }
                used[*lane] = true;
                // Never negative: pick_drum_lane returns no lane above the key. Key 37 on a lane
                // at 36 becomes fret 1.
                const auto fret = static_cast<std::uint8_t>(note->pitch - instrument.tuning[*lane]);
                ORTLE_TRY(place_score_note(session, index, true, space, *lane, fret, *note));
            }
            continue;
        }
        // explicit_positions takes a contiguous run of notes, while this space holds pointers,
        // hence the copies.
        std::vector<ScoreNote> copies;
        copies.reserve(notes.size());
        for (const ScoreNote* note : notes) copies.push_back(*note);
        if (const auto positions = explicit_positions(copies, instrument.strings, instrument.tuning)) {
            for (std::size_t k = 0; k < notes.size(); ++k) {
                const auto& [string, fret] = (*positions)[k];
                ORTLE_TRY(place_score_note(session, index, false, space, string, fret, *notes[k]));
            }
            continue;
        }
        // One missing or invalid position sends the whole space here. Placement waits until the
        // loop is over, so that choose_fingering gets the sequence of chords in one call.
        chords.push_back(QueuedChord{space, std::move(notes)});
    }

    if (!chords.empty()) {
        const Fretboard board = track_fingering_options(instrument.kind, instrument.strings, instrument.tuning);
        const FingeringOptions settings = import_fingering_settings();
        std::vector<std::vector<std::int16_t>> sets;
        sets.reserve(chords.size());
        for (QueuedChord& chord : chords) {
            // Puts the lowest note first, so that the trimming below removes from the bottom.
            std::stable_sort(chord.notes.begin(), chord.notes.end(),
                             [](const ScoreNote* a, const ScoreNote* b) { return a->pitch < b->pitch; });
            std::vector<std::int16_t> pitches;
            for (const ScoreNote* note : chord.notes) pitches.push_back(note->pitch);
            // Drops the lowest note until some fingering exists: a chord of 40, 43, 47 loses 40
            // first, then 43. It stops at one note, which may still be unplayable; that case shows
            // up as a missing shape below. Both lists are trimmed together so that they describe
            // the same notes.
            while (pitches.size() >= 2 && fingering_candidates(board, pitches, settings).empty()) {
                pitches.erase(pitches.begin());
                chord.notes.erase(chord.notes.begin());
                ++left_out;
            }
            sets.push_back(std::move(pitches));
        }
        const std::vector<std::optional<FretShape>> shapes = choose_fingering(board, sets, settings);
        for (std::size_t c = 0; c < chords.size(); ++c) {
            const QueuedChord& chord = chords[c];
            // Shapes match chords by index. A chord without a shape loses all its remaining notes.
            if (c >= shapes.size() || !shapes[c]) {
                left_out += chord.notes.size();
                continue;
            }
            for (const FretPosition& position : *shapes[c]) {
                if (position.string >= instrument.tuning.size()) continue;
                const int pitch = instrument.tuning[position.string] + position.fret;
                // A shape gives only strings and frets, so the sounding pitch is worked out to
                // find the note whose technique, velocity and dead flag belong there. Pitches
                // within a space are unique, so there is at most one match; failing that, the
                // lowest note supplies them.
                const auto match = std::find_if(chord.notes.begin(), chord.notes.end(),
                                                [&](const ScoreNote* n) { return n->pitch == pitch; });
                const ScoreNote& note = match != chord.notes.end() ? **match : *chord.notes.front();
                ORTLE_TRY(place_score_note(session, index, false, chord.space, position.string, position.fret,
                                           note));
            }
        }
    }

    // The count covers notes past the end, drum keys without a lane, notes trimmed from chords and
    // chords without a shape.
    if (left_out > 0) {
        warnings.push_back(
            base::fill("{}: {} note(s) couldn't be placed on the instrument and were left out.", name, left_out));
    }
    return {};
}

}  // namespace ortle::core
