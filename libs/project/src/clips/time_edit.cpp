/*
 * Inserts or deletes a stretch of time across a whole arrangement. Audio clips and the automation
 * of audio tracks, buses and the master move in seconds, while MIDI tracks, sections, chapters and
 * polymeter regions move in spaces, so the edit gives its position and length in both units. On
 * each track the clips are cut at the edges of the edit first, and then whatever starts at or
 * after the threshold is shifted. Values held in whole spaces are moved by rounded amounts and
 * saturate instead of wrapping.
 */
#include "ortle/project/clips/time_edit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "ortle/base/numbers.hpp"
#include "ortle/project/clips/clip_pieces.hpp"

namespace ortle::project {

namespace {

// The nearest whole number, halves away from zero; NaN gives 0, and values past the 64-bit
// range its nearer end.
std::int64_t nearest(double x) { return base::round_to<std::int64_t>(x); }

std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // A sum overflows only when both numbers share a sign, so the sign of b alone tells which end
    // was passed.
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// A whole-space result stored as an unsigned 32-bit space, never below 0.
std::uint32_t to_space(std::int64_t v) { return base::saturate_cast<std::uint32_t>(std::max<std::int64_t>(v, 0)); }

const std::unordered_set<std::string> kNothingExempt;

// Points placed in seconds: the deleted stretch removed, then those at or after the threshold moved.
template <class Point>
void shift_seconds_points(std::vector<Point>& points, double threshold, double shift, double from, double to) {
    // Removal has to come before the shift because it tests the old positions: with 4 to 6
    // deleted, a point at 7 moves to 5 and would be erased if the order were swapped. A point at 6
    // is kept and lands on 4.
    if (shift < 0) {
        std::erase_if(points, [&](const Point& p) { return from - kClipEpsilon <= p.at && p.at < to - kClipEpsilon; });
    }
    for (Point& p : points)
        if (p.at >= threshold - kClipEpsilon) p.at = std::max(0.0, p.at + shift);
}

// The space a section or chapter moves to, or none when the deleted stretch held it.
std::optional<std::uint32_t> moved_space(std::uint32_t s, std::int64_t a, std::int64_t l, std::int64_t e, bool remove) {
    const std::int64_t v = s;
    if (v < a) return s;
    // With 8 to 12 deleted, space 7 has already returned unchanged, 10 is dropped and 12 becomes
    // 8.
    if (remove) {
        if (v < e) return std::nullopt;
        return to_space(add_saturating(v, -l));
    }
    return to_space(add_saturating(v, l));
}

}  // namespace

void shift_clips_for_time_edit(Arrangement& arrangement, const TimeEdit& edit) {
    const double shift_seconds = edit.remove ? -edit.seconds : edit.seconds;
    const double shift_spaces = edit.remove ? -edit.length : edit.length;
    const double end_seconds = edit.at_seconds + edit.seconds;
    const double end_space = edit.at + edit.length;
    const std::int64_t a = nearest(edit.at);
    const std::int64_t l = nearest(edit.length);
    const std::int64_t e = edit.remove ? add_saturating(a, l) : a;

    // The ids come from all tracks, not just the one being cut, because the ids of new parts are
    // chosen against this list.
    std::vector<std::string> audio_ids = audio_clip_ids(arrangement.audio_tracks);
    std::vector<std::string> midi_ids = midi_clip_ids(arrangement.midi_tracks);

    const double audio_threshold = shift_seconds < 0 ? end_seconds : edit.at_seconds;
    for (AudioTrack& track : arrangement.audio_tracks) {
        if (shift_seconds < 0) {
            clear_audio_range(track, edit.at_seconds, end_seconds, kNothingExempt, audio_ids);
        } else {
            // Every clip across the point is split (overlapping clips of a crossfade both cross
            // it), the parts after it getting new ids in list order.
            const std::size_t count = track.clips.size();
            // Tails are appended to the same vector, so the loop stops at the old count. Each clip
            // is copied because its slot is overwritten before the tail is cut from it, and
            // appending may move the storage.
            for (std::size_t i = 0; i < count; ++i) {
                const AudioClip whole = track.clips[i];
                // A clip that starts or ends within the epsilon of the point is not split, which
                // avoids slivers; one that starts there moves whole in the loop below.
                if (!(whole.start < edit.at_seconds - kClipEpsilon &&
                      whole.start + whole.length > edit.at_seconds + kClipEpsilon))
                    continue;
                const double d = edit.at_seconds - whole.start;
                // For a clip from 2 to 10 and an insertion at 5, d is 3: the head keeps the id and
                // covers 2 to 5, and the tail starts at 5, where the shift below picks it up.
                track.clips[i] = audio_clip_piece(whole, 0.0, d, whole.id);
                track.clips.push_back(audio_clip_piece(whole, d, whole.length, next_audio_clip_id(audio_ids)));
            }
        }
        for (AudioClip& c : track.clips)
            if (c.start >= audio_threshold - kClipEpsilon) c.start = std::max(0.0, c.start + shift_seconds);
        // Split-off tails were appended at the end of the list, so start order has to be restored.
        if (track.clips.size() >= 2) sort_clips_by_start(track.clips);
        shift_seconds_points(track.automation, audio_threshold, shift_seconds, edit.at_seconds, end_seconds);
        shift_seconds_points(track.fx_automation, audio_threshold, shift_seconds, edit.at_seconds, end_seconds);
    }

    const double midi_threshold = shift_spaces < 0 ? end_space : edit.at;
    // MIDI automation points sit on whole spaces, so they are compared with this rounded
    // threshold, while the clips use the exact one.
    const std::int64_t w = nearest(midi_threshold);
    const std::int64_t point_shift = nearest(shift_spaces);
    for (MidiTrack& track : arrangement.midi_tracks) {
        if (shift_spaces < 0) {
            clear_midi_range(track, edit.at, end_space, kNothingExempt, midi_ids);
        } else {
            const std::size_t count = track.clips.size();
            for (std::size_t i = 0; i < count; ++i) {
                const MidiClip whole = track.clips[i];
                if (!(whole.start < edit.at - kClipEpsilon && whole.start + whole.length > edit.at + kClipEpsilon))
                    continue;
                const double d = edit.at - whole.start;
                MidiClip before = midi_clip_piece(whole, 0.0, d, whole.id);
                // A note can ring past the cut: one at 2 with length 4 and a cut at 3 is shortened
                // to 1. A NaN room leaves the length alone.
                for (MidiNote& note : before.notes) {
                    const double room = d - note.at;
                    if (!std::isnan(room)) note.length = std::min(note.length, room);
                }
                track.clips[i] = std::move(before);
                track.clips.push_back(midi_clip_piece(whole, d, whole.length, next_midi_clip_id(midi_ids)));
            }
        }
        for (MidiClip& c : track.clips)
            if (c.start >= midi_threshold - kClipEpsilon) c.start = std::max(0.0, c.start + shift_spaces);
        if (track.clips.size() >= 2) sort_clips_by_start(track.clips);
        if (shift_spaces < 0) {
            std::erase_if(track.automation, [&](const AutomationPoint& p) {
                const std::int64_t s = p.space;
                return a <= s && s < w;
            });
        }
        for (AutomationPoint& p : track.automation)
            if (std::int64_t{p.space} >= w) p.space = to_space(add_saturating(p.space, point_shift));
    }

    for (Bus& bus : arrangement.buses)
        shift_seconds_points(bus.automation, audio_threshold, shift_seconds, edit.at_seconds, end_seconds);
    shift_seconds_points(arrangement.master.automation, audio_threshold, shift_seconds, edit.at_seconds, end_seconds);

    std::vector<Section> sections;
    for (Section& section : arrangement.sections) {
        const auto space = moved_space(section.space, a, l, e, edit.remove);
        if (!space) continue;
        section.space = *space;
        // Two sections never end up on one space; the one listed first wins. Moves clamped to the
        // largest space can make two meet.
        const bool taken = std::any_of(sections.begin(), sections.end(), [&](const Section& s) { return s.space == *space; });
        if (!taken) sections.push_back(std::move(section));
    }
    arrangement.sections = std::move(sections);

    for (Lesson& lesson : arrangement.lessons) {
        std::vector<LessonChapter> chapters;
        for (LessonChapter& chapter : lesson.chapters) {
            const auto space = moved_space(chapter.space, a, l, e, edit.remove);
            if (!space) continue;
            chapter.space = *space;
            // Chapters get no such check, so two on the same space both stay.
            chapters.push_back(chapter);
        }
        lesson.chapters = std::move(chapters);
    }

    std::vector<Polymeter> polymeters;
    for (Polymeter& region : arrangement.polymeters) {
        const std::int64_t start = region.start;
        const std::int64_t end = region.end;
        if (edit.remove) {
            // A region that overlaps the deleted stretch goes whole instead of being trimmed. With
            // 8 to 12 deleted, 4 to 8 stays as it is, 6 to 10 goes and 12 to 16 becomes 8 to 12.
            if (start < e) {
                if (end > a) continue;
            } else {
                region.start = to_space(add_saturating(start, -l));
                region.end = std::max(region.start, to_space(add_saturating(end, -l)));
            }
        } else if (start >= a) {
            // An insertion moves only regions that start at or after the point; one that spans it
            // keeps both bounds and does not grow.
            region.start = to_space(add_saturating(start, l));
            region.end = std::max(region.start, to_space(add_saturating(end, l)));
        }
        polymeters.push_back(std::move(region));
    }
    arrangement.polymeters = std::move(polymeters);
}

}  // namespace ortle::project
