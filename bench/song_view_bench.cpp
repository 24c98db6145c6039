// The song view of the document view, built from the song and written as compact text, for a
// song of 6 tracks × 300 bars and one of 16 tracks × 2,000 bars, beside nlohmann-json writing the
// same view from its own tree (parsed beforehand, so only its writing is timed); the goal for the
// view built and written whole is to stay within twice nlohmann-json's time. The answers build and
// write only what changed and keep the rest: BM_DocumentViewKept times the answer of an unchanged
// document that way, beside BM_DocumentViewCompact, the whole document view built and written.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/document_names.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/core/song/song.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/status.hpp"
#include "ortle/document/view/song_view.hpp"

namespace {

using namespace ortle;
using core::kSpaceBytes;
using core::kTechniqueOffset;

constexpr std::uint32_t kSpacesPerBar = 16;

void put(core::SongTrack& track, std::uint32_t space, std::uint8_t string, std::uint8_t cell, char letter = 0) {
    track.notes[std::size_t{space} * kSpaceBytes + string] = cell;
    if (letter != 0) {
        track.notes[std::size_t{space} * kSpaceBytes + kTechniqueOffset + string] = static_cast<std::uint8_t>(letter);
    }
}

// Tracks of chords, single notes with techniques, muted strings and stop marks, some velocities,
// a triplet every eight bars, volume and instrument changes, a tempo change every 16 bars on
// the first track, a drum track last, and text on the first track's top line.
core::Song song_of(std::size_t tracks, std::uint32_t bars) {
    core::Song song;
    core::BarList list;
    for (std::uint32_t b = 0; b < bars; ++b) {
        core::Bar bar{kSpacesPerBar, 0, 0};
        if (b % 8 == 0) bar.flags |= core::kBarOpenRepeat;
        if (b % 8 == 7) {
            bar.flags |= core::kBarCloseRepeat;
            bar.repeat_count = 2;
        }
        list.bars.push_back(bar);
    }
    song.bars = list;
    song.bar_count = static_cast<std::uint16_t>(bars);
    song.title = "Benchmark";
    const std::uint32_t spaces = bars * kSpacesPerBar;
    for (std::size_t t = 0; t < tracks; ++t) {
        core::SongTrack track = t + 1 == tracks ? core::new_track(core::InstrumentKind::Drums{}, spaces)
                                                : core::new_track(core::InstrumentKind::Guitar{6}, spaces);
        for (std::uint32_t space = 0; space < spaces; ++space) {
            const auto fret = static_cast<std::uint8_t>(0x80 + (space * 7 + t) % 15);
            switch (space % 8) {
                case 0:
                    for (std::uint8_t s = 0; s < 6; ++s) put(track, space, s, fret);
                    break;
                case 2: put(track, space, 1, fret, 'h'); break;
                case 3: put(track, space, 1, 0, 'b'); break;
                case 4: put(track, space, 2, fret, '~'); break;
                case 5: put(track, space, 2, 0x85, '/'); break;
                case 6: put(track, space, 3, core::kCellMuted); break;
                default: put(track, space, 4, core::kCellStop); break;
            }
            if (space % 5 == 0) track.velocities[{space, 0}] = static_cast<std::uint8_t>(40 + space % 80);
        }
        for (std::uint32_t bar = 0; bar < bars; bar += 8) {
            const std::uint32_t from = bar * kSpacesPerBar + 4;
            for (std::uint32_t s = from; s < from + 3; ++s) {
                (*track.time_regions)[std::size_t{s} * 2] = 2;
                (*track.time_regions)[std::size_t{s} * 2 + 1] = 3;
            }
        }
        std::uint32_t last = 0;
        for (std::uint32_t bar = 0; bar < bars; bar += 4) {
            const std::uint32_t at = bar * kSpacesPerBar;
            const auto kind = (bar / 4) % 3 == 0 ? core::EffectKind::Instrument : core::EffectKind::Volume;
            const auto value = static_cast<std::uint16_t>(kind == core::EffectKind::Instrument ? 24 + bar % 8 : 60 + bar % 60);
            track.effect_changes.push_back({static_cast<std::uint16_t>(at - last), core::effect_kind_code(kind), 2, value});
            last = at;
            if (t == 0 && bar % 16 == 0) {
                track.effect_changes.push_back(
                    {0, core::effect_kind_code(core::EffectKind::Tempo), 2, static_cast<std::uint16_t>(90 + bar % 60)});
            }
        }
        if (t == 0) {
            track.top_text = true;
            for (std::uint32_t space = 0; space < spaces; space += 16) {
                track.notes[std::size_t{space} * kSpaceBytes + core::kTopTextByte] = 'A' + space % 26;
            }
        }
        song.tracks.push_back(std::move(track));
    }
    return song;
}

std::vector<desktop::TrackSetupInfo> setups_of(std::size_t tracks) {
    std::vector<project::TrackSetup> setups(tracks);
    for (std::size_t t = 0; t < tracks; ++t) {
        setups[t].id = "t-" + std::to_string(t + 1);
        if (t % 2 == 0) setups[t].name = "Part " + std::to_string(t + 1);
        for (std::uint32_t p = 0; p < 16; ++p) {
            setups[t].automation.push_back({p * 64, "mix", p % 2 ? "pan" : "volume", 64.0f + p, p % 3 == 0});
        }
    }
    return desktop::track_setup_infos(setups, {});
}

struct Fixture {
    core::Song song;
    std::vector<desktop::TrackSetupInfo> setups;
    std::vector<std::string> warnings;
};

Fixture fixture(const benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    return {song_of(tracks, static_cast<std::uint32_t>(state.range(1))), setups_of(tracks), {}};
}

// Building the view and writing it: what a reply carrying the document view costs.
void BM_SongViewCompact(benchmark::State& state) {
    const Fixture f = fixture(state);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const desktop::SongView view = desktop::song_view("/songs/bench.kve", f.song, f.setups, f.warnings);
        std::string text = desktop::song_view_compact(view);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SongViewCompact)->Args({6, 300})->Args({16, 2000})->Unit(benchmark::kMillisecond);

// Building the view alone.
void BM_SongViewBuild(benchmark::State& state) {
    const Fixture f = fixture(state);
    for (auto _ : state) {
        desktop::SongView view = desktop::song_view("/songs/bench.kve", f.song, f.setups, f.warnings);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_SongViewBuild)->Args({6, 300})->Args({16, 2000})->Unit(benchmark::kMillisecond);

// Writing a built view alone.
void BM_SongViewWrite(benchmark::State& state) {
    const Fixture f = fixture(state);
    const desktop::SongView view = desktop::song_view("/songs/bench.kve", f.song, f.setups, f.warnings);
    for (auto _ : state) {
        std::string text = desktop::song_view_compact(view);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SongViewWrite)->Args({6, 300})->Args({16, 2000})->Unit(benchmark::kMillisecond);

// nlohmann-json writing the same view from its tree (member order kept as written).
void BM_NlohmannWriteView(benchmark::State& state) {
    const Fixture f = fixture(state);
    const std::string ours =
        desktop::song_view_compact(desktop::song_view("/songs/bench.kve", f.song, f.setups, f.warnings));
    const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(ours);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = tree.dump();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NlohmannWriteView)->Args({6, 300})->Args({16, 2000})->Unit(benchmark::kMillisecond);

// The whole answer of current_document (and of every command answering with the document view):
// the song view and the status of an open document, written compact.
desktop::OpenDocument open_document_of(const benchmark::State& state) {
    const auto tracks = static_cast<std::size_t>(state.range(0));
    project::Project project;
    for (std::size_t t = 0; t < tracks; ++t) project.tracks.push_back(project::TrackSetup{.id = "t-" + std::to_string(t + 1)});
    return desktop::new_document_state(core::edit_session_from_song(song_of(tracks, static_cast<std::uint32_t>(state.range(1)))),
                                       "/songs/bench.kve", {}, std::move(project));
}

// Built and written whole, as every answer was before the view kept its texts.
void BM_DocumentViewCompact(benchmark::State& state) {
    const desktop::OpenDocument document = open_document_of(state);
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = desktop::whole_view_text(document, {});
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocumentViewCompact)->Args({6, 300})->Args({16, 2000})->Unit(benchmark::kMillisecond);

// The answer of an unchanged document as the commands give it now: the view with every kept
// text taken as it stands, in pieces, and the one join where the shell hands it on.
void BM_DocumentViewKept(benchmark::State& state) {
    const desktop::OpenDocument document = open_document_of(state);
    (void)desktop::document_view(document, {});
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string text = desktop::view_pieces(desktop::document_view(document, {})).join();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocumentViewKept)->Args({6, 300})->Args({16, 2000})->Unit(benchmark::kMillisecond);

// nlohmann-json writing the same document view from its tree, parsed beforehand.
void BM_NlohmannWriteDocumentView(benchmark::State& state) {
    const desktop::OpenDocument document = open_document_of(state);
    const nlohmann::ordered_json tree = nlohmann::ordered_json::parse(desktop::whole_view_text(document, {}));
    for (auto _ : state) {
        std::string text = tree.dump();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_NlohmannWriteDocumentView)->Args({6, 300})->Args({16, 2000})->Unit(benchmark::kMillisecond);

}  // namespace
