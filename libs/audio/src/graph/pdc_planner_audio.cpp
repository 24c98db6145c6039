// The planner's audio-thread end: nothing here allocates, locks or does I/O (a waiting planner is woken with a futex).
#include "ortle/audio/graph/pdc_planner.hpp"

namespace ortle::audio {

bool PdcPlanner::request(const PdcInputs& inputs, const std::shared_ptr<const BusGraph>& graph) noexcept {
    if (state_.load(std::memory_order_acquire) != kIdle) return false;
    inputs_ = inputs;
    graph_ = graph;  // the planner's copy was dropped after its last build: nothing is freed here
    state_.store(kRequested, std::memory_order_release);
    state_.notify_one();
    return true;
}

std::optional<PdcState>* PdcPlanner::ready() noexcept {
    return state_.load(std::memory_order_acquire) == kReady ? &plan_ : nullptr;
}

void PdcPlanner::retire() noexcept {
    state_.store(kRetired, std::memory_order_release);
    state_.notify_one();
}

}  // namespace ortle::audio
