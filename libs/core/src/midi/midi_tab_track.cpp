/*
 * Writes one tab part into the edit session as a drum, bass or guitar track. The instrument is
 * picked from the part's channel, program and keys, then the track is added and given its
 * properties, and the notes are placed space by space, by lane for drums and by fingering for the
 * rest. Velocities are set last, for notes that differ from the track's volume. Notes that find no
 * place are counted and reported in one warning.
 */
#include "ortle/core/midi/midi_import.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/fingering/fingering.hpp"
#include "ortle/core/import/instrument_choice.hpp"

#include <algorithm>
#include <map>

namespace ortle::core {
namespace {

// Stands in as the lowest key of a part without onsets, where there is no smallest element to
// read.
constexpr int kLowestWithoutNotes = 40;

// Keeps values within 1 to 127, which also makes them valid indexes into the counts below: 0
// becomes 1 and 200 becomes 127.
std::uint8_t clamped_velocity(std::uint8_t velocity) { return std::clamp<std::uint8_t>(velocity, 1, 127); }

// The velocity heard most often (the highest among equally frequent ones).
std::uint8_t track_velocity(std::span<const PartOnset> onsets) {
    std::array<std::size_t, 128> counts{};
    for (const PartOnset& onset : onsets) ++counts[clamped_velocity(onset.velocity)];
    std::uint8_t best = 1;
    for (std::uint8_t v = 1; v <= 127; ++v) {
        // The "or equal" lets a later, higher velocity win a tie: three notes each at 64 and 90
        // give 90. Without onsets every count ties at zero and the result is 127.
        if (counts[v] >= counts[best]) best = v;
    }
    return best;
}

// The part's instrument: kind, tuning (or lanes, lowest first) and the remark on a lowered tuning.
struct PartInstrument {
    InstrumentKind kind;
    std::uint8_t strings = 0;
    std::vector<std::int16_t> tuning;
    std::optional<std::string> remark;
};

// For drums the tuning holds the key of each lane, so a lane and a fret give a key just as a
// string and a fret do. Other parts get a standard instrument chosen from the program and the
// lowest key.
PartInstrument part_instrument(const ChannelPart& part) {
    PartInstrument out;
    if (part.channel == kMidiPercussionChannel) {
        std::vector<std::int16_t> keys;
        keys.reserve(part.onsets.size());
        for (const PartOnset& onset : part.onsets) keys.push_back(onset.key);
        const DrumLanes lanes = drum_lanes_for_part(keys);
        out.kind = InstrumentKind::Drums{};
        out.strings = static_cast<std::uint8_t>(kDrumLanes);
        out.tuning.assign(lanes.begin(), lanes.end());
        return out;
    }
    const bool bass = part.program >= 32 && part.program <= 39;
    int lowest = kLowestWithoutNotes;
    if (!part.onsets.empty()) {
        lowest = std::min_element(part.onsets.begin(), part.onsets.end(), [](const PartOnset& a, const PartOnset& b) {
                     return a.key < b.key;
                 })->key;
    }
    StandardInstrument standard = standard_instrument_for_range(bass, lowest);
    out.strings = standard.string_count;
    out.tuning = std::move(standard.tuning);
    out.remark = std::move(standard.remark);
    // The kind follows what the chosen standard instrument says, not the bass flag worked out from
    // the program.
    out.kind = standard.bass ? InstrumentKind{InstrumentKind::Bass{out.strings}}
                             : InstrumentKind{InstrumentKind::Guitar{out.strings}};
    return out;
}

}  // namespace

base::Result<MidiTabTrack> add_midi_tab_track(EditSession& session, std::size_t index, const ChannelPart& part) {
    const bool drums = part.channel == kMidiPercussionChannel;
    const PartInstrument instrument = part_instrument(part);

    // The new track is added before the old guitar is deleted, so the session isn't left without a
    // track in between. After the deletion the new track has index 0.
    if (auto r = apply_import_edit(session, Edit::AddTrack{instrument.kind, std::nullopt}); !r) return base::fail(r.error());
    // The new song's own guitar goes, so that song track i is tab part i.
    if (index == 0) {
        if (auto r = apply_import_edit(session, Edit::DeleteTrack{0}); !r) return base::fail(r.error());
    }

    // The commonest velocity becomes the track's volume, so that as few notes as possible need a
    // velocity of their own.
    const std::uint8_t volume = track_velocity(part.onsets);
    std::map<std::pair<std::uint64_t, std::uint8_t>, std::uint8_t> note_velocity;  // (space, key)
    for (const PartOnset& onset : part.onsets) {
        // Several onsets may have been moved to the same space with the same key; the loudest
        // counts, so 60 and 90 give 90. A new entry starts at 0, below any clamped velocity.
        std::uint8_t& v = note_velocity[{onset.space, onset.key}];
        v = std::max(v, clamped_velocity(onset.velocity));
    }

    Edit::SetTrackProps props;
    props.track = index;
    props.props.tuning = instrument.tuning;
    if (!drums) props.props.program = part.program;
    props.props.volume = volume;
    props.props.instrument_kind = instrument.kind;
    ORTLE_TRY(apply_import_edit(session, props));

    MidiTabTrack out;
    out.name = part.name.empty() ? base::fill("Track {}", index + 1) : part.name;
    if (instrument.remark) out.warnings.push_back(base::fill("{}: {}.", out.name, *instrument.remark));

    // Each space's keys once, in the order they first sound.
    std::map<std::uint64_t, std::vector<std::uint8_t>> spaces;
    for (const PartOnset& onset : part.onsets) {
        std::vector<std::uint8_t>& keys = spaces[onset.space];
        if (std::find(keys.begin(), keys.end(), onset.key) == keys.end()) keys.push_back(onset.key);
    }

    std::uint64_t left_out = 0;
    std::map<std::uint8_t, std::vector<std::pair<std::uint64_t, std::uint64_t>>> other_velocities;
    // Writes one note and remembers its string under its velocity if that differs from the volume.
    // The key must be the sounding one, since velocities are looked up by key, not by string and
    // fret.
    const auto place = [&](std::uint64_t space, std::size_t string, std::uint8_t fret, int key) -> base::Result<void> {
        if (auto r = apply_import_edit(session, Edit::SetNote{index, space, string, NoteValue::Fret{fret}}); !r) return r;
        const auto found = note_velocity.find({space, static_cast<std::uint8_t>(key)});
        if (found != note_velocity.end() && found->second != volume) {
            other_velocities[found->second].emplace_back(space, string);
        }
        return {};
    };

    if (drums) {
        for (const auto& [space, keys] : spaces) {
            // A lane holds one note per space. Keys are served in the order they first sounded.
            std::array<bool, kDrumLanes> used{};
            for (const std::uint8_t key : keys) {
                const auto own = std::find(instrument.tuning.begin(), instrument.tuning.end(), key);
                std::optional<std::size_t> lane;
                if (own != instrument.tuning.end()) {
                    const auto l = static_cast<std::size_t>(own - instrument.tuning.begin());
                    // A key with a lane of its own doesn't move to another: if an earlier key has
                    // taken that lane, it is left out.
                    if (!used[l]) lane = l;
                } else {
                    lane = pick_drum_lane(instrument.tuning, used, key);
                }
                if (!lane) {
                    ++left_out;
                    continue;
                }
                used[*lane] = true;
                // The distance above the lane's key: key 40 on a lane of key 38 is fret 2, and a
                // key on its own lane is fret 0.
                const auto fret = static_cast<std::uint8_t>(key - instrument.tuning[*lane]);
                ORTLE_TRY(place(space, *lane, fret, key));
            }
        }
    } else {
        const Fretboard board = track_fingering_options(instrument.kind, instrument.strings, instrument.tuning);
        const FingeringOptions settings = import_fingering_settings();
        // Parallel lists: places[k] is the space of the pitches in sets[k]. Both get an entry for
        // every space, even where no fingering is found later.
        std::vector<std::uint64_t> places;
        std::vector<std::vector<std::int16_t>> sets;
        places.reserve(spaces.size());
        sets.reserve(spaces.size());
        for (const auto& [space, keys] : spaces) {
            std::vector<std::int16_t> pitches(keys.begin(), keys.end());
            std::sort(pitches.begin(), pitches.end());
            // Drops the lowest pitch until the rest can be fingered, so the top of the chord
            // survives: 40, 45, 50 becomes 45, 50. A single pitch isn't tested here; if it can't
            // be played, it is counted after choose_fingering.
            while (pitches.size() >= 2 && fingering_candidates(board, pitches, settings).empty()) {
                pitches.erase(pitches.begin());
                ++left_out;
            }
            places.push_back(space);
            sets.push_back(std::move(pitches));
        }
        const std::vector<std::optional<FretShape>> shapes = choose_fingering(board, sets, settings);
        for (std::size_t k = 0; k < sets.size(); ++k) {
            if (k >= shapes.size() || !shapes[k]) {
                left_out += sets[k].size();
                continue;
            }
            for (const FretPosition& position : *shapes[k]) {
                // Turns the position back into a key, open string plus fret, for the velocity
                // lookup: 40 with fret 3 is 43.
                const int key = instrument.tuning.at(position.string) + position.fret;
                ORTLE_TRY(place(places[k], position.string, position.fret, key));
            }
        }
    }

    // One edit for each differing velocity, run after all notes are in place because it addresses
    // them by space and string.
    for (auto& [velocity, notes] : other_velocities) {
        Edit::SetVelocity edit;
        edit.track = index;
        edit.notes = std::move(notes);
        edit.change = VelocityChange::Set{velocity};
        ORTLE_TRY(apply_import_edit(session, edit));
    }
    if (left_out > 0) {
        out.warnings.push_back(
            base::fill("{}: {} note(s) couldn't be placed on the instrument and were left out.", out.name, left_out));
    }
    return out;
}

}  // namespace ortle::core
