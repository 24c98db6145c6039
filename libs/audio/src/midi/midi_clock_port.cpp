/*
 * Sends clock messages from a thread of their own, each at its instant. `start_midi_clock` gives
 * the thread the ring's consumer and the port, while the returned clock keeps the producer and a
 * wake callback. The thread pops in ring order, so a message due late holds back those behind it.
 * Instants have to be on the monotonic clock that `midi_clock_now` reads, because the waits
 * compare against it. Dropping the clock asks for a stop, and the thread ends once the ring is
 * empty.
 */
#include "ortle/audio/midi/midi_clock_port.hpp"

#include <immintrin.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "midi/sender_shared.hpp"
#include "ortle/base/thread.hpp"
#include "ortle/base/try.hpp"

namespace ortle::audio {
namespace {

constexpr std::int64_t kSpinNanos = 2'000'000;  // the last 2 ms before an instant are spun
constexpr std::chrono::milliseconds kIdlePark{1};

std::int64_t nanos_of(ClockInstant instant) {
    // One second below the largest whole count that fits, so adding the nanoseconds can't
    // overflow. Later instants become INT64_MAX.
    constexpr std::uint64_t kLast = static_cast<std::uint64_t>(INT64_MAX / 1'000'000'000) - 1;
    if (instant.seconds > kLast) return INT64_MAX;
    return static_cast<std::int64_t>(instant.seconds) * 1'000'000'000 + instant.nanos;
}

std::int64_t monotonic_nanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Returns at `at`: sleeps until 2 ms before it, then spins.
void wait_for_instant(std::int64_t at) {
    // The clock is read again after every sleep, so a sleep cut short by a signal only leads to
    // another round. With 5 ms left it sleeps 3 ms and spins the rest; an instant already past
    // returns at once.
    for (;;) {
        const std::int64_t now = monotonic_nanos();
        if (now >= at) return;
        const std::int64_t rest = at - now;
        if (rest > kSpinNanos) {
            const std::int64_t sleep = rest - kSpinNanos;
            timespec span{static_cast<time_t>(sleep / 1'000'000'000), static_cast<long>(sleep % 1'000'000'000)};
            nanosleep(&span, nullptr);
        } else {
            _mm_pause();
        }
    }
}

// A stop request doesn't cut waits short: messages still queued go out at their own instants
// first. The port is owned by this function and is reset when it returns.
void midi_clock_main(RingConsumer<TimedMidiMessage> ring, MidiClockPort port,
                     std::shared_ptr<midi_detail::SenderShared> shared) {
    for (;;) {
        if (auto entry = ring.pop()) {
            wait_for_instant(nanos_of(entry->at));
            const std::size_t length = std::min<std::uint64_t>(entry->length, entry->bytes.size());
            port.send(std::span<const std::uint8_t>(entry->bytes.data(), length));
            continue;
        }
        if (shared->stopping()) {
            if (ring.item_count() != 0) continue;  // queued between the empty pop and the stop check
            break;
        }
        // The limit on the park makes the loop look at the ring and the stop flag again even
        // without a wake.
        shared->parker.park_for(kIdlePark);
    }
}

void wake_sender(void* shared) { static_cast<midi_detail::SenderShared*>(shared)->parker.unpark(); }

// The clock the engine holds: dropping it stops the sending thread.
struct RunningMidiClock final : MidiClock {
    // Keeps alive the object that `wake_context` points to without owning it.
    std::shared_ptr<midi_detail::SenderShared> shared;
    // Only asks for the stop and returns without waiting for the thread, which may still be
    // sending.
    ~RunningMidiClock() { shared->request_stop(); }
};

}  // namespace

MidiClockPort::~MidiClockPort() {
    // `port_` may be empty, in which case there is nothing to reset.
    if (port_) port_->reset();
}

void MidiClockPort::send(std::span<const std::uint8_t> bytes) {
    if (port_) (void)port_->send(bytes);
}

base::Result<MidiClockPort> open_midi_clock_port(MidiPortLayer& ports, std::string_view port) {
    const std::vector<std::string> names = ports.output_names();
    ORTLE_TAKE(index, choose_midi_port(names, port, "MIDI port"));
    auto connection = ports.open_output(index, "Tunvale clock");
    if (!connection) return base::fail(midi_open_error(port, connection.error()));
    return MidiClockPort(std::move(*connection));
}

base::Result<Owned<MidiClock>> start_midi_clock(MidiClockPort port, std::shared_ptr<std::atomic<std::uint32_t>> offset_us) {
    auto ring = SpscRing<TimedMidiMessage>::make(kClockRingEntries);
    if (!ring) return base::fail("clock thread");
    auto shared = std::make_shared<midi_detail::SenderShared>();
    auto thread = base::start_thread("ortle-midi-clock", [consumer = std::move(ring->consumer), port = std::move(port),
                                                          shared]() mutable {
        midi_clock_main(std::move(consumer), std::move(port), std::move(shared));
    });
    if (!thread) return base::fail("clock thread");
    // Nobody joins this thread. It owns its consumer and port and shares `shared`, so it can
    // outlive the clock.
    thread->detach();
    auto clock = std::make_unique<RunningMidiClock>();
    clock->clock_running = false;
    clock->mtc_mode = kTimecodeOff;
    clock->clock_beats = true;
    clock->ring = std::move(ring->producer);
    clock->offset_us = std::move(offset_us);
    clock->wake = &wake_sender;
    // The pointer has to be taken before `shared` is moved from on the next line. The move hands
    // over ownership and leaves the object where it is, so the pointer stays valid.
    clock->wake_context = shared.get();
    clock->shared = std::move(shared);
    return Owned<MidiClock>(std::move(clock));
}

ClockInstant midi_clock_now() noexcept { return instant_from_nanos(static_cast<std::uint64_t>(monotonic_nanos())); }

}  // namespace ortle::audio
