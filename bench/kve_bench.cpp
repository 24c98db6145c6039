// Song-file speed: writing and reading a song of 16 tracks × 2,000 bars, and our inflater
// against zlib's uncompress on the same streams.
#include "ortle/core/kve/body.hpp"
#include "ortle/core/kve/deflate.hpp"
#include "ortle/core/kve/metadata.hpp"
#include "ortle/core/kve/song_file.hpp"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <random>
#include <vector>

namespace {

using namespace ortle::core;
using Bytes = std::vector<std::uint8_t>;

// Times writing and reading of one generated song, and our inflater against zlib's on that song's
// body. The song is built on first use, kept for the life of the process and shared by the write
// and read runs and by the two compressed streams, which are likewise made once. The write and
// read runs report their rate over the same uncompressed grid size, so the two figures can be
// compared. The inflate run takes its argument as the choice of stream and puts both decoders
// through it in each iteration.
constexpr std::uint32_t kBars = 2000;
constexpr std::uint32_t kSpacesPerBar = 16;
constexpr std::size_t kTracks = 16;

// A busy song: a note or chord on most eighth notes, some letters and text, tempo changes.
const Song& big_song() {
    // The fixed seed gives the same song on every run. Callers fetch it before their timing loop,
    // so building it on the first call is not measured.
    static const Song song = [] {
        std::mt19937 rng(42);
        Song s;
        BarList list;
        list.bars.assign(kBars, Bar{kSpacesPerBar, 0, 0});
        list.bars[10].flags = 0x06;
        list.bars[10].repeat_count = 2;
        s.bars = list;
        s.bar_count = kBars;
        s.title = "Benchmark";
        const std::uint32_t spaces = kBars * kSpacesPerBar;
        for (std::size_t t = 0; t < kTracks; ++t) {
            SongTrack track = new_track(InstrumentKind::Guitar{6}, spaces);
            for (std::uint32_t sp = 0; sp < spaces; sp += 2) {
                // Only even spaces are visited, 16,000 of a track's 32,000, and about a quarter of
                // those stay empty.
                if (rng() % 4 == 0) continue;
                std::uint8_t* rec = track.notes.data() + std::size_t{sp} * kSpaceBytes;
                const unsigned strings = 1 + rng() % 3;
                for (unsigned k = 0; k < strings; ++k) {
                    // Two draws can land on the same string; the later fret then overwrites the
                    // earlier, so a chord may hold fewer notes than were drawn.
                    const unsigned string = rng() % 6;
                    rec[string] = static_cast<std::uint8_t>(0x80 + rng() % 13);
                    if (rng() % 16 == 0) rec[kTechniqueOffset + string] = "hp/b~"[rng() % 5];
                }
                if (rng() % 64 == 0) rec[kTopTextByte] = 'A';
            }
            for (std::uint32_t sp = 0; sp < spaces; sp += 512) {
                // The first field is the distance from the entry before, not a position: 0 for the
                // first, then 512 spaces (32 bars). 32,000 spaces give 63 entries, the last at
                // space 31,744.
                track.effect_changes.push_back(EffectChangeEntry{static_cast<std::uint16_t>(sp ? 512 : 0), 3, 2,
                                                                 static_cast<std::uint16_t>(100 + rng() % 60)});
            }
            s.tracks.push_back(std::move(track));
        }
        reset_song_header_for_save(s);
        return s;
    }();
    return song;
}

// The bytes the song lays on its grid (notes and time regions), the measure of MB/s.
std::size_t grid_bytes(const Song& song) {
    std::size_t total = 0;
    // A track without time regions counts its notes alone.
    for (const SongTrack& t : song.tracks) total += t.notes.size() + (t.time_regions ? t.time_regions->size() : 0);
    return total;
}

void BM_WriteKveSong(benchmark::State& state) {
    const Song& song = big_song();
    std::size_t file_size = 0;
    for (auto _ : state) {
        auto bytes = write_kve_song(song);
        file_size = bytes->size();
        benchmark::DoNotOptimize(bytes);
    }
    // The rate is over grid bytes, not file bytes, so a change in compression alone does not
    // change the amount of work counted.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * grid_bytes(song)));
    state.counters["file_bytes"] = static_cast<double>(file_size);
}
BENCHMARK(BM_WriteKveSong)->Unit(benchmark::kMillisecond);

void BM_ReadKveSong(benchmark::State& state) {
    const Song& song = big_song();
    // Written once outside the loop, so only reading is timed.
    const Bytes file = *write_kve_song(song);
    for (auto _ : state) {
        auto read = read_kve_song(file);
        if (!read) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * grid_bytes(song)));
}
BENCHMARK(BM_ReadKveSong)->Unit(benchmark::kMillisecond);

// The song's body section compressed by our writer (arg 0) or by zlib at level 6 (arg 1).
struct Streams {
    Bytes raw;
    Bytes ours;
    Bytes zlib6;
};

const Streams& streams() {
    static const Streams s = [] {
        Streams st;
        st.raw = write_kve_body(big_song());
        st.ours = zlib_compress(st.raw);
        // compress2 reads size as the room available and overwrites it with the length used, so
        // the buffer starts at zlib's worst case and is cut to fit afterwards.
        uLongf size = compressBound(static_cast<uLong>(st.raw.size()));
        st.zlib6.resize(size);
        compress2(st.zlib6.data(), &size, st.raw.data(), static_cast<uLong>(st.raw.size()), 6);
        st.zlib6.resize(size);
        return st;
    }();
    return s;
}

double seconds_of(auto&& f, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) f();
    // This is the total over all repeats, not the mean.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our inflater and zlib's uncompress on the same stream; the counter ratio_to_zlib is our
// time divided by zlib's (1.0 = as fast as zlib).
void BM_InflateAgainstZlib(benchmark::State& state) {
    const Streams& st = streams();
    const Bytes& stream = state.range(0) == 0 ? st.ours : st.zlib6;
    Bytes out(st.raw.size());
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        // Each decoder has its own clock because the framework's iteration time covers both. With
        // 6 ms for ours and 4 ms for zlib, the iteration shows 10 ms and ratio_to_zlib 1.5.
        ours += seconds_of(
            [&] {
                auto r = zlib_decompress(stream);
                benchmark::DoNotOptimize(r);
            },
            1);
        theirs += seconds_of(
            [&] {
                // uncompress overwrites size with the length it produced, so the capacity is set
                // afresh for each call.
                uLongf size = static_cast<uLongf>(out.size());
                uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size()));
                benchmark::DoNotOptimize(out.data());
            },
            1);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * st.raw.size()));
    state.counters["ratio_to_zlib"] = ours / theirs;
    state.counters["ours_MB/s"] = static_cast<double>(state.iterations() * st.raw.size()) / ours / 1e6;
    state.counters["zlib_MB/s"] = static_cast<double>(state.iterations() * st.raw.size()) / theirs / 1e6;
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
}
BENCHMARK(BM_InflateAgainstZlib)->Arg(0)->Arg(1)->ArgNames({"zlib_stream"})->Unit(benchmark::kMillisecond);

}  // namespace
