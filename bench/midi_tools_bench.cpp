// The note tools on a clip of 100,000 notes beside copying and sorting those notes in the same
// run (goal: quantise and groove each at most twice the copy and sort), and what audio gives as
// MIDI for a 60-second take at 48 kHz: the audio groove's hits (a click every 0.25 s) and each
// transcription (melody: a sine note every 0.5 s; drums: thumps, noise bursts and clicks in
// turn), file reading included. Goal for those: under 10 % of the take's duration
// ("share_of_audio" below 0.1).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "ortle/audio/record/float_wav.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/json/record/io.hpp"
#include "ortle/project/midi/midi_join.hpp"
#include "ortle/project/midi/note_tools.hpp"
#include "ortle/sampler/analysis/clip_to_midi.hpp"

namespace {

using namespace ortle;
namespace fs = std::filesystem;

constexpr std::size_t kNotes = 100000;
constexpr double kRate = 48000;
constexpr double kSeconds = 60;
constexpr double kPi = 3.141592653589793;

// 100,000 notes over 25,000 spaces, a little off the grid, in clip order.
project::Arrangement busy_clip() {
    // The fixed seed gives each benchmark in the run the same notes, which keeps the tools and the
    // copy-and-sort baseline comparable.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::uniform_int_distribution<int> key(36, 84);
    std::vector<project::MidiNote> notes;
    notes.reserve(kNotes);
    for (std::size_t i = 0; i < kNotes; ++i) {
        // The jitter of up to 0.3 is larger than the 0.25 spacing, so neighbours can change places
        // and the list has to be sorted afterwards. The clamp keeps the first notes from starting
        // before the clip does.
        const double at = std::max(0.0, static_cast<double>(i) * 0.25 + jitter(rng));
        notes.push_back({at, 0.5, static_cast<std::uint8_t>(key(rng)), 90});
    }
    project::insertion_sort_notes(notes);
    project::MidiClip clip;
    clip.id = "mc-1";
    // 25,016 spaces: the last note starts at 25,000.05 at the latest, so the extra 16 keep it and
    // its length of 0.5 inside the clip.
    clip.length = static_cast<double>(kNotes) * 0.25 + 16;
    clip.notes = std::move(notes);
    project::MidiTrack track;
    track.id = "m-1";
    track.clips.push_back(std::move(clip));
    project::Arrangement a;
    a.midi_tracks.push_back(std::move(track));
    return a;
}

void BM_CopyAndSortNotes(benchmark::State& state) {
    const project::Arrangement a = busy_clip();
    for (auto _ : state) {
        // A fresh copy in each run, because sorting the same vector again would leave out the
        // copying that belongs to the baseline.
        std::vector<project::MidiNote> copy = a.midi_tracks[0].clips[0].notes;
        std::stable_sort(copy.begin(), copy.end(), [](const project::MidiNote& x, const project::MidiNote& y) {
            return x.at < y.at || (x.at == y.at && x.key < y.key);
        });
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyAndSortNotes)->Unit(benchmark::kMillisecond);

// Parses the tool from its JSON text once, outside the timed loop, then applies it over and over
// to the same arrangement. The arrangement isn't rebuilt between runs, so whatever one run leaves
// in the clip is the input of the next.
void run_tool(benchmark::State& state, const char* text) {
    project::Arrangement a = busy_clip();
    const auto tool = json::read_text<project::NoteTool>(text);
    // Text that doesn't parse ends the benchmark with the parser's message before the loop starts,
    // so the tool is dereferenced only when it exists.
    if (!tool) {
        state.SkipWithError(tool.error().c_str());
        return;
    }
    const project::GrooveContext context{{0, 16}, {}};
    for (auto _ : state) {
        auto done = project::apply_note_tool(a, "mc-1", {}, *tool, context);
        if (!done) state.SkipWithError(done.error().c_str());
        benchmark::DoNotOptimize(a.midi_tracks[0].clips[0].notes.data());
    }
}

void BM_QuantizeAllNotes(benchmark::State& state) { run_tool(state, R"({"op":"quantize","grid":1,"ends":true})"); }
BENCHMARK(BM_QuantizeAllNotes)->Unit(benchmark::kMillisecond);

void BM_GrooveAllNotes(benchmark::State& state) {
    run_tool(state, R"({"op":"groove","source":{"kind":"swing","grid":1,"amount":62},"timing":0.8})");
}
BENCHMARK(BM_GrooveAllNotes)->Unit(benchmark::kMillisecond);

// A 60-second take in a scratch folder, a sound from `sound(t since its start, index)` every
// `every` seconds, with an audio track holding it under one clip.
struct Take {
    // The WAV file lives here until the destructor runs, so a Take has to outlive the work that
    // reads from its folder.
    fs::path folder;
    project::Arrangement arrangement;

    // Renders the whole signal in memory, writes it as a mono WAV, then describes it with one
    // track whose clip refers to the take by id and spans all 60 seconds. The process id and the
    // name in the folder keep simultaneous runs and the different benchmarks apart.
    template <class Sound>
    Take(const char* name, double every, double length, Sound sound)
        : folder(fs::temp_directory_path() / ("midi-tools-bench-" + std::to_string(::getpid()) + "-" + name)) {
        fs::create_directories(folder);
        std::vector<float> samples(static_cast<std::size_t>(kSeconds * kRate), 0.0f);
        const auto per = static_cast<std::size_t>(every * kRate);
        const auto sounding = static_cast<std::size_t>(length * kRate);
        // A sound that wouldn't end before the take does is left out, and the gaps keep the zeros
        // the buffer was filled with. For the clicks, starts are 12,000 samples apart and each
        // lasts 1,440, which gives 240 clicks.
        for (std::size_t start = 0, n = 0; start + sounding < samples.size(); start += per, ++n)
            for (std::size_t i = 0; i < sounding; ++i)
                samples[start + i] = sound(static_cast<double>(i) / kRate, n);
        const auto bytes = audio::mono_wav_bytes(static_cast<std::uint32_t>(kRate), samples);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything can read it.
        std::ofstream(folder / "take.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        project::AudioTrack track;
        track.id = "a-1";
        track.name = "Take";
        project::Take take;
        take.id = "take-1";
        take.file = "take.wav";
        take.length = kSeconds;
        take.sample_rate = static_cast<std::uint32_t>(kRate);
        track.takes.push_back(take);
        project::AudioClip clip;
        clip.id = "clip-1";
        clip.take = "take-1";
        clip.length = kSeconds;
        track.clips.push_back(clip);
        arrangement.audio_tracks.push_back(std::move(track));
    }
    ~Take() {
        // The overload taking an error code reports a failed removal through it instead of
        // throwing, which matters inside a destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

// A song of 40 bars of 4/4 (one guitar track, no repeats) at the song's starting tempo, long
// enough for the take.
const audio::Timeline& timeline() {
    // Built on the first call and returned by reference from then on, so at most one timed run
    // includes the building.
    static const audio::Timeline t = [] {
        core::Song song;
        core::BarList bars;
        for (std::uint32_t b = 0; b < 40; ++b) bars.bars.push_back(core::Bar{16, 0, 0});
        song.bars = bars;
        song.bar_count = 40;
        // The track's length of 640 spaces matches the 40 bars of 16 spaces above; the two have to
        // change together.
        song.tracks.push_back(core::new_track(core::InstrumentKind::Guitar{6}, 40 * 16));
        return audio::build_timeline(0, song).main;
    }();
    return t;
}

std::vector<double> bars() {
    std::vector<double> out;
    // The bound is inclusive: 41 values from 0 to 640, so the end of the last bar is there as well
    // as each bar's start.
    for (int b = 0; b <= 40; ++b) out.push_back(b * 16.0);
    return out;
}

// Times each call of `work` itself, because the share needs the seconds as a number. A `work` that
// returns false stops the benchmark with an error, so a transcription that found nothing can't
// pass as a fast one.
template <class Work>
void time_share(benchmark::State& state, Work work) {
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) {
            state.SkipWithError("the take gave nothing");
            return;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Mean seconds per run over the take's 60 seconds: runs averaging 1.2 s give 0.02, and the
    // goal of 0.1 is reached at 6 s.
    state.counters["share_of_audio"] = total / static_cast<double>(state.iterations()) / kSeconds;
}

void BM_AudioGrooveSixtySeconds(benchmark::State& state) {
    const Take take("clicks", 0.25, 0.03, [](double t, std::size_t n) {
        // Clicks alternate between amplitudes 0.8 and 0.2, and each fades linearly to zero over
        // its 0.03 s, so it ends without a jump.
        return static_cast<float>((n % 2 == 0 ? 0.8 : 0.2) * std::sin(2 * kPi * 1000 * t) * (1 - t / 0.03));
    });
    const auto& track = take.arrangement.audio_tracks[0];
    time_share(state, [&] {
        auto hits = sampler::audio_groove_hits(track, track.clips[0], track.takes[0], take.folder, timeline());
        // An empty list of hits counts as failure, just like an error.
        return hits && !hits->empty();
    });
}
BENCHMARK(BM_AudioGrooveSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MelodyToMidiSixtySeconds(benchmark::State& state) {
    const Take take("melody", 0.5, 0.4, [](double t, std::size_t n) {
        // Climbs a semitone per note from 110 Hz and starts over after twelve: note 3 is about
        // 130.8 Hz, note 12 is 110 Hz again.
        const double hz = 110.0 * std::pow(2.0, static_cast<double>(n % 12) / 12.0);
        return static_cast<float>(0.5 * std::sin(2 * kPi * hz * t) * std::exp(-t / 0.3));
    });
    const std::vector<double> bar_starts = bars();
    time_share(state, [&] {
        // Each run gets its own copy, so `take` stays unchanged for the next one. The copy is
        // timed too, but it holds only one track with its take and clip; the samples are in the
        // file.
        project::Arrangement a = take.arrangement;
        auto track = sampler::transcribe_clip_to_track(a, "clip-1", false, take.folder, timeline(), bar_starts);
        return track.has_value();
    });
}
BENCHMARK(BM_MelodyToMidiSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DrumsToMidiSixtySeconds(benchmark::State& state) {
    // The generator is captured by reference and drawn from only while the Take is being
    // constructed, so the noise is finished before timing begins.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1, 1);
    const Take take("drums", 0.25, 0.1, [&](double t, std::size_t n) {
        const double fade = 1 - t / 0.1;
        // Sounds 0, 3, 6 and so on are 60 Hz thumps, 1, 4, 7 noise bursts and 2, 5, 8 clicks at 1
        // kHz, each fading linearly over 0.1 s.
        switch (n % 3) {
            case 0: return static_cast<float>(0.8 * std::sin(2 * kPi * 60 * t) * fade);
            case 1: return static_cast<float>(0.4 * noise(rng) * fade);
            default: return static_cast<float>(0.6 * std::sin(2 * kPi * 1000 * t) * fade);
        }
    });
    const std::vector<double> bar_starts = bars();
    time_share(state, [&] {
        project::Arrangement a = take.arrangement;
        // The flag is true here and false for the melody; the rest of the call is the same.
        auto track = sampler::transcribe_clip_to_track(a, "clip-1", true, take.folder, timeline(), bar_starts);
        return track.has_value();
    });
}
BENCHMARK(BM_DrumsToMidiSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
