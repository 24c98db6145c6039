/*
 * Starts a real engine whose device body hands over the command ring and then waits, so that sent
 * commands pile up for a test. Body and test meet in a shared queue: the body stores the ring's
 * consumer there, and the take functions pop from it under its mutex. They all drain the same
 * ring, so what one has returned the others no longer see.
 */
#include "fake_engine.hpp"

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace ortle::audio::testing {

FakeEngine::FakeEngine(FakeDevice device, DeviceSetup setup, std::shared_ptr<const SoundFont> soundfont)
    : queue_(std::make_shared<Queue>()) {
    // Captures the shared queue and not `this`, so the queue lives as long as the body needs it.
    DeviceBody body = [queue = queue_, device](DeviceThreadStart start) {
        {
            std::lock_guard lock(queue->mutex);
            queue->commands.emplace(std::move(start.commands));
        }
        {
            auto info = start.device_info->lock();
            info->input_channel_names = device.input_channel_names;
            info->input_device_name = device.input_device_name;
        }
        // Sent last, so whoever gets the reply finds the consumer and the names in place.
        const auto sent = start.reply.send(
            DeviceStarted{device.output_device_name, device.sample_rate, device.input_channels, device.input_note});
        if (sent) (void)start.control.receive();
    };
    auto started = engine_start(std::move(soundfont), std::move(setup), std::move(body));
    if (!started) throw std::runtime_error("the fake engine did not start: " + started.error());
    engine = std::move(*started);
}

FakeEngine::~FakeEngine() = default;

std::vector<EngineCommand> FakeEngine::take_commands() {
    std::vector<EngineCommand> taken;
    // Held for the whole drain, because the ring allows only one reader at a time.
    std::lock_guard lock(queue_->mutex);
    if (!queue_->commands) return taken;
    while (auto command = queue_->commands->pop()) taken.push_back(std::move(*command));
    return taken;
}

std::vector<std::string> FakeEngine::take_command_names() {
    std::vector<std::string> names;
    for (const EngineCommand& command : take_commands()) names.emplace_back(engine_command_name(command));
    return names;
}

std::vector<std::string> FakeEngine::take_command_texts() {
    std::vector<std::string> texts;
    for (const EngineCommand& command : take_commands()) texts.push_back(command_text(command));
    return texts;
}

std::string command_text(const EngineCommand& command) {
    std::string text(engine_command_name(command));
    std::visit(
        [&](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // Must be decided at compile time, since other commands need not have a `chain`
            // member.
            if constexpr (std::is_same_v<C, cmd::SetEffectParam> || std::is_same_v<C, cmd::TouchEffectParam> ||
                          std::is_same_v<C, cmd::SetEffectBypass>) {
                text += ' ';
                text += std::to_string(c.chain);
            }
        },
        command.payload);
    return text;
}

}  // namespace ortle::audio::testing
