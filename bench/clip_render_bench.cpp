// The clip renders beside what they are made of, in one run:
// - joining 10 clips over 60 s of a 48 kHz take (reading the take, laying the lane, rendering in
//   one-second blocks, writing the take) against rendering the same lane with lane_render and
//   writing its output with write_take_wav alone: the join should cost at most 1.5 times that;
// - normalising four clips of one 5-minute take against one read_take_audio of it: at most 1.2
//   times (the take is read once for all four clips, a piece at a time).
// The files live in a fresh folder under the system's temporary folder, removed at the end.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "commands/arrange/join_clips.hpp"
#include "ortle/audio/graph/audio_lanes.hpp"
#include "ortle/audio/wav/rendered_take.hpp"
#include "ortle/audio/wav/range_peaks.hpp"
#include "ortle/audio/wav/take_reader.hpp"
#include "ortle/audio/wav/take_cache.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/base/safe_file.hpp"
#include "ortle/project/clips/clip_edit.hpp"

namespace {

using namespace ortle;
namespace fs = std::filesystem;

constexpr std::uint32_t kRate = 48000;

// A folder of its own for the run.
struct Scratch {
    fs::path path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "clip-render-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

// A stereo tone of `seconds` written as `name` (once per run).
fs::path take_file(const std::string& name, double seconds) {
    const fs::path path = scratch().path / name;
    if (fs::exists(path)) return path;
    const std::size_t frames = std::size_t(seconds * kRate);
    std::vector<float> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[2 * i] = 0.5f * std::sin(float(i) * 0.0576f);
        samples[2 * i + 1] = 0.4f * std::sin(float(i) * 0.0431f);
    }
    const std::vector<std::uint8_t> bytes = audio::wav_bytes(kRate, 2, samples);
    (void)base::write_file_safely(path, bytes);
    return path;
}

// Track a-1 holding the take with `clips` clips of `each` seconds laid end to end from 0, each
// from its own place in the take, with fades and a gain.
project::Arrangement arrangement_of(const std::string& file, double take_seconds, int clips, double each) {
    project::Arrangement a;
    project::AudioTrack t;
    t.id = "a-1";
    t.name = "Bench";
    project::Take take;
    take.id = "take-1";
    take.file = file;
    take.length = take_seconds;
    take.sample_rate = kRate;
    take.channels = 2;
    t.takes = {take};
    for (int i = 0; i < clips; ++i) {
        project::AudioClip c;
        c.id = "clip-" + std::to_string(i + 1);
        c.take = "take-1";
        c.start = each * i;
        c.offset = each * i;
        c.length = each;
        c.fade_in = c.fade_out = 0.01;
        c.gain_db = -3;
        c.reversed = i % 3 == 1;
        t.clips.push_back(c);
    }
    a.audio_tracks = {t};
    return a;
}

std::vector<std::string> clip_ids(int n) {
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back("clip-" + std::to_string(i + 1));
    return ids;
}

// Removes the takes a run added, so that every iteration writes under the same name.
void remove_new_takes(const project::Arrangement& a) {
    for (const project::Take& t : a.audio_tracks[0].takes)
        if (t.id != "take-1") fs::remove(scratch().path / t.file);
}

void BM_Join10ClipsOver60s(benchmark::State& state) {
    const fs::path file = take_file("join.wav", 60.0);
    const project::Arrangement base = arrangement_of(file.filename().string(), 60.0, 10, 6.0);
    const std::vector<std::string> ids = clip_ids(10);
    for (auto _ : state) {
        project::Arrangement working = base;
        auto joined = desktop::join_clips_op(working, "a-1", ids, scratch().path);
        if (!joined) state.SkipWithError(joined.error().c_str());
        state.PauseTiming();
        remove_new_takes(working);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Join10ClipsOver60s)->Unit(benchmark::kMillisecond)->UseRealTime();

// The join's own render and write with its lane laid beforehand.
void BM_LaneRenderAndWriteTakeWav60s(benchmark::State& state) {
    const fs::path file = take_file("join.wav", 60.0);
    const project::Arrangement base = arrangement_of(file.filename().string(), 60.0, 10, 6.0);
    audio::TakeAudioCache cache;
    auto loaded = audio::load_take_audio(cache, file, kRate);
    if (!loaded) {
        state.SkipWithError(loaded.error().c_str());
        return;
    }
    audio::AudioLanes lanes(1);
    for (const project::AudioClip& c : base.audio_tracks[0].clips) {
        audio::AudioLaneClip lane;
        lane.take = loaded->samples;
        lane.channels = 2;
        lane.start = c.start;
        lane.length = c.length;
        lane.offset = std::uint64_t(std::llround(c.offset * kRate));
        lane.fade_in = c.fade_in;
        lane.fade_out = c.fade_out;
        lane.gain = std::pow(10.0f, c.gain_db / 20.0f);
        lane.reversed = c.reversed;
        lanes[0].push_back(lane);
    }
    const std::size_t frames = 60 * kRate;
    for (auto _ : state) {
        project::Arrangement working = base;
        std::vector<float> out;
        out.reserve(frames * 2);
        std::vector<float> left(kRate), right(kRate);
        for (std::size_t done = 0; done < frames; done += kRate) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            audio::lane_render(lanes, 0, double(done) / kRate, kRate, left, right);
            for (std::size_t i = 0; i < kRate; ++i) {
                out.push_back(left[i]);
                out.push_back(right[i]);
            }
        }
        auto take = audio::write_take_wav(working, "a-1", out, 2, kRate, 0.0, scratch().path, false,
                                          project::TimeRange{0.0, 60.0});
        if (!take) state.SkipWithError(take.error().c_str());
        state.PauseTiming();
        remove_new_takes(working);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaneRenderAndWriteTakeWav60s)->Unit(benchmark::kMillisecond)->UseRealTime();

base::Result<std::vector<float>> read_peaks(const fs::path& path, const std::vector<project::TakeStretch>& stretches) {
    return audio::take_range_peaks(path.string(), stretches);
}

void BM_NormaliseFourClipsOfA5MinuteTake(benchmark::State& state) {
    const fs::path file = take_file("long.wav", 300.0);
    const project::Arrangement base = arrangement_of(file.filename().string(), 300.0, 4, 75.0);
    const std::vector<std::string> ids = clip_ids(4);
    for (auto _ : state) {
        project::Arrangement working = base;
        auto ok = project::normalise_clips_op(working, "a-1", ids, scratch().path, -1.0f, read_peaks);
        if (!ok) state.SkipWithError(ok.error().c_str());
        benchmark::DoNotOptimize(working);
    }
}
BENCHMARK(BM_NormaliseFourClipsOfA5MinuteTake)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadTakeAudio5Minutes(benchmark::State& state) {
    const fs::path file = take_file("long.wav", 300.0);
    for (auto _ : state) {
        auto audio = audio::read_take_audio(file.string());
        if (!audio) state.SkipWithError(audio.error().c_str());
        benchmark::DoNotOptimize(audio);
    }
}
BENCHMARK(BM_ReadTakeAudio5Minutes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
