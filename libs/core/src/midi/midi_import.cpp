/*
 * Turns the bytes of a MIDI file into a song of tab tracks, with keyboard material kept beside it
 * as MIDI parts. Each (track, channel) pair that has notes becomes a part, and the part goes
 * either to the tab side, where notes sit on whole grid spaces, or to the keyboard side, where
 * they keep fractional times. The steps build on each other: parts are trimmed to the longest
 * allowed song, the last sounding space gives the song's length, and an edit session of that
 * length takes bar lines, tempo and tracks in turn. Findings that don't stop the import are
 * collected as warnings.
 */
#include "ortle/core/midi/midi_import.hpp"

#include "ortle/base/ascii.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/text.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/limits.hpp"
#include "ortle/core/song/play_order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <string_view>

namespace ortle::core {
namespace {

constexpr std::string_view kNoNotes = "This MIDI file has no notes.";
constexpr std::uint64_t kSongLimit = kImportMaxSpaces;
constexpr std::uint16_t kDefaultBpm = 120;
constexpr std::uint16_t kSlowestBpm = 30;
constexpr std::uint16_t kFastestBpm = 500;
// Bar length, in spaces, that the session is created with. It equals a 4/4 bar, since 4 * 16 / 4 =
// 16.
constexpr std::uint32_t kSessionBar = 16;

// Words in a part's name that make it a keyboard part (unless it names a guitar or bass too).
constexpr std::string_view kKeyboardWords[] = {"piano", "keys",  "keyboard", "organ",      "synth",
                                               "pad",   "strings", "rhodes", "wurli",      "epiano",
                                               "e-piano", "clav", "lead synth", "brass", "choir"};

// Tab onsets and tempo changes both snap to the grid through this, so a change and a note at the
// same tick land on the same space. Position 10.6 becomes space 11.
std::uint64_t grid_space(double position) { return base::round_to<std::uint64_t>(position); }

// Beats per minute of a tempo event, within what a song holds.
std::uint16_t tempo_bpm(std::uint32_t microseconds) {
    // 500,000 microseconds a quarter gives 120. The max keeps a zero from dividing: it counts as 1
    // microsecond, and the clamp then brings the huge result down to 500.
    const double bpm = std::round(60000000.0 / static_cast<double>(std::max<std::uint32_t>(microseconds, 1)));
    return static_cast<std::uint16_t>(std::clamp<double>(bpm, kSlowestBpm, kFastestBpm));
}

// A tempo as found in any track, still in file ticks. Events from all tracks are pooled and sorted
// before use.
struct TempoEvent {
    std::uint64_t tick = 0;
    std::uint32_t microseconds = 0;
};

struct MeterEvent {
    std::uint64_t tick = 0;
    std::uint8_t numerator = 0;
    std::uint8_t denominator = 0;
};

// Removes the parts' notes at or past the song's length; returns how many were dropped.
std::uint64_t limit_song_length(std::vector<ChannelPart>& keyboard, std::vector<ChannelPart>& tab) {
    std::uint64_t dropped = 0;
    const auto limit = static_cast<double>(kSongLimit);
    for (ChannelPart& part : tab) {
        const auto before = part.onsets.size();
        // Only onsets are trimmed for a tab part, because the tab tracks are built from onsets;
        // its notes list stays as collected.
        std::erase_if(part.onsets, [](const PartOnset& onset) { return onset.space >= kSongLimit; });
        dropped += before - part.onsets.size();
    }
    for (ChannelPart& part : keyboard) {
        const auto before = part.notes.size();
        // Written as a negated "less than" so that a start that compares false with everything
        // would be removed too.
        std::erase_if(part.notes, [&](const MidiPartNote& note) { return !(note.start < limit); });
        dropped += before - part.notes.size();
        // Remaining notes may still ring past the limit, so they are cut there: a note starting 2
        // spaces before it with length 5 keeps length 2. The subtraction stays positive because
        // later starts were erased just above.
        for (MidiPartNote& note : part.notes) note.length = std::min(note.length, limit - note.start);
        std::erase_if(part.controllers, [&](const MidiPartCc& cc) { return !(cc.at < limit); });
    }
    // Parts emptied by the trimming go as well, so they neither become silent tracks nor use up a
    // place among the tab parts.
    std::erase_if(tab, [](const ChannelPart& part) { return part.onsets.empty(); });
    std::erase_if(keyboard, [](const ChannelPart& part) { return part.notes.empty(); });
    return dropped;
}

// The parts the file's tracks make: one for each (track, channel) with a note-on.
std::uint64_t count_channel_parts(const SmfFile& file) {
    std::uint64_t parts = 0;
    for (const SmfTrack& track : file.tracks) {
        // One bit per channel, so repeated notes count once: notes on channels 0, 0 and 9 set bits
        // 0 and 9, which makes two parts. Channels with controllers but no notes don't count, in
        // line with what collect_channel_parts returns.
        std::uint16_t channels = 0;
        for (const SmfEvent& event : track) {
            if (const auto* on = std::get_if<SmfEvent::NoteOn>(&event.kind))
                channels = static_cast<std::uint16_t>(channels | (1u << (on->channel & 0x0F)));
        }
        parts += static_cast<std::uint64_t>(std::popcount(channels));
    }
    return parts;
}

}  // namespace

// Converts file ticks to a fractional position in grid spaces, going through a scale of 960 ticks
// a quarter. With a division of 480, each file tick counts as 2 on that scale. A division of 0 is
// treated as 1 to avoid dividing by zero.
double midi_tick_position(std::uint64_t tick, std::uint16_t division) {
    const double per_tick = 960.0 / static_cast<double>(std::max<std::uint16_t>(division, 1));
    return static_cast<double>(tick) * per_tick / kGridSpaceTicks;
}

// Walks the track once and gathers its events by channel. Every note-on is stored twice, as an
// onset on the grid for tab use and as a note with its exact start and length for keyboard use;
// which one matters is decided later by split_keyboard_parts.
std::vector<ChannelPart> collect_channel_parts(const SmfTrack& track, std::uint16_t division) {
    std::string name;
    // The first track name wins, and it is looked up beforehand so that parts made early in the
    // main loop already get it.
    for (const SmfEvent& event : track) {
        if (const auto* track_name = std::get_if<SmfEvent::TrackName>(&event.kind)) {
            name = track_name->text;
            break;
        }
    }
    std::map<std::uint8_t, ChannelPart> parts;
    // Holds notes that are still sounding. It stores indexes, not pointers, because the notes
    // vector reallocates as it grows.
    std::map<std::pair<std::uint8_t, std::uint8_t>, std::size_t> open;  // (channel, key) → note index
    // The latest program seen on each channel, kept apart from the parts because a program change
    // usually comes before the channel's first note, when no part exists yet.
    std::array<std::optional<std::uint8_t>, 16> programs{};
    const auto part_of = [&](std::uint8_t channel) -> ChannelPart& {
        auto [it, added] = parts.try_emplace(channel);
        if (added) {
            ChannelPart& part = it->second;
            part.name = name;
            part.channel = channel;
            part.has_program = programs[channel].has_value();
            part.program = programs[channel].value_or(0);
        }
        return it->second;
    };
    // A release at the same tick as the strike would give length 0, so the shortest length is the
    // floor.
    const auto close = [](MidiPartNote& note, double at) { note.length = std::max(at - note.start, kMidiShortestNote); };

    double last = 0;
    for (const SmfEvent& event : track) {
        const double p = midi_tick_position(event.tick, division);
        last = std::max(last, p);
        if (const auto* on = std::get_if<SmfEvent::NoteOn>(&event.kind)) {
            const auto channel = static_cast<std::uint8_t>(on->channel & 0x0F);
            ChannelPart& part = part_of(channel);
            part.onsets.push_back({grid_space(p), on->key, on->velocity});
            // The index is that of the note pushed a few lines below, so nothing may be added to
            // part.notes in between. If the key is already sounding on this channel, the earlier
            // note ends here and the entry moves on to the new one.
            const auto [it, added] = open.try_emplace({channel, on->key}, part.notes.size());
            if (!added) {
                close(part.notes[it->second], p);
                it->second = part.notes.size();
            }
            part.notes.push_back({p, 0, on->key, on->velocity});
        } else if (const auto* off = std::get_if<SmfEvent::NoteOff>(&event.kind)) {
            const auto channel = static_cast<std::uint8_t>(off->channel & 0x0F);
            const auto it = open.find({channel, off->key});
            // A release without a sounding note is ignored. Past this check the part must exist,
            // since an open entry is made only together with a note.
            if (it == open.end()) continue;
            close(parts.at(channel).notes[it->second], p);
            open.erase(it);
        } else if (const auto* program = std::get_if<SmfEvent::ProgramChange>(&event.kind)) {
            const auto channel = static_cast<std::uint8_t>(program->channel & 0x0F);
            programs[channel] = program->program;
            const auto it = parts.find(channel);
            // A part may already exist because a controller created it. Until its first note it
            // still takes a new program; after that the program is fixed, and later changes on the
            // channel don't alter it.
            if (it != parts.end() && it->second.onsets.empty()) {
                it->second.has_program = true;
                it->second.program = program->program;
            }
        } else if (const auto* cc = std::get_if<SmfEvent::ControlChange>(&event.kind)) {
            if (cc->controller == 0 || cc->controller == 32) continue;  // bank select
            part_of(static_cast<std::uint8_t>(cc->channel & 0x0F)).controllers.push_back({p, cc->controller, cc->value});
        }
    }
    // Notes never released last until the track's final event of any kind, and at least one space,
    // so a note struck by the very last event still has a length.
    for (const auto& [channel_key, index] : open) {
        MidiPartNote& note = parts.at(channel_key.first).notes[index];
        note.length = std::max(last - note.start, 1.0);
    }
    std::vector<ChannelPart> out;
    // Parts come out in ascending channel order. Those made by controllers alone have no onsets
    // and are dropped.
    for (auto& [channel, part] : parts) {
        if (!part.onsets.empty()) out.push_back(std::move(part));
    }
    return out;
}

// A program, when the part has one, decides alone: 24 to 39 are the guitar and bass programs,
// everything else counts as keyboard. The name is used only without a program, and a name matching
// no word leaves the part on the tab side.
bool is_keyboard_part(const ChannelPart& part) {
    if (part.channel == kMidiPercussionChannel) return false;
    if (part.has_program) return part.program < 24 || part.program > 39;
    const std::string name = base::to_ascii_lower_case(part.name);
    // Matches anywhere in the name, so "Bass Synth" is refused by the check for "bass" before
    // "synth" is looked for.
    const auto has = [&](std::string_view word) { return name.find(word) != std::string::npos; };
    if (has("guitar") || has("bass")) return false;
    return std::any_of(std::begin(kKeyboardWords), std::end(kKeyboardWords), has);
}

// Returns the keyboard parts first and the tab parts second, each in their incoming order, which
// later sets track numbers and fallback names.
std::pair<std::vector<ChannelPart>, std::vector<ChannelPart>> split_keyboard_parts(std::vector<ChannelPart> parts) {
    std::pair<std::vector<ChannelPart>, std::vector<ChannelPart>> out;
    for (ChannelPart& part : parts) (is_keyboard_part(part) ? out.first : out.second).push_back(std::move(part));
    return out;
}

std::string tempo_changes_error(const std::string& refusal) { return base::fill("tempo changes: {}", refusal); }

base::Result<ImportedSong> midi_file_to_song(std::span<const std::uint8_t> bytes) {
    ORTLE_TAKE(parsed, parse_smf(bytes));
    const SmfFile& file = parsed;
    // Checked on the parsed events, before any part is built, so a file with too many parts is
    // refused early.
    if (count_channel_parts(file) > kMidiMaxParts) return base::fail(over_song_limit("parts", kMidiMaxParts));

    std::vector<TempoEvent> tempos;
    std::vector<MeterEvent> meters;
    for (const SmfTrack& track : file.tracks) {
        for (const SmfEvent& event : track) {
            if (const auto* tempo = std::get_if<SmfEvent::Tempo>(&event.kind)) {
                tempos.push_back({event.tick, tempo->microseconds_per_quarter});
            } else if (const auto* meter = std::get_if<SmfEvent::TimeSignature>(&event.kind)) {
                meters.push_back({event.tick, meter->numerator, meter->denominator});
            }
        }
    }
    // The tracks were read one after another, so the ticks are not in order yet. The stable sort
    // keeps file order among events at the same tick, which settles which one is the first.
    std::stable_sort(tempos.begin(), tempos.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });
    std::stable_sort(meters.begin(), meters.end(), [](const auto& a, const auto& b) { return a.tick < b.tick; });

    std::vector<ChannelPart> parts;
    for (const SmfTrack& track : file.tracks) {
        for (ChannelPart& part : collect_channel_parts(track, file.division)) parts.push_back(std::move(part));
    }
    if (parts.empty()) return base::fail(std::string(kNoNotes));
    auto [keyboard, tab] = split_keyboard_parts(std::move(parts));

    ImportedSong out;
    if (const std::uint64_t dropped = limit_song_length(keyboard, tab); dropped > 0) {
        out.warnings.push_back(
            base::fill("{} note(s) more than 4,000 bars in (a damaged file?) were left out.", dropped));
    }
    // Checked again because trimming may have removed every part.
    if (keyboard.empty() && tab.empty()) return base::fail(std::string(kNoNotes));

    for (std::size_t k = 0; k < keyboard.size(); ++k) {
        ChannelPart& part = keyboard[k];
        out.midi_parts.push_back(MidiPart{part.name.empty() ? base::fill("MIDI {}", k + 1) : std::move(part.name),
                                          std::move(part.notes), std::move(part.controllers), part.program});
    }

    std::uint64_t off_grid = 0;
    for (const ChannelPart& part : tab) {
        for (const MidiPartNote& note : part.notes) {
            // Only tab notes are checked, as keyboard parts keep their exact times. A note at
            // 10.33 lies 0.33 from its space.
            if (std::abs(note.start - std::round(note.start)) > kMidiOffGrid) ++off_grid;
        }
    }
    if (tab.size() > kMidiMaxTabParts) {
        out.warnings.push_back(base::fill("{} parts; only the first {} were brought in.", tab.size(), kMidiMaxTabParts));
        tab.resize(kMidiMaxTabParts);
    }
    if (off_grid > 0) {
        out.warnings.push_back(base::fill(
            "{} note(s) weren't on the 16th-note grid (triplets or swing?) and were moved to the nearest 16th.",
            off_grid));
    }

    // The last space any note needs.
    std::uint64_t last_space = 0;
    for (const ChannelPart& part : tab) {
        for (const PartOnset& onset : part.onsets) last_space = std::max(last_space, onset.space);
    }
    std::uint64_t midi_end = 0;
    for (const MidiPart& part : out.midi_parts) {
        for (const MidiPartNote& note : part.notes) {
            midi_end = std::max(midi_end, base::saturate_cast<std::uint64_t>(std::ceil(note.start + note.length)));
        }
    }
    // midi_end is the first space after the sound, hence the minus one. A note from 12 to 16 needs
    // space 15 and still fits one 16-space bar; a note ending at 16.5 rounds up to 17 and needs
    // space 16.
    if (midi_end > 0) last_space = std::max(last_space, midi_end - 1);

    // Bars follow the first time signature.
    std::uint32_t numerator = 4;
    std::uint32_t denominator = 4;
    if (!meters.empty()) {
        numerator = std::max<std::uint32_t>(meters.front().numerator, 1);
        denominator = std::max<std::uint32_t>(meters.front().denominator, 1);
    }
    // Spaces in a bar: 3/4 gives 12 and 7/8 gives 14. Integer division makes 1/32 zero, which the
    // next line raises to 1, as the bar is a divisor below.
    const std::uint32_t quarter_bar = numerator * 16 / denominator;
    std::uint32_t bar = quarter_bar == 0 ? 1 : quarter_bar;
    if (bar > kMidiLongestBar) {
        // A bar this long is valid music but more than a song's bar holds: lay the longest bars.
        out.warnings.push_back(base::fill(
            "A bar of {}/{} is longer than {} sixteenths; bar lines were laid every {} sixteenths instead.",
            numerator, denominator, kMidiLongestBar, kMidiLongestBar));
        bar = kMidiLongestBar;
    }
    const bool meter_changes = !meters.empty() && std::any_of(meters.begin() + 1, meters.end(), [&](const MeterEvent& m) {
        return m.numerator != numerator || m.denominator != denominator;
    });
    if (meter_changes) {
        out.warnings.push_back(base::fill("The time signature changes; bar lines follow the first one ({}/{}).",
                                          numerator, denominator));
    }
    // Rounds up to whole bars: last space 30 with bars of 12 gives 36. The session then gets three
    // bars of 16, enough to hold them.
    const std::uint64_t total = (last_space / bar + 1) * bar;

    EditSession session = new_import_session(static_cast<std::uint32_t>((total + kSessionBar - 1) / kSessionBar),
                                             kSessionBar);
    if (quarter_bar != kSessionBar) {
        if (auto r = apply_import_edit(session, Edit::RecreateBarLines{bar}); !r) return base::fail(r.error());
    }
    std::uint16_t bpm = kDefaultBpm;
    // Only a tempo at tick 0 sets the starting tempo. If the first one comes later, the song
    // starts at the default and that event becomes a change.
    if (!tempos.empty() && tempos.front().tick == 0) bpm = tempo_bpm(tempos.front().microseconds);
    if (auto r = apply_import_edit(session, Edit::SetTempo{bpm}); !r) return base::fail(r.error());

    std::vector<std::string> track_warnings;
    // The index must rise from 0, since add_midi_tab_track replaces the session's own guitar on
    // the first call.
    for (std::size_t i = 0; i < tab.size(); ++i) {
        ORTLE_TAKE(added, add_midi_tab_track(session, i, tab[i]));
        out.track_names.push_back(std::move(added.name));
        for (std::string& warning : added.warnings) track_warnings.push_back(std::move(warning));
    }
    // With keyboard parts only, the session's own guitar stays, and it needs a name here.
    if (tab.empty()) out.track_names.emplace_back("Guitar");
    for (std::string& warning : track_warnings) out.warnings.push_back(std::move(warning));

    std::vector<TempoAtSpace> changes;
    std::uint16_t current = bpm;
    for (const TempoEvent& tempo : tempos) {
        if (tempo.tick == 0) continue;
        const std::uint64_t space = grid_space(midi_tick_position(tempo.tick, file.division));
        if (space >= total) continue;
        const std::uint16_t changed = tempo_bpm(tempo.microseconds);
        // Compared after rounding, so small drifts vanish: 500,000 and 501,000 microseconds both
        // give 120, and no change is written.
        if (changed == current) continue;
        changes.push_back({space, changed});
        current = changed;
    }
    if (auto r = set_track_tempo_changes(session, 0, changes); !r) return base::fail(tempo_changes_error(r.error()));

    out.velocities = session_velocities(session);
    ORTLE_TAKE(song_bytes, import_song_bytes(session));
    out.song_bytes = std::move(song_bytes);
    return out;
}

}  // namespace ortle::core
