// The controller thread's cycle over real MIDI input rings (the fake port layer calling the real
// input callback): draining order, learning, merging and the events; and the real thread started
// by the port commands, fed from a thread of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "controller_rig.hpp"
#include "controllers/controller_thread.hpp"
#include "file_bytes.hpp"

namespace ortle::desktop::controller_thread_test {
namespace {

using testing::ControllerRig;
using testing::RecordedEvent;

// Plays the part of the thread's setup without starting it: each port gets a ring of its own, the
// port keeps the writing end and the struct the reading end. Draining then happens on the test's
// thread, exactly when the test asks, so the batches come out the same on each run.
struct Inputs {
    explicit Inputs(ControllerRig& rig) : rig(rig) {
        // The order here is the order of the rings: Pads is ring 0 and Faders ring 1. Tests that
        // expect the pads' messages first depend on it.
        for (const char* name : {"Pads", "Faders"}) {
            auto ring = audio::SpscRing<audio::LiveMidiMessage>::make(audio::kLiveMidiRingEntries);
            auto connection = audio::open_midi_input(*rig.ports, name, std::move(ring->producer));
            EXPECT_TRUE(connection);
            // The connection has to be kept: destroying it would destroy the port, and send()
            // needs an input under that name to deliver to.
            connections.push_back(std::move(*connection));
            rings.push_back(std::move(ring->consumer));
        }
    }
    void send(const char* port, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
        const std::uint8_t bytes[] = {status, data1, data2};
        EXPECT_TRUE(rig.ports->deliver_to(port, bytes));
    }
    // Hands back the batch for the test to compare, while cycle() goes through the whole step and
    // leaves its mark in the events. Both pass the same `last`, so what one call remembers is seen
    // by the next call in the same test.
    std::vector<ControllerAction> drain() { return drain_controller_rings(rig.fake.app(), rig.controllers, rings, last); }
    void cycle() { controller_cycle(rig.fake.app(), rig.controllers, rings, last); }

    ControllerRig& rig;
    std::vector<std::unique_ptr<audio::MidiInputPort>> connections;
    ControllerRings rings;
    LastValues last;
};

// Swaps the whole map in under the lock, so a second call replaces the earlier bindings instead of
// adding to them.
void bind(ControllerRig& rig, std::vector<Binding> bindings) {
    auto lock = rig.controllers.lock();
    ControllerMap map;
    map.bindings = std::move(bindings);
    rig.controllers.core().map.replace(std::move(map));
}

// The returned vector is built before the lock is released, so the caller can compare it while
// holding nothing.
std::vector<Binding> bindings(ControllerRig& rig) {
    auto lock = rig.controllers.lock();
    return rig.controllers.core().map.current().bindings;
}

// Arms learning and gives the lock back on return, before the messages are sent and drained. The
// next message that qualifies is then taken as the control for this target.
void learn(ControllerRig& rig, Target target) {
    auto lock = rig.controllers.lock();
    rig.controllers.core().learn = std::move(target);
}

TEST(ControllerThread, LearningTakesAControlChangeOfAnyValueOrANoteOnAboveZero) {
    struct Case {
        const char* name;
        std::uint8_t status, data1, data2;
        bool learned;
        std::optional<Control> control;
    };
    // The low half of the status byte is the channel and the high half the kind of message: 0xB2
    // with data 7 is control change 7 on channel 2, hence CcControl{2, 7}, and 0x91 with data 36
    // is a note on for note 36 on channel 1.
    const Case cases[] = {
        {"a control change of 0", 0xB2, 7, 0, true, CcControl{2, 7}},
        {"a note on", 0x91, 36, 100, true, NoteControl{1, 36}},
        {"a note off", 0x81, 36, 100, false, {}},
        {"a note on of velocity 0", 0x91, 36, 0, false, {}},
        {"pitch bend", 0xE0, 0, 64, false, {}},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so the events, the map and the saved file come from this one
        // message.
        ControllerRig rig;
        Inputs inputs(rig);
        // The note is bound already: when it is not learned it is matched instead.
        bind(rig, {{NoteControl{1, 36}, PlayTarget{}}, {CcControl{2, 7}, MuteTarget{"t-1"}}});
        // Both bound controls can be learned away from their targets. For 0xB2 the mute binding
        // goes and the new one is added at the end, for 0x91 the play binding goes, so either way
        // two bindings remain.
        learn(rig, VolumeTarget{"t-1"});
        inputs.send("Pads", c.status, c.data1, c.data2);
        const std::vector<ControllerAction> batch = inputs.drain();
        const auto learned = rig.fake.events.named("controller-learned");
        ASSERT_EQ(learned.size(), c.learned ? 1u : 0u) << c.name;
        if (!c.learned) {
            EXPECT_EQ(bindings(rig).size(), 2u) << c.name;
            // The cases that learn nothing have no control to compare, so they must leave here,
            // before the optional is read below.
            continue;
        }
        EXPECT_TRUE(batch.empty()) << c.name << ": a learned message is not matched";
        EXPECT_TRUE(inputs.last.empty()) << c.name;
        const Binding binding{*c.control, VolumeTarget{"t-1"}};
        EXPECT_EQ(learned[0].payload, serialize_binding(binding)) << c.name;
        // The control left its old target and the new binding is the last.
        EXPECT_EQ(bindings(rig).back(), binding) << c.name;
        EXPECT_EQ(bindings(rig).size(), 2u) << c.name;
        // Only drain() has run, not a full cycle, so the learned map must already be on disk when
        // the drain returns.
        auto file = base::testing::read_file_bytes(rig.folder.path / "data" / "controllers.json");
        auto saved = parse_controller_map(std::string(file.begin(), file.end()));
        ASSERT_TRUE(saved) << c.name;
        EXPECT_EQ(saved->bindings, bindings(rig)) << c.name;
        // Taken after the last call of bindings(), which takes the same lock itself. One learned
        // message ends the learning.
        auto lock = rig.controllers.lock();
        EXPECT_FALSE(rig.controllers.core().learn) << c.name;
    }
}

// Volume on a-1 arrives as 10, 30 and 127 with a-2's 20 in between. The merged a-1 keeps the last
// value, 127/127 = 1.0, and the last place, so it stands after a-2 in the batch. Presses keep
// their number, since two play/stop presses are not the same as one.
TEST(ControllerThread, LevelsMergePerTargetAtTheirLastArrivalAndPressesNever) {
    ControllerRig rig;
    Inputs inputs(rig);
    bind(rig, {{CcControl{0, 1}, VolumeTarget{"a-1"}},
               {CcControl{0, 2}, VolumeTarget{"a-2"}},
               {CcControl{0, 3}, PlayStopTarget{}},
               {NoteControl{0, 3}, PlayStopTarget{}}});
    inputs.send("Faders", 0xB0, 1, 10);
    inputs.send("Faders", 0xB0, 2, 20);
    inputs.send("Faders", 0xB0, 1, 30);
    inputs.send("Pads", 0xB0, 3, 127);
    // Three messages reach play/stop but the batch has two presses: the control change falling to
    // 0 is the button's release.
    inputs.send("Pads", 0xB0, 3, 0);
    inputs.send("Pads", 0x90, 3, 127);
    inputs.send("Faders", 0xB0, 1, 127);
    // The first ring is drained first: the pads' messages come before the faders'.
    EXPECT_EQ(inputs.drain(), (std::vector<ControllerAction>{{PlayStopTarget{}, std::nullopt},
                                                             {PlayStopTarget{}, std::nullopt},
                                                             {VolumeTarget{"a-2"}, 20.0f / 127.0f},
                                                             {VolumeTarget{"a-1"}, 1.0f}}));
}

// The merge goes by target, not by control, so it must still find the level after a learn has
// changed which control moves that target.
TEST(ControllerThread, LevelsMergeAcrossControlsOfOneTargetAndAcrossALearn) {
    ControllerRig rig;
    Inputs inputs(rig);
    // Two controls on one target (a map written by hand), and a note on a level target.
    bind(rig, {{CcControl{0, 1}, VolumeTarget{"a-1"}},
               {CcControl{0, 2}, VolumeTarget{"a-1"}},
               {NoteControl{0, 60}, VolumeTarget{"a-2"}}});
    inputs.send("Pads", 0xB0, 1, 10);
    inputs.send("Pads", 0xB0, 2, 20);
    // 10 from controller 1 and 20 from controller 2 are both a-1's volume, so one action is left,
    // with the later value 20/127.
    EXPECT_EQ(inputs.drain(), (std::vector<ControllerAction>{{VolumeTarget{"a-1"}, 20.0f / 127.0f}}));

    // The note off is no learn and gives a-2 a level; the control change is learned for a-2 (the
    // note's binding goes), and its next move merges with the level from before the learn.
    learn(rig, VolumeTarget{"a-2"});
    inputs.send("Pads", 0x80, 60, 0);
    // This value of 5 is used up by the learn and appears in no action. Only the 100 sent from the
    // same control afterwards counts.
    inputs.send("Pads", 0xB0, 7, 5);
    inputs.send("Pads", 0xB0, 1, 30);
    inputs.send("Pads", 0xB0, 7, 100);
    // Note 60 lost its binding to the learn, so this gives nothing. Were it still bound, a-2 would
    // end at 127/127 instead of 100/127.
    inputs.send("Pads", 0x90, 60, 127);
    EXPECT_EQ(inputs.drain(), (std::vector<ControllerAction>{{VolumeTarget{"a-1"}, 30.0f / 127.0f},
                                                             {VolumeTarget{"a-2"}, 100.0f / 127.0f}}));
    EXPECT_EQ(bindings(rig).back(), (Binding{CcControl{0, 7}, VolumeTarget{"a-2"}}));
}

TEST(ControllerThread, LevelsStillMergeWhenTheDrainTakesTheLockAgain) {
    ControllerRig rig;
    Inputs inputs(rig);
    bind(rig, {{CcControl{0, 1}, VolumeTarget{"a-1"}}, {CcControl{0, 2}, VolumeTarget{"a-1"}},
               {CcControl{0, 3}, PlayTarget{}}, {CcControl{0, 4}, StopTarget{}}});
    // Both rings full: more messages than one hold of the lock takes. The press of the first
    // hold stays, and the level of the first merges into the second's.
    const std::uint64_t last = audio::kLiveMidiRingEntries - 1;
    for (std::uint64_t i = 0; i <= last; ++i) {
        // The press comes first on the pads, then levels for a-1. The remainder of 100 keeps the
        // data byte inside MIDI's range of 0 to 127.
        if (i == 0) inputs.send("Pads", 0xB0, 3, 127);
        else inputs.send("Pads", 0xB0, 1, static_cast<std::uint8_t>(i % 100));
        // The faders move a-1 through its other control, and their last message is the stop press.
        // That leaves Play, then a-1 at 127/127, then Stop.
        inputs.send("Faders", 0xB0, i == last ? 4 : 2, 127);
    }
    EXPECT_EQ(inputs.drain(), (std::vector<ControllerAction>{{PlayTarget{}, std::nullopt},
                                                             {VolumeTarget{"a-1"}, 1.0f},
                                                             {StopTarget{}, std::nullopt}}));
}

TEST(ControllerThread, EachCycleEmitsWhatItsBatchAsksFor) {
    struct Case {
        const char* name;
        std::vector<Binding> bindings;
        std::vector<std::array<std::uint8_t, 3>> messages;
        // Compared whole and in order, so an extra, missing or misplaced event fails the case.
        std::vector<RecordedEvent> events;
    };
    // In the third case the volumes 64 and 65 merge and the two applied actions give one event of
    // each name. In the last, 0xB1 is channel 1 while the binding is for channel 0, and 0xC0 is a
    // program change, which is not a control here.
    const Case cases[] = {
        {"only record and practice presses: no controller-moved",
         {{CcControl{0, 1}, RecordTarget{}}, {CcControl{0, 2}, LoopTarget{}}, {CcControl{0, 3}, RigBlockTarget{4}},
          {CcControl{0, 4}, SpeedDownTarget{}}},
         {{0xB0, 1, 127}, {0xB0, 2, 127}, {0xB0, 3, 127}, {0xB0, 4, 127}},
         {{"controller-record", "null"},
          {"controller-practice", R"({"action":"loop"})"},
          {"controller-practice", R"({"action":"rigBlock","block":4})"},
          {"controller-practice", R"({"action":"speedDown"})"}}},
        {"a failed action: controller-error, then controller-moved",
         {{CcControl{0, 1}, PanTarget{"t-1"}}},
         {{0xB0, 1, 64}},
         {{"controller-error", R"("Pan from a controller is for audio tracks.")"}, {"controller-moved", "null"}}},
        {"one controller-moved after applied actions",
         {{CcControl{0, 1}, VolumeTarget{"a-1"}}, {CcControl{0, 2}, MetronomeTarget{}}},
         {{0xB0, 1, 64}, {0xB0, 2, 127}, {0xB0, 1, 65}},
         {{"document-changed", ""}, {"controller-moved", "null"}}},
        {"nothing matched: nothing",
         {{CcControl{0, 1}, VolumeTarget{"a-1"}}},
         {{0xB1, 1, 64}, {0xC0, 1, 0}},
         {}},
    };
    for (const Case& c : cases) {
        ControllerRig rig;
        Inputs inputs(rig);
        bind(rig, c.bindings);
        for (const auto& m : c.messages) inputs.send("Pads", m[0], m[1], m[2]);
        inputs.cycle();
        // Works on a copy in which the payload of document-changed is blanked. Its presence and
        // its place among the others are still compared.
        std::vector<RecordedEvent> events = rig.fake.events.events();
        for (auto& e : events)
            if (e.name == "document-changed") e.payload.clear();
        EXPECT_EQ(events, c.events) << c.name;
    }
}

// Waits (at most 10 s) until the emitter holds an event of that name.
bool wait_for_event(ControllerRig& rig, std::string_view name) {
    // Looks before it sleeps, so an event already there returns at once. A timeout gives false,
    // which the callers turn into a failed assertion.
    for (int i = 0; i < 1000; ++i) {
        if (!rig.fake.events.named(name).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ControllerThread, TheThreadOfAPortDrivesTheEngineFromTheLayersOwnThread) {
    ControllerRig rig;
    // The binding is made before the port is opened, so the thread has it from its first message.
    ASSERT_TRUE(rig.call("controller_bind", R"({"target":{"type":"playStop"},"control":{"type":"cc","channel":0,"number":20}})").ok);
    ASSERT_TRUE(rig.call("controller_set_port", R"({"port":"Fad"})").ok);
    // Part of a name is enough: "Fad" opened Faders, and no other port was opened.
    EXPECT_EQ(rig.ports->lines(), (std::vector<std::string>{"open input Faders as Tunvale in"}));
    std::thread layer([&] {
        const std::uint8_t press[] = {0xB0, 20, 127};
        EXPECT_TRUE(rig.ports->deliver(press));
    });
    // Joining only shows that the message was delivered. The controller thread handles it in its
    // own time, hence the wait that follows.
    layer.join();
    ASSERT_TRUE(wait_for_event(rig, "controller-moved"));
    // controller-moved comes after the actions of its batch were applied, so the command is
    // already recorded here.
    EXPECT_EQ(rig.engine.take_command_names(), (std::vector<std::string>{"Play"}));

    // Learning through the running thread.
    ASSERT_TRUE(rig.call("controller_learn", R"({"target":{"type":"stop"}})").ok);
    std::thread again([&] {
        // 0xB3 is a control change on channel 3, and its value of 0 is enough to be learned, as it
        // is with the rings drained by hand.
        const std::uint8_t knob[] = {0xB3, 9, 0};
        EXPECT_TRUE(rig.ports->deliver(knob));
    });
    again.join();
    ASSERT_TRUE(wait_for_event(rig, "controller-learned"));
    EXPECT_EQ(rig.fake.events.named("controller-learned")[0].payload,
              R"({"control":{"type":"cc","channel":3,"number":9},"target":{"type":"stop"}})");
}

}  // namespace
}  // namespace ortle::desktop::controller_thread_test
