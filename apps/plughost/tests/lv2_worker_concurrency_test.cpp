// The LV2 worker's thread, through the worker probe built beside the tests (see
// tests/lv2_worker_plugin/): work() runs on "plughost-lv2-wo", never on the thread that runs
// the blocks; responses come back in order before end_run; each wake runs at most four passes; a
// full request ring refuses; after a restore the queued work runs on the restoring thread.
#include <gtest/gtest.h>
#include <lv2/atom/atom.h>

#include <pthread.h>

#include <thread>

#include "block_rig.hpp"
#include "lv2_rig.hpp"

namespace ortle::plughost {
namespace {

using testing::Lv2Blocks;
using testing::write_control;

enum Port : std::uint32_t {
    requests,
    size,
    reschedule,
    work_calls,
    responses,
    order_ok,
    end_runs,
    no_space,
    work_on_run_thread,
    work_thread_named,
    restored_work,
};

std::unique_ptr<Lv2Plugin> probe() { return testing::load_or_throw(TUNVALE_TEST_LV2_WORKER, std::nullopt, 48000, 64); }

void block(Lv2Plugin& plugin) {
    Lv2Blocks blocks(0, 0, 64);
    blocks.run(plugin, 0, 64);
}

TEST(Lv2Worker, WorkRunsOnItsOwnThreadAndAnswersInOrder) {
    auto plugin = probe();
    // The blocks run on a thread named like the host's audio thread.
    std::thread audio([&] {
        ::pthread_setname_np(::pthread_self(), "plughost-audio");
        write_control(*plugin, requests, 3);
        for (int i = 0; i < 20; ++i) {
            block(*plugin);
            plugin->worker().wait_until_idle();
        }
        write_control(*plugin, requests, 0);
        block(*plugin);
    });
    audio.join();
    EXPECT_EQ(plugin->control_value(work_calls), 60);
    EXPECT_EQ(plugin->control_value(responses), 60);
    EXPECT_EQ(plugin->control_value(order_ok), 1);
    EXPECT_EQ(plugin->control_value(end_runs), 21);
    EXPECT_EQ(plugin->control_value(no_space), 0);
    EXPECT_EQ(plugin->control_value(work_on_run_thread), 0);
    EXPECT_EQ(plugin->control_value(work_thread_named), 1);
}

TEST(Lv2Worker, AtMostFourPassesPerWake) {
    auto plugin = probe();
    write_control(*plugin, reschedule, 1);
    write_control(*plugin, requests, 1);
    {
        // Held until the block is over, so that its own delivery finds no leftovers to wake for.
        const auto paused = plugin->worker().pause();
        block(*plugin);  // schedules one; each work() schedules it again
    }
    plugin->worker().wait_until_idle();
    write_control(*plugin, requests, 0);
    block(*plugin);  // reports the first wake's calls, then hands over what was left
    EXPECT_EQ(plugin->control_value(work_calls), 4);
    EXPECT_EQ(plugin->control_value(responses), 4);
    plugin->worker().wait_until_idle();
    block(*plugin);
    EXPECT_EQ(plugin->control_value(work_calls), 8);
}

TEST(Lv2Worker, AFullRingRefusesWithoutWaiting) {
    auto plugin = probe();
    write_control(*plugin, size, 1000);  // 1004 ring bytes each: 65 fit in 65,536
    write_control(*plugin, requests, 100);
    {
        const auto paused = plugin->worker().pause();
        block(*plugin);
    }
    write_control(*plugin, requests, 0);
    plugin->worker().wait_until_idle();
    block(*plugin);
    EXPECT_EQ(plugin->control_value(no_space), 35);
    EXPECT_EQ(plugin->control_value(responses), 65);
    EXPECT_EQ(plugin->control_value(order_ok), 1);
    write_control(*plugin, size, 70000);  // never fits
    write_control(*plugin, requests, 1);
    block(*plugin);
    EXPECT_EQ(plugin->control_value(no_space), 36);
}

TEST(Lv2Worker, AfterARestoreTheWorkRunsOnTheRestoringThread) {
    auto plugin = probe();
    block(*plugin);
    const float end_runs_before = plugin->control_value(end_runs);
    const auto saved = plugin->save_state(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->values.count("urn:tunvale:test:worker#calls"), 1u);
    EXPECT_EQ(saved->values.at("urn:tunvale:test:worker#calls").type, LV2_ATOM__Int);

    Lv2RestoreMap values;
    const auto& stored = saved->values.at("urn:tunvale:test:worker#calls");
    values[plugin->urids().map("urn:tunvale:test:worker#calls")] = {plugin->urids().map(stored.type), stored.flags,
                                                                  stored.bytes};
    ASSERT_TRUE(plugin->restore_state(std::move(values)));
    EXPECT_EQ(plugin->control_value(restored_work), 2);  // answered already, worked on this thread
    EXPECT_EQ(plugin->control_value(end_runs), end_runs_before);

    EXPECT_EQ(plugin->restore_state({}).error(), "Worker probe refused its saved settings.");
}

TEST(Lv2Worker, RestoringAPluginWithoutStateSaysSo) {
    const auto amp = testing::installed_bundle("eg-amp.lv2");
    if (!amp) GTEST_SKIP() << "eg-amp is not installed";
    auto plugin = testing::load_or_throw(*amp, std::nullopt);
    EXPECT_EQ(plugin->restore_state({}).error(), "Simple Amplifier can't take saved settings.");
    EXPECT_FALSE(plugin->save_state(0));
}

// The host's own audio loop on "plughost-audio", fed through the exchange: parameter events
// reach the probe, and its work runs on the worker's thread.
TEST(Lv2Worker, ThroughTheHostsAudioLoop) {
    testing::BlockRig rig(2, 64);
    auto plugin = probe();
    Lv2Plugin& kept = *plugin;
    rig.load(std::move(plugin));
    rig.start();
    std::vector<std::vector<float>> out;
    const ParamChange two{requests, 0, 2.0 / 200.0};
    const ParamChange none{requests, 0, 0.0};
    for (int b = 0; b < 50; ++b) {
        const ParamChange change = b < 40 ? two : none;
        ASSERT_EQ(rig.block(out, 64, 0.0f, BlockWait::up_to(std::chrono::seconds(10)), std::span(&change, 1)),
                  BlockStatus::Output);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    rig.stop();
    kept.worker().wait_until_idle();
    EXPECT_EQ(kept.control_value(order_ok), 1);
    EXPECT_GT(kept.control_value(responses), 0);
    EXPECT_EQ(kept.control_value(work_on_run_thread), 0);
    EXPECT_EQ(kept.control_value(work_thread_named), 1);
}

// Blocks on one thread while the main thread saves, and the worker works: nothing races.
TEST(Lv2Worker, SavesBetweenBlocksWhileTheWorkerWorks) {
    auto plugin = probe();
    std::mutex plugin_lock;  // the host's plug-in lock
    std::atomic<bool> done{false};
    write_control(*plugin, requests, 2);
    std::thread audio([&] {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard held(plugin_lock);
                block(*plugin);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        done = true;
    });
    int saves = 0;
    while (!done) {
        {
            std::lock_guard held(plugin_lock);
            if (plugin->save_state(0)) ++saves;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    audio.join();
    plugin->worker().wait_until_idle();
    write_control(*plugin, requests, 0);
    block(*plugin);
    EXPECT_GT(saves, 0);
    EXPECT_EQ(plugin->control_value(order_ok), 1);
    EXPECT_EQ(plugin->control_value(work_on_run_thread), 0);
}

}  // namespace
}  // namespace ortle::plughost
