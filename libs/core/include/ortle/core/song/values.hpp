#pragma once
// The small value types that songs, edits and their JSON form carry: cell values, instrument
// kinds, note places, effect kinds, track properties, song info and copied clips.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ortle::core {

// The alternatives of `NoteValue`, reached as NoteValue::<name>.
namespace note_value {

struct Empty {
    bool operator==(const Empty&) const = default;
};
struct Fret {
    std::uint8_t fret = 0;
    bool operator==(const Fret&) const = default;
};
struct Muted {
    bool operator==(const Muted&) const = default;
};
struct Stop {
    bool operator==(const Stop&) const = default;
};

}  // namespace note_value

// What one cell of a track holds.
struct NoteValue {
    using Empty = note_value::Empty;
    using Fret = note_value::Fret;
    using Muted = note_value::Muted;
    using Stop = note_value::Stop;

    using Variant = std::variant<Empty, Fret, Muted, Stop>;

    Variant value;

    NoteValue() = default;
    template <class T>
        requires std::is_constructible_v<Variant, T&&> && (!std::is_same_v<std::decay_t<T>, NoteValue>)
    NoteValue(T&& v) : value(std::forward<T>(v)) {}

    bool operator==(const NoteValue&) const = default;
};

// The alternatives of `InstrumentKind`, reached as InstrumentKind::<name>.
namespace instrument_kind {

struct Guitar {
    std::uint8_t strings = 6;
    bool operator==(const Guitar&) const = default;
};
struct Bass {
    std::uint8_t strings = 4;
    bool operator==(const Bass&) const = default;
};
struct Banjo {
    bool operator==(const Banjo&) const = default;
};
struct Drums {
    bool operator==(const Drums&) const = default;
};

}  // namespace instrument_kind

// The kind of instrument a track is; guitars and basses carry their requested string count.
struct InstrumentKind {
    using Guitar = instrument_kind::Guitar;
    using Bass = instrument_kind::Bass;
    using Banjo = instrument_kind::Banjo;
    using Drums = instrument_kind::Drums;

    using Variant = std::variant<Guitar, Bass, Banjo, Drums>;

    Variant value;

    InstrumentKind() = default;
    template <class T>
        requires std::is_constructible_v<Variant, T&&> &&
                 (!std::is_same_v<std::decay_t<T>, InstrumentKind>)
    InstrumentKind(T&& v) : value(std::forward<T>(v)) {}

    bool operator==(const InstrumentKind&) const = default;
};

// One note of a track: a space and a string. Ordered by space, then string.
struct NotePlace {
    std::uint32_t space = 0;
    std::uint8_t string = 0;
    auto operator<=>(const NotePlace&) const = default;
};

// The kinds of track effect change; the enumerator value is the kind code stored in a track.
enum class EffectKind : std::uint8_t {
    StrokeDown = 1,
    StrokeUp,
    Tempo,
    Instrument,
    Volume,
    Pan,
    Chorus,
    Reverb,
    Modulation,
    PitchBend,
};

// The one-byte code of a kind (1 to 10).
constexpr std::uint8_t effect_kind_code(EffectKind kind) { return static_cast<std::uint8_t>(kind); }

// The kind with that code, or nothing for codes outside 1 to 10.
constexpr std::optional<EffectKind> effect_kind_from_code(unsigned code) {
    if (code < 1 || code > 10) return std::nullopt;
    return static_cast<EffectKind>(code);
}

// The 17 track properties that a property edit sets; an absent field is left as it is.
struct TrackProps {
    std::optional<InstrumentKind> instrument_kind;
    std::optional<std::vector<std::int16_t>> tuning;
    std::optional<std::uint8_t> program;
    std::optional<bool> lets_ring;
    std::optional<std::uint8_t> bank;
    std::optional<std::uint8_t> volume;
    std::optional<std::uint8_t> pan;
    std::optional<std::uint8_t> reverb;
    std::optional<std::uint8_t> chorus;
    std::optional<std::uint8_t> modulation;
    std::optional<std::int16_t> pitch_bend;
    std::optional<std::int8_t> transpose;
    std::optional<std::int8_t> midi_channel;
    std::optional<std::uint8_t> highest_fret;
    std::optional<bool> display_midi_numbers;
    std::optional<bool> top_text;
    std::optional<bool> bottom_text;

    bool operator==(const TrackProps&) const = default;
};

// The five info texts of a song; an absent text is left as it is.
struct SongInfo {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> transcribed_by;
    std::optional<std::string> comment;

    bool operator==(const SongInfo&) const = default;
};

// A copied part of one track: its string count, the 20-byte note records of the copied
// spaces and the velocities of the copied notes (spaces counted from the first copied one).
struct Clip {
    std::uint8_t strings = 0;
    std::vector<std::uint8_t> slots;
    std::map<NotePlace, std::uint8_t> velocities;

    bool operator==(const Clip&) const = default;
};

}  // namespace ortle::core
