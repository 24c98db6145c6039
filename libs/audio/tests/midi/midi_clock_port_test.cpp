/*
 * Runs a real clock with its sending thread against fake ports that log each open, send, reset and
 * close. Messages are queued on the test's thread and leave on the sending one, so a test drops
 * the clock, waits for the "close" line and only then reads the log. The fake ports must outlive
 * that thread, not just the clock. The last test has mido parse the sent bytes, as a second
 * opinion on the encoding.
 */
#include "ortle/audio/midi/midi_clock_port.hpp"

#include <gtest/gtest.h>

#include <array>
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

// Puts an instant on the same nanosecond scale as the log's at_ns, so the two compare directly.
std::uint64_t nanos(ClockInstant at) { return at.seconds * 1'000'000'000u + at.nanos; }

// Opens "Loop" and moves the port into the new clock. With no offset given, the clock gets a null
// pointer and messages keep the instants they were queued with.
Owned<MidiClock> started(FakeMidiPorts& ports, std::shared_ptr<std::atomic<std::uint32_t>> offset = nullptr) {
    auto port = open_midi_clock_port(ports, "Loop");
    EXPECT_TRUE(port);
    auto clock = start_midi_clock(std::move(*port), std::move(offset));
    EXPECT_TRUE(clock);
    // *clock is the value inside the result, not a local variable, so a plain return would not
    // move it.
    return std::move(*clock);
}

// The sends of the log, without the open line.
std::vector<testing::FakeMidiEvent> sends(const FakeMidiPorts& ports) {
    std::vector<testing::FakeMidiEvent> out;
    for (auto& e : ports.events()) {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test.
        if (e.line.rfind("send ", 0) == 0) out.push_back(e);
    }
    return out;
}

TEST(MidiClockPort, OpensUnderItsConnectionNameOrSaysWhyNot) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"USB MIDI 1", "Loop"}});
    auto missing = open_midi_clock_port(ports, "Synth");
    ASSERT_FALSE(missing);
    // The message lists the outputs in the order the ports report them.
    EXPECT_EQ(missing.error(), "MIDI port \"Synth\" isn't connected. Available: USB MIDI 1, Loop.");
    FakeMidiPorts refusing(FakeMidiPortsSpec{.outputs = {"Loop"}, .refuse_open = "no route"});
    auto refused = open_midi_clock_port(refusing, "Loop");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Could not open \"Loop\": no route");

    {
        Owned<MidiClock> clock = started(ports);
        EXPECT_FALSE(clock->clock_running);
        EXPECT_EQ(clock->mtc_mode, kTimecodeOff);
        EXPECT_TRUE(clock->clock_beats);
        EXPECT_EQ(clock->ring.capacity(), kClockRingEntries);
    }
    // Leaving the scope above dropped the clock, but the sending thread closes the port in its own
    // time, hence the wait.
    ASSERT_TRUE(ports.wait_for("close"));
    // One open line only: the failed attempt on "Synth" never reached the point of opening a port.
    EXPECT_EQ(ports.lines(), (std::vector<std::string>{"open Loop as Tunvale clock", "reset", "close"}));
}

TEST(MidiClockPort, SendsEachMessageAtItsInstantInQueueOrderAndDrainsOnStop) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    auto offset = std::make_shared<std::atomic<std::uint32_t>>(0);
    // Every instant below is counted from this one reading, so the due times can be compared with
    // the log afterwards.
    const ClockInstant now = midi_clock_now();
    {
        Owned<MidiClock> clock = started(ports, offset);
        midi_clock_tick(*clock, kClockStart, 0, instant_after(now, 0.030));
        midi_clock_tick(*clock, kClockTick, 0, instant_after(now, 0.005));  // earlier, but queued later
        midi_clock_tick(*clock, kClockSongPosition, 300, now);              // already due
        // The offset is added when a message is queued, so the three messages before this line
        // keep their instants and those after it leave 5000 microseconds later.
        offset->store(5000);
        midi_clock_tick(*clock, kClockTick, 0, instant_after(now, 0.040));  // leaves 5 ms later
        const std::array<std::uint8_t, 12> long_message = {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7};
        queue_clock_bytes(*clock, long_message, instant_after(now, 0.050));
        midi_clock_tick(*clock, 9, 0, now);                                  // no such kind: nothing
        midi_clock_tick(*clock, kClockStop, 0, instant_after(now, 0.080));  // still sent after the drop
    }
    ASSERT_TRUE(ports.wait_for("close"));
    const auto sent = sends(ports);
    ASSERT_EQ(sent.size(), 6u);
    // Six lines for seven queued messages, as the unknown kind 9 sends nothing. The twelve-byte
    // message is cut to its first ten bytes, so its closing F7 is lost.
    const std::vector<std::string> lines = {"send FA", "send F8", "send F2 2C 02", "send F8",
                                            "send F0 01 02 03 04 05 06 07 08 09", "send FC"};
    // The first message holds back those queued behind it: the second, due at 5 ms, and the third,
    // due at once, can't leave before 30 ms. The last three carry the offset: 40 + 5, 50 + 5 and
    // 80 + 5 ms.
    const std::vector<double> due = {0.030, 0.030, 0.030, 0.045, 0.055, 0.085};  // never before these
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].line, lines[i]);
        // Only the lower bound is checked, since a busy machine may wake the sending thread late.
        EXPECT_GE(sent[i].at_ns, nanos(instant_after(now, due[i]))) << lines[i];
        if (i > 0) {
            EXPECT_GE(sent[i].at_ns, sent[i - 1].at_ns);
        }
    }
    EXPECT_EQ(ports.lines().back(), "close");
}

TEST(MidiClockPort, QueueingAllocatesNothing) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    Owned<MidiClock> clock = started(ports);
    // The sending thread outlives the clock: the port must outlive the thread.
    struct Drain {
        FakeMidiPorts& ports;
        Owned<MidiClock>& clock;
        // Locals are destroyed in reverse order, so this runs while clock and ports still exist,
        // on an early return too. It drops the clock first; waiting before that would wait for a
        // close that nothing has asked for.
        ~Drain() {
            clock.reset();
            EXPECT_TRUE(ports.wait_for("close"));
        }
    } drain{ports, clock};
    clock->mtc_mode = kTimecodeNeedsFullFrame;
    clock->fps = 25;
    TimecodeList list;
    const ClockInstant now = midi_clock_now();
    // Counting starts once the clock, the list and the instant exist, so what is measured is
    // ticking, following the timecode and queueing.
    base::testing::AllocationCounter counter;
    for (int i = 0; i < 100; ++i) midi_clock_tick(*clock, kClockTick, 0, now);
    list.count = 0;
    mtc_follow(*clock, 0.0, 0.1, list);
    for (std::size_t i = 0; i < list.count; ++i) {
        queue_clock_bytes(*clock, std::span(list.items[i].bytes.data(), list.items[i].length), now);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
}

TEST(MidiClockPort, MidoReadsTheClockAndTimecodeAsSent) {
    const auto python = base::testing::python_with_modules("mido");
    if (!python) GTEST_SKIP() << "python3-mido is not installed";
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    {
        Owned<MidiClock> clock = started(ports);
        const ClockInstant now = midi_clock_now();
        midi_clock_tick(*clock, kClockSongPosition, 300, now);
        midi_clock_tick(*clock, kClockContinue, 0, now);
        midi_clock_tick(*clock, kClockTick, 0, now);
        clock->mtc_mode = kTimecodeNeedsFullFrame;
        // Every message gets the same instant and the seconds in the list are ignored: the parser
        // sees only bytes, so just their order matters.
        auto queue_timecode = [&](double from, double to) {
            TimecodeList list;
            mtc_follow(*clock, from, to, list);
            for (std::size_t i = 0; i < list.count; ++i) {
                queue_clock_bytes(*clock, std::span(list.items[i].bytes.data(), list.items[i].length), now);
            }
        };
        // At 25 fps there are 100 quarter frames a second, and the piece number is the count
        // modulo 8: 10.0 s is number 1000, piece 0, and 10.07 s is number 1007, piece 7.
        clock->fps = 25;
        queue_timecode(10.0, 10.02);    // full frame 00:00:10:00, quarter frames 0 and 1
        queue_timecode(10.02, 10.03);   // quarter frame 2
        queue_timecode(10.07, 10.08);   // a jump of one frame: no full frame, quarter frame 7
        // 10.20 s is frame 255, raised to the even 256, which is 10 s and 6 frames. Its first
        // quarter frame falls at 10.24 s, past the end of this span, so only the full frame is
        // queued.
        queue_timecode(10.20, 10.205);  // a jump of three frames: a full frame again
        // Asking for a full frame again makes the new rate start with one instead of going on from
        // the 25 fps count.
        clock->mtc_mode = kTimecodeNeedsFullFrame;
        clock->fps = 30;
        queue_timecode(1.05, 1.08);  // frame 32: 00:00:01:02 at 30 fps, from 1.0667 s
        midi_clock_tick(*clock, kClockStop, 0, now);
    }
    ASSERT_TRUE(ports.wait_for("close"));
    base::testing::TempFolder folder("midi_clock");
    // The bytes are complete only after the close, because messages still in the queue are sent
    // while the clock shuts down.
    ASSERT_TRUE(base::testing::write_file_bytes(folder.path / "sent.bin", ports.sent_bytes()));
    const int status = testing::run_python_script(*python, folder.path, R"(
import mido
parser = mido.Parser()
parser.feed(open('sent.bin', 'rb').read())
got = [m.copy(time=0) for m in parser]
def qf(t, v): return mido.Message('quarter_frame', frame_type=t, frame_value=v)
want = [
    mido.Message('songpos', pos=300), mido.Message('continue'), mido.Message('clock'),
    mido.Message('sysex', data=[0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 10, 0]),  # 25 fps, 10 s, frame 0
    qf(0, 0), qf(1, 0), qf(2, 10),
    qf(7, 2),                                                               # 25 fps code in piece 7
    mido.Message('sysex', data=[0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 10, 6]),   # frame 5 rounded up to 6
    mido.Message('sysex', data=[0x7F, 0x7F, 0x01, 0x01, 0x60, 0, 1, 2]),    # 30 fps, 1 s, frame 2
    qf(0, 2), qf(1, 0),
    mido.Message('stop'),
]
if got != want:
    print('\n'.join(str(m) for m in got))
    sys.exit(1)
)");
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ortle::audio
