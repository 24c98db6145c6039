// The slot table under concurrent use (run under the tsan preset): engine rebuilds sync and build
// their plug-in effects on the real host while the autosave's plugin_states, a status-like
// liveness check and unused-slot stops run on other threads.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "audio/effect_chains.hpp"
#include "fake_audio.hpp"
#include "plugins/slots/slot_start.hpp"
#include "plugins/slots/slot_table.hpp"

namespace ortle::desktop::plugin_slots_concurrency_test {
namespace {

// The key is both the effect's id and the last field of the plug-in reference, the slot key under
// which the table lists its host and its state.
project::EffectSpec fake_effect(const std::string& key) {
    project::EffectSpec e;
    e.id = key;
    e.kind = "plugin";
    e.plugin = project::PluginRef{"fake", "", "", "Fake", "Tunvale", key};
    return e;
}

TEST(SlotTableConcurrency, RebuildsSyncWhileStatesAreCollected) {
    base::testing::TempFolder temp("slots-threads");
    auto opener = std::make_shared<testing::ScriptedOpener>();
    testing::RecordingCrashContext crash;
    testing::FakeNeighbours fakes;
    AudioServices services = fakes.put_into(fake_audio_services(temp.path, opener, testing::kept_midi_ports(), &crash));
    SlotTableOptions options;
    options.host_program = [] { return base::Result<std::filesystem::path>(std::filesystem::path(TUNVALE_PLUGHOST)); };
    options.calls = real_host_calls(plughost::HostOptions{.temp_folder = temp.path});
    auto table = std::make_shared<PluginSlotTable>(options);
    services.plugins = table;
    Audio audio(std::move(services));
    audio::testing::FakeEngine& engine = testing::run_fake_engine(*opener, audio);

    const std::vector<project::EffectChain> both{{fake_effect("a"), fake_effect("b")}};
    const std::vector<project::EffectChain> one{{fake_effect("a")}};
    std::atomic<bool> done{false};
    std::atomic<int> collected{0};
    std::thread saver([&] {
        while (!done.load()) {
            const project::PluginStates states = table->plugin_states();
            // The state appears only once the first push has started the host, so early turns may
            // find nothing.
            if (states.contains("a")) collected.fetch_add(1);
        }
    });
    std::thread checker([&] {
        while (!done.load()) {
            // Held until the end of each turn, so that no slot is removed while the loop walks the
            // running ones.
            auto locked = table->lock();
            for (auto& [key, slot] : locked.data.running) (void)plughost::check_plugin_host(*slot.host);
        }
    });
    for (int round = 0; round < 20; ++round) {
        const auto warnings = push_track_chain(audio, round % 2 == 0 ? both : one);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        // Odd rounds push only "a", so "b" is stopped here and started anew in the next even
        // round: ten starts and ten stops while the other threads read the table.
        if (round % 2 == 1) table->stop_unused_slots({"a"});
        (void)engine.take_commands();
    }
    // Both loops end only on this flag, so it must be set before the joins.
    done.store(true);
    saver.join();
    checker.join();
    EXPECT_GT(collected.load(), 0);
    // The last round is 19, an odd one, so "a" is left running and "b" is gone.
    EXPECT_TRUE(table->slot_plugin_ref("a"));
    EXPECT_FALSE(table->slot_plugin_ref("b"));
    audio.core.lock()->engine.reset();
}

}  // namespace
}  // namespace ortle::desktop::plugin_slots_concurrency_test
