// One bar of one GPIF track: its voices, their beats in order with each beat's duration from
// its rhythm, and the beats' notes with their velocity, technique letter and flags.

#include <algorithm>
#include <array>

#include "gpif_reading.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/core/gp/gpif.hpp"

namespace ortle::core::gpif {
namespace {

// Turns one bar element into notes and chords appended to the Document. read_gpif_bar follows ids
// from the bar to its voices and their beats, and read_beat follows them on to the notes. Beats
// and notes are first reduced to facts cached by element address; read_note then joins a note's
// facts with its beat's context and the track's tuning or drum table. Ids, text, cached bytes and
// notes are counted in the Document along the way, and once over_budget() holds the loops stop,
// leaving what was already read in place.
constexpr double kQuarter = 960;

// "Quarter" has no line of its own: it falls through to the last return together with unknown
// names.
double note_value_ticks(std::string_view text) {
    if (text == "Whole") return 3840;
    if (text == "Half") return 1920;
    if (text == "Eighth") return 480;
    if (text == "16th") return 240;
    if (text == "32nd") return 120;
    if (text == "64th") return 60;
    if (text == "128th") return 30;
    return kQuarter;
}

// The dynamic marks from the softest to the loudest and the velocity of each.
constexpr std::array<std::string_view, 8> kDynamics = {"PPP", "PP", "P", "MP", "MF", "F", "FF", "FFF"};
// Parallel to kDynamics: the index found there is used here, so both must keep the same order.
constexpr std::array<std::uint8_t, 8> kDynamicVelocities = {15, 31, 47, 63, 79, 95, 111, 127};
// The index of "MF", which also stands in when a beat names no known dynamic.
constexpr std::size_t kMezzoForte = 4;

std::optional<std::size_t> dynamic_index(std::string_view text) {
    for (std::size_t i = 0; i < kDynamics.size(); ++i)
        if (kDynamics[i] == text) return i;
    return std::nullopt;
}

// A null element, a missing attribute and text that isn't a number in range all read as 0, which
// beat_duration takes as no dots or no tuplet.
std::uint32_t attribute_u32(const XmlElement* element, std::string_view name) {
    if (!element) return 0;
    const auto text = xml_attribute(*element, name);
    return text ? read_integer<std::uint32_t>(*text).value_or(0) : 0;
}

// Follows the beat's reference to a rhythm; a link missing on the way gives a quarter. Dots are
// applied before the tuplet: an eighth with one dot is 480 + 240 = 720 ticks, and with num 3 and
// den 2 it becomes 720 * 2 / 3 = 480.
double beat_duration(const Document& document, const XmlElement& beat) {
    const XmlElement* rhythm_ref = xml_child(beat, "Rhythm");
    if (!rhythm_ref) return kQuarter;
    const auto ref_text = xml_attribute(*rhythm_ref, "ref");
    const auto ref = ref_text ? read_integer<std::int64_t>(*ref_text) : std::nullopt;
    const XmlElement* rhythm = ref ? document.rhythms.find(*ref) : nullptr;
    if (!rhythm) return kQuarter;

    const XmlElement* note_value = xml_child(*rhythm, "NoteValue");
    const double base = note_value ? note_value_ticks(xml_text(*note_value)) : kQuarter;
    // Each dot adds half of what the previous one added. Past about 1100 dots the addition is
    // zero in floating point, so the loop stops there whatever the count says.
    const std::uint32_t dots = std::min<std::uint32_t>(attribute_u32(xml_child(*rhythm, "AugmentationDot"), "count"), 1100);
    double duration = base;
    double added = base;
    for (std::uint32_t i = 0; i < dots; ++i) {
        added /= 2;
        duration += added;
    }
    const XmlElement* tuplet = xml_child(*rhythm, "PrimaryTuplet");
    const std::uint32_t num = attribute_u32(tuplet, "num");
    const std::uint32_t den = attribute_u32(tuplet, "den");
    // A zero num would divide by zero and a zero den would leave the beat without length, so
    // either one means no tuplet.
    if (num > 0 && den > 0) duration = duration * den / num;
    return duration;
}

// A bend value: the property's "Float" text as a number, cut toward zero.
std::optional<std::int64_t> bend_value(const XmlElement& note, std::string_view property) {
    const XmlElement* found = gpif_property(note, property);
    const XmlElement* value = found ? xml_child(*found, "Float") : nullptr;
    if (!value) return std::nullopt;
    const auto number = read_number(xml_text(*value));
    if (!number) return std::nullopt;
    return base::saturate_cast<std::int64_t>(*number);
}

// A note has room for one letter, so the order of the tests is the priority: a note both bent and
// tapped gets the bend's letter. The result 0 means no technique.
std::uint8_t technique_letter(const XmlElement& note, bool beat_vibrato) {
    if (gpif_property(note, "Bended")) {
        const std::int64_t origin = bend_value(note, "BendOriginValue").value_or(0);
        // The defaults make a bend without values a 'b', since 1 isn't below 0. Origin 100 with
        // destination 0 gives 'r', and equal values give 'b'.
        const std::int64_t destination = bend_value(note, "BendDestinationValue").value_or(1);
        return destination < origin ? 'r' : 'b';
    }
    if (switch_on(note, "Tapped")) return 't';
    if (gpif_property(note, "HarmonicType") || gpif_property(note, "Harmonic")) return '<';
    if (xml_child(note, "Vibrato") || beat_vibrato) return '~';
    if (xml_child(note, "AntiAccent")) return '(';
    return 0;
}

NoteFacts note_facts(const XmlElement& note) {
    NoteFacts facts;
    const XmlElement* tie = xml_child(note, "Tie");
    facts.tie_destination = tie && xml_attribute(*tie, "destination") == "true";
    facts.dead = switch_on(note, "Muted");
    // The facts are cached per note, but beats with and without vibrato may name the same note, so
    // both letters are worked out here and read_note picks one.
    facts.technique = technique_letter(note, false);
    facts.technique_in_vibrato_beat = technique_letter(note, true);
    // Only the two lowest bits count: Flags of 1, 2 or 3 set the slide, while 4 alone doesn't.
    facts.slide = (gpif_property_int(note, "Slide", "Flags").value_or(0) & 3) != 0;
    const XmlElement* accent = xml_child(note, "Accent");
    const auto accent_bits = accent ? read_integer<std::uint8_t>(xml_text(*accent)) : std::nullopt;
    // Tests the bits worth 4 and 8, so 4, 8 and 12 are accents and 1 isn't. Text that doesn't fit
    // a byte gives no accent.
    facts.accent = accent_bits && (*accent_bits & 12) != 0;
    facts.legato = switch_on(note, "HopoOrigin");
    facts.midi = gpif_property_int(note, "Midi", "Number");
    const XmlElement* articulation = xml_child(note, "InstrumentArticulation");
    facts.articulation = articulation ? read_integer<std::uint64_t>(xml_text(*articulation)).value_or(0) : 0;
    facts.string = gpif_property_int(note, "String", "String");
    facts.fret = gpif_property_int(note, "Fret", "Fret");
    return facts;
}

BeatFacts beat_facts(const Document& document, const XmlElement& beat) {
    BeatFacts facts;
    // The limit is one id above the budget, so a list that was cut here still puts bar_ids over
    // kGpifMaxBarIds when read_beat adds its size.
    facts.notes = gpif_id_list(xml_child(beat, "Notes"), kGpifMaxBarIds + 1);
    facts.grace = xml_child(beat, "GraceNotes") != nullptr;
    // read_beat only counts the notes of a grace beat, so its other facts stay at their defaults.
    if (facts.grace) return facts;
    facts.duration = beat_duration(document, beat);
    facts.vibrato = xml_child(beat, "Vibrato") != nullptr;
    if (const XmlElement* dynamic = xml_child(beat, "Dynamic")) facts.dynamic = dynamic_index(xml_text(*dynamic));
    if (const XmlElement* chord = xml_child(beat, "Chord")) facts.chord = xml_text(*chord);
    if (const XmlElement* lyrics = xml_child(beat, "Lyrics")) {
        if (const XmlElement* line = xml_child(*lyrics, "Line")) {
            std::string text = xml_text(*line);
            if (!text.empty()) facts.lyric = std::move(text);
        }
    }
    return facts;
}

// The cache key is the element alone, so one element must always be asked for the same child: bars
// for "Voices", voices for "Beats". The returned reference stays valid while nested calls add more
// lists, because an unordered_map doesn't move its elements when it grows.
const std::vector<std::int64_t>& id_list(Document& document, const XmlElement& element, std::string_view child) {
    auto found = document.id_lists.find(&element);
    if (found == document.id_lists.end()) {
        // No list longer than all the ids a document may follow is ever read whole.
        found = document.id_lists.emplace(&element, gpif_id_list(xml_child(element, child), kGpifMaxBarIds + 1)).first;
        document.fact_bytes += Document::kFactOverhead + sizeof(*found) + found->second.capacity() * sizeof(std::int64_t);
    }
    // Charged on every call, cached or not, since the caller walks the whole list again each time.
    document.bar_ids += found->second.size();
    return found->second;
}

// What a beat passes on to each of its notes.
struct BeatContext {
    double tick = 0;
    bool vibrato = false;
    std::optional<std::size_t> dynamic;
    const std::string* lyric = nullptr;  // taken by the first note appended to a fretted track
};

// Appends one note to the track, or drops it. A tied note or one without a usable string and fret
// returns before the lyric is taken, which leaves the lyric for a later note of the beat.
void read_note(Document& document, const NoteFacts& note, std::size_t track_index, BeatContext& beat) {
    if (note.tie_destination) return;

    const std::size_t index = beat.dynamic.value_or(kMezzoForte);
    // An unaccented note at MF, or without a dynamic, is left without a velocity. With an accent
    // it gets 79 + 20 = 99, and an accented FF is held at 127 instead of 131.
    const bool has_velocity = note.accent || (beat.dynamic && index != kMezzoForte);
    const auto velocity = static_cast<std::uint8_t>(std::min(127, kDynamicVelocities[index] + (note.accent ? 20 : 0)));

    GpTrack& track = document.tracks[track_index];
    GpNote out;
    out.tick = beat.tick;
    out.has_velocity = has_velocity;
    out.velocity = has_velocity ? velocity : 0;

    if (track.drums) {
        if (note.midi) {
            // The key written with the note goes before the articulation table. It is cut to 16
            // bits, so 65574 would become 38.
            out.pitch = static_cast<std::int16_t>(static_cast<std::uint16_t>(*note.midi));
        } else {
            const auto& table = document.articulations[track_index];
            out.pitch = note.articulation < table.size() ? table[note.articulation] : std::int16_t{38};
        }
        // The note past the limit is counted but not stored; that extra count is what makes
        // too_many_notes() true and stops the reading.
        if (++document.note_count > kMaxSongNotes) return;
        track.notes.push_back(std::move(out));
        return;
    }

    if (!note.string || !note.fret || *note.string < 0 || static_cast<std::uint64_t>(*note.string) >= track.tuning.size())
        return;
    const auto position = static_cast<std::size_t>(*note.string);
    const std::int64_t fret = *note.fret;
    if (beat.lyric) {
        document.bar_text += beat.lyric->size();
        out.lyric = *beat.lyric;
        beat.lyric = nullptr;
    }
    // String numbers run against the tuning list: with six strings, position 0 becomes string 6
    // and position 5 becomes string 1.
    out.string = static_cast<std::uint32_t>(track.tuning.size() - position);
    out.fret = fret < 0 ? 0 : base::saturate_cast<std::int32_t>(fret);
    // 16-bit arithmetic: the sum wraps as the pitch type does.
    out.pitch = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(track.tuning[position]) + static_cast<std::uint16_t>(fret)));
    out.dead = note.dead;
    out.legato = note.legato;
    out.slide = note.slide;
    out.technique = beat.vibrato ? note.technique_in_vibrato_beat : note.technique;
    if (++document.note_count > kMaxSongNotes) return;
    track.notes.push_back(std::move(out));
}

// Reads one beat at tick `at`; gives the ticks the position moves by.
double read_beat(Document& document, const XmlElement& beat, double at, std::size_t track) {
    auto cached = document.beat_facts.find(&beat);
    if (cached == document.beat_facts.end()) {
        cached = document.beat_facts.emplace(&beat, beat_facts(document, beat)).first;
        const BeatFacts& made = cached->second;
        // Added once, when the facts are made, and by capacity, because that is the room the
        // strings and the list really hold.
        document.fact_bytes += Document::kFactOverhead + sizeof(*cached) + made.notes.capacity() * sizeof(std::int64_t) +
                               (made.chord ? made.chord->capacity() : 0) + (made.lyric ? made.lyric->capacity() : 0);
    }
    const BeatFacts& facts = cached->second;
    document.bar_ids += facts.notes.size();
    if (facts.grace) {
        document.grace_notes += facts.notes.size();
        // The position doesn't move, so the next beat starts at the same tick.
        return 0;
    }

    // Made anew for each reading, so a beat named by several bars offers its lyric again in each.
    BeatContext context;
    context.tick = at;
    context.vibrato = facts.vibrato;
    context.dynamic = facts.dynamic;
    if (facts.lyric) context.lyric = &*facts.lyric;
    if (facts.chord) {
        document.bar_text += facts.chord->size();
        const auto& names = document.diagram_names[track];
        const auto found = names.find(*facts.chord);
        if (found != names.end() && !base::is_blank(found->second)) {
            document.bar_text += found->second.size();
            if (document.chords.size() >= kGuitarProMaxChords) {
                document.too_many_chords = true;
                return facts.duration;
            }
            document.chords.push_back({track, at, found->second});
        }
    }
    // The facts and chord text added above may have used up the budget. The loop asks again before
    // each note, as read_note adds lyrics and notes.
    if (document.over_budget()) return facts.duration;
    for (const std::int64_t id : facts.notes) {
        if (document.over_budget()) break;
        const XmlElement* note = document.notes.find(id);
        if (!note) continue;
        auto note_cached = document.note_facts.find(note);
        if (note_cached == document.note_facts.end()) {
            note_cached = document.note_facts.emplace(note, note_facts(*note)).first;
            document.fact_bytes += Document::kFactOverhead + sizeof(*note_cached);
        }
        read_note(document, note_cached->second, track, context);
    }
    return facts.duration;
}

}  // namespace

// The track number is used unchecked on the Document's per-track lists, so those must be filled
// before any bar is read.
void read_gpif_bar(Document& document, const XmlElement& bar, double start, std::size_t track) {
    for (const std::int64_t voice_id : id_list(document, bar, "Voices")) {
        if (document.over_budget()) return;
        if (voice_id < 0) continue;
        const XmlElement* voice = document.voices.find(voice_id);
        if (!voice) continue;
        // Each voice begins again at the start of the bar. Notes are appended voice by voice, so
        // the track's notes aren't in tick order after a bar with several voices.
        double at = start;
        for (const std::int64_t beat_id : id_list(document, *voice, "Beats")) {
            if (document.over_budget()) return;
            // An id without a beat takes no time: the beat after it starts at the same tick.
            if (const XmlElement* beat = document.beats.find(beat_id)) at += read_beat(document, *beat, at, track);
        }
    }
}

}  // namespace ortle::core::gpif
