// The MusicXML 4.0 writer: head, part list, and one part per track with a measure per bar.

#include "ortle/core/musicxml/writer.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "ortle/base/format.hpp"
#include "ortle/core/chords/chords.hpp"
#include "ortle/core/song/general_midi.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/rendered.hpp"
#include "ortle/core/song/xml_text.hpp"

namespace ortle::core {
namespace {

// Ticks closer than this are the same position.
constexpr double kEpsilon = 0.000001;

// One note of a column: a fretted or muted cell with its technique letter.
struct ColumnNote {
    std::uint8_t string = 0;
    std::uint32_t fret = 0;  // 0 for a muted note
    bool muted = false;
    // The technique byte as stored, which may be 0 or unprintable; `write_column` tests it before
    // writing it.
    std::uint8_t letter = 0;
};

// A space of a track that holds notes or a stop.
struct Column {
    // Comes from `track_space_ticks`, so it need not lie on the even grid the bars use. `space`
    // stays the key for lyrics, chords, velocities and time regions.
    double tick = 0;
    std::uint32_t space = 0;
    std::vector<ColumnNote> notes;  // empty for a stop
};

struct WrittenTimeSignature {
    std::uint32_t beats = 4;
    std::uint32_t beat_type = 4;
    // Lets `write_part` write a new meter only where it differs from the bar before.
    bool operator==(const WrittenTimeSignature&) const = default;
};

struct Tempo {
    double tick = 0;
    double bpm = 0;
};

// Step letter, sharp and octave of a MIDI pitch (sharps only; octave -1 starts at pitch 0).
struct PitchName {
    char step = 'C';
    bool sharp = false;
    std::int64_t octave = 4;
};

// Pitch 61 has class 1 and gives C sharp in octave 60 / 12 - 1 = 4.
PitchName pitch_name(std::int64_t pitch) {
    static constexpr char kSteps[12] = {'C', 'C', 'D', 'D', 'E', 'F', 'F', 'G', 'G', 'A', 'A', 'B'};
    static constexpr bool kSharps[12] = {false, true, false, true, false, false, true, false, true, false, true, false};
    // The second remainder brings negative pitches into 0..11, where they can index the tables: -1
    // becomes 11, a B in octave -2.
    const std::int64_t pc = ((pitch % 12) + 12) % 12;
    const std::int64_t octave = (pitch - pc) / 12 - 1;
    return {kSteps[pc], kSharps[pc], octave};
}

// `length` is in sixteenths, and the coarsest beat that fits is taken: 16 gives 4/4, 14 gives 7/8,
// 15 gives 15/16, and 12 gives 3/4 rather than 6/8. Lengths outside these ranges are cut to at
// most 64/16, as with 66; `write_part` warns when the result doesn't match the bar.
WrittenTimeSignature time_signature(std::uint32_t length) {
    if (length < 132 && length % 4 == 0) return {length / 4, 4};
    if (length < 66 && length % 2 == 0) return {length / 2, 8};
    return {std::min<std::uint32_t>(length, 64), 16};
}

// The per-string loops over a space's bytes run to this count, which keeps them within
// `kMaxStrings` cells even if the track claims more strings.
std::uint8_t string_count(const SongTrack& track) { return std::min(track.strings, kMaxStrings); }

// The bars as (start, end) spaces: the bar lines below the song's end, 0 first.
std::vector<std::pair<std::uint32_t, std::uint32_t>> song_bars(const Song& song, const std::vector<BarLine>& lines) {
    const std::uint32_t total = song_space_count(song);
    std::vector<std::uint32_t> starts;
    for (const BarLine& line : lines)
        if (line.space < total && (starts.empty() || starts.back() != line.space)) starts.push_back(line.space);
    // The first bar starts at 0 even when no line is there, so no space lies before the first bar.
    if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bars;
    // Each bar ends where the next starts and the last at the song's end: starts 0, 16 and 32 with
    // 40 spaces give 0-16, 16-32 and 32-40. A line at the very end opens no bar, but `line_at_`
    // still holds it, so the last bar can show its closing repeat.
    for (std::size_t i = 0; i < starts.size(); ++i)
        bars.emplace_back(starts[i], i + 1 < starts.size() ? starts[i + 1] : std::max(total, starts[i]));
    return bars;
}

// The song tempo at 0, then every track's tempo changes, by tick; of entries within one tick
// the first stays.
std::vector<Tempo> tempo_list(const Song& song) {
    // Placed first so that the stable sort keeps it ahead of a change at tick 0, which is then
    // dropped as a duplicate. In the same way, an earlier track wins over a later one at the same
    // tick.
    std::vector<Tempo> all{{0, static_cast<double>(song.tempo)}};
    for (const SongTrack& track : song.tracks) {
        for (const TrackChange& change : track_effect_events(song, track, track_space_ticks(track)))
            if (const auto* tempo = std::get_if<TrackChange::Tempo>(&change.change))
                all.push_back({change.time, tempo->bpm});
    }
    std::stable_sort(all.begin(), all.end(), [](const Tempo& a, const Tempo& b) { return a.tick < b.tick; });
    std::vector<Tempo> kept;
    // The distance is measured from the last tempo kept, not from the last one seen.
    for (const Tempo& t : all)
        if (kept.empty() || std::abs(t.tick - kept.back().tick) >= 1.0) kept.push_back(t);
    return kept;
}

// Turns the cells of a track into the list `write_part` walks through, in order of space. Spaces
// with neither a note nor a stop leave no column, so the note before them sounds on.
std::vector<Column> track_columns(const SongTrack& track) {
    const std::vector<double> ticks = track_space_ticks(track);
    const std::uint8_t strings = string_count(track);
    std::vector<Column> columns;
    for (std::uint32_t space = 0; space < track.space_count; ++space) {
        const std::size_t base = std::size_t{space} * kSpaceBytes;
        // `space_count` may promise more spaces than the bytes hold; reading ends at the last
        // whole space.
        if (base + kSpaceBytes > track.notes.size()) break;
        Column column{ticks[space], space, {}};
        bool stop = false;
        for (std::uint8_t s = 0; s < strings; ++s) {
            const std::uint8_t cell = track.notes[base + s];
            const std::uint8_t letter = track.notes[base + kTechniqueOffset + s];
            // Values from `kCellFret` up are frets counted from there, so a cell equal to
            // `kCellFret` is the open string.
            if (cell >= kCellFret) column.notes.push_back({s, static_cast<std::uint32_t>(cell - kCellFret), false, letter});
            else if (cell == kCellMuted) column.notes.push_back({s, 0, true, letter});
            else if (cell == kCellStop) stop = true;
        }
        // Notes win over a stop on another string of the same space. A column without notes is
        // therefore a pure stop, which `write_part` writes as a rest.
        if (stop || !column.notes.empty()) columns.push_back(std::move(column));
    }
    return columns;
}

// The keys a drum track's part lists: its open strings and every fretted cell's pitch.
std::set<std::int64_t> drum_keys(const SongTrack& track) {
    const std::uint8_t strings = string_count(track);
    const std::vector<std::int16_t> open = track_string_pitches(track, 0, strings);
    // The open strings also cover muted cells, which `write_column` writes at fret 0. The set
    // drops repeated keys, so each instrument id is declared once per part.
    std::set<std::int64_t> keys(open.begin(), open.end());
    for (std::size_t base = 0; base + kSpaceBytes <= track.notes.size() && base / kSpaceBytes < track.space_count;
         base += kSpaceBytes) {
        for (std::uint8_t s = 0; s < strings; ++s) {
            const std::uint8_t cell = track.notes[base + s];
            if (cell >= kCellFret) keys.insert(std::int64_t{open[s]} + (cell - kCellFret));
        }
    }
    // Keys that MIDI can't hold are left undeclared, which is why `write_column` looks a pitch up
    // before it refers to it.
    std::erase_if(keys, [](std::int64_t k) { return k < 0 || k > 127; });
    return keys;
}

// The MIDI channel (1-16) a fretted track's part is given.
unsigned part_channel(const SongTrack& track, std::size_t index) {
    // Stored channels count from 0, and values above 15 are held at channel 16. From 128 up the
    // track has no channel of its own and gets one by its index.
    if (track.midi_channel < 128) return std::min<unsigned>(track.midi_channel + 1u, 16u);
    unsigned c = static_cast<unsigned>(index % 15);
    // Steps over channel 10, which the drum parts use: index 8 gets channel 9, index 9 gets 11,
    // index 14 gets 16, and index 15 starts again at 1.
    if (c >= 9) ++c;
    return c + 1;
}

// The technical element and the other notation of a technique letter.
struct LetterMarks {
    // `technical` goes inside the `technical` element and `notation` beside it. Both are views of
    // string literals, so there is nothing to own or free.
    std::string_view technical;
    std::string_view notation;
};

// The letter holds no bend size, so a bend is written as two semitones up and a release as two
// down. A letter without a mark here still reaches the file through `other-technical`, if it is
// printable.
LetterMarks letter_marks(std::uint8_t letter) {
    switch (letter) {
        case 'h': return {"<hammer-on type=\"stop\">H</hammer-on>", ""};
        case 'p': return {"<pull-off type=\"stop\">P</pull-off>", ""};
        case 'b':
        case '^': return {"<bend><bend-alter>2</bend-alter></bend>", ""};
        case 'r': return {"<bend><bend-alter>-2</bend-alter><release/></bend>", ""};
        case 't': return {"<tap/>", ""};
        case '<': return {"<harmonic><natural/></harmonic>", ""};
        case '/':
        case '\\': return {"", "<slide type=\"stop\" line-type=\"solid\"/>"};
        case '~': return {"", "<ornaments><wavy-line type=\"start\"/><wavy-line type=\"stop\"/></ornaments>"};
        default: return {"", ""};
    }
}

// The first entry of each space.
std::map<std::uint32_t, std::string_view> texts_by_space(std::span<const std::vector<LyricWord>> lists, std::size_t track) {
    // The views point into the caller's words, which must outlive the map. A track beyond the end
    // of `lists` gets an empty map.
    std::map<std::uint32_t, std::string_view> by_space;
    if (track < lists.size())
        for (const LyricWord& word : lists[track]) by_space.emplace(word.space, word.text);
    return by_space;
}

class Writer {
public:
    // Keeps references and spans, not copies, so the arguments must stay alive until `write`
    // returns.
    Writer(const MusicXmlSink& sink, const Song& song, std::span<const std::string> names,
           std::span<const std::uint8_t> capos, std::span<const ExportSection> sections,
           std::span<const std::vector<LyricWord>> lyrics, std::span<const std::vector<LyricWord>> chords)
        : sink_(sink), song_(song), names_(names), capos_(capos), sections_(sections), lyrics_(lyrics),
          chords_(chords) {}

    std::vector<std::string> write();

private:
    void write_head();
    void write_part_list();
    void write_part(std::size_t index);
    void write_attributes(const SongTrack& track, std::size_t index, bool first, const WrittenTimeSignature& time);
    void write_tempos_due(double position);
    void write_rests(double duration);
    // Hands the text gathered on once it reaches a piece (all of it with `all`).
    void flush(bool all = false);
    void write_harmony(std::string_view text);
    void write_column(const SongTrack& track, const std::string& part_id, const Column& column, double end,
                      std::optional<std::string_view> lyric, const std::set<std::int64_t>& declared_keys);

    const MusicXmlSink& sink_;
    // Set when the sink returns false and not cleared again. From then on `flush` throws its text
    // away and the loops over parts, bars and long rests end early.
    bool stopped_ = false;
    const Song& song_;
    std::span<const std::string> names_;
    std::span<const std::uint8_t> capos_;
    std::span<const ExportSection> sections_;
    std::span<const std::vector<LyricWord>> lyrics_;
    std::span<const std::vector<LyricWord>> chords_;

    std::string out_;
    std::vector<std::string> warnings_;
    std::vector<BarLine> lines_;
    // Bar lines by space, for looking up what stands at the start and the end of a bar.
    std::map<std::uint32_t, BarLine> line_at_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> bars_;
    std::vector<Tempo> tempos_;
    // Index of the next tempo to write. It only moves forward, which works because the first part
    // alone writes tempos, in rising order of position.
    std::size_t tempos_written_ = 0;
};

void Writer::flush(bool all) {
    if (out_.size() < kMusicXmlPiece && !all) return;
    // The sink isn't called with empty text, nor again after it has refused a piece. The text is
    // cleared in either case, so it doesn't pile up after a stop.
    if (!stopped_ && !out_.empty()) stopped_ = !sink_(out_);
    out_.clear();
}

// A rest of a dotted whole and more is that many dotted wholes and the split of what is left
// (which the split of the whole duration gives too): each is written and handed on in turn, so a
// long rest is never held whole.
void Writer::write_rests(double duration) {
    constexpr double kDottedWhole = 5760.0;
    double rounded = std::round(duration);
    // Written this way round so that NaN is turned away along with zero and negative lengths.
    if (!(rounded > 0.0)) return;
    // Also makes an infinite duration finite; without it the loop below would subtract forever.
    rounded = std::min(rounded, 4294967295.0);
    // Stops while at least one dotted whole is left, so the final call still has something to
    // split. For 12480 ticks, one rest of 5760 is written here and 6720 are left for that call.
    while (rounded >= 2 * kDottedWhole && !stopped_) {
        write_rest_notes(out_, kDottedWhole);
        rounded -= kDottedWhole;
        flush();
    }
    write_rest_notes(out_, rounded);
    flush();
}

std::vector<std::string> Writer::write() {
    // The bar lines, bars and tempos must be ready before the first part, as `write_part` reads
    // all three.
    lines_ = bar_line_map(song_);
    for (const BarLine& line : lines_) line_at_.emplace(line.space, line);
    bars_ = song_bars(song_, lines_);
    tempos_ = tempo_list(song_);

    write_head();
    write_part_list();
    flush();
    for (std::size_t i = 0; i < song_.tracks.size() && !stopped_; ++i) write_part(i);
    out_ += "</score-partwise>\n";
    flush(true);
    // After a stop the warnings are dropped too, so an empty list alone doesn't show that the
    // whole score was written.
    if (stopped_) return {};

    std::uint64_t text_spaces = 0;
    for (const SongTrack& track : song_.tracks) {
        for (std::size_t base = 0; base + kSpaceBytes <= track.notes.size(); base += kSpaceBytes) {
            const auto top = track.notes[base + kTopTextByte];
            const auto bottom = track.notes[base + kBottomTextByte];
            // A byte of 0 or a blank counts as no text, and a space with text on both lines counts
            // once.
            if ((top != 0 && top != ' ') || (bottom != 0 && bottom != ' ')) ++text_spaces;
        }
    }
    if (text_spaces > 0)
        warnings_.push_back(base::fill("{} space(s) of text-line characters aren't written to MusicXML.", text_spaces));

    std::vector<std::string> warnings;
    // Drops a warning equal to the one just before it.
    for (std::string& warning : warnings_)
        if (warnings.empty() || warnings.back() != warning) warnings.push_back(std::move(warning));
    return warnings;
}

// Empty fields are left out rather than written as empty elements. The artist goes out as the
// composer, the type `score_artist` in the reader looks for first.
void Writer::write_head() {
    out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    out_ += "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
            "\"http://www.musicxml.org/dtds/partwise.dtd\">\n";
    out_ += "<score-partwise version=\"4.0\">\n";
    if (!song_.title.empty()) out_ += fmt::format("  <work><work-title>{}</work-title></work>\n", xml_escape(song_.title));
    out_ += "  <identification>\n";
    if (!song_.artist.empty())
        out_ += fmt::format("    <creator type=\"composer\">{}</creator>\n", xml_escape(song_.artist));
    if (!song_.transcribed_by.empty())
        out_ += fmt::format("    <creator type=\"arranger\">{}</creator>\n", xml_escape(song_.transcribed_by));
    out_ += "    <encoding><software>Tunvale</software></encoding>\n";
    out_ += "  </identification>\n";
}

void Writer::write_part_list() {
    out_ += "  <part-list>\n";
    for (std::size_t i = 0; i < song_.tracks.size(); ++i) {
        const SongTrack& track = song_.tracks[i];
        // `write_part` builds the same id from the same index; the two must stay alike, or a part
        // loses its entry in the list.
        const std::string id = fmt::format("P{}", i + 1);
        // A missing or empty name falls back to the track's own label.
        const std::string name = i < names_.size() && !names_[i].empty() ? names_[i] : track_label(track, i);
        out_ += fmt::format("    <score-part id=\"{}\">\n", id);
        out_ += fmt::format("      <part-name>{}</part-name>\n", xml_escape(name));
        if (!is_drum_track(track)) {
            out_ += fmt::format(
                "      <score-instrument id=\"{}-I1\"><instrument-name>{}</instrument-name></score-instrument>\n", id,
                xml_escape(gm_program_name(track.program & 0x7F)));
            // Programs count from 1 in MusicXML, so the stored 0..127 goes out as 1..128.
            out_ += fmt::format(
                "      <midi-instrument id=\"{}-I1\"><midi-channel>{}</midi-channel><midi-program>{}</midi-program>"
                "</midi-instrument>\n",
                id, part_channel(track, i), (track.program & 0x7F) + 1);
        } else {
            const std::set<std::int64_t> keys = drum_keys(track);
            for (const std::int64_t key : keys) {
                const auto drum = gm_drum_name(key);
                const std::string name = drum ? std::string(*drum) : fmt::format("Drum {}", key);
                out_ += fmt::format(
                    "      <score-instrument id=\"{}-I{}\"><instrument-name>{}</instrument-name></score-instrument>\n",
                    id, key, xml_escape(name));
            }
            // A second loop over the same keys, because MusicXML wants the `score-instrument`
            // elements of a part before its `midi-instrument` elements. The id carries the key
            // itself, while `midi-unpitched` counts from 1: key 38 has an id ending in I38 and the
            // value 39.
            for (const std::int64_t key : keys)
                out_ += fmt::format(
                    "      <midi-instrument id=\"{}-I{}\"><midi-channel>10</midi-channel><midi-unpitched>{}"
                    "</midi-unpitched></midi-instrument>\n",
                    id, key, key + 1);
        }
        out_ += "    </score-part>\n";
    }
    out_ += "  </part-list>\n";
}

void Writer::write_attributes(const SongTrack& track, std::size_t index, bool first, const WrittenTimeSignature& time) {
    out_ += "      <attributes>\n";
    if (first) {
        // With 960 units to the quarter, ticks can be written as durations unchanged. The dotted
        // whole of 5760 in `write_rests` rests on the same number.
        out_ += "        <divisions>960</divisions>\n";
        out_ += "        <key><fifths>0</fifths></key>\n";
    }
    // Written on every call, while the divisions, key, clef and staff details go out with the
    // first bar alone.
    out_ += fmt::format("        <time><beats>{}</beats><beat-type>{}</beat-type></time>\n", time.beats, time.beat_type);
    if (first && !is_drum_track(track)) {
        const std::uint8_t strings = string_count(track);
        const std::vector<std::int16_t> open = track_string_pitches(track, 0, strings);
        out_ += "        <clef><sign>TAB</sign><line>5</line></clef>\n";
        out_ += "        <staff-details>\n";
        out_ += fmt::format("          <staff-lines>{}</staff-lines>\n", strings);
        for (std::uint8_t j = 0; j < strings; ++j) {
            const PitchName name = pitch_name(open[j]);
            out_ += fmt::format(
                "          <staff-tuning line=\"{}\"><tuning-step>{}</tuning-step>{}<tuning-octave>{}</tuning-octave>"
                "</staff-tuning>\n",
                j + 1, name.step, name.sharp ? "<tuning-alter>1</tuning-alter>" : "", name.octave);
        }
        // No capo element means no capo, so neither a zero nor a missing entry is written.
        if (index < capos_.size() && capos_[index] != 0) out_ += fmt::format("          <capo>{}</capo>\n", capos_[index]);
        out_ += "        </staff-details>\n";
    } else if (first) {
        out_ += "        <clef><sign>percussion</sign></clef>\n";
        out_ += "        <staff-details><staff-lines>5</staff-lines></staff-details>\n";
    }
    out_ += "      </attributes>\n";
}

// Writes the tempos up to `position` that haven't gone out yet. A change that falls between two
// columns waits for the next column or bar start, since a direction takes effect where it stands
// in the measure.
void Writer::write_tempos_due(double position) {
    while (tempos_written_ < tempos_.size() && tempos_[tempos_written_].tick <= position + kEpsilon) {
        const double bpm = std::round(tempos_[tempos_written_].bpm);
        out_ += fmt::format(
            "      <direction placement=\"above\"><direction-type><metronome><beat-unit>quarter</beat-unit>"
            "<per-minute>{}</per-minute></metronome></direction-type><sound tempo=\"{}\"/></direction>\n",
            bpm, bpm);
        ++tempos_written_;
    }
}

void Writer::write_harmony(std::string_view text) {
    const auto chord = parse_chord_symbol(text);
    // Text that doesn't parse as a chord symbol is left out without a warning.
    if (!chord) return;
    // Roots and basses are spelled with sharps, so a B flat comes out as A sharp.
    const PitchName root = pitch_name(chord->root);
    std::string bass;
    if (chord->bass) {
        const PitchName name = pitch_name(*chord->bass);
        bass = fmt::format("<bass><bass-step>{}</bass-step>{}</bass>", name.step,
                           name.sharp ? "<bass-alter>1</bass-alter>" : "");
    }
    out_ += fmt::format("      <harmony><root><root-step>{}</root-step>{}</root><kind text=\"{}\">{}</kind>{}</harmony>\n",
                        root.step, root.sharp ? "<root-alter>1</root-alter>" : "", xml_escape(chord->quality),
                        chord_kind_name(chord->quality), bass);
}

// Walks the bars and columns side by side and fills the time between columns with rests, so that
// each measure is covered from start to end. Apart from the notes it writes what hangs on a bar:
// the meter when it changes, repeats and double bars and, in the first part, tempos and section
// names.
void Writer::write_part(std::size_t index) {
    const SongTrack& track = song_.tracks[index];
    const bool first_part = index == 0;
    const std::string id = fmt::format("P{}", index + 1);
    const std::vector<Column> columns = track_columns(track);
    // The same function filled the part list, so the ids that notes refer to are the ones declared
    // there.
    const std::set<std::int64_t> declared = is_drum_track(track) ? drum_keys(track) : std::set<std::int64_t>{};
    const auto lyrics = texts_by_space(lyrics_, index);
    const auto chords = texts_by_space(chords_, index);

    out_ += fmt::format("  <part id=\"{}\">\n", id);
    std::optional<WrittenTimeSignature> last_time;
    // Runs on across the bars rather than restarting, so a column isn't written twice.
    std::size_t c = 0;
    for (std::size_t b = 0; b < bars_.size(); ++b) {
        const auto [s, e] = bars_[b];
        const std::uint32_t length = e - s;
        out_ += fmt::format("    <measure number=\"{}\">\n", b + 1);
        if (const auto line = line_at_.find(s); line != line_at_.end() && line->second.open_repeat)
            out_ += "      <barline location=\"left\"><bar-style>heavy-light</bar-style><repeat direction=\"forward\"/>"
                    "</barline>\n";
        const WrittenTimeSignature time = time_signature(length);
        // The test for the first bar must come first, since `last_time` is still empty there.
        if (b == 0 || time != *last_time) write_attributes(track, index, b == 0, time);
        last_time = time;
        if (first_part) {
            // Compares the bar with its meter in whole numbers: a bar of 66 sixteenths written as
            // 64/16 gives 1056 against 1024 and is reported. Doing this in the first part alone
            // keeps the warning from repeating for every track.
            if (std::uint64_t{length} * time.beat_type != std::uint64_t{time.beats} * 16)
                warnings_.push_back(base::fill("Bar {} is {} sixteenths long; it's written as {}/{}.", b + 1, length,
                                               time.beats, time.beat_type));
            // A section is matched by its exact space, so it shows only where a bar starts.
            for (const ExportSection& section : sections_)
                if (section.space == s)
                    out_ += fmt::format(
                        "      <direction placement=\"above\"><direction-type><rehearsal>{}</rehearsal>"
                        "</direction-type></direction>\n",
                        xml_escape(section.name));
            write_tempos_due(s * kGridSpaceTicks);
        }

        // Bars lie on the even grid, while column ticks may be squeezed by time regions. Columns
        // are therefore sorted into bars by tick and not by space.
        const double start = s * kGridSpaceTicks;
        const double end = e * kGridSpaceTicks;
        while (c < columns.size() && columns[c].tick < start - kEpsilon) ++c;
        // Ends up one past the last column that starts before the bar's end.
        std::size_t last = c;
        while (last < columns.size() && columns[last].tick < end - kEpsilon) ++last;
        // How far the bar has been filled so far; a column that starts later than this gets rests
        // before it.
        double p = start;
        for (; c < last; ++c) {
            const Column& column = columns[c];
            const double t = column.tick;
            if (t > p + kEpsilon) {
                write_rests(t - p);
                p = t;
            }
            // Must follow the rests, so that the tempo mark stands at the tick of this column.
            if (first_part) write_tempos_due(t);
            // A column lasts until the next one or the end of the bar, whichever comes first, so
            // notes aren't tied across bar lines.
            const double n = c + 1 < last ? columns[c + 1].tick : end;
            if (column.notes.empty()) {
                write_rests(n - t);
            } else {
                // Chord symbols and lyrics hang on a column with notes; on a stop they aren't
                // written. The harmony must come before the note, or it would apply from the
                // note's end.
                if (const auto chord = chords.find(column.space); chord != chords.end()) write_harmony(chord->second);
                const auto lyric = lyrics.find(column.space);
                write_column(track, id, column, n,
                             lyric != lyrics.end() ? std::optional<std::string_view>(lyric->second) : std::nullopt,
                             declared);
            }
            p = n;
        }
        // Also fills a bar without columns, where `p` is still at the start.
        if (p < end - kEpsilon) write_rests(end - p);

        if (const auto line = line_at_.find(e); line != line_at_.end()) {
            // The stored count leaves out the first pass, so one repeat is written as `times` 2,
            // the reverse of `read_barline`. A closing repeat takes precedence over a double bar.
            if (line->second.close_repeat)
                out_ += fmt::format(
                    "      <barline location=\"right\"><bar-style>light-heavy</bar-style><repeat direction=\"backward\" "
                    "times=\"{}\"/></barline>\n",
                    line->second.repeat_count + 1);
            else if (line->second.double_bar)
                out_ += "      <barline location=\"right\"><bar-style>light-light</bar-style></barline>\n";
        }
        out_ += "    </measure>\n";
        flush();
        if (stopped_) return;
    }
    out_ += "  </part>\n";
}

// Writes one column as a chord of tied pieces. The outer loop runs over the pieces and the inner
// one over the notes, so all notes of a piece stand together before the next piece begins.
void Writer::write_column(const SongTrack& track, const std::string& part_id, const Column& column, double end,
                          std::optional<std::string_view> lyric, const std::set<std::int64_t>& declared_keys) {
    const bool drum = is_drum_track(track);
    const std::uint8_t strings = string_count(track);
    const std::vector<std::int16_t> open = track_string_pitches(track, 0, strings);
    // In a region of 3 spaces in the time of 2, `spaces` is 3 and `in_time_of` is 2.
    const TimeRegionPair pair = time_region_at(track, column.space);
    const double real = end - column.tick;

    // The note values are chosen from the written length, not the sounding one: 320 ticks in a
    // 3-in-2 region are written as 320 * 3 / 2 = 480, an eighth.
    std::vector<NotePiece> pieces = split_note_duration(real * pair.spaces / pair.in_time_of);
    // A length too short for a note value still gets one piece, so the notes don't vanish.
    if (pieces.empty()) pieces.push_back({1, "128th", false});
    // Every piece but the last lasts its written share of the real length; the last what is
    // left, so the durations add up to the real length.
    std::vector<std::int64_t> durations;
    // If 1200 written ticks in a 3-in-2 region split into 960 and 240, the real length is 800: the
    // first piece takes 640 and the last gets the remaining 160.
    std::int64_t used = 0;
    for (std::size_t k = 0; k + 1 < pieces.size(); ++k) {
        const auto d = static_cast<std::int64_t>(
            std::round(static_cast<double>(pieces[k].ticks) * pair.in_time_of / pair.spaces));
        durations.push_back(d);
        used += d;
    }
    // Held at 1 or more, in case rounding has already used up the whole length.
    durations.push_back(std::max<std::int64_t>(static_cast<std::int64_t>(std::round(real)) - used, 1));

    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const NotePiece& piece = pieces[k];
        const bool first_piece = k == 0;
        const bool last_piece = k + 1 == pieces.size();
        for (std::size_t i = 0; i < column.notes.size(); ++i) {
            const ColumnNote& note = column.notes[i];
            // A muted note has fret 0 and so takes the pitch of its open string.
            const std::int64_t pitch = std::int64_t{open[note.string]} + note.fret;
            const PitchName name = pitch_name(pitch);
            std::string& o = out_;
            o += "      <note";
            // MusicXML gives `dynamics` as a percentage of velocity 90, so 90 is written as 100.00
            // and 45 as 50.00. Notes without a stored velocity get no attribute.
            if (const auto v = track.velocities.find(NotePlace{column.space, note.string}); v != track.velocities.end())
                o += fmt::format(" dynamics=\"{:.2f}\"", v->second / 0.9);
            o += '>';
            // Marks the notes after the first as sounding with it; without this they would follow
            // one another in time.
            if (i > 0) o += "<chord/>";
            // A display position can't carry a sharp, so two neighbouring drum keys may look
            // alike. The `instrument` reference further down tells them apart.
            if (drum)
                o += fmt::format("<unpitched><display-step>{}</display-step><display-octave>{}</display-octave></unpitched>",
                                 name.step, name.octave);
            else
                o += fmt::format("<pitch><step>{}</step>{}<octave>{}</octave></pitch>", name.step,
                                 name.sharp ? "<alter>1</alter>" : "", name.octave);
            o += fmt::format("<duration>{}</duration>", durations[k]);
            // A middle piece gets both a stop and a start. `tie` is for the sound and `tied`, in
            // the notations below, for the drawn curve, so both are written.
            if (!first_piece) o += "<tie type=\"stop\"/>";
            if (!last_piece) o += "<tie type=\"start\"/>";
            // Only keys the part list declares are referenced (it lists keys 0 to 127).
            if (drum && declared_keys.contains(pitch)) o += fmt::format("<instrument id=\"{}-I{}\"/>", part_id, pitch);
            o += fmt::format("<voice>1</voice><type>{}</type>{}", piece.type, piece.dotted ? "<dot/>" : "");
            if (pair.spaces != 1 || pair.in_time_of != 1)
                o += fmt::format("<time-modification><actual-notes>{}</actual-notes><normal-notes>{}</normal-notes>"
                                 "</time-modification>",
                                 pair.spaces, pair.in_time_of);
            if (note.muted) o += "<notehead>x</notehead>";
            else if (first_piece && note.letter == '(') o += "<notehead parentheses=\"yes\">normal</notehead>";

            // A technique belongs to the attack, so the tied pieces after the first don't repeat
            // it.
            const LetterMarks marks = first_piece ? letter_marks(note.letter) : LetterMarks{};
            o += "<notations>";
            if (!first_piece) o += "<tied type=\"stop\"/>";
            if (!last_piece) o += "<tied type=\"start\"/>";
            o += marks.notation;
            // MusicXML counts strings from the highest, so on six strings string 0 is written as 6
            // and string 5 as 1.
            o += fmt::format("<technical><string>{}</string><fret>{}</fret>", strings - note.string, note.fret);
            // Letters outside printable ASCII cannot be written as XML text (nor read back).
            if (first_piece && note.letter >= '!' && note.letter <= '~') {
                o += marks.technical;
                // The letter itself is kept as well, since several letters share one mark above
                // and others have none.
                o += "<other-technical>ortle:";
                o += xml_escape(std::string_view(reinterpret_cast<const char*>(&note.letter), 1));
                o += "</other-technical>";
            }
            o += "</technical></notations>";
            // The text goes on the first note of the first piece, so a chord or a tied note shows
            // it once. A trailing hyphen means the word goes on: "hel-" is written as "hel" with
            // the syllabic `begin`.
            if (first_piece && i == 0 && lyric) {
                const bool continues = lyric->ends_with('-');
                const std::string_view text = continues ? lyric->substr(0, lyric->size() - 1) : *lyric;
                o += fmt::format("<lyric number=\"1\"><syllabic>{}</syllabic><text>{}</text></lyric>",
                                 continues ? "begin" : "single", xml_escape(text));
            }
            o += "</note>\n";
            // Called after each note, so a bar with many notes doesn't build up in memory. A piece
            // may therefore end in the middle of a measure, and a sink must join the pieces in
            // order.
            flush();
        }
    }
}

}  // namespace

std::vector<std::string> write_musicxml_to(const MusicXmlSink& sink, const Song& song,
                                           std::span<const std::string> track_names,
                                           std::span<const std::uint8_t> capos, std::span<const ExportSection> sections,
                                           std::span<const std::vector<LyricWord>> lyrics,
                                           std::span<const std::vector<LyricWord>> chords) {
    return Writer(sink, song, track_names, capos, sections, lyrics, chords).write();
}

MusicXmlExport write_musicxml(const Song& song, std::span<const std::string> track_names,
                              std::span<const std::uint8_t> capos, std::span<const ExportSection> sections,
                              std::span<const std::vector<LyricWord>> lyrics,
                              std::span<const std::vector<LyricWord>> chords) {
    MusicXmlExport result;
    // Returns true each time, so the writer doesn't stop early and the text is complete when
    // `write_musicxml_to` returns.
    const MusicXmlSink gather = [&result](std::string_view piece) {
        result.text.append(piece);
        return true;
    };
    result.warnings = write_musicxml_to(gather, song, track_names, capos, sections, lyrics, chords);
    return result;
}

}  // namespace ortle::core
