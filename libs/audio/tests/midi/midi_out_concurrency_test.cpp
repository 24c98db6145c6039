#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_midi_ports.hpp"
#include "ortle/audio/midi/midi_clock_port.hpp"
#include "ortle/audio/midi/midi_out.hpp"

namespace ortle::audio {
namespace {

using testing::FakeMidiPorts;
using testing::FakeMidiPortsSpec;

// Another thread plays the audio thread's part: every message queued in small bursts, with pauses
// that let the sender park between them, reaches the port in order.
TEST(MidiOutConcurrency, EveryMessageQueuedFromAnotherThreadArrivesInOrder) {
    FakeMidiPorts ports(FakeMidiPortsSpec{.outputs = {"Loop"}});
    auto source = open_midi_out_port(ports, "Loop", std::nullopt);
    ASSERT_TRUE(source);
    constexpr int kMessages = 20000;
    std::thread audio([&] {
        for (int i = 0; i < kMessages; ++i) {
            (*source)->handle_midi(0, 0xB0, static_cast<std::uint8_t>(i % 128), static_cast<std::uint8_t>((i / 128) % 128));
            if (i % 64 == 63) {
                // The pause lasts until the sender has passed the burst on (a loaded machine may
                // take longer than a block), so the queue never holds more than one burst.
                const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                while (ports.sent_bytes().size() < 3u * static_cast<std::size_t>(i + 1) &&
                       std::chrono::steady_clock::now() < give_up) {
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            }
        }
    });
    audio.join();
    source->reset();
    const auto bytes = ports.sent_bytes();
    // Then the drop's All Notes Off and All Sound Off on channel 0.
    ASSERT_EQ(bytes.size(), 3u * kMessages + 6u);
    for (int i = 0; i < kMessages; ++i) {
        ASSERT_EQ(bytes[3 * static_cast<std::size_t>(i) + 1], i % 128) << i;
        ASSERT_EQ(bytes[3 * static_cast<std::size_t>(i) + 2], (i / 128) % 128) << i;
    }
}

TEST(MidiOutConcurrency, TheClockSenderTakesMessagesQueuedFromAnotherThread) {
    // The clock's sending thread is detached and may still be leaving after it closed the port,
    // so the ports it wrote to are kept for the rest of the program.
    static FakeMidiPorts* const kept = new FakeMidiPorts(FakeMidiPortsSpec{.outputs = {"Loop"}});
    FakeMidiPorts& ports = *kept;
    {
        auto port = open_midi_clock_port(ports, "Loop");
        ASSERT_TRUE(port);
        auto clock = start_midi_clock(std::move(*port), nullptr);
        ASSERT_TRUE(clock);
        std::thread audio([&] {
            for (int i = 0; i < 2000; ++i) {
                midi_clock_tick(**clock, kClockTick, 0, midi_clock_now());
                if (i % 32 == 31) {
                    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (ports.sent_bytes().size() < static_cast<std::size_t>(i + 1) &&
                           std::chrono::steady_clock::now() < give_up) {
                        std::this_thread::sleep_for(std::chrono::microseconds(300));
                    }
                }
            }
        });
        audio.join();
    }
    ASSERT_TRUE(ports.wait_for("close"));
    EXPECT_EQ(ports.sent_bytes(), std::vector<std::uint8_t>(2000, 0xF8));
}

}  // namespace
}  // namespace ortle::audio
