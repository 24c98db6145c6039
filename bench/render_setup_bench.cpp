// The capture of an offline render's set-up, which holds the Audio lock from start to end: a
// 64-track song (each track with a chain of four effects, the first eight AI DI tracks with
// finished renders) and 32 audio tracks of eight clips whose takes the take cache already holds,
// routed through eight buses with a send from every track. The goal is at most 10 % of the 33 ms
// transport tick, 3.3 ms.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_state.hpp"
#include "audio/song_mirror.hpp"
#include "effect_material.hpp"
#include "export/offline_setup.hpp"
#include "large_song.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

constexpr std::size_t kEngineTracks = 64;
constexpr std::size_t kAudioTracks = 32;
constexpr std::size_t kClips = 8;
constexpr std::size_t kBuses = 8;

// Lanes whose take audio comes from a cache that holds every take already: each clip shares its
// decoded buffer, as the lane builder does for a take playback has loaded.
class CachedLanes final : public AudioLaneBuilder {
public:
    AudioLanePlan audio_lanes_for_engine(const project::Arrangement& arrangement, std::span<const std::string>,
                                         const std::filesystem::path&, std::uint32_t, audio::TakeAudioCache&,
                                         std::span<const std::string>) override {
        AudioLanePlan plan;
        for (const project::AudioTrack& track : arrangement.audio_tracks) {
            EngineAudioLane lane;
            for (const project::AudioClip& clip : track.clips) {
                auto& audio = cache[clip.take];
                if (!audio) audio = std::make_shared<const std::vector<float>>(48000 * 4, 0.1f);
                lane.clips.push_back({audio, clip.start, clip.length, 1, 0, 0.0, 0.0, 1.0f, false});
            }
            plan.lanes.push_back(std::move(lane));
        }
        return plan;
    }
    std::map<std::string, std::shared_ptr<const std::vector<float>>> cache;
};

using bench::four_effects;

struct Bench {
    Bench() {
        AudioServices services;
        services.lanes = lanes;
        audio = std::make_unique<Audio>(std::move(services));
        install_song_in_engine(*audio, bench::large_song(256), {}, {});

        ProjectCopy project;
        for (std::size_t m = 0; m < kBuses; ++m) {
            project::Bus bus;
            bus.id = "b-" + std::to_string(m + 1);
            bus.name = "Bus " + std::to_string(m + 1);
            bus.effects = {four_effects()[2]};
            project.arrangement.buses.push_back(bus);
        }
        for (std::size_t k = 0; k < kAudioTracks; ++k) {
            project::AudioTrack track;
            track.id = "a-" + std::to_string(k + 1);
            track.name = "Audio " + std::to_string(k + 1);
            track.effects = {four_effects()[0], four_effects()[2]};
            track.routing.output = "b-" + std::to_string(k % kBuses + 1);
            for (std::size_t c = 0; c < kClips; ++c) {
                project::Take take;
                take.id = "take-" + std::to_string(k * kClips + c + 1);
                take.file = take.id + ".wav";
                take.ai = c == 0;
                track.takes.push_back(take);
                project::AudioClip clip;
                clip.id = "clip-" + std::to_string(k * kClips + c + 1);
                clip.take = take.id;
                clip.start = double(c) * 4.0;
                clip.length = 4.0;
                track.clips.push_back(clip);
            }
            project.arrangement.audio_tracks.push_back(track);
        }
        for (std::size_t i = 0; i < kEngineTracks; ++i) {
            project.track_ids.push_back("t-" + std::to_string(i + 1));
            project::Routing routing;
            routing.sends = {project::BusSend{"b-" + std::to_string(i % kBuses + 1), -6.0f}};
            project.routings.push_back(routing);
        }
        project.media_folder = "/media";

        auto core = audio->core.lock();
        core->project_copy = std::move(project);
        core->sources.clear();
        for (std::size_t i = 0; i < kEngineTracks; ++i) {
            if (i < 8) core->sources.push_back(project::AiDi{"Tele", project::AiDiMode::Render, "b", "warm", i});
            else core->sources.push_back(project::BuiltIn{});
            core->track_chains.push_back(four_effects());
            core->track_mixes.push_back({static_cast<std::uint16_t>(i), false, false, 100, std::nullopt});
        }
        core->track_levels.assign(kEngineTracks, 0.0f);
        for (std::size_t i = 0; i < 8; ++i) {
            AidiRenderEntry entry;
            entry.source = core->sources[i];
            entry.audio = std::make_shared<const std::vector<float>>(48000 * 60, 0.1f);
            entry.rendered = true;
            entry.render_ids = {"r-" + std::to_string(i)};
            audio->services().aidi->store_aidi_render(i, std::move(entry));
        }
    }

    std::shared_ptr<CachedLanes> lanes = std::make_shared<CachedLanes>();
    std::unique_ptr<Audio> audio;
};

void BM_CaptureOfflineSetup(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        auto setup = render_offline(*b.audio);
        if (!setup) state.SkipWithError("no song");
        benchmark::DoNotOptimize(setup);
    }
}
BENCHMARK(BM_CaptureOfflineSetup)->Unit(benchmark::kMicrosecond);

}  // namespace
