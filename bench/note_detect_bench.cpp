// The note detector as the play-along feeds it: live input at 48 kHz in blocks of 64 frames
// (1.33 ms of audio each), over 20 s holding a plucked note every 0.25 s. The goal is a mean cost
// of at most 10 % of a block's duration ("mean_block_share" at most 0.1); "worst_block_us" is the
// slowest block, one that completes an onset with two 65536-point transforms, and
// "onset_block_median_us" the median of those blocks.
//
// take_to_tab on a 3-minute take (a plucked note every 0.5 s across two octaves) onto a guitar
// track: reading the take, detection, placement and the edit. The goal is at most 10 % of the
// take's duration ("share_of_audio" at most 0.1).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "commands/analysis/take_tab.hpp"
#include "ortle/audio/analysis/note_detect.hpp"
#include "ortle/audio/wav/wav.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"

namespace {

using namespace ortle;
namespace fs = std::filesystem;

constexpr double kRate = 48000;

// Notes every `every` seconds from key `first_key` upwards through two octaves: six harmonics
// decaying over 0.15 s, after 0.1 s of silence.
std::vector<float> plucks(double seconds, double every, int first_key) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate), 0.0f);
    const auto step = static_cast<std::size_t>(every * kRate);
    const auto lead = static_cast<std::size_t>(0.1 * kRate);
    for (std::size_t n = 0; lead + n * step < out.size(); ++n) {
        const double hz = 440.0 * std::pow(2.0, (first_key + static_cast<int>(n % 24) - 69) / 12.0);
        for (std::size_t i = 0; i < step * 9 / 10 && lead + n * step + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double v = 0;
            for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * 3.141592653589793 * h * hz * t) / h;
            out[lead + n * step + i] = static_cast<float>(0.3 * std::exp(-t / 0.15) * v);
        }
    }
    return out;
}

void BM_LiveFeed64(benchmark::State& state) {
    const std::vector<float> x = plucks(20, 0.25, 45);
    constexpr std::size_t kBlock = 64;
    const double block_us = 1e6 * kBlock / kRate;
    double worst = 0;
    double total = 0;
    std::vector<double> onset_blocks;  // the blocks that completed an onset
    std::size_t blocks = 0;
    std::size_t onsets = 0;
    for (auto _ : state) {
        audio::NoteDetector d = audio::analyse_frame(kRate);
        onsets = 0;
        for (std::size_t at = 0; at + kBlock <= x.size(); at += kBlock) {
            const auto start = std::chrono::steady_clock::now();
            const auto records = audio::detect_notes(d, std::span(x).subspan(at, kBlock));
            const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
            onsets += records.size();
            if (!records.empty()) onset_blocks.push_back(us);
            benchmark::DoNotOptimize(records.data());
            worst = std::max(worst, us);
            total += us;
            ++blocks;
        }
    }
    state.counters["mean_block_us"] = total / static_cast<double>(blocks);
    state.counters["mean_block_share"] = total / static_cast<double>(blocks) / block_us;
    state.counters["worst_block_us"] = worst;
    state.counters["worst_block_share"] = worst / block_us;
    state.counters["onsets"] = static_cast<double>(onsets);
    // The typical cost of a block that completes an onset (the worst block is also subject to
    // whatever else the machine runs).
    std::sort(onset_blocks.begin(), onset_blocks.end());
    if (!onset_blocks.empty()) state.counters["onset_block_median_us"] = onset_blocks[onset_blocks.size() / 2];
}
BENCHMARK(BM_LiveFeed64)->Unit(benchmark::kMillisecond)->Iterations(3);

// A document whose audio track a-1 holds a 3-minute take of plucks under one clip, over a guitar
// track of 90 bars at 120 beats a minute; the take's file in a scratch folder.
struct TakeDocument {
    fs::path folder = fs::temp_directory_path() / ("note_detect_bench_" + std::to_string(::getpid()));
    desktop::NoEngineAudio audio;
    desktop::NoEnginePluginSlots slots;
    desktop::NoCrashContext crash;
    desktop::Docs docs{desktop::DocumentEngine::Parts{audio, slots, crash, {}, folder}};
    static constexpr double kSeconds = 180;

    TakeDocument() {
        fs::create_directories(folder);
        const std::vector<float> take = plucks(kSeconds, 0.5, 40);
        const auto bytes = audio::wav_bytes(static_cast<std::uint32_t>(kRate), 1, take);
        std::ofstream(folder / "take-1.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TakeDocument() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A fresh document (each run writes into an empty track).
    void open() {
        core::Song song;
        song.bars = core::BarList{std::vector<core::Bar>(90, core::Bar{16, 0, 0})};
        song.tracks.push_back(core::new_track(core::InstrumentKind::Guitar{6}, 90 * 16));
        project::Project p;
        project::AudioTrack a;
        a.id = "a-1";
        a.name = "Take";
        project::Take t;
        t.id = "take-1";
        t.file = "take-1.wav";
        t.length = kSeconds;
        t.sample_rate = static_cast<std::uint32_t>(kRate);
        a.takes.push_back(t);
        project::AudioClip c;
        c.id = "clip-1";
        c.take = "take-1";
        c.length = kSeconds;
        a.clips.push_back(c);
        p.arrangement.audio_tracks.push_back(a);
        desktop::install_document(
            docs, desktop::new_document_state(core::edit_session_from_song(std::move(song)), {}, {}, std::move(p)), {});
    }
};

void BM_TakeToTab3Minutes(benchmark::State& state) {
    TakeDocument doc;
    std::uint64_t notes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        doc.open();
        state.ResumeTiming();
        auto reply = desktop::transcribe_take_range(doc.docs, desktop::TakeToTabRequest{"a-1", 0, {}, {}, {}, {}});
        if (!reply) {
            state.SkipWithError(reply.error().c_str());
            return;
        }
        notes = reply->notes;
    }
    state.counters["notes"] = static_cast<double>(notes);
    state.counters["share_of_audio"] =
        benchmark::Counter(TakeDocument::kSeconds, benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}
BENCHMARK(BM_TakeToTab3Minutes)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
