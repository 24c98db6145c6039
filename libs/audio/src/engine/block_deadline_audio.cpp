// The rendering thread's deadline on the audio thread: nothing here allocates, locks or does I/O.
#include "ortle/audio/engine/block_deadline.hpp"

namespace ortle::audio {

namespace {

// Plain values: reading them on the audio thread needs no initialisation and no allocation.
thread_local BlockDeadline bound_deadline{};
thread_local bool deadline_bound = false;

}  // namespace

std::chrono::steady_clock::time_point host_wait_deadline(std::chrono::steady_clock::time_point start,
                                                         std::uint64_t frames, double sample_rate) noexcept {
    if (!(sample_rate > 0.0)) return start;
    const double seconds = static_cast<double>(frames) / sample_rate * kHostWaitShare;
    return start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

std::optional<BlockDeadline> block_deadline() noexcept {
    if (!deadline_bound) return std::nullopt;
    return bound_deadline;
}

BlockDeadlineScope::BlockDeadlineScope(std::chrono::steady_clock::time_point deadline,
                                       std::chrono::nanoseconds longest_wait) noexcept
    : previous_(bound_deadline), had_previous_(deadline_bound) {
    bound_deadline = BlockDeadline{deadline, longest_wait};
    deadline_bound = true;
}

BlockDeadlineScope::~BlockDeadlineScope() {
    bound_deadline = previous_;
    deadline_bound = had_previous_;
}

}  // namespace ortle::audio
