#pragma once
// The time by which the block being rendered on this thread has to be done with work that other
// processes do for it (plug-in hosts). The output callback sets it from its period for the
// length of its render, so that a plug-in bridge may wait for its host's result within the
// callback's budget and no longer; other threads (offline renders, tests) have none.

#include <chrono>
#include <cstdint>
#include <optional>

namespace ortle::audio {

// The share of a device period that waits for plug-in hosts may take, counted from the start of
// the callback: the rest stays for the engine's own work and the device.
inline constexpr double kHostWaitShare = 0.7;

// The longest one wait of a block for another process may last: a host that misses it costs that
// piece of work, not the rest of the block's budget.
inline constexpr std::chrono::nanoseconds kLongestHostWait = std::chrono::microseconds(900);

// The deadline of a block and the longest one wait before it.
struct BlockDeadline {
    std::chrono::steady_clock::time_point at;
    std::chrono::nanoseconds longest_wait = kLongestHostWait;
};

// The deadline of a callback that started at `start` and renders `frames` frames at `sample_rate`.
std::chrono::steady_clock::time_point host_wait_deadline(std::chrono::steady_clock::time_point start,
                                                         std::uint64_t frames, double sample_rate) noexcept;

// The deadline of the block this thread renders; none outside a BlockDeadlineScope.
std::optional<BlockDeadline> block_deadline() noexcept;

// Sets the calling thread's deadline while the scope lives (the previous one comes back after).
class BlockDeadlineScope {
public:
    explicit BlockDeadlineScope(std::chrono::steady_clock::time_point deadline,
                                std::chrono::nanoseconds longest_wait = kLongestHostWait) noexcept;
    ~BlockDeadlineScope();
    BlockDeadlineScope(const BlockDeadlineScope&) = delete;
    BlockDeadlineScope& operator=(const BlockDeadlineScope&) = delete;

private:
    BlockDeadline previous_;
    bool had_previous_;
};

}  // namespace ortle::audio
