#include "ortle/sampler/analysis/clip_to_midi.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "ortle/audio/record/clip_mono.hpp"
#include "ortle/audio/timeline/lookups.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/base/try.hpp"
#include "ortle/project/groove/groove_source.hpp"
#include "ortle/project/midi/midi_ops.hpp"
#include "ortle/project/midi/played_notes.hpp"
#include "ortle/project/root/media_folder.hpp"
#include "ortle/sampler/analysis/sample_analysis.hpp"

namespace ortle::sampler {

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoHits = "No hits were found in that clip.";
constexpr const char* kNoPitch = "No notes with a clear pitch were found (it works on one note at a time).";
constexpr double kShortestMelodyNote = 0.25;  // spaces
constexpr double kDrumNote = 1.0;             // spaces
constexpr double kQuietest = 0.000001;        // the reference level is at least this
constexpr int kLowRegister = 48;              // a middle key below this: a bass program
constexpr std::uint8_t kBassProgram = 33;     // General MIDI "Electric Bass (finger)"

// The frame of a time into the take: truncated, negative and NaN giving 0, too large the largest.
std::uint64_t frame_at(double seconds, std::uint32_t rate) {
    const double x = seconds * static_cast<double>(rate);
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(x);
}

// A note found in a clip's audio: frames into the clip's mono audio, its key and its level.
struct DetectedNote {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint8_t key = 0;
    float level = 0;
};

std::uint8_t drum_key(std::uint8_t attack_class) {
    switch (attack_class) {
        case 0: return 36;  // most of the attack's energy is low: a kick
        case 2: return 42;  // a bright, noisy attack: a hi-hat
        default: return 38;
    }
}

std::vector<DetectedNote> drum_hit_notes(std::span<const float> samples, float rate) {
    std::vector<DetectedNote> out;
    for (const DetectedHit& hit : audio_to_notes(samples, rate)) {
        const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(hit.position, samples.size()));
        const std::uint8_t key = drum_key(classify_attack(samples.subspan(from), rate));
        out.push_back({hit.position, hit.position, key, hit.level});
    }
    return out;
}

std::vector<DetectedNote> melody_notes(std::span<const float> samples, float rate) {
    std::vector<DetectedNote> out;
    for (const TakeNote& n :
         analyze_take_notes(samples, rate, audio_to_midi_analysis(samples))) {
        if (!n.pitch) continue;
        const float key = std::clamp(std::round(*n.pitch), 0.0f, 127.0f);
        out.push_back({n.start, n.end, static_cast<std::uint8_t>(key), n.peak});
    }
    return out;
}

// The program of a melody: a bass one when the key at index count ÷ 2 of the sorted keys lies
// below 48.
std::uint8_t melody_program(const std::vector<DetectedNote>& notes) {
    std::vector<std::uint8_t> keys;
    keys.reserve(notes.size());
    for (const DetectedNote& n : notes) keys.push_back(n.key);
    std::sort(keys.begin(), keys.end());
    return keys[keys.size() / 2] < kLowRegister ? kBassProgram : 0;
}

}  // namespace

base::Result<std::vector<project::GrooveHit>> audio_groove_hits(const project::AudioTrack& track,
                                                                const project::AudioClip& clip,
                                                                const project::Take& take, const fs::path& media_folder,
                                                                const audio::Timeline& timeline) {
    // The take's file comes from the project: only a bare name of the media folder is read.
    if (!project::is_bare_file_name(take.file)) return base::fail(project::not_a_media_file(track.name, take.file));
    ORTLE_TAKE(audio, audio::read_take_audio((media_folder / take.file).string()));
    const std::uint32_t rate = audio.sample_rate;
    const std::size_t channels = std::max<std::size_t>(audio.channels, 1);
    const std::uint64_t frames = audio.samples.size() / channels;
    const std::uint64_t first = std::min(frame_at(clip.offset, rate), frames);
    const std::uint64_t end = std::clamp(frame_at(clip.offset + clip.length, rate), first, frames);
    std::vector<float> mono;
    mono.reserve(static_cast<std::size_t>(end - first));
    for (std::uint64_t f = first; f < end; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += audio.samples[static_cast<std::size_t>(f) * channels + c];
        mono.push_back(sum / static_cast<float>(channels));
    }
    // A rate of 0 finds no onsets, so nothing below divides by it.
    const std::vector<DetectedHit> onsets = audio_to_notes(mono, static_cast<float>(rate));
    float loudest = 0;
    for (const DetectedHit& h : onsets) loudest = std::max(loudest, h.level);
    if (onsets.empty() || !(loudest > 0)) return base::fail(kNoHits);
    std::vector<project::GrooveHit> hits;
    hits.reserve(onsets.size());
    for (const DetectedHit& h : onsets) {
        const double seconds = static_cast<double>(h.position) / static_cast<double>(rate) + clip.start;
        hits.push_back({audio::seconds_to_spaces(timeline, seconds), project::level_velocity(h.level, loudest)});
    }
    return hits;
}

base::Result<std::string> transcribe_clip_to_track(project::Arrangement& arrangement, const std::string& clip_id,
                                                   bool drums, const fs::path& media_folder,
                                                   const audio::Timeline& timeline,
                                                   std::span<const double> bar_starts) {
    ORTLE_TAKE(clip, audio::clip_mono_audio(arrangement.audio_tracks, clip_id, media_folder));
    if (clip.reversed) return base::fail("Turn Reverse off first: a reversed clip plays its notes backwards.");
    const auto rate = static_cast<float>(clip.sample_rate);
    // A take that claims a rate of 0 has no times to give its notes: nothing is heard in it.
    std::vector<DetectedNote> found;
    if (clip.sample_rate > 0) found = drums ? drum_hit_notes(clip.samples, rate) : melody_notes(clip.samples, rate);
    if (found.empty()) return base::fail(drums ? kNoHits : kNoPitch);

    float reference = static_cast<float>(kQuietest);
    for (const DetectedNote& n : found) reference = std::max(reference, n.level);
    const auto song_spaces = [&](std::uint64_t frame) {
        return audio::seconds_to_spaces(timeline, static_cast<double>(frame) / rate + clip.start);
    };
    project::PlayedNotes batch;
    batch.notes.reserve(found.size());
    for (const DetectedNote& n : found) {
        project::MidiNote note;
        note.at = song_spaces(n.start);
        note.length = drums ? kDrumNote : std::max(song_spaces(n.end) - note.at, kShortestMelodyNote);
        note.key = n.key;
        note.velocity = project::level_velocity(n.level, reference);
        batch.notes.push_back(note);
    }
    batch.start = batch.notes.front().at;
    batch.end = batch.notes.front().at + batch.notes.front().length;
    for (const project::MidiNote& n : batch.notes) {
        batch.start = std::min(batch.start, n.at);
        batch.end = std::max(batch.end, n.at + n.length);
    }

    const std::uint8_t program = drums ? 0 : melody_program(found);
    std::string track = project::create_midi_track(arrangement, clip.track_name + " (MIDI)", program, drums);
    ORTLE_TRY(project::write_played_notes(arrangement, track, batch, bar_starts, true));
    return track;
}

}  // namespace ortle::sampler
