/*
 * Runs the audio side's background threads: a one-off startup job, the watchdog loop and the
 * transport loop. Both loops sleep in wait_until and end when loops.stop is set, which
 * stop_threads does before waking and joining them. The thread bodies hold references to the app,
 * audio and clock, so these must outlive the join.
 */
#include <cstdio>
#include <cstdlib>

#include "app/app.hpp"
#include "audio/audio_state.hpp"
#include "audio/audio_status.hpp"
#include "audio/transport_snapshot.hpp"
#include "ortle/audio/engine/device_choice.hpp"

namespace ortle::desktop {

Audio::~Audio() { stop_threads(); }

void Audio::stop_threads() {
    // The list is swapped out so the joins run without the mutex, which a waking loop needs in
    // order to see the stop flag. A second call finds an empty list and does nothing.
    std::vector<base::Thread> threads;
    {
        std::lock_guard lock(loops.mutex);
        loops.stop = true;
        threads.swap(loops.threads);
    }
    loops.wake.notify_all();
    for (auto& thread : threads)
        if (thread.joinable()) (void)thread.join();
}

namespace {

// Waits until `deadline_ns` on the clock; false when the audio side is stopping.
bool wait_until(Audio& audio, base::Clock& clock, std::int64_t deadline_ns) {
    // Rechecking in a loop covers spurious wake-ups. A deadline already past returns at once, with
    // true unless stopping.
    std::unique_lock lock(audio.loops.mutex);
    while (!audio.loops.stop && clock.now_ns() < deadline_ns) clock.wait_until(audio.loops.wake, lock, deadline_ns);
    return !audio.loops.stop;
}

void spawn(Audio& audio, const char* name, std::function<void()> body) {
    auto thread = base::start_thread(name, std::move(body));
    if (!thread) {
        std::fprintf(stderr, "failed to spawn thread\n");
        std::abort();
    }
    std::lock_guard lock(audio.loops.mutex);
    audio.loops.threads.push_back(std::move(*thread));
}

}  // namespace

void start_audio_threads(App& app, Audio& audio, base::Clock& clock) {
    {
        std::lock_guard lock(audio.loops.mutex);
        // Neither flag is reset here, so a repeated start, or one after stopping, has no effect.
        if (audio.loops.started || audio.loops.stop) return;
        audio.loops.started = true;
    }
    spawn(audio, "ortle-audio-start", [&app, &audio] { audio_startup(app, audio); });
    spawn(audio, "ortle-watchdog", [&app, &audio, &clock] {
        Watchdog watchdog;
        std::int64_t next = clock.now_ns();
        for (;;) {
            // Steps from the previous deadline, so tick time adds no drift. After a tick lasting
            // 1.6 s, the three missed ticks follow without a pause.
            next += static_cast<std::int64_t>(kWatchdogPeriodMs) * 1'000'000;
            if (!wait_until(audio, clock, next)) return;
            watchdog_tick(app, audio, watchdog, audio::now_millis());
        }
    });
    spawn(audio, "ortle-transport", [&app, &audio, &clock] {
        TransportEmitter emitter;
        emitter.last_emit_ns = clock.now_ns();
        for (;;) {
            // Measured from the present instead, so a slow tick delays the next one and no backlog
            // builds up.
            if (!wait_until(audio, clock, clock.now_ns() + kTransportPeriodNs)) return;
            transport_tick(app, audio, emitter, clock.now_ns());
        }
    });
}

}  // namespace ortle::desktop
