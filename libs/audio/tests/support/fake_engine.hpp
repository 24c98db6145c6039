#pragma once
// A real Engine on a scripted device body, for tests of whatever sends engine commands. The body
// replies at once as an opened device and never applies a command: the commands stay queued in
// the real command ring (so the 257th push is refused as it would be with a stalled audio
// thread) until the test takes them, in queue order. Pair it with base::testing::AllocationCounter
// (alloc_counter.hpp) where a test must show that something allocates nothing.
//
//   FakeEngine fake;
//   send_song(*fake.engine);
//   auto sent = fake.take_commands();   // every queued command, oldest first

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ortle/audio/engine/engine.hpp"

namespace ortle::audio::testing {

struct FakeDevice {
    std::string output_device_name = "Fake output";
    std::uint32_t sample_rate = 48000;
    std::uint16_t input_channels = 0;
    std::optional<std::string> input_note = std::string("no input device");
    std::vector<std::string> input_channel_names;
    std::optional<std::string> input_device_name;
};

// The command's name, with the chain table index an effect record names ("SetEffectParam 64").
std::string command_text(const EngineCommand& command);

class FakeEngine {
public:
    // With `soundfont`, the engine's font (the built-in synthesizer's sources are made of it).
    explicit FakeEngine(FakeDevice device = {}, DeviceSetup setup = {},
                        std::shared_ptr<const SoundFont> soundfont = nullptr);
    FakeEngine(const FakeEngine&) = delete;
    FakeEngine& operator=(const FakeEngine&) = delete;
    ~FakeEngine();

    // The engine, shared the way the desktop side holds it.
    std::shared_ptr<Engine> engine;

    // Every command queued since the last take, oldest first; the ring is empty afterwards.
    std::vector<EngineCommand> take_commands();
    // The same, by name ("Play", "SetTransport", …).
    std::vector<std::string> take_command_names();
    // The same, by command_text.
    std::vector<std::string> take_command_texts();

private:
    struct Queue {
        std::mutex mutex;
        std::optional<RingConsumer<EngineCommand>> commands;
    };
    std::shared_ptr<Queue> queue_;
};

}  // namespace ortle::audio::testing
