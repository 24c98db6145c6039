// The per-bar voice data of a Guitar Pro 5 file: beats, beat effects, mix table changes, notes
// and note effects. Only note onsets with their string, fret, pitch, velocity, one technique
// letter and the legato and slide flags are kept, and chord names; the rest is read past.

#include <algorithm>
#include <cmath>

#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/gp/gp5.hpp"
#include "ortle/core/song/limits.hpp"

namespace ortle::core {
namespace {

using base::fail;
using base::Result;

// Technique letters are kept as character codes, and 0 means no technique. read_note relies on
// that 0 when it decides whether vibrato may fill the slot.
constexpr std::uint8_t kGhost = '(';
constexpr std::uint8_t kTap = 't';
constexpr std::uint8_t kVibrato = '~';
constexpr std::uint8_t kBend = 'b';
constexpr std::uint8_t kBendRelease = 'r';
constexpr std::uint8_t kNaturalHarmonic = '<';

// Velocities of the eight dynamic levels (ppp to fff); an accent adds 20, up to 127.
constexpr std::uint8_t kDynamicVelocity[8] = {15, 31, 47, 63, 79, 95, 111, 127};
// Index into kDynamicVelocity, so 95. A note at this level without an accent leaves has_velocity
// unset.
constexpr int kDefaultDynamic = 5;

// Where the bar data of one track goes.
struct TrackTarget {
    // Chords store the track by this index, while notes go straight into the referenced track. The
    // reference points into the caller's vector, which must not be resized while a target is in
    // use.
    std::size_t index;
    GpTrack& track;
};

// Length in ticks, with a quarter note (duration 0) at 960. The clamp keeps the base between 3840
// (-2) and 15 (6) whatever the byte holds. A dotted eighth is 480 + 240 = 720; a triplet eighth is
// 480 * 2 / 3 = 320. Tuplet numbers outside the tested ranges leave the length unscaled.
double beat_length(std::int8_t duration_byte, bool dotted, std::int32_t tuplet) {
    const int d = std::clamp<int>(duration_byte, -2, 6);
    const double base = 3840.0 / std::ldexp(1.0, d + 2);
    const double dot = dotted ? base / 2 : 0.0;
    double factor = 1.0;
    if (tuplet == 3) {
        factor = 2.0 / 3.0;
    } else if (tuplet >= 5 && tuplet <= 7) {
        // Five to seven notes take the time of four: a sixteenth in a quintuplet lasts 240 * 4 / 5
        // = 192 ticks.
        factor = 4.0 / tuplet;
    } else if (tuplet >= 9 && tuplet <= 13) {
        factor = 8.0 / tuplet;
    }
    return (base + dot) * factor;
}

// Reads the beat effects and returns the beat's technique letter.
Result<std::uint8_t> read_beat_effects(Gp5Cursor& cursor) {
    // Both flag bytes come before the optional fields they announce, and those fields alternate
    // between the two bytes' flags. The order of the tests below is therefore the order in the
    // file and can't be regrouped by flag byte.
    ORTLE_TAKE(e1, cursor.read_byte());
    ORTLE_TAKE(e2, cursor.read_byte());
    std::uint8_t tap = 0;
    if (e1 & 0x20) {
        ORTLE_TAKE(v, cursor.read_byte());
        tap = v;
    }
    if (e2 & 0x04) ORTLE_TRY(cursor.read_bend());
    if (e1 & 0x40) ORTLE_TRY(cursor.skip(2));
    if (e2 & 0x02) ORTLE_TRY(cursor.skip(1));
    // The letter is chosen only after every optional field has been consumed, since an earlier
    // return would leave the cursor inside the effects. Vibrato wins over a tap.
    if (e1 & 0x02) return kVibrato;
    if (tap == 1) return kTap;
    return std::uint8_t{0};
}

Result<void> read_chord_diagram(Gp5Cursor& cursor, const TrackTarget& target, double tick,
                                std::vector<ScoreChord>& chords, Gp5Counters& counters) {
    ORTLE_TRY(cursor.skip(kGp5ChordHeadSize));
    ORTLE_TAKE(name, cursor.read_fixed_text(kGp5ChordNameSize));
    ORTLE_TRY(cursor.skip(kGp5ChordTailSize));
    ++counters.chord_diagrams;
    // A diagram with a blank name is still counted, but adds no chord symbol.
    if (base::is_blank(name)) return {};
    if (chords.size() >= kGuitarProMaxChords) return fail(over_song_limit("chord symbols", kGuitarProMaxChords));
    chords.push_back(ScoreChord{target.index, tick, std::move(name)});
    return {};
}

// Reads one note on string index j (0 = highest string) and keeps it unless it is a tie or lies
// past the track's strings.
Result<void> read_note(Gp5Cursor& cursor, const TrackTarget& target, std::size_t j, double tick,
                       std::uint8_t beat_technique, Gp5Counters& counters) {
    ORTLE_TAKE(flags, cursor.read_byte());
    // Without flag 0x20 there is neither a type nor a fret byte, and the note counts as an
    // ordinary one at fret 0. Further down, 2 marks a tie and 3 a dead note.
    std::uint8_t type = 1;
    if (flags & 0x20) {
        ORTLE_TAKE(t, cursor.read_byte());
        type = t;
    }
    int dynamic = kDefaultDynamic;
    if (flags & 0x10) {
        ORTLE_TAKE(v, cursor.read_byte());
        // The stored level starts at 1: a byte of 6 gives index 5, and 0 is taken as index 0. A
        // byte above 8 would point past the table, so the default stays.
        const int level = v == 0 ? 0 : v - 1;
        if (level <= 7) dynamic = level;
    }
    std::int32_t fret = 0;
    // The same flag is tested a second time because the dynamic byte sits between the type and the
    // fret. The fret byte is signed, and negative values become 0.
    if (flags & 0x20) {
        ORTLE_TAKE(f, cursor.read_byte());
        fret = std::max(0, static_cast<int>(static_cast<std::int8_t>(f)));
    }
    if (flags & 0x80) ORTLE_TRY(cursor.skip(2));
    if (flags & 0x01) ORTLE_TRY(cursor.skip(8));
    ORTLE_TRY(cursor.skip(1));

    // Later effects overwrite this choice: a bend replaces the ghost or beat letter, and a natural
    // harmonic replaces the bend. Vibrato only fills an empty slot.
    std::uint8_t technique = (flags & 0x04) ? kGhost : beat_technique;
    bool legato = false;
    bool slide = false;
    if (flags & 0x08) {
        ORTLE_TAKE(g1, cursor.read_byte());
        ORTLE_TAKE(g2, cursor.read_byte());
        if (g1 & 0x01) {
            ORTLE_TAKE(bend, cursor.read_bend());
            technique = (bend.type == 3 || bend.type == 5) ? kBendRelease : kBend;
        }
        if (g1 & 0x10) {
            ORTLE_TRY(cursor.skip(5));
            ++counters.grace_notes;
        }
        if (g2 & 0x04) ORTLE_TRY(cursor.skip(1));
        if (g2 & 0x08) {
            ORTLE_TAKE(w, cursor.read_byte());
            slide = (w & 0x03) != 0;
        }
        if (g2 & 0x10) {
            ORTLE_TAKE(h, cursor.read_byte());
            if (h == 1) technique = kNaturalHarmonic;
            if (h == 2) ORTLE_TRY(cursor.skip(3));
            if (h == 3) ORTLE_TRY(cursor.skip(1));
        }
        if (g2 & 0x20) ORTLE_TRY(cursor.skip(2));
        legato = (g1 & 0x02) != 0;
        if ((g2 & 0x40) && technique == 0) technique = kVibrato;
    }

    GpTrack& track = target.track;
    const std::size_t string_count = std::max<std::size_t>(track.tuning.size(), 1);
    // This test waits until all the note's fields are read, because the next note starts right
    // after them. An empty tuning counts as one string, so string index 0 still passes.
    if (type == 2 || j >= string_count) return {};

    GpNote note;
    note.tick = tick;
    const bool accent = (flags & 0x40) != 0;
    if (accent || dynamic != kDefaultDynamic) {
        note.has_velocity = true;
        // The sum is made as an int and capped before narrowing: level 6 with an accent is 111 +
        // 20 = 131, stored as 127.
        note.velocity = static_cast<std::uint8_t>(std::min(127, kDynamicVelocity[dynamic] + (accent ? 20 : 0)));
    }
    if (track.drums) {
        // On a drum track the fret number is itself the pitch, and the string, fret and technique
        // fields keep their defaults.
        note.pitch = static_cast<std::int16_t>(fret);
    } else {
        note.string = static_cast<std::uint32_t>(j + 1);
        note.fret = fret;
        // j is below the tuning's length here, which is at least 1 for every non-empty tuning;
        // an empty tuning has no strings to hold the note.
        if (track.tuning.empty()) return {};
        // The tuning lists the lowest string first while j counts from the highest, hence the
        // reversed index. With six strings ending in 64, j = 0 reads entry 5, and fret 3 gives 67.
        note.pitch = static_cast<std::int16_t>(track.tuning[track.tuning.size() - 1 - j] + fret);
        note.dead = type == 3;
        note.legato = legato;
        note.slide = slide;
        note.technique = technique;
    }
    if (++counters.notes > kMaxSongNotes) return fail(over_song_limit("notes", kMaxSongNotes));
    // A sixteenth is 240 ticks; a note further than 0.05 of one from the grid (a tuplet's) is moved.
    const double spaces = tick / 240.0;
    // A triplet eighth at tick 320 is 1.33 spaces, 0.33 away from the nearest whole one, and is
    // counted.
    if (std::abs(spaces - std::round(spaces)) > 0.05) ++counters.off_grid;
    track.notes.push_back(std::move(note));
    return {};
}

// Reads one beat starting at `tick` and returns its length in ticks.
Result<double> read_beat(Gp5Cursor& cursor, bool is_510, const TrackTarget& target, double tick,
                         std::vector<ScoreChord>& chords, Gp5Counters& counters) {
    ORTLE_TAKE(flags, cursor.read_byte());
    if (flags & 0x40) ORTLE_TRY(cursor.skip(1));
    ORTLE_TAKE(duration, cursor.read_byte());
    std::int32_t tuplet = 0;
    if (flags & 0x20) {
        ORTLE_TAKE(n, cursor.read_int());
        tuplet = n;
    }
    if (flags & 0x02) ORTLE_TRY(read_chord_diagram(cursor, target, tick, chords, counters));
    if (flags & 0x04) ORTLE_TRY(cursor.read_int_byte_text());
    std::uint8_t beat_technique = 0;
    if (flags & 0x08) {
        ORTLE_TAKE(t, read_beat_effects(cursor));
        beat_technique = t;
    }
    if (flags & 0x10) ORTLE_TRY(skip_mix_table_change(cursor, is_510));
    ORTLE_TAKE(mask, cursor.read_byte());
    // Bit 0x40 is the highest string and 0x01 the seventh. Each set bit has a note in the file, so
    // read_note runs even for strings the track lacks.
    for (std::size_t j = 0; j < 7; ++j) {
        if (mask & (0x40 >> j)) ORTLE_TRY(read_note(cursor, target, j, tick, beat_technique, counters));
    }
    ORTLE_TAKE(more, cursor.read_short());
    if (more & 0x0800) ORTLE_TRY(cursor.skip(1));
    // The duration byte is signed: 0xFE is -2, a whole note.
    return beat_length(static_cast<std::int8_t>(duration), (flags & 0x01) != 0, tuplet);
}

Result<void> read_voice(Gp5Cursor& cursor, bool is_510, const TrackTarget& target, double start,
                        std::vector<ScoreChord>& chords, Gp5Counters& counters) {
    ORTLE_TAKE(count, cursor.read_int());
    // The unsigned comparison also refuses negative counts, as -1 becomes 4294967295.
    if (static_cast<std::uint32_t>(count) > static_cast<std::uint32_t>(kGp5MaxBeats)) {
        return fail(base::fill("A bar at byte {} has {} beats; the file may be damaged.", cursor.position(), count));
    }
    double tick = start;
    for (std::int32_t i = 0; i < count; ++i) {
        ORTLE_TAKE(length, read_beat(cursor, is_510, target, tick, chords, counters));
        tick += length;
    }
    return {};
}

}  // namespace

Result<void> skip_mix_table_change(Gp5Cursor& cursor, bool is_510) {
    ORTLE_TRY(cursor.skip(1));
    ORTLE_TRY(cursor.skip(16));
    std::int8_t values[6];
    // A value that isn't negative announces one more byte, but those bytes only come after the
    // text and the tempo, so all six values are held until then.
    for (auto& value : values) {
        ORTLE_TAKE(v, cursor.read_byte());
        value = static_cast<std::int8_t>(v);
    }
    ORTLE_TRY(cursor.read_int_byte_text());
    ORTLE_TAKE(tempo, cursor.read_int());
    for (const auto value : values) {
        if (value >= 0) ORTLE_TRY(cursor.skip(1));
    }
    if (tempo >= 0) ORTLE_TRY(cursor.skip(is_510 ? 2 : 1));
    ORTLE_TRY(cursor.skip(1));
    ORTLE_TRY(cursor.skip(1));
    if (is_510) {
        ORTLE_TRY(cursor.read_int_byte_text());
        ORTLE_TRY(cursor.read_int_byte_text());
    }
    return {};
}

// The file is ordered by bar, then by track, with two voices for each pair. The tracks and bars
// must already be filled in from earlier in the file, as nothing here says which bar or track
// comes next.
Result<void> read_gp5_bar_data(Gp5Cursor& cursor, bool is_510, const std::vector<GpBar>& bars,
                               std::vector<GpTrack>& tracks, std::vector<ScoreChord>& chords,
                               Gp5Counters& counters) {
    for (const GpBar& bar : bars) {
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            const TrackTarget target{k, tracks[k]};
            ORTLE_TRY(read_voice(cursor, is_510, target, bar.start, chords, counters));
            // The second voice starts at the bar's start again and adds to the same track, so a
            // track's notes aren't necessarily in tick order.
            ORTLE_TRY(read_voice(cursor, is_510, target, bar.start, chords, counters));
            // The byte after each pair of voices may be absent at the very end of the file, which
            // is not an error.
            if (cursor.remaining() > 0) ORTLE_TRY(cursor.skip(1));
        }
    }
    return {};
}

}  // namespace ortle::core
