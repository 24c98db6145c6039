/*
 * Turns one JSON edit op into the list of core edits that carry it out. edit_json_to_core visits
 * the op variant and overload resolution picks a convert: ops with rules of their own have a plain
 * overload, and the others go through the constrained template, which extracts the core edit and
 * applies the count limits. A refused value comes back as a failed Result with a message, so no
 * partial list is returned. The song is read but not changed, and only the clearing of plain
 * ranges consults it to find space indexes and time regions.
 */
#include "ortle/core/editjson/to_core.hpp"

#include "ortle/base/format.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/song/queries.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ortle::core::editjson {

namespace {

using Edits = base::Result<std::vector<Edit>>;

// Built with push_back because a braced initializer list would copy the edit: its elements are
// const and can't be moved from.
Edits one(Edit edit) {
    std::vector<Edit> out;
    out.push_back(std::move(edit));
    return out;
}

// One plain character from an optional string: none for null or "", the byte for one 7-bit
// byte; anything else is not a character (`ok` false).
struct PlainCharacter {
    // Defaults to true so that the `{}` returned for null or "" is a success that holds no
    // character.
    bool ok = true;
    std::optional<std::uint8_t> ch;
};
PlainCharacter plain_character(const std::optional<std::string>& text) {
    if (!text || text->empty()) return {};
    // The cast to unsigned matters where char is signed: a byte such as 0xC3 would be negative
    // there and slip through the `< 128` test.
    const auto byte = static_cast<unsigned char>((*text)[0]);
    if (text->size() == 1 && byte < 128) return {true, static_cast<std::uint8_t>(byte)};
    return {false, {}};
}

// A fret number passes through unchecked. Words are matched exactly, so "x" is muted but "X" is
// refused with the word quoted in the message.
base::Result<NoteValue> note_value(const NoteJson& value) {
    if (const auto* fret = std::get_if<FretJson>(&value)) return NoteValue{NoteValue::Fret{fret->fret}};
    const std::string& word = std::get<NoteTextJson>(value).text;
    if (word == "empty") return NoteValue{NoteValue::Empty{}};
    if (word == "muted" || word == "x") return NoteValue{NoteValue::Muted{}};
    if (word == "stop" || word == "*") return NoteValue{NoteValue::Stop{}};
    return base::fail(base::fill("Unknown note value \"{}\".", word));
}

// The string count is checked here, before an edit exists. Banjo carries no count, and whatever is
// not guitar, bass or banjo becomes drums, so a new alternative in KindJson needs its own branch
// above the last return.
base::Result<InstrumentKind> instrument(const KindJson& kind) {
    constexpr const char* refusal = "Guitars have 6–8 strings and basses 4–6 in Kelvane files.";
    if (const auto* g = std::get_if<kind_json::Guitar>(&kind)) {
        if (g->strings < 6 || g->strings > 8) return base::fail(std::string(refusal));
        return InstrumentKind{InstrumentKind::Guitar{g->strings}};
    }
    if (const auto* b = std::get_if<kind_json::Bass>(&kind)) {
        if (b->strings < 4 || b->strings > 6) return base::fail(std::string(refusal));
        return InstrumentKind{InstrumentKind::Bass{b->strings}};
    }
    if (std::holds_alternative<kind_json::Banjo>(kind)) return InstrumentKind{InstrumentKind::Banjo{}};
    return InstrumentKind{InstrumentKind::Drums{}};
}

// Packs a signed or unsigned value into the same 16 bits. A pitch bend keeps its sign as two's
// complement, so -100, if within the bend limit, is stored as 65436. Other kinds saturate: -5
// becomes 0 and 70000 becomes 65535.
std::uint16_t effect_value(EffectKindJson kind, std::int32_t value) {
    if (kind == EffectKindJson::PitchBend)
        return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(value, -kMaxPitchBend, kMaxPitchBend)));
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(value, 0, 65535));
}

// Counts how many of the four forms are present, so that none and several are both refused before
// one is chosen.
base::Result<VelocityChange> velocity_change(const SetVelocity& op) {
    const int given = int(op.set.has_value()) + int(op.add.has_value()) + int(op.scale.has_value()) + int(op.clear);
    const auto refuse = [] { return base::fail(std::string("setVelocity takes one of set, add, scale or clear.")); };
    if (given != 1) return refuse();
    // A set velocity is pulled into 1 to 127 instead of being refused: 0 becomes 1 and 200 becomes
    // 127.
    if (op.set) return VelocityChange{VelocityChange::Set{std::clamp<std::uint8_t>(*op.set, 1, 127)}};
    if (op.add) return VelocityChange{VelocityChange::Add{*op.add}};
    if (op.scale) {
        // The finite test is needed beside the sign test, since NaN compares false with `< 0.0f`.
        // A scale of exactly 0 is accepted.
        if (!std::isfinite(*op.scale) || *op.scale < 0.0f) return refuse();
        return VelocityChange{VelocityChange::Scale{*op.scale}};
    }
    return VelocityChange{VelocityChange::Clear{}};
}

base::Result<TrackProps> track_props(TrackPropsJson p) {
    // The kind is taken out before `p` is moved from. It is the one property whose JSON form needs
    // checking by instrument().
    std::optional<KindJson> kind = std::move(p.kind);
    TrackProps out = std::move(p);  // the 16 properties the two forms share
    if (kind) {
        ORTLE_TAKE(instrument_kind, instrument(*kind));
        out.instrument_kind = instrument_kind;
    }
    return out;
}

// Edits for each listed track are worked out against the same unchanged song, and one track that
// can't be edited fails the whole op. The range is converted per track because the same position
// can fall on different space indexes in different tracks.
Edits clear_plain(const ClearPlain& op, const Song& song) {
    std::vector<Edit> out;
    for (const std::uint64_t t : op.tracks) {
        ORTLE_TAKE(found, track_for_edit(song.tracks, t));
        const SongTrack& track = *found;
        const std::uint64_t first = plain_space_index(track, op.from);
        const std::uint64_t end = plain_space_index(track, op.to);
        for (Edit& e : clear_range_edits(t, track, first, end, op.effects)) out.push_back(std::move(e));
    }
    return out;
}

// ---- the ops that hold words or other values than their edits, each by its own rules, and the
// song info, which its edit holds as one member

Edits convert(SetNote&& o, const Song&) {
    ORTLE_TAKE(value, note_value(o.value));
    return one(Edit::SetNote{o.track, o.space, o.string, value});
}
Edits convert(SetTechnique&& o, const Song&) {
    // Null and "" both pass as an empty optional, so they reach the edit as no letter rather than
    // as an error.
    const PlainCharacter letter = plain_character(o.technique);
    if (!letter.ok) return base::fail(std::string("A technique must be one plain character."));
    return one(Edit::SetTechnique{o.track, o.space, o.string, letter.ch});
}
Edits convert(SetText&& o, const Song&) {
    TextLine line = TextLine::Top;
    if (o.line == "bottom") line = TextLine::Bottom;
    else if (o.line != "top") return base::fail(std::string("Text line is \"top\" or \"bottom\"."));
    const PlainCharacter ch = plain_character(o.ch);
    if (!ch.ok) return base::fail(std::string("Text must be one plain character."));
    return one(Edit::SetText{o.track, o.space, line, ch.ch});
}
Edits convert(ClearPlain&& o, const Song& song) { return clear_plain(o, song); }
Edits convert(SetVelocity&& o, const Song&) {
    ORTLE_TAKE(change, velocity_change(o));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> notes;
    notes.reserve(o.notes.size());
    for (const NotePlace& n : o.notes) notes.emplace_back(n.space, n.string);
    return one(Edit::SetVelocity{o.track, std::move(notes), change});
}
Edits convert(SetTrackEffect&& o, const Song&) {
    return one(Edit::SetTrackEffect{o.track, o.space, o.kind.value, effect_value(o.kind, o.value)});
}
Edits convert(RemoveTrackEffect&& o, const Song&) {
    return one(Edit::RemoveTrackEffect{o.track, o.space, o.kind.value});
}
Edits convert(AddTrack&& o, const Song&) {
    ORTLE_TAKE(kind, instrument(o.kind));
    return one(Edit::AddTrack{kind, o.after});
}
Edits convert(SetTrackProps&& o, const Song&) {
    ORTLE_TAKE(props, track_props(std::move(o.props)));
    return one(Edit::SetTrackProps{o.track, std::move(props)});
}
Edits convert(SetSongInfo&& o, const Song&) { return one(Edit::SetSongInfo{std::move(o)}); }

// ---- every other op is a core edit, as it stands or as a thin tag of one

// The index in Edit of the core edit that the op is, or whose thin tag it is; past the end for
// any other op.
template <class Op, class... Core>
constexpr std::size_t core_index(const std::variant<Core...>*) {
    // is_base_of_v is also true when both types are the same class, so one test covers an op that
    // is the core edit and an op that derives from it. The first match wins.
    constexpr bool is[] = {std::is_base_of_v<Core, Op>...};
    std::size_t i = 0;
    while (i < sizeof...(Core) && !is[i]) ++i;
    return i;
}
// The null pointer exists only so that the list of alternatives can be deduced from its type; it
// is not dereferenced.
template <class Op>
constexpr std::size_t kCoreIndex = core_index<Op>(static_cast<const Edit::Variant*>(nullptr));

// The front end's limits on a few counts; larger requests are cut to them silently.
void limit(Edit::InsertSpaces& e) { e.count = std::min(e.count, kMaxInsertSpaces); }
void limit(Edit::AddBars& e) { e.count = std::min(e.count, kMaxAddBars); }
// The count is signed, so it is limited in both directions.
void limit(Edit::ShiftBarLines& e) { e.count = std::clamp(e.count, -kMaxBarShift, kMaxBarShift); }
// Takes the edits without a count limit. The overloads above are preferred for their own types
// because a non-template wins over an equally good template.
void limit(auto&) {}

// The core edit itself, within the limits.
template <class Op>
    requires(kCoreIndex<Op> < std::variant_size_v<Edit::Variant>)
Edits convert(Op&& o, const Song&) {
    // For a thin tag this move keeps just the core base part. It needs Op to be a plain type,
    // which holds because edit_json_to_core passes rvalues.
    std::variant_alternative_t<kCoreIndex<Op>, Edit::Variant> edit = std::move(o);
    limit(edit);
    return one(std::move(edit));
}

}  // namespace

// Gives the index of the first space that starts at or after the position, counted in units of 240
// ticks. With starts at 0, 240 and 480, position 1 gives 1 and position 0.5 also gives 1. The
// small subtraction keeps a start that rounding left a hair below the position from being counted
// as before it.
std::uint64_t plain_space_index(const SongTrack& track, double position) {
    const std::vector<double> ticks = track_space_ticks(track);
    const double limit = position - 0.000001;
    // The entries ascend, so the ones below the limit are a leading run.
    const auto it = std::partition_point(ticks.begin(), ticks.end(), [&](double tick) { return tick / 240.0 < limit; });
    // Capped at the space count, so the result can serve as an exclusive range end.
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(it - ticks.begin()), track.space_count);
}

// Emits one Clear for the range, then a removal for each time region that lies wholly inside it.
// The end is cut to the track first and the start to the end, so a reversed range becomes an empty
// one and still yields its Clear.
std::vector<Edit> clear_range_edits(std::uint64_t index, const SongTrack& track, std::uint64_t first,
                                    std::uint64_t end, bool effects) {
    const std::uint64_t count = track.space_count;
    const std::uint64_t e = std::min(end, count);
    const std::uint64_t s = std::min(first, e);
    std::vector<Edit> out;
    out.push_back(Edit::Clear{{index}, s, e, effects});
    std::vector<std::uint64_t> starts;
    std::uint64_t p = s;
    while (p < e) {
        const TimeRegionPair pair = time_region_at(track, p);
        // Extends over the run of neighbouring spaces with an equal pair; [p, q) is then one
        // stretch of the same time region.
        std::uint64_t q = p + 1;
        while (q < e && time_region_at(track, q) == pair) ++q;
        const bool plain = pair == TimeRegionPair{};
        // A run that continues past either edge of the range is only partly covered, so its region
        // is kept.
        const bool open_before = p == s && s > 0 && time_region_at(track, s - 1) == pair;
        const bool open_after = q == e && e < count && time_region_at(track, e) == pair;
        // The zero test has to come before the modulo. With pair.spaces of 3, a run of 6 spaces is
        // whole groups and is removed, while a run of 7 is left alone.
        if (!plain && !open_before && !open_after && pair.spaces != 0 && (q - p) % pair.spaces == 0)
            starts.push_back(p);
        p = q;
    }
    // Highest start first, so whatever a removal does to the spaces after it can't shift a start
    // still waiting in the list.
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) out.push_back(Edit::RemoveTimeRegion{index, *it, false});
    return out;
}

base::Result<std::vector<Edit>> edit_json_to_core(EditJson op, const Song& song) {
    return std::visit([&](auto&& o) { return convert(std::move(o), song); }, std::move(op));
}

}  // namespace ortle::core::editjson
