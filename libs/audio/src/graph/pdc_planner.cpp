/*
 * Builds delay-compensation plans on a worker thread and frees them there. state_ says who may
 * touch the shared members: after kRequested the worker reads the inputs and writes plan_, after
 * kReady the audio thread has the plan, and after kRetired the worker drops it and goes back to
 * kIdle.
 */
#include "ortle/audio/graph/pdc_planner.hpp"

#include <span>
#include <utility>

namespace ortle::audio {

PdcPlanner::PdcPlanner() : worker_([this] { run(); }) {}

PdcPlanner::~PdcPlanner() {
    state_.store(kQuit, std::memory_order_release);
    state_.notify_one();
    worker_.join();
}

void PdcPlanner::run() {
    for (;;) {
        const int state = state_.load(std::memory_order_acquire);
        if (state == kQuit) return;
        if (state == kRequested) {
            static const BusGraph empty;
            const BusGraph& graph = graph_ ? *graph_ : empty;
            plan_ = pdc_plan(std::span(inputs_.slots).first(inputs_.slot_count),
                             std::span(inputs_.tracks).first(inputs_.track_count),
                             std::span(inputs_.buses).first(inputs_.bus_count), graph);
            // The graph's last holder may be this one: it goes here, not on the audio thread.
            graph_.reset();
            builds_.fetch_add(1, std::memory_order_relaxed);
            int expected = kRequested;
            // The destructor may store kQuit during a build; a plain store here would overwrite it
            // and leave join waiting.
            state_.compare_exchange_strong(expected, kReady, std::memory_order_acq_rel);
            continue;
        }
        if (state == kRetired) {
            plan_.reset();
            int expected = kRetired;
            state_.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel);
            continue;
        }
        state_.wait(state, std::memory_order_acquire);
    }
}

}  // namespace ortle::audio
