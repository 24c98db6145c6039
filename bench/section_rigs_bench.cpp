// The section rigs' share of a push: the rig plans of 16 audio tracks over 32 sections that each
// carry a rig for every track (half with the track's own pedals, half with other ones), against
// the song timeline of the same song (16 tab tracks of 256 bars) that every push builds too.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "arrange/take_lanes.hpp"
#include "audio/audio_state.hpp"
#include "audio/effect_chains.hpp"
#include "audio/song_mirror.hpp"
#include "effect_material.hpp"
#include "audio/section_rigs.hpp"
#include "large_song.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

constexpr std::uint32_t kSongBars = 256;
constexpr std::size_t kAudioTracks = 16;
constexpr std::size_t kSections = 32;

project::Arrangement rigged_arrangement() {
    project::Arrangement arrangement;
    for (std::size_t t = 0; t < kAudioTracks; ++t) {
        project::AudioTrack track;
        track.id = "a-" + std::to_string(t + 1);
        track.name = "Audio " + std::to_string(t + 1);
        track.effects = bench::four_effects();
        arrangement.audio_tracks.push_back(track);
    }
    const std::uint32_t every = kSongBars * bench::kSpacesPerBar / kSections;
    for (std::size_t k = 0; k < kSections; ++k) {
        project::Section section;
        section.name = "Part " + std::to_string(k + 1);
        section.space = static_cast<std::uint32_t>(k) * every;
        for (const project::AudioTrack& track : arrangement.audio_tracks) {
            project::EffectChain chain = bench::four_effects();
            if (k % 2 == 0) {
                chain[k / 2 % chain.size()].bypass = true;  // the same pedals, one switched off
                chain[1].params["drive"] = 0.1f * float(k % 8);
            } else {
                chain.pop_back();  // other pedals: a prepared chain
                chain[0].params["threshold"] = -40.0f - float(k % 3);
            }
            section.rigs.push_back({track.id, section.name, std::move(chain)});
        }
        arrangement.sections.push_back(std::move(section));
    }
    return arrangement;
}

struct Material {
    Material() : song(bench::large_song(kSongBars)), arrangement(rigged_arrangement()) {
        auto core = audio.core.lock();
        timeline = prepare_song_timeline(*core, song, {}, {});
        marks = section_schedule(timeline->main, arrangement.sections);
    }
    Audio audio{with_take_lanes({})};
    core::Song song;
    project::Arrangement arrangement;
    std::shared_ptr<const audio::TimelinePair> timeline;
    std::vector<SectionMark> marks;
};

Material& material() {
    static Material m;
    return m;
}

void BM_AudioRigPlans(benchmark::State& state) {
    Material& m = material();
    const std::shared_ptr<RigPlanner> planner = section_rig_planner();
    for (auto _ : state) {
        std::vector<RigPlan> plans = audio_rig_plans(m.arrangement, m.marks, *planner);
        benchmark::DoNotOptimize(plans.data());
    }
    state.counters["marks"] = double(m.marks.size());
}
BENCHMARK(BM_AudioRigPlans)->Unit(benchmark::kMillisecond);

void BM_PrepareSongTimeline(benchmark::State& state) {
    Material& m = material();
    for (auto _ : state) {
        auto core = m.audio.core.lock();
        benchmark::DoNotOptimize(prepare_song_timeline(*core, m.song, {}, {}).get());
    }
}
BENCHMARK(BM_PrepareSongTimeline)->Unit(benchmark::kMillisecond);

}  // namespace
