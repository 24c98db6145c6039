#pragma once
// What a MIDI sending thread shares with the side that queues for it: the wake-up token and the
// stop flag, which the thread reads only while its ring is empty, so everything queued before
// the stop is still sent.

#include <atomic>

#include "midi/parker.hpp"

namespace ortle::audio::midi_detail {

struct SenderShared {
    Parker parker;
    std::atomic<bool> stop{false};

    void request_stop() noexcept {
        stop.store(true, std::memory_order_release);
        parker.unpark();
    }
    bool stopping() const noexcept { return stop.load(std::memory_order_acquire); }
};

}  // namespace ortle::audio::midi_detail
