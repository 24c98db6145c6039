/*
 * Mixes the chosen clips of one track down to a single stereo take and returns the id of the clip
 * that plays it. The request is checked against a copy of the track first; then the clips become
 * entries of one audio lane, which is rendered in blocks into an interleaved buffer and handed to
 * the take writer. The arrangement stays untouched until that writer runs, so a refusal before it
 * changes nothing there. Afterwards the new clip is looked up by the id of the take just written.
 */
#include "commands/arrange/join_clips.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>
#include <unordered_set>

#include "arrange/track_lookup.hpp"
#include "ortle/audio/graph/audio_lanes.hpp"
#include "ortle/audio/wav/rendered_take.hpp"
#include "ortle/audio/wav/take_cache.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

namespace {

std::string missing_recording(const project::AudioClip& clip) {
    return base::fill("The recording of clip {} is missing.", clip.id);
}

}  // namespace

// The count is taken as a double so that a huge length is compared instead of wrapping around. At
// 48000 Hz, stereo takes 384000 bytes a second, so the limit of 4294967259 bytes is reached after
// about 11184 seconds, a little over three hours.
bool fits_one_wav(double frames, std::uint32_t channels) {
    // The data chunk's size is a 32-bit count of bytes, after the 44-byte header's other fields.
    const double bytes = frames * double(channels) * 4.0;
    return bytes <= double(std::numeric_limits<std::uint32_t>::max() - 36);
}

base::Result<std::string> join_clips_op(project::Arrangement& arrangement, const std::string& track_id,
                                        const std::vector<std::string>& clip_ids, const std::filesystem::path& media_folder) {
    const auto found = std::find_if(arrangement.audio_tracks.begin(), arrangement.audio_tracks.end(),
                                    [&](const project::AudioTrack& t) { return t.id == track_id; });
    if (found == arrangement.audio_tracks.end()) return base::fail(base::fill("No audio track {}.", track_id));
    const project::AudioTrack track = project::clone_audio_track(*found);
    if (clip_ids.empty()) return base::fail("Choose the clips to join.");

    std::vector<project::AudioClip> chosen;
    std::unordered_set<std::string> named;
    for (const std::string& id : clip_ids) {
        const auto clip = std::find_if(track.clips.begin(), track.clips.end(),
                                       [&](const project::AudioClip& c) { return c.id == id; });
        if (clip == track.clips.end()) return base::fail(base::fill("No clip {} on {}.", id, track.name));
        // The insert reports false for an id seen before, so a repeated clip is not mixed in twice
        // at double loudness.
        if (named.insert(id).second) chosen.push_back(*clip);
    }

    // The span in seconds from the earliest start to the latest end: clips at 2 to 5 and 4 to 8
    // give v = 2 and w = 8. Reading the front element relies on the empty list having been refused
    // above.
    double v = chosen.front().start;
    double w = chosen.front().start + chosen.front().length;
    for (const project::AudioClip& c : chosen) {
        v = std::min(v, c.start);
        w = std::max(w, c.start + c.length);
    }
    // An unchosen clip counts as in the way even when muted. The margin of 1e-9 seconds lets
    // neighbours touch the span: one that ends at v or starts at w, give or take a rounding error,
    // is no obstacle.
    for (const project::AudioClip& c : track.clips)
        if (named.count(c.id) == 0 && c.start < w - 1e-9 && c.start + c.length > v + 1e-9)
            return base::fail("Another clip lies between those: choose it too, or move it.");

    // Muted clips count here too, both for the rate and for the mark: takes at 44100 and 48000 Hz
    // give 48000, and one take with the ai flag is enough to set it on the result.
    std::uint32_t rate = kLowestJoinRate;
    bool ai = false;
    for (const project::AudioClip& c : chosen) {
        const project::Take* take = take_of(track, c.take);
        if (!take) return base::fail(missing_recording(c));
        rate = std::max(rate, take->sample_rate);
        ai = ai || take->ai;
    }
    const double r = double(rate);

    audio::TakeAudioCache cache;  // this join's own
    audio::AudioLanes lanes(1);
    for (const project::AudioClip& c : chosen) {
        // A muted clip adds no sound, but it has already widened the span, so its place is kept as
        // silence.
        if (c.muted) continue;
        const project::Take* take = take_of(track, c.take);
        if (!take) return base::fail(missing_recording(c));
        if (!project::is_bare_file_name(take->file)) return base::fail(project::not_a_media_file(track.name, take->file));
        ORTLE_TAKE(loaded, audio::load_take_audio(cache, media_folder / take->file, rate));
        audio::AudioLaneClip lane;
        lane.take = loaded.samples;
        lane.channels = loaded.channels;
        lane.start = c.start;
        lane.length = c.length;
        // The offset turns from seconds into frames at the join's rate, the one the loader was
        // given: 0.5 s at 48000 Hz becomes 24000.
        lane.offset = base::saturate_cast<std::uint64_t>(base::round_half_away(c.offset * r));
        lane.fade_in = c.fade_in;
        lane.fade_out = c.fade_out;
        // Decibels become a linear factor: 0 dB gives 1, and -6 dB about 0.5.
        lane.gain = std::pow(10.0f, c.gain_db / 20.0f);
        lane.reversed = c.reversed;
        lanes[0].push_back(std::move(lane));
    }
    // Clips that start together keep the order in which the caller named them.
    std::stable_sort(lanes[0].begin(), lanes[0].end(),
                     [](const audio::AudioLaneClip& a, const audio::AudioLaneClip& b) { return a.start < b.start; });

    // The small subtraction keeps a rounding error from adding a frame: 48000.0000001 stays 48000,
    // while a real remainder such as 48000.5 still rounds up to 48001.
    const double exact = std::ceil((w - v) * r - 1e-6);
    // Tested before the buffer is reserved, so an oversized join is refused without asking for its
    // memory.
    if (!fits_one_wav(exact, 2)) return base::fail(kTooLongForWav);
    const std::size_t frames = std::max<std::size_t>(1, base::saturate_cast<std::size_t>(exact));
    std::vector<float> output;
    output.reserve(frames * 2);
    // Blocks hold at most one second: 100000 frames at 48000 Hz are rendered as 48000, 48000 and
    // 4000.
    std::vector<float> left(std::min<std::size_t>(frames, rate)), right(left.size());
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min<std::size_t>(rate, frames - done);
        // The buffers are reused and still hold the previous block.
        std::fill_n(left.begin(), n, 0.0f);
        std::fill_n(right.begin(), n, 0.0f);
        // Each block's time is computed from the frame count, not by adding up block lengths, so
        // rounding errors do not accumulate over a long join.
        audio::lane_render(lanes, 0, v + double(done) / r, r, std::span(left).first(n), std::span(right).first(n));
        for (std::size_t i = 0; i < n; ++i) {
            output.push_back(left[i]);
            output.push_back(right[i]);
        }
        done += n;
    }

    auto take = audio::write_take_wav(arrangement, track_id, output, 2, rate, v, media_folder, ai, project::TimeRange{v, w});
    if (!take) return base::fail(std::move(take).error());
    for (project::AudioTrack& t : arrangement.audio_tracks) {
        if (t.id != track_id) continue;
        for (project::AudioClip& c : t.clips) {
            if (c.take != *take) continue;
            // The fades of the joined clips are already in the samples; a fade left on the new
            // clip would be applied on top of them.
            c.fade_in = 0;
            c.fade_out = 0;
            return c.id;
        }
        // Refused after the file was written: nothing will play it.
        for (const project::Take& written : t.takes) {
            std::error_code ignored;
            if (written.id == *take) std::filesystem::remove(media_folder / written.file, ignored);
        }
    }
    return base::fail("The joined clip went missing.");
}

}  // namespace ortle::desktop
