// collab_outgoing on a shared song with nothing to send: 16 tab tracks, each with four plug-in
// effects whose states (64 of 160 KiB) the slots report. The gate lets the states be gathered
// once per 1.5 s, so a front end asking every 2,000 ms pays the gathered round each time; the
// other case is a call inside the 1.5 s. Goal: well under 1 % of the 2,000 ms pump (20 ms).

#include <benchmark/benchmark.h>

#include <algorithm>

#include "app/document_names.hpp"
#include "collab/plugin_gate.hpp"
#include "commands/collab/collab_bodies.hpp"
#include "ortle/core/edit/apply.hpp"
#include "ortle/core/edit/session.hpp"
#include "ortle/document/install.hpp"
#include "ortle/document/no_engine.hpp"

namespace {

using namespace ortle;
using namespace ortle::desktop;

// Slots that report 64 states of 160 KiB.
class ReportingSlots final : public PluginSlots {
public:
    project::PluginStates states;
    bool update_plugin_refs(project::Project&) override { return false; }
    void hand_over_saved_states(const project::PluginStates&) override {}
    void release_unused_slots(const std::set<std::string>&) override {}
    base::Result<void> set_plugin_state(std::string_view, std::span<const std::uint8_t>) override { return {}; }
    project::PluginStates plugin_states() override { return states; }
    base::Result<std::vector<std::uint8_t>> plugin_state(std::string_view) override { return base::fail(std::string("none")); }
    void remember_plugin_state(std::string_view, std::vector<std::uint8_t>) override {}
    void set_known_plugins(std::vector<KnownPlugin>) override {}
    void set_shipped_plugins(std::vector<ShippedPluginEntry>) override {}
};

// A clock moved by hand.
class StepClock final : public base::Clock {
public:
    std::int64_t now = 1'000'000'000;
    std::int64_t now_ns() const override { return now; }
    void sleep_until(std::int64_t deadline_ns) override { now = std::max(now, deadline_ns); }
    void wait_until(std::condition_variable&, std::unique_lock<std::mutex>&, std::int64_t deadline_ns) override {
        now = std::max(now, deadline_ns);
    }
};

struct SharedSong {
    NoEngineAudio audio;
    ReportingSlots slots;
    NoCrashContext crash;
    StepClock clock;
    Docs docs{DocumentEngine::Parts{audio, slots, crash, {}, "/unsaved"}};
    PluginStateGate gate;

    SharedSong() {
        core::EditSession session = core::new_song_session(32, 16);
        while (session.song.tracks.size() < 16)
            (void)core::apply_edit_to_song(session.song, core::Edit::AddTrack{core::InstrumentKind::Guitar{6}, std::nullopt});
        project::Project project;
        for (std::size_t t = 0; t < 16; ++t) {
            project::TrackSetup setup{.id = "t-" + std::to_string(t + 1)};
            for (int e = 1; e <= 4; ++e) {
                project::EffectSpec fx;
                fx.id = "fx-" + std::to_string(e);
                fx.kind = "plugin";
                const std::string key = setup.id + "." + fx.id;
                fx.plugin = project::PluginRef{"vst3", "/usr/lib/vst3/Comp.vst3", "cid", "Comp", "Maker", key};
                setup.effects.push_back(fx);
                slots.states[key] = std::vector<std::uint8_t>(160 * 1024, static_cast<std::uint8_t>(t * 4 + e));
            }
            project.tracks.push_back(std::move(setup));
        }
        docs.engine().set_clock(clock);
        install_document(docs, new_document_state(std::move(session), {}, {}, std::move(project)), {});
        (void)collab_attach(docs, "me", 0, 0);
        // Send and confirm everything there is (states, arrangement), so that nothing is pending.
        for (std::uint64_t seq = 1;; ++seq) {
            auto change = collab_outgoing(docs, gate);
            if (!change || !*change) break;
            (void)collab_acked(docs, (*change)->id.n, seq);
        }
    }
};

void BM_OutgoingNothingToSendGathered(benchmark::State& state) {
    SharedSong s;
    for (auto _ : state) {
        s.clock.now += 2'000'000'000;  // one pump later: the states are gathered again
        auto change = collab_outgoing(s.docs, s.gate);
        if (!change || *change) state.SkipWithError("something was sent");
        benchmark::DoNotOptimize(change);
    }
}
BENCHMARK(BM_OutgoingNothingToSendGathered)->Unit(benchmark::kMillisecond);

void BM_OutgoingNothingToSendWithinTheGate(benchmark::State& state) {
    SharedSong s;
    for (auto _ : state) {
        auto change = collab_outgoing(s.docs, s.gate);
        if (!change || *change) state.SkipWithError("something was sent");
        benchmark::DoNotOptimize(change);
    }
}
BENCHMARK(BM_OutgoingNothingToSendWithinTheGate)->Unit(benchmark::kMicrosecond);

}  // namespace
