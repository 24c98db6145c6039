/*
 * Pushes raw MIDI messages through a fake input port, runs one live-thru call on the engine side
 * and checks what comes out in three places. Those are the calls made on a recording rack, the
 * message lists filled for the caller, and the events gathered from the desk side. Flags are set
 * on the connected input before the thru call, since that call decides what to play, capture and
 * record. Song position is passed in as a plain value, so no player has to run.
 */
#include "ortle/audio/player/live_midi_input.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "alloc_counter.hpp"
#include "fake_midi_ports.hpp"
#include "file_bytes.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"
#include "programs.hpp"
#include "python_oracle.hpp"
#include "recording_rack.hpp"
#include "temp_folder.hpp"

namespace ortle::audio {
namespace {

using testing::RackCall;

// An input connected through the fake port layer; messages arrive as the port callback gives them.
struct MidiLiveInput {
    // By default thru is on and aimed at track 2, which shows up as rack slot 2 on played
    // messages. Passing 0 for thru turns playing off, leaving only the recording to look at.
    explicit MidiLiveInput(std::uint16_t thru = 1, std::uint16_t track = 2) {
        ports = std::make_shared<testing::FakeMidiPorts>(testing::FakeMidiPortsSpec{.inputs = {"Keys"}});
        auto connected = connect_midi_input(*ports, "Keys", thru, track);
        EXPECT_TRUE(connected);
        input = std::move(*connected);
    }
    // A failed ASSERT here returns from send alone, not from the calling test, which then carries
    // on with one message fewer.
    void send(std::vector<std::uint8_t> bytes) { ASSERT_TRUE(ports->deliver(bytes)); }
    MidiInputFlags& flags() { return *input.engine->flags; }
    std::vector<RecordedMidiEvent> recorded() { return collect_recorded_midi(input.desk.recorded); }

    // Declared before input, so it is destroyed after it: the fake ports outlive the connection
    // made through them.
    std::shared_ptr<testing::FakeMidiPorts> ports;
    ConnectedMidiInput input;
    testing::RecordingRack rack;
};

// The song tick (1000) and the played tick (1500) differ on purpose, so mixing them up in a
// recorded event would fail a test.
const LiveMidiPosition kPlaying{true, 1000, 1500};

// Note on, note off, a velocity-0 note on, a controller, a pitch bend and a program change, as
// mido writes them, on channel 5.
std::vector<std::vector<std::uint8_t>> mido_messages() {
    const auto python = base::testing::python_with_modules("mido");
    if (!python) return {};
    base::testing::TempFolder folder("live-midi");
    const int status = testing::run_python_script(*python, folder.path, R"(
import mido
messages = [mido.Message('note_on', channel=5, note=60, velocity=100),
            mido.Message('note_off', channel=5, note=60, velocity=40),
            mido.Message('note_on', channel=5, note=62, velocity=0),
            mido.Message('control_change', channel=5, control=64, value=127),
            mido.Message('pitchwheel', channel=5, pitch=1000),
            mido.Message('program_change', channel=5, program=12)]
with open('messages.txt', 'w') as f:
    for m in messages:
        f.write(' '.join(str(b) for b in m.bytes()) + '\n')
)");
    // An empty result covers a failed script as well as a missing mido, so the caller skips in
    // both cases.
    if (status != 0) return {};
    std::vector<std::vector<std::uint8_t>> out;
    std::ifstream in(folder.path / "messages.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::uint8_t> bytes;
        std::size_t at = 0;
        while (at < line.size()) {
            std::size_t used = 0;
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(at), &used)));
            // stoi reports how many characters it read, and the extra 1 steps over the space. For
            // "149 60 100" the offset goes 0, 4, 7, then 11, past the end, which stops the loop.
            at += used + 1;
        }
        out.push_back(bytes);
    }
    return out;
}

TEST(LiveMidiThru, PlaysOnTheThruChannelAndRecordsByTheRules) {
    const auto messages = mido_messages();
    if (messages.empty()) GTEST_SKIP() << "python3 with mido is not available";
    ASSERT_EQ(messages.size(), 6u);
    MidiLiveInput live;
    live.flags().record = true;
    live.flags().record_releases = true;
    for (const auto& m : messages) live.send(m);
    LiveMidiList capture;
    // The messages came in on channel 5. The 9 given here replaces it in what is played, while the
    // list and the recorded events hold the status with its channel bits cleared.
    live_midi_thru(*live.input.engine, kPlaying, live.rack, 9, capture);

    std::vector<std::tuple<RackCall, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t>> played;
    for (const auto& m : live.rack.messages) {
        EXPECT_EQ(m.slot, RackSlot(2));
        played.emplace_back(m.call, m.channel, m.status, m.data1, m.data2);
    }
    // Pitch 1000 is 9192 = 0x23E8: low 7 bits 0x68, high 0x47.
    const decltype(played) expected_played = {
        {RackCall::Note, 9, 0x90, 60, 100}, {RackCall::Midi, 9, 0x80, 60, 40},  {RackCall::Midi, 9, 0x90, 62, 0},
        {RackCall::Midi, 9, 0xB0, 64, 127}, {RackCall::Midi, 9, 0xE0, 0x68, 0x47}, {RackCall::Midi, 9, 0xC0, 12, 0}};
    // Only the note on with a real velocity arrives as a Note call. The velocity-0 one goes out as
    // a raw message with its 0x90 intact, and the one-data-byte program change has 0 as its second
    // byte.
    EXPECT_EQ(played, expected_played);
    ASSERT_EQ(capture.count, 4u);
    EXPECT_EQ(capture.entries[2], (std::array<std::uint8_t, 3>{0x90, 62, 0}));

    std::vector<std::tuple<std::uint8_t, std::uint8_t, std::uint8_t>> recorded;
    for (const auto& e : live.recorded()) {
        EXPECT_EQ(e.song_tick, 1000);
        EXPECT_EQ(e.played_tick, 1500);
        recorded.emplace_back(e.kind, e.data1, e.data2);
    }
    // Recording rewrites the velocity-0 note on as a release, 0x80, though the capture list above
    // keeps it as 0x90. The pitch bend and the program change are left out.
    const decltype(recorded) expected_recorded = {{0x90, 60, 100}, {0x80, 60, 40}, {0x80, 62, 0}, {0xB0, 64, 127}};
    EXPECT_EQ(recorded, expected_recorded);
}

TEST(LiveMidiThru, FlagsAndPositionDecideWhatIsRecorded) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // An expected nullopt means no event at all. Step entry records even without a position and
    // leaves the song tick NaN, whereas plain record without a position records nothing.
    struct Case {
        bool record, step, capture, releases, has_position;
        std::vector<std::uint8_t> message;
        std::optional<RecordedMidiEvent> expected;
    };
    const Case cases[] = {
        {false, true, false, false, true, {0x91, 64, 90}, RecordedMidiEvent{nan, 1500, 64, 90, 0x90}},
        {false, true, false, false, false, {0x91, 64, 90}, RecordedMidiEvent{nan, nan, 64, 90, 0x90}},
        {false, false, true, false, true, {0x91, 64, 90}, RecordedMidiEvent{1000, 1500, 64, 90, 0x90}},
        {true, false, false, false, false, {0x91, 64, 90}, std::nullopt},
        {true, false, false, false, true, {0x81, 64, 0}, std::nullopt},      // releases not recorded
        {false, false, true, true, true, {0x81, 64, 0}, std::nullopt},       // capture records no releases
        {true, false, false, true, true, {0xE1, 0, 64}, std::nullopt},       // pitch bend never
        {true, false, false, true, true, {0xD1, 30, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A fresh input per case keeps flags and queued events from leaking into the next one.
        MidiLiveInput live(0);
        live.flags().record = c.record;
        live.flags().step_entry = c.step;
        live.flags().capture = c.capture;
        live.flags().record_releases = c.releases;
        live.send(c.message);
        LiveMidiList capture;
        // The ticks are 1000 and 1500 even when has_position is false, so a NaN played tick proves
        // the flag is obeyed rather than the numbers.
        live_midi_thru(*live.input.engine, {c.has_position, 1000, 1500}, live.rack, 9, capture);
        EXPECT_TRUE(live.rack.messages.empty());  // thru off: nothing played
        const auto recorded = live.recorded();
        ASSERT_EQ(recorded.size(), c.expected ? 1u : 0u) << int(c.message[0]);
        if (!c.expected) continue;
        const RecordedMidiEvent& e = recorded[0];
        // NaN never equals itself, so an expected NaN needs the isnan branch.
        EXPECT_TRUE(e.song_tick == c.expected->song_tick || (std::isnan(e.song_tick) && std::isnan(c.expected->song_tick)));
        EXPECT_TRUE(e.played_tick == c.expected->played_tick ||
                    (std::isnan(e.played_tick) && std::isnan(c.expected->played_tick)));
        EXPECT_EQ(e.kind, c.expected->kind);
        EXPECT_EQ(e.data1, c.expected->data1);
    }
}

TEST(LiveMidiThru, ListsHoldSixtyFourAndTheEffectsVariantTakesNotes) {
    MidiLiveInput live;
    // One note more than a list holds: notes 0 to 63 fill it and note 64 overflows.
    for (int i = 0; i < 65; ++i) live.send({0x90, static_cast<std::uint8_t>(i), 100});
    live.send({0xB0, 1, 2});
    live.send({0xE0, 0, 64});
    LiveMidiList capture;
    LiveMidiList effects;
    // Created after the sends, so the vectors built for the test messages are not counted, and
    // read before the checks below allocate their own.
    base::testing::AllocationCounter counter;
    live_midi_thru_effects(*live.input.engine, kPlaying, live.rack, 4, capture, effects);
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(capture.count, 64u);
    EXPECT_EQ(effects.count, 64u);
    EXPECT_EQ(effects.entries[0], (std::array<std::uint8_t, 3>{0x90, 0, 100}));
    // The 65th note, the controller and the pitch bend go straight to the source.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> direct;
    for (const auto& m : live.rack.messages) direct.emplace_back(m.status, m.data1);
    EXPECT_EQ(direct, (std::vector<std::pair<std::uint8_t, std::uint8_t>>{{0x90, 64}, {0xB0, 1}, {0xE0, 0}}));

    MidiLiveInput plain;
    for (int i = 0; i < 65; ++i) plain.send({0x90, static_cast<std::uint8_t>(i), 100});
    LiveMidiList plain_capture;
    live_midi_thru(*plain.input.engine, kPlaying, plain.rack, 4, plain_capture);
    EXPECT_EQ(plain_capture.count, 64u);
    // The full list limits capture only: the 65th note is still played.
    EXPECT_EQ(plain.rack.notes_on().size(), 65u);
}

}  // namespace
}  // namespace ortle::audio
