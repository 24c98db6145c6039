// The GPIF document as a whole: root check, title, id indexes, tracks, master bars (length,
// sections, repeat signs), tempo automations and the hand-over to the score assembly.

#include "ortle/core/gp/gpif.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "gpif_reading.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/gp/gpx.hpp"
#include "ortle/core/song/limits.hpp"
#include "ortle/core/xml/tokenizer.hpp"

namespace ortle::core {
namespace {

using gpif::Document;
using gpif::read_integer;
using gpif::read_number;

constexpr std::string_view kNotGpif = "This isn't a Guitar Pro score (no GPIF inside).";

// The text of the first child `name`, empty when there is none.
std::string child_text(const XmlElement& element, std::string_view name) {
    const XmlElement* child = xml_child(element, name);
    return child ? xml_text(*child) : std::string();
}

// Only ASCII letters are lowered, so the result doesn't depend on the locale. `part` must already
// be in lower case, or it can't match.
bool contains_ascii_lower(std::string text, std::string_view part) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text.find(part) != std::string::npos;
}

// The open-string pitches of a "Tuning" property, as written (lowest string first).
std::vector<std::int16_t> read_tuning(const XmlElement& property) {
    std::vector<std::int16_t> tuning;
    const XmlElement* pitches = xml_child(property, "Pitches");
    if (!pitches) return tuning;
    const std::string text = xml_text(*pitches);
    gpif::WhiteSpacePieces pieces(text);
    // A piece that doesn't parse is left out instead of ending the read, so the tuning may have
    // fewer strings than the text has pieces.
    while (const auto piece = pieces.next())
        if (const auto pitch = read_integer<std::int16_t>(*piece)) tuning.push_back(*pitch);
    return tuning;
}

// Flattens the articulations of all elements into one table in document order, so an entry's
// position counts across element borders.
std::vector<std::int16_t> read_articulations(const XmlElement& track) {
    std::vector<std::int16_t> table;
    const XmlElement* elements = xml_path(track, "InstrumentSet/Elements");
    if (!elements) return table;
    for (const XmlNode& node : elements->children) {
        const XmlElement* element = node.element();
        if (!element || element->name != "Element") continue;
        const XmlElement* articulations = xml_child(*element, "Articulations");
        if (!articulations) continue;
        for (const XmlNode& inner : articulations->children) {
            const XmlElement* articulation = inner.element();
            if (!articulation || articulation->name != "Articulation") continue;
            // An unreadable number still takes a place in the table, with 38 as its value; leaving
            // it out would shift every later entry.
            table.push_back(
                read_integer<std::int16_t>(xml_path_text(*articulation, "OutputMidiNumber")).value_or(std::int16_t{38}));
        }
    }
    return table;
}

// Maps diagram ids to chord names. The track's own collection is preferred, and the staff's is
// looked at only when the track has none; the two are never merged.
std::map<std::string, std::string, std::less<>> read_diagram_names(const XmlElement& track, const XmlElement* staff) {
    std::map<std::string, std::string, std::less<>> names;
    const XmlElement* property = gpif_property(track, "DiagramCollection");
    if (!property && staff) property = gpif_property(*staff, "DiagramCollection");
    if (!property) return names;
    const XmlElement* items = xml_child(*property, "Items");
    if (!items) return names;
    for (const XmlNode& node : items->children) {
        const XmlElement* item = node.element();
        if (!item || item->name != "Item") continue;
        const auto id = xml_attribute(*item, "id");
        const auto name = xml_attribute(*item, "name");
        // When an id appears twice, the later item's name replaces the earlier one.
        if (id && name) names.insert_or_assign(std::string(*id), std::string(*name));
    }
    return names;
}

void read_track(Document& document, const XmlElement& element) {
    GpTrack track;
    track.name = child_text(element, "Name");
    const std::string kind = xml_path_text(element, "InstrumentSet/Type");
    track.drums = contains_ascii_lower(kind, "drum") || contains_ascii_lower(kind, "percussion");

    const XmlElement* staff = xml_path(element, "Staves/Staff");
    const XmlElement* tuning = staff ? gpif_property(*staff, "Tuning") : nullptr;
    // The staff's tuning comes first and the track's is the fallback. With neither, the tuning
    // stays empty.
    if (!tuning) tuning = gpif_property(element, "Tuning");
    if (tuning) track.tuning = read_tuning(*tuning);

    std::optional<std::uint8_t> program;
    if (const XmlElement* sound_program = xml_path(element, "Sounds/Sound/MIDI/Program"))
        program = read_integer<std::uint8_t>(xml_text(*sound_program));
    // The fallback also applies when the first program exists but can't be read as an 8-bit
    // number. If both fail, has_program is false and the stored 0 means nothing.
    if (!program) program = read_integer<std::uint8_t>(xml_path_text(element, "GeneralMidi/Program"));
    track.has_program = program.has_value();
    track.program = program.value_or(0);

    if (staff) {
        if (const XmlElement* capo = gpif_property(*staff, "CapoFret")) {
            const auto fret = read_integer<std::uint8_t>(child_text(*capo, "Fret"));
            // An unreadable fret means no capo, and larger values are held at 24.
            track.capo = std::min<std::uint8_t>(fret.value_or(0), 24);
        }
    }
    // Drum tracks lose any tuning and capo read above, so neither can affect the pitches of their
    // notes.
    if (track.drums) {
        track.tuning.clear();
        track.capo = 0;
    }

    // These three lists grow together, one entry per track, so that one index finds a track, its
    // articulations and its diagram names. Adding to one without the others would break that
    // pairing.
    document.articulations.push_back(read_articulations(element));
    document.diagram_names.push_back(read_diagram_names(element, staff));
    document.tracks.push_back(std::move(track));
}

// A master bar's length in ticks from its "Time" text ("n/d"). A length that is negative or
// not finite (a signature of "-3/4", "inf/4" or "nan/4") counts as one 4/4 bar, so that the
// bars always ascend.
double bar_length(const XmlElement& master_bar) {
    constexpr double kWholeNote = 3840;
    const XmlElement* time = xml_child(master_bar, "Time");
    if (!time) return kWholeNote;
    const std::string text = xml_text(*time);
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return kWholeNote;
    const std::string_view view = text;
    // Each half falls back to 4 on its own: "6/8" gives 3840 * 6 / 8 = 2880 ticks, and "x/8" is
    // read as 4/8, 1920 ticks.
    const double numerator = read_number(base::trim_white_space(view.substr(0, slash))).value_or(4);
    const double denominator = read_number(base::trim_white_space(view.substr(slash + 1))).value_or(4);
    // A denominator below 1 is raised to 1, which rules out a division by zero: "3/0" becomes
    // three whole notes, 11520 ticks.
    const double length = kWholeNote * numerator / std::max(denominator, 1.0);
    return std::isfinite(length) && length >= 0 ? length : kWholeNote;
}

// A bar with a Repeat element is never marked as a double bar, even if the repeat has neither a
// start nor an end, since that branch returns first.
void read_repeat_or_double_bar(Document& document, const XmlElement& master_bar, std::uint64_t index) {
    if (const XmlElement* repeat = xml_child(master_bar, "Repeat")) {
        ScoreBarMark mark;
        mark.bar = index;
        mark.open_repeat = xml_attribute(*repeat, "start") == "true";
        mark.close_repeat = xml_attribute(*repeat, "end") == "true";
        if (mark.close_repeat) {
            const auto count_text = xml_attribute(*repeat, "count");
            const auto count = count_text ? read_integer<std::uint32_t>(*count_text) : std::nullopt;
            // The count in the file is the number of times the passage is played, and the mark
            // keeps the repeats after the first: 4 becomes 3. A missing, unreadable or smaller
            // count than 2 gives 1, and the cap comes before the narrowing, so 300 is stored as
            // 255.
            mark.repeat_count = count && *count >= 2 ? static_cast<std::uint8_t>(std::min<std::uint32_t>(*count - 1, 255))
                                                     : std::uint8_t{1};
        }
        if (mark.open_repeat || mark.close_repeat) document.bar_marks.push_back(mark);
        return;
    }
    if (xml_child(master_bar, "DoubleBar")) {
        ScoreBarMark mark;
        mark.bar = index;
        mark.double_bar = true;
        document.bar_marks.push_back(mark);
    }
}

// The furthest tick the bars may reach: the longest song, in spaces of the score's ticks.
constexpr double kMaxSongTick = static_cast<double>(kMaxSongSpaces) * kScoreTicksPerSpace;

// Why the master bars stopped being read before their end, if they did.
enum class BarsEnd { All, TooLong };

// Walks the bars once, carrying the start tick and the bar index along. Sections, bar marks and
// bar_spans all use this index, which counts only MasterBar elements. The tracks must be read
// first, because their number limits how many bar ids are taken.
BarsEnd read_master_bars(Document& document, const XmlElement& root) {
    const XmlElement* master_bars = xml_child(root, "MasterBars");
    if (!master_bars) return BarsEnd::All;
    double start = 0;
    std::uint64_t index = 0;
    for (const XmlNode& node : master_bars->children) {
        const XmlElement* master_bar = node.element();
        if (!master_bar || master_bar->name != "MasterBar") continue;
        // No bar reaches past the longest song, checked before the bar's notes are read. (Bars
        // of no length add nothing to the song; the tree's own limit bounds how many there are.)
        const double length = bar_length(*master_bar);
        if (start + length > kMaxSongTick) return BarsEnd::TooLong;
        if (const XmlElement* section = xml_child(*master_bar, "Section")) {
            std::string name = xml_path_text(*section, "Text");
            // The section's letter serves as its name only when it has no text; with neither, no
            // section is added.
            if (name.empty()) name = xml_path_text(*section, "Letter");
            if (!name.empty()) document.sections.push_back({std::move(name), index});
        }
        read_repeat_or_double_bar(document, *master_bar, index);
        // One bar for each track: the list is read no further.
        const std::vector<std::int64_t> bar_ids = gpif_id_list(xml_child(*master_bar, "Bars"), document.tracks.size());
        // The position in the id list is the track's index. An id with no matching bar leaves that
        // track silent here without moving the other tracks.
        for (std::size_t track = 0; track < bar_ids.size() && track < document.tracks.size(); ++track)
            if (const XmlElement* bar = document.bars.find(bar_ids[track]))
                gpif::read_gpif_bar(document, *bar, start, track);
        // All is returned here although the bars were cut short. The caller must therefore check
        // the document's limits itself before it uses anything that was read.
        if (document.over_budget()) return BarsEnd::All;
        document.bar_spans.push_back({start, length});
        start += length;
        ++index;
    }
    return BarsEnd::All;
}

// The tempo of an automation's "Value" text ("beats unit"), in quarter notes per minute.
double automation_tempo(const std::string& value) {
    // Only the first two pieces are read.
    gpif::WhiteSpacePieces pieces(value);
    const auto first = pieces.next();
    const auto second = first ? pieces.next() : std::nullopt;
    double tempo = 120;
    if (first) tempo = read_number(*first).value_or(120);
    // The unit scales the beats to quarter notes: "90 3" is 90 * 1.5 = 135 and "60 1" is 30. A
    // missing or unknown unit leaves the number as it is, and an unreadable number counts as 120
    // before scaling.
    if (second) {
        switch (read_integer<std::uint32_t>(*second).value_or(0)) {
            case 1: return tempo * 0.5;
            case 2: return tempo;
            case 3: return tempo * 1.5;
            case 4: return tempo * 2;
            case 5: return tempo * 3;
            default: break;
        }
    }
    return tempo;
}

// Needs the finished bar_spans to turn a bar number and a position into a tick, so it has to run
// after read_master_bars.
void read_tempos(Document& document, const XmlElement& root) {
    const XmlElement* automations = xml_path(root, "MasterTrack/Automations");
    if (!automations) return;
    for (const XmlNode& node : automations->children) {
        const XmlElement* automation = node.element();
        if (!automation || automation->name != "Automation") continue;
        if (xml_path_text(*automation, "Type") != "Tempo") continue;
        // A missing or unreadable bar number puts the tempo in the first bar, whereas a number
        // past the last bar drops it below.
        const std::uint64_t bar = read_integer<std::uint64_t>(xml_path_text(*automation, "Bar")).value_or(0);
        double position = read_number(xml_path_text(*automation, "Position")).value_or(0);
        // A position that is not a number places the point at the bar's start, like an unreadable one.
        position = std::isnan(position) ? 0 : std::clamp(position, 0.0, 1.0);
        const double tempo = automation_tempo(xml_path_text(*automation, "Value"));
        if (bar >= document.bar_spans.size()) continue;
        const GpBar& span = document.bar_spans[bar];
        // The position is a fraction of the bar: 0.5 in a bar that starts at 3840 and lasts 2880
        // gives tick 5280.
        document.tempos.push_back({span.start + position * span.length, tempo});
    }
}

}  // namespace

namespace gpif {

// The indexes are built over the elements under root, and lookups hand back pointers to elements,
// so the tree has to outlive the document.
Document::Document(const XmlElement& root)
    : bars(xml_child(root, "Bars"), "Bar"),
      voices(xml_child(root, "Voices"), "Voice"),
      beats(xml_child(root, "Beats"), "Beat"),
      notes(xml_child(root, "Notes"), "Note"),
      rhythms(xml_child(root, "Rhythms"), "Rhythm") {}

}  // namespace gpif

// Reads in a fixed order: tracks, then master bars with their notes, then tempos, as each step
// uses what the one before it stored. The limits are checked between the last two, so nothing cut
// short reaches the assembly.
base::Result<GuitarProScore> read_gpif(std::string_view text) {
    std::optional<XmlElement> parsed;
    {
        ORTLE_TAKE(tree, tokenize_xml(text));
        // The tree is moved into an optional that outlives this block, so that it can be released
        // by hand before the assembly.
        parsed = std::move(tree);
    }
    const XmlElement& root = *parsed;
    if (root.name != "GPIF") return base::fail(std::string(kNotGpif));

    std::string title, artist;
    if (const XmlElement* score = xml_child(root, "Score")) {
        title = child_text(*score, "Title");
        artist = child_text(*score, "Artist");
    }

    auto document = std::make_unique<Document>(root);
    if (const XmlElement* tracks = xml_child(root, "Tracks")) {
        for (const XmlNode& node : tracks->children)
            if (const XmlElement* track = node.element(); track && track->name == "Track") read_track(*document, *track);
    }
    const BarsEnd end = read_master_bars(*document, root);
    if (end == BarsEnd::TooLong) return base::fail(over_song_limit("spaces", kMaxSongSpaces));
    // The specific limits come before the general budget, so that the message names the notes or
    // the chords when one of them was the cause.
    if (document->too_many_notes()) return base::fail(over_song_limit("notes", kMaxSongNotes));
    if (document->too_many_chords) return base::fail(over_song_limit("chord symbols", kGuitarProMaxChords));
    if (document->over_budget()) {
        return base::fail("This Guitar Pro score is too large to read: its bars repeat more voices, beats, notes, "
                          "lyrics or chords than an import can hold.");
    }
    read_tempos(*document, root);
    if (document->grace_notes > 0)
        document->warnings.insert(document->warnings.begin(),
                                  base::fill("{} grace note(s) left out.", document->grace_notes));

    // What the score keeps is taken out, and the tree with all that was worked out from it let
    // go, before the assembly makes its own copies of the notes.
    std::vector<GpTrack> tracks = std::move(document->tracks);
    std::vector<GpBar> bar_spans = std::move(document->bar_spans);
    std::vector<ScoreBarMark> bar_marks = std::move(document->bar_marks);
    std::vector<ScoreTempo> tempos = std::move(document->tempos);
    std::vector<GpSection> sections = std::move(document->sections);
    std::vector<ScoreChord> chords = std::move(document->chords);
    std::vector<std::string> warnings = std::move(document->warnings);
    // The document goes first because its indexes refer to the tree, which is released after it.
    document.reset();
    parsed.reset();
    return assemble_guitar_pro_score(std::move(title), std::move(artist), std::move(tracks), std::move(bar_spans),
                                     std::move(bar_marks), std::move(tempos), std::move(sections), std::move(chords),
                                     std::move(warnings));
}

// Only the container differs: the unpacked text goes through the same reader, and a failed
// unpacking is returned as the error.
base::Result<GuitarProScore> read_gpx(std::span<const std::uint8_t> bytes) {
    ORTLE_TAKE(text, unpack_gpx(bytes));
    return read_gpif(text);
}

}  // namespace ortle::core
