// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// The desktop side's block exchange: one writer per exchange publishes blocks and reads back what
// the host made of them. Runs on the desktop's audio threads: allocates nothing, takes no lock,
// and in never-wait mode never blocks.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "ortle/plughost/shm/exchange.hpp"

namespace ortle::plughost {

// What one block exchange gave.
enum class BlockStatus : std::uint8_t {
    Output = 0,       // the outputs hold processed audio
    Late = 1,         // the host was behind: the outputs are silence
    NoOutputYet = 2,  // nothing processed is available yet: silence
    Stopped = 3,      // the host link is stopped: silence
};

// Never wait (the caller hears the previous block's result), or wait up to a limit for this one;
// a waiting mode may also end at a fixed time (the rendering callback's deadline), whichever
// comes first.
class BlockWait {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    static constexpr BlockWait never() noexcept { return BlockWait(false, {}, {}); }
    static constexpr BlockWait up_to(std::chrono::nanoseconds limit) noexcept { return BlockWait(true, limit, {}); }
    // The same wait, ended at `deadline` at the latest (none: unchanged).
    constexpr BlockWait until(std::optional<TimePoint> deadline) const noexcept {
        return BlockWait(waits_, limit_, deadline);
    }
    bool waits() const noexcept { return waits_; }
    std::chrono::nanoseconds limit() const noexcept { return limit_; }
    std::optional<TimePoint> deadline() const noexcept { return deadline_; }

private:
    constexpr BlockWait(bool waits, std::chrono::nanoseconds limit, std::optional<TimePoint> deadline)
        : waits_(waits), limit_(limit), deadline_(deadline) {}
    bool waits_;
    std::chrono::nanoseconds limit_;
    std::optional<TimePoint> deadline_;
};

// One consumer of a host's audio. next_seq is the number the next block gets (0: join an
// exchange already in use after its last published block); published holds the frame counts this
// writer last put in each half; stopped is the host link's flag, shared by all its writers; late
// counts the blocks that came back Late (the host missed them), shared the same way so that the
// slot's status can show it.
struct ExchangeWriter {
    std::shared_ptr<Exchange> exchange;
    std::uint64_t next_seq = 1;
    std::array<std::uint32_t, 2> published{0, 0};
    std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> late = std::make_shared<std::atomic<std::uint64_t>>(0);
};

// In wait mode: a host heartbeat unchanged for longer than this within one wait stops the link.
inline constexpr std::chrono::nanoseconds stalled_host_limit = std::chrono::seconds(2);

// Publishes one block (inputs: one buffer per channel, may be fewer than the file's channels or
// none; params and midi beyond 64 and 894 are dropped) and fills the outputs: in never-wait mode
// with the previous block's result, in wait mode with this block's once the host has done it
// (Late when the wait's limit or deadline passed first; Stopped when the link stopped during the wait or the host's
// heartbeat stayed still for longer than stalled_host_limit, which then raises stopped).
// The frame count is the first input's length, else the first output's, at most F. Outputs get
// silence whenever the status is not Output; output channels beyond the file's are zeros.
BlockStatus exchange_block(ExchangeWriter& writer, std::span<const std::span<const float>> inputs,
                           std::span<const std::span<float>> outputs, BlockWait wait,
                           std::span<const ParamChange> params, std::span<const MidiEvent> midi) noexcept;

// Copies `frames` samples of each channel of a half's output plane to the start of each output
// buffer; buffers beyond the file's channels are zeroed whole, samples past `frames` left alone.
void read_exchange_outputs(const Exchange& exchange, unsigned half, std::size_t frames,
                           std::span<const std::span<float>> outputs) noexcept;

}  // namespace ortle::plughost
