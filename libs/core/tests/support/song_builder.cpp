/*
 * Writes bars, tracks and note bytes straight into one Song value, and each builder step returns
 * the builder so that calls chain. Bars come first: a track takes its length from the bars present
 * when it is added, and bars added later do not lengthen it. Steps that name a track look it up
 * with at(), so an unknown index throws std::out_of_range. The free functions at the end read and
 * write single cells of a track through the same byte layout.
 */
#include "song_builder.hpp"

#include <stdexcept>

namespace ortle::core::testing {

// Bars held in another form than a BarList count as 0 spaces here.
std::uint32_t SongBuilder::length() const {
    std::uint32_t total = 0;
    if (const auto* list = std::get_if<BarList>(&song_.bars))
        for (const auto& bar : list->bars) total += bar.length;
    return total;
}

SongBuilder& SongBuilder::bars(std::uint32_t count, std::uint32_t spaces) {
    auto& list = std::get<BarList>(song_.bars);
    for (std::uint32_t i = 0; i < count; ++i) list.bars.push_back(Bar{spaces, 0, 0});
    // Counted again from the whole list, so repeated calls add up: 2 bars and then 2 more give 4.
    song_.bar_count = static_cast<std::uint16_t>(list.bars.size());
    return *this;
}

SongBuilder& SongBuilder::bar_marks(std::size_t index, std::uint8_t flags, std::uint8_t repeat_count) {
    auto& bar = std::get<BarList>(song_.bars).bars.at(index);
    bar.flags = flags;
    bar.repeat_count = repeat_count;
    return *this;
}

SongBuilder& SongBuilder::track(const InstrumentKind& kind) {
    song_.tracks.push_back(new_track(kind, length()));
    return *this;
}

SongBuilder& SongBuilder::track_spaces(std::size_t track, std::uint32_t spaces) {
    auto& t = song_.tracks.at(track);
    // Spaces already written keep their bytes; a shorter length cuts from the end and a longer one
    // adds zero bytes.
    t.notes.resize(std::size_t{spaces} * kSpaceBytes, 0);
    if (t.time_regions) t.time_regions->resize(std::size_t{spaces} * 2, 1);
    t.space_count = spaces;
    return *this;
}

SongBuilder& SongBuilder::cell(std::size_t track, std::uint32_t space, std::uint8_t string, NoteValue value) {
    auto& t = song_.tracks.at(track);
    // Records lie one after another, so with 20-byte records string 3 of space 2 is byte 43.
    t.notes.at(std::size_t{space} * kSpaceBytes + string) = cell_from_note_value(value);
    return *this;
}

SongBuilder& SongBuilder::letter(std::size_t track, std::uint32_t space, std::uint8_t string, char letter) {
    auto& t = song_.tracks.at(track);
    t.notes.at(std::size_t{space} * kSpaceBytes + kTechniqueOffset + string) = static_cast<std::uint8_t>(letter);
    return *this;
}

SongBuilder& SongBuilder::text(std::size_t track, std::uint32_t space, TextLine line, char ch) {
    auto& t = song_.tracks.at(track);
    t.notes.at(std::size_t{space} * kSpaceBytes + (line == TextLine::Top ? kTopTextByte : kBottomTextByte)) =
        static_cast<std::uint8_t>(ch);
    return *this;
}

SongBuilder& SongBuilder::time_pairs(std::size_t track, std::uint32_t from, std::uint32_t to,
                                     std::uint8_t in_time_of, std::uint8_t spaces) {
    auto& t = song_.tracks.at(track);
    // The new pairs cover the track's current space_count, so a `to` past it makes at() throw.
    if (!t.time_regions) t.time_regions.emplace(std::size_t{t.space_count} * 2, 1);
    for (std::uint32_t s = from; s < to; ++s) {
        t.time_regions->at(std::size_t{s} * 2) = in_time_of;
        t.time_regions->at(std::size_t{s} * 2 + 1) = spaces;
    }
    return *this;
}

SongBuilder& SongBuilder::velocity(std::size_t track, std::uint32_t space, std::uint8_t string,
                                   std::uint8_t velocity) {
    song_.tracks.at(track).velocities[NotePlace{space, string}] = velocity;
    return *this;
}

SongBuilder& SongBuilder::effect(std::size_t track, std::uint32_t space, EffectKind kind, std::uint16_t value) {
    // Each change stores its distance from the change before it, not its absolute space. With
    // changes at 4 and 20 (distances 4 and 16), one added at 12 stops the loop at position 4, gets
    // distance 8, and cuts the next distance from 16 to 8, so that change stays at 20. On an
    // occupied space the new change goes last, with distance 0.
    auto& changes = song_.tracks.at(track).effect_changes;
    std::uint32_t position = 0;
    std::size_t i = 0;
    // Find the insertion point after every change at or before `space`.
    for (; i < changes.size() && position + changes[i].distance <= space; ++i) position += changes[i].distance;
    const auto distance = static_cast<std::uint16_t>(space - position);
    // Must run before the insert, while i still names the change that follows.
    if (i < changes.size()) changes[i].distance = static_cast<std::uint16_t>(changes[i].distance - distance);
    changes.insert(changes.begin() + static_cast<std::ptrdiff_t>(i),
                   EffectChangeEntry{distance, effect_kind_code(kind), 2, value});
    return *this;
}

SongBuilder& SongBuilder::tempo(std::uint16_t bpm) {
    song_.tempo = bpm;
    return *this;
}

Song guitar_song(std::size_t tracks, std::uint32_t bars) {
    SongBuilder builder;
    builder.bars(bars, 16);
    for (std::size_t i = 0; i < tracks; ++i) builder.guitar();
    return builder.build();
}

const std::uint8_t* space_record(const SongTrack& track, std::uint32_t space) {
    // Compares the end of the record with the size, so a partial record is refused too.
    if (std::size_t{space} * kSpaceBytes + kSpaceBytes > track.notes.size())
        throw std::out_of_range("space past the track's notes");
    return track.notes.data() + std::size_t{space} * kSpaceBytes;
}

NoteValue cell_at(const SongTrack& track, std::uint32_t space, std::uint8_t string) {
    return note_value_from_cell(space_record(track, space)[string]);
}

// Indexes without a bounds check, so the place must lie inside the track. The default letter 0
// clears a letter already there.
void set_cell(SongTrack& track, std::size_t space, std::size_t string, std::uint8_t cell,
              std::uint8_t letter) {
    track.notes[space * kSpaceBytes + string] = cell;
    track.notes[space * kSpaceBytes + kTechniqueOffset + string] = letter;
}

BarLine bar_line(std::uint32_t space, bool close, std::uint8_t count, bool dbl, bool open) {
    return BarLine{space, close, count, dbl, open};
}

}  // namespace ortle::core::testing
