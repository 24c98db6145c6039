// The MusicXML partwise score reader: part list, time line per part, bar grid, tempo marks,
// rehearsal marks, chord symbols, repeats and double bars.

#include "ortle/core/musicxml/reader.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/musicxml/note_content.hpp"
#include "ortle/core/xml/tokenizer.hpp"
#include "musicxml/attributes.hpp"
#include "musicxml/numbers.hpp"
#include "musicxml/score_counts.hpp"

namespace ortle::core {
namespace {

// One `score-part` of the part list.
struct ScorePartInfo {
    std::string name;
    // Tells a part that asks for program 1, stored as 0, from a part with no program at all.
    bool has_program = false;
    std::uint8_t program = 0;
    // Set here by MIDI channel 10 alone. A percussion clef or an unpitched note can still turn the
    // track into drums while the part is read.
    bool drums = false;
    // Keys by the id of their `midi-instrument`, handed to `read_note_content` for the part's
    // notes.
    UnpitchedKeys unpitched_keys;
};

using PartList = std::map<std::string, ScorePartInfo, std::less<>>;

// A MIDI number of the part list (1..128) as a 0-based value 0..127; NaN counts as 0.
std::uint8_t midi_number(double value) {
    const auto whole = base::saturate_cast<std::int64_t>(value);
    // The file counts from 1, so 1 becomes 0 and 128 becomes 127. A 0 in the file is held at 0
    // instead of wrapping round to 255.
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(whole - 1, 0, 127));
}

using musicxml_detail::attribute_is;

// A number that advances or moves back the time line: not a finite number counts as 0.
double duration_of(const XmlElement& element) {
    const auto d = xml_child_number(element, "duration");
    return d && std::isfinite(*d) ? *d : 0.0;
}

// The choice goes by which element exists, not by its text: an empty `work-title` still wins over
// a filled `movement-title`.
std::string score_title(const XmlElement& root) {
    if (const XmlElement* title = xml_path(root, "work/work-title")) return xml_text(*title);
    if (const XmlElement* movement = xml_child(root, "movement-title")) return xml_text(*movement);
    return {};
}

// A composer wins wherever it stands in the list; without one, the first creator of whatever type
// is used. A lyricist followed by a composer gives the composer.
std::string score_artist(const XmlElement& root) {
    const XmlElement* identification = xml_child(root, "identification");
    if (!identification) return {};
    const XmlElement* first_creator = nullptr;
    for (const auto& node : identification->children) {
        const XmlElement* creator = node.element();
        if (!creator || creator->name != "creator") continue;
        if (attribute_is(*creator, "type", "composer")) return xml_text(*creator);
        if (!first_creator) first_creator = creator;
    }
    return first_creator ? xml_text(*first_creator) : std::string();
}

PartList read_part_list(const XmlElement& root) {
    PartList parts;
    const XmlElement* part_list = xml_child(root, "part-list");
    if (!part_list) return parts;
    for (const auto& node : part_list->children) {
        const XmlElement* score_part = node.element();
        if (!score_part || score_part->name != "score-part") continue;
        ScorePartInfo info;
        if (const XmlElement* name = xml_child(*score_part, "part-name")) info.name = xml_text(*name);
        // A part may have several instruments. The last program read wins, one instrument on
        // channel 10 is enough to make the part drums, and the unpitched keys gather under their
        // own ids.
        for (const auto& instrument_node : score_part->children) {
            const XmlElement* instrument = instrument_node.element();
            if (!instrument || instrument->name != "midi-instrument") continue;
            if (const auto program = xml_child_number(*instrument, "midi-program")) {
                info.has_program = true;
                info.program = midi_number(*program);
            }
            if (const auto channel = xml_child_number(*instrument, "midi-channel"); channel && *channel == 10.0)
                info.drums = true;
            if (const auto key = xml_child_number(*instrument, "midi-unpitched")) {
                if (const auto id = xml_attribute(*instrument, "id"))
                    info.unpitched_keys.insert_or_assign(std::string(*id), midi_number(*key));
            }
        }
        // `read_part` falls back the same way for a missing id, so a `part` and a `score-part`
        // that both lack one still meet. A repeated id keeps the later entry.
        const std::string id(xml_attribute(*score_part, "id").value_or(""));
        parts.insert_or_assign(id, std::move(info));
    }
    return parts;
}

// The open-string keys of a `staff-details`, lowest line first; none when no pair reads.
std::optional<std::vector<std::int16_t>> staff_tuning(const XmlElement& details) {
    // Line number first, so that sorting the pairs puts the keys in line order. An entry that
    // lacks a readable line, step or octave is skipped without giving up the others.
    std::vector<std::pair<std::uint32_t, int>> pairs;
    for (const auto& node : details.children) {
        const XmlElement* tuning = node.element();
        if (!tuning || tuning->name != "staff-tuning") continue;
        const auto line_text = xml_attribute(*tuning, "line");
        if (!line_text) continue;
        const std::optional<std::uint32_t> line = base::parse_u32(*line_text);
        if (!line) continue;
        const XmlElement* step_element = xml_child(*tuning, "tuning-step");
        if (!step_element) continue;
        const std::optional<int> semitone = musicxml_step_semitone(xml_text(*step_element));
        const std::optional<double> octave = xml_child_number(*tuning, "tuning-octave");
        if (!semitone || !octave) continue;
        const int alter = musicxml_detail::rounded_alter(xml_child_number(*tuning, "tuning-alter").value_or(0.0));
        // Octave 2 and step E (semitone 4) give 12 * 3 + 4 = 40. Both helpers hold their results
        // to 16 bits, so this sum stays far inside `int` before the clamp brings it into the MIDI
        // range.
        const int key = 12 * (musicxml_detail::truncated_octave(*octave) + 1) + *semitone + alter;
        pairs.emplace_back(*line, std::clamp(key, 0, 127));
    }
    // Nothing rather than an empty list, so that `read_attributes` leaves a tuning read earlier in
    // place.
    if (pairs.empty()) return std::nullopt;
    std::sort(pairs.begin(), pairs.end());
    std::vector<std::int16_t> keys;
    keys.reserve(pairs.size());
    for (const auto& [line, key] : pairs) keys.push_back(static_cast<std::int16_t>(key));
    return keys;
}

// Reads the whole score into the imported score model.
class ScoreReader {
public:
    // Serves one score per object, because it moves `score_` out at the end and doesn't reset the
    // counters. `read_musicxml_score` makes a new reader for each call.
    base::Result<MusicXmlScore> read(const XmlElement& root);

private:
    // The time line of the part being read.
    struct TimeLine {
        // Duration units per quarter note. Like the meter, it carries over from one measure to the
        // next until an `attributes` element changes it.
        double divisions = 1;
        double beats = 4;
        double beat_type = 4;
        // In ticks from the start of the song, while `cursor`, `note_start` and `furthest` below
        // are in duration units from the start of the bar. `tick` joins the two scales.
        double bar_start = 0;
        double cursor = 0;
        // Kept apart from `cursor`, which has already moved past the note by the time a chord note
        // needs the same start.
        double note_start = 0;
        // The latest position a note or `forward` reached in the bar. A `backup` doesn't lower it,
        // so it measures the longest voice.
        double furthest = 0;
        bool drums = false;
        std::uint8_t capo = 0;
        std::optional<std::vector<std::int16_t>> tuning;

        // The tick of a position in the current bar, held at the furthest tick a song holds.
        double tick(double position) const {
            // With 4 divisions, position 6 is one and a half quarters after the bar's start.
            return std::min(position * kScoreTicksPerQuarter / divisions + bar_start, kMusicXmlMaxTick);
        }
    };

    void read_part(const XmlElement& part, std::size_t index, const PartList& parts);
    void read_measure(const XmlElement& measure, std::size_t part, std::size_t m, TimeLine& time,
                      const ScorePartInfo& info, ScoreTrack& track);
    void read_note(const XmlElement& note, TimeLine& time, const ScorePartInfo& info, ScoreTrack& track);
    static void read_attributes(const XmlElement& attributes, TimeLine& time);
    void read_barline(const XmlElement& barline, std::size_t m);

    // Filled by all parts in turn. The first part's `bar_ticks` must be complete before a later
    // part is read, since that part looks its bar starts up there.
    ImportedScore score_;
    std::size_t off_grid_ = 0;
    std::size_t grace_ = 0;
};

base::Result<MusicXmlScore> ScoreReader::read(const XmlElement& root) {
    if (root.name == "score-timewise")
        return base::fail("This MusicXML file is in the timewise layout; save it as partwise (the usual kind) and try again.");
    if (root.name != "score-partwise")
        return base::fail(base::fill("This isn't a MusicXML score (it starts with <{}>).", root.name));

    score_.title = score_title(root);
    score_.artist = score_artist(root);
    const PartList parts = read_part_list(root);

    // Counts `part` elements alone, so other children of the root don't shift it. It equals the
    // track's place in `score_.tracks` and is what the chord symbols store.
    std::size_t index = 0;
    for (const auto& node : root.children) {
        const XmlElement* part = node.element();
        if (!part || part->name != "part") continue;
        read_part(*part, index++, parts);
    }
    // Tested before the search for notes, which would also fail here but with a less exact
    // message.
    if (index == 0) return base::fail("This MusicXML file has no parts.");

    // Checked on every part, the cut ones included: a score whose notes all lie past the
    // sixteenth part has notes, and the parts warning says why the song holds none of them.
    const bool any_note = std::any_of(score_.tracks.begin(), score_.tracks.end(),
                                      [](const ScoreTrack& t) { return !t.notes.empty(); });
    if (!any_note) return base::fail("This MusicXML file has no notes.");
    MusicXmlScore result;
    if (score_.tracks.size() > kMusicXmlMaxTracks) {
        // Built before the resize, which would lose the true number of parts.
        result.warnings.push_back(base::fill("{} parts; only the first {} were brought in.", score_.tracks.size(),
                                             kMusicXmlMaxTracks));
        score_.tracks.resize(kMusicXmlMaxTracks);
    }
    if (off_grid_ > 0)
        result.warnings.push_back(base::fill(
            "{} note(s) weren't on the 16th-note grid (triplets or swing?) and were moved to the nearest 16th.",
            off_grid_));
    if (grace_ > 0) result.warnings.push_back(base::fill("{} grace note(s) left out.", grace_));
    result.score = std::move(score_);
    return result;
}

void ScoreReader::read_part(const XmlElement& part, std::size_t index, const PartList& parts) {
    // Stands in for a part the part list doesn't mention: no name, no program, not drums. It is
    // static so that `info` can refer to it.
    static const ScorePartInfo kNoInfo;
    const auto found = parts.find(xml_attribute(part, "id").value_or(""));
    const ScorePartInfo& info = found != parts.end() ? found->second : kNoInfo;

    ScoreTrack track;
    track.name = info.name;
    track.has_program = info.has_program;
    track.program = info.program;
    TimeLine time;
    time.drums = info.drums;

    // Bars are matched between parts by their place in the part; the `number` attribute of a
    // measure plays no role.
    std::size_t m = 0;
    for (const auto& node : part.children) {
        const XmlElement* measure = node.element();
        if (!measure || measure->name != "measure") continue;
        read_measure(*measure, index, m++, time, info, track);
    }
    // Closes the grid with the end of the last bar, so `bar_ticks` has one entry more than the
    // first part has bars. A later part with one extra measure starts it at that tick, and further
    // ones follow by their own lengths.
    if (index == 0) score_.bar_ticks.push_back(time.bar_start);

    // Taken over after the last measure because attributes and notes anywhere in the part may
    // change them; for tuning and capo the last value read stands.
    track.tuning = std::move(time.tuning);
    track.drums = time.drums;
    track.capo = time.capo;
    score_.tracks.push_back(std::move(track));
}

void ScoreReader::read_measure(const XmlElement& measure, std::size_t part, std::size_t m, TimeLine& time,
                               const ScorePartInfo& info, ScoreTrack& track) {
    // The first part lays the bar grid; later parts follow it as far as it goes.
    if (part == 0) score_.bar_ticks.push_back(time.bar_start);
    else if (m < score_.bar_ticks.size()) time.bar_start = score_.bar_ticks[m];
    const double start = time.bar_start;
    // Positions restart in each measure, so a voice that ends early or late doesn't shift the next
    // bar.
    time.cursor = time.note_start = time.furthest = 0;

    for (const auto& node : measure.children) {
        const XmlElement* child = node.element();
        if (!child) continue;
        const std::string& name = child->name;
        if (name == "note") {
            read_note(*child, time, info, track);
        } else if (name == "backup") {
            // Going back further than the bar's start stops at the start.
            time.cursor = std::max(time.cursor - duration_of(*child), 0.0);
        } else if (name == "forward") {
            time.cursor += duration_of(*child);
            time.furthest = std::max(time.furthest, time.cursor);
        } else if (name == "attributes") {
            read_attributes(*child, time);
        } else if (name == "harmony") {
            // Chord symbols are read from every part and so must be tested before the branch that
            // turns later parts away.
            if (auto text = read_harmony(*child))
                score_.chords.push_back(ScoreChord{part, time.tick(time.cursor), std::move(*text)});
        } else if (part != 0) {
            // Tempo marks, rehearsal marks and bar lines below this point come from the first part
            // alone; otherwise each part repeating them would add them again.
            continue;
        } else if (name == "sound") {
            if (const auto tempo = xml_attribute(*child, "tempo"))
                if (const auto bpm = xml_number(*tempo)) score_.tempos.push_back(ScoreTempo{time.tick(time.cursor), *bpm});
        } else if (name == "direction") {
            // A section begins at the bar's start, wherever in the bar its mark stands. A tempo in
            // the same direction keeps the exact position of the cursor.
            if (const XmlElement* type = xml_child(*child, "direction-type"))
                if (const XmlElement* rehearsal = xml_child(*type, "rehearsal"))
                    score_.sections.push_back(ScoreSection{xml_text(*rehearsal), time.bar_start});
            if (const XmlElement* sound = xml_child(*child, "sound"))
                if (const auto tempo = xml_attribute(*sound, "tempo"))
                    if (const auto bpm = xml_number(*tempo))
                        score_.tempos.push_back(ScoreTempo{time.tick(time.cursor), *bpm});
        } else if (name == "barline") {
            read_barline(*child, m);
        }
    }

    // The length the meter asks for: 3/8 gives 3 * 4 / 8 = 1.5 quarters.
    const double nominal = time.beats * 4.0 / time.beat_type * kScoreTicksPerQuarter;
    const double actual = time.furthest * kScoreTicksPerQuarter / time.divisions;
    double length = nominal;
    // In 4/4, a bar holding five quarters is stretched to five, and one holding three keeps its
    // four. A pickup marked implicit shrinks to what it holds, unless it holds nothing. The margin
    // of one tick keeps rounding in the durations from stretching a bar.
    if (actual > nominal + 1.0 || (attribute_is(measure, "implicit", "yes") && actual > 0.0)) length = actual;
    // Where the next measure starts, unless the grid of the first part gives that start.
    time.bar_start = std::min(start + length, kMusicXmlMaxTick);
}

void ScoreReader::read_note(const XmlElement& note, TimeLine& time, const ScorePartInfo& info, ScoreTrack& track) {
    const bool grace = xml_child(note, "grace") != nullptr;
    // Grace and cue notes take no time and leave the cursor alone. Grace notes alone are counted,
    // so cue notes go without a warning.
    if (grace || xml_child(note, "cue")) {
        if (grace) ++grace_;
        return;
    }
    // A chord note starts with the note before it and doesn't move the time line; its own duration
    // isn't read.
    if (!xml_child(note, "chord")) {
        time.note_start = time.cursor;
        time.cursor += duration_of(note);
        time.furthest = std::max(time.furthest, time.cursor);
    }
    // This must come after the cursor has moved, as a rest fills time too. The same holds for the
    // tied notes dropped below.
    if (xml_child(note, "rest")) return;
    // A note that ends a tie continues one already stored, so a tied chain becomes a single note
    // at its first tick. A middle link, with both a stop and a start, is dropped as well.
    for (const auto& node : note.children) {
        const XmlElement* tie = node.element();
        if (tie && tie->name == "tie" && attribute_is(*tie, "type", "stop")) return;
    }

    MusicXmlNoteReading reading = read_note_content(note, info.unpitched_keys);
    // Set before the content test, so that an unpitched note marks the track as drums even when it
    // yields no note.
    if (reading.unpitched) time.drums = true;
    if (!reading.content) return;
    MusicXmlNoteContent& content = *reading.content;

    ScoreNote out;
    out.lyric = std::move(content.lyric);
    out.tick = time.tick(time.note_start);
    out.has_position = content.has_position;
    out.string = content.string;
    out.fret = base::saturate_cast<std::int32_t>(content.fret);
    out.has_velocity = content.has_velocity;
    out.velocity = content.velocity;
    out.pitch = content.pitch;
    out.dead = content.dead;
    out.technique = content.technique;

    const double spaces = out.tick / kScoreTicksPerSpace;
    // The note is counted here but keeps its unrounded tick. A triplet eighth a third of a quarter
    // into the bar lies at 1.33 spaces, well past the margin of 0.05.
    if (std::abs(spaces - std::round(spaces)) > 0.05) ++off_grid_;
    track.notes.push_back(std::move(out));
}

// Changes just the values the element gives; the rest stay as earlier measures left them.
void ScoreReader::read_attributes(const XmlElement& attributes, TimeLine& time) {
    // Both `tick` and the bar length divide by this, so values below 1, zero and negatives
    // included, become 1.
    if (const auto divisions = xml_child_number(attributes, "divisions"))
        time.divisions = std::isfinite(*divisions) ? std::max(*divisions, 1.0) : 1.0;
    if (const XmlElement* meter = xml_child(attributes, "time")) {
        const auto beats = xml_child_number(*meter, "beats");
        const auto beat_type = xml_child_number(*meter, "beat-type");
        // A meter that is not positive and finite would give a bar no song can hold.
        if (beats && beat_type && std::isfinite(*beats) && std::isfinite(*beat_type) && *beats > 0 &&
            *beat_type > 0) {
            // Beats and beat type are replaced together, so a meter that reads only in part leaves
            // the old one whole.
            time.beats = *beats;
            time.beat_type = *beat_type;
        }
    }
    if (const XmlElement* clef = xml_child(attributes, "clef"))
        if (const XmlElement* sign = xml_child(*clef, "sign"); sign && xml_text(*sign) == "percussion")
            time.drums = true;
    if (const XmlElement* details = xml_child(attributes, "staff-details")) {
        if (const auto capo = xml_child_number(*details, "capo"))
            time.capo = static_cast<std::uint8_t>(std::clamp(base::saturate_cast<int>(*capo), 0, 24));
        if (auto tuning = staff_tuning(*details)) time.tuning = std::move(tuning);
    }
}

void ScoreReader::read_barline(const XmlElement& barline, std::size_t m) {
    bool open_repeat = false, close_repeat = false;
    std::uint8_t repeat_count = 0;
    if (const XmlElement* repeat = xml_child(barline, "repeat")) {
        const auto direction = xml_attribute(*repeat, "direction");
        open_repeat = direction == "forward";
        close_repeat = direction == "backward";
        if (close_repeat) {
            // The count holds the passes after the first: `times` of 3 gives 2, a missing or
            // unreadable one gives 1. The subtraction is done in 64 signed bits so that 0 becomes
            // -1 and is raised to 1 rather than wrapping.
            repeat_count = 1;
            if (const auto times_text = xml_attribute(*repeat, "times"))
                if (const auto times = base::parse_u32(*times_text))
                    repeat_count = static_cast<std::uint8_t>(std::clamp<std::int64_t>(std::int64_t{*times} - 1, 1, 255));
        }
    }
    const XmlElement* style = xml_child(barline, "bar-style");
    const bool double_bar = style && xml_text(*style) == "light-light";
    // Plain bar lines leave no mark.
    if (!open_repeat && !close_repeat && !double_bar) return;
    // A double bar is dropped when the same bar line closes a repeat. A measure with marks on both
    // sides adds two entries with the same `m`.
    score_.bar_marks.push_back(ScoreBarMark{m, close_repeat, repeat_count, open_repeat, double_bar && !close_repeat});
}

}  // namespace

base::Result<MusicXmlScore> read_musicxml_score(std::string_view text) {
    ORTLE_TRY(musicxml_detail::check_score_tags(text));
    ORTLE_TAKE(root, tokenize_xml(text));
    return ScoreReader().read(root);
}

}  // namespace ortle::core
