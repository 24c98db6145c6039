// The lead sheet of one track of a 400-bar, 6-track song whose set-ups all hold lyrics (a word
// or syllable every other space) and chords (every half bar), with a section every 32 bars and
// non-ASCII words among them: the whole `lead_sheet` body, under the document lock, as the GTK
// main thread runs it. The goal is under 25 % of a 16.7 ms frame (4.2 ms).

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "app/document_names.hpp"
#include "commands/export/lead_sheet_commands.hpp"
#include "large_song.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/docs.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"

namespace {

using namespace ortle;

constexpr std::uint32_t kBars = 400;
constexpr std::size_t kTracks = 6;

project::Project lyric_project() {
    project::Project p;
    const char* words[] = {"Hel-", "lo", "dar-", "kness", "my", "old", "fréund", "I've"};
    const char* chords[] = {"Am", "G", "Fmaj7", "E7sus4"};
    p.tracks.resize(kTracks);
    for (std::size_t t = 0; t < kTracks; ++t) {
        project::TrackSetup& setup = p.tracks[t];
        setup.id = "t-" + std::to_string(t + 1);
        setup.capo = 2;
        for (std::uint32_t space = 0; space < kBars * bench::kSpacesPerBar; space += 2)
            setup.lyrics.push_back({space, words[(space / 2) % 8]});
        for (std::uint32_t space = 0; space < kBars * bench::kSpacesPerBar; space += 8)
            setup.chords.push_back({space, chords[(space / 8) % 4]});
    }
    for (std::uint32_t bar = 0; bar < kBars; bar += 32)
        p.arrangement.sections.push_back({"Part " + std::to_string(bar / 32 + 1), bar * bench::kSpacesPerBar, {}, {}});
    return p;
}

struct Document {
    desktop::NoEngineAudio audio;
    desktop::NoEnginePluginSlots slots;
    desktop::NoCrashContext crash;
    desktop::Docs docs{desktop::DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};

    Document() {
        core::Song song = bench::large_song(kBars);
        song.tracks.resize(kTracks);
        song.title = "Bench";
        desktop::install_document(
            docs, desktop::new_document_state(core::edit_session_from_song(std::move(song)), {}, {}, lyric_project()),
            {});
    }
};

void BM_LeadSheet(benchmark::State& state) {
    Document d;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = desktop::build_lead_sheet(d.docs, 3);
        if (!text) {
            state.SkipWithError(text.error().c_str());
            return;
        }
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["text_kb"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_LeadSheet)->Unit(benchmark::kMillisecond);

}  // namespace
