/*
 * Extracts one clip from its recording as mono samples. clip_mono_audio looks up the clip by id,
 * then its take in the same track, reads the take's audio and averages the channels over the
 * clip's range. frames_at turns the clip's times into frame numbers, which are then limited to
 * what the recording holds. A missing clip or take, an unsuitable file name or a failed read ends
 * in an error.
 */
#include "ortle/audio/record/clip_mono.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::audio {

std::uint64_t frames_at(double seconds, std::uint32_t rate) {
    const double frames = std::round(seconds * static_cast<double>(rate));
    // Negated so that NaN gives 0 as well, like negative times.
    if (!(frames > 0.0)) return 0;
    // 2^64 is exact as a double; anything from there on saturates.
    if (frames >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(frames);
}

base::Result<ClipAudio> clip_mono_audio(std::span<const project::AudioTrack> tracks, const std::string& clip_id,
                                        const std::filesystem::path& media_folder) {
    const project::AudioTrack* track = nullptr;
    const project::AudioClip* clip = nullptr;
    for (const project::AudioTrack& t : tracks) {
        const auto found = std::find_if(t.clips.begin(), t.clips.end(), [&](const auto& c) { return c.id == clip_id; });
        if (found != t.clips.end()) {
            // Both pointers refer into `tracks`, whose storage must stay alive throughout the
            // call.
            track = &t;
            clip = &*found;
            break;
        }
    }
    if (!clip) return base::fail("No clip " + clip_id + ".");
    const auto take = std::find_if(track->takes.begin(), track->takes.end(),
                                   [&](const project::Take& t) { return t.id == clip->take; });
    if (take == track->takes.end()) return base::fail("That clip's recording is missing.");
    // Must come before the join below: with an absolute path, `/` would discard media_folder.
    if (!project::is_bare_file_name(take->file)) return base::fail(project::not_a_media_file(track->name, take->file));
    ORTLE_TAKE(audio, read_take_audio((media_folder / take->file).string()));

    // At least 1, as the channel count is a divisor below.
    const std::size_t channels = std::max<std::size_t>(audio.channels, 1);
    // An incomplete last frame is dropped: 7 samples in 2 channels make 3 frames.
    const std::uint64_t frames = audio.samples.size() / channels;
    const std::uint64_t first = std::min(frames_at(clip->offset, audio.sample_rate), frames);
    // `first` is already at most `frames`, as clamp requires. With offset 1 s, length 2 s, rate
    // 48000 and 96000 frames, the range is 48000 to 96000.
    const std::uint64_t end = std::clamp(frames_at(clip->offset + clip->length, audio.sample_rate), first, frames);
    ClipAudio out;
    out.track_name = track->name;
    out.start = clip->start;
    out.sample_rate = audio.sample_rate;
    // Only passed on: the samples below stay in recorded order, and whoever plays them has to
    // apply the flag.
    out.reversed = clip->reversed;
    out.samples.reserve(static_cast<std::size_t>(end - first));
    for (std::uint64_t f = first; f < end; ++f) {
        float sum = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) sum += audio.samples[static_cast<std::size_t>(f) * channels + c];
        out.samples.push_back(sum / static_cast<float>(channels));
    }
    return out;
}

}  // namespace ortle::audio
