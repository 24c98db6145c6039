#pragma once
// Carries a stream's errors from the threads that notice them (the audio thread among them) to a
// thread of its own, which calls the stream callback's `error`. Reporting an error takes no lock,
// allocates nothing and does no I/O: counters and fixed text slots, then a semaphore post.

#include <semaphore.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "ortle/audio/device/audio_device.hpp"
#include "ortle/base/thread.hpp"

namespace ortle::audio::device_detail {

class ErrorRelay {
public:
    // Starts the thread `thread_name`, which reports to `callback` until the relay is destroyed.
    // `xrun_text` names every dropout ("buffer underrun" …) and must outlive the relay.
    ErrorRelay(StreamCallback& callback, const char* thread_name, const char* xrun_text);
    ~ErrorRelay();
    ErrorRelay(const ErrorRelay&) = delete;
    ErrorRelay& operator=(const ErrorRelay&) = delete;

    // Each may be called on any thread, the audio thread included.
    void xrun() noexcept;
    // The stream is gone; only the first reason is kept and reported (the text is copied).
    void lost(const char* reason) noexcept;
    // Another error; `text` must be a static text (snd_strerror's, a literal).
    void other(const char* text) noexcept;

    // Whether the stream has been reported lost.
    bool is_lost() const noexcept { return lost_claimed_.load(std::memory_order_acquire); }

private:
    void run();

    StreamCallback& callback_;
    const char* xrun_text_;
    sem_t wake_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint32_t> xruns_{0};
    std::atomic<std::uint32_t> others_{0};
    std::atomic<const char*> other_text_{nullptr};
    std::atomic<bool> lost_claimed_{false};
    std::atomic<bool> lost_ready_{false};
    std::array<char, 256> lost_text_{};
    base::Thread thread_;
};

}  // namespace ortle::audio::device_detail
