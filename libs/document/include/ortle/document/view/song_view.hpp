#pragma once
// The song view: everything the tab editor draws and edits against, derived from the open song
// and the project's track set-ups — grid positions, bar lines, the tempo map, and for each track
// its strings, cells, technique letters, text lines, effect changes, time regions, settings,
// instruments and automation. It holds no state: it is built from the song and written either in
// the compact form (members in the order below) or as a value tree (members sorted by key), both
// with the same members and omissions. The answers carry it with each track's grid and notes already
// written (`WrittenSongView`), so that what did not change is not written again
// (track_views.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "ortle/core/editjson/edit_json.hpp"
#include "ortle/core/song/rendered.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/effect_info.hpp"
#include "ortle/document/view/automation_view.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/json/record/written.hpp"
#include "ortle/project/tracks/track_setup.hpp"
#include "ortle/json/record/compiled.hpp"

namespace ortle::document {

// One printable character of a track's note bytes (a technique letter, a text-line character)
// or the letter of an effect change, written as a text of that one character.
struct Letter {
    char c = 0;

    friend bool operator==(const Letter&, const Letter&) = default;
};

// What a cell shows: the fret in decimal ("0" to "127"), "x" or "*"; written as a text.
class CellText {
public:
    CellText() = default;
    // The first three characters of `text`.
    explicit CellText(std::string_view text);

    std::string_view view() const { return {chars_.data(), size_}; }

    friend bool operator==(const CellText&, const CellText&) = default;

private:
    std::array<char, 3> chars_{};
    std::uint8_t size_ = 0;
};

// A bar line, standing before the space `space` (the song's length for the closing line).
struct BarLineView {
    std::uint32_t space = 0;
    bool double_bar = false;
    bool open_repeat = false;
    std::optional<std::uint8_t> close_repeat;  // the count of a repeat that closes here; null: none

    friend bool operator==(const BarLineView&, const BarLineView&) = default;
};

// A string holding a fretted note ("5"), a muted string ("x") or a stop mark ("*") at a space.
struct NoteView {
    std::uint32_t s = 0;  // space
    std::uint8_t g = 0;   // string, 0 = lowest
    CellText t;
    std::optional<Letter> fx;           // the technique letter on this string and space
    std::optional<std::uint8_t> fret;   // fretted notes only
    std::optional<std::uint8_t> vel;    // the velocity set on this very note
    std::optional<std::uint8_t> plays;  // the velocity it plays with; none for a stop mark

    friend bool operator==(const NoteView&, const NoteView&) = default;
};

// A technique letter on a string that holds no note: space, string, letter.
using LooseEffect = std::tuple<std::uint32_t, std::uint8_t, Letter>;
// One character of a text line: space, character.
using TextCharacter = std::pair<std::uint32_t, Letter>;

// A track effect change with its readable detail.
struct EffectChangeView {
    std::uint32_t s = 0;
    Letter letter;
    std::string detail;
    core::editjson::EffectKindJson kind = core::editjson::EffectKindJson::StrokeDown;
    std::int32_t value = 0;

    friend bool operator==(const EffectChangeView&, const EffectChangeView&) = default;
};

// Spaces [from, to) played `spaces` to a group in the time of `in_time_of` plain spaces.
struct RegionView {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    std::uint8_t spaces = 0;
    std::uint8_t in_time_of = 0;

    friend bool operator==(const RegionView&, const RegionView&) = default;
};

struct TrackSettingsView {
    core::editjson::KindJson kind;  // derived from the strings and tuning
    std::uint8_t program = 0;       // 0 to 127
    bool lets_ring = true;
    std::uint8_t bank = 0;
    std::uint8_t volume = 0;
    std::uint8_t pan = 0;
    std::uint8_t reverb = 0;
    std::uint8_t chorus = 0;
    std::uint8_t modulation = 0;
    std::int16_t pitch_bend = 0;
    std::int8_t transpose = 0;
    std::int8_t midi_channel = 0;  // as stored, counted from 0 (−1: none fixed)
    bool display_midi_numbers = false;

    friend bool operator==(const TrackSettingsView&, const TrackSettingsView&) = default;
};

// The instrument a track plays from space `s` on.
struct InstrumentView {
    std::uint32_t s = 0;
    std::uint8_t program = 0;
    std::string name;   // "Drums" on a percussion track, else the General MIDI name
    std::string title;  // the set-up's name, else "Track {n} - {name}"

    friend bool operator==(const InstrumentView&, const InstrumentView&) = default;
};

// The two forms of a track view's lists: built, or the compact text each was written to.
template <class T>
using BuiltList = T;
template <class T>
using WrittenList = json::WrittenOf<T>;

// The view of one track with its lists in one form (built, or written: each list as one text,
// the notes in runs of neighbouring spaces, track_views.hpp).
template <template <class> class List = BuiltList, class Notes = std::vector<NoteView>>
struct TrackViewOf {
    std::string id;  // the set-up's id; "" without a set-up
    std::string name;
    std::uint8_t strings = 0;
    std::vector<std::string> labels;     // per string, lowest first
    std::vector<std::int16_t> open_keys;  // MIDI key of each open string, lowest first
    bool percussion = false;
    std::uint8_t highest_fret = 0;
    std::uint32_t space_count = 0;
    List<std::vector<float>> x;  // space_count + 1 grid positions in sixteenths
    Notes notes;
    List<std::vector<LooseEffect>> loose_effects;
    bool has_top_text = false;
    bool has_bottom_text = false;
    List<std::vector<TextCharacter>> top_text;
    List<std::vector<TextCharacter>> bottom_text;
    List<std::vector<EffectChangeView>> effects;
    List<std::vector<RegionView>> regions;
    TrackSettingsView settings;
    List<std::vector<AutomationView>> automation;
    List<std::vector<InstrumentView>> instruments;

    friend bool operator==(const TrackViewOf&, const TrackViewOf&) = default;
};

using TrackView = TrackViewOf<>;
// A track's view with its lists written, its notes in runs.
using WrittenTrackView = TrackViewOf<WrittenList, json::WrittenItemsOf<NoteView>>;

// The song view with one kind of track entry (the built TrackView, or its written text) and of
// bar and tempo lists (built, or written).
template <class Track, class Bars = std::vector<BarLineView>, class Tempo = std::vector<std::pair<double, double>>>
struct SongViewOf {
    std::string path;  // "" while the document has none
    std::string title;
    std::string artist;
    std::string album;
    std::string transcribed_by;
    std::string comment;
    double tempo = 0;
    std::uint8_t version = 0;
    std::uint32_t length = 0;
    Bars bars;
    Tempo tempo_map;  // (space, BPM), ascending
    std::vector<Track> tracks;
    std::vector<std::string> warnings;

    friend bool operator==(const SongViewOf&, const SongViewOf&) = default;
};

using SongView = SongViewOf<TrackView>;
// The song view as the answers carry it: the bars, the tempo map and each track's lists already
// written (compact text, the notes in runs), kept from one answer to the next while they stand
// (track_views.hpp); each track's few numbers and texts are written with the answer.
using WrittenSongView = SongViewOf<WrittenTrackView, json::WrittenOf<std::vector<BarLineView>>,
                                   json::WrittenOf<std::vector<std::pair<double, double>>>>;

// What the view takes of one track set-up of the project, at the index of its song track.
struct TrackSetupInfo {
    std::string id;
    std::optional<std::string> name;
    std::vector<AutomationView> automation;

    friend bool operator==(const TrackSetupInfo&, const TrackSetupInfo&) = default;
};

// One entry per set-up, in the project's order, its automation described against the catalogue.
std::vector<TrackSetupInfo> track_setup_infos(std::span<const project::TrackSetup> setups,
                                              std::span<const EffectInfo> catalogue);

// The view of the song with the document's path (none: never saved), the set-up of each track
// by index (a track beyond them has none) and the document's warnings. Never fails.
SongView song_view(std::optional<std::string_view> path, const core::Song& song,
                   std::span<const TrackSetupInfo> setups, std::span<const std::string> warnings);

// The view without its tracks (its track list empty).
template <class Track>
SongViewOf<Track> song_view_head(std::optional<std::string_view> path, const core::Song& song,
                                 std::span<const std::string> warnings);

// The view's texts and numbers of the song (path to length, and the warnings), for a view of
// any kind; the bars, tempo map and tracks are left as they are.
template <class View>
void set_view_texts(View& view, std::optional<std::string_view> path, const core::Song& song,
                    std::span<const std::string> warnings);

// The view's bar lines.
std::vector<BarLineView> bar_line_views(const core::Song& song);

// The view's tempo map from the tempo list of the song played straight through (no repeats):
// the song's tempo at 0 unless a change stands there, then each change at its space.
std::vector<std::pair<double, double>> tempo_map_view(const core::Song& song,
                                                      std::span<const core::TempoChange> straight_changes);

// The view of the song track at `index`, with the set-up at the same index when there is one.
TrackView track_view(const core::SongTrack& track, std::size_t index, const TrackSetupInfo* setup);

// The instrument entry of the track at `index` playing `program` from `space` on; `setup_name`
// is the name of the track's set-up, when it has a set-up with a name.
InstrumentView instrument_view(const core::SongTrack& track, std::size_t index,
                               std::optional<std::string_view> setup_name, std::uint32_t space,
                               std::uint8_t program);

inline auto describe_json(json::Tag<BarLineView>) {
    using B = BarLineView;
    return json::record<B>("BarLineView", json::field("space", &B::space), json::field("double", &B::double_bar),
                           json::field("openRepeat", &B::open_repeat), json::field("closeRepeat", &B::close_repeat));
}

inline auto describe_json(json::Tag<NoteView>) {
    using N = NoteView;
    return json::record<N>("NoteView", json::field("s", &N::s), json::field("g", &N::g), json::field("t", &N::t),
                           json::field("fx", &N::fx).omit_when_absent(),
                           json::field("fret", &N::fret).omit_when_absent(),
                           json::field("vel", &N::vel).omit_when_absent(),
                           json::field("plays", &N::plays).omit_when_absent());
}

inline auto describe_json(json::Tag<EffectChangeView>) {
    using E = EffectChangeView;
    return json::record<E>("EffectChangeView", json::field("s", &E::s), json::field("letter", &E::letter),
                           json::field("detail", &E::detail), json::field("kind", &E::kind),
                           json::field("value", &E::value));
}

inline auto describe_json(json::Tag<RegionView>) {
    using R = RegionView;
    return json::record<R>("RegionView", json::field("from", &R::from), json::field("to", &R::to),
                           json::field("spaces", &R::spaces), json::field("inTimeOf", &R::in_time_of));
}

inline auto describe_json(json::Tag<TrackSettingsView>) {
    using S = TrackSettingsView;
    return json::record<S>("TrackSettingsView", json::field("kind", &S::kind), json::field("program", &S::program),
                           json::field("letsRing", &S::lets_ring), json::field("bank", &S::bank),
                           json::field("volume", &S::volume), json::field("pan", &S::pan),
                           json::field("reverb", &S::reverb), json::field("chorus", &S::chorus),
                           json::field("modulation", &S::modulation), json::field("pitchBend", &S::pitch_bend),
                           json::field("transpose", &S::transpose), json::field("midiChannel", &S::midi_channel),
                           json::field("displayMidiNumbers", &S::display_midi_numbers));
}

inline auto describe_json(json::Tag<InstrumentView>) {
    using I = InstrumentView;
    return json::record<I>("InstrumentView", json::field("s", &I::s), json::field("program", &I::program),
                           json::field("name", &I::name), json::field("title", &I::title));
}

template <template <class> class List, class Notes>
inline auto describe_json(json::Tag<TrackViewOf<List, Notes>>) {
    using T = TrackViewOf<List, Notes>;
    return json::record<T>("TrackView", json::field("id", &T::id), json::field("name", &T::name),
                           json::field("strings", &T::strings), json::field("labels", &T::labels),
                           json::field("openKeys", &T::open_keys), json::field("percussion", &T::percussion),
                           json::field("highestFret", &T::highest_fret), json::field("spaceCount", &T::space_count),
                           json::field("x", &T::x), json::field("notes", &T::notes),
                           json::field("looseEffects", &T::loose_effects),
                           json::field("hasTopText", &T::has_top_text),
                           json::field("hasBottomText", &T::has_bottom_text), json::field("topText", &T::top_text),
                           json::field("bottomText", &T::bottom_text), json::field("effects", &T::effects),
                           json::field("regions", &T::regions), json::field("settings", &T::settings),
                           json::field("automation", &T::automation), json::field("instruments", &T::instruments));
}

template <class Track, class Bars, class Tempo>
inline auto describe_json(json::Tag<SongViewOf<Track, Bars, Tempo>>) {
    using S = SongViewOf<Track, Bars, Tempo>;
    return json::record<S>("SongView", json::field("path", &S::path), json::field("title", &S::title),
                           json::field("artist", &S::artist), json::field("album", &S::album),
                           json::field("transcribedBy", &S::transcribed_by), json::field("comment", &S::comment),
                           json::field("tempo", &S::tempo), json::field("version", &S::version),
                           json::field("length", &S::length), json::field("bars", &S::bars),
                           json::field("tempoMap", &S::tempo_map), json::field("tracks", &S::tracks),
                           json::field("warnings", &S::warnings));
}

// The view as compact text (members in declared order) and as a value tree (members sorted).
std::string song_view_compact(const SongView& view);
json::Value song_view_value(const SongView& view);
// The text of the value form of the song view whose tracks' value forms are `tracks`, written.
std::string song_view_value_text(std::optional<std::string_view> path, const core::Song& song,
                                 std::span<const std::string> warnings, std::span<const json::Written> tracks);

}  // namespace ortle::document

namespace ortle::json {

template <>
struct Codec<document::Letter> {
    template <class W>
    static void write(W& w, const document::Letter& v) { w.string(std::string_view(&v.c, 1)); }
    template <class R>
    static bool read(R& r, document::Letter& out) {
        std::string text;
        if (!r.read_string(text, "a character")) return false;
        if (text.size() != 1) return r.fail(invalid_value(found_string(text), "a character"));
        out.c = text[0];
        return true;
    }
    // A text of one character.
    static SchemaNode schema(SchemaWriter&) { return SchemaNode::of_kind("string"); }
};

template <>
struct Codec<document::CellText> {
    template <class W>
    static void write(W& w, const document::CellText& v) { w.string(v.view()); }
    template <class R>
    static bool read(R& r, document::CellText& out) {
        std::string text;
        if (!r.read_string(text, "a string")) return false;
        if (text.size() > 3) return r.fail(invalid_value(found_string(text), "at most 3 characters"));
        out = document::CellText(text);
        return true;
    }
    // A text of at most three characters.
    static SchemaNode schema(SchemaWriter&) { return SchemaNode::of_kind("string"); }
};

}  // namespace ortle::json

// Written (as compact text) with every answer that carries the document: compiled once, in
// view_codecs.cpp.
ORTLE_JSON_COMPACT_WRITE_COMPILED_ONCE(ortle::document::SongView)
ORTLE_JSON_COMPACT_WRITE_COMPILED_ONCE(ortle::document::TrackView)
