/*
 * Turns recorded MIDI events into notes and writes such a batch into a track as one clip.
 * recorded_events_to_notes converts ticks to spaces, splits the events into passes where time
 * jumps back, and pairs key presses with releases. write_played_notes widens a batch to bar lines,
 * merges the clips it overlaps and puts the merged clip in their place. Positions in a batch are
 * absolute; those in a clip count from the clip's start.
 */
#include "ortle/project/midi/played_notes.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "ortle/base/format.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/midi/midi_join.hpp"

namespace ortle::project {

namespace {

constexpr double kShortestPlayed = 0.25;

// The window of a batch from bar line to bar line.
std::pair<double, double> bar_window(const PlayedNotes& batch, std::span<const double> bars) {
    // With bars at 0, 16 and 32, a batch from 20 to 30 gets the window 16 to 32. A start ahead of
    // the first bar line falls back to 0.
    double start = 0;
    const auto after = std::upper_bound(bars.begin(), bars.end(), batch.start + kClipEpsilon);
    if (after != bars.begin()) start = std::max(*(after - 1), 0.0);
    // A batch without extent still gets a sliver of time, so the search below looks past its
    // start.
    const double e = std::max(batch.end, batch.start + 0.001);
    const auto first = std::lower_bound(bars.begin(), bars.end(), e - kClipEpsilon);
    // Beyond the last bar line the end is rounded up to a multiple of 16: an end at 50 gives 64.
    double end = first != bars.end() ? *first : std::ceil(e / 16.0) * 16.0;
    if (!(end > start)) end = start + 16.0;
    return {start, end};
}

// Both limits move back by the same epsilon, so a note a hair before the start counts as inside
// and one at the end counts as outside.
bool in_played_range(const PlayedNotes& batch, double p) {
    return batch.start - kClipEpsilon <= p && p < batch.end - kClipEpsilon;
}

// A stretch of events in which time does not jump back. Its positions are already in spaces, and
// start and end are the earliest and latest event times seen.
struct Pass {
    std::vector<MidiNote> notes;
    std::vector<MidiCc> cc;
    double start = 0;
    double end = 0;
};

struct Held {
    double at = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

// A release that comes very soon still gives a usable note: pressed at 4 and released at 4.1 it
// lasts 0.25.
MidiNote closed(const Held& h, double until) { return MidiNote{h.at, std::max(until - h.at, kShortestPlayed), h.key, h.velocity}; }

}  // namespace

// Clips that merely touch the window are left alone: for 16 to 32, a clip from 0 to 16 goes to
// others. Both lists keep the incoming order.
SplitClips split_overlapping_clips(std::vector<MidiClip> clips, double start, double end) {
    SplitClips out;
    for (MidiClip& c : clips) {
        if (c.start < end - kClipEpsilon && c.start + c.length - kClipEpsilon > start)
            out.overlapping.push_back(std::move(c));
        else
            out.others.push_back(std::move(c));
    }
    return out;
}

base::Result<PlacedNotes> write_played_notes(Arrangement& arrangement, std::string_view track_id,
                                             const PlayedNotes& batch, std::span<const double> bar_starts, bool keep) {
    if (batch.notes.empty() && batch.cc.empty()) return base::fail("Nothing was played while recording.");
    const std::pair<double, double> window = bar_window(batch, bar_starts);
    double start = window.first;
    double end = window.second;
    // Ids are gathered while the clips are still in their track; the split below moves them out.
    std::vector<std::string> ids = midi_clip_ids(arrangement.midi_tracks);
    std::string id = next_midi_clip_id(ids);
    const auto track = std::find_if(arrangement.midi_tracks.begin(), arrangement.midi_tracks.end(),
                                    [&](const MidiTrack& t) { return t.id == track_id; });
    // The last refusal. From here on the track's clips are taken apart, so a new failure test
    // belongs above this point.
    if (track == arrangement.midi_tracks.end()) return base::fail(base::fill("No MIDI track {}.", track_id));

    SplitClips split = split_overlapping_clips(std::move(track->clips), start, end);
    track->clips = std::move(split.others);
    if (!split.overlapping.empty()) {
        // The merged clip takes the id of the first overlapped clip in track order. The window
        // grows to cover the old clips whole: 16 to 32 with a clip from 8 to 24 becomes 8 to 32.
        id = split.overlapping.front().id;
        for (const MidiClip& c : split.overlapping) {
            start = std::min(start, c.start);
            end = std::max(end, c.start + c.length);
        }
    }

    MidiClip clip;
    clip.id = std::move(id);
    clip.start = start;
    clip.length = end - start;
    for (const MidiClip& old : split.overlapping) {
        for (const MidiNote& n : old.notes) {
            // Old positions pass through absolute time: a note at 4 in a clip starting at 16 sits
            // at 20, which is 12 in a clip starting at 8.
            const double p = old.start + n.at;
            // Without keep, old notes that start in the batch's own range are dropped, not those
            // of the whole bar window. A note that starts earlier and rings into the range stays.
            if (!keep && in_played_range(batch, p)) continue;
            clip.notes.push_back(MidiNote{p - start, n.length, n.key, n.velocity});
        }
        for (const MidiCc& c : old.cc) {
            const double p = old.start + c.at;
            if (!keep && in_played_range(batch, p)) continue;
            clip.cc.push_back(MidiCc{p - start, c.controller, c.value});
        }
    }
    std::size_t placed = 0;
    // Placed by their position in the clip, so that a rounding of the subtraction never puts a
    // note at the clip's end.
    const auto inside = [&](double p) { return start <= p && p < end && p - start < clip.length; };
    for (const MidiNote& n : batch.notes) {
        if (!inside(n.at) || n.key > 127) continue;
        const std::uint8_t velocity = n.velocity == 0 ? 1 : std::min<std::uint8_t>(n.velocity, 127);
        // The length is cut at the clip's end: played at 30 for 5 in a window ending at 32, it
        // becomes 2 long.
        clip.notes.push_back(MidiNote{n.at - start, std::min(n.length, end - n.at), n.key, velocity});
        ++placed;
    }
    // A controller or value above 127 would make the clip fail the note check of every later
    // edit, so such a move is left out like a key above 127.
    for (const MidiCc& c : batch.cc)
        if (inside(c.at) && c.controller <= 127 && c.value <= 127)
            clip.cc.push_back(MidiCc{c.at - start, c.controller, c.value});
    insertion_sort_notes(clip.notes);
    sort_midi_cc(clip.cc);
    // Must be built before the clip is moved into the track, since it reads the clip's id.
    PlacedNotes result{clip.id, placed};
    track->clips.push_back(std::move(clip));
    sort_clips_by_start(track->clips);
    return result;
}

// With overdub the passes are laid over one another; without it the last pass that holds a note is
// the result.
PlayedNotes recorded_events_to_notes(std::span<const RecordedMidiEvent> events, bool overdub,
                                     std::optional<double> quantize) {
    std::vector<Pass> passes;
    std::vector<Held> held;
    double previous = 0;
    for (const RecordedMidiEvent& e : events) {
        if (!std::isfinite(e.time)) continue;
        const double t = e.time / core::kGridSpaceTicks;
        // A step back of more than one space opens a new pass, as when a loop starts over. After
        // 20, a time of 19.5 stays in the pass and a time of 4 begins another.
        if (passes.empty() || previous - 1 > t) {
            if (!passes.empty()) {
                Pass& ending = passes.back();
                // Keys still down at the jump end with the pass they were pressed in; carried
                // over, they would get an end before their start.
                for (const Held& h : held) ending.notes.push_back(closed(h, std::max(ending.end, previous)));
                held.clear();
            }
            passes.push_back(Pass{{}, {}, t, t});
        }
        Pass& pass = passes.back();
        pass.start = std::min(pass.start, t);
        pass.end = std::max(pass.end, t);
        const auto same_key = [&](const Held& h) { return h.key == e.data1; };
        // 128 and 144 are the MIDI note-off and note-on status bytes. Either one closes a note
        // already held on the same key, so a repeated press ends the first note and a key is held
        // at most once.
        if (e.status == 128 || e.status == 144) {
            if (const auto h = std::find_if(held.begin(), held.end(), same_key); h != held.end()) {
                pass.notes.push_back(closed(*h, t));
                held.erase(h);
            }
            if (e.status == 144) held.push_back(Held{t, e.data1, e.data2 == 0 ? std::uint8_t{1} : e.data2});
        } else if (e.status == 176) {
            pass.cc.push_back(MidiCc{t, e.data1, e.data2});
        }
        previous = t;
    }
    // Keys still down when the events run out ring one space past the last event.
    if (!passes.empty())
        for (const Held& h : held) passes.back().notes.push_back(closed(h, passes.back().end + 1));

    PlayedNotes out;
    if (overdub) {
        for (std::size_t i = 0; i < passes.size(); ++i) {
            Pass& p = passes[i];
            // The first pass sets the range outright; taking the minimum with the default start
            // could pull it too far forward.
            out.start = i == 0 ? p.start : std::min(out.start, p.start);
            out.end = i == 0 ? p.end : std::max(out.end, p.end);
            out.notes.insert(out.notes.end(), p.notes.begin(), p.notes.end());
            out.cc.insert(out.cc.end(), p.cc.begin(), p.cc.end());
        }
    } else {
        // Searching from the back skips closing passes without notes, so an idle last round does
        // not discard the playing before it.
        const auto last = std::find_if(passes.rbegin(), passes.rend(), [](const Pass& p) { return !p.notes.empty(); });
        if (last != passes.rend()) out = PlayedNotes{std::move(last->notes), std::move(last->cc), last->start, last->end};
    }
    if (out.notes.empty()) return out;
    // Moves starts and leaves lengths alone: on a grid of 1 a note at 3.6 goes to 4.
    if (quantize && std::isfinite(*quantize) && *quantize > 0)
        for (MidiNote& n : out.notes) n.at = std::round(n.at / *quantize) * *quantize;
    // Quantising can push notes outside the recorded range. It is widened to hold them, because
    // write_played_notes takes its window and its replaced range from it.
    for (const MidiNote& n : out.notes) {
        out.start = std::min(out.start, n.at);
        out.end = std::max(out.end, n.at + n.length);
    }
    insertion_sort_notes(out.notes);
    return out;
}

}  // namespace ortle::project
