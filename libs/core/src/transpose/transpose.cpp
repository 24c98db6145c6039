/*
 * Shifts a track's fretted notes by a number of semitones and returns the changes as a list of
 * edits with counts, leaving the track itself untouched. If every shifted fret of a space stays
 * within the fret range, the notes keep their strings; otherwise the whole space is fingered anew
 * from its pitches. Both ways update a remembered hand position that is passed to later
 * refingerings, so the spaces have to be handled in order.
 */
#include "ortle/core/transpose/transpose.hpp"

#include "ortle/core/fingering/fingering.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace ortle::core {

namespace {

// One fretted note of a space.
struct SpaceNote {
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
    std::uint8_t letter = 0;  // technique letter byte, 0 when none
};

// A note to place again: its new pitch and its letter. Pitches are kept wider than 16 bits so
// that a huge shift leaves the instrument's range instead of wrapping back into it.
struct MovedNote {
    std::int64_t pitch = 0;
    std::uint8_t letter = 0;
    // Puts unisons next to each other, those without a letter first.
    bool operator<(const MovedNote& o) const { return pitch != o.pitch ? pitch < o.pitch : letter < o.letter; }
};

// The median of the frets above 0 (the upper middle for an even count), or none.
template <class Frets>
std::optional<float> median_stopped(const Frets& frets) {
    std::vector<std::int64_t> stopped;
    for (auto fret : frets) {
        if (fret > 0) stopped.push_back(fret);
    }
    if (stopped.empty()) return std::nullopt;
    std::sort(stopped.begin(), stopped.end());
    // Frets 0, 3 and 5 leave 3 and 5, and index 2 / 2 = 1 picks 5.
    return static_cast<float>(stopped[stopped.size() / 2]);
}

Edit set_note(std::uint64_t track, std::uint64_t space, std::uint64_t string, NoteValue value) {
    return Edit::SetNote{track, space, string, value};
}

class TrackTransposer {
public:
    TrackTransposer(const SongTrack& track, std::uint64_t track_index, std::int32_t semitones,
                    std::uint8_t highest_fret)
        : track_(track), index_(track_index), semitones_(semitones), highest_fret_(highest_fret) {
        strings_ = std::min<std::uint8_t>(track.strings, kMaxStrings);
        fretboard_.open_pitches = track_string_pitches(track, 0, strings_);
        fretboard_.highest_fret = highest_fret;
        options_ = FingeringOptions{std::nullopt, 24, 4};
    }

    // Moves the result out of the object, so it can be called only on one that is being given up.
    TransposedNotes run() && {
        for (std::uint32_t space = 0; space < track_.space_count; ++space) {
            const std::vector<SpaceNote> notes = notes_of(space);
            if (notes.empty()) continue;
            if (all_fit(notes)) {
                move_along_strings(space, notes);
            } else {
                refinger_space(space, notes);
            }
        }
        return std::move(out_);
    }

private:
    std::vector<SpaceNote> notes_of(std::uint32_t space) const {
        const auto bytes = space_bytes(track_, space);
        std::vector<SpaceNote> notes;
        for (std::uint8_t s = 0; s < strings_; ++s) {
            // Cells below kCellFret count as no note, so they get neither a move nor a clearing
            // edit.
            if (bytes[s] < kCellFret) continue;
            notes.push_back(SpaceNote{s, static_cast<std::uint8_t>(bytes[s] - kCellFret), bytes[kTechniqueOffset + s]});
        }
        return notes;
    }

    std::int64_t new_fret(const SpaceNote& note) const { return std::int64_t{note.fret} + semitones_; }

    bool all_fit(const std::vector<SpaceNote>& notes) const {
        return std::all_of(notes.begin(), notes.end(), [&](const SpaceNote& n) {
            // One misfit decides for the whole space: fret 2 shifted by -3 gives -1, and the other
            // notes are refingered along with it.
            const std::int64_t f = new_fret(n);
            return f >= 0 && f <= highest_fret_;
        });
    }

    void move_along_strings(std::uint32_t space, const std::vector<SpaceNote>& notes) {
        std::vector<std::int64_t> frets;
        for (const SpaceNote& note : notes) {
            // The cast loses nothing, because all_fit has bounded the fret by 0 and a highest fret
            // that came in as 8 bits.
            const auto fret = static_cast<std::uint8_t>(new_fret(note));
            out_.edits.push_back(set_note(index_, space, note.string, NoteValue::Fret{fret}));
            frets.push_back(fret);
        }
        out_.moved += notes.size();
        // A space of open strings alone has no median, and the earlier hand position stands.
        if (auto median = median_stopped(frets)) hand_ = median;
    }

    void refinger_space(std::uint32_t space, const std::vector<SpaceNote>& notes) {
        std::vector<MovedNote> list;
        for (const SpaceNote& note : notes) {
            list.push_back(MovedNote{std::int64_t{note.fret} + fretboard_.open_pitches[note.string] + semitones_,
                                     note.letter});
        }
        std::sort(list.begin(), list.end());

        const std::int64_t first_open = fretboard_.open_pitches.front();
        // Counts on the strings running from lowest to highest. Open pitches from 40 to 64 with 24
        // frets give a range of 40 to 88.
        const std::int64_t top = std::int64_t{fretboard_.open_pitches.back()} + highest_fret_;
        std::optional<FretShape> shape;
        while (!list.empty()) {
            const std::int64_t lowest = list.front().pitch;
            const std::int64_t highest = list.back().pitch;
            // The last test keeps the narrowing to 16 bits below from wrapping a high pitch.
            if (lowest >= first_open && highest <= top && highest <= std::numeric_limits<std::int16_t>::max()) {
                std::vector<std::int16_t> pitches;
                for (const MovedNote& n : list) pitches.push_back(static_cast<std::int16_t>(n.pitch));
                shape = refinger_notes(fretboard_, pitches, hand_, options_);
                if (shape) break;
            }
            // Drop the note furthest outside the range, or the lowest when all lie inside it.
            const std::int64_t top_excess = highest - top;
            const std::int64_t bottom_shortfall = first_open - lowest;
            // Against 40 to 88, pitches 35 and 90 are 5 short and 2 over, so 35 goes; on a tie the
            // highest goes. Each pass removes one note, so the loop ends, at worst with an empty
            // list and no shape.
            if (highest <= top || top_excess < bottom_shortfall) {
                list.erase(list.begin());
            } else {
                list.pop_back();
            }
            ++out_.dropped;
        }

        // The clearing edits come before the new frets in the list, since a new position may use a
        // string that held an old note. Without a shape they are all the space gets.
        for (const SpaceNote& note : notes) out_.edits.push_back(set_note(index_, space, note.string, NoteValue::Empty{}));
        if (!shape) return;

        // Brings the positions into the pitch order of the list, so that one index can walk the
        // list alongside them.
        std::stable_sort(shape->begin(), shape->end(), [&](const FretPosition& a, const FretPosition& b) {
            return sounding(a) < sounding(b);
        });
        // Each position holds one distinct pitch of the list; notes in unison share it, and the
        // position takes the first letter among them. The notes merged away are counted dropped.
        std::size_t next = 0;
        std::vector<std::int64_t> frets;
        for (const FretPosition& position : *shape) {
            const std::int64_t pitch = sounding(position);
            std::uint8_t letter = 0;
            // Pitches 52, 52 and 57 with a letter on the second 52 give two positions. The first
            // consumes both 52s and takes that letter, and 3 - 2 = 1 note counts as dropped.
            while (next < list.size() && list[next].pitch == pitch) {
                if (letter == 0) letter = list[next].letter;
                ++next;
            }
            out_.edits.push_back(set_note(index_, space, position.string, NoteValue::Fret{position.fret}));
            if (letter != 0) out_.edits.push_back(Edit::SetTechnique{index_, space, position.string, letter});
            frets.push_back(position.fret);
        }
        out_.refingered += shape->size();
        out_.dropped += list.size() - shape->size();
        if (auto median = median_stopped(frets)) hand_ = median;
    }

    std::int64_t sounding(const FretPosition& p) const {
        return std::int64_t{fretboard_.open_pitches[p.string]} + p.fret;
    }

    const SongTrack& track_;
    std::uint64_t index_;
    std::int64_t semitones_;
    std::int64_t highest_fret_;
    std::uint8_t strings_ = 0;
    Fretboard fretboard_;
    FingeringOptions options_;
    // Unset until some space yields a fret above 0.
    std::optional<float> hand_;
    TransposedNotes out_;
};

}  // namespace

TransposedNotes transpose_song_notes(const SongTrack& track, std::uint64_t track_index, std::int32_t semitones,
                                     std::uint8_t highest_fret) {
    // Drum tracks and a zero shift give an empty result with no edits.
    if (is_drum_track(track) || semitones == 0) return {};
    return TrackTransposer(track, track_index, semitones, highest_fret).run();
}

}  // namespace ortle::core
