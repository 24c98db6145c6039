/*
 * Checks the bytes a MIDI output source puts on a port, from choosing the port by name to what is
 * sent when the source is dropped. Most tests play a few messages into FakeMidiPorts and compare
 * the lines it recorded. Full comparisons wait until the source has left its scope, because the
 * closing notes-off, the reset and the close come from its destruction. play_examples feeds one
 * fixed performance to two tests, one comparing hex text and one letting mido parse the bytes. The
 * last two tests use the machine's own sequencer and split on whether /dev/snd/seq exists.
 */
#include "ortle/audio/midi/midi_out.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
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

// An exact name wins even when an earlier name contains the wanted text: "Loop" picks index 1 from
// "Loop 2", "Loop". Matching is case-sensitive, so "loop" fails. An empty wanted name is part of
// any name and takes the first port, but with no ports it fails like the rest.
TEST(MidiPortChoice, ExactNameThenSubstringThenTheList) {
    const std::vector<std::string> two = {"USB MIDI 1", "Loop"};
    struct Case {
        std::vector<std::string> names;
        std::string wanted;
        std::string what;
        std::string expected;  // "#index" or the sentence
    };
    const std::vector<Case> cases = {
        {two, "Loop", "MIDI port", "#1"},
        {two, "MIDI", "MIDI port", "#0"},
        {two, "", "MIDI port", "#0"},
        {{"Loop 2", "Loop"}, "Loop", "MIDI port", "#1"},
        {two, "loop", "MIDI port", "MIDI port \"loop\" isn't connected. Available: USB MIDI 1, Loop."},
        {two, "Synth", "MIDI port", "MIDI port \"Synth\" isn't connected. Available: USB MIDI 1, Loop."},
        {{}, "Synth", "MIDI port", "MIDI port \"Synth\" isn't connected. Available: ."},
        {{}, "", "MIDI input", "MIDI input \"\" isn't connected. Available: ."},
        {two, "Keys", "MIDI input", "MIDI input \"Keys\" isn't connected. Available: USB MIDI 1, Loop."},
    };
    for (const Case& c : cases) {
        const auto chosen = choose_midi_port(c.names, c.wanted, c.what);
        EXPECT_EQ(chosen ? "#" + std::to_string(*chosen) : chosen.error(), c.expected) << c.wanted;
    }
    EXPECT_EQ(midi_open_error("Loop", "port busy"), "Could not open \"Loop\": port busy");
}

// The index that the name lookup finds refers to the order of this list, so the listing must keep
// the order of the ports.
TEST(MidiOut, OpensUnderItsConnectionNameOrSaysWhyNot) {
    auto ports = std::make_shared<FakeMidiPorts>(FakeMidiPortsSpec{.outputs = {"USB MIDI 1", "Loop"}});
    EXPECT_EQ(list_midi_outputs(*ports), (std::vector<std::string>{"USB MIDI 1", "Loop"}));
    {
        auto source = open_midi_out_port(*ports, "Loop", std::nullopt);
        ASSERT_TRUE(source) << source.error();
        EXPECT_EQ(ports->lines(), (std::vector<std::string>{"open Loop as Tunvale track"}));
    }
    // A source that never played sends nothing when dropped.
    EXPECT_EQ(ports->lines(), (std::vector<std::string>{"open Loop as Tunvale track", "reset", "close"}));

    auto missing = open_midi_out_port(*ports, "Synth", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "MIDI port \"Synth\" isn't connected. Available: USB MIDI 1, Loop.");

    // "Lo" finds "Loop" by substring, yet the error quotes the text that was asked for, not the
    // name of the port found. A refused open leaves no line behind, so there is no reset or close
    // without an open.
    FakeMidiPorts refusing(FakeMidiPortsSpec{.outputs = {"Loop"}, .refuse_open = "the port is busy"});
    auto refused = open_midi_out_port(refusing, "Lo", std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not open \"Lo\": the port is busy");
    EXPECT_TRUE(refusing.lines().empty());
}

// Plays the Part's examples on fresh sources and gives back what reached the port.
std::vector<std::string> play_examples(FakeMidiPorts& ports) {
    {
        // Forcing channel 3 moves the note from channel 0 to 3 (status 93), while channel 9 stays
        // where it is (status 99 and B9). The controller value 200 is C8 in hex; without its top
        // bit it becomes 48, which is 72.
        auto forced = open_midi_out_port(ports, "Loop", std::uint8_t{3});
        EXPECT_TRUE(forced);
        (*forced)->note(0, 60, 100, 0);
        (*forced)->note(9, 36, 90, 0);
        (*forced)->handle_midi(9, 0xB0, 7, 200);  // data bytes are cut to 7 bits
    }
    {
        // Two-byte messages leave out the second data byte, so the 99 given with the program
        // change must not reach the port. The explicit all_notes_off(false) sends controller 123
        // alone on the used channels and leaves them marked as used, so the drop goes over the
        // same four again.
        auto plain = open_midi_out_port(ports, "Loop", std::nullopt);
        EXPECT_TRUE(plain);
        (*plain)->handle_midi(5, 0xC0, 10, 99);  // program change: two bytes
        (*plain)->handle_midi(2, 0xD0, 64, 0);   // channel pressure: two bytes
        (*plain)->handle_midi(0, 0xE0, 0, 64);   // pitch bend: three
        (*plain)->note(9, 38, 0, 0);
        (*plain)->all_notes_off(false);  // used: 0, 2, 5, 9
    }
    return ports.lines();
}

TEST(MidiOut, ForcedChannelsTwoByteMessagesAndTheDropSequence) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    const std::vector<std::string> expected = {
        "open Loop as Tunvale track",
        "send 93 3C 64", "send 99 24 5A", "send B9 07 48",
        "send B3 7B 00", "send B3 78 00", "send B9 7B 00", "send B9 78 00",  // the drop
        "reset", "close",
        "open Loop as Tunvale track",
        "send C5 0A", "send D2 40", "send E0 00 40", "send 99 26 00",
        "send B0 7B 00", "send B2 7B 00", "send B5 7B 00", "send B9 7B 00",
        "send B0 7B 00", "send B0 78 00", "send B2 7B 00", "send B2 78 00",  // the drop, used flags kept
        "send B5 7B 00", "send B5 78 00", "send B9 7B 00", "send B9 78 00",
        "reset", "close",
    };
    EXPECT_EQ(play_examples(ports), expected);
}

// The drop goes through the used channels in ascending order and finishes one, controller 123 (7B)
// and then 120 (78), before it starts the next.
TEST(MidiOut, DroppingAfterChannelsZeroAndNineSendsTheNotesOffInOrder) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    {
        auto source = open_midi_out_port(ports, "Loop", std::nullopt);
        ASSERT_TRUE(source);
        (*source)->note(0, 60, 100, 0);
        (*source)->note(9, 36, 100, 0);
    }
    EXPECT_EQ(ports.lines(), (std::vector<std::string>{"open Loop as Tunvale track", "send 90 3C 64", "send 99 24 64",
                                                       "send B0 7B 00", "send B0 78 00", "send B9 7B 00",
                                                       "send B9 78 00", "reset", "close"}));
}

// An independent parser confirms that the stream splits into the intended messages; a stray or
// absent data byte would shift what follows. The pitch bend bytes 00 40 make 64 * 128 = 8192, the
// centre, which mido reports as pitch 0.
TEST(MidiOut, MidoReadsTheBytesAsTheMessagesMeant) {
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3-mido is not installed";
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    play_examples(ports);
    base::testing::TempFolder folder("midi_out");
    // The bytes of both sources go into one file, so the parser reads the two performances as a
    // single stream.
    ASSERT_TRUE(base::testing::write_file_bytes(folder.path / "sent.bin", ports.sent_bytes()));
    const int status = testing::run_python_script(*python, folder.path, R"(
import mido
parser = mido.Parser()
parser.feed(open('sent.bin', 'rb').read())
got = [str(m) for m in parser]
want = [
    'note_on channel=3 note=60 velocity=100 time=0',
    'note_on channel=9 note=36 velocity=90 time=0',
    'control_change channel=9 control=7 value=72 time=0',
    'control_change channel=3 control=123 value=0 time=0',
    'control_change channel=3 control=120 value=0 time=0',
    'control_change channel=9 control=123 value=0 time=0',
    'control_change channel=9 control=120 value=0 time=0',
    'program_change channel=5 program=10 time=0',
    'aftertouch channel=2 value=64 time=0',
    'pitchwheel channel=0 pitch=0 time=0',
    'note_on channel=9 note=38 velocity=0 time=0',
] + ['control_change channel=%d control=123 value=0 time=0' % c for c in (0, 2, 5, 9)] + sum(
    (['control_change channel=%d control=123 value=0 time=0' % c,
      'control_change channel=%d control=120 value=0 time=0' % c] for c in (0, 2, 5, 9)), [])
if got != want:
    print('\n'.join(got))
    sys.exit(1)
)");
    EXPECT_EQ(status, 0);
}

// Sixteen channels are in use, so all_notes_off(true) and the drop each send two messages on 16
// channels, 32 lines apiece. With the open, the 3000 messages, the reset and the close that makes
// 3067 lines.
TEST(MidiOut, QueueingAllocatesNothingAndEveryMessageArrivesInOrder) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    {
        auto source = open_midi_out_port(ports, "Loop", std::nullopt);
        ASSERT_TRUE(source);
        MidiOutSource& s = **source;
        // The buffers start at 1.0 so that the zeros checked below prove render overwrites them
        // rather than adding silence to them.
        std::vector<float> left(64, 1.0f), right(64, 1.0f);
        // The vectors are built before counting starts, so their own allocations stay out of the
        // result.
        base::testing::AllocationCounter counter;
        for (int i = 0; i < 3000; ++i) s.handle_midi(static_cast<std::uint8_t>(i % 16), 0xB0, 1, static_cast<std::uint8_t>(i));
        s.render(left, right);
        s.all_notes_off(true);
        EXPECT_EQ(counter.allocations(), 0u);
        EXPECT_EQ(counter.frees(), 0u);
        EXPECT_EQ(left, std::vector<float>(64, 0.0f));
        EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    }
    const auto lines = ports.lines();
    ASSERT_EQ(lines.size(), 1u + 3000u + 32u + 32u + 2u);
    for (int i = 0; i < 3000; ++i) {
        // The value wraps twice, first to 8 bits in the cast and then to 7 bits in the source: 200
        // arrives as 72, and 300 becomes 44 and stays 44.
        ASSERT_EQ(lines[1 + static_cast<std::size_t>(i)],
                  "send " + testing::hex_bytes(std::vector<std::uint8_t>{static_cast<std::uint8_t>(0xB0 | (i % 16)), 1,
                                                                         static_cast<std::uint8_t>(i & 0x7F)}));
    }
}

TEST(MidiOut, TheSequencerPortsWhereTheMachineHasThem) {
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat info {};
    if (::stat("/dev/snd/seq", &info) != 0) GTEST_SKIP() << "this machine has no ALSA sequencer (/dev/snd/seq)";
    auto ports = system_midi_ports();
    const std::vector<std::string> names = list_midi_outputs(*ports);
    if (names.empty()) GTEST_SKIP() << "the ALSA sequencer lists no output port";
    auto source = open_midi_out_port(*ports, names.front(), std::nullopt);
    ASSERT_TRUE(source) << source.error();
    (*source)->note(0, 60, 0, 0);
}

// The counterpart of the test above: it runs where the sequencer device is absent, so on a given
// machine at least one of the two is skipped.
TEST(MidiOut, WithoutASequencerNothingIsListedAndNothingOpens) {
    struct stat info {};
    if (::stat("/dev/snd/seq", &info) == 0) GTEST_SKIP() << "this machine has an ALSA sequencer";
    auto ports = system_midi_ports();
    EXPECT_TRUE(list_midi_outputs(*ports).empty());
    EXPECT_TRUE(ports->input_names().empty());
    auto source = open_midi_out_port(*ports, "", std::nullopt);
    ASSERT_FALSE(source);
    EXPECT_EQ(source.error(), "MIDI port \"\" isn't connected. Available: .");
    // Opening by index goes round the name lookup, so this error comes from the port layer itself
    // and names the device path.
    auto direct = ports->open_output(0, "Tunvale track");
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error(), "the ALSA sequencer is not available (/dev/snd/seq: No such file or directory)");
}

}  // namespace
}  // namespace ortle::audio
