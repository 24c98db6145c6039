// Slot recordings on the desktop side. The session part of the transport event for 192 tracks
// that all play with a launch queued: the figure is the time per snapshot against the 33 ms
// transport tick (the "tick_share" counter; it should stay below 0.01). Committing a 120 s take
// at 48 kHz (the WAV written through the safe writer, the take and the slot clip) beside writing
// the same WAV bytes through the safe writer alone: the commit should take at most 1.5 times as
// long.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/session_player.hpp"
#include "commands/session/slot_recordings.hpp"
#include "large_song.hpp"
#include "ortle/audio/record/float_wav.hpp"
#include "ortle/audio/session/session_clip.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/base/safe_file.hpp"

namespace {

using namespace ortle;
namespace fs = std::filesystem;

constexpr double kTickSeconds = 0.033;

void BM_SessionPart192Tracks(benchmark::State& state) {
    const audio::TimelinePair pair = audio::new_timeline(1, bench::large_song(16), {}, {});
    desktop::SessionTrackIds ids;
    for (int i = 0; i < 64; ++i) ids.tab.push_back("t-" + std::to_string(i + 1));
    for (int i = 0; i < 128; ++i) ids.audio.push_back("a-" + std::to_string(i + 1));
    audio::SessionStatusTable table;
    for (std::size_t t = 0; t < audio::kSessionTracks; ++t)
        audio::write_session_track(table, t, 1, 2, 7680, 960, 3840, audio::kStatusOffArrangement, -1, 3);
    for (auto _ : state) {
        auto part = desktop::session_play_state(ids, table, pair.main, 1920, 1.0);
        benchmark::DoNotOptimize(part);
    }
    state.counters["tick_share"] =
        benchmark::Counter(double(state.iterations()) * kTickSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SessionPart192Tracks)->Unit(benchmark::kMicrosecond);

fs::path scratch_folder() {
    std::string pattern = (fs::temp_directory_path() / "slot-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

desktop::SlotRecording take_120s() {
    desktop::SlotRecording r;
    r.track = "a-1";
    r.length = 3840 * 60;
    r.ticks = r.length;
    r.frames = 120 * 48000;
    r.start_frame = 480;
    r.samples.resize(r.frames + r.start_frame);
    for (std::size_t i = 0; i < r.samples.size(); ++i) r.samples[i] = float(i % 1000) / 1000.0f;
    return r;
}

void BM_CommitTake120s(benchmark::State& state) {
    const fs::path folder = scratch_folder();
    const desktop::SlotRecording recording = take_120s();
    project::AudioTrack track;
    track.id = "a-1";
    track.name = "Guitar";
    for (auto _ : state) {
        state.PauseTiming();
        project::Arrangement working;
        working.audio_tracks.push_back(track);
        state.ResumeTiming();
        auto done = desktop::commit_session_recording(working, folder, recording, 48000);
        if (!done) state.SkipWithError(done.error().c_str());
        state.PauseTiming();
        fs::remove(folder / "Guitar clip 1.wav");
        state.ResumeTiming();
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_CommitTake120s)->Unit(benchmark::kMillisecond);

void BM_SafeWriterAlone120s(benchmark::State& state) {
    const fs::path folder = scratch_folder();
    const desktop::SlotRecording recording = take_120s();
    const std::vector<std::uint8_t> bytes = audio::mono_wav_bytes(
        48000, std::span<const float>(recording.samples).subspan(recording.start_frame, recording.frames));
    for (auto _ : state) {
        auto writer = base::SafeFileWriter::open_unique(folder / "Guitar clip 1.wav");
        if (!writer) state.SkipWithError(writer.error().c_str());
        if (auto w = writer->write(bytes); !w) state.SkipWithError(w.error().c_str());
        if (auto c = writer->commit_new(folder / "Guitar clip 1.wav"); !c) state.SkipWithError(c.error().c_str());
        state.PauseTiming();
        fs::remove(folder / "Guitar clip 1.wav");
        state.ResumeTiming();
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_SafeWriterAlone120s)->Unit(benchmark::kMillisecond);

}  // namespace
