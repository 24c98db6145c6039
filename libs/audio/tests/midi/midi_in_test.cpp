/*
 * Follows live MIDI from a port's callback through a ring to the engine half of an input, and
 * recorded events back from the engine half to the desktop half. connect_midi_input returns both
 * halves together with the connection that keeps the port open. The fake ports hand bytes to the
 * callback as a device would, and the last test has mido make those bytes.
 */
#include "ortle/audio/midi/midi_in.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_counter.hpp"
#include "fake_midi_ports.hpp"
#include "file_bytes.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

using testing::FakeMidiPorts;
using testing::FakeMidiPortsSpec;

// Pops until the ring reports empty, so a second call returns only what arrived in between.
std::vector<LiveMidiMessage> drain(RingConsumer<LiveMidiMessage>& ring) {
    std::vector<LiveMidiMessage> out;
    while (auto m = ring.pop()) out.push_back(*m);
    return out;
}

TEST(MidiIn, ConnectsUnderItsNameAndHandsOutTwoHalves) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.inputs = {"Keys 1", "Pads"}});
    EXPECT_EQ(list_midi_inputs(ports), (std::vector<std::string>{"Keys 1", "Pads"}));
    auto input = connect_midi_input(ports, "", 1, 7);  // the empty name opens the first port
    ASSERT_TRUE(input) << input.error();
    EXPECT_EQ(ports.lines(), (std::vector<std::string>{"open input Keys 1 as Tunvale in"}));
    EXPECT_EQ(input->engine->thru, 1);
    EXPECT_EQ(input->engine->track, 7);
    // Both halves hold the same flags object, so a flag set through one is seen through the other;
    // separate copies with equal contents would fail here.
    EXPECT_EQ(input->engine->flags, input->desk.flags);
    // All four flags must start off; a fresh connection records and captures nothing until asked.
    EXPECT_FALSE(input->desk.flags->record || input->desk.flags->step_entry || input->desk.flags->capture ||
                 input->desk.flags->record_releases);
    EXPECT_EQ(input->engine->live.capacity(), kLiveMidiRingEntries);
    EXPECT_EQ(input->engine->recorded.capacity(), kRecordedMidiRingEntries);

    const std::uint8_t note_on[] = {0x90, 0x3C, 0x64};
    ASSERT_TRUE(ports.deliver(note_on));
    EXPECT_EQ(drain(input->engine->live), (std::vector<LiveMidiMessage>{{0x90, 0x3C, 0x64}}));

    // Recorded events travel from the engine half to the desktop half, oldest first.
    EXPECT_TRUE(collect_recorded_midi(input->desk.recorded).empty());
    // The NaN tick must come through the ring unchanged. It is checked with isnan below, since NaN
    // never equals itself.
    input->engine->recorded.push(RecordedMidiEvent{std::nan(""), 480.0, 60, 100, 0x90});
    input->engine->recorded.push(RecordedMidiEvent{240.0, 720.0, 60, 0, 0x80});
    const auto events = collect_recorded_midi(input->desk.recorded);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::isnan(events[0].song_tick));
    EXPECT_EQ(events[0].kind, 0x90);
    EXPECT_EQ(events[1].song_tick, 240.0);
    EXPECT_EQ(events[1].kind, 0x80);
    // Collecting takes the events out, so a second call finds nothing.
    EXPECT_TRUE(collect_recorded_midi(input->desk.recorded).empty());

    // Dropping the connection alone closes the port, though both halves in input are still alive;
    // a later delivery finds no open input and returns false.
    input->connection.reset();
    EXPECT_FALSE(ports.input_open());
    EXPECT_FALSE(ports.deliver(note_on));
}

TEST(MidiIn, MissingAndRefusedPortsSaySo) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.inputs = {"Keys 1", "Pads"}});
    auto missing = connect_midi_input(ports, "Drums", 0, 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "MIDI input \"Drums\" isn't connected. Available: Keys 1, Pads.");
    FakeMidiPorts none(FakeMidiPortsSpec{});
    auto nothing = connect_midi_input(none, "Keys", 0, 0);
    ASSERT_FALSE(nothing);
    // With no inputs at all the list in the message is simply empty.
    EXPECT_EQ(nothing.error(), "MIDI input \"Keys\" isn't connected. Available: .");
    FakeMidiPorts refusing(FakeMidiPortsSpec{.inputs = {"Keys 1"}, .refuse_open = "device busy"});
    // "Keys" finds the port "Keys 1", so the search succeeds and the error comes from opening. An
    // unmatched name would give the other message.
    auto refused = connect_midi_input(refusing, "Keys", 0, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not open \"Keys\": device busy");
    EXPECT_FALSE(refusing.input_open());
}

TEST(MidiIn, OnlyChannelMessagesReachTheRingAndAFullRingDrops) {
    // Two places only: the five rejected messages must not use any room, so the program change and
    // the pitch bend fill the ring and the note off after them is lost.
    auto ring = *SpscRing<LiveMidiMessage>::make(2);
    const std::vector<std::vector<std::uint8_t>> messages = {
        {0xF8},                    // clock
        {0x90},                    // too short
        {0x3C, 0x64, 0x00},        // no status
        {0xF2, 0x2C, 0x02},        // song position
        {0xF0, 0x7E, 0x01, 0xF7},  // system exclusive
        {0xC0, 0x05},              // program change
        {0xEF, 0x7F, 0x7F},        // pitch bend, channel 16
        {0x80, 0x3C, 0x40},        // no room left
    };
    base::testing::AllocationCounter counter;
    // The callback is called directly with the producer end, so the filter is tested without a
    // port.
    for (const auto& m : messages) midi_input_callback(ring.producer, m);
    EXPECT_EQ(counter.allocations(), 0u);
    // Statuses 0x80 to 0xEF are channel messages. A program change has one data byte, and the
    // third byte is filled with 0.
    EXPECT_EQ(drain(ring.consumer), (std::vector<LiveMidiMessage>{{0xC0, 0x05, 0x00}, {0xEF, 0x7F, 0x7F}}));
}

TEST(MidiIn, MidoMadeBytesGiveExactlyTheChannelMessages) {
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3-mido is not installed";
    base::testing::TempFolder folder("midi_in");
    const int status = testing::run_python_script(*python, folder.path, R"(
import mido
msgs = [
    mido.Message('note_on', channel=0, note=60, velocity=100),
    mido.Message('clock'),
    mido.Message('program_change', channel=5, program=10),
    mido.Message('sysex', data=[0x7E, 0x7F, 0x06, 0x01]),
    mido.Message('songpos', pos=300),
    mido.Message('active_sensing'),
    mido.Message('control_change', channel=15, control=64, value=127),
    mido.Message('aftertouch', channel=2, value=33),
    mido.Message('quarter_frame', frame_type=1, frame_value=2),
    mido.Message('pitchwheel', channel=1, pitch=-8192),
    mido.Message('note_off', channel=9, note=36, velocity=0),
    mido.Message('polytouch', channel=3, note=61, value=5),
]
with open('messages.bin', 'wb') as f:
    for m in msgs:
        b = m.bytes()
        f.write(bytes([len(b)]) + bytes(b))
)");
    ASSERT_EQ(status, 0);
    // Each message is stored as one length byte followed by its bytes, so the file can be split
    // again without knowing any MIDI.
    const std::vector<std::uint8_t> file = base::testing::read_file_bytes(folder.path / "messages.bin");

    FakeMidiPorts ports(FakeMidiPortsSpec{.inputs = {"Keys"}});
    auto input = connect_midi_input(ports, "Keys", 1, 0);
    ASSERT_TRUE(input);
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t length = file[at];
        // Checked before the span is made, so a file cut short fails the test instead of reading
        // past the end.
        ASSERT_LE(at + 1 + length, file.size());
        ASSERT_TRUE(ports.deliver(std::span<const std::uint8_t>(file.data() + at + 1, length)));
        at += 1 + length;
    }
    // Seven of the twelve messages: the clock, system exclusive, song position, active sensing and
    // quarter frame are left out. The low half of the status is the channel, so program change on
    // channel 5 is 0xC5. The lowest pitch bend, -8192, is sent as two zero bytes, unlike 0xD2,
    // whose last 0 only fills the place.
    EXPECT_EQ(drain(input->engine->live), (std::vector<LiveMidiMessage>{{0x90, 60, 100},
                                                                        {0xC5, 10, 0},
                                                                        {0xBF, 64, 127},
                                                                        {0xD2, 33, 0},
                                                                        {0xE1, 0, 0},
                                                                        {0x89, 36, 0},
                                                                        {0xA3, 61, 5}}));
}

}  // namespace
}  // namespace ortle::audio
