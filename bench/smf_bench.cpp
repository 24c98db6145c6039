// Parsing speed of the Standard MIDI File parser on a large generated file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "ortle/core/midi/smf.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, as chunk lengths need: 0x00012345 goes out as 00 01 23 45.
void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Splits the value into 7-bit groups, lowest first, then writes them in reverse with the high bit
// set on every byte but the last. 200 gives groups 0x48 and 1, written as 81 48. Zero still yields
// one byte. Four groups hold 28 bits; higher bits are dropped.
void put_vlq(Bytes& out, std::uint32_t v) {
    std::uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0 && n < 4);
    while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}

// One track of a busy performance: notes under running status, controllers, pitch bends,
// now and then a system-exclusive message and a text event.
Bytes track_data(std::uint8_t channel, int notes) {
    Bytes out;
    const std::string_view name = "Generated Track";
    // The length is a single byte, so the name has to stay under 128 characters.
    out.insert(out.end(), {0x00, 0xFF, 0x03, static_cast<std::uint8_t>(name.size())});
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), {0x00, static_cast<std::uint8_t>(0xC0 | channel), 25});
    for (int i = 0; i < notes; ++i) {
        // Keys run from 40 to 79, so the second note at key + 7 peaks at 86, within the 7-bit data
        // range.
        const auto key = static_cast<std::uint8_t>(40 + i % 40);
        put_vlq(out, 0);
        out.insert(out.end(), {static_cast<std::uint8_t>(0x90 | channel), key, 100});
        put_vlq(out, 0);
        out.insert(out.end(), {static_cast<std::uint8_t>(key + 7), 90});  // running status
        if (i % 8 == 0) {
            put_vlq(out, 30);
            out.insert(out.end(), {static_cast<std::uint8_t>(0xE0 | channel), 0x00, 0x50});
            put_vlq(out, 0);
            out.insert(out.end(), {static_cast<std::uint8_t>(0xB0 | channel), 11, static_cast<std::uint8_t>(i & 0x7F)});
        }
        if (i % 500 == 0) {
            put_vlq(out, 0);
            // The length 5 counts the bytes up to and including F7; a zero delta and a four-byte
            // text event follow.
            out.insert(out.end(), {0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0x00, 0xFF, 0x01, 0x04, 'b', 'e', 'a', 't'});
        }
        put_vlq(out, 200);
        // The status byte is written out again because the events above may have replaced or
        // cancelled the running status. Velocity 0 makes this a note-off.
        out.insert(out.end(), {static_cast<std::uint8_t>(0x90 | channel), key, 0});
        put_vlq(out, 0);
        out.insert(out.end(), {static_cast<std::uint8_t>(key + 7), 0});
    }
    // The end-of-track event closes the track chunk.
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return out;
}

Bytes large_file() {
    constexpr int kTracks = 16;
    // Format 1, 16 tracks, and a division of 0x01E0, which is 480 ticks per quarter note.
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, kTracks, 0x01, 0xE0};
    for (int t = 0; t < kTracks; ++t) {
        // The track number doubles as the channel, so it must stay within 0 to 15 or it would
        // spill into the status bits. The data is built before its header because the chunk length
        // comes first.
        const Bytes data = track_data(static_cast<std::uint8_t>(t), 40000);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_be32(out, static_cast<std::uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

void BM_ParseSmf(benchmark::State& state) {
    // Static, so the file is generated once even when the library calls this function several
    // times.
    static const Bytes file = large_file();
    std::size_t events = 0;
    for (auto _ : state) {
        auto parsed = ortle::core::parse_smf(file);
        if (!parsed) {
            state.SkipWithError(parsed.error().c_str());
            return;
        }
        // Reset on each pass, so the counter reports the events of one parse, not a running total.
        events = 0;
        for (const auto& track : parsed->tracks) events += track.size();
        benchmark::DoNotOptimize(parsed);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_ParseSmf)->Unit(benchmark::kMillisecond);

}  // namespace
