/*
 * Records an engine's input into memory: `start` takes the consumer ends of the capture rings out
 * of the engine and a thread empties them about every 5 ms; `stop` ends the thread, returns the
 * material and puts the rings back for the next recording. `drain_` being set is what marks a
 * recording as running.
 */
#include "memory_capture.hpp"

#include <chrono>
#include <thread>

namespace ortle::audio::testing {

struct MemoryCapture::Drain {
    CaptureConsumers rings;
    std::atomic<bool> stop{false};
    CapturedMaterial material;

    void take_all() {
        while (auto sample = rings.samples.pop()) material.samples.push_back(*sample);
        while (auto mark = rings.block_marks.pop()) material.block_marks.push_back(*mark);
        while (auto mark = rings.clock_marks.pop()) material.clock_marks.push_back(*mark);
    }
};

MemoryCapture::~MemoryCapture() {
    if (drain_) drain_->stop.store(true);
    if (thread_.joinable()) (void)thread_.join();
}

base::Result<void> MemoryCapture::start(Engine& engine, std::span<const std::uint16_t> channels) {
    if (drain_) return base::fail("Already recording.");
    auto rings = engine.capture_consumers.lock();
    if (!rings->has_value()) return base::fail("Already recording.");
    auto drain = std::make_shared<Drain>();
    drain->rings = std::move(**rings);
    rings->reset();
    std::uint64_t mask = 0;
    for (std::uint16_t channel : channels) {
        // Channels 0 and 2 give mask 0b101 = 5; a channel of 64 or more has no bit and is skipped,
        // as shifting that far would be undefined.
        if (channel < 64) mask |= std::uint64_t{1} << channel;
    }
    engine.input_shared->armed_channels.store(mask, std::memory_order_release);
    engine.input_dropouts_at_take_start.store(engine.device_status->input_dropouts.load());
    // Stored last with release order, so a reader that sees 1 with an acquire load also sees the
    // mask and dropout count set above.
    engine.input_shared->capturing.store(1, std::memory_order_release);
    auto thread = base::start_thread("ortle-record", [drain] {
        while (!drain->stop.load(std::memory_order_acquire)) {
            drain->take_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    if (!thread) {
        engine.input_shared->capturing.store(0);
        *rings = std::move(drain->rings);
        return base::fail(std::move(thread).error());
    }
    drain_ = std::move(drain);
    thread_ = std::move(*thread);
    return {};
}

base::Result<CapturedMaterial> MemoryCapture::stop(Engine& engine) {
    if (!drain_) return base::fail("Not recording.");
    engine.input_shared->capturing.store(0, std::memory_order_release);
    drain_->stop.store(true, std::memory_order_release);
    if (thread_.joinable()) (void)thread_.join();
    // The thread may have left its loop with items still queued; after the join this thread is the
    // sole consumer and takes the rest.
    drain_->take_all();
    CapturedMaterial material = std::move(drain_->material);
    *engine.capture_consumers.lock() = std::move(drain_->rings);
    drain_.reset();
    return material;
}

}  // namespace ortle::audio::testing
