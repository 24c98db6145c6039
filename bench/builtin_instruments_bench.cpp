// The built-in instruments at 64-frame blocks and 48 kHz: the electric piano with all 32 voices
// and a tape instrument with all 35 sounding (the counter "budget" is the share of the block's
// real time a block takes; the goal is at most 0.10), and loading the four shipped tape sets
// beside a bare libFLAC decode of the same files (the goal: at most 1.2 times as long), both with
// the decoded samples discarded and with them kept in memory as a load must.
#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "ortle/sampler/epiano/epiano.hpp"
#include "ortle/sampler/tape/tape_instrument.hpp"
#include "ortle/sampler/tape/tape_set.hpp"

namespace {

namespace fs = std::filesystem;
using namespace ortle;

constexpr std::size_t kBlock = 64;
constexpr double kRate = 48000;

// The tapes the build rendered for the desktop program.
const fs::path kTapes = TUNVALE_TAPE_FOLDER;
const char* const kSets[] = {"strings", "cello", "flute", "brass"};

void block_budget(benchmark::State& state) {
    state.counters["budget"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Start>
void run_blocks(benchmark::State& state, audio::Instrument& instrument, Start start) {
    std::vector<float> left(kBlock), right(kBlock);
    std::size_t blocks = 0;
    start(instrument);
    for (auto _ : state) {
        // Restarted about every second so that every voice keeps sounding.
        if (++blocks % 700 == 0) start(instrument);
        instrument.render(left, right);
        benchmark::DoNotOptimize(left.data());
    }
    block_budget(state);
}

void BM_Epiano32Voices(benchmark::State& state) {
    sampler::Epiano piano({{"decay", 2}, {"tremDepth", 0.5f}}, 48000);
    run_blocks(state, piano, [](audio::Instrument& i) {
        for (std::uint8_t k = 0; k < 32; ++k) i.handle_midi(0, 0x90, static_cast<std::uint8_t>(30 + k), 100);
    });
}
BENCHMARK(BM_Epiano32Voices);

void BM_Tape35Voices(benchmark::State& state) {
    auto tape = sampler::load_tape_instrument(kTapes / "strings", {}, 48000);
    if (!tape) {
        state.SkipWithError(tape.error().c_str());
        return;
    }
    run_blocks(state, **tape, [](audio::Instrument& i) {
        for (std::uint8_t k = 0; k < 35; ++k) i.handle_midi(0, 0x90, static_cast<std::uint8_t>(40 + k), 100);
    });
}
BENCHMARK(BM_Tape35Voices);

// The sets are kept for the life of the program once loaded, so freeing them is not timed.
void BM_LoadFourTapeSets(benchmark::State& state) {
    std::vector<std::shared_ptr<sampler::TapeSet>> loaded;
    for (auto _ : state) {
        for (const char* set : kSets) {
            auto read = sampler::read_tape_set(kTapes / set);
            if (!read) {
                state.SkipWithError(read.error().c_str());
                return;
            }
            loaded.push_back(std::move(*read));
        }
        state.PauseTiming();
        loaded.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadFourTapeSets)->Unit(benchmark::kMillisecond);

// libFLAC alone: the files read and decoded, each frame's samples only touched.
FLAC__StreamDecoderReadStatus read_memory(const FLAC__StreamDecoder*, FLAC__byte out[], std::size_t* bytes, void* data) {
    auto& [at, end] = *static_cast<std::pair<const std::uint8_t*, const std::uint8_t*>*>(data);
    const std::size_t n = std::min<std::size_t>(*bytes, static_cast<std::size_t>(end - at));
    std::copy(at, at + n, out);
    at += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderWriteStatus touch(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                                     void*) {
    benchmark::DoNotOptimize(buffer[0][frame->header.blocksize - 1]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// libFLAC with the samples kept: each frame's first channel appended to one float buffer per file.
FLAC__StreamDecoderWriteStatus keep(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[],
                                    void* data) {
    auto& out = *static_cast<std::vector<float>*>(data);
    out.insert(out.end(), buffer[0], buffer[0] + frame->header.blocksize);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
void ignore_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

struct Memory {
    std::pair<const std::uint8_t*, const std::uint8_t*> span;
    std::vector<float>* kept;
};
FLAC__StreamDecoderReadStatus read_kept(const FLAC__StreamDecoder* d, FLAC__byte out[], std::size_t* bytes, void* data) {
    return read_memory(d, out, bytes, &static_cast<Memory*>(data)->span);
}
FLAC__StreamDecoderWriteStatus write_kept(const FLAC__StreamDecoder* d, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data) {
    return keep(d, frame, buffer, static_cast<Memory*>(data)->kept);
}

std::vector<fs::path> tape_files() {
    std::vector<fs::path> files;
    for (const char* set : kSets) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(kTapes / set, ec)) files.push_back(entry.path());
    }
    return files;
}

std::vector<std::uint8_t> file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_BareFlacDecodeKeepingTheSamples(benchmark::State& state) {
    const std::vector<fs::path> files = tape_files();
    if (files.empty()) {
        state.SkipWithError("the tapes were not rendered");
        return;
    }
    std::vector<std::vector<float>> kept;
    for (auto _ : state) {
        for (const fs::path& file : files) {
            const std::vector<std::uint8_t> bytes = file_bytes(file);
            kept.emplace_back();
            Memory memory{{bytes.data(), bytes.data() + bytes.size()}, &kept.back()};
            FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
            FLAC__stream_decoder_init_stream(decoder, read_kept, nullptr, nullptr, nullptr, nullptr, write_kept, nullptr,
                                             ignore_error, &memory);
            FLAC__stream_decoder_process_until_end_of_stream(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
        state.PauseTiming();
        kept.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareFlacDecodeKeepingTheSamples)->Unit(benchmark::kMillisecond);

void BM_BareFlacDecodeOfTheSameFiles(benchmark::State& state) {
    const std::vector<fs::path> files = tape_files();
    if (files.empty()) {
        state.SkipWithError("the tapes were not rendered");
        return;
    }
    for (auto _ : state) {
        for (const fs::path& file : files) {
            const std::vector<std::uint8_t> bytes = file_bytes(file);
            std::pair<const std::uint8_t*, const std::uint8_t*> span{bytes.data(), bytes.data() + bytes.size()};
            FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
            FLAC__stream_decoder_init_stream(decoder, read_memory, nullptr, nullptr, nullptr, nullptr, touch, nullptr,
                                             ignore_error, &span);
            FLAC__stream_decoder_process_until_end_of_stream(decoder);
            FLAC__stream_decoder_delete(decoder);
        }
    }
}
BENCHMARK(BM_BareFlacDecodeOfTheSameFiles)->Unit(benchmark::kMillisecond);

}  // namespace
