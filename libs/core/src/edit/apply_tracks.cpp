// Edits of the track list, track properties, the song's info texts and its tempo.

#include "edit/edit_support.hpp"
#include "edit/structure_edits.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/base/utf8.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/tuning.hpp"

#include <algorithm>
#include <limits>

namespace ortle::core::detail {
namespace {

constexpr std::size_t kMaxTracks = 255;
// The song file stores each info text with a 16-bit length, one byte per character.
constexpr std::size_t kMaxSongTextChars = 65535;

// The string count an instrument kind asks for: its own count for guitars and basses.
std::uint64_t requested_strings(const InstrumentKind& kind) {
    // The count comes back uncapped, so callers compare it with kMaxStrings before they use it.
    if (const auto* guitar = std::get_if<InstrumentKind::Guitar>(&kind.value)) return guitar->strings;
    if (const auto* bass = std::get_if<InstrumentKind::Bass>(&kind.value)) return bass->strings;
    if (std::holds_alternative<InstrumentKind::Banjo>(kind.value)) return 5;
    return 6;
}

// Tells the kinds whose count comes from the edit itself. The fixed counts of 5 and 6 need no
// limit check.
bool counts_strings(const InstrumentKind& kind) {
    return std::holds_alternative<InstrumentKind::Guitar>(kind.value) ||
           std::holds_alternative<InstrumentKind::Bass>(kind.value);
}

// The offset is relative to the standard pitch of the same string: a key two semitones below it
// gives -2. The string must be a valid index into kStandardPitches, which apply_keys ensures
// through the size of the tuning array.
std::int8_t tuning_offset(std::size_t string, std::int64_t key) {
    return static_cast<std::int8_t>(std::clamp<std::int64_t>(key - kStandardPitches[string], -128, 127));
}

// Sets the tuning offsets of the given keys, lowest string first; later offsets keep their value.
template <class Keys>
void apply_keys(SongTrack& track, const Keys& keys) {
    for (std::size_t i = 0; i < keys.size() && i < track.tuning.size(); ++i) track.tuning[i] = tuning_offset(i, keys[i]);
}

// Gives the track a new instrument kind of t strings: clears what lay on the strings that no
// longer exist, sets the string count, the drum flag and, unless a tuning follows, the kind's
// default tuning.
void apply_instrument_kind(SongTrack& track, const InstrumentKind& kind, std::uint8_t t, bool tuning_given) {
    // Index t is the first string to go. With t = 6 and kMaxStrings = 8, strings 6 and 7 lose
    // their note and technique bytes in each space; a kind with kMaxStrings strings clears
    // nothing.
    for (std::size_t space = 0; space < track.space_count; ++space) {
        std::uint8_t* record = track.notes.data() + space * kSpaceBytes;
        for (std::size_t string = t; string < kMaxStrings; ++string) {
            record[string] = 0;
            record[kTechniqueOffset + string] = 0;
        }
    }
    // Velocities are kept apart from the note records, so entries for removed strings have to be
    // dropped here as well.
    std::erase_if(track.velocities, [t](const auto& entry) { return entry.first.string >= t; });
    track.strings = t;
    track.drums = std::holds_alternative<InstrumentKind::Drums>(kind.value);
    // The old offsets stay for now, because set_track_props writes the given keys over them next.
    if (tuning_given) return;
    // Zero offsets mean standard pitches, which is what a kind without presets keeps.
    track.tuning.fill(0);
    const auto presets = tuning_presets(kind);
    if (!presets.empty()) apply_keys(track, presets.front().pitches);
}

// Checks that a text holds only characters the song file can store (U+0000 to U+00FF) and
// not more of them than it can count.
base::Result<void> check_song_text(const std::string& text) {
    // Characters are counted rather than bytes: an é takes two bytes in UTF-8 but counts once.
    // Malformed UTF-8 is refused with the same sentence as a character above U+00FF.
    std::size_t chars = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto decoded = base::decode_utf8_at(text, at);
        if (!decoded || decoded->scalar > 0xFF) return base::fail("Kelvane files store Western European characters only.");
        at += decoded->length;
        ++chars;
    }
    if (chars > kMaxSongTextChars)
        return base::fail(base::fill("A song text holds at most {} characters.", kMaxSongTextChars));
    return {};
}

}  // namespace

base::Result<void> add_track(Song& song, const Edit::AddTrack& e) {
    if (song.tracks.size() >= kMaxTracks) return base::fail("A song holds at most 255 tracks.");
    if (counts_strings(e.kind) && requested_strings(e.kind) > kMaxStrings)
        return base::fail("Kelvane files hold up to 8 strings per track.");
    // The new track is made as long as the song.
    const std::uint32_t length = song_space_count(song);
    if (length > kMaxTrackSpaces) return base::fail(track_too_long_sentence());
    SongTrack track = new_track(e.kind, length);
    std::size_t at = song.tracks.size();
    // Without a valid track to follow, the new one goes to the end. In a list of 3, after = 0
    // inserts at 1 and after = 5 appends at 3. Comparing before adding 1 also keeps the largest
    // value from wrapping.
    if (e.after && *e.after < song.tracks.size()) at = static_cast<std::size_t>(*e.after) + 1;
    song.tracks.insert(song.tracks.begin() + static_cast<std::ptrdiff_t>(at), std::move(track));
    return {};
}

base::Result<void> delete_track(Song& song, const Edit::DeleteTrack& e) {
    ORTLE_TRY(track_for_edit(song.tracks, e.track));
    if (song.tracks.size() == 1) return base::fail("A song needs at least one track.");
    song.tracks.erase(song.tracks.begin() + static_cast<std::ptrdiff_t>(e.track));
    return {};
}

// The target is an index into the list as it stands once the track has been taken out. Moving A in
// A, B, C, D from 0 to 2 gives B, C, A, D, and a target of 9 is lowered to 3, the end. The inverse
// of MoveTrack repeats this cap.
base::Result<void> move_track(Song& song, const Edit::MoveTrack& e) {
    ORTLE_TRY(track_for_edit(song.tracks, e.from));
    SongTrack track = std::move(song.tracks[e.from]);
    song.tracks.erase(song.tracks.begin() + static_cast<std::ptrdiff_t>(e.from));
    const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(e.to, song.tracks.size()));
    song.tracks.insert(song.tracks.begin() + static_cast<std::ptrdiff_t>(to), std::move(track));
    return {};
}

// Changes only the properties that are present. The instrument kind goes first, because the tuning
// is then checked against the new string count.
base::Result<void> set_track_props(Song& song, const Edit::SetTrackProps& e) {
    ORTLE_TAKE(found, track_for_edit(song.tracks, e.track));
    SongTrack& track = *found;
    const TrackProps& props = e.props;

    if (props.instrument_kind) {
        // The count is compared in 64 bits before it is cast to one byte, as 264 would otherwise
        // become 8.
        const std::uint64_t strings = requested_strings(*props.instrument_kind);
        if (counts_strings(*props.instrument_kind) && strings > kMaxStrings)
            return base::fail(
                "Kelvane files hold up to 8 strings per track; 9-string tracks need the Tunvale project format.");
        apply_instrument_kind(track, *props.instrument_kind, static_cast<std::uint8_t>(strings),
                              props.tuning.has_value());
    }
    if (props.tuning) {
        const auto& keys = *props.tuning;
        const bool fits = keys.size() == track.strings &&
                          std::all_of(keys.begin(), keys.end(), [](std::int16_t key) { return key >= 0 && key <= 127; });
        if (!fits) return base::fail("Give one MIDI key (0–127) per string, low string first.");
        apply_keys(track, keys);
    }
    // The low seven bits hold the program and the top bit the ring flag, so each of the two
    // properties keeps the other's bits. Program 30 set on byte 0x99 gives 0x80 | 0x1e = 0x9e.
    if (props.program) track.program = static_cast<std::uint8_t>((track.program & 0x80) | (*props.program & 0x7f));
    // The flag is stored inverted: a set top bit means that the track does not let notes ring.
    if (props.lets_ring) track.program = static_cast<std::uint8_t>((track.program & 0x7f) | (*props.lets_ring ? 0 : 0x80));
    // From here on, values out of range are brought to the nearest limit instead of being refused.
    const auto cap127 = [](std::uint8_t value) { return std::min<std::uint8_t>(value, 127); };
    if (props.bank) track.bank = cap127(*props.bank);
    if (props.volume) track.volume = cap127(*props.volume);
    if (props.pan) track.pan = cap127(*props.pan);
    if (props.reverb) track.reverb = cap127(*props.reverb);
    if (props.chorus) track.chorus = cap127(*props.chorus);
    if (props.modulation) track.modulation = cap127(*props.modulation);
    if (props.pitch_bend) track.pitch_bend = std::clamp<std::int16_t>(*props.pitch_bend, -2400, 2400);
    if (props.transpose) track.transpose = std::clamp<std::int8_t>(*props.transpose, -48, 48);
    // Any negative channel is stored as 255; others are capped at 15.
    if (props.midi_channel)
        track.midi_channel = *props.midi_channel < 0 ? 255 : std::min<std::uint8_t>(std::uint8_t(*props.midi_channel), 15);
    if (props.highest_fret) track.highest_fret = *props.highest_fret == 0 ? 1 : std::min<std::uint8_t>(*props.highest_fret, 99);
    if (props.display_midi_numbers) track.display_midi_numbers = *props.display_midi_numbers;
    if (props.top_text) track.top_text = *props.top_text;
    if (props.bottom_text) track.bottom_text = *props.bottom_text;
    return {};
}

base::Result<void> set_song_info(Song& song, const Edit::SetSongInfo& e) {
    // Pairs each optional text with the song member it replaces, so that one loop checks and
    // stores them. An absent text leaves its member alone, while a given but empty one passes the
    // check and clears it.
    const std::pair<const std::optional<std::string>*, std::string*> texts[] = {
        {&e.info.title, &song.title},
        {&e.info.artist, &song.artist},
        {&e.info.album, &song.album},
        {&e.info.transcribed_by, &song.transcribed_by},
        {&e.info.comment, &song.comment},
    };
    for (const auto& [given, stored] : texts) {
        if (!*given) continue;
        ORTLE_TRY(check_song_text(**given));
        *stored = **given;
    }
    return {};
}

base::Result<void> set_tempo(Song& song, const Edit::SetTempo& e) {
    if (e.bpm < 30 || e.bpm > 500) return base::fail("Tempo must be 30–500 BPM.");
    song.tempo = e.bpm;
    // The byte holds a copy of the tempo capped at 250: 120 BPM is stored as 120 in both members,
    // 300 BPM as 300 and 250.
    song.tempo_byte = static_cast<std::uint8_t>(std::min<std::uint16_t>(e.bpm, 250));
    return {};
}

}  // namespace ortle::core::detail
