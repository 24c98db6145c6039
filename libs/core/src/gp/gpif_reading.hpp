#pragma once
// What the GPIF document reader and its bar reader share: the value readings, the id indexes
// and the reading state of one document.

#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ortle/core/gp/assembly.hpp"
#include "ortle/core/gp/gpif.hpp"
#include "ortle/core/import/score.hpp"
#include "ortle/core/song/limits.hpp"
#include "ortle/core/xml/element.hpp"

namespace ortle::core::gpif {

// A decimal integer of type T: an optional "+" (or "-" for signed types), then one or more
// ASCII digits and nothing else, within T's range.
template <std::integral T>
std::optional<T> read_integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (std::is_signed_v<T> && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate the magnitude; anything above 2^64 - 1 is out of every kind's range.
    std::uint64_t magnitude = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) {
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
        return static_cast<T>(magnitude);
    }
    // The most negative value has a magnitude one above the maximum.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
    if (magnitude > limit) return std::nullopt;
    if (magnitude == limit) return std::numeric_limits<T>::min();
    return static_cast<T>(-static_cast<std::int64_t>(magnitude));
}

// A decimal floating-point number (also "inf", "infinity" and "nan" in any case), nothing
// else around it.
std::optional<double> read_number(std::string_view text);

// The text cut at runs of white space, empty pieces left out, one piece at a time (a text may be
// far too long to hold all its pieces at once).
class WhiteSpacePieces {
public:
    explicit WhiteSpacePieces(std::string_view text) : text_(text) {}
    // The next piece, or none after the last.
    std::optional<std::string_view> next();

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether the switch property `name` is on: it has a child "Enable", or, without one, a child
// "Flags" whose text is anything but exactly "0".
bool switch_on(const XmlElement& element, std::string_view name);

// Elements of one kind by their numeric id: the later of two with one id is kept.
class IdIndex {
public:
    // Indexes every `item` child of the container (none when the container is null) by its
    // attribute "id"; items without a readable id are left out.
    IdIndex(const XmlElement* container, std::string_view item);

    // The element with this id, or null.
    const XmlElement* find(std::int64_t id) const;

private:
    std::vector<std::pair<std::int64_t, const XmlElement*>> entries_;  // sorted by id, ids unique
};

// What one beat element says, worked out once however often the bars name it.
struct BeatFacts {
    bool grace = false;
    std::vector<std::int64_t> notes;  // the ids of its notes
    double duration = 960;
    bool vibrato = false;
    std::optional<std::size_t> dynamic;  // index into the dynamics, softest first
    std::optional<std::string> chord;    // the diagram id it names
    std::optional<std::string> lyric;
};

// What one note element says, worked out once however often the beats name it.
struct NoteFacts {
    bool tie_destination = false;  // continues an earlier note: not a new onset
    bool dead = false;
    std::uint8_t technique = 0;                  // its letter in a beat without vibrato
    std::uint8_t technique_in_vibrato_beat = 0;  // its letter in a beat with vibrato
    bool slide = false;
    bool accent = false;
    bool legato = false;
    std::optional<std::int64_t> midi;  // the drum key written with the note
    std::uint64_t articulation = 0;
    std::optional<std::int64_t> string;  // position in the track's tuning list
    std::optional<std::int64_t> fret;
};

// The id indexes and the gathered record of one document.
struct Document {
    Document(const XmlElement& root);

    IdIndex bars, voices, beats, notes, rhythms;

    std::vector<GpTrack> tracks;
    std::vector<std::vector<std::int16_t>> articulations;  // per track: drum keys by articulation number
    std::vector<std::map<std::string, std::string, std::less<>>> diagram_names;  // per track: id text to chord name
    std::vector<GpBar> bar_spans;
    std::vector<ScoreBarMark> bar_marks;
    std::vector<GpSection> sections;
    std::vector<ScoreTempo> tempos;
    std::vector<ScoreChord> chords;
    std::vector<std::string> warnings;
    std::uint64_t grace_notes = 0;

    // What reading the bars has cost so far: the voice, beat and note ids followed, and the
    // bytes of lyrics and chord ids and names handled.
    std::uint64_t bar_ids = 0;
    std::uint64_t bar_text = 0;
    // What the facts below keep, in bytes, as it is added.
    std::uint64_t fact_bytes = 0;
    // The notes read into the tracks, all tracks together; past the song's limit the reading stops.
    std::uint64_t note_count = 0;
    bool too_many_notes() const { return note_count > kMaxSongNotes; }
    // A chord symbol past kGuitarProMaxChords was met (and not kept); the reading stops.
    bool too_many_chords = false;
    bool over_budget() const {
        return bar_ids > kGpifMaxBarIds || bar_text > kGpifMaxBarText || fact_bytes > kGpifMaxFactBytes ||
               too_many_notes() || too_many_chords;
    }

    // The facts of every element the bars have reached, so that an element named from many
    // places is read from the tree once: the id lists of bars and voices, beats and notes.
    std::unordered_map<const XmlElement*, std::vector<std::int64_t>> id_lists;
    std::unordered_map<const XmlElement*, BeatFacts> beat_facts;
    std::unordered_map<const XmlElement*, NoteFacts> note_facts;
    // What one kept fact costs beside its own bytes: its node in the map and the map's slot for it.
    static constexpr std::uint64_t kFactOverhead = 48;
};

// Reads one bar of track `track` starting at tick `start`: its voices, their beats and notes,
// appended to the track's notes; chord names go to the chords and left-out grace notes are
// counted.
void read_gpif_bar(Document& document, const XmlElement& bar, double start, std::size_t track);

}  // namespace ortle::core::gpif
