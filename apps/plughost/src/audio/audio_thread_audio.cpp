// Runs on the plughost-audio thread: neither allocates nor does I/O; its one lock is PluginCell,
// held for each block (the main thread holds it only while a request uses the plug-in).
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/audio_thread.hpp"
#include "ortle/base/realtime.hpp"

namespace ortle::plughost {

namespace {

constexpr int spins_before_waiting = 500;

void sleep_ns(long ns) noexcept {
    timespec t{ns / 1000000000, ns % 1000000000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

// Copies block `seq`'s inputs, parameter changes and MIDI events out of its half.
std::size_t take_block(AudioWorkingSet& work, const Exchange& exchange, unsigned half) noexcept {
    const std::size_t n = std::min<std::size_t>(exchange.frames(half).load(std::memory_order_relaxed), exchange.max_frames());
    for (std::uint32_t c = 0; c < exchange.channels(); ++c) {
        std::memcpy(work.inputs[c].data(), exchange.input(half, c), n * sizeof(float));
    }
    work.params.clear();
    const std::size_t params = std::min<std::size_t>(exchange.param_count(half).load(std::memory_order_relaxed), max_block_params);
    for (std::size_t i = 0; i < params; ++i) {
        ParamChange change;
        std::memcpy(&change, exchange.param_record(half, i), sizeof change);
        work.params.push_back(change);
    }
    work.midi.clear();
    const std::size_t midi = std::min<std::size_t>(exchange.midi_count(half).load(std::memory_order_relaxed), max_block_midi);
    for (std::size_t i = 0; i < midi; ++i) {
        MidiEvent event;
        std::memcpy(&event, exchange.midi_record(half, i), sizeof event);
        work.midi.push_back(event);
    }
    return n;
}

// One block under the lock; false when the cell is broken (the thread then ends). The latency the
// plug-in reported in it goes to the exchange's header when it differs from the last one there.
bool process_block(AudioWorkingSet& work, std::size_t n, HostShared& shared, PluginCell& cell, const Exchange& exchange) {
    auto plugin = cell.lock();
    if (plugin.poisoned()) return false;
    shared.in_block.store(true);
    if (const std::uint64_t hang = shared.hang_ms.exchange(0); hang != 0) sleep_for_ms(hang);
    if (*plugin) {
        for (const ParamChange& change : work.params) (*plugin)->set_param_index(change.id, change.value);
        (*plugin)->process(work.input_pointers, work.output_pointers, n, work.midi);
        if (const std::optional<std::uint32_t> latency = (*plugin)->reported_latency()) {
            const std::uint64_t word = reported_latency_word(*latency);
            if (exchange.reported_latency().load(std::memory_order_relaxed) != word)
                exchange.reported_latency().store(word, std::memory_order_relaxed);
        }
    } else {
        for (float* out : work.output_pointers) std::fill_n(out, n, 0.0f);
    }
    return true;
}

}  // namespace

void serve_blocks(AudioWorkingSet& work, Exchange& exchange, HostShared& shared, PluginCell& cell) {
    const WakeEvent* wake = exchange.wake_event();
    int spins = 0;
    while (!shared.stop.load()) {
        if (shared.frozen.load()) {
            sleep_for_ms(5);
            continue;
        }
        const std::uint64_t target = exchange.request_seq().load(std::memory_order_acquire);
        if (target <= work.last) {
            if (++spins < spins_before_waiting) {
                base::pause_hint();
            } else if (wake != nullptr) {
                wake->wait_for(std::chrono::milliseconds(20));
            } else {
                sleep_ns(200000);
            }
            continue;
        }
        for (std::uint64_t seq = work.last + 1; seq <= target; ++seq) {
            const unsigned half = static_cast<unsigned>(seq & 1);
            const std::size_t n = take_block(work, exchange, half);
            if (!process_block(work, n, shared, cell, exchange)) return;
            shared.in_block.store(false);
            shared.blocks_done.fetch_add(1);
            for (std::uint32_t c = 0; c < exchange.channels(); ++c) {
                std::memcpy(exchange.output(half, c), work.outputs[c].data(), n * sizeof(float));
            }
            exchange.done_seq().store(seq, std::memory_order_release);
            work.last = seq;
        }
        spins = 0;
    }
}

}  // namespace ortle::plughost
