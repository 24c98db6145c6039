// Partly audio-thread code: what the audio thread calls here never allocates, locks or does I/O.
#pragma once
// Nothing is freed on the audio thread: what the audio thread lets go of (a command record with
// the objects it replaced, a finished preview buffer, a source or chain dropped when the rack
// shrinks) goes back through a ring to the desktop side, which frees it when it next pushes a
// command. Offline renders run on an ordinary thread and let go of things where they are.

#include <cstddef>
#include <cstdint>
#include <variant>

#include "ortle/audio/engine/engine_command.hpp"
#include "ortle/audio/engine/owned.hpp"
#include "ortle/audio/engine/shared_records.hpp"
#include "ortle/audio/engine/spsc_ring.hpp"

namespace ortle::audio {

struct RecordingBuffer;

using Released = std::variant<std::monostate, EngineCommand, PreviewRef, Owned<Instrument>, Owned<EffectChain>,
                              std::shared_ptr<const SessionClip>, Owned<RecordingBuffer>>;

// Room for every command the command ring can hold and their replaced objects, with slack: the
// desktop side empties the ring before each push, so it never holds more than a ring's worth.
inline constexpr std::uint64_t kReleaseRingCapacity = 1024;

// The audio thread's end.
class ReleaseSink {
public:
    // Without a ring: everything is freed where it is let go of (offline renders, tests).
    ReleaseSink() noexcept = default;
    explicit ReleaseSink(RingProducer<Released> ring) noexcept : ring_(std::move(ring)) {}

    // Hands the item to the desktop side. Should the ring ever be full, the item is freed here
    // (counted), the one case in which the audio thread frees memory.
    void release(Released item) noexcept {
        if (ring_ && ring_.push(std::move(item))) return;
        if (ring_) ++freed_here_;
    }

    std::uint64_t freed_here() const noexcept { return freed_here_; }
    bool has_ring() const noexcept { return static_cast<bool>(ring_); }

private:
    RingProducer<Released> ring_;
    std::uint64_t freed_here_ = 0;
};

// Frees everything the audio thread handed back; returns how many items went.
std::size_t drain_released(RingConsumer<Released>& ring);

}  // namespace ortle::audio
