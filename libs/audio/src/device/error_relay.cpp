// The error relay: xrun, lost and other run on the device's audio thread and only store and post
// (no allocation, lock or I/O); its own thread tells the engine.
#include "device/error_relay.hpp"

#include <cerrno>
#include <cstring>

namespace ortle::audio::device_detail {

ErrorRelay::ErrorRelay(StreamCallback& callback, const char* thread_name, const char* xrun_text)
    : callback_(callback), xrun_text_(xrun_text) {
    // The semaphore must exist before the thread starts, because run() waits on it at once.
    sem_init(&wake_, 0, 0);
    auto thread = base::start_thread(thread_name, [this] { run(); });
    // Without its thread the relay still counts; errors then go unreported.
    if (thread) thread_ = std::move(*thread);
}

ErrorRelay::~ErrorRelay() {
    // The flag is set before the post, so the woken thread sees it. run() tests it ahead of the
    // counters, so errors still pending at this point are dropped.
    stopping_.store(true, std::memory_order_release);
    sem_post(&wake_);
    if (thread_.joinable()) (void)thread_.join();
    sem_destroy(&wake_);
}

void ErrorRelay::xrun() noexcept {
    xruns_.fetch_add(1, std::memory_order_release);
    sem_post(&wake_);
}

void ErrorRelay::lost(const char* reason) noexcept {
    // The exchange lets one caller through, which makes it the sole writer of lost_text_. This
    // flag turns true before the text is complete, so run() waits for lost_ready_ instead.
    if (lost_claimed_.exchange(true, std::memory_order_acq_rel)) return;
    std::size_t n = 0;
    // Keeps at most 255 characters plus the terminator; a null reason gives an empty text.
    while (reason != nullptr && reason[n] != '\0' && n + 1 < lost_text_.size()) {
        lost_text_[n] = reason[n];
        ++n;
    }
    lost_text_[n] = '\0';
    lost_ready_.store(true, std::memory_order_release);
    sem_post(&wake_);
}

void ErrorRelay::other(const char* text) noexcept {
    // Stored before the count goes up, so run() finds this text or a newer one. Several errors
    // between two wakes are all reported with the newest text.
    other_text_.store(text, std::memory_order_release);
    others_.fetch_add(1, std::memory_order_release);
    sem_post(&wake_);
}

void ErrorRelay::run() {
    std::uint32_t xruns_seen = 0;
    std::uint32_t others_seen = 0;
    bool lost_seen = false;
    for (;;) {
        while (sem_wait(&wake_) != 0 && errno == EINTR) {
        }
        if (stopping_.load(std::memory_order_acquire)) return;
        const std::uint32_t xruns = xruns_.load(std::memory_order_acquire);
        // Catches up on every dropout since the last wake; later posts may then find nothing new.
        // Comparing with != keeps working when the counter wraps.
        for (; xruns_seen != xruns; ++xruns_seen) callback_.error(StreamError{StreamErrorKind::xrun, xrun_text_});
        const std::uint32_t others = others_.load(std::memory_order_acquire);
        if (others != others_seen) {
            const char* text = other_text_.load(std::memory_order_acquire);
            for (; others_seen != others; ++others_seen) {
                callback_.error(StreamError{StreamErrorKind::other, text != nullptr ? text : "unknown error"});
            }
        }
        if (!lost_seen && lost_ready_.load(std::memory_order_acquire)) {
            lost_seen = true;
            callback_.error(StreamError{StreamErrorKind::device_lost, std::string(lost_text_.data())});
        }
    }
}

}  // namespace ortle::audio::device_detail
