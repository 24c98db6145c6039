// A launch recording of 2,000 launches over 16 tracks (8 audio, 8 MIDI, a launch every 480 ticks,
// each track playing 4-space looping clips for 32 spaces at a time) written into an arrangement
// on the large song's timeline that holds a clip in every bar of every track, beside the copy of
// that arrangement which the project edit makes before the writer runs: the write should take
// at most twice the copy.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "large_song.hpp"
#include "ortle/audio/timeline/song_clock.hpp"
#include "ortle/audio/timeline/timeline.hpp"
#include "ortle/project/session/launch_writer.hpp"
#include "ortle/project/session/session.hpp"

namespace {

using namespace ortle;

// Measures writing a recorded run of launches into a full arrangement, with a plain copy of the
// same arrangement as the yardstick. The arrangement, the events and the clock are built before
// the timing loops. The writer changes its arrangement in place, so each iteration hands it a new
// copy, made while the timer is paused. Launch events find their track by id and their clip by
// row, so the id patterns and the four rows must agree between the arrangement and the event list.
constexpr int kTracks = 8;       // of each kind
constexpr int kClips = 2000;     // per track, one a bar
constexpr int kLaunches = 2000;

const audio::TimelinePair& timeline() {
    static const audio::TimelinePair pair = audio::new_timeline(1, bench::large_song(), {}, {});
    return pair;
}

project::SlotClip slot(std::uint32_t row, project::SlotContent content) {
    project::SlotClip c;
    // Ids follow the row alone, so row 0 is "sc-1" on each track and the same four ids recur
    // across tracks.
    c.id = "sc-" + std::to_string(row + 1);
    c.row = row;
    c.name = "Clip";
    c.length = 4;
    c.content = std::move(content);
    return c;
}

project::Arrangement arrangement() {
    project::Arrangement a;
    for (int t = 0; t < kTracks; ++t) {
        project::AudioTrack track;
        track.id = "a-" + std::to_string(t + 1);
        project::Take take;
        take.id = "take-" + std::to_string(t + 1);
        take.length = 3600;
        track.takes = {take};
        for (int i = 0; i < kClips; ++i) {
            project::AudioClip c;
            // Numbering runs on across tracks to keep ids distinct: the first clip of the second
            // track is "clip-2001".
            c.id = "clip-" + std::to_string(t * kClips + i + 1);
            c.take = take.id;
            c.start = 2.0 * i;
            c.offset = 2.0 * i;
            // Clips start 2.0 apart and last 1.9, which leaves a gap of 0.1 between neighbours;
            // the MIDI clips below are 16 long and 16 apart, so they touch.
            c.length = 1.9;
            c.fade_in = c.fade_out = 0.01;
            track.clips.push_back(c);
        }
        a.audio_tracks.push_back(track);
        // The slots refer to the track by id, which is still intact here because the track was
        // copied into the list, not moved.
        project::TrackSlots slots{track.id, {}, {}};
        for (std::uint32_t r = 0; r < 4; ++r)
            slots.clips.push_back(slot(r, project::AudioContent{take.id, 10.0 * r, 0, {}}));
        a.session.tracks.push_back(slots);
    }
    for (int t = 0; t < kTracks; ++t) {
        project::MidiTrack track;
        track.id = "m-" + std::to_string(t + 1);
        for (int i = 0; i < kClips; ++i) {
            project::MidiClip c;
            c.id = "mc-" + std::to_string(t * kClips + i + 1);
            c.start = 16.0 * i;
            c.length = 16;
            for (int n = 0; n < 16; ++n)
                c.notes.push_back({static_cast<double>(n), 1, static_cast<std::uint8_t>(40 + n), 100});
            track.clips.push_back(c);
        }
        a.midi_tracks.push_back(track);
        project::TrackSlots slots{track.id, {}, {}};
        for (std::uint32_t r = 0; r < 4; ++r)
            slots.clips.push_back(slot(r, project::MidiContent{{{0, 1, 60, 100}, {1, 1, 62, 100}, {2, 1, 64, 100}, {3, 1, 65, 100}}, {}}));
        a.session.tracks.push_back(slots);
    }
    return a;
}

std::vector<project::LaunchEvent> launches() {
    std::vector<project::LaunchEvent> events;
    for (int i = 0; i < kLaunches; ++i) {
        // Launches go round the 16 tracks and move down a row after each round. Launch 37 has t =
        // 5 and row 37 / 16 = 2, so it starts row 2 of "a-6" at tick 17,760; launch 40 has t = 8
        // and goes to "m-1". A track is launched again after 16 × 480 = 7,680 ticks.
        const int t = i % (2 * kTracks);
        const std::string track = t < kTracks ? "a-" + std::to_string(t + 1) : "m-" + std::to_string(t - kTracks + 1);
        events.push_back({track, static_cast<std::uint32_t>((i / (2 * kTracks)) % 4), 480.0 * i,
                          std::numeric_limits<double>::quiet_NaN()});
    }
    return events;
}

void BM_ArrangementCopy(benchmark::State& state) {
    const project::Arrangement a = arrangement();
    for (auto _ : state) {
        // The copy dies at the end of the loop body, so freeing it is part of the measured time.
        project::Arrangement copy = a;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_ArrangementCopy)->Unit(benchmark::kMillisecond);

void BM_WriteLaunches2000(benchmark::State& state) {
    const project::Arrangement a = arrangement();
    const std::vector<project::LaunchEvent> events = launches();
    const audio::TimelineClock clock(timeline().main);
    for (auto _ : state) {
        state.PauseTiming();
        project::Arrangement working = a;
        state.ResumeTiming();
        // The end tick is 960,000, one launch step after the last event at 959,520, so the final
        // launch also has time to play.
        project::write_launches_to_arrangement(working, events, 480.0 * kLaunches, clock);
        benchmark::DoNotOptimize(working);
        state.PauseTiming();
        // Emptied while the timer is paused, so that freeing the written arrangement is not
        // charged to the writer.
        working = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_WriteLaunches2000)->Unit(benchmark::kMillisecond);

}  // namespace
