/*
 * Renders a clip into a new recording, shifted in pitch or stretched onto the song's tempo, and
 * points the clip at it. Both operations check their arguments, find the track, clip and take,
 * read the file, compute the samples and write them under a free name before they touch the track.
 * The change is then made on a copy of the track, which replaces the original only when its clips
 * pass the check. Earlier takes stay in the track, which lets a transposed clip go back to its
 * source.
 */
#include "commands/arrange/clip_renders.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

#include "arrange/track_lookup.hpp"
#include "commands/arrange/join_clips.hpp"
#include "ortle/audio/dsp/clip_warp.hpp"
#include "ortle/audio/dsp/pitch_shift.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/wav/rendered_take.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/format.hpp"
#include "ortle/base/numbers.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/automation/lane_writes.hpp"
#include "ortle/project/clips/clip_edits.hpp"
#include "ortle/project/clips/clip_pieces.hpp"
#include "ortle/project/clips/recorded_takes.hpp"
#include "ortle/project/root/media_folder.hpp"

namespace ortle::desktop {

namespace {

namespace fs = std::filesystem;

// A float turned into a frame count: negative and NaN give 0, beyond the range the largest count.
std::uint64_t frames_of(double rounded) { return base::saturate_cast<std::uint64_t>(rounded); }

// Gives the decimal comma used in file names: 1.5 becomes 1,5.
std::string with_comma(std::string text) {
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

// The first name carries no number: 0 and 1 give the bare stem with .wav, 2 gives "stem (2).wav".
std::string numbered(std::string stem, std::uint64_t k) {
    return k < 2 ? stem + ".wav" : base::fill("{} ({}).wav", stem, k);
}

// One channel returns the first side as it is. Otherwise frames go out left then right, cut to the
// shorter side so that neither is read past its end.
std::vector<float> interleaved(const audio::StereoSamples& shifted, std::uint16_t channels) {
    if (channels < 2) return shifted.first;
    const std::size_t n = std::min(shifted.first.size(), shifted.second.size());
    std::vector<float> out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(shifted.first[i]);
        out.push_back(shifted.second[i]);
    }
    return out;
}

// Creates the media folder and writes the samples under the first free name; the name written.
base::Result<std::string> write_render(const fs::path& folder, const std::function<std::string(std::uint64_t)>& name_for,
                                       std::uint32_t rate, std::uint16_t channels, std::span<const float> samples) {
    // With an error code the call reports instead of throwing, and a folder that already exists is
    // no error.
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return base::fail(base::fill("Could not create {}: {}", folder.string(), base::os_error_text(ec.value())));
    return audio::write_new_media_file(folder, name_for, audio::wav_bytes(rate, channels, samples));
}

// `frames` counts whole frames, one sample per channel: 1000 stereo samples are 500 frames.
struct ReadTake {
    audio::TakeAudio audio;
    std::uint64_t frames = 0;
};

base::Result<ReadTake> read_take_file(const project::AudioTrack& track, const project::Take& take, const fs::path& folder) {
    // The name comes from the project data, so it is joined to the media folder only when it is a
    // bare file name.
    if (!project::is_bare_file_name(take.file)) return base::fail(project::not_a_media_file(track.name, take.file));
    ORTLE_TAKE(audio, audio::read_take_audio((folder / take.file).string()));
    // A channel count of 0 is read as 1, which keeps the division below defined. The frames are
    // counted before the samples are moved into the result.
    const std::uint16_t channels = audio.channels == 0 ? 1 : audio.channels;
    const std::uint64_t frames = audio.samples.size() / channels;
    return ReadTake{std::move(audio), frames};
}

// Puts the changed copy of the track in place when it passes the clip check; otherwise the file
// the render wrote goes again (nothing would play it).
base::Result<void> apply_copy(project::AudioTrack& track, project::AudioTrack copy, const fs::path& written) {
    // A warp can move a clip past its neighbours, so the order is restored before the check.
    if (copy.clips.size() >= 2) project::sort_clips_by_start(copy.clips);
    if (auto ok = project::check_track_clips(copy); !ok) {
        // The path is empty when nothing was rendered, as when a clip returns to its original
        // take.
        if (!written.empty()) {
            std::error_code ignored;
            fs::remove(written, ignored);
        }
        return ok;
    }
    // `track` refers into the arrangement, so this assignment is the moment the change takes
    // effect there.
    track = std::move(copy);
    return {};
}

// The pointer leads into the track's own clip list and holds only until that list changes; null
// when no clip has the id.
project::AudioClip* clip_in(project::AudioTrack& track, const std::string& id) {
    for (project::AudioClip& c : track.clips)
        if (c.id == id) return &c;
    return nullptr;
}

// Steps shared by both: the track found again and copied, the new take appended, `change` made
// to the clip (which points it at the take), then sorted, checked and put in place.
template <class Change>
base::Result<void> apply_new_take(project::Arrangement& a, const std::string& track_id, project::Take take,
                                  const std::string& clip_id, const fs::path& written, Change change) {
    project::AudioTrack* track = project::find_audio_track(a, track_id);
    if (!track) return base::fail(base::fill("No audio track {}.", track_id));
    project::AudioTrack copy = project::clone_audio_track(*track);
    // The id is kept before the take is moved away, because the clip still needs it.
    const std::string id = take.id;
    copy.takes.push_back(std::move(take));
    if (project::AudioClip* clip = clip_in(copy, clip_id)) {
        clip->take = id;
        change(*clip);
    }
    return apply_copy(*track, std::move(copy), written);
}

base::Result<void> apply_transposed_take(project::Arrangement& a, const std::string& track_id, project::Take take,
                                         const std::string& clip_id, double base_offset, std::uint64_t start_frame,
                                         double rate, const fs::path& written) {
    return apply_new_take(a, track_id, std::move(take), clip_id, written, [&](project::AudioClip& clip) {
        // The new file begins at `start_frame` of the base recording, so the offset is counted
        // from there. At 48000 Hz a base offset of 1.50001 s gives frame 72000 and leaves 0.00001
        // s. Where the frame was rounded up, the result is slightly negative and becomes 0.
        const double offset = base_offset - double(start_frame) / rate;
        clip.offset = offset > 0.0 ? offset : 0.0;  // a NaN gives 0
    });
}

base::Result<void> apply_warped_take(project::Arrangement& a, const std::string& track_id, project::Take take,
                                     const std::string& clip_id, double new_start, double new_end, const fs::path& written) {
    return apply_new_take(a, track_id, std::move(take), clip_id, written, [&](project::AudioClip& clip) {
        clip.start = new_start;
        // The rendered file begins exactly where the clip does.
        clip.offset = 0;
        clip.length = new_end - new_start;
        // Each fade is held to half the new length so the two cannot overlap: in a clip of 1 s,
        // fades of 0.8 and 0.2 become 0.5 and 0.2.
        const double half = clip.length / 2.0;
        if (!std::isnan(half)) {
            clip.fade_in = std::isnan(clip.fade_in) ? half : std::min(clip.fade_in, half);
            clip.fade_out = std::isnan(clip.fade_out) ? half : std::min(clip.fade_out, half);
        }
    });
}

// The `ai` mark is handed in by the caller, which takes it from the recording the render was made
// from, so it survives rendering.
project::Take bounced_take(std::string id, std::string file, double start, double length, std::uint32_t rate,
                           std::uint16_t channels, bool ai) {
    project::Take take;
    take.id = std::move(id);
    take.file = std::move(file);
    take.start = start;
    take.length = length;
    take.sample_rate = rate;
    take.channels = channels;
    take.source = project::BouncedTake{};
    take.ai = ai;
    take.created = project::utc_timestamp();
    return take;
}

}  // namespace

std::vector<float> clip_range_channel(std::span<const float> samples, std::uint16_t channels, std::size_t start,
                                      std::size_t end, std::uint16_t channel) {
    const std::size_t step = channels == 0 ? 1 : channels;
    // A channel beyond the last falls back to the last, so asking a mono recording for channel 1
    // gives channel 0 again and callers can always ask for two sides.
    const std::size_t c = std::min<std::size_t>(channel, step - 1);
    // The end is cut to the whole frames there are; a start at or past it gives an empty result.
    end = std::min(end, samples.size() / step);
    std::vector<float> out;
    if (start >= end) return out;
    out.reserve(end - start);
    for (std::size_t f = start; f < end; ++f) out.push_back(samples[f * step + c]);
    return out;
}

std::vector<float> take_channel(std::span<const float> samples, std::uint16_t channels, std::uint16_t channel) {
    // There are at least as many samples as frames, so the sample count works as an end that is
    // cut back to the whole take.
    return clip_range_channel(samples, channels, 0, samples.size(), channel);
}

std::string transposed_file_name(const std::string& track_name, double semitones, std::uint64_t k) {
    // The shortest digits that read back as the same number, without an exponent. The buffer has
    // room for the longest such text; the largest double alone has 309 digits.
    char digits[400];
    const auto written = std::to_chars(digits, digits + sizeof digits, semitones, std::chars_format::fixed);
    std::string amount(digits, written.ptr);
    // A minus sign comes with the digits, so only the plus is added: 2 gives "transposed +2.wav",
    // -1.5 gives "transposed -1,5.wav".
    if (semitones > 0) amount.insert(amount.begin(), '+');
    return numbered(base::fill("{} transposed {}", project::file_safe_name(track_name), with_comma(amount)), k);
}

std::string warped_file_name(const std::string& track_name, double bpm, std::uint64_t k) {
    // printf rounds the exact binary value, an exact tie to the even digit.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.2f", bpm);
    std::string text = digits;
    // Drops zeros only behind a decimal point, since "120" would otherwise lose its last digit.
    // 120.00 becomes 120, and 92.50 becomes 92.5 and then 92,5.
    if (text.find('.') != std::string::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return numbered(base::fill("{} warped from {} BPM", project::file_safe_name(track_name), with_comma(text)), k);
}

base::Result<void> transpose_clip_op(project::Arrangement& a, const std::string& track_id, const std::string& clip_id,
                                     double semitones, const fs::path& media_folder) {
    // The finite test comes first because a NaN would pass the comparison with 24.
    if (!std::isfinite(semitones) || std::abs(semitones) > 24.0)
        return base::fail("Transpose goes up to two octaves either way.");
    const std::string new_id = project::next_take_id("take-", a.audio_tracks);
    project::AudioTrack* track = project::find_audio_track(a, track_id);
    if (!track) return base::fail(base::fill("No audio track {}.", track_id));
    project::AudioClip* clip = clip_in(*track, clip_id);
    if (!clip) return base::fail(base::fill("No clip {}.", clip_id));
    const project::Take* take = take_of(*track, clip->take);
    if (!take) return base::fail("That clip's recording is missing.");
    const project::Take* base_take = take;
    double base_offset = clip->offset;
    // A transposed clip is rendered again from its original, so amounts do not add up: asking for
    // 3 on a clip at 2 gives 3. Its place in the original is its own offset plus where the render
    // began there, for example 0.1 + 2.0 = 2.1 s.
    if (take->transposed) {
        base_take = take_of(*track, take->transposed->take);
        if (!base_take) return base::fail("The original of that transposed clip is missing.");
        base_offset = clip->offset + take->transposed->offset;
    }

    // An amount of practically zero writes no file: the clip is pointed back at the original take,
    // at its place in it.
    if (std::abs(semitones) < 1e-9) {
        project::AudioTrack copy = project::clone_audio_track(*track);
        project::AudioClip* back = clip_in(copy, clip_id);
        back->take = base_take->id;
        back->offset = base_offset;
        return apply_copy(*track, std::move(copy), {});
    }

    ORTLE_TAKE(read, read_take_file(*track, *base_take, media_folder));
    const std::uint16_t channels = read.audio.channels == 0 ? 1 : read.audio.channels;
    const double rate = double(read.audio.sample_rate);
    const std::uint64_t start = std::min(read.frames, frames_of(std::round(base_offset * rate)));
    // The end is rounded up so the last part of a frame is kept. std::clamp needs its lower bound
    // no greater than the upper, which the min on the start ensures.
    const std::uint64_t end = std::clamp(frames_of(std::ceil((clip->length + base_offset) * rate)), start, read.frames);
    // At 48000 Hz this asks for 2400 frames. It also refuses an empty range, as when the offset
    // lies past the recording's end.
    if (double(end - start) < 0.05 * rate) return base::fail("That clip is too short to transpose.");

    const std::vector<float> left = clip_range_channel(read.audio.samples, channels, start, end, 0);
    const std::vector<float> right = clip_range_channel(read.audio.samples, channels, start, end, 1);
    ORTLE_TAKE(shifted, audio::pitch_shift_take(left, right, rate, semitones));
    const std::vector<float> samples = interleaved(shifted, channels);

    const std::string name = track->name;
    auto file = write_render(
        media_folder, [&](std::uint64_t k) { return transposed_file_name(name, semitones, k); }, read.audio.sample_rate,
        channels, samples);
    if (!file) return base::fail(std::move(file).error());
    project::Take made = bounced_take(new_id, *file, clip->start, double(end - start) / rate, read.audio.sample_rate,
                                      channels, base_take->ai);
    // Records the source take, where in it the render begins, and the amount. The next transpose
    // reads the first two to find its way back to the source.
    made.transposed = project::Transposed{base_take->id, double(start) / rate, semitones};
    return apply_transposed_take(a, track_id, std::move(made), clip_id, base_offset, start, rate, media_folder / *file);
}

base::Result<void> warp_clip_op(project::Arrangement& a, const std::string& track_id, const std::string& clip_id, double bpm,
                                double first_beat, const audio::Timeline& timeline, const fs::path& media_folder) {
    if (!std::isfinite(bpm) || bpm < 20.0 || bpm > 400.0 || !std::isfinite(first_beat))
        return base::fail("Give the clip's tempo (20 to 400 BPM) and where a beat falls.");
    const std::string new_id = project::next_take_id("take-", a.audio_tracks);
    project::AudioTrack* track = project::find_audio_track(a, track_id);
    if (!track) return base::fail(base::fill("No audio track {}.", track_id));
    project::AudioClip* clip = clip_in(*track, clip_id);
    if (!clip) return base::fail(base::fill("No clip {}.", clip_id));
    // The mapping below runs forwards through the recording from the clip's offset.
    if (clip->reversed) return base::fail("Warp a clip that plays forwards (turn Reverse off first).");
    const project::Take* take = take_of(*track, clip->take);
    if (!take) return base::fail("That clip's recording is missing.");

    ORTLE_TAKE(read, read_take_file(*track, *take, media_folder));
    const std::uint16_t channels = read.audio.channels == 0 ? 1 : read.audio.channels;
    const double r = double(read.audio.sample_rate);
    const std::vector<float> left = take_channel(read.audio.samples, channels, 0);
    const std::vector<float> right = take_channel(read.audio.samples, channels, 1);
    read.audio.samples = {};  // the channels hold what the stretcher needs

    const double S = clip->start, O = clip->offset, L = clip->length;
    const double T = double(audio::ticks_per_beat(timeline));
    const double P = audio::seconds_to_ticks(timeline, first_beat);
    // `first_beat` is a song time; Q is the second of the recording heard at that time. A clip at
    // 10 s with offset 2 and a beat at 11 s gives Q = 3.
    const double Q = first_beat - S + O;
    const double D = 60.0 / bpm;
    // Counts the recording's beats from Q to the clip's edge and lays them out from the same song
    // tick P, so the beat stays in place. With the numbers above, 120 BPM and a steady song at 100
    // BPM, the start is 2 beats before 11 s, at 9.8 s.
    double new_start = audio::ticks_to_seconds(timeline, (O - Q) / D * T + P);
    // Catches a NaN as well as a start before zero. The end stays where it is, so the clip loses
    // its front part instead of sliding later.
    if (!(new_start >= 0.0)) new_start = 0.0;
    const double new_end = audio::ticks_to_seconds(timeline, (O + L - Q) / D * T + P);
    if (!(L >= 0.05) || !(new_end - new_start >= 0.05)) return base::fail("That clip is too short to warp.");
    // Rounded up so the frames cover the whole new length. The size is checked while still a
    // double, before it becomes a count.
    const double exact = std::ceil((new_end - new_start) * r);
    if (!fits_one_wav(exact, channels)) return base::fail(kTooLongForWav);
    const std::uint64_t frames = frames_of(exact);

    // The reverse of the two edge formulas: from a second of the new file to a second of the
    // recording. In the example above, x = 0 is song time 9.8 s, 2 beats before P, which gives 3 -
    // 2 * 0.5 = 2, the clip's offset. Because it reads `new_start`, a start cut to 0 still lands
    // on the right audio.
    const audio::TimeMap map = [&](double x) {
        return std::pair<double, double>{Q + (audio::seconds_to_ticks(timeline, x + new_start) - P) / T * D, 0.0};
    };
    const std::vector<float> samples =
        interleaved(audio::warp_clip_audio(left, right, r, static_cast<std::size_t>(frames), map), channels);

    const std::string name = track->name;
    auto file = write_render(
        media_folder, [&](std::uint64_t k) { return warped_file_name(name, bpm, k); }, read.audio.sample_rate, channels,
        samples);
    if (!file) return base::fail(std::move(file).error());
    project::Take made =
        bounced_take(new_id, *file, new_start, double(frames) / r, read.audio.sample_rate, channels, take->ai);
    // The clip gets the exact edges, while the take's length is the whole number of frames
    // written.
    return apply_warped_take(a, track_id, std::move(made), clip_id, new_start, new_end, media_folder / *file);
}

}  // namespace ortle::desktop
