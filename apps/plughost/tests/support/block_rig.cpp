/*
 * Blocks written by the test thread are answered by host_audio_loop on a second thread, through an
 * exchange file in a temporary folder. The constructor makes the exchange, start() runs the loop,
 * and block() fills the inputs and waits as told.
 */
#include "block_rig.hpp"

#include <stdexcept>

#include "audio/audio_thread.hpp"

namespace ortle::plughost::testing {

BlockRig::BlockRig(std::uint32_t channels, std::uint32_t max_frames, bool wake_event) {
    auto made = create_exchange(folder.path / "rig.shm", channels, max_frames);
    if (!made) throw std::runtime_error(made.error());
    exchange = *made;
    if (!wake_event) exchange->set_wake_event(std::nullopt);
    writer.exchange = exchange;
}

BlockRig::~BlockRig() { stop(); }

void BlockRig::start() {
    auto started = base::start_thread("plughost-audio", [this] { host_audio_loop(*exchange, shared, cell); });
    if (!started) throw std::runtime_error(started.error());
    loop_ = std::move(*started);
}

void BlockRig::stop() {
    // The flag must be set before the join, or the loop would never return. Without a start()
    // there is nothing to join, and a second call does nothing more.
    shared.stop.store(true);
    if (loop_.joinable()) (void)loop_.join();
}

BlockStatus BlockRig::block(std::vector<std::vector<float>>& outputs, std::size_t frames, float value, BlockWait wait,
                            std::span<const ParamChange> params, std::span<const MidiEvent> midi) {
    inputs_.assign(exchange->channels(), std::vector<float>(frames, value));
    std::vector<std::span<const float>> in(inputs_.begin(), inputs_.end());
    // Samples the host never wrote stay at -9 and so stand out.
    outputs.assign(exchange->channels(), std::vector<float>(frames, -9.0f));
    std::vector<std::span<float>> out(outputs.begin(), outputs.end());
    return exchange_block(writer, in, out, wait, params, midi);
}

}  // namespace ortle::plughost::testing
