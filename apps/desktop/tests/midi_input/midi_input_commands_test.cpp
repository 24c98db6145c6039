// The MIDI keyboard input through its commands on a fake engine and fake ports: choosing the
// input and the live track, the live MIDI effects, step entry's thread and its chords, step
// writes as undo steps, and recordings into tab and into MIDI clips, with a failed stop that
// keeps the performance for the next one.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "controller_rig.hpp"
#include "midi_input/midi_input_commands.hpp"
#include "midi_input/midi_input_state.hpp"
#include "midi_input/step_entry.hpp"
#include "ortle/core/song/queries.hpp"
#include "ortle/json/read/text_reader.hpp"
#include "ortle/project/midi_fx/midi_effects.hpp"
#include "test_program.hpp"

namespace ortle::desktop::midi_input_commands_test {
namespace {

// A step note has no place in the song, so both its ticks are NaN. That is what tells it from a
// timed event in the same ring.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Both time fields get the same tick. 0x90 is the MIDI status for a note on and 0x80, below, for a
// note off, both on the first channel.
audio::RecordedMidiEvent on(double tick, std::uint8_t key, std::uint8_t velocity = 100) {
    return {tick, tick, key, velocity, 0x90};
}
audio::RecordedMidiEvent off(double tick, std::uint8_t key) { return {tick, tick, key, 0, 0x80}; }
audio::RecordedMidiEvent step_note(std::uint8_t key, std::uint8_t velocity = 100) {
    return {kNaN, kNaN, key, velocity, 0x90};
}

// Adds only the outer quotes of a JSON string. A sentence with quotes inside must come already
// escaped.
std::string quoted(std::string_view sentence) { return "\"" + std::string(sentence) + "\""; }

// The controller rig's document (tab tracks "t-1" guitar and "t-2" bass of 32 spaces, MIDI
// tracks "m-1" and "m-2") with the MIDI input commands on its dispatcher and its ports
// ("Pads", "Faders").
struct KeyboardRig {
    // The input state is looked up after the registration, which is what puts it among the app's
    // states. The pointer is borrowed from there.
    KeyboardRig() {
        register_midi_input_commands(rig.fake.app(), rig.commands, rig.ports);
        input = rig.fake.app().states().find<MidiInput>();
    }
    // Runs before the members are destroyed, so a step thread is stopped while the app and the
    // input it uses still exist.
    ~KeyboardRig() { input->stop_threads(); }

    Outcome call(std::string_view name, std::string_view args = "{}") { return rig.call(name, args); }

    // The engine half the last midi_input_set handed the engine; the test plays the engine.
    audio::MidiInputState& feed() {
        // Empties the engine's queue and keeps the input of the last such command; other commands
        // are dropped. With nothing new queued, the half taken earlier is returned again. Call it
        // only while an input is open, since a disconnect hands over none.
        for (audio::EngineCommand& c : rig.engine.take_commands())
            if (auto* set = std::get_if<audio::cmd::SetMidiInput>(&c.payload)) engine_half = std::move(set->input);
        EXPECT_TRUE(engine_half);
        return *engine_half;
    }
    void push(std::initializer_list<audio::RecordedMidiEvent> events) {
        // Goes through feed() so that the events land in the ring of the newest input, not in one
        // that has been replaced.
        audio::MidiInputState& f = feed();
        for (const audio::RecordedMidiEvent& e : events) EXPECT_TRUE(f.recorded.push(e));
    }

    // Track, space and string count from 0. On the guitar track string 5 is the highest: key 64 is
    // its open string, key 60 is fret 1 on string 4 and key 55 is string 3 open.
    core::NoteValue cell(std::size_t track, std::uint64_t space, std::uint64_t string) {
        return rig.with([&](OpenDocument& d) { return core::decode_cell(d.song().tracks[track].notes, space, string); });
    }
    std::uint8_t technique(std::size_t track, std::uint64_t space, std::uint64_t string) {
        return rig.with([&](OpenDocument& d) {
            // Each space takes kSpaceBytes bytes, with one technique byte for each string from
            // kTechniqueOffset on. 0 means no technique, and '(' marks a soft note.
            return d.song().tracks[track].notes[space * core::kSpaceBytes + core::kTechniqueOffset + string];
        });
    }
    std::size_t undo_steps() { return rig.with([](OpenDocument& d) { return d.undo_stack.size(); }); }

    testing::ControllerRig rig;
    MidiInput* input = nullptr;
    audio::Owned<audio::MidiInputState> engine_half;
};

json::Value parsed(const Outcome& o) {
    auto v = json::parse_text(o.json);
    EXPECT_TRUE(v) << o.json;
    // Text that doesn't parse has already failed the test; the default value lets the remaining
    // checks run.
    return v ? std::move(*v) : json::Value();
}

const json::Value& member(const json::Value& v, std::string_view key) {
    // Static, because a reference to it is returned. It is a string so that a missing key passes
    // neither as null nor as an object.
    static const json::Value absent(std::string("(absent)"));
    const json::Value* m = v.get(key);
    return m ? *m : absent;
}
std::uint64_t number(const json::Value& v, std::string_view key) {
    const std::uint64_t* n = member(v, key).as_u64();
    EXPECT_TRUE(n) << key;
    // The largest number is returned for a missing or wrong member, so that it can't pass for an
    // expected 0.
    return n ? *n : ~std::uint64_t{0};
}
std::string text(const json::Value& v, std::string_view key) {
    const std::string* t = member(v, key).as_string();
    EXPECT_TRUE(t) << key;
    return t ? *t : std::string();
}

core::NoteValue fret(std::uint8_t f) { return core::NoteValue(core::NoteValue::Fret{f}); }

template <class Pred>
bool eventually(Pred pred) {
    // Waits up to about 10 s in steps of 10 ms, then looks one last time. It returns as soon as
    // the condition holds, so the long limit only costs time when a test fails.
    for (int i = 0; i < 1000; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

TEST(MidiInputCommands, ChoosesThePortAndTheLiveTrack) {
    KeyboardRig k;
    EXPECT_EQ(k.call("midi_inputs"), (Outcome{true, R"(["Pads","Faders"])"}));
    EXPECT_EQ(k.call("midi_outputs"), (Outcome{true, "[]"}));
    EXPECT_EQ(k.call("midi_input_state"), (Outcome{true, R"({"port":null,"track":null,"recording":false,"step":false})"}));

    // A part of a port's name opens that port and is reported as given.
    EXPECT_EQ(k.call("midi_input_set", R"({"port":"Fad","track":1})"),
              (Outcome{true, R"({"port":"Fad","track":1,"recording":false,"step":false})"}));
    EXPECT_EQ(k.rig.ports->open_inputs(), 1u);
    // thru tells the engine to play the input on the live track; track is that track's index.
    EXPECT_EQ(k.feed().thru, 1);
    EXPECT_EQ(k.feed().track, 1);
    EXPECT_EQ(k.rig.fake.audio.core.lock()->live_input_track, 1);
    EXPECT_EQ(k.call("midi_input_state").json, R"({"port":"Fad","track":1,"recording":false,"step":false})");

    // Without a track the engine plays nothing of it.
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads"})").ok);
    EXPECT_EQ(k.feed().thru, 0);
    EXPECT_EQ(k.rig.fake.audio.core.lock()->live_input_track, std::nullopt);
    EXPECT_EQ(k.rig.ports->open_inputs(), 1u) << "the old input was closed";

    // A port that is not there lists the ports, and no input stays open.
    EXPECT_EQ(k.call("midi_input_set", R"({"port":"Drums","track":0})"),
              (Outcome{false, quoted("MIDI input \\\"Drums\\\" isn't connected. Available: Pads, Faders.")}));
    // "Pads" was open before this call, so a failed choice also closes the input that worked.
    EXPECT_EQ(k.rig.ports->open_inputs(), 0u);
    EXPECT_EQ(k.call("midi_input_state").json, R"({"port":null,"track":null,"recording":false,"step":false})");
    EXPECT_EQ(k.rig.fake.audio.core.lock()->live_input_track, std::nullopt);

    // Port null disconnects whatever the track.
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    // The reply shows track null although 3 was asked for.
    EXPECT_EQ(k.call("midi_input_set", R"({"port":null,"track":3})"),
              (Outcome{true, R"({"port":null,"track":null,"recording":false,"step":false})"}));
    EXPECT_EQ(k.rig.ports->open_inputs(), 0u);
    // Each such command overwrites the flag, so the last one decides. The queue is read directly
    // because feed() expects an input to be there.
    bool removed = false;
    for (audio::EngineCommand& c : k.rig.engine.take_commands())
        if (auto* set = std::get_if<audio::cmd::SetMidiInput>(&c.payload)) removed = !set->input;
    EXPECT_TRUE(removed) << "the engine lets go of its input";

    // 70000 is above 65535, the largest 16-bit value.
    EXPECT_FALSE(k.call("midi_input_set", R"({"port":"Pads","track":70000})").ok) << "a track is a 16-bit index";
}

TEST(MidiInputCommands, AMidiLiveTrackInstallsItsMidiEffects) {
    KeyboardRig k;
    k.rig.with([](OpenDocument& d) {
        // The effect sits on the second MIDI track only. Live track numbers count the tab tracks
        // first, so that track is 2 + 1 = 3.
        d.project.arrangement.midi_tracks[1].midi_effects = {
            project::MidiEffect{"mfx-1", std::string(project::midi_chord), {{"shift1", 4.0f}}, false}};
    });
    const auto live = [&] { return k.rig.fake.audio.core.lock()->live_midi_effects; };
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":3})").ok);  // m-2, after the two tab tracks
    ASSERT_TRUE(live());
    EXPECT_EQ(live()->size(), 1u);
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    EXPECT_FALSE(live()) << "a tab track has none";
    // Installs the effects again, so that the next choice has something to clear.
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":3})").ok);
    // There are four tracks, 0 to 3. Choosing 9 still succeeds; it just has no effects to install.
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":9})").ok);
    EXPECT_FALSE(live()) << "past the MIDI tracks";
}

TEST(MidiInputCommands, TheSystemLayerWithoutASequencerListsNothing) {
    // With a sequencer the lists would depend on the devices of the machine, so only a machine
    // without one can expect them empty.
    if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this machine has an ALSA sequencer";
    testing::TestProgram t;
    EXPECT_EQ(t.call("midi_inputs"), (Outcome{true, "[]"}));
    EXPECT_EQ(t.call("midi_outputs"), (Outcome{true, "[]"}));
}

TEST(MidiStepEntry, StepModeAndItsThread) {
    KeyboardRig k;
    // Step entry belongs to an open input, so it is refused before one is chosen.
    EXPECT_EQ(k.call("midi_step_mode", R"({"on":true})"), (Outcome{false, quoted(kChooseMidiInputFirst)}));
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    EXPECT_EQ(k.call("midi_step_mode", R"({"on":true})").json, R"({"port":"Pads","track":0,"recording":false,"step":true})");

    // Step notes pushed together arrive as one chord, sorted, a key again with its first velocity.
    k.push({step_note(67, 70), step_note(60, 90), step_note(67, 20), on(480, 50)});
    // The thread reads the ring in its own time, so the test has to wait for the event. Key 50 was
    // pushed with a tick, so it stays out of the chord, and 67 keeps velocity 70, not 20.
    ASSERT_TRUE(eventually([&] { return !k.rig.fake.events.named("midi-step").empty(); }));
    EXPECT_EQ(k.rig.fake.events.named("midi-step").at(0).payload, R"({"keys":[60,67],"velocities":[90,70]})");

    // A new input starts with step entry off; the thread ends at its next tick.
    EXPECT_EQ(k.call("midi_input_set", R"({"port":"Pads","track":0})").json,
              R"({"port":"Pads","track":0,"recording":false,"step":false})");
    // The marker is shared with the step thread, so it is read under the input's lock. Waiting for
    // it to clear makes sure that the switch-on below has to start a new thread.
    EXPECT_TRUE(eventually([&] {
        auto lock = k.input->lock();
        return !k.input->core().step_thread_running;
    }));
    // Switched on again, a new thread starts.
    ASSERT_TRUE(k.call("midi_step_mode", R"({"on":true})").ok);
    {
        auto lock = k.input->lock();
        // No waiting here: the marker is already set when the command returns.
        EXPECT_TRUE(k.input->core().step_thread_running);
    }
    EXPECT_EQ(k.call("midi_step_mode", R"({"on":false})").json, R"({"port":"Pads","track":0,"recording":false,"step":false})");
    EXPECT_TRUE(eventually([&] {
        auto lock = k.input->lock();
        return !k.input->core().step_thread_running;
    }));
}

TEST(MidiStepEntry, TicksGatherChordsOf60Ms) {
    KeyboardRig k;
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    audio::MidiInputState& feed = k.feed();
    // Setting the flag directly skips the command that starts the thread, so nothing else empties
    // the ring and the times are the test's own.
    feed.flags->step_entry.store(true);  // without the thread: the test ticks
    const auto ms = [](std::int64_t n) { return n * 1'000'000; };
    // Holds the keys gathered so far from one tick to the next, so the same one goes into every
    // call.
    PendingChord chord;
    (void)feed.recorded.push(step_note(64, 90));
    (void)feed.recorded.push(step_note(60, 80));
    // The first two keys open the chord at 1000 ms, so it is due at 1060 ms.
    EXPECT_FALSE(step_tick(*k.input, chord, ms(1000)).chord);
    (void)feed.recorded.push(step_note(64, 30));
    (void)feed.recorded.push(step_note(67, 100));
    // 55 ms after the first key: the chord takes 67 in and stays open.
    EXPECT_FALSE(step_tick(*k.input, chord, ms(1055)).chord);
    // Counted from the first key, not the last: 67 came in only 5 ms ago, and the chord is sent
    // all the same.
    const StepTick sent = step_tick(*k.input, chord, ms(1060));
    ASSERT_TRUE(sent.chord);
    // Each velocity stays with its key through the sorting, and 64 keeps its first velocity, 90,
    // not 30.
    EXPECT_EQ(*sent.chord, (StepChord{{60, 64, 67}, {80, 90, 100}}));

    // A key 70 ms after the first goes into the next chord.
    (void)feed.recorded.push(step_note(72, 64));
    // Opens a new chord at 1070 ms, so 1125 is still too early and 1130 sends it.
    EXPECT_FALSE(step_tick(*k.input, chord, ms(1070)).chord);
    EXPECT_FALSE(step_tick(*k.input, chord, ms(1125)).chord);
    EXPECT_EQ(step_tick(*k.input, chord, ms(1130)).chord, (StepChord{{72}, {64}}));

    // Timed events are kept for a running recording only.
    (void)feed.recorded.push(on(240, 60));
    (void)step_tick(*k.input, chord, ms(1200));
    // The event for key 60 was read while this flag was off, so it is dropped for good. Only key
    // 62, pushed after the switch, is kept.
    feed.flags->record.store(true);
    (void)feed.recorded.push(on(480, 62));
    (void)step_tick(*k.input, chord, ms(1205));
    {
        auto lock = k.input->lock();
        ASSERT_EQ(k.input->core().selection->recorded.size(), 1u);
        EXPECT_EQ(k.input->core().selection->recorded[0].data1, 62);
    }

    feed.flags->step_entry.store(false);
    {
        auto lock = k.input->lock();
        // No thread runs in this test, so the marker is set by hand to see the last tick clear it.
        k.input->core().step_thread_running = true;
    }
    EXPECT_TRUE(step_tick(*k.input, chord, ms(1210)).end);
    // Declared after the rig, so this lock is released before the rig's destructor stops the
    // threads.
    auto lock = k.input->lock();
    EXPECT_FALSE(k.input->core().step_thread_running) << "the marker is cleared under the lock";
}

TEST(MidiStepEntry, WritesAChordAsOneUndoStep) {
    KeyboardRig k;
    const std::size_t before = k.undo_steps();
    // Two keys but one velocity: a key without a velocity of its own gets 100. The next cursor is
    // the space plus the step, 3 + 4 = 7.
    const Outcome written = k.call(
        "midi_step_write", R"({"track":0,"space":3,"keys":[60,64],"velocities":[40],"step":4,"remap":null})");
    ASSERT_TRUE(written.ok) << written.json;
    const json::Value reply = parsed(written);
    EXPECT_EQ(number(reply, "next"), 7u);
    EXPECT_EQ(number(reply, "skipped"), 0u);
    EXPECT_TRUE(member(reply, "update").is_object());
    // Key 64 is the open string 5, and key 60 is fret 1 on string 4.
    EXPECT_EQ(k.cell(0, 3, 5), fret(0));
    EXPECT_EQ(k.cell(0, 3, 4), fret(1));
    EXPECT_EQ(k.technique(0, 3, 4), '(') << "60 came with velocity 40";
    EXPECT_EQ(k.technique(0, 3, 5), 0) << "64 with the default 100";
    EXPECT_EQ(k.undo_steps(), before + 1);

    // The same space again: the clear op replaces the chord; one more step, never merged.
    ASSERT_TRUE(k.call("midi_step_write", R"({"track":0,"space":3,"keys":[30,55],"step":1})").ok);
    // Key 64 is not in the new chord, so its cell must be empty again. Key 55 takes string 3 open.
    EXPECT_EQ(k.cell(0, 3, 5), core::NoteValue());
    EXPECT_EQ(k.cell(0, 3, 3), fret(0));
    EXPECT_EQ(k.undo_steps(), before + 2);
    // Key 30 is too low for this guitar. The write still succeeds and counts it as skipped.
    EXPECT_EQ(number(parsed(k.call("midi_step_write", R"({"track":0,"space":3,"keys":[30],"step":1})")), "skipped"), 1u);

    // Past the end: bars are added in the same step.
    const Outcome end = k.call("midi_step_write", R"({"track":0,"space":31,"keys":[64],"step":17})");
    ASSERT_TRUE(end.ok);
    // The next cursor is 31 + 17 = 48. That space has to exist too, so 48 spaces would not be
    // enough and the track grows from 32 to 64.
    EXPECT_EQ(number(parsed(end), "next"), 48u);
    EXPECT_EQ(k.rig.with([](OpenDocument& d) { return d.song().tracks[0].space_count; }), 64u);

    // Only makes the call; the refusal itself is checked on each line below.
    const auto refused = [&](std::string_view args) { return k.call("midi_step_write", args); };
    EXPECT_EQ(refused(R"({"track":0,"space":0,"keys":[],"step":1})"), (Outcome{false, quoted("No notes to write.")}));
    // Index 2 is a MIDI track in the live numbering, but step writes go to tab tracks only. The
    // message counts from 1, so index 2 is called track 3.
    EXPECT_EQ(refused(R"({"track":2,"space":0,"keys":[64],"step":1})"), (Outcome{false, quoted("No track 3.")}));
    // The track has 64 spaces by now, so 64 is the first one past the end.
    EXPECT_EQ(refused(R"({"track":0,"space":64,"keys":[64],"step":1})"),
              (Outcome{false, quoted("The cursor is past the end of the song.")}));
    EXPECT_FALSE(refused(R"({"track":0,"space":0,"keys":[64],"step":1,"remap":{"x":1}})").ok);
}

TEST(MidiRecording, IntoTheLiveTabTrack) {
    KeyboardRig k;
    EXPECT_EQ(k.call("midi_record_start", R"({"midiTrack":null})"), (Outcome{false, quoted(kChooseMidiInputFirst)}));
    EXPECT_EQ(k.call("midi_record_stop", "{}"), (Outcome{false, quoted("No MIDI input is open.")}));
    // A port without a track is enough to have an input, so the refusal that follows is about the
    // missing track.
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads"})").ok);
    EXPECT_EQ(k.call("midi_record_start", "{}"), (Outcome{false, quoted("Choose the track to record into.")}));
    EXPECT_EQ(k.call("midi_record_start", R"({"midiTrack":"m-9"})"), (Outcome{false, quoted("No MIDI track m-9.")}));

    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    k.push({on(100, 40)});  // before the start: emptied
    EXPECT_EQ(k.call("midi_record_start", R"({"midiTrack":null})"), (Outcome{true, "null"}));
    EXPECT_EQ(k.call("midi_input_state").json, R"({"port":"Pads","track":0,"recording":true,"step":false})");
    // Tab notes are written without their releases, so the engine isn't asked to record them.
    EXPECT_FALSE(k.feed().flags->record_releases.load());
    // A space is 240 ticks, so ticks 250 and 500 fall into spaces 1 and 2. The step note has no
    // tick and is no part of the recording; velocity 30 gives the soft mark.
    k.push({on(250, 64), step_note(50), on(500, 60, 30), off(600, 64)});
    // Taken while the recording runs: the song changes only at the stop, as one step.
    const std::size_t before = k.undo_steps();
    const Outcome stopped = k.call("midi_record_stop", R"({"grid":1,"remap":null,"overdub":false,"quantize":null})");
    ASSERT_TRUE(stopped.ok) << stopped.json;
    const json::Value reply = parsed(stopped);
    EXPECT_EQ(number(reply, "notes"), 2u) << "the soft mark is no note";
    EXPECT_EQ(number(reply, "skipped"), 0u);
    EXPECT_TRUE(member(reply, "clip").is_null());
    EXPECT_EQ(k.cell(0, 1, 5), fret(0));
    EXPECT_EQ(k.cell(0, 2, 4), fret(1));
    EXPECT_EQ(k.technique(0, 2, 4), '(');
    // Key 40 at tick 100 would have been string 0 open in space 0, so an empty cell there proves
    // that the start emptied the ring.
    EXPECT_EQ(k.cell(0, 0, 0), core::NoteValue()) << "the note before the start";
    EXPECT_EQ(k.undo_steps(), before + 1);
    EXPECT_FALSE(k.feed().flags->record.load());

    // A second stop finds nothing and changes nothing.
    const json::Value again = parsed(k.call("midi_record_stop", "{}"));
    EXPECT_EQ(number(again, "notes"), 0u);
    EXPECT_EQ(number(again, "skipped"), 0u);
    EXPECT_TRUE(member(again, "update").is_object());
    // A stop without notes adds no undo step, though its reply still has an update.
    EXPECT_EQ(k.undo_steps(), before + 1);
}

TEST(MidiRecording, IntoAMidiClip) {
    KeyboardRig k;
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":2})").ok);  // m-1 plays the keyboard
    ASSERT_TRUE(k.call("midi_record_start", R"({"midiTrack":"m-1"})").ok);
    // A clip can't be made from nothing, so this stop is an error, unlike an empty stop into tab.
    EXPECT_EQ(k.call("midi_record_stop", "{}"), (Outcome{false, quoted("Nothing was played while recording.")}));

    ASSERT_TRUE(k.call("midi_record_start", R"({"midiTrack":"m-1"})").ok);
    // A clip stores note lengths, so here the releases are needed.
    EXPECT_TRUE(k.feed().flags->record_releases.load());
    // In spaces: a note from 17.42 to 19, controller 7 with value 99 at 18, and a note at 20 whose
    // key is above 127.
    k.push({on(17 * 240 + 100, 64, 90), {18 * 240, 18 * 240, 7, 99, 0xB0}, off(19 * 240, 64), on(20 * 240, 200)});
    const std::size_t before = k.undo_steps();
    const Outcome stopped = k.call("midi_record_stop", R"({"grid":1,"overdub":false,"quantize":1})");
    ASSERT_TRUE(stopped.ok) << stopped.json;
    const json::Value reply = parsed(stopped);
    EXPECT_EQ(text(reply, "clip"), "mc-1");
    EXPECT_EQ(number(reply, "notes"), 1u);
    EXPECT_EQ(number(reply, "skipped"), 1u) << "key 200 is no MIDI key";
    EXPECT_EQ(k.undo_steps(), before + 1);
    const project::MidiClip clip = k.rig.with([](OpenDocument& d) { return d.project.arrangement.midi_tracks[0].clips.at(0); });
    EXPECT_EQ(clip.id, "mc-1");
    // The clip doesn't start at the first note but at space 16, before it, and what it holds is
    // counted from there: the note at 17 - 16 = 1 and the controller at 18 - 16 = 2.
    EXPECT_EQ(clip.start, 16);
    EXPECT_EQ(clip.length, 16);
    ASSERT_EQ(clip.notes.size(), 1u);
    EXPECT_EQ(clip.notes[0].at, 1) << "17.42 quantised to 17";
    // Only the start is quantised. The length stays as played, 19 - 17.42, which is 2 less 100/240
    // of a space.
    EXPECT_NEAR(clip.notes[0].length, 2 - 100.0 / 240, 1e-9);
    EXPECT_EQ(clip.notes[0].key, 64);
    EXPECT_EQ(clip.cc, (std::vector<project::MidiCc>{{2, 7, 99}}));

    // The target went with the success: a second stop records into the live track, a MIDI track.
    EXPECT_EQ(k.call("midi_record_stop", "{}"), (Outcome{false, quoted("No track 3.")}));
}

TEST(MidiRecording, AFailedStopKeepsThePerformance) {
    KeyboardRig k;
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    ASSERT_TRUE(k.call("midi_record_start", R"({"midiTrack":"m-1"})").ok);
    k.push({on(240, 60), off(480, 60)});
    // The MIDI track goes while the recording runs.
    project::MidiTrack gone = k.rig.with([](OpenDocument& d) {
        // A copy, so that the same track, with its id, can be put back later.
        project::MidiTrack t = d.project.arrangement.midi_tracks[0];
        d.project.arrangement.midi_tracks.erase(d.project.arrangement.midi_tracks.begin());
        return t;
    });
    EXPECT_EQ(k.call("midi_record_stop", "{}"), (Outcome{false, quoted("No MIDI track m-1.")}));
    k.push({on(960, 62)});  // after the stop: nothing records
    // Goes back at the end, behind m-2. The recording's target is an id, so the retry finds it at
    // its new place.
    k.rig.with([&](OpenDocument& d) { d.project.arrangement.midi_tracks.push_back(gone); });

    const Outcome retried = k.call("midi_record_stop", "{}");
    ASSERT_TRUE(retried.ok) << retried.json;
    EXPECT_EQ(text(parsed(retried), "clip"), "mc-1");
    const project::MidiClip clip = k.rig.with([](OpenDocument& d) { return d.project.arrangement.midi_tracks.back().clips.at(0); });
    // The first stop had already taken key 60 out of the ring, so it must have been kept
    // elsewhere. Key 62 was still in the ring and is read by this second stop.
    ASSERT_EQ(clip.notes.size(), 2u) << "the kept note, and what came into the ring since";
    EXPECT_EQ(clip.notes[0].key, 60);
    // 240 ticks are one space and the release came at 480, so both the start and the length are 1.
    EXPECT_EQ(clip.notes[0].at, 1);
    EXPECT_EQ(clip.notes[0].length, 1);

    // Into tab: a stop while no song is open keeps the notes for the stop after it.
    ASSERT_TRUE(k.call("midi_record_start", "{}").ok);
    k.push({on(240, 64)});
    std::optional<OpenDocument> away;
    {
        auto guard = k.rig.docs.lock();
        away = std::move(*guard);
        // Moving out of an optional leaves it holding a moved-from document, so only the reset
        // makes it count as no open song.
        guard->reset();
    }
    // The document lock was released with the block above, so the command can take it and find no
    // song.
    EXPECT_EQ(k.call("midi_record_stop", "{}"), (Outcome{false, quoted("No song is open.")}));
    {
        auto guard = k.rig.docs.lock();
        *guard = std::move(away);
    }
    const Outcome into_tab = k.call("midi_record_stop", "{}");
    ASSERT_TRUE(into_tab.ok) << into_tab.json;
    EXPECT_EQ(number(parsed(into_tab), "notes"), 1u);
    // Tick 240 is space 1, and key 64 is string 5 open, just as if the first stop had worked.
    EXPECT_EQ(k.cell(0, 1, 5), fret(0));

    // A new input forgets a failed take.
    EXPECT_FALSE(k.call("midi_record_start", R"({"midiTrack":"m-9"})").ok);
    // This take aims at m-2. Both MIDI tracks are removed below, so its stop must fail and leave a
    // kept note and a target behind.
    ASSERT_TRUE(k.call("midi_record_start", R"({"midiTrack":"m-2"})").ok);
    k.push({on(240, 60)});
    k.rig.with([](OpenDocument& d) { d.project.arrangement.midi_tracks.pop_back(); });  // m-1 at the end goes
    k.rig.with([](OpenDocument& d) { d.project.arrangement.midi_tracks.erase(d.project.arrangement.midi_tracks.begin()); });
    EXPECT_FALSE(k.call("midi_record_stop", "{}").ok);
    // The same port and track as before: choosing an input again is enough to drop the kept note
    // and the target.
    ASSERT_TRUE(k.call("midi_input_set", R"({"port":"Pads","track":0})").ok);
    const json::Value fresh = parsed(k.call("midi_record_stop", "{}"));
    EXPECT_TRUE(member(fresh, "clip").is_null()) << "no target any more: into the live tab track, with nothing";
    // A kept note would be counted here, so 0 shows that the failed take is gone.
    EXPECT_EQ(number(fresh, "notes"), 0u);
}

}  // namespace
}  // namespace ortle::desktop::midi_input_commands_test
