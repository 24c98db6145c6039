/*
 * Edits clips on one audio track of an arrangement: snapping, nudging, reversing, crossfading and
 * setting gain from measured peaks. These operations run inside edit_copy, directly or through
 * edit_each, so the track is replaced only once the change and the track check have both
 * succeeded, and a failure leaves the arrangement as it was. grid_times stands apart: it turns a
 * song's tempo changes into grid lines in seconds, the form of grid that snap_clips_op takes.
 */
#include "ortle/project/clips/clip_edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/core/song/play_order.hpp"
#include "ortle/core/song/render.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/project/root/media_folder.hpp"

#include "clip_lookup.hpp"

namespace ortle::project {

namespace {

using detail::find_clip;
using detail::no_clip;

// Finds the track, lets `change` edit a copy, sorts and checks the copy and puts it in place.
template <class Change>
base::Result<void> edit_copy(Arrangement& arrangement, const std::string& track_id, Change change) {
    const auto at = std::find_if(arrangement.audio_tracks.begin(), arrangement.audio_tracks.end(),
                                 [&](const AudioTrack& t) { return t.id == track_id; });
    if (at == arrangement.audio_tracks.end()) return base::fail(base::fill("No audio track {}.", track_id));
    AudioTrack copy = clone_audio_track(*at);
    ORTLE_TRY(change(copy));
    // Changes may move starts past one another, so the order is restored once here, after the
    // whole change, and clips keep their places in the vector while the change runs.
    sort_clips_by_start(copy.clips);
    ORTLE_TRY(check_track_clips(copy));
    *at = std::move(copy);
    return {};
}

// The same with `change` applied to each named clip in the order given.
template <class Change>
base::Result<void> edit_each(Arrangement& arrangement, const std::string& track_id, const std::vector<std::string>& ids,
                             Change change) {
    return edit_copy(arrangement, track_id, [&](AudioTrack& track) -> base::Result<void> {
        // An id listed twice is changed twice: a nudge moves that clip two steps and a reversal
        // undoes itself. The first failure stops the loop, and the changes already made go with
        // the discarded copy.
        for (const std::string& id : ids) {
            AudioClip* clip = find_clip(track, id);
            if (!clip) return no_clip(id);
            ORTLE_TRY(change(track, *clip));
        }
        return {};
    });
}

// The length of the clip's take on the track; the end of the clip's range when the take is not there.
double take_length(const AudioTrack& track, const AudioClip& clip) {
    // Falling back to the end of the clip's own range makes the audio after it count as zero, so a
    // crossfade can't extend into a take that isn't listed.
    for (const Take& t : track.takes)
        if (t.id == clip.take) return t.length;
    return clip.offset + clip.length;
}

double not_below_zero(double x) { return x > 0.0 ? x : 0.0; }

}  // namespace

base::Result<std::vector<double>> grid_times(const core::Song& song, double step) {
    // The tempo list and the played length are what a rendering of the song gives, without
    // rendering its notes.
    const core::RenderOptions options;
    const std::vector<core::TempoChange> changes = core::render_tempo_changes(song, options);
    const std::uint64_t length = core::build_play_order(song, options.ignore_repeats).length;
    const double per_quarter = 960.0;
    // seconds_before[j]: the seconds of the whole segments before change j, summed in order.
    std::vector<double> seconds_before(changes.size(), 0.0);
    // Example: 120 bpm from tick 0 and a change at tick 1920 give 1920 / 960 * 60 / 120 = 1 second
    // before that change. The sum relies on changes being in tick order.
    for (std::size_t j = 1; j < changes.size(); ++j)
        seconds_before[j] = seconds_before[j - 1] +
                            double(changes[j].tick - changes[j - 1].tick) / per_quarter * 60.0 / changes[j - 1].bpm;

    // A step of 1 is 240 ticks, a quarter of a quarter note. The lower bound of 0.01, or 2.4
    // ticks, keeps a zero or negative step from looping without end.
    const double ticks = 240.0 * std::max(step, 0.01);  // a NaN step counts as 0.01 too
    // The small slack keeps a line that falls exactly on the song's end from being lost to
    // rounding.
    const double end = double(length) + 1e-6;
    // The grid is counted before it is made: a fine grid over a song whose repeats play for hours
    // would ask for gigabytes.
    if (end / ticks >= double(kMaxGridLines))
        return base::fail("That grid is too fine for a song this long; choose a coarser grid.");
    std::vector<double> grid;
    grid.reserve(static_cast<std::size_t>(end / ticks) + 2);
    // Since t only grows, j never has to go back, and the changes are walked once for the whole
    // grid.
    std::size_t j = 0;  // the changes before t: [0, j)
    for (double t = 0.0; t <= end; t += ticks) {
        while (j < changes.size() && double(changes[j].tick) < t) ++j;
        if (j == 0) {
            grid.push_back(0.0);  // time before the first change counts nothing
            continue;
        }
        const core::TempoChange& c = changes[j - 1];
        // Continuing the example with 60 bpm from tick 1920, tick 2400 lies at 1 + 480 / 960 * 60
        // / 60 = 1.5 seconds.
        grid.push_back(seconds_before[j - 1] + (t - double(c.tick)) / per_quarter * 60.0 / c.bpm);
    }
    if (grid.empty()) grid.push_back(0.0);
    return grid;
}

base::Result<void> snap_clips_op(Arrangement& arrangement, const std::string& track, const std::vector<std::string>& clips,
                                 const std::vector<double>& grid) {
    if (grid.empty()) return base::fail("There's no grid to snap to.");
    return edit_each(arrangement, track, clips, [&](AudioTrack&, AudioClip& clip) -> base::Result<void> {
        const double s = clip.start;
        // The binary search needs the grid in ascending order. It finds the first line at or after
        // the start, and the two picks below stay inside the grid when the start lies before the
        // first line or after the last.
        const std::size_t i = static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.end(), s) - grid.begin());
        const double earlier = grid[i == 0 ? 0 : i - 1];
        const double later = grid[i == grid.size() ? grid.size() - 1 : i];
        // A tie goes to the earlier line: with lines at 0 and 0.5, a start of 0.25 goes to 0 and
        // 0.3 goes to 0.5.
        clip.start = std::abs(later - s) < std::abs(s - earlier) ? later : earlier;
        return {};
    });
}

base::Result<void> nudge_clips_op(Arrangement& arrangement, const std::string& track, const std::vector<std::string>& clips,
                                  double seconds) {
    return edit_each(arrangement, track, clips, [&](AudioTrack&, AudioClip& clip) -> base::Result<void> {
        const double x = clip.start + seconds;
        // Rounding can leave a move to zero a hair below it, as 0.3 - (0.1 + 0.2) does, so such a
        // result is taken as 0. One clip that goes too far refuses the move for the whole group.
        if (x < -1e-9) return base::fail("That would move a clip before the song's start.");
        clip.start = std::max(x, 0.0);
        return {};
    });
}

base::Result<void> reverse_clips_op(Arrangement& arrangement, const std::string& track,
                                    const std::vector<std::string>& clips) {
    return edit_each(arrangement, track, clips, [](AudioTrack&, AudioClip& clip) -> base::Result<void> {
        // Offset and length still name the same stretch of the take, now played from its end. Code
        // that trims or extends a clip must therefore check this flag to know which end of the
        // stretch to move.
        clip.reversed = !clip.reversed;
        return {};
    });
}

base::Result<void> crossfade_clips_op(Arrangement& arrangement, const std::string& track, const std::string& left,
                                      const std::string& right, double length) {
    if (!std::isfinite(length) || length > 10.0 || length < 0.002)
        return base::fail("Choose a crossfade from 2 ms to 10 s.");
    return edit_copy(arrangement, track, [&](AudioTrack& copy) -> base::Result<void> {
        AudioClip* l = find_clip(copy, left);
        if (!l) return no_clip(left);
        AudioClip* r = find_clip(copy, right);
        if (!r) return no_clip(right);
        AudioClip& L = *l;
        AudioClip& R = *r;
        // This also refuses the same clip given as both left and right.
        if (L.start >= R.start) return base::fail("The first clip must come before the second.");
        const double gap = L.start + L.length - R.start;
        if (gap < -0.001) return base::fail("Crossfades join clips that touch: move them together first.");
        if (gap > 0.0) {
            // Overlapping clips are first cut back to meet in the middle of the overlap. With the
            // left at 0 to 5 and the right at 4 to 9, j is 4.5 and each loses 0.5 seconds.
            const double j = (R.start + L.start + L.length) / 2.0;
            const double cut_left = L.start + L.length - j;
            L.length -= cut_left;
            // A reversed clip ends at the low end of its stretch, so shortening its end raises the
            // offset; for the right clip's start the rule is the opposite.
            if (L.reversed) L.offset += cut_left;
            const double cut_right = j - R.start;
            R.length -= cut_right;
            if (!R.reversed) R.offset += cut_right;
            R.start = j;
        }
        const double h = length / 2.0;
        // Spare audio is what the take holds beyond the join: after the stretch for a forward left
        // clip, before it for a reversed one, and mirrored for the right clip.
        const double spare_left = not_below_zero(L.reversed ? L.offset : take_length(copy, L) - (L.offset + L.length));
        const double spare_right = not_below_zero(R.reversed ? take_length(copy, R) - (R.offset + R.length) : R.offset);
        // Each side gives at most half the fade. The limit by the other clip's length leaves that
        // clip at least 1 ms outside the overlap, and both limits must be worked out before either
        // length changes below.
        const double e_left = std::max(0.0, std::min({h, spare_left, R.length - 0.001}));
        const double e_right = std::max(0.0, std::min({h, spare_right, L.length - 0.001}));
        const double f = e_left + e_right;
        // One side's spare audio is enough: if only one take can give its half, a 1 second request
        // becomes a 0.5 second fade.
        if (f < 0.002) return base::fail("Neither take has audio past the join to crossfade with.");
        L.length += e_left;
        if (L.reversed) L.offset -= e_left;
        R.start -= e_right;
        R.length += e_right;
        if (!R.reversed) R.offset -= e_right;
        L.fade_out = f;
        R.fade_in = f;
        // The outer fades are shortened to the room the crossfade leaves, so the two fades within
        // one clip don't overlap.
        L.fade_in = std::max(0.0, std::min(L.fade_in, L.length - f));
        R.fade_out = std::max(0.0, std::min(R.fade_out, R.length - f));
        return {};
    });
}

base::Result<void> normalise_clips_op(Arrangement& arrangement, const std::string& track,
                                      const std::vector<std::string>& clips, const std::filesystem::path& media_folder,
                                      float target_db, const TakePeakReader& read) {
    // Written as a negated range so that NaN is refused too.
    if (!(target_db >= -30.0f && target_db <= 0.0f)) return base::fail("Normalise to between \u221230 and 0 dBFS.");
    std::set<std::string> read_takes;   // by take id, for this call only
    std::map<std::string, float> peaks;  // by clip id
    std::size_t position = 0;
    return edit_each(arrangement, track, clips, [&](AudioTrack& copy, AudioClip& clip) -> base::Result<void> {
        // Counts the calls made by edit_each, which follow the order of clips, so here is this
        // clip's index in that list.
        const std::size_t here = position++;
        const auto take = std::find_if(copy.takes.begin(), copy.takes.end(), [&](const Take& t) { return t.id == clip.take; });
        if (take == copy.takes.end()) return base::fail(base::fill("Clip {} has no take.", clip.id));
        if (read_takes.insert(take->id).second) {
            if (!is_bare_file_name(take->file)) return base::fail(not_a_media_file(copy.name, take->file));
            // Every clip of the request from here on that plays this take is measured in this one read.
            std::vector<std::string> ids;
            std::vector<TakeStretch> stretches;
            for (std::size_t k = here; k < clips.size(); ++k) {
                // An unknown id is only skipped here; edit_each reports it when its turn comes.
                const AudioClip* other = find_clip(copy, clips[k]);
                if (!other || other->take != take->id || peaks.count(other->id) != 0) continue;
                if (std::find(ids.begin(), ids.end(), other->id) != ids.end()) continue;
                ids.push_back(other->id);
                // Entries in ids and stretches are added in pairs, because the measured peaks are
                // matched back to clips by index.
                stretches.push_back({other->offset, other->length});
            }
            ORTLE_TAKE(measured, read(media_folder / take->file, stretches));
            for (std::size_t k = 0; k < ids.size() && k < measured.size(); ++k) peaks[ids[k]] = measured[k];
        }
        const auto peak = peaks.find(clip.id);
        const float p = peak == peaks.end() ? 0.0f : peak->second;
        // The gain is set outright, not added to the old one: a peak of 0.5 is about -6 dB, so a
        // target of -1 gives about +5. A silent or unmeasured clip keeps its gain, as the
        // logarithm of zero has no finite value.
        if (p > 1e-6f) clip.gain_db = std::clamp(target_db - 20.0f * std::log10(p), -60.0f, 24.0f);
        return {};
    });
}

}  // namespace ortle::project
