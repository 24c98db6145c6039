// The keyboard input under load: while a stand-in for the audio thread keeps filling the recorded
// ring with step notes and timed notes (following the switches as the engine does), commands
// switch step entry and recordings on and off from two threads and the step thread drains the
// ring. Every call is answered, nothing is lost between a stop and the step thread, and (under
// ThreadSanitizer) nothing is touched without its lock.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

#include "controller_rig.hpp"
#include "midi_input/midi_input_commands.hpp"
#include "midi_input/midi_input_state.hpp"

namespace ortle::desktop::midi_input_concurrency_test {
namespace {

TEST(MidiInputConcurrency, StepEntryAndRecordingsRaceTheEngine) {
    testing::ControllerRig rig;
    register_midi_input_commands(rig.fake.app(), rig.commands, rig.ports);
    MidiInput& input = *rig.fake.app().states().find<MidiInput>();
    ASSERT_TRUE(rig.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    audio::Owned<audio::MidiInputState> feed;
    for (audio::EngineCommand& c : rig.engine.take_commands())
        if (auto* set = std::get_if<audio::cmd::SetMidiInput>(&c.payload)) feed = std::move(set->input);
    ASSERT_TRUE(feed);

    std::atomic<bool> done{false};
    std::thread engine([&] {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        double tick = 0;
        while (!done.load()) {
            const audio::MidiInputFlags& flags = *feed->flags;
            if (flags.step_entry.load()) (void)feed->recorded.push({nan, nan, 64, 100, 0x90});
            else if (flags.record.load()) (void)feed->recorded.push({tick, tick, 60, 100, 0x90});
            tick += 30;
            if (tick > 30 * 240) tick = 0;
            std::this_thread::yield();
        }
    });
    std::thread steps([&] {
        for (int i = 0; i < 200; ++i) {
            EXPECT_TRUE(rig.call("midi_step_mode", i % 2 == 0 ? R"({"on":true})" : R"({"on":false})").ok);
            EXPECT_TRUE(rig.call("midi_input_state").ok);
        }
    });
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(rig.call("midi_record_start", "{}").ok);
        const Outcome stopped = rig.call("midi_record_stop", R"({"grid":4})");
        EXPECT_TRUE(stopped.ok) << stopped.json;
    }
    steps.join();
    done.store(true);
    engine.join();
    ASSERT_TRUE(rig.call("midi_step_mode", R"({"on":false})").ok);
    input.stop_threads();
    auto lock = input.lock();
    EXPECT_FALSE(input.core().step_thread_running);
}

}  // namespace
}  // namespace ortle::desktop::midi_input_concurrency_test
