/*
 * Builds the window's picture of the arrangement, derives the tab clips from the song, and checks
 * a lane list before storing it. The view is assembled on copies, so mending links and lanes
 * leaves the project as it was. For the clips, the song is rendered for its tempo changes and play
 * order, the bars holding notes are joined into runs, and the runs are cut by the played segments
 * and timed. Two units run side by side: notes and bars are compared in spaces, played segments in
 * ticks.
 */
#include "commands/arrange/arrangement_view.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <unordered_set>
#include <utility>

#include "ortle/base/debug.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/project/upkeep/upkeep.hpp"

namespace ortle::desktop {

namespace {

// Ticks in one space: dividing by it turns a tick into a position in spaces, so tick 960 is space
// 4.
constexpr double kSpaceTicks = 240.0;
// A note counts in a bar it starts within this much before the bar's end.
constexpr double kBarTolerance = 0.000000001;

// A cell counts as a held note when it is exactly 17 (muted) or at least 128 (fretted);
// note_positions passes over other values.
constexpr std::uint8_t kMutedCell = 17;
constexpr std::uint8_t kFretCell = 128;

const char* kind_word(project::LaneKind kind) {
    switch (kind) {
        case project::LaneKind::Tab: return "Tab";
        case project::LaneKind::Audio: return "Audio";
        case project::LaneKind::Midi: return "Midi";
        case project::LaneKind::Bus: return "Bus";
    }
    // Reached only by a value outside the four kinds; every path has to return a word.
    return "Tab";
}

// A linear scan that works for whatever list has items with an `id`, so audio tracks, MIDI tracks
// and buses share it.
template <class Items>
bool holds_id(const Items& items, const std::string& id) {
    return std::any_of(items.begin(), items.end(), [&](const auto& i) { return i.id == id; });
}

// Seconds at a played tick: the tempo points walked in order, each counting up to the next one.
// The seconds at the played ticks of a tempo list (ascending, no two at one tick), each change's
// start summed once, so that a time is found by bisection: a song's repeats can make as many
// clips as tempo changes, and summing the list for each clip would take their product.
class PlayedSeconds {
public:
    // The first entry stays 0 and each later one adds the time the previous tempo lasted. With 960
    // ticks per quarter, 120 BPM at tick 0 and a change at tick 1920, the second entry is 2 / 120
    // * 60 = 1 second.
    PlayedSeconds(const std::vector<core::TempoChange>& tempos, double ticks_per_quarter)
        : tempos_(tempos), per_quarter_(ticks_per_quarter), before_(tempos.size(), 0.0) {
        for (std::size_t i = 1; i < tempos.size(); ++i)
            before_[i] = before_[i - 1] + span(i - 1, static_cast<double>(tempos[i].tick));
    }

    // The sum over the changes before the tick of the time each lasts up to it.
    double at(double tick) const {
        // Finds the first change at or after the tick, so a change exactly on the tick is not yet
        // in force and the one before it is measured up to there.
        const auto after = std::partition_point(tempos_.begin(), tempos_.end(), [&](const core::TempoChange& c) {
            return static_cast<double>(c.tick) < tick;
        });
        // A tick at or before the first change gives 0. This also covers an empty list and keeps
        // the index below from dropping under zero.
        if (after == tempos_.begin()) return 0;
        const auto i = static_cast<std::size_t>(after - tempos_.begin() - 1);
        return before_[i] + span(i, tick);
    }

private:
    // Uses the tempo of change `i` for the whole distance, so the tick must not lie beyond the
    // next change; both callers keep to that.
    double span(std::size_t i, double tick) const {
        return (tick - static_cast<double>(tempos_[i].tick)) / per_quarter_ * 60.0 / tempos_[i].bpm;
    }

    // A reference: the list has to outlive this object.
    const std::vector<core::TempoChange>& tempos_;
    double per_quarter_;
    std::vector<double> before_;
};

}  // namespace

project::ArrangementReply arrangement_view(const project::Project& project) {
    const project::Arrangement& a = project.arrangement;
    const std::vector<std::string> ids = project::track_setup_ids(project);
    project::ArrangementReply view;
    view.audio_tracks = a.audio_tracks;
    // A link to a set-up that is gone is cleared in the reply alone; the stored track keeps it.
    for (project::AudioTrack& t : view.audio_tracks)
        if (t.linked_track && std::find(ids.begin(), ids.end(), *t.linked_track) == ids.end()) t.linked_track.reset();
    view.lanes = project::sync_lanes(a, ids);
    view.media_folder = a.media_folder;
    view.buses = a.buses;
    // A map keeps its keys in byte order; a later set-up with the same id replaces the earlier.
    for (const project::TrackSetup& s : project.tracks) view.tab_routing.insert_or_assign(s.id, s.routing);
    view.midi_tracks = a.midi_tracks;
    view.master = a.master;
    view.groups = a.groups;
    view.polymeters = a.polymeters;
    return view;
}

std::string lane_debug_text(const project::Lane& lane) {
    return base::fill("{} {{ id: {} }}", kind_word(project::lane_kind(lane)), base::debug_str(project::lane_id(lane)));
}

base::Result<void> apply_lanes(project::Arrangement& arrangement, const std::vector<project::Lane>& lanes,
                               const std::vector<std::string>& setup_ids) {
    const std::unordered_set<std::string> tabs(setup_ids.begin(), setup_ids.end());
    for (const project::Lane& lane : lanes) {
        const std::string& id = project::lane_id(lane);
        bool known = false;
        switch (project::lane_kind(lane)) {
            case project::LaneKind::Tab: known = tabs.count(id) != 0; break;
            case project::LaneKind::Audio: known = holds_id(arrangement.audio_tracks, id); break;
            case project::LaneKind::Midi: known = holds_id(arrangement.midi_tracks, id); break;
            case project::LaneKind::Bus: known = holds_id(arrangement.buses, id); break;
        }
        if (!known) return base::fail(base::fill("Unknown lane {}.", lane_debug_text(lane)));
    }
    // Reached only after every lane was found, so a refusal leaves the old list whole. An empty
    // list passes the loop and is stored as it is.
    arrangement.lanes = lanes;
    return {};
}

std::vector<double> note_positions(const core::SongTrack& track, const std::vector<double>& space_ticks) {
    std::vector<double> out;
    const std::size_t strings = std::min<std::size_t>(track.strings, core::kTechniqueOffset);
    // The smallest of three counts: the spaces the track claims, the whole spaces its notes really
    // hold, and the ticks given. Reading stays inside both arrays even when they disagree.
    const std::size_t spaces = std::min<std::size_t>(
        {static_cast<std::size_t>(track.space_count), track.notes.size() / core::kSpaceBytes, space_ticks.size()});
    for (std::size_t s = 0; s < spaces; ++s) {
        const std::uint8_t* cells = track.notes.data() + s * core::kSpaceBytes;
        const bool held = std::any_of(cells, cells + strings, [](std::uint8_t c) { return c >= kFretCell || c == kMutedCell; });
        // song_tab_clips bisects this list, so it relies on the ticks coming in ascending order.
        if (held) out.push_back(space_ticks[s] / kSpaceTicks);
    }
    return out;
}

std::vector<TabClipEntry> song_tab_clips(const core::Song& song, const std::vector<std::string>& setup_ids) {
    const core::RenderedSong rendered = core::render_song_events(song, core::RenderOptions{});
    // A resolution of 0 would be a zero divisor in PlayedSeconds, so 960 takes its place.
    const double per_quarter = rendered.ticks_per_quarter == 0 ? 960.0 : rendered.ticks_per_quarter;
    const PlayedSeconds seconds(rendered.tempo_changes, per_quarter);

    std::vector<std::vector<double>> ticks;
    ticks.reserve(song.tracks.size());
    double end = 0;
    for (const core::SongTrack& track : song.tracks) {
        ticks.push_back(core::track_space_ticks(track));
        // The last tick of a track is taken as its end; the longest track closes the last bar.
        const double track_end = ticks.back().empty() ? 0.0 : ticks.back().back() / kSpaceTicks;
        if (track_end > end) end = track_end;  // a NaN never wins
    }

    std::vector<double> bounds;
    for (const core::BarLine& line : core::bar_line_map(song)) bounds.push_back(line.space);
    // Without a bound at 0, notes ahead of the first bar line would belong to no bar.
    if (bounds.empty() || bounds.front() > 0) bounds.insert(bounds.begin(), 0.0);
    bounds.push_back(end);
    // Drops a bound equal to its neighbour, as when the last bar line already sits at the song's
    // end.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());

    std::vector<TabClipEntry> clips;
    const std::size_t tracks = std::min(song.tracks.size(), setup_ids.size());
    for (std::size_t i = 0; i < tracks; ++i) {
        const std::vector<double> notes = note_positions(song.tracks[i], ticks[i]);
        // Both edges move back by the tolerance, so a note falls in one bar only: at 15.9999999999
        // it belongs to the bar starting at 16, not to the one ending there.
        const auto occupied = [&](double b, double b2) {
            const auto first = std::lower_bound(notes.begin(), notes.end(), b - kBarTolerance);
            return first != notes.end() && *first < b2 - kBarTolerance;
        };
        std::size_t k = 0;
        while (k + 1 < bounds.size()) {
            if (!occupied(bounds[k], bounds[k + 1])) {
                ++k;
                continue;
            }
            // Bars are joined while the next one holds notes too. With bounds 0, 16, 32, 48 and
            // notes in the first two bars, `last` becomes 1 and the run covers ticks 0 to 7680.
            std::size_t last = k;
            while (last + 2 < bounds.size() && occupied(bounds[last + 1], bounds[last + 2])) ++last;
            const double from = bounds[k] * kSpaceTicks;
            const double to = bounds[last + 1] * kSpaceTicks;
            for (const core::PlaySegment& seg : rendered.play_order) {
                const double lo = std::max(from, static_cast<double>(seg.from));
                const double hi = std::min(to, static_cast<double>(seg.to));
                // Skips a segment that does not meet the run; the negated form skips a NaN bound
                // as well.
                if (!(lo < hi)) continue;
                // The shift from written to played ticks. A segment from tick 3840 that starts
                // playing at 11520 shifts by 7680; the shift is negative where the play order has
                // skipped ahead.
                const double played = static_cast<double>(seg.played_start) - static_cast<double>(seg.from);
                clips.push_back(TabClipEntry{setup_ids[i], seconds.at(played + lo), seconds.at(played + hi),
                                             lo / kSpaceTicks, hi / kSpaceTicks});
            }
            k = last + 1;
        }
    }
    // Clips equal in track and start keep the order they were made in.
    std::stable_sort(clips.begin(), clips.end(), [](const TabClipEntry& a, const TabClipEntry& b) {
        if (a.track != b.track) return a.track < b.track;
        return base::total_order_less(a.start, b.start);
    });
    return clips;
}

}  // namespace ortle::desktop
