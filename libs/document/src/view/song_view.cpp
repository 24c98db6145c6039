/*
 * Builds the view of a song from its core data and writes that view as JSON text. song_view fills
 * a head with texts, bar lines and tempo map, then adds one track_view per track, paired with its
 * setup by index. track_view runs a row of helpers that each fill their own part of one TrackView;
 * some read fields set earlier, so their order matters. Positions are given in spaces, with ticks
 * divided by a fixed number per space. The value form takes another way: a head without tracks is
 * turned into a value tree, and track texts written elsewhere are put in its place for them.
 */
#include "ortle/document/view/song_view.hpp"

#include <algorithm>
#include <charconv>

#include "ortle/base/format.hpp"
#include "ortle/core/song/general_midi.hpp"
#include "ortle/core/song/labels.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/render.hpp"

namespace ortle::document {

// The track entry of a view head written in the value form: the head has no tracks, and the
// tracks' own texts go in afterwards.
struct NoTrack {
    friend bool operator==(const NoTrack&, const NoTrack&) = default;
};

}  // namespace ortle::document

// Lets a head with this track type be written at all. song_view_head adds no tracks, so in this
// file the null itself does not reach the text.
template <>
struct ortle::json::Codec<ortle::document::NoTrack> {
    template <class W>
    static void write(W& w, const ortle::document::NoTrack&) { w.null(); }
};

namespace ortle::document {
namespace {

using core::editjson::EffectKindJson;
using core::editjson::KindJson;
namespace kind_json = core::editjson::kind_json;

// Divides ticks to give positions in spaces: 360 ticks are position 1.5.
constexpr double kSpaceTicks = 240.0;
// The program byte carries two things: the low seven bits are the program, the top bit says that
// notes do not ring. 0x99 is program 25 with the ring switched off.
constexpr std::uint8_t kProgramMask = 0x7f;
constexpr std::uint8_t kNoRingBit = 0x80;
constexpr std::int32_t kMaxBendCents = 2400;

// A byte that shows as a character: a technique letter or a text-line character.
bool printable(std::uint8_t byte) { return byte >= 33 && byte <= 126; }

// Does no check of its own; callers that pass track bytes test them with printable first.
Letter letter_of(std::uint8_t byte) { return Letter{static_cast<char>(byte)}; }

constexpr Letter kStrokeDown{'D'};
constexpr Letter kStrokeUp{'U'};
constexpr Letter kTempo{'T'};
constexpr Letter kInstrument{'I'};
constexpr Letter kVolume{'V'};
// Pan, chorus, reverb, modulation and pitch bend share this letter, so only the text and the kind
// tell them apart.
constexpr Letter kControl{'+'};

// The instrument kind a track's strings and tuning suggest: a drum track is drums; 4 strings a
// bass; 5 a bass unless the fifth string is tuned up (a banjo's short string); 6 a bass when the
// lowest string is tuned down more than 7 semitones; 7 or more a guitar of that many strings;
// anything else a six-string guitar.
KindJson derived_kind(const core::SongTrack& track) {
    // Tested before the strings, so a drum track with four strings is not taken for a bass.
    if (track.drums) return kind_json::Drums{};
    const std::uint8_t n = track.strings;
    switch (n) {
        case 4: return kind_json::Bass{4};
        case 5:
            if (track.tuning[4] <= 0) return kind_json::Bass{5};
            return kind_json::Banjo{};
        case 6:
            // A lowest string at -12 gives a bass, while one at exactly -7 is still a guitar.
            if (track.tuning[0] < -7) return kind_json::Bass{6};
            return kind_json::Guitar{6};
        // Counts from 0 to 3 also end here and give six strings.
        default: return kind_json::Guitar{n >= 7 ? n : std::uint8_t{6}};
    }
}

// The running position of an effect change as a space of the track: capped at its last space.
std::uint32_t capped_space(std::uint64_t position, std::uint32_t space_count) {
    // Without this test space_count - 1 would wrap to the largest 32-bit number and the cap would
    // do nothing. With 64 spaces, position 70 becomes 63.
    if (space_count == 0) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(position, space_count - 1));
}

// The value is unsigned, so only the upper end needs a limit: 300 becomes 127.
std::uint16_t capped_level(std::uint16_t p) { return std::min<std::uint16_t>(p, 127); }

// The view of one effect change, or none for a kind code outside 1 to 10.
std::optional<EffectChangeView> effect_change_view(std::uint16_t code, std::uint16_t p, std::uint32_t space) {
    EffectChangeView v;
    switch (code) {
        case 1:
            v = {space, kStrokeDown, "Stroke down", EffectKindJson::StrokeDown, 0};
            break;
        case 2:
            v = {space, kStrokeUp, "Stroke up", EffectKindJson::StrokeUp, 0};
            break;
        case 3:
            v = {space, kTempo, base::fill("Tempo {}", p), EffectKindJson::Tempo, p};
            break;
        case 4: {
            // The mask keeps the number within 0 to 127 for the name lookup; the view's value
            // stays the unmasked p.
            const auto program = static_cast<std::uint8_t>(p & kProgramMask);
            v = {space, kInstrument, base::fill("Instrument {} - {}", program, core::gm_program_name(program)),
                 EffectKindJson::Instrument, p};
            break;
        }
        case 5:
            v = {space, kVolume, base::fill("Volume {}", capped_level(p)), EffectKindJson::Volume, capped_level(p)};
            break;
        case 6:
            v = {space, kControl, base::fill("Pan {}", capped_level(p)), EffectKindJson::Pan, capped_level(p)};
            break;
        case 7:
            v = {space, kControl, base::fill("Chorus {}", capped_level(p)), EffectKindJson::Chorus, capped_level(p)};
            break;
        case 8:
            v = {space, kControl, base::fill("Reverb {}", capped_level(p)), EffectKindJson::Reverb, capped_level(p)};
            break;
        case 9:
            v = {space, kControl, base::fill("Modulation {}", capped_level(p)), EffectKindJson::Modulation,
                 capped_level(p)};
            break;
        case 10: {
            // The 16 bits are read as a signed number before clamping: 65336 is -200 cents.
            // Clamping the unsigned value first would turn each downward bend into the highest
            // upward one.
            const std::int32_t cents =
                std::clamp<std::int32_t>(static_cast<std::int16_t>(p), -kMaxBendCents, kMaxBendCents);
            v = {space, kControl, base::fill("Pitch bend {}", cents), EffectKindJson::PitchBend, cents};
            break;
        }
        default: return std::nullopt;
    }
    return v;
}

// Keys and labels are filled in the same string order, so one index serves both lists. A label is
// the key's number or its pitch class name, as the track's display flag says.
void add_strings(const core::SongTrack& track, std::uint8_t strings, TrackView& view) {
    view.open_keys = core::track_string_pitches(track, 0, strings);
    view.labels.reserve(strings);
    for (const std::int16_t key : view.open_keys) {
        view.labels.emplace_back(track.display_midi_numbers ? std::to_string(key)
                                                            : std::string(core::pitch_class_name(key, true)));
    }
}

void add_grid(const core::SongTrack& track, TrackView& view) {
    const std::vector<double> ticks = core::track_space_ticks(track);
    view.x.reserve(ticks.size());
    for (const double t : ticks) view.x.push_back(static_cast<float>(t / kSpaceTicks));
}

const CellText kMutedText("x");
const CellText kStopText("*");

// A byte has at most three digits, so the conversion cannot run out of room and CellText cuts
// nothing off.
CellText fret_text(std::uint8_t fret) {
    char digits[4];
    const auto end = std::to_chars(digits, digits + sizeof digits, fret).ptr;
    return CellText(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Notes, loose technique letters and text lines in one pass over the note bytes.
void add_cells(const core::SongTrack& track, std::uint8_t strings, TrackView& view) {
    // The volume in force at each space, used below for notes that have no velocity of their own.
    const std::vector<std::uint8_t> volumes = core::track_volume_per_space(track);
    // Limited by the whole records really present in the note bytes, so a track that claims more
    // spaces than it stores is not read past its end.
    const std::uint32_t spaces = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(track.space_count, track.notes.size() / core::kSpaceBytes));
    // Walks forward together with the cells instead of searching for each note. This relies on the
    // velocities being sorted by place, and on the loops below going space by space and, within a
    // space, string by string.
    auto velocity = track.velocities.begin();
    const auto velocities_end = track.velocities.end();
    // Room for the notes the track holds, not one a space: a long track of few notes would take
    // a record's room for every space.
    std::size_t note_count = 0;
    for (std::uint32_t s = 0; s < spaces; ++s) {
        const std::uint8_t* record = track.notes.data() + std::size_t{s} * core::kSpaceBytes;
        for (std::uint8_t g = 0; g < strings; ++g) {
            const std::uint8_t cell = record[g];
            // Must accept the same cells as the second pass, where the remaining ones add no note;
            // then the reserved room is exact.
            note_count += cell == core::kCellMuted || cell == core::kCellStop || cell >= core::kCellFret ? 1 : 0;
        }
    }
    view.notes.reserve(note_count);
    for (std::uint32_t s = 0; s < spaces; ++s) {
        const std::uint8_t* record = track.notes.data() + std::size_t{s} * core::kSpaceBytes;
        for (std::uint8_t g = 0; g < strings; ++g) {
            const std::uint8_t cell = record[g];
            const std::uint8_t letter = record[core::kTechniqueOffset + g];
            NoteView note;
            if (cell == core::kCellMuted) {
                note.t = kMutedText;
            } else if (cell == core::kCellStop) {
                note.t = kStopText;
            } else if (cell >= core::kCellFret) {
                // The cell stores the fret with an offset: a cell equal to kCellFret is fret 0,
                // the open string.
                note.fret = static_cast<std::uint8_t>(cell - core::kCellFret);
                note.t = fret_text(*note.fret);
            } else {
                // A letter on a string without a note has no NoteView to sit in, so it goes to a
                // list of its own. The cell is then done, and the velocity cursor may lag until
                // the next note moves it on.
                if (printable(letter)) view.loose_effects.emplace_back(s, g, letter_of(letter));
                continue;
            }
            note.s = s;
            note.g = g;
            if (printable(letter)) note.fx = letter_of(letter);
            const core::NotePlace place{s, g};
            while (velocity != velocities_end && velocity->first < place) ++velocity;
            // The cursor now stands at the first entry not before this place, so an entry for a
            // place without a note is passed over and cannot attach to a later note.
            if (velocity != velocities_end && velocity->first == place) note.vel = velocity->second;
            // A stop sounds nothing and gets no plays value. Other notes take their own velocity,
            // then the volume at their space, then the track volume if the volume list is too
            // short.
            if (cell != core::kCellStop) {
                if (note.vel) note.plays = note.vel;
                else note.plays = s < volumes.size() ? volumes[s] : track.volume;
            }
            view.notes.push_back(std::move(note));
        }
        // Reads a flag that the caller must set on the view before this pass; otherwise the text
        // characters would be left out.
        if (view.has_top_text && printable(record[core::kTopTextByte])) {
            view.top_text.emplace_back(s, letter_of(record[core::kTopTextByte]));
        }
        if (view.has_bottom_text && printable(record[core::kBottomTextByte])) {
            view.bottom_text.emplace_back(s, letter_of(record[core::kBottomTextByte]));
        }
    }
}

void add_effects(const core::SongTrack& track, TrackView& view) {
    // Wide enough that adding up many distances does not wrap before capped_space cuts the sum to
    // the track.
    std::uint64_t position = 0;
    for (const core::EffectChangeEntry& entry : track.effect_changes) {
        // Distances count from the change before, so they are added even when the kind turns out
        // unknown and no view is made. Distances 4, 0 and 8 give spaces 4, 4 and 12.
        position += entry.distance;
        if (auto change = effect_change_view(entry.kind, entry.value, capped_space(position, track.space_count))) {
            view.effects.push_back(std::move(*change));
        }
    }
}

// Runs of neighbouring spaces that share one time-region ratio; a pair holding a zero, or
// (1, 1), is a plain space.
void add_regions(const core::SongTrack& track, TrackView& view) {
    if (!track.time_regions) return;
    for (std::uint32_t s = 0; s < track.space_count; ++s) {
        const core::TimeRegionPair pair = core::time_region_at(track, s);
        // A plain space adds no entry and leaves the last run's end behind, so the same ratio
        // after a gap starts a new run.
        if (pair == core::TimeRegionPair{}) continue;
        if (!view.regions.empty()) {
            RegionView& last = view.regions.back();
            // The end of a run is exclusive, so last.to equal to s means the run reaches up to
            // this space. Spaces 3, 4 and 5 with ratio 3 in the time of 2 become one run from 3 to
            // 6.
            if (last.to == s && last.spaces == pair.spaces && last.in_time_of == pair.in_time_of) {
                last.to = s + 1;
                continue;
            }
        }
        view.regions.push_back({s, s + 1, pair.spaces, pair.in_time_of});
    }
}

TrackSettingsView settings_view(const core::SongTrack& track) {
    TrackSettingsView v;
    v.kind = derived_kind(track);
    v.program = static_cast<std::uint8_t>(track.program & kProgramMask);
    // The stored bit means no ringing, so the view holds its opposite.
    v.lets_ring = (track.program & kNoRingBit) == 0;
    v.bank = track.bank;
    v.volume = track.volume;
    v.pan = track.pan;
    v.reverb = track.reverb;
    v.chorus = track.chorus;
    v.modulation = track.modulation;
    v.pitch_bend = track.pitch_bend;
    v.transpose = track.transpose;
    v.midi_channel = static_cast<std::int8_t>(track.midi_channel);
    v.display_midi_numbers = track.display_midi_numbers;
    return v;
}

// The instrument from space 0 on, then one entry per instrument change that changes the
// program; a later change at the same space replaces the entry there. A percussion track keeps
// its first entry only.
void add_instruments(const core::SongTrack& track, std::size_t index, std::optional<std::string_view> setup_name,
                     bool percussion, TrackView& view) {
    // This first entry also keeps the list from being empty, which the calls to back() below
    // depend on.
    view.instruments.push_back(
        instrument_view(track, index, setup_name, 0, static_cast<std::uint8_t>(track.program & kProgramMask)));
    if (percussion) return;
    constexpr auto kInstrumentCode = core::effect_kind_code(core::EffectKind::Instrument);
    std::uint64_t position = 0;
    for (const core::EffectChangeEntry& entry : track.effect_changes) {
        // Added before the filter, because changes of other kinds also move the position.
        position += entry.distance;
        if (entry.kind != kInstrumentCode) continue;
        const auto program = static_cast<std::uint8_t>(entry.value & kProgramMask);
        const std::uint32_t space = capped_space(position, track.space_count);
        // Compared with the program now in force, so a repeated change adds nothing, even at a
        // later space.
        if (program == view.instruments.back().program) continue;
        // Starting with program 25, a change to 30 at space 0 leaves a single entry, 30 at 0.
        // Capped positions can also meet at the last space, where the later change wins in the
        // same way.
        if (space == view.instruments.back().s) view.instruments.pop_back();
        view.instruments.push_back(instrument_view(track, index, setup_name, space, program));
    }
}

// Room for the compact text of a track's view: a track of a long song runs to megabytes, and
// growing the text step by step copies it over and over into fresh memory.
std::size_t text_room(const TrackView& t) {
    // Only an estimate per item, and a longer text still grows as usual. A track with 100 grid
    // positions and 50 notes alone gets 1024 + 1000 + 2400 = 4424 bytes.
    return 1024 + t.x.size() * 10 + t.notes.size() * 48 +
           (t.loose_effects.size() + t.top_text.size() + t.bottom_text.size()) * 14 +
           (t.effects.size() + t.instruments.size()) * 96 + t.automation.size() * 192;
}

}  // namespace

// Text beyond three characters is cut off. The limit is applied before narrowing to a byte, since
// a length of 256 would otherwise turn into 0.
CellText::CellText(std::string_view text) : size_(static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 3))) {
    std::copy_n(text.begin(), size_, chars_.begin());
}

// The name comes from the track or program, while the title prefers the setup's name. Without one,
// the title counts tracks from 1, so index 0 gives "Track 1 - " and the name.
InstrumentView instrument_view(const core::SongTrack& track, std::size_t index,
                               std::optional<std::string_view> setup_name, std::uint32_t space,
                               std::uint8_t program) {
    InstrumentView v;
    v.s = space;
    v.program = program;
    v.name = core::is_drum_track(track) ? "Drums" : std::string(core::gm_program_name(program));
    v.title = setup_name ? std::string(*setup_name) : base::fill("Track {} - {}", index + 1, v.name);
    return v;
}

// A null setup is allowed and leaves the id and automation at their defaults, with the name taken
// from the track's own label.
TrackView track_view(const core::SongTrack& track, std::size_t index, const TrackSetupInfo* setup) {
    TrackView view;
    std::optional<std::string_view> setup_name;
    if (setup != nullptr) {
        view.id = setup->id;
        // Only a view into the setup's string; it is copied wherever it enters the result, so the
        // result does not depend on the setup's lifetime.
        if (setup->name) setup_name = *setup->name;
        view.automation = setup->automation;
    }
    view.name = setup_name ? std::string(*setup_name) : core::track_label(track, index);
    // The count is used as an index into each note record, so it is capped before any helper sees
    // it.
    const std::uint8_t strings = std::min(track.strings, core::kMaxStrings);
    view.strings = strings;
    add_strings(track, strings, view);
    view.percussion = core::is_drum_track(track);
    view.highest_fret = track.highest_fret;
    view.space_count = track.space_count;
    add_grid(track, view);
    // Both text flags have to be in place before add_cells, which reads them from the view.
    view.has_top_text = track.top_text;
    view.has_bottom_text = track.bottom_text;
    add_cells(track, strings, view);
    add_effects(track, view);
    add_regions(track, view);
    view.settings = settings_view(track);
    add_instruments(track, index, setup_name, view.percussion, view);
    return view;
}

// Keeps the order of the setups, because song_view matches a setup to a track by index alone.
std::vector<TrackSetupInfo> track_setup_infos(std::span<const project::TrackSetup> setups,
                                              std::span<const EffectInfo> catalogue) {
    std::vector<TrackSetupInfo> infos;
    infos.reserve(setups.size());
    for (const project::TrackSetup& setup : setups) {
        infos.push_back({setup.id, setup.name, automation_views(setup, catalogue)});
    }
    return infos;
}

// Fills the members common to the plain song view and the one made of written pieces, so both
// carry the same head texts. A missing path becomes an empty string.
template <class View>
void set_view_texts(View& view, std::optional<std::string_view> path, const core::Song& song,
                    std::span<const std::string> warnings) {
    view.path = path ? std::string(*path) : std::string();
    view.title = song.title;
    view.artist = song.artist;
    view.album = song.album;
    view.transcribed_by = song.transcribed_by;
    view.comment = song.comment;
    view.tempo = song.tempo;
    view.version = song.format;
    view.length = core::song_space_count(song);
    view.warnings.assign(warnings.begin(), warnings.end());
}

// The template's body stands in this source file, so the type used from another source file has to
// be instantiated here for the linker to find it.
template void set_view_texts(WrittenSongView&, std::optional<std::string_view>, const core::Song&,
                             std::span<const std::string>);

std::vector<BarLineView> bar_line_views(const core::Song& song) {
    const std::vector<core::BarLine> lines = core::bar_line_map(song);
    std::vector<BarLineView> bars;
    bars.reserve(lines.size());
    for (const core::BarLine& line : lines) {
        // The repeat count is passed on only for a bar line that closes a repeat; elsewhere it is
        // left empty instead of showing a number without meaning.
        bars.push_back({line.space, line.double_bar, line.open_repeat,
                        line.close_repeat ? std::optional<std::uint8_t>(line.repeat_count) : std::nullopt});
    }
    return bars;
}

std::vector<std::pair<double, double>> tempo_map_view(const core::Song& song,
                                                      std::span<const core::TempoChange> changes) {
    std::vector<std::pair<double, double>> map;
    map.reserve(changes.size() + 1);
    // Makes the map start at position 0. If the first change is at tick 480, the map gets the song
    // tempo at 0 and then that change at 2; a change at tick 0 makes the extra entry needless.
    if (changes.empty() || changes.front().tick > 0) map.emplace_back(0.0, static_cast<double>(song.tempo));
    for (const core::TempoChange& change : changes) {
        map.emplace_back(static_cast<double>(change.tick) / kSpaceTicks, change.bpm);
    }
    return map;
}

// Leaves the track list empty for the caller to fill, which is what allows a head with a track
// type that holds nothing.
template <class Track>
SongViewOf<Track> song_view_head(std::optional<std::string_view> path, const core::Song& song,
                                 std::span<const std::string> warnings) {
    SongViewOf<Track> view;
    set_view_texts(view, path, song, warnings);
    view.bars = bar_line_views(song);
    core::RenderOptions straight;
    // Tempo positions must fit the spaces as written, as the bar lines do, so repeated parts are
    // not unrolled.
    straight.ignore_repeats = true;
    view.tempo_map = tempo_map_view(song, core::render_tempo_changes(song, straight));
    return view;
}

template SongViewOf<TrackView> song_view_head(std::optional<std::string_view>, const core::Song&,
                                              std::span<const std::string>);
template SongViewOf<NoTrack> song_view_head(std::optional<std::string_view>, const core::Song&,
                                            std::span<const std::string>);

SongView song_view(std::optional<std::string_view> path, const core::Song& song,
                   std::span<const TrackSetupInfo> setups, std::span<const std::string> warnings) {
    SongView view = song_view_head<TrackView>(path, song, warnings);
    view.tracks.reserve(song.tracks.size());
    for (std::size_t i = 0; i < song.tracks.size(); ++i) {
        // Tracks beyond the end of the setups get null and are shown without setup data.
        view.tracks.push_back(track_view(song.tracks[i], i, i < setups.size() ? &setups[i] : nullptr));
    }
    return view;
}

std::string song_view_compact(const SongView& view) {
    // Room for the whole text up front: a view of a long song runs to tens of megabytes, and
    // growing the text step by step copies it over and over into fresh memory.
    std::size_t room = 1024 + view.bars.size() * 72 + view.tempo_map.size() * 32;
    for (const TrackView& t : view.tracks) room += text_room(t);
    std::string text;
    text.reserve(room);
    json::append_compact(text, view);
    return text;
}

json::Value song_view_value(const SongView& view) { return json::to_value(view); }

// The track texts must be in track order and in value form already; they are copied in as they
// are, without parsing.
std::string song_view_value_text(std::optional<std::string_view> path, const core::Song& song,
                                 std::span<const std::string> warnings, std::span<const json::Written> tracks) {
    // The head's value tree gives the members in key order; the tracks' texts go in under theirs.
    const json::Value head = json::to_value(song_view_head<NoTrack>(path, song, warnings));
    // Counts the head's members, not its bytes; the fixed 1024 is the room for their texts. One
    // byte per track is for the comma.
    std::size_t room = 1024 + head.as_object()->size();
    for (const json::Written& t : tracks) room += t.size() + 1;
    std::string text;
    text.reserve(room);
    json::CompactWriter w(text);
    w.begin_object();
    for (const auto& [key, member] : *head.as_object()) {
        w.key(key);
        // The head's own tracks member is an empty list and only marks the place in key order
        // where the given texts go.
        if (key != "tracks") {
            json::write_value(w, member);
            continue;
        }
        w.begin_array();
        for (const json::Written& t : tracks) json::write(w, t);
        w.end_array();
    }
    w.end_object();
    return text;
}

}  // namespace ortle::document
