// The session view of a large grid: 64 tracks (16 tab, 24 MIDI, 24 audio) by 256 scene rows,
// with 64 sections, scene settings, section slots with rigs and slot clips on every track,
// written compactly as get_session answers; beside it, writing the same session's compact
// project form.
// Goals: the view under a quarter of a 60 Hz frame (4.2 ms), and at most 3 times the project
// form's writing.
#include <benchmark/benchmark.h>

#include <string>

#include "commands/session/session_view.hpp"
#include "ortle/json/record/record.hpp"
#include "ortle/project/root/project.hpp"

namespace {

using namespace ortle;

constexpr std::uint32_t kSongSpaces = 1024;

project::Project large_grid() {
    project::Project p;
    project::Arrangement& a = p.arrangement;
    for (std::uint32_t s = 0; s < 64; ++s)
        a.sections.push_back(project::Section{"Part " + std::to_string(s + 1), s * 16, {}, {}});
    a.sections[0].rigs.push_back(project::SectionRig{"a-1", "Clean", {}});
    for (std::uint32_t row = 0; row < 256; row += 5)
        a.session.scenes.push_back(project::SceneSettings{.row = row, .name = "Scene at " + std::to_string(row), .tempo = 120});
    a.session.scenes.push_back(project::SceneSettings{.row = 255, .color = "red"});

    std::uint32_t next_id = 1;
    const auto clip = [&](std::uint32_t row, project::SlotContent content) {
        project::SlotClip c;
        c.id = "sc-" + std::to_string(next_id++);
        c.row = row;
        c.name = "Clip " + std::to_string(row);
        c.length = 16;
        c.content = std::move(content);
        return c;
    };
    for (int t = 0; t < 16; ++t) {
        project::TrackSetup setup;
        setup.id = "t-" + std::to_string(t + 1);
        setup.name = "Guitar " + std::to_string(t + 1);
        p.tracks.push_back(setup);
        project::TrackSlots slots{.track = setup.id};
        for (std::uint32_t row = 64; row < 256; row += 2) slots.clips.push_back(clip(row, project::TabContent{0, 16}));
        for (std::uint32_t s = 0; s < 64; s += 4)
            slots.sections.push_back(project::SectionSlot{s * 16, project::LaunchMode::Gate, {}, {},
                                                          {project::SectionRig{"a-1", "Lead", {}}}});
        a.session.tracks.push_back(std::move(slots));
    }
    for (int t = 0; t < 24; ++t) {
        project::MidiTrack m{.id = "m-" + std::to_string(t + 1), .name = "Keys " + std::to_string(t + 1)};
        a.midi_tracks.push_back(m);
        project::TrackSlots slots{.track = m.id};
        for (std::uint32_t row = 0; row < 256; row += 2)
            slots.clips.push_back(clip(row, project::MidiContent{{{0, 1, 60, 100}, {2, 1, 64, 90}, {4, 2, 67, 80}}, {}}));
        a.session.tracks.push_back(std::move(slots));
    }
    for (int t = 0; t < 24; ++t) {
        project::AudioTrack track;
        track.id = "a-" + std::to_string(t + 1);
        track.name = "Audio " + std::to_string(t + 1);
        track.takes.push_back(project::Take{.id = "take-1", .file = "take 1.wav", .length = 600, .sample_rate = 48000});
        a.audio_tracks.push_back(track);
        project::TrackSlots slots{.track = track.id};
        for (std::uint32_t row = 1; row < 256; row += 3)
            slots.clips.push_back(clip(row, project::AudioContent{"take-1", 1.5, -3.0f, 96.0}));
        a.session.tracks.push_back(std::move(slots));
    }
    a.buses.resize(4);
    for (std::size_t b = 0; b < a.buses.size(); ++b) a.buses[b].id = "b-" + std::to_string(b + 1);
    return p;
}

// What get_session answers: the view's compact text, written cell by cell.
void BM_GetSessionView(benchmark::State& state) {
    const project::Project p = large_grid();
    for (auto _ : state) {
        std::string text = desktop::session_json(p, kSongSpaces);
        benchmark::DoNotOptimize(text);
    }
    const desktop::SessionView view = desktop::session_payload(p, kSongSpaces);
    state.counters["rows"] = static_cast<double>(view.scenes.size());
    state.counters["columns"] = static_cast<double>(view.tracks.size());
    state.counters["bytes"] = static_cast<double>(desktop::session_json(p, kSongSpaces).size());
    if (desktop::session_json(p, kSongSpaces) != json::write_compact(view))
        state.SkipWithError("the answer differs from the view's compact text");
}
BENCHMARK(BM_GetSessionView)->Unit(benchmark::kMillisecond);

// The view made whole and written through the shared compact writer: what the answer is
// checked against, and what it cost before it was written cell by cell.
void BM_SessionViewThroughWriter(benchmark::State& state) {
    const project::Project p = large_grid();
    for (auto _ : state) {
        std::string text = json::write_compact(desktop::session_payload(p, kSongSpaces));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SessionViewThroughWriter)->Unit(benchmark::kMillisecond);

// The view alone, without writing it: what the grid's rules cost beside the writer.
void BM_BuildSessionView(benchmark::State& state) {
    const project::Project p = large_grid();
    for (auto _ : state) {
        desktop::SessionView view = desktop::session_payload(p, kSongSpaces);
        benchmark::DoNotOptimize(view);
    }
}
BENCHMARK(BM_BuildSessionView)->Unit(benchmark::kMillisecond);

void BM_SessionProjectForm(benchmark::State& state) {
    const project::Project p = large_grid();
    for (auto _ : state) {
        std::string text = json::write_compact(p.arrangement.session);
        benchmark::DoNotOptimize(text);
    }
    state.counters["bytes"] = static_cast<double>(json::write_compact(p.arrangement.session).size());
}
BENCHMARK(BM_SessionProjectForm)->Unit(benchmark::kMillisecond);

}  // namespace
