#include "ortle/project/midi_fx/imported_midi.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <string>

#include "ortle/base/text.hpp"
#include "ortle/project/upkeep/ids.hpp"

namespace ortle::project {
namespace {

// Bar positions are compared with this much slack, so that a time a rounding away from a bar
// line counts as on it.
constexpr double kSlack = 0.000001;

bool before(double a, double b) { return std::strong_order(a, b) < 0; }

// The new track as a fresh arrangement adds it.
MidiTrack new_track(const std::vector<MidiTrack>& tracks, const core::MidiPart& part) {
    std::vector<std::string> ids;
    ids.reserve(tracks.size());
    for (const MidiTrack& track : tracks) ids.push_back(track.id);
    MidiTrack track;
    track.id = next_free_id(ids, "m-");
    const std::string_view name = base::trim_white_space(part.name);
    track.name = name.empty() ? "MIDI " + std::to_string(tracks.size() + 1) : std::string(name);
    track.program = std::min<std::uint8_t>(part.program, 127);
    return track;
}

std::string next_clip_id(const std::vector<MidiTrack>& tracks) {
    std::vector<std::string> ids;
    for (const MidiTrack& track : tracks)
        for (const MidiClip& clip : track.clips) ids.push_back(clip.id);
    return next_free_id(ids, "mc-");
}

// The clip of a part's notes and controller changes, or none when it has neither.
std::optional<MidiClip> part_clip(const core::MidiPart& part, std::span<const double> bar_starts, std::string id) {
    if (part.notes.empty() && part.controllers.empty()) return std::nullopt;
    double first = std::numeric_limits<double>::infinity();
    double last = 0;
    for (const core::MidiPartNote& note : part.notes) {
        first = std::min(first, note.start);
        last = std::max(last, note.start + note.length);
    }
    for (const core::MidiPartCc& cc : part.controllers) first = std::min(first, cc.at);

    double start = 0;
    for (const double bar : bar_starts)
        if (bar <= first + kSlack) start = bar;
    start = std::max(start, 0.0);
    const double e = std::max(last, first + 0.001);
    std::optional<double> end;
    for (const double bar : bar_starts) {
        if (bar >= e - kSlack) {
            end = bar;
            break;
        }
    }
    double stop = end ? *end : std::ceil(e / 16.0) * 16.0;
    if (!(stop > start)) stop = start + 16.0;

    MidiClip clip;
    clip.id = std::move(id);
    clip.start = start;
    clip.length = stop - start;
    for (const core::MidiPartNote& note : part.notes) {
        if (!(note.start >= start && note.start < stop) || note.key > 127) continue;
        const std::uint8_t velocity = note.velocity == 0 ? 1 : std::min<std::uint8_t>(note.velocity, 127);
        clip.notes.push_back(MidiNote{note.start - start, std::min(note.length, stop - note.start), note.key, velocity});
    }
    for (const core::MidiPartCc& cc : part.controllers) {
        if (cc.at >= start && cc.at < stop) clip.cc.push_back(MidiCc{cc.at - start, cc.controller, cc.value});
    }
    std::stable_sort(clip.notes.begin(), clip.notes.end(), [](const MidiNote& a, const MidiNote& b) {
        if (before(a.at, b.at)) return true;
        if (before(b.at, a.at)) return false;
        return a.key < b.key;
    });
    std::stable_sort(clip.cc.begin(), clip.cc.end(), [](const MidiCc& a, const MidiCc& b) { return before(a.at, b.at); });
    return clip;
}

}  // namespace

std::vector<MidiTrack> midi_tracks_from_import(std::span<const core::MidiPart> parts, std::span<const double> bar_starts) {
    std::vector<MidiTrack> tracks;
    for (const core::MidiPart& part : parts) {
        MidiTrack track = new_track(tracks, part);
        if (auto clip = part_clip(part, bar_starts, next_clip_id(tracks))) track.clips.push_back(std::move(*clip));
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace ortle::project
